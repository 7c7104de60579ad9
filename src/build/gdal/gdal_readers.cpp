// The module libtavisk_gdal.so: the model builder's readers of plan layers
// and rasters with GDAL/OGR (see build/gdal_module.h).  Points come back as
// the file holds them; the builder applies the description's transform.
#include "build/gdal_module.h"

#include "core/fatal_error.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <memory>
#include <set>

namespace tavisk::build {

namespace {

struct DatasetCloser {
    void operator()(GDALDataset* d) const { GDALClose(d); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

[[noreturn]] void Fail(const std::string& where, const std::string& message)
{
    throw FatalError(where + ": " + message + " - MB2\n", 1);
}

DatasetPtr OpenPlan(const std::string& path, const std::string& where)
{
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDataset* ds = static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    CPLPopErrorHandler();
    if (!ds) Fail(where, "the plan file " + path + " cannot be read (missing, or not a DXF, GeoJSON, Shapefile, "
                         "GeoPackage or other vector file GDAL knows)");
    return DatasetPtr(ds);
}

bool IsDxf(GDALDataset& ds) { return ds.GetDriver() && std::string(ds.GetDriver()->GetDescription()) == "DXF"; }

Ring RingOf(const OGRSimpleCurve& curve)
{
    Ring ring;
    for (int i = 0; i < curve.getNumPoints(); ++i) ring.push_back(Point{curve.getX(i), curve.getY(i)});
    return ring;
}

void AddGeometry(const OGRGeometry& geometry, long long fid, PlanFeatures& out, const std::string& where)
{
    std::unique_ptr<OGRGeometry> linear;
    const OGRGeometry* g = &geometry;
    if (geometry.hasCurveGeometry()) {
        linear.reset(geometry.getLinearGeometry());
        g = linear.get();
    }
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPolygon: {
        const auto* polygon = g->toPolygon();
        Polygon p;
        for (const OGRLinearRing* ring : *polygon) p.rings.push_back(RingOf(*ring));
        if (!p.rings.empty()) out.areas.push_back(std::move(p));
        return;
    }
    case wkbLineString:
    case wkbLinearRing: {
        const auto* line = g->toLineString();
        Ring ring = RingOf(*line);
        if (line->getNumPoints() >= 4 && line->get_IsClosed()) {
            ring.pop_back();
            out.areas.push_back(Polygon{{std::move(ring)}});
        } else if (!ring.empty()) {
            out.lines.push_back(std::move(ring));
            out.lineFeatureIds.push_back(fid);
        }
        return;
    }
    case wkbMultiPolygon:
    case wkbMultiLineString:
    case wkbGeometryCollection: {
        for (const OGRGeometry* part : *g->toGeometryCollection()) AddGeometry(*part, fid, out, where);
        return;
    }
    default:
        Fail(where, "feature " + std::to_string(fid) + " is a " + OGRGeometryTypeToName(g->getGeometryType()) +
                        ", neither an area (polygon or closed polyline) nor a line");
    }
}

std::vector<std::string> PlanLayerNames(const std::string& path)
{
    DatasetPtr ds = OpenPlan(path, path);
    std::set<std::string> names;
    if (IsDxf(*ds)) {
        OGRLayer* layer = ds->GetLayer(0);
        layer->ResetReading();
        while (std::unique_ptr<OGRFeature> f{layer->GetNextFeature()}) {
            const int field = f->GetFieldIndex("Layer");
            if (field >= 0) names.insert(f->GetFieldAsString(field));
        }
        return {names.begin(), names.end()};
    }
    std::vector<std::string> out;
    for (int i = 0; i < ds->GetLayerCount(); ++i) out.push_back(ds->GetLayer(i)->GetName());
    return out;
}

PlanFeatures ReadPlanLayer(const std::string& path, const std::string& layerName, const PlanReadOptions& options,
                           const std::string& where)
{
    // DXF bulges are tessellated as the features are read: their chords are
    // limited for this read only (the option is the thread's own).
    const std::string arcGap = options.arcGap > 0 ? std::to_string(options.arcGap) : std::string();
    CPLSetThreadLocalConfigOption("OGR_ARC_MAX_GAP", arcGap.empty() ? nullptr : arcGap.c_str());
    struct ResetArcGap {
        ~ResetArcGap() { CPLSetThreadLocalConfigOption("OGR_ARC_MAX_GAP", nullptr); }
    } resetArcGap;
    DatasetPtr ds = OpenPlan(path, where);
    const bool dxf = IsDxf(*ds);
    OGRLayer* layer = nullptr;
    if (dxf) layer = ds->GetLayer(0);
    else if (layerName.empty() && ds->GetLayerCount() == 1) layer = ds->GetLayer(0);
    else if (!layerName.empty()) layer = ds->GetLayerByName(layerName.c_str());
    auto layerList = [&] {
        std::string text;
        for (const std::string& name : PlanLayerNames(path)) text += (text.empty() ? "" : ", ") + name;
        return text.empty() ? std::string("none") : text;
    };
    if (!layer) {
        if (layerName.empty())
            Fail(where, "the plan file " + path + " has several layers; name one (layers: " + layerList() + ")");
        Fail(where, "unknown layer \"" + layerName + "\" in " + path + " (layers: " + layerList() + ")");
    }

    if (!options.filter.empty()) {
        CPLErrorReset();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        const OGRErr refused = layer->SetAttributeFilter(options.filter.c_str());
        CPLPopErrorHandler();
        if (refused != OGRERR_NONE) {
            const std::string why = CPLGetLastErrorMsg();
            Fail(where, "GDAL/OGR refuses the attribute filter where = \"" + options.filter + "\" on " + path +
                            (why.empty() ? std::string() : ": " + why));
        }
    }
    PlanFeatures out;
    layer->ResetReading();
    while (std::unique_ptr<OGRFeature> f{layer->GetNextFeature()}) {
        if (dxf && !layerName.empty()) {
            const int field = f->GetFieldIndex("Layer");
            if (field < 0 || layerName != f->GetFieldAsString(field)) continue;
        }
        ++out.featureCount;
        const OGRGeometry* g = f->GetGeometryRef();
        if (!g || g->IsEmpty()) continue;
        AddGeometry(*g, f->GetFID(), out, where + ": layer " + layerName);
    }
    if (out.featureCount == 0) {
        const std::vector<std::string> cad = dxf ? PlanLayerNames(path) : std::vector<std::string>();
        const bool known = !dxf || layerName.empty() || std::find(cad.begin(), cad.end(), layerName) != cad.end();
        if (known && !options.filter.empty())
            Fail(where, "no feature of layer \"" + layerName + "\" of " + path + " matches where = \"" + options.filter +
                            "\"");
        if (dxf) Fail(where, "unknown layer \"" + layerName + "\" in " + path + " (layers: " + layerList() + ")");
        Fail(where, "layer \"" + layerName + "\" of " + path + " holds no features");
    }
    return out;
}

RasterCells ReadRaster(const std::string& path, const std::string& what, const std::string& where)
{
    RasterCells r;
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    std::unique_ptr<GDALDataset> ds(
        static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
    CPLPopErrorHandler();
    if (!ds || ds->GetRasterCount() < 1)
        Fail(where, what + " " + path + " cannot be read as a raster (GeoTIFF, ASCII grid, ...)");
    if (ds->GetGeoTransform(r.gt) != CE_None || r.gt[2] != 0 || r.gt[4] != 0 || !(r.gt[1] > 0) ||
        !(r.gt[5] < 0))
        Fail(where, what + " " + path + " has no north-up georeferencing");
    GDALRasterBand* band = ds->GetRasterBand(1);
    r.w = ds->GetRasterXSize(), r.h = ds->GetRasterYSize();
    r.z.resize(static_cast<std::size_t>(r.w) * r.h);
    if (band->RasterIO(GF_Read, 0, 0, r.w, r.h, r.z.data(), r.w, r.h, GDT_Float64, 0, 0) != CE_None)
        Fail(where, what + " " + path + " cannot be read");
    int hasNoData = 0;
    r.noData = band->GetNoDataValue(&hasNoData);
    r.hasNoData = hasNoData != 0;
    return r;
}

const GdalReaders kReaders = {kGdalReadersAbi, ReadPlanLayer, PlanLayerNames, ReadRaster};

} // namespace

} // namespace tavisk::build

extern "C" __attribute__((visibility("default"))) const tavisk::build::GdalReaders* tavisk_gdal_readers()
{
    return &tavisk::build::kReaders;
}
