// The module libtavisk_gdal.so: the model builder's readers of plan layers
// and rasters with GDAL/OGR (see build/gdal_module.h).  Points come back as
// the file holds them; the builder applies the description's transform.
//
// GDAL reports trouble through its error handler and carries on: a DXF cut
// short yields the entities before the cut, a block inserted into itself is
// left out with a warning.  A plan used in part mines the wrong elements, so
// every error and warning GDAL raises while a plan or raster is read refuses
// the build, naming the file and GDAL's message; none reaches the terminal.
#include "build/gdal_module.h"

#include "core/fatal_error.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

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

// GDAL's errors and warnings raised on this thread while one is alive (the
// handler stack is per thread); debug messages are dropped.
class GdalMessages {
public:
    GdalMessages() { CPLPushErrorHandlerEx(&Collect, this); }
    ~GdalMessages() { CPLPopErrorHandler(); }
    GdalMessages(const GdalMessages&) = delete;
    GdalMessages& operator=(const GdalMessages&) = delete;

    bool Empty() const { return m_messages.empty(); }
    // The messages so far, joined, and forgotten.
    std::string Take()
    {
        std::string text;
        for (const std::string& m : m_messages) text += (text.empty() ? "" : "; ") + m;
        m_messages.clear();
        return text;
    }
    // Fails "<where>: GDAL reports ... reading <path>: <messages>" when any came.
    void Check(const std::string& where, const std::string& path)
    {
        if (!Empty()) Fail(where, "GDAL reports an error reading " + path + ": " + Take());
    }

private:
    static void CPL_STDCALL Collect(CPLErr level, CPLErrorNum, const char* message)
    {
        if (level != CE_Warning && level != CE_Failure && level != CE_Fatal) return;
        auto* self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
        std::string text = message ? message : "";
        // "./ogr/.../ogrdxflayer.cpp, 3154: error at line 157 of x.dxf": the
        // source position means nothing to the user.
        if (const auto cpp = text.find(".cpp, "); cpp != std::string::npos) {
            const auto colon = text.find(": ", cpp);
            if (colon != std::string::npos) text.erase(0, colon + 2);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        self->m_messages.push_back(text.empty() ? "an unnamed error" : text);
    }
    std::vector<std::string> m_messages;
};

// GDAL configuration options for this thread only, restored on leaving:
// the builder may read on several threads, and options set globally would
// change the reading of every other GDAL user in the process.
class ThreadOptions {
public:
    ThreadOptions(std::initializer_list<std::pair<const char*, const char*>> options)
    {
        for (const auto& [key, value] : options) {
            const char* old = CPLGetThreadLocalConfigOption(key, nullptr);
            m_old.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
            CPLSetThreadLocalConfigOption(key, value);
        }
    }
    ~ThreadOptions()
    {
        for (auto it = m_old.rbegin(); it != m_old.rend(); ++it)
            CPLSetThreadLocalConfigOption(it->first, it->second ? it->second->c_str() : nullptr);
    }
    ThreadOptions(const ThreadOptions&) = delete;
    ThreadOptions& operator=(const ThreadOptions&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_old;
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Plans and rasters are local files: the builder never fetches over a
// network or asks a service (a build must give the same model every time,
// offline).  GDAL's archive handlers of a local file stay allowed; what they
// wrap is checked in turn.  "" when `path` is local, else the reason.
std::string NotLocal(std::string path)
{
    static const char* const kArchives[] = {"/vsizip/", "/vsigzip/", "/vsitar/", "/vsi7z/", "/vsirar/"};
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* archive : kArchives)
            if (StartsWith(path, archive)) {
                path.erase(0, std::strlen(archive));
                if (StartsWith(path, "{")) path = path.substr(1, path.find('}') - 1);
                stripped = true;
            }
    }
    if (StartsWith(path, "/vsi"))
        return "names GDAL's virtual file system " + path.substr(0, path.find('/', 1) + 1) +
               "; only local files (and /vsizip/ and the like of a local file) are read";
    if (path.find("://") != std::string::npos) return "is a web address; only local files are read";
    // A connection string ("WFS:http...", "PG:dbname=...") names a service.
    const auto colon = path.find(':');
    if (colon != std::string::npos && colon >= 2 && path.find('/') > colon)
        return "is a connection to a service (" + path.substr(0, colon + 1) + "); only local files are read";
    return "";
}

// Drivers that talk to a service even when opened from a local file that
// describes the connection.
bool IsServiceDriver(GDALDataset& ds)
{
    static const std::set<std::string> kServices = {
        "WFS", "OAPIF", "OGCAPI", "WMS", "WMTS", "WCS", "CSW", "PostgreSQL", "PostGISRaster", "MySQL", "MSSQLSpatial",
        "ODBC", "OCI", "Elasticsearch", "CouchDB", "MongoDBv3", "Carto", "AmigoCloud", "PLSCENES", "EEDA", "EEDAI",
        "NGW", "DAAS", "HTTP", "ESRIC", "STACIT", "STACTA", "TileDB", "GPSBabel"};
    return ds.GetDriver() && kServices.count(ds.GetDriver()->GetDescription()) > 0;
}

// A VRT is a local XML file that names its sources; a source that is not
// local is refused before GDAL opens (and fetches) it.
void RequireLocalSources(const std::string& path, const std::string& where, const std::string& what)
{
    VSILFILE* f = VSIFOpenL(path.c_str(), "rb");
    if (!f) return; // GDAL's open says why
    std::string head(4096, '\0');
    head.resize(VSIFReadL(head.data(), 1, head.size(), f));
    if (head.find("<VRTDataset") == std::string::npos && head.find("<OGRVRTDataSource") == std::string::npos) {
        VSIFCloseL(f);
        return;
    }
    std::string text = head;
    char buffer[65536];
    for (std::size_t n; (n = VSIFReadL(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    VSIFCloseL(f);
    for (const char* tag : {"<SourceFilename", "<SrcDataSource"})
        for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
            const auto open = text.find('>', at), close = text.find('<', open);
            if (open == std::string::npos || close == std::string::npos) break;
            std::string source = text.substr(open + 1, close - open - 1);
            source.erase(0, source.find_first_not_of(" \t\r\n"));
            source.erase(source.find_last_not_of(" \t\r\n") + 1);
            if (const std::string why = NotLocal(source); !why.empty())
                Fail(where, what + " " + path + " names the source " + source + ", which " + why);
        }
}

void RequireLocal(const std::string& path, const std::string& where, const std::string& what)
{
    if (const std::string why = NotLocal(path); !why.empty()) Fail(where, what + " " + path + " " + why);
    RequireLocalSources(path, where, what);
}

// After opening: no service driver, and every file the dataset uses local.
void RequireLocalDataset(GDALDataset& ds, const std::string& path, const std::string& where, const std::string& what)
{
    if (IsServiceDriver(ds))
        Fail(where, what + " " + path + " is read by GDAL's " + ds.GetDriver()->GetDescription() +
                        " driver, which asks a service; only local files are read");
    char** files = ds.GetFileList();
    std::string bad;
    for (char** f = files; f && *f && bad.empty(); ++f)
        if (!NotLocal(*f).empty()) bad = *f;
    CSLDestroy(files);
    if (!bad.empty()) Fail(where, what + " " + path + " uses " + bad + ", which is not a local file");
}

bool IsRealCode(long code)
{
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
           (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059);
}

std::string Trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(" \t\r"));
    text.erase(text.find_last_not_of(" \t\r") + 1);
    return text;
}

// GDAL reads a DXF real with atof: "12abc" becomes 12 and "nan" a NaN,
// without a word; and a file cut between two entities reads cleanly.  So an
// ASCII DXF is checked as text first: every real a finite number, every
// group code with its value, and the file ending with its EOF marker.
void CheckDxfText(const std::string& path, const std::string& where)
{
    VSILFILE* f = VSIFOpenL(path.c_str(), "rb");
    if (!f) return; // GDAL has read it; nothing to add
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = VSIFReadL(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    VSIFCloseL(f);
    if (StartsWith(text, "AutoCAD Binary DXF")) return;
    std::size_t at = 0;
    long line = 0;
    auto next = [&](std::string& out) {
        if (at >= text.size()) return false;
        const auto end = std::min(text.find('\n', at), text.size());
        out = Trimmed(text.substr(at, end - at));
        at = end + 1, ++line;
        return true;
    };
    const std::string file = "the DXF file " + path;
    std::string code, value;
    while (next(code)) {
        const long codeLine = line;
        if (!next(value))
            Fail(where, file + " ends at line " + std::to_string(codeLine) +
                            " with a group code and no value: the file is cut short");
        char* end = nullptr;
        const long group = std::strtol(code.c_str(), &end, 10);
        if (code.empty() || *end != '\0')
            Fail(where, "line " + std::to_string(codeLine) + " of " + file + ": expected a group code, found \"" +
                            code + "\"");
        if (IsRealCode(group)) {
            const double v = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !std::isfinite(v))
                Fail(where, "line " + std::to_string(line) + " of " + file + ": group code " + code + " holds \"" +
                                value + "\", not a finite number");
        }
        if (group == 0 && value == "EOF") return;
    }
    Fail(where, file + " ends at line " + std::to_string(line) + " without its EOF marker: the file is cut short");
}

// DXF blocks are read entity by entity (each on its own layer, layer 0
// taking the INSERT's, as CAD draws them) rather than merged into one
// feature on the INSERT's layer.
const std::initializer_list<std::pair<const char*, const char*>> kDxfOptions = {
    {"DXF_MERGE_BLOCK_GEOMETRIES", "FALSE"}, {"DXF_INLINE_BLOCKS", "TRUE"}};

// Opens a plan file read-only; GDAL's messages go to `messages`.
DatasetPtr OpenPlan(const std::string& path, const std::string& where, GdalMessages& messages)
{
    RequireLocal(path, where, "the plan file");
    GDALAllRegister();
    GDALDataset* ds = static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds) {
        messages.Check(where, "the plan file " + path);
        Fail(where, "the plan file " + path + " cannot be read (missing, or not a DXF, GeoJSON, Shapefile, "
                    "GeoPackage or other vector file GDAL knows)");
    }
    DatasetPtr out(ds);
    messages.Check(where, "the plan file " + path);
    RequireLocalDataset(*out, path, where, "the plan file");
    return out;
}

