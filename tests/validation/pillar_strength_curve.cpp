// The strength of pillars of field-data coal, built by the model builder,
// against the pillar strength formula S1 (0.64 + 0.54 w/h - 0.18 w^2/(l h)).
//
// For every shape (square, rectangles l/w = 2 and 4, strip), width-to-height
// ratio and number of elements across, a description of one pillar in an
// opening one element wide is built (`tavisk build`'s own code), the coal
// elements of the pillar are counted by material, and the pillar table's
// strength (the averaged curve's peak, or where it has none its value at
// the last break point below strain 1) is set against the formula.
//
//   pillar_strength_curve [--wh 1,2,...] [--elements 4,8] [--csv FILE] [--check TOL]
//
// --check TOL fails (exit 1) when a pillar of w/h 2 to 8 misses the formula
// by more than TOL, or a wider one's curve falls after its highest point.
// Elements narrower than a quarter of the seam height are left out: their
// rings (graded to four seam heights) would need more materials than an
// input file holds.
// docs/validation.md shows the table and plot that
// scripts/validation/strength_curve.py makes from the CSV.
#include "build/build_model.h"
#include "core/fatal_error.h"
#include "core/model_dat.h"
#include "evaluation/pillar_strength.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kStrength = 900; // S1, psi
constexpr double kHeight = 5;     // seam height, ft

struct Shape {
    const char* name;
    double lengthRatio; // l / w; 0: a strip
};

std::vector<double> Numbers(const std::string& list)
{
    std::vector<double> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stod(item));
    return out;
}

double Formula(double wh, double lengthRatio)
{
    const double wl = lengthRatio > 0 ? 1 / lengthRatio : 0;
    return kStrength * (0.64 + 0.54 * wh - 0.18 * wh * wl);
}

