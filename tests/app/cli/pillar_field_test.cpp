// Endless pillar fields of field-data coal loaded to a share of the pillar
// strength formula: below it no pillar is past its peak, above it every
// pillar is.  Every edge of the grid is a symmetry edge through pillar
// centres (x) or pillar and entry centres (y), so the field repeats without
// end and its pillars carry the tributary stress exactly.
#include "support/temp_dir.h"
#include "tavisk_child.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kStrength = 900, kHeight = 5, kGradient = 1.1; // psi, ft, psi/ft

struct Field {
    double wh;         // width / height
    double lengthRatio; // l / w
    double share;      // tributary stress / formula strength
    bool pastPeak;     // every pillar past its peak (else none)
};

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(item);
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
}

// Pillars 6 elements wide (6 or 12 long) between entries 4 elements wide.
// The builder takes grids of whole tens of elements: across, half a pillar,
// an entry and half a pillar (10); along a 2:1 pillar, half a pillar, then
// entry, pillar, entry, pillar and half an entry (40).  Past the peak the
// pillars close until the entries touch, which takes more iterations than
// the default.
std::string FieldDescription(const Field& f)
{
    const double width = f.wh * kHeight, element = width / 6;
    const bool square = f.lengthRatio == 1;
    const int ny = square ? 10 : 40;
    const std::vector<std::pair<int, int>> xs{{0, 3}, {7, 10}};
    const std::vector<std::pair<int, int>> ys =
        square ? std::vector<std::pair<int, int>>{{0, 3}, {7, 10}}
               : std::vector<std::pair<int, int>>{{0, 6}, {10, 22}, {26, 38}};
    const double pillarArea = 6 * 6 * f.lengthRatio, centreArea = 10 * (square ? 10 : 16);
    const double formula = kStrength * (0.64 + 0.54 * f.wh - 0.18 * f.wh / f.lengthRatio);
    const double depth = f.share * formula * pillarArea / centreArea / kGradient;
    std::ostringstream d;
    d << "title = \"field\"\n[units]\nlength = \"ft\"\nstress = \"psi\"\n"
      << "[rock]\npoissons_ratio = 0.25\nmodulus = 3000000\nlamination = 20\nstress_gradient = " << kGradient << "\n"
      << "[[coal]]\nname = \"coal\"\nstrength = " << kStrength << "\nseam_height = " << kHeight
      << "\nmodulus = 300000\npost_peak = \"strain-softening\"\nresidual = 0.2\nresidual_strain_ratio = 3\n"
      << "[grid]\nelement = " << element << "\nsize = [10, " << ny << "]\n"
      << "symmetry = [\"north\", \"east\", \"south\", \"west\"]\n"
      << "[solver]\nmax_iterations = 2000000\n"
      << "[[seam]]\nname = \"seam\"\ndepth = " << depth << "\nthickness = " << kHeight << "\nfill = \"coal\"\n"
      << "[options]\nsafety_factors = true\n"
      << "[[step]]\n[[step.change]]\nrectangle = { x = [0, " << 10 * element << "], y = [0, " << ny * element
      << "] }\n";
    for (const auto& [x0, x1] : xs)
        for (const auto& [y0, y1] : ys)
            d << "[[step.change]]\nrectangle = { x = [" << x0 * element << ", " << x1 * element << "], y = ["
              << y0 * element << ", " << y1 * element << "] }\nto = \"coal\"\n";
    return d.str();
}

class PillarField : public ::testing::TestWithParam<Field> {};

TEST_P(PillarField, PastPeakExactlyWhenLoadedBeyondTheFormula)
{
    const Field f = GetParam();
    TempDir dir;
    dir.Write("field.toml", FieldDescription(f));
    const TaviskResult run = Tavisk(dir, "run field.toml");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const TaviskResult table = Tavisk(dir, "pillars field.inp");
    ASSERT_EQ(table.status, 0) << table.out << table.err;
    std::istringstream csv(ReadFile(dir.File("field_pillars.csv")));
    std::string line;
    std::getline(csv, line);
    const std::vector<std::string> head = Split(line);
    auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < head.size(); ++i)
            if (head[i].rfind(name, 0) == 0) return i;
        ADD_FAILURE() << "no column " << name << " in " << line;
        return head.size();
    };
    const std::size_t kind = column("kind"), ratio = column("width/height"), past = column("past peak"),
                      stressSf = column("stress SF"), strength = column("strength ("),
                      height = column("height"), empirical = column("M-B strength"), empiricalSf = column("M-B SF"),
                      mean = column("mean stress");
    int pillars = 0;
    while (std::getline(csv, line)) {
        const std::vector<std::string> row = Split(line);
        ASSERT_GT(row.size(), past) << line;
        if (row[kind] != "pillar") continue;
        ++pillars;
        EXPECT_NEAR(std::stod(row[ratio]), f.wh, 1e-9) << line;
        EXPECT_EQ(row[past], f.pastPeak ? "yes" : "") << line;
        // The stress SF is empty past the peak and above 1 before it.
        if (f.pastPeak) EXPECT_EQ(row[stressSf], "") << line;
        else EXPECT_GT(std::stod(row[stressSf]), 1.0) << line;
        const double formula = kStrength * (0.64 + 0.54 * f.wh - 0.18 * f.wh / f.lengthRatio);
        EXPECT_NEAR(std::stod(row[strength]) / formula, 1.0, 0.10) << line;
        // The empirical answer beside it: the formula from the true width,
        // length and the local height the builder graded for.
        EXPECT_NEAR(std::stod(row[height]), kHeight, 1e-9) << line;
        EXPECT_NEAR(std::stod(row[empirical]), formula, 1e-5 * formula) << line;
        EXPECT_NEAR(std::stod(row[empiricalSf]), formula / std::stod(row[mean]), 1e-4) << line;
    }
    EXPECT_GT(pillars, 0);
}

// w/h 2, 4 and 8, square and 2:1, at 80 % of the formula; w/h 2, 4 and 6
// at 120 %.
INSTANTIATE_TEST_SUITE_P(EndlessFields, PillarField,
                         ::testing::Values(Field{2, 1, 0.8, false}, Field{4, 1, 0.8, false}, Field{8, 1, 0.8, false},
                                           Field{2, 2, 0.8, false}, Field{4, 2, 0.8, false}, Field{8, 2, 0.8, false},
                                           Field{2, 1, 1.2, true}, Field{4, 1, 1.2, true}, Field{6, 1, 1.2, true},
                                           Field{2, 2, 1.2, true}, Field{4, 2, 1.2, true}, Field{6, 2, 1.2, true}),
                         [](const ::testing::TestParamInfo<Field>& p) {
                             const Field& f = p.param;
                             return "wh" + std::to_string(static_cast<int>(f.wh)) + "_l" +
                                    std::to_string(static_cast<int>(f.lengthRatio)) + "_at" +
                                    std::to_string(static_cast<int>(std::lround(f.share * 100)));
                         });

} // namespace