bool IsDxf(GDALDataset& ds) { return ds.GetDriver() && std::string(ds.GetDriver()->GetDescription()) == "DXF"; }

std::string Field(OGRFeature& f, const char* name)
{
    const int i = f.GetFieldIndex(name);
    return i >= 0 && f.IsFieldSetAndNotNull(i) ? f.GetFieldAsString(i) : "";
}

// A feature as its user finds it: a DXF entity by its handle (group 5), any
// other feature by its first attributes, else by its number.
std::string FeatureLabel(OGRFeature& f, bool dxf)
{
    if (dxf) {
        const std::string handle = Field(f, "EntityHandle");
        return handle.empty() ? "an entity without a handle" : "entity with handle " + handle;
    }
    std::string attributes;
    int shown = 0;
    for (int i = 0; i < f.GetFieldCount() && shown < 3; ++i)
        if (f.IsFieldSetAndNotNull(i)) {
            attributes += (shown++ ? ", " : "") + std::string(f.GetFieldDefnRef(i)->GetNameRef()) + " = " +
                          f.GetFieldAsString(i);
        }
    return attributes.empty() ? "feature " + std::to_string(f.GetFID()) : "feature (" + attributes + ")";
}

Ring RingOf(const OGRSimpleCurve& curve, const std::string& label, const std::string& where)
{
    Ring ring;
    for (int i = 0; i < curve.getNumPoints(); ++i) {
        const Point p{curve.getX(i), curve.getY(i)};
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            Fail(where, label + " has a vertex whose coordinates are not finite numbers (vertex " +
                            std::to_string(i + 1) + ")");
        ring.push_back(p);
    }
    return ring;
}

