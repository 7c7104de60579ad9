// Rasters as GDAL describes them: a band's scale and offset give the heights,
// its mask and no-data value the cells without one; only the cells sampled
// are read, so a huge DEM costs memory by the blocks sampled; heights of a
// seam-height grid are held to the seam thickness's range; a raster that is
// not a local file is refused.  Fixtures are GeoTIFFs written by the test.
#include "build_fixture.h"

#include "build/write_model.h"

#include <gdal_priv.h>
#include <sys/resource.h>

#include <functional>
#include <memory>
#include <sstream>

using namespace buildtest;

namespace {

struct Band {
    double scale = 1, offset = 0;
    bool maskCell = false; // an internal mask hiding cell (4, 4) (0-based, from the north-west)
};

// A 10 x 10 GeoTIFF of 1 m cells over the tiny model, every cell `value`.
void WriteDem(const TempDir& dir, const std::string& name, double value, const Band& band = {})
{
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    std::unique_ptr<GDALDataset> ds(driver->Create(dir.File(name).c_str(), 10, 10, 1, GDT_Float32, nullptr));
    ASSERT_NE(ds, nullptr);
    double gt[6] = {0, 1, 0, 10, 0, -1};
    ds->SetGeoTransform(gt);
    GDALRasterBand* b = ds->GetRasterBand(1);
    std::vector<float> z(100, static_cast<float>(value));
    ASSERT_EQ(b->RasterIO(GF_Write, 0, 0, 10, 10, z.data(), 10, 10, GDT_Float32, 0, 0), CE_None);
    if (band.scale != 1) b->SetScale(band.scale);
    if (band.offset != 0) b->SetOffset(band.offset);
    if (band.maskCell) {
        ASSERT_EQ(b->CreateMaskBand(GMF_PER_DATASET), CE_None);
        std::vector<GByte> valid(100, 255);
        valid[4 * 10 + 4] = 0;
        ASSERT_EQ(b->GetMaskBand()->RasterIO(GF_Write, 0, 0, 10, 10, valid.data(), 10, 10, GDT_Byte, 0, 0), CE_None);
    }
}

const std::string kTopo = "[options]\ntopography = { dem = \"dem.tif\", block = 2, size = [5, 5] }\n"
                          "[[step]]\n[[step.change]]\nrectangle = { x = [4, 6], y = [0, 10] }\n";

// The heights of the .top file, block by block.
std::vector<double> TopHeights(const TempDir& dir)
{
    const std::string top = tavisk::build::TopFileText(Build(dir, Description(kTopo)));
    std::istringstream in(top);
    std::string line;
    std::vector<double> out;
    for (int n = 0; std::getline(in, line); ++n)
        if (n >= 3) out.push_back(std::stod(line));
    return out;
}

std::string TopError(const TempDir& dir, const std::string& topo = kTopo)
{
    try {
        tavisk::build::TopFileText(Build(dir, Description(topo)));
    } catch (const FatalError& e) {
        return e.Message();
    }
    return "";
}

} // namespace

TEST(Rasters, ScaleOffsetAndMaskOfTheBand)
{
    TempDir plain, scaled;
    WriteDem(plain, "dem.tif", 400);
    // Stored 150, read as 150 * 2 + 100 = 400: the same ground.
    WriteDem(scaled, "dem.tif", 150, {2, 100});
    const std::vector<double> want = TopHeights(plain), got = TopHeights(scaled);
    ASSERT_EQ(got.size(), 25u);
    EXPECT_EQ(got, want);
    EXPECT_EQ(want[0], 400 + 200.0); // the height above the seam: ground plus the nominal depth

    TempDir masked;
    WriteDem(masked, "dem.tif", 400, {1, 0, true});
    const std::string said = TopError(masked);
    EXPECT_NE(said.find("falls on a no-data cell of the DEM"), std::string::npos) << said;
}

// A DEM of 20 000 x 20 000 cells (3.2 GB as doubles; sparse on disk) is
// sampled at 25 blocks without reading it whole.
TEST(Rasters, AHugeDemIsReadOnlyWhereSampled)
{
    TempDir dir;
    {
        GDALAllRegister();
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        const char* options[] = {"SPARSE_OK=TRUE", "TILED=YES", "COMPRESS=DEFLATE", nullptr};
        std::unique_ptr<GDALDataset> ds(driver->Create(dir.File("dem.tif").c_str(), 20000, 20000, 1, GDT_Float64,
                                                       const_cast<char**>(options)));
        ASSERT_NE(ds, nullptr);
        double gt[6] = {0, 10.0 / 20000, 0, 10, 0, -10.0 / 20000};
        ds->SetGeoTransform(gt);
        ds->GetRasterBand(1)->SetOffset(300); // the unwritten cells hold 0: ground at 300 m
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const std::vector<double> heights = TopHeights(dir);
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(heights.size(), 25u);
    EXPECT_EQ(heights[12], 500.0);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 200L * 1024) << "kB more at the peak";
}

TEST(Rasters, SeamHeightsOutsideTheThicknessRangeAreRefused)
{
    const struct {
        const char* name;
        double height; // m
    } cases[] = {{"one nanometre", 1e-9}, {"a thousand million km", 1e15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteDem(dir, "h.tif", c.height);
        const std::string text =
            Replace(Description("[[step]]\n[[step.change]]\nrectangle = { x = [4, 6], y = [0, 10] }\n"), "fill = \"coal\"\n", "fill = \"coal\"\nheight_grid = \"h.tif\"\nheight_classes = [2]\n");
        const std::string said = BuildError(dir, text);
        EXPECT_NE(said.find("the seam thickness must be"), std::string::npos) << said;
        EXPECT_NE(said.find("h.tif"), std::string::npos) << said;
    }
}

TEST(Rasters, OnlyLocalRasters)
{
    TempDir dir;
    dir.Write("remote.vrt", R"(<VRTDataset rasterXSize="10" rasterYSize="10">
  <GeoTransform>0, 1, 0, 10, 0, -1</GeoTransform>
  <VRTRasterBand dataType="Float32" band="1"><SimpleSource>
    <SourceFilename relativeToVRT="0">/vsicurl/http://127.0.0.1:9/dem.tif</SourceFilename>
    <SourceBand>1</SourceBand></SimpleSource></VRTRasterBand>
</VRTDataset>
)");
    for (const std::string dem : {"/vsicurl/http://127.0.0.1:9/dem.tif", "remote.vrt"}) {
        SCOPED_TRACE(dem);
        const std::string said = TopError(dir, Replace(kTopo, "dem = \"dem.tif\"", "dem = \"" + dem + "\""));
        EXPECT_NE(said.find("only local files"), std::string::npos) << said;
    }
}
