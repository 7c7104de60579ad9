// Seam height and cover from rasters: height classes made into material
// variants, the local cover written into the .top, the refusals of rasters
// that cannot be used, and the abutment-extent warning.
#include "build_fixture.h"

#include "build/write_model.h"

#include <gdal_priv.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

using namespace buildtest;
using tavisk::build::BuiltModel;

namespace {

// Writes a GeoTIFF of nx x ny 1 m cells whose south-west corner is at
// (x0, y0), cell (i, j) (i east, j north, from 0) holding value(i, j).
std::string WriteRaster(const TempDir& dir, const std::string& name, int nx, int ny,
                        const std::function<double(int, int)>& value, double x0 = 0, double y0 = 0,
                        std::optional<double> noData = std::nullopt)
{
    GDALAllRegister();
    const std::string path = dir.File(name);
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    std::unique_ptr<GDALDataset> ds(driver->Create(path.c_str(), nx, ny, 1, GDT_Float64, nullptr));
    double gt[6] = {x0, 1, 0, y0 + ny, 0, -1};
    ds->SetGeoTransform(gt);
    std::vector<double> z;
    for (int r = 0; r < ny; ++r)
        for (int i = 0; i < nx; ++i) z.push_back(value(i, ny - 1 - r));
    GDALRasterBand* band = ds->GetRasterBand(1);
    if (noData) band->SetNoDataValue(*noData);
    EXPECT_EQ(band->RasterIO(GF_Write, 0, 0, nx, ny, z.data(), nx, ny, GDT_Float64, 0, 0), CE_None);
    return path;
}

// The tiny model's seam (2 m thick) with a height grid `seamKeys`.
std::string WithHeights(const std::string& seamKeys, const std::string& extra)
{
    return Replace(Description(extra), "fill = \"coal\"\n", "fill = \"coal\"\n" + seamKeys);
}

const tavisk::build::Material* Named(const BuiltModel& b, const std::string& name)
{
    for (const auto& m : b.description.materials)
        if (m.name == name) return &m;
    return nullptr;
}

// Columns 5-6 mined, column 10 of rib.
const std::string kStrip = R"(
[[step]]
[[step.change]]
rectangle = { x = [4, 6], y = [0, 10] }
[[step.change]]
rectangle = { x = [9, 10], y = [0, 10] }
to = "rib"
)";

// West half 1.5 m, east half 3 m high.
double TwoHeights(int i, int) { return i < 5 ? 1.5 : 3.0; }

} // namespace

TEST(SeamHeights, TwoHeightsGiveTwoMaterialFamilies)
{
    TempDir dir;
    WriteRaster(dir, "h.tif", 10, 10, TwoHeights);
    const BuiltModel b = Build(dir, WithHeights("height_grid = \"h.tif\"\nheight_classes = [2]\n", kStrip));
    // Against the 2 m seam, strains scale by 1.5 / 2 and 3 / 2, moduli by the inverse.
    struct Expect {
        const char* name;
        std::array<double, 4> values;
    } expect[] = {
        {"coal h 1.5 m", {30e6, 0.0075, 10e6, 0.0225}},
        {"coal h 3 m", {30e6, 0.015, 10e6, 0.045}},
        {"rib h 3 m", {10e6, 0.0075, 100e6 / 1.5, 0.3}},
    };
    for (const Expect& e : expect) {
        SCOPED_TRACE(e.name);
        const auto* m = Named(b, e.name);
        ASSERT_NE(m, nullptr);
        for (std::size_t v = 0; v < 4; ++v) EXPECT_NEAR(m->values[v], e.values[v], 1e-9 * std::abs(e.values[v]));
    }
    EXPECT_EQ(b.description.materials.size(), 6u); // no rib variant in the west: there is no rib there
    // Codes: D the west coal, E the east coal, F the east rib.
    for (int row = 0; row < 10; ++row) EXPECT_EQ(Map(b).substr(static_cast<std::size_t>(row) * 11, 11), "DDDD11EEEF\n");
    EXPECT_NE(b.summary.find("2 class(es)"), std::string::npos) << b.summary;
    EXPECT_NE(b.summary.find("materials used: 6 of 52"), std::string::npos) << b.summary;
}