// An area is used by the even-odd rule over its rings, so an invalid polygon
// mines the wrong ground: a hole outside its shell mines the hole, a ring
// that crosses itself leaves a bow-tie's half.  It is refused with GEOS's
// reason rather than repaired: a repair guesses which ground was meant, and
// the plan's author is the one who knows.
void CheckArea(const Polygon& area, const std::string& label, const std::string& where)
{
    if (!OGRGeometryFactory::haveGEOS()) return;
    OGRPolygon polygon;
    for (const Ring& ring : area.rings) {
        OGRLinearRing r;
        for (const Point& p : ring) r.addPoint(p.x, p.y);
        r.closeRings();
        polygon.addRing(&r);
    }
    GdalMessages reason;
    if (polygon.IsValid()) return;
    std::string why = reason.Take();
    if (StartsWith(why, "GEOS warning: ")) why.erase(0, 14);
    Fail(where, label + " is not a valid area" + (why.empty() ? "" : " (" + why + ")") +
                    ": correct the plan (a hole must lie inside its outline, and no outline may cross itself)");
}

void AddGeometry(const OGRGeometry& geometry, const std::string& label, PlanFeatures& out, const std::string& where)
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
        for (const OGRLinearRing* ring : *polygon) p.rings.push_back(RingOf(*ring, label, where));
        if (!p.rings.empty()) {
            CheckArea(p, label, where);
            out.areas.push_back(std::move(p));
        }
        return;
    }
    case wkbLineString:
    case wkbLinearRing: {
        const auto* line = g->toLineString();
        Ring ring = RingOf(*line, label, where);
        if (line->getNumPoints() >= 4 && line->get_IsClosed()) {
            ring.pop_back();
            Polygon p{{std::move(ring)}};
            CheckArea(p, label, where);
            out.areas.push_back(std::move(p));
        } else if (!ring.empty()) {
            out.lines.push_back(std::move(ring));
            out.lineFeatures.push_back(label);
        }
        return;
    }
    case wkbMultiPolygon:
    case wkbMultiLineString:
    case wkbGeometryCollection: {
        for (const OGRGeometry* part : *g->toGeometryCollection()) AddGeometry(*part, label, out, where);
        return;
    }
    default:
        Fail(where, label + " is a " + OGRGeometryTypeToName(wkbFlatten(g->getGeometryType())) +
                        ", neither an area (polygon or closed polyline) nor a line");
    }
}

