// Plan layers read through GDAL/OGR: a DXF (closed polylines as areas, open
// lines buffered by a width, CAD layers), a GeoJSON (with a transform from
// plan to model coordinates) and a GeoPackage (a polygon with a hole, several
// layers), each written by the test itself.  Maps row y = 10 first.  And the
// loading of the module that holds the readers, when it is not there or not
// a module.
#include "build_fixture.h"

#include "build/gdal_module.h"

#include <dlfcn.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <fstream>
#include <memory>
#include <vector>

using namespace buildtest;

namespace {

struct Feature {
    std::string cadLayer; // DXF only: the CAD layer
    std::string wkt;
};

// Makes the DXF file at `path` unitless ($INSUNITS 0).
void DxfUnitless(const std::string& path)
{
    std::string text = ReadFile(path);
    const auto at = text.find("$INSUNITS\n 70\n");
    ASSERT_NE(at, std::string::npos);
    const auto value = at + std::string("$INSUNITS\n 70\n").size();
    text.replace(value, text.find('\n', value) - value, "     0");
    std::ofstream(path, std::ios::binary) << text;
}

// Writes features with GDAL's driver `driver` into `path`, one OGR layer per
// name in `layers` (all features into the first for DXF).
void WritePlan(const std::string& driver, const std::string& path,
               const std::vector<std::pair<std::string, std::vector<Feature>>>& layers)
{
    GDALAllRegister();
    GDALDriver* d = GetGDALDriverManager()->GetDriverByName(driver.c_str());
    ASSERT_NE(d, nullptr) << driver;
    std::unique_ptr<GDALDataset> ds(d->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_NE(ds, nullptr) << path;
    for (const auto& [name, features] : layers) {
        OGRLayer* layer = ds->CreateLayer(name.c_str(), nullptr, wkbUnknown, nullptr);
        ASSERT_NE(layer, nullptr);
        for (const Feature& f : features) {
            OGRFeature feature(layer->GetLayerDefn());
            if (!f.cadLayer.empty()) feature.SetField("Layer", f.cadLayer.c_str());
            OGRGeometry* g = nullptr;
            ASSERT_EQ(OGRGeometryFactory::createFromWkt(f.wkt.c_str(), nullptr, &g), OGRERR_NONE) << f.wkt;
            feature.SetGeometryDirectly(g);
            ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
        }
    }
    ds.reset();
    // GDAL's DXF header declares inches; these plans are in the model's unit.
    if (driver == "DXF") DxfUnitless(path);
}

TEST(PlanFiles, DxfClosedPolylinesAreAreasAndOpenLinesAreBuffered)
{
    TempDir dir;
    WritePlan("DXF", dir.File("plan.dxf"),
              {{"entities",
                {{"rooms", "LINESTRING (1 1,4 1,4 4,1 4,1 1)"}, {"entries", "LINESTRING (0 7.5,10 7.5)"}}}});
    auto b = Build(dir, OneChange(R"(layer = { file = "plan.dxf", layer = "rooms" }
[[step.change]]
layer = { file = "plan.dxf", layer = "entries", width = 1 })"));
    EXPECT_EQ(Map(b), "AAAAAAAAAA\n" "AAAAAAAAAA\n" "1111111111\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                      "AAAAAAAAAA\n" "A111AAAAAA\n" "A111AAAAAA\n" "A111AAAAAA\n" "AAAAAAAAAA\n");

    const std::string unknown = BuildError(dir, OneChange(R"(layer = { file = "plan.dxf", layer = "pillars" })"));
    EXPECT_NE(unknown.find("unknown layer \"pillars\""), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("(layers: entries, rooms)"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("key step[1].change[1].layer"), std::string::npos) << unknown;

    const std::string noWidth = BuildError(dir, OneChange(R"(layer = { file = "plan.dxf", layer = "entries" })"));
    EXPECT_NE(noWidth.find("is an open line: give width"), std::string::npos) << noWidth;
}

TEST(PlanFiles, GeoJsonWithATransformFromPlanToModel)
{
    TempDir dir;
    WritePlan("GeoJSON", dir.File("plan.geojson"), {{"panel", {{"", "POLYGON ((0 0,2 0,2 4,0 4,0 0))"}}}});
    // Rotated 90 degrees counter-clockwise and moved 5 m east: x = [1, 5], y = [0, 2].
    auto b = Build(dir, OneChange(R"(layer = { file = "plan.geojson", transform = { offset = [5, 0], rotation = 90 } })"));
    EXPECT_EQ(Map(b), "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n"
                      "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "A1111AAAAA\n" "A1111AAAAA\n");
    // A scale of 0.5 halves the plan: x = [0, 1], y = [0, 2].
    b = Build(dir, OneChange(R"(layer = { file = "plan.geojson", transform = { scale = 0.5 } })"));
    EXPECT_EQ(b.codes[0][0].At(1, 2), '1');
    EXPECT_EQ(b.codes[0][0].At(2, 2), 'A');
    EXPECT_EQ(b.codes[0][0].At(1, 3), 'A');

    WritePlan("GeoJSON", dir.File("point.geojson"), {{"marks", {{"", "POINT (1 1)"}}}});
    const std::string point = BuildError(dir, OneChange(R"(layer = { file = "point.geojson" })"));
    EXPECT_NE(point.find("feature 0 is a Point"), std::string::npos) << point;
    EXPECT_NE(point.find(" - MB2"), std::string::npos) << point;
}

TEST(PlanFiles, GeoPackageLayersAndPolygonHoles)
{
    TempDir dir;
    WritePlan("GPKG", dir.File("plan.gpkg"),
              {{"panels", {{"", "POLYGON ((0 0,6 0,6 6,0 6,0 0),(2 2,4 2,4 4,2 4,2 2))"}}},
               {"centrelines", {{"", "LINESTRING (9.5 0,9.5 10)"}}}});
    auto b = Build(dir, OneChange(R"(layer = { file = "plan.gpkg", layer = "panels" }
to = "gob")"));
    EXPECT_EQ(Map(b), "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "AAAAAAAAAA\n" "CCCCCCAAAA\n"
                      "CCCCCCAAAA\n" "CCAACCAAAA\n" "CCAACCAAAA\n" "CCCCCCAAAA\n" "CCCCCCAAAA\n");
    const std::string several = BuildError(dir, OneChange(R"(layer = { file = "plan.gpkg" })"));
    EXPECT_NE(several.find("has several layers; name one (layers: panels, centrelines)"), std::string::npos)
        << several;
    b = Build(dir, OneChange(R"(layer = { file = "plan.gpkg", layer = "centrelines", width = 0.8 })"));
    EXPECT_EQ(b.codes[0][0].At(10, 5), '1');
    EXPECT_EQ(b.codes[0][0].At(9, 5), 'A');
}

// What the program says when the GDAL module cannot be loaded: every place it
// looked, and why each candidate that exists is not the module.
TEST(PlanFiles, AModuleThatCannotBeLoadedIsNamedWithTheReason)
{
    TempDir dir;
    const std::string text = dir.Write("libtavisk_gdal.so", "not a shared library\n");
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlopen), &libc), 0);
    const std::string missing = dir.File("missing/libtavisk_gdal.so");
    const struct {
        std::vector<std::string> paths;
        std::vector<std::string> said;
    } cases[] = {
        {{}, {"looked for: nowhere"}},
        {{missing}, {"looked for: " + missing + ")"}},
        {{missing, text}, {"looked for: " + missing + ", " + text + "; " + text + ": "}},
        {{libc.dli_fname}, {std::string(libc.dli_fname) + ": not a Tavisk GDAL module of this build"}},
    };
    for (const auto& c : cases) {
        try {
            tavisk::build::LoadGdalReaders(c.paths);
            ADD_FAILURE() << "loaded from " << (c.paths.empty() ? "nothing" : c.paths.front());
        } catch (const FatalError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("(libtavisk_gdal.so) cannot be loaded"), std::string::npos) << what;
            EXPECT_NE(what.find(" - MB2"), std::string::npos) << what;
            for (const std::string& part : c.said) EXPECT_NE(what.find(part), std::string::npos) << part << "\n" << what;
        }
    }
    EXPECT_EQ(tavisk::build::Gdal().abi, tavisk::build::kGdalReadersAbi); // the module beside the build loads
}

} // namespace
