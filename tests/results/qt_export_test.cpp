// VTK image data files: well-formed XML whose geometry and cell fields are
// those of the result file, cells x fastest.
#include "results/commands.h"
#include "results/export.h"
#include "results/result_fixture.h"

#include <QString>
#include <QXmlStreamReader>

#include <gmock/gmock.h>
#include "support/vouch.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace {

struct VtiArray {
    std::string type;
    std::vector<double> values;
};

struct Vti {
    std::map<std::string, std::string> image; // attributes of <ImageData>
    std::string pieceExtent;
    std::string scalars;
    std::vector<std::string> cellArrayNames; // in file order
    std::map<std::string, VtiArray> cellArrays;
    std::string error;
};

Vti ParseVti(const std::string& text)
{
    Vti v;
    QXmlStreamReader xml(QString::fromStdString(text));
    bool inCellData = false;
    std::string arrayName, arrayType;
    QString content;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            const auto attr = xml.attributes();
            if (name == "VTKFile") {
                sawRoot = true;
                if (attr.value("type") != QStringLiteral("ImageData")) v.error = "not ImageData";
            } else if (name == "ImageData") {
                for (const auto& a : attr)
                    v.image[a.name().toString().toStdString()] = a.value().toString().toStdString();
            } else if (name == "Piece") {
                v.pieceExtent = attr.value("Extent").toString().toStdString();
            } else if (name == "CellData") {
                inCellData = true;
                v.scalars = attr.value("Scalars").toString().toStdString();
            } else if (name == "DataArray" && inCellData) {
                arrayName = attr.value("Name").toString().toStdString();
                arrayType = attr.value("type").toString().toStdString();
                if (attr.value("format") != QStringLiteral("ascii")) v.error = "not ascii";
                content.clear();
            }
        } else if (xml.isCharacters() && !arrayName.empty()) {
            content += xml.text();
        } else if (xml.isEndElement()) {
            if (xml.name() == QStringLiteral("CellData")) inCellData = false;
            if (xml.name() == QStringLiteral("DataArray") && !arrayName.empty()) {
                VtiArray a;
                a.type = arrayType;
                std::istringstream in(content.toStdString());
                // VTK reads ASCII arrays with the stream operator: every entry
                // must be a number it can take.
                double d;
                while (in >> d) a.values.push_back(d);
                if (!in.eof()) v.error = "unreadable value in " + arrayName;
                v.cellArrayNames.push_back(arrayName);
                v.cellArrays[arrayName] = a;
                arrayName.clear();
            }
        }
    }
    if (xml.hasError()) v.error = xml.errorString().toStdString();
    if (!sawRoot) v.error = "no VTKFile element";
    return v;
}

TEST(VtiExport, FilesAreWellFormedXmlWithTheResultValues)
{
    TempDir dir;
    ResultContent shape;
    shape.nx = 10;
    shape.ny = 20;
    shape.steps = 2;
    shape.originX = 250.0;
    shape.originY = 125.5;
    shape.width = 7.5;
    shape.names = {"Seam Convergence", "Total Vertical Stress", "Overburden Stress", "Element Strain SF"};
    shape.units = {"m", "MPa", "MPa", "Strain Safety Factor"};
    shape.value = [](int step, int c, int x, int y) {
        if (c == 3 && x == 5 && y == 6) return std::numeric_limits<double>::infinity();
        if (c == 3 && x == 6 && y == 6) return std::numeric_limits<double>::infinity(); // NaN is refused
        return step * 0.5 + c * 3.25e6 + x * 1.5e-3 + y * 123.456;
    };
    const std::string input = WriteRun(dir, "v", 2, shape);

    ExportOptions options;
    options.modelPath = input;
    options.format = "vtk";
    std::ostringstream out, err;
    VouchForResults(options.modelPath);
    ASSERT_EQ(RunExportCommand(options, out, err), 0) << err.str();
    const std::string listed = out.str();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 4); // 2 seams x 2 steps

    for (int seam = 1; seam <= 2; ++seam)
        for (int step = 1; step <= 2; ++step) {
            const std::string path = dir.File(VtiFileName("v", seam, step));
            SCOPED_TRACE(path);
            const Vti v = ParseVti(ReadFile(path));
            ASSERT_EQ(v.error, "");
            EXPECT_EQ(v.image.at("WholeExtent"), "0 10 0 20 0 0");
            EXPECT_EQ(v.pieceExtent, "0 10 0 20 0 0");
            // The seam's origin and elevation (seam s lies at Z = -100 s).
            EXPECT_EQ(v.image.at("Origin"), "250 125.5 " + std::to_string(-100 * seam));
            EXPECT_EQ(v.image.at("Spacing"), "7.5 7.5 7.5");
            EXPECT_EQ(v.scalars, "Seam Convergence");

            // Every column, then the mask of the column that has values
            // which are not finite.
            const std::vector<std::string> names = {"Seam Convergence", "Total Vertical Stress", "Overburden Stress",
                                                    "Element Strain SF", "Element Strain SF not finite"};
            ASSERT_EQ(v.cellArrayNames, names);
            for (int c = 0; c < 4; ++c) {
                const VtiArray& a = v.cellArrays.at(names[static_cast<std::size_t>(c)]);
                EXPECT_EQ(a.type, "Float64");
                ASSERT_EQ(a.values.size(), 200u);
                for (int y = 1; y <= 20; ++y)
                    for (int x = 1; x <= 10; ++x) {
                        const double got = a.values[static_cast<std::size_t>((y - 1) * 10 + (x - 1))];
                        double want = AsWritten(shape.value(step, c, x, y));
                        if (std::isinf(want)) want = DBL_MAX;
                        if (std::isnan(want)) want = 0.0;
                        ASSERT_EQ(got, want) << "column " << c << " x " << x << " y " << y;
                    }
            }
            const VtiArray& mask = v.cellArrays.at("Element Strain SF not finite");
            EXPECT_EQ(mask.type, "UInt8");
            ASSERT_EQ(mask.values.size(), 200u);
            EXPECT_EQ(std::count(mask.values.begin(), mask.values.end(), 1.0), 2);
            EXPECT_EQ(mask.values[(6 - 1) * 10 + (5 - 1)], 1.0);
            EXPECT_EQ(mask.values[(6 - 1) * 10 + (6 - 1)], 1.0);
        }
}

TEST(VtiExport, ColumnNamesAreEscapedInAttributes)
{
    TempDir dir;
    ResultContent shape;
    shape.nx = 10;
    shape.ny = 10;
    shape.steps = 1;
    shape.names = {"Seam Convergence", "Stress <\"A&B\">", "Overburden Stress"};
    const std::string input = WriteRun(dir, "esc", 1, shape);
    ExportOptions options;
    options.modelPath = input;
    options.format = "vti";
    options.column = "Stress <\"A&B\">";
    std::ostringstream out, err;
    VouchForResults(options.modelPath);
    ASSERT_EQ(RunExportCommand(options, out, err), 0) << err.str();
    const Vti v = ParseVti(ReadFile(dir.File("esc_seam1_step1.vti")));
    ASSERT_EQ(v.error, "");
    ASSERT_EQ(v.cellArrayNames, std::vector<std::string>{"Stress <\"A&B\">"});
    EXPECT_EQ(v.scalars, "Stress <\"A&B\">");
    EXPECT_EQ(v.cellArrays.at("Stress <\"A&B\">").values.size(), 100u);
}

} // namespace