// Plan coordinates are lengths (the description's unit, or its transform's
// scale); a layer in a geographic CRS holds degrees, and an element of 0.5
// "m" would be half a degree.  A GeoJSON without a "crs" member is not in
// degrees by its own word (GDAL gives every such file WGS 84), so only a
// CRS the file states counts.
void RequireLengthUnits(GDALDataset& ds, OGRLayer& layer, const std::string& path, const std::string& where)
{
    const OGRSpatialReference* srs = layer.GetSpatialRef();
    if (!srs || !srs->IsGeographic()) return;
    // A GeoPackage layer without a CRS carries GDAL's "Undefined geographic SRS".
    if (srs->GetName() && std::string(srs->GetName()).rfind("Undefined", 0) == 0) return;
    if (ds.GetDriver() && std::string(ds.GetDriver()->GetDescription()) == "GeoJSON") {
        VSILFILE* f = VSIFOpenL(path.c_str(), "rb");
        std::string head(65536, '\0');
        head.resize(f ? VSIFReadL(head.data(), 1, head.size(), f) : 0);
        if (f) VSIFCloseL(f);
        if (head.find("\"crs\"") == std::string::npos) return;
    }
    const char* name = srs->GetName();
    Fail(where, "the plan file " + path + " is in the geographic CRS \"" + (name ? name : "unnamed") +
                    "\", in degrees; plans are read in lengths: transform it to a projected CRS first, for "
                    "example with GDAL's ogr2ogr -t_srs EPSG:<the local UTM zone's code> plan_projected.gpkg " + path);
}