std::string Num(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// One pillar n x m elements of element width w, its south-west corner at
// element (2, 2), in a mined-out grid; a strip runs through the north and
// south symmetry edges.
std::string Description(int n, int m, double w, bool strip)
{
    // The builder takes grids of whole tens of elements: the rest is mined too.
    auto tens = [](int k) { return (k + 9) / 10 * 10; };
    const int nx = tens(n + 2), ny = strip ? 10 : tens(m + 2);
    const double X = nx * w, Y = ny * w;
    std::ostringstream d;
    d << "title = \"pillar\"\n[units]\nlength = \"ft\"\nstress = \"psi\"\n"
      << "[rock]\npoissons_ratio = 0.25\nmodulus = 3000000\nlamination = 50\nstress_gradient = 1.1\n"
      << "[[coal]]\nname = \"coal\"\nstrength = " << Num(kStrength) << "\nseam_height = " << Num(kHeight)
      << "\nmodulus = 300000\npost_peak = \"strain-softening\"\nresidual = 0.2\nresidual_strain_ratio = 3\n"
      << "[grid]\nelement = " << Num(w) << "\nsize = [" << nx << ", " << ny << "]\n"
      << (strip ? "symmetry = [\"north\", \"south\"]\n" : "")
      << "[[seam]]\nname = \"seam\"\ndepth = 1000\nthickness = " << Num(kHeight) << "\nfill = \"coal\"\n"
      << "[[step]]\n[[step.change]]\nrectangle = { x = [0, " << Num(X) << "], y = [0, " << Num(Y) << "] }\n"
      << "[[step.change]]\nrectangle = { x = [" << Num(w) << ", " << Num((n + 1) * w) << "], y = ["
      << (strip ? "0" : Num(w)) << ", " << (strip ? Num(Y) : Num((m + 1) * w)) << "] }\nto = \"coal\"\n";
    return d.str();
}

struct Row {
    std::string shape;
    double lengthRatio = 0, wh = 0;
    int across = 0;
    double model = 0, formula = 0, strain = 0;
    bool noPeak = false;
};

Row Measure(const Shape& shape, double wh, int n, const std::filesystem::path& dir)
{
    const bool strip = shape.lengthRatio == 0;
    const double width = wh * kHeight, w = width / n;
    const int m = strip ? 2 : static_cast<int>(std::lround(n * shape.lengthRatio));
    const std::filesystem::path file = dir / "pillar.toml";
    std::ofstream(file) << Description(n, m, w, strip);
    const tavisk::build::BuiltModel b = tavisk::build::BuildModel(file.string());
    CModelDat model;
    tavisk::build::FillModel(b, model);
    const tavisk::build::CodeGrid& g = b.codes.back().front();
    int count[kMaxMaterials] = {};
    int total = 0;
    for (int x = 1; x <= g.NX(); ++x)
        for (int y = 1; y <= g.NY(); ++y)
            if (g.At(x, y) != '1') ++count[tavisk::build::MaterialOfCode(g.At(x, y))], ++total;
    if (total != n * (strip ? g.NY() : m))
        throw FatalError("pillar_strength_curve: the built pillar has " + std::to_string(total) + " elements, not " +
                             std::to_string(n * (strip ? g.NY() : m)) + "\n",
                         1);
    const PillarTableStrength s = PillarCurveStrength(model, count, total);
    Row r;
    r.shape = shape.name;
    r.lengthRatio = shape.lengthRatio;
    r.wh = wh;
    r.across = n;
    r.model = s.stress;
    r.formula = Formula(wh, shape.lengthRatio);
    r.strain = s.strain;
    r.noPeak = s.noPeak;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<double> ratios{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15};
    std::vector<double> across{4, 8};
    std::string csv;
    double tolerance = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            std::cerr << "pillar_strength_curve: " << a << " needs a value\n";
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--wh") ratios = Numbers(v);
        else if (a == "--elements") across = Numbers(v);
        else if (a == "--csv") csv = v;
        else if (a == "--check") tolerance = std::stod(v);
        else {
            std::cerr << "pillar_strength_curve: unknown option " << a << "\n";
            return 2;
        }
    }
    const Shape shapes[] = {{"square", 1}, {"rectangle 2:1", 2}, {"rectangle 4:1", 4}, {"strip", 0}};
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pillar_strength_curve_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ostringstream out;
    out << "shape,l/w,w/h,elements across,model strength (psi),formula strength (psi),model/formula,"
           "strength strain,no peak\n";
    int failures = 0;
    try {
        for (const Shape& shape : shapes)
            for (double wh : ratios)
                for (double n : across) {
                    // Elements narrower than h/4 would need more rings (two
                    // materials each) than an input file holds.
                    if (n > 4 * wh) continue;
                    const Row r = Measure(shape, wh, static_cast<int>(n), dir);
                    const double ratio = r.model / r.formula;
                    out << r.shape << ',' << (r.lengthRatio > 0 ? Num(r.lengthRatio) : "") << ',' << Num(r.wh) << ','
                        << r.across << ',' << Num(r.model) << ',' << Num(r.formula) << ',' << Num(ratio) << ','
                        << Num(r.strain) << ',' << (r.noPeak ? "yes" : "") << '\n';
                    if (tolerance < 0) continue;
                    if (wh >= 2 && wh <= 8 && std::abs(ratio - 1) > tolerance) {
                        std::cerr << r.shape << " w/h " << wh << ", " << r.across << " elements across: model "
                                  << r.model << " psi against the formula's " << r.formula << " psi\n";
                        ++failures;
                    }
                    if (wh > 8 && !r.noPeak) {
                        std::cerr << r.shape << " w/h " << wh << ", " << r.across
                                  << " elements across: the averaged curve falls after its highest point\n";
                        ++failures;
                    }
                }
    } catch (const FatalError& e) {
        std::cerr << e.what();
        failures = -1;
    }
    std::filesystem::remove_all(dir);
    if (failures < 0) return 1;
    if (csv.empty()) std::cout << out.str();
    else std::ofstream(csv) << out.str();
    if (failures > 0) std::cerr << failures << " pillar(s) outside the tolerance\n";
    return failures > 0 ? 1 : 0;
}
