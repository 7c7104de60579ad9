// ESRI ASCII grids and the export command: the grids parse, hold the values of
// the result file with the north row first, and bad requests fail before any
// file is written.
#include "results/commands.h"
#include "results/export.h"
#include "results/model_files.h"
#include "results/result_fixture.h"

#include <gmock/gmock.h>
#include "support/vouch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>

namespace {

using ::testing::HasSubstr;

struct AscGrid {
    std::map<std::string, std::string> header;
    std::vector<std::vector<double>> rows;
};

// Six "key value" lines, then rows of blank-separated numbers.
AscGrid ParseAsc(const std::string& text)
{
    AscGrid g;
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < 6 && std::getline(in, line); ++i) {
        std::istringstream kv(line);
        std::string key, value, rest;
        kv >> key >> value;
        EXPECT_FALSE(kv >> rest) << "header line " << line;
        g.header[key] = value;
    }
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::vector<double> values;
        std::string word;
        while (row >> word) {
            std::size_t used = 0;
            values.push_back(std::stod(word, &used));
            EXPECT_EQ(used, word.size()) << word;
        }
        g.rows.push_back(values);
    }
    return g;
}

TEST(AscExport, GridsHoldTheResultValuesNorthRowFirst)
{
    TempDir dir;
    ResultContent shape;
    shape.nx = 10;
    shape.ny = 20;
    shape.steps = 2;
    // The result file holds the origin as 1.2346e+05; the input file has it
    // to the last digit.
    shape.originX = 123456.75;
    shape.originY = -20;
    shape.width = 2.5;
    shape.names.push_back("Pillar Stress SF");
    shape.units.push_back("Stress Safety Factor");
    shape.value = [](int step, int c, int x, int y) {
        if (c == 3 && x == 2 && y == 3) return std::numeric_limits<double>::infinity();
        if (c == 3 && x == 4 && y == 1) return -std::numeric_limits<double>::infinity(); // NaN is refused
        return step * 10000.0 + c * 1000.0 + x * 10.0 + y + 0.123456;
    };
    const std::string input = WriteRun(dir, "grid", 1, shape);

    ExportOptions options;
    options.modelPath = input;
    options.format = "asc";
    std::ostringstream out, err;
    VouchForResults(options.modelPath);
    ASSERT_EQ(RunExportCommand(options, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");

    // One file per step and column, listed one a line.
    std::vector<std::string> listed;
    std::istringstream lines(out.str());
    for (std::string l; std::getline(lines, l);) listed.push_back(l);
    ASSERT_EQ(listed.size(), 8u);
    EXPECT_EQ(listed[0], dir.File("grid_seam1_step1_seam-convergence.asc"));
    EXPECT_EQ(listed[7], dir.File("grid_seam1_step2_pillar-stress-sf.asc"));

    for (int step = 1; step <= 2; ++step)
        for (int c = 0; c < 4; ++c) {
            const std::string path = dir.File(AscFileName("grid", 1, step, shape.names[static_cast<std::size_t>(c)]));
            SCOPED_TRACE(path);
            const AscGrid g = ParseAsc(ReadFile(path));
            EXPECT_EQ(g.header.at("ncols"), "10");
            EXPECT_EQ(g.header.at("nrows"), "20");
            EXPECT_EQ(g.header.at("xllcorner"), "123456.75");
            EXPECT_EQ(std::stod(g.header.at("yllcorner")), -20.0);
            EXPECT_EQ(std::stod(g.header.at("cellsize")), 2.5);
            const double noData = std::stod(g.header.at("NODATA_value"));
            ASSERT_EQ(g.rows.size(), 20u);
            for (int row = 0; row < 20; ++row) {
                ASSERT_EQ(g.rows[static_cast<std::size_t>(row)].size(), 10u);
                const int y = 20 - row; // the first row is the north one
                for (int x = 1; x <= 10; ++x) {
                    const double want = AsWritten(shape.value(step, c, x, y));
                    const double got = g.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(x - 1)];
                    if (std::isfinite(want))
                        EXPECT_EQ(got, want) << "x " << x << " y " << y;
                    else
                        EXPECT_EQ(got, noData) << "x " << x << " y " << y;
                }
            }
        }
}

TEST(ExportCommand, BadRequestsFailBeforeAnyFileIsWritten)
{
    TempDir dir;
    ResultContent shape;
    shape.steps = 2;
    const std::string input = WriteRun(dir, "bad", 2, shape);
    // Seam 2's file is cut short in its second step.
    const std::string full = ResultText(shape);
    dir.Write("bad.f2", full.substr(0, full.size() - 100));

    struct Case {
        const char* what;
        ExportOptions options;
        std::string expected;
    };
    auto with = [&](auto change) {
        ExportOptions o;
        o.modelPath = input;
        o.format = "vtk";
        change(o);
        return o;
    };
    const std::vector<Case> cases = {
        {"format", with([](ExportOptions& o) { o.format = "png"; }), "unknown export format 'png'"},
        {"no run", with([&](ExportOptions& o) { o.modelPath = dir.File("none.inp"); }), "run the model first"},
        {"seam", with([](ExportOptions& o) { o.seam = 3; }), "seam 3 does not exist"},
        {"step", with([](ExportOptions& o) {
             o.seam = 1;
             o.step = 5;
         }),
         "step 5 does not exist"},
        {"column", with([](ExportOptions& o) {
             o.seam = 1;
             o.column = "Energy";
         }),
         "unknown column 'Energy'"},
        {"truncated seam", with([](ExportOptions&) {}), "bad.f2 is truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out, err;
        VouchForResults(c.options.modelPath);
        EXPECT_EQ(RunExportCommand(c.options, out, err), 1);
        EXPECT_THAT(err.str(), HasSubstr(c.expected));
        EXPECT_EQ(out.str(), "");
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().extension(), ".vti") << entry.path();
    }

    // Limited to seam 1, step 2 and one column, the export goes through.
    std::ostringstream out, err;
    ExportOptions ok = with([](ExportOptions& o) {
        o.format = "ASC";
        o.seam = 1;
        o.step = 2;
        o.column = "stress";
    });
    VouchForResults(ok.modelPath);
    ASSERT_EQ(RunExportCommand(ok, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), dir.File("bad_seam1_step2_total-vertical-stress.asc") + "\n");
}

TEST(ExportNames, ColumnNamesBecomeSafeFileNamesAndXmlText)
{
    EXPECT_EQ(ColumnSlug("Element Strain SF"), "element-strain-sf");
    EXPECT_EQ(ColumnSlug("  Maximum Roof Compression "), "maximum-roof-compression");
    EXPECT_EQ(ColumnSlug("a/b:c*d"), "a-b-c-d");
    EXPECT_EQ(ColumnSlug("///"), "column");
    EXPECT_EQ(AscFileName("m", 2, 10, "X Strain"), "m_seam2_step10_x-strain.asc");
    EXPECT_EQ(VtiFileName("m", 2, 10), "m_seam2_step10.vti");
    EXPECT_EQ(XmlEscape("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
}

} // namespace
