#include "build/plan_layers.h"

#include "build/gdal_module.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tavisk::build {

std::vector<std::string> PlanLayerNames(const std::string& path)
{
    return Gdal().planLayerNames(path);
}

PlanFeatures ReadPlanLayer(const std::string& path, const std::string& layerName, const Transform& transform,
                           const PlanReadOptions& options, const std::string& where)
{
    PlanFeatures out = Gdal().readPlanLayer(path, layerName, options, where);
    for (Polygon& area : out.areas)
        for (Ring& ring : area.rings)
            for (Point& p : ring) p = transform.Apply(p);
    for (Ring& line : out.lines)
        for (Point& p : line) p = transform.Apply(p);
    // A polyline drawn round an area whose last point misses the first by a
    // rounding is that area, not a line to be buffered into a ring.
    std::vector<Ring> lines;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < out.lines.size(); ++i) {
        Ring& line = out.lines[i];
        const double gap = line.size() >= 4 ? std::hypot(line.back().x - line.front().x, line.back().y - line.front().y)
                                            : HUGE_VAL;
        if (gap <= options.closeWithin) {
            line.pop_back();
            out.areas.push_back(Polygon{{std::move(line)}});
            out.closed.push_back({out.lineFeatures[i], gap});
        } else {
            lines.push_back(std::move(line));
            ids.push_back(out.lineFeatures[i]);
        }
    }
    out.lines = std::move(lines);
    out.lineFeatures = std::move(ids);
    return out;
}

int DxfDrawingUnits(const std::string& path)
{
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext != ".dxf") return -1;
    std::ifstream in(path);
    // An ASCII DXF file is pairs of lines, a group code and its value; the
    // header's variables come first, each after group code 9.
    auto trim = [](std::string s) {
        const auto a = s.find_first_not_of(" \t\r");
        if (a == std::string::npos) return std::string();
        return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
    };
    std::string code, value;
    bool wanted = false;
    while (std::getline(in, code) && std::getline(in, value)) {
        code = trim(code), value = trim(value);
        if (code == "0" && (value == "ENDSEC" || value == "EOF")) return -1; // the header holds no $INSUNITS
        if (code == "9") {
            wanted = value == "$INSUNITS";
        } else if (wanted && code == "70") {
            char* end = nullptr;
            const long units = std::strtol(value.c_str(), &end, 10);
            return end != value.c_str() && *end == '\0' && units >= 0 ? static_cast<int>(units) : -1;
        }
    }
    return -1;
}

namespace {

struct DxfUnit {
    const char* name;
    double metres;
};
// $INSUNITS codes 0 to 21.
constexpr DxfUnit kDxfUnits[] = {
    {"unitless", 0},       {"inches", 0.0254},     {"feet", 0.3048},        {"miles", 1609.344},
    {"millimetres", 1e-3}, {"centimetres", 1e-2},  {"metres", 1},           {"kilometres", 1e3},
    {"microinches", 2.54e-8}, {"mils", 2.54e-5},   {"yards", 0.9144},       {"angstroms", 1e-10},
    {"nanometres", 1e-9},  {"microns", 1e-6},      {"decimetres", 0.1},     {"decametres", 10},
    {"hectometres", 100},  {"gigametres", 1e9},    {"astronomical units", 1.495978707e11},
    {"light years", 9.4607304725808e15}, {"parsecs", 3.0856775814913673e16}, {"US survey feet", 1200.0 / 3937},
};

} // namespace

std::string DxfUnitName(int code)
{
    if (code >= 0 && code < static_cast<int>(std::size(kDxfUnits))) return kDxfUnits[code].name;
    return "code " + std::to_string(code);
}

double DxfUnitInMetres(int code)
{
    return code >= 0 && code < static_cast<int>(std::size(kDxfUnits)) ? kDxfUnits[code].metres : 0.0;
}

} // namespace tavisk::build