// A coal from field data is regraded with the class height: the gradient
// 6 (0.64 + 2.16 x / h) MPa with h = 4 m averaged over each element (a
// diagonal element at x = i - 2/3), then its strains doubled against the
// 2 m seam; the 2 m class keeps the coal's own materials.  Ring 1 reaches
// into the softening skin (x < h/6) and softens; the rest keeps its peak.
TEST(SeamHeights, FieldCoalIsRegradedWithTheClassHeight)
{
    TempDir dir;
    WriteRaster(dir, "h.tif", 10, 10, [](int i, int) { return i < 5 ? 2.0 : 4.0; });
    std::string text = WithHeights("height_grid = \"h.tif\"\nheight_class_width = 1\n", kFieldPillar);
    text = Replace(Replace(text, "[grid]", kFieldCoal + "[grid]"), "fill = \"coal\"", "fill = \"field\"");
    const BuiltModel b = Build(dir, text);
    struct Expect {
        const char* name;
        int type;
        double peakMPa;
    } expect[] = {{"field ring 1 h 4 m", 2, 6 * (0.64 + 2.16 * 0.5 / 4)},
                  {"field ring 2 h 4 m", 3, 6 * (0.64 + 2.16 * 1.5 / 4)},
                  {"field h 4 m", 3, 6 * (0.64 + 2.16 * 2.5 / 4)},
                  {"field corner h 4 m", 2, 6 * (0.64 + 2.16 * (1.0 / 3) / 4)},
                  {"field ring 2 diagonal h 4 m", 3, 6 * (0.64 + 2.16 * (4.0 / 3) / 4)}};
    for (const Expect& e : expect) {
        SCOPED_TRACE(e.name);
        const auto* m = Named(b, e.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->type, e.type);
        EXPECT_NEAR(m->values[0], e.peakMPa * 1e6, 1e-3);
        EXPECT_NEAR(m->values[1], e.peakMPa / 2000 * 2, 1e-12);
        if (e.type == 2) EXPECT_NEAR(m->values[3], 3 * e.peakMPa / 2000 * 2, 1e-12);
    }
    EXPECT_EQ(Named(b, "field ring 1 h 2 m"), nullptr);
    // West half keeps D-G (core, rings, corner), east half takes the variants.
    const std::string row5 = Map(b).substr(5 * 11, 11);
    EXPECT_EQ(row5.substr(0, 5), "11EFD");
    EXPECT_EQ(row5.substr(5, 3).find_first_of("DEFG"), std::string::npos) << row5;
}

