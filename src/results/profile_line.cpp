#include "results/profile_line.h"

#include "core/number_format.h"
#include "results/display_units.h"
#include "results/read_error.h"
#include "results/text_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

using tavisk::CoordCsv;
using tavisk::CoordText;

namespace {

bool ParseNumber(const std::string& text, double& v)
{
    const std::string t = Trim(text);
    const char* b = t.data();
    if (!t.empty() && t[0] == '+') ++b;
    const auto r = std::from_chars(b, t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

// The element of a coordinate along one axis: floor, with the far edge
// belonging to the last element.
int ElementAt(double coordinate, double origin, double width, int n)
{
    const int e = static_cast<int>(std::floor((coordinate - origin) / width)) + 1;
    return std::clamp(e, 1, n);
}

} // namespace

Profile SampleProfile(const ModelResults& results, const ProfileRequest& request)
{
    const std::shared_ptr<const ResultFile> file =
        request.plane > 0 ? results.Plane(request.plane) : results.Seam(request.seam);
    const ResultFile& rf = *file;
    const int column = rf.FindColumn(request.column.empty() ? std::string("stress") : request.column);

    Profile p;
    p.modelTitle = results.Title();
    p.seam = request.plane > 0 ? 0 : request.seam;
    p.plane = request.plane;
    p.column = rf.ColumnNames()[static_cast<std::size_t>(column)];
    p.steps = request.steps;
    if (p.steps.empty())
        for (int n = 1; n <= rf.Steps(); ++n) p.steps.push_back(n);
    for (int n : p.steps)
        rf.CheckStep(n);

    // The grid in the user's length unit.
    const DisplayUnit length = CoordinateUnit(results.UnitSystem());
    p.lengthUnit = length.label;
    const GridPlacement g = request.plane > 0 ? results.PlanePlacement(request.plane, rf) : results.Placement(request.seam, rf);
    const double ox = g.originX * length.factor, oy = g.originY * length.factor, w = g.width * length.factor;
    const double ex = ox + rf.NX() * w, ey = oy + rf.NY() * w;
    auto inside = [&](double x, double y) { return x >= ox && x <= ex && y >= oy && y <= ey; };
    const std::string unitText = length.label.empty() ? "" : " " + length.label;
    if (!inside(request.x1, request.y1) || !inside(request.x2, request.y2))
        throw ResultError("the line from (" + CoordText(request.x1) + ", " + CoordText(request.y1) + ") to (" +
                    CoordText(request.x2) + ", " + CoordText(request.y2) + ") leaves the grid of " +
                    (request.plane > 0 ? "off-seam plane " + std::to_string(request.plane)
                                       : "seam " + std::to_string(request.seam)) +
                    ", which covers x = " + CoordText(ox) + " to " + CoordText(ex) + ", y = " + CoordText(oy) +
                    " to " + CoordText(ey) + unitText);
    const double dx = request.x2 - request.x1, dy = request.y2 - request.y1;
    const double total = std::hypot(dx, dy);
    if (!(total > 0)) throw ResultError("the line has no length: its two ends are the same point");

    const int n = std::max(1, static_cast<int>(std::ceil(total / (w / 2) - 1e-9)));
    for (int i = 0; i <= n; ++i) {
        ProfileSample s;
        const double t = static_cast<double>(i) / n;
        s.distance = t * total;
        s.x = request.x1 + t * dx;
        s.y = request.y1 + t * dy;
        s.ex = ElementAt(s.x, ox, w, rf.NX());
        s.ey = ElementAt(s.y, oy, w, rf.NY());
        p.samples.push_back(s);
    }
    double largest = 0;
    for (int step : p.steps) {
        const ResultStep values = rf.ReadStep(step);
        for (ProfileSample& s : p.samples) {
            const double v = values.Value(column, s.ex, s.ey);
            s.values.push_back(v);
            if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
        }
    }
    const DisplayUnit unit = ReadableUnit(rf.Units()[static_cast<std::size_t>(column)], largest);
    p.unit = unit.label;
    for (ProfileSample& s : p.samples)
        for (double& v : s.values) v *= unit.factor;
    return p;
}

std::vector<int> ParseSteps(const std::string& text)
{
    std::vector<int> steps;
    std::stringstream in(text);
    std::string part;
    auto bad = [&] { return ResultError("steps must be numbers from 1 or ranges like 2-4, separated by commas, not \"" + text + "\""); };
    while (std::getline(in, part, ',')) {
        const std::string t = Trim(part);
        const auto dash = t.find('-', 1);
        int a = 0, b = 0;
        const std::string first = dash == std::string::npos ? t : t.substr(0, dash);
        const std::string last = dash == std::string::npos ? t : t.substr(dash + 1);
        const auto ra = std::from_chars(first.data(), first.data() + first.size(), a);
        const auto rb = std::from_chars(last.data(), last.data() + last.size(), b);
        if (first.empty() || last.empty() || ra.ec != std::errc() || ra.ptr != first.data() + first.size() ||
            rb.ec != std::errc() || rb.ptr != last.data() + last.size() || a < 1 || b < a || b - a > 10000)
            throw bad();
        for (int k = a; k <= b; ++k) steps.push_back(k);
    }
    if (steps.empty()) throw bad();
    return steps;
}

std::pair<double, double> ParsePoint(const std::string& text)
{
    const auto comma = text.find(',');
    double x = 0, y = 0;
    if (comma == std::string::npos || !ParseNumber(text.substr(0, comma), x) || !ParseNumber(text.substr(comma + 1), y))
        throw ResultError("a point is two numbers \"X,Y\", not \"" + text + "\"");
    return std::make_pair(x, y);
}

void WriteProfileCsv(const std::string& path, const Profile& p)
{
    const std::string L = p.lengthUnit.empty() ? "" : " (" + p.lengthUnit + ")";
    const std::string U = p.unit.empty() ? "" : " (" + p.unit + ")";
    std::ostringstream t;
    t << "distance" << L << ",x" << L << ",y" << L << ",element x,element y";
    for (int n : p.steps) t << "," << p.column << " step " << n << U;
    t << "\n";
    for (const ProfileSample& s : p.samples) {
        t << NumberText(s.distance) << ',' << CoordCsv(s.x) << ',' << CoordCsv(s.y) << ',' << s.ex << ',' << s.ey;
        for (double v : s.values) t << ',' << NumberText(v);
        t << '\n';
    }
    WriteWholeFile(path, t.str());
}