bool InPaperSpace(OGRFeature& f)
{
    const int i = f.GetFieldIndex("PaperSpace");
    return i >= 0 && f.IsFieldSetAndNotNull(i) && f.GetFieldAsInteger(i) != 0;
}

std::vector<std::string> PlanLayerNames(const std::string& path)
{
    ThreadOptions options(kDxfOptions);
    GdalMessages messages;
    DatasetPtr ds = OpenPlan(path, path, messages);
    std::vector<std::string> out;
    if (IsDxf(*ds)) {
        CheckDxfText(path, path);
        // CAD layer names are matched without case: one name per layer.
        std::set<std::string> seen;
        OGRLayer* layer = ds->GetLayer(0);
        layer->ResetReading();
        while (std::unique_ptr<OGRFeature> f{layer->GetNextFeature()}) {
            const std::string name = Field(*f, "Layer");
            if (InPaperSpace(*f) || name.empty()) continue;
            if (seen.insert(CPLString(name).toupper()).second) out.push_back(name);
        }
        messages.Check(path, "the plan file " + path);
        std::sort(out.begin(), out.end());
        return out;
    }
    for (int i = 0; i < ds->GetLayerCount(); ++i) out.push_back(ds->GetLayer(i)->GetName());
    return out;
}

PlanFeatures ReadPlanLayer(const std::string& path, const std::string& layerName, const PlanReadOptions& options,
                           const std::string& where)
{
    ThreadOptions threadOptions(kDxfOptions);
    // DXF bulges are tessellated as the features are read: their chords are
    // limited for this read only (the option is the thread's own).
    const std::string arcGap = options.arcGap > 0 ? std::to_string(options.arcGap) : std::string();
    CPLSetThreadLocalConfigOption("OGR_ARC_MAX_GAP", arcGap.empty() ? nullptr : arcGap.c_str());
    struct ResetArcGap {
        ~ResetArcGap() { CPLSetThreadLocalConfigOption("OGR_ARC_MAX_GAP", nullptr); }
    } resetArcGap;
    GdalMessages messages;
    DatasetPtr ds = OpenPlan(path, where, messages);
    const bool dxf = IsDxf(*ds);
    if (dxf) CheckDxfText(path, where);
    OGRLayer* layer = nullptr;
    if (dxf) layer = ds->GetLayer(0);
    else if (layerName.empty() && ds->GetLayerCount() == 1) layer = ds->GetLayer(0);
    else if (!layerName.empty()) layer = ds->GetLayerByName(layerName.c_str());
    messages.Check(where, "the plan file " + path);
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
    RequireLengthUnits(*ds, *layer, path, where);

    const std::string inLayer = layerName.empty() ? where : where + ": layer " + layerName;
    PlanFeatures out;
    long long paperSpace = 0;
    layer->ResetReading();
    while (std::unique_ptr<OGRFeature> f{layer->GetNextFeature()}) {
        messages.Check(where, "the plan file " + path);
        if (dxf && !layerName.empty() && !EQUAL(layerName.c_str(), Field(*f, "Layer").c_str())) continue;
        // Paper space holds the drawing's sheets (frames, title blocks), not the plan.
        if (dxf && InPaperSpace(*f)) {
            ++paperSpace;
            continue;
        }
        ++out.featureCount;
        const OGRGeometry* g = f->GetGeometryRef();
        if (!g || g->IsEmpty()) continue;
        const std::string label = FeatureLabel(*f, dxf);
        if (dxf && !Field(*f, "Text").empty())
            Fail(inLayer,
                 label + " is a text (TEXT or MTEXT), neither an area (polygon or closed polyline) nor a line");
        AddGeometry(*g, label, out, inLayer);
    }
    messages.Check(where, "the plan file " + path);
    if (out.featureCount == 0) {
        if (dxf && paperSpace > 0)
            Fail(where, "layer \"" + layerName + "\" of " + path +
                            " has entities only in paper space; only model space is read as the plan");
        if (dxf && layerList() == "none") Fail(where, "the DXF file " + path + " holds no model-space entities");
        const std::vector<std::string> cad = dxf ? PlanLayerNames(path) : std::vector<std::string>();
        const bool known = !dxf || layerName.empty() || std::any_of(cad.begin(), cad.end(), [&](const std::string& n) {
                               return EQUAL(n.c_str(), layerName.c_str());
                           });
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
    RequireLocal(path, where, what);
    // The dataset stays open for the reads of the sampled cells.
    struct Source {
        DatasetPtr ds;
        GDALRasterBand* band = nullptr;
        GDALRasterBand* mask = nullptr; // a mask other than the no-data value's, when the band has one
        bool hasNoData = false;
        double noData = 0, scale = 1, offset = 0;
        std::mutex lock; // a GDAL dataset is used by one thread at a time
    };
    auto src = std::make_shared<Source>();
    RasterCells r;
    GDALAllRegister();
    {
        GdalMessages messages;
        src->ds.reset(static_cast<GDALDataset*>(
            GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
        if (!src->ds || src->ds->GetRasterCount() < 1) {
            messages.Check(where, what + " " + path);
            Fail(where, what + " " + path + " cannot be read as a raster (GeoTIFF, ASCII grid, ...)");
        }
        messages.Check(where, what + " " + path);
        RequireLocalDataset(*src->ds, path, where, what);
        if (src->ds->GetGeoTransform(r.gt) != CE_None || r.gt[2] != 0 || r.gt[4] != 0 || !(r.gt[1] > 0) ||
            !(r.gt[5] < 0))
            Fail(where, what + " " + path + " has no north-up georeferencing");
        src->band = src->ds->GetRasterBand(1);
        int has = 0;
        src->noData = src->band->GetNoDataValue(&has);
        src->hasNoData = has != 0;
        src->scale = src->band->GetScale(&has);
        if (!has) src->scale = 1;
        src->offset = src->band->GetOffset(&has);
        if (!has) src->offset = 0;
        if (!std::isfinite(src->scale) || !std::isfinite(src->offset) || src->scale == 0)
            Fail(where, what + " " + path + " has a band scale or offset that is not a usable number");
        const int flags = src->band->GetMaskFlags();
        if ((flags & (GMF_ALL_VALID | GMF_NODATA)) == 0) src->mask = src->band->GetMaskBand();
        r.w = src->ds->GetRasterXSize(), r.h = src->ds->GetRasterYSize();
        messages.Check(where, what + " " + path);
    }
    r.read = [src, path, what, where](int col, int row, int cols, int rows) {
        std::lock_guard<std::mutex> hold(src->lock);
        GdalMessages messages;
        std::vector<double> z(static_cast<std::size_t>(cols) * rows);
        std::vector<GByte> valid;
        CPLErr e = src->band->RasterIO(GF_Read, col, row, cols, rows, z.data(), cols, rows, GDT_Float64, 0, 0);
        if (e == CE_None && src->mask) {
            valid.resize(z.size());
            e = src->mask->RasterIO(GF_Read, col, row, cols, rows, valid.data(), cols, rows, GDT_Byte, 0, 0);
        }
        if (e != CE_None || !messages.Empty()) {
            const std::string why = messages.Take();
            Fail(where, what + " " + path + " cannot be read" + (why.empty() ? "" : ": " + why));
        }
        const bool scaled = src->scale != 1 || src->offset != 0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            if ((src->hasNoData && z[i] == src->noData) || (!valid.empty() && valid[i] == 0))
                z[i] = std::nan("");
            else if (scaled)
                z[i] = z[i] * src->scale + src->offset;
        }
        return z;
    };
    return r;
}

const GdalReaders kReaders = {kGdalReadersAbi, ReadPlanLayer, PlanLayerNames, ReadRaster};

} // namespace

} // namespace tavisk::build

extern "C" __attribute__((visibility("default"))) const tavisk::build::GdalReaders* tavisk_gdal_readers()
{
    return &tavisk::build::kReaders;
}