// Cover from a seam-elevation grid and the DEM: surface 300 + x, seam
// 100 - y, so the cover at a block centre (x, y) is 200 + x + y.
TEST(SeamCover, CoverFromSeamElevationAndDem)
{
    TempDir dir;
    WriteRaster(dir, "dem.tif", 10, 10, [](int i, int) { return 300 + i + 0.5; });
    WriteRaster(dir, "seam.tif", 10, 10, [](int, int j) { return 100 - (j + 0.5); });
    const std::string topo =
        "[options]\ntopography = { dem = \"dem.tif\", seam_elevation = \"seam.tif\", block = 2, size = [5, 5] }\n";
    const BuiltModel b = Build(dir, Description(topo + kStrip));
    const std::string top = tavisk::build::TopFileText(b);
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; (next = top.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(top.substr(at, next - at));
    ASSERT_EQ(lines.size(), 3u + 25u);
    EXPECT_EQ(lines[0], "1,25, 2, 5, 5, 0, 0, 200"); // the datum stays the nominal depth
    EXPECT_EQ(lines[3], "202.0000");                  // block (1, 1) at (1, 1)
    EXPECT_EQ(lines[3 + 1], "204.0000");              // block (1, 2) at (1, 3)
    EXPECT_EQ(lines[3 + 24], "218.0000");             // block (5, 5) at (9, 9)
}

TEST(SeamRasters, BadRastersAreRefusedAndNothingIsWritten)
{
    const std::string heights = "height_grid = \"h.tif\"\n";
    const std::string topo =
        "[options]\ntopography = { dem = \"dem.tif\", seam_elevation = \"seam.tif\", block = 2, size = [5, 5] }\n";
    auto flat = [](double v) { return [v](int, int) { return v; }; };
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> rasters;
        std::string text;
        const char* message;
    } cases[] = {
        {"height grid short of the grid", [&](const TempDir& d) { WriteRaster(d, "h.tif", 8, 10, flat(2)); },
         WithHeights(heights, kStrip), "does not cover the grid: uncovered x 8 to 9.5 (east)"},
        {"no data under an element",
         [&](const TempDir& d) {
             WriteRaster(d, "h.tif", 10, 10, [](int i, int j) { return i == 2 && j == 3 ? -9999.0 : 2.0; }, 0, 0, -9999.0);
         },
         WithHeights(heights, kStrip), "element (3, 4) of seam \"main\" falls on a no-data cell of the seam-height grid"},
        {"a height of zero", [&](const TempDir& d) { WriteRaster(d, "h.tif", 10, 10, [](int i, int) { return i == 9 ? 0.0 : 2.0; }); },
         WithHeights(heights, kStrip), "a height of 0 m; heights must be positive"},
        {"more classes than materials",
         [&](const TempDir& d) { WriteRaster(d, "h.tif", 10, 10, [](int i, int j) { return 1 + 0.01 * (10 * i + j); }); },
         WithHeights(heights + "height_class_width = 0.01\n", kStrip), "need more than 52 materials"},
        {"seam above the surface",
         [&](const TempDir& d) {
             WriteRaster(d, "dem.tif", 10, 10, flat(300));
             WriteRaster(d, "seam.tif", 10, 10, [](int i, int) { return i >= 8 ? 310.0 : 100.0; });
         },
         Description(topo + kStrip), "seam 1 lies at or above the ground surface at topographic block (5, 1)"},
        {"seam-elevation grid short of the blocks",
         [&](const TempDir& d) {
             WriteRaster(d, "dem.tif", 10, 10, flat(300));
             WriteRaster(d, "seam.tif", 10, 10, flat(100), 0, 2);
         },
         Description(topo + kStrip), "seam.tif covers x 0 to 10, y 2 to 12 and does not cover the grid: uncovered y 1 to 2 (south)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.rasters(dir);
        const std::string description = dir.Write("m.toml", c.text);
        std::string message;
        try {
            tavisk::build::WriteBuiltModel(tavisk::build::BuildModel(description), dir.File("m.inp"));
        } catch (const FatalError& e) {
            message = e.Message();
            EXPECT_NE(e.Status(), 0);
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find("m.toml:"), std::string::npos) << message;
        EXPECT_FALSE(std::filesystem::exists(dir.File("m.inp")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("m.top")));
    }
}

// 200 m deep: the abutment reaches 5 sqrt(656.2 ft) = 128.1 ft = 39.04 m, far
// beyond the 3 to 4 m of solid coal around a 2 x 4 element opening.
TEST(AbutmentExtent, WarnsPerOpenEdgeOnlyWhenAsked)
{
    const std::string opening = "\n[[step]]\n[[step.change]]\nrectangle = { x = [4, 6], y = [3, 7] }\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> edges;
    } cases[] = {
        {"not asked", Description(opening), {}},
        {"asked", Description("[options]\nabutment_check = true\n" + opening), {"north", "east", "south", "west"}},
        {"asked, west a symmetry edge",
         Description("[options]\nabutment_check = true\n" + opening, "size = [10, 10]\nsymmetry = [\"west\"]"),
         {"north", "east", "south"}},
        {"asked off", Description("[options]\nabutment_check = false\n" + opening), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const BuiltModel b = Build(dir, c.text);
        std::vector<std::string> found;
        for (const std::string& w : b.warnings)
            if (w.find("abutment extent") != std::string::npos) found.push_back(w);
        ASSERT_EQ(found.size(), c.edges.size()) << ::testing::PrintToString(b.warnings);
        for (std::size_t k = 0; k < found.size(); ++k)
            EXPECT_EQ(found[k].rfind("the solid coal " + c.edges[k] + " of the workings of seam \"main\"", 0), 0u) << found[k];
    }
    const BuiltModel b = Build(TempDir(), Description("[options]\nabutment_check = true\n" + opening));
    EXPECT_NE(b.warnings[0].find("is 3 m wide, narrower than the abutment extent 5 sqrt(H) ft = 39.04 m at depth 200 m"),
              std::string::npos)
        << b.warnings[0];
}
