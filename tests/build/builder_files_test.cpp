// Plan files that are cut, corrupt, invalid or not local: the builder refuses
// them naming the file and the cause, instead of mining what GDAL managed to
// read.  And what a DXF holds beyond plain entities: paper space, blocks
// (their entities' own layers, layer 0 taking the INSERT's, recursion), text,
// layer names in another case.  Every fixture is written by the test: DXF as
// text (so it can be cut and spoiled), GeoJSON as text, a Shapefile with GDAL.
#include "build_fixture.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace buildtest;

namespace {

struct Entity {
    std::string layer, handle;
    std::vector<std::pair<double, double>> points; // a closed LWPOLYLINE
    std::string extra = "";                         // group codes after the layer (67 1: paper space)
};

std::string Polyline(const Entity& e)
{
    std::string s = "0\nLWPOLYLINE\n5\n" + e.handle + "\n8\n" + e.layer + "\n" + e.extra + "90\n" +
                    std::to_string(e.points.size()) + "\n70\n1\n";
    for (const auto& [x, y] : e.points) s += "10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n";
    return s;
}

std::vector<std::pair<double, double>> Square(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A DXF: block B1 (a 1 m square on layer "own" and one on layer 0 at (2, 2))
// inserted at (5, 5) on layer "ins"; in model space "rooms" x [1, 4] and a
// paper-space frame of the whole grid on "rooms"; `entities` adds more.
std::string Dxf(const std::string& entities = "", const std::string& inBlock = "")
{
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
           "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB1\n70\n0\n10\n0\n20\n0\n30\n0\n" +
           Polyline({"own", "A1", Square(0, 0, 1, 1)}) + Polyline({"0", "A2", Square(2, 2, 3, 3)}) + inBlock +
           "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + Polyline({"rooms", "1F", Square(1, 1, 4, 4)}) +
           Polyline({"rooms", "2F", Square(0, 0, 10, 10), "67\n1\n"}) +
           "0\nINSERT\n5\n3F\n8\nins\n2\nB1\n10\n5\n20\n5\n30\n0\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string Layer(const std::string& file, const std::string& layer)
{
    return OneChange("layer = { file = \"" + file + "\", layer = \"" + layer + "\" }");
}

int MinedCount(const tavisk::build::BuiltModel& b)
{
    const std::string map = Map(b);
    return static_cast<int>(std::count(map.begin(), map.end(), '1'));
}

// A GeoJSON FeatureCollection of one feature with `geometry` and `properties`.
std::string GeoJson(const std::string& geometry, const std::string& properties = "{}")
{
    return R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": )" + properties +
           R"(, "geometry": )" + geometry + "}]}\n";
}

} // namespace

// What a DXF holds beyond plain entities, read as CAD shows it.
TEST(BuilderFiles, DxfModelSpaceBlocksAndLayerNames)
{
    TempDir dir;
    dir.Write("plan.dxf", Dxf());
    const struct {
        const char* layer;
        int mined;          // elements mined
        int x, y;           // one of them
    } cases[] = {
        {"rooms", 9, 2, 2}, // the paper-space frame over the whole grid is not plan
        {"ROOMS", 9, 2, 2}, // CAD layer names have no case
        {"own", 1, 6, 6},   // a block's entity on its own layer, at the INSERT's place
        {"ins", 1, 8, 8},   // the block's entity on layer 0 takes the INSERT's layer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        const auto b = Build(dir, Layer("plan.dxf", c.layer));
        EXPECT_EQ(MinedCount(b), c.mined) << Map(b);
        EXPECT_EQ(b.codes[0][0].At(c.x, c.y), '1') << Map(b);
    }

    // A layer drawn only in paper space.
    dir.Write("sheet.dxf", Dxf(Polyline({"frame", "5F", Square(0, 0, 10, 10), "67\n1\n"})));
    const std::string sheet = BuildError(dir, Layer("sheet.dxf", "frame"));
    EXPECT_NE(sheet.find("has entities only in paper space"), std::string::npos) << sheet;
}

// Each fixture refused, its message naming the cause (and where it shows one,
// the line or the entity handle).
TEST(BuilderFiles, BrokenPlanFilesAreRefusedWithTheirCause)
{
    const std::string good = Dxf();
    const auto vertex = good.find("10\n1.000000\n20\n1.000000\n"); // the first vertex of "rooms"
    ASSERT_NE(vertex, std::string::npos);
    auto spoilt = [&](const std::string& value) {
        std::string t = good;
        t.replace(vertex, 12, "10\n" + value + "\n");
        return t;
    };
    const std::string text = "0\nTEXT\n5\n4F\n8\nrooms\n10\n1\n20\n1\n30\n0\n40\n1\n1\nB4 north\n";
    const struct {
        const char* name;
        std::string file, text, layer;
        std::vector<std::string> said;
    } cases[] = {
        {"cut in a block", "cut.dxf", good.substr(0, good.find("0\nENDBLK") - 20), "rooms",
         {"GDAL reports an error reading the plan file", "cut.dxf", "error at line"}},
        {"cut between entities", "cut2.dxf", good.substr(0, good.find("0\nINSERT")), "rooms",
         {"without its EOF marker: the file is cut short"}},
        {"a coordinate 12abc", "abc.dxf", spoilt("12abc"), "rooms",
         {"of the DXF file", "abc.dxf: group code 10 holds \"12abc\", not a finite number"}},
        {"a NaN bulge", "bulge.dxf", Dxf(Polyline({"b", "6F", Square(1, 1, 2, 2)}) + "42\nnan\n"), "b",
         {"group code 42 holds \"nan\", not a finite number"}},
        {"a corrupt group code", "corrupt.dxf", Replace(good, "0\nINSERT", "x\nINSERT"), "rooms",
         {"corrupt.dxf"}},
        {"block recursion", "loop.dxf", Dxf("", "0\nINSERT\n5\nA3\n8\n0\n2\nB1\n10\n1\n20\n1\n30\n0\n"), "rooms",
         {"GDAL reports an error reading", "recursion"}},
        {"a text on the layer", "text.dxf", Dxf(text), "rooms",
         {"entity with handle 4F is a text (TEXT or MTEXT)"}},
        {"an open line names its handle", "line.dxf", Dxf("0\nLINE\n5\n7F\n8\nroad\n10\n0\n20\n5\n30\n0\n11\n9\n21\n5\n31\n0\n"),
         "road", {"layer \"road\" entity with handle 7F is an open line"}},
        {"a hole outside its shell", "hole.geojson",
         GeoJson(R"({"type": "Polygon", "coordinates": [[[0,0],[4,0],[4,4],[0,4],[0,0]], [[6,6],[8,6],[8,8],[6,8],[6,6]]]})",
                 R"({"panel": "P7"})"),
         "", {"feature (panel = P7) is not a valid area (Hole lies outside shell"}},
        {"a NaN in a hole", "nan.geojson",
         GeoJson(R"({"type": "Polygon", "coordinates": [[[0,0],[8,0],[8,8],[0,8],[0,0]], [[2,2],[NaN,2],[4,4],[2,4],[2,2]]]})",
                 R"({"panel": "P1"})"),
         "", {"change[1].layer: feature (panel = P1) has a vertex whose coordinates are not finite numbers (vertex 2)"}},
        {"a ring that crosses itself", "bowtie.geojson",
         GeoJson(R"({"type": "Polygon", "coordinates": [[[0,0],[4,4],[4,0],[0,4],[0,0]]]})"), "",
         {"feature 0 is not a valid area (", "elf-intersection"}},
        {"a plan in degrees", "degrees.geojson",
         R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:OGC:1.3:CRS84"}},
"features": [{"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": [[[0,0],[2,0],[2,2],[0,2],[0,0]]]}}]})",
         "", {"degrees.geojson is in the geographic CRS", "transform it to a projected CRS first"}},
        {"a point named by its attributes", "point.geojson",
         GeoJson(R"({"type": "Point", "coordinates": [1, 1]})", R"({"name": "borehole 3"})"), "",
         {"feature (name = borehole 3) is a Point"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write(c.file, c.text);
        const std::string said = BuildError(dir, Layer(c.file, c.layer));
        for (const std::string& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        EXPECT_EQ(said.find("layers: none"), std::string::npos) << said;
        EXPECT_EQ(said.find(".cpp"), std::string::npos) << said;
    }
}

// A Shapefile cut short (as a failed copy leaves it) is refused, not read in part.
TEST(BuilderFiles, ACutShapefileIsRefused)
{
    TempDir dir;
    {
        GDALAllRegister();
        GDALDriver* d = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        std::unique_ptr<GDALDataset> ds(d->Create(dir.File("plan.shp").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        ASSERT_NE(ds, nullptr);
        OGRLayer* layer = ds->CreateLayer("plan", nullptr, wkbPolygon, nullptr);
        for (int i = 0; i < 10; ++i) {
            OGRFeature f(layer->GetLayerDefn());
            OGRGeometry* g = nullptr;
            const std::string wkt = "POLYGON ((" + std::to_string(i) + " 0," + std::to_string(i + 1) + " 0," +
                                    std::to_string(i + 1) + " 10," + std::to_string(i) + " 10," + std::to_string(i) +
                                    " 0))";
            ASSERT_EQ(OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &g), OGRERR_NONE);
            f.SetGeometryDirectly(g);
            ASSERT_EQ(layer->CreateFeature(&f), OGRERR_NONE);
        }
    }
    EXPECT_EQ(MinedCount(Build(dir, Layer("plan.shp", ""))), 100);
    const auto size = std::filesystem::file_size(dir.File("plan.shp"));
    std::filesystem::resize_file(dir.File("plan.shp"), size / 2);
    const std::string said = BuildError(dir, Layer("plan.shp", ""));
    EXPECT_NE(said.find("GDAL reports an error reading the plan file"), std::string::npos) << said;
    EXPECT_NE(said.find("plan.shp"), std::string::npos) << said;
}

// Only local files: GDAL's network handlers, a VRT naming a remote source and
// service connections are refused before anything is fetched; /vsizip/ of a
// local archive is read.
TEST(BuilderFiles, OnlyLocalPlanFiles)
{
    TempDir dir;
    const std::string square = GeoJson(R"({"type": "Polygon", "coordinates": [[[0,0],[2,0],[2,2],[0,2],[0,0]]]})");
    {
        const std::string inZip = "/vsizip/" + dir.File("plans.zip") + "/panel.geojson";
        VSILFILE* f = VSIFOpenL(inZip.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(VSIFWriteL(square.data(), 1, square.size(), f), square.size());
        VSIFCloseL(f);
        EXPECT_EQ(MinedCount(Build(dir, Layer(inZip, ""))), 4);
    }
    dir.Write("remote.vrt", R"(<OGRVRTDataSource><OGRVRTLayer name="panel">
<SrcDataSource>/vsicurl/http://127.0.0.1:9/panel.geojson</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>
)");
    const struct {
        std::string file, said;
    } cases[] = {
        {"/vsicurl/http://127.0.0.1:9/plan.dxf", "names GDAL's virtual file system /vsicurl/"},
        {"/vsis3/bucket/plan.dxf", "names GDAL's virtual file system /vsis3/"},
        {"/vsizip//vsicurl/http://127.0.0.1:9/p.zip/plan.dxf", "names GDAL's virtual file system /vsicurl/"},
        {"https://127.0.0.1:9/plan.geojson", "is a web address"},
        {"remote.vrt", "names the source /vsicurl/http://127.0.0.1:9/panel.geojson"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string said = BuildError(dir, Layer(c.file, ""));
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("only local files"), std::string::npos) << said;
    }
}
