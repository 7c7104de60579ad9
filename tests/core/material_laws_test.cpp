// Properties every material law of the table must have, checked for each
// entry: continuity at its kinks, the prepared and column forms equal to the
// plain law bit for bit, dW/de = sigma V, W = U + D, the initial stiffness as
// the slope at zero, and the pillar curve's highest point among its break
// points.  A new law gets these checks by adding a row to kSamples.
#include "core/material_laws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace laws = tavisk::laws;

namespace {

struct Sample {
    int type;
    double p[laws::kNumProperties];
    std::vector<double> kinks; // strains where the law changes branch
};

// Gob height factors other than 1 so that a forgotten division shows.
const Sample kSamples[] = {
    {1, {2e9, 1e9, 0, 0, 0}, {}},
    {2, {1000, 0.01, 200, 0.03, 0.25}, {0.01, 0.03}},
    {3, {1000, 0.01, 5000, 0.3, 0}, {0.01}},
    {4, {100, 0.1, 2000, 1.7, 0.25}, {0.17}},
    {5, {200, 5000, 3000, 1.3, 0.25}, {}},
    {6, {1000, 0, 2.2, 0, 0}, {}},
};

const double kStrains[] = {-0.02, 0.0, 0.003, 0.01, 0.017, 0.02, 0.03, 0.0312, 0.1, 0.17, 0.4, 0.9, 1.0, 1.7};

double Below(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }
double Above(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const laws::MaterialLaw& Law(const Sample& s)
{
    const laws::MaterialLaw* law = laws::LawOfType(s.type);
    EXPECT_NE(law, nullptr);
    return *law;
}

} // namespace

TEST(MaterialLaws, TableHoldsEveryTypeOnceAndOnlyThose)
{
    for (int t : {-1, 0, laws::kNumLawTypes + 1, 99}) EXPECT_EQ(laws::LawOfType(t), nullptr) << t;
    ASSERT_EQ(std::size(kSamples), static_cast<std::size_t>(laws::kNumLawTypes)) << "a law without samples";
    for (int t = 1; t <= laws::kNumLawTypes; ++t) {
        const laws::MaterialLaw* law = laws::LawOfType(t);
        ASSERT_NE(law, nullptr) << t;
        EXPECT_EQ(law->type, t);
        EXPECT_GT(std::strlen(law->name), 0u);
        // Named properties come first; every label fits the echo's column.
        const int n = law->NumProperties();
        EXPECT_GE(n, 1) << law->name;
        for (int k = 0; k < laws::kNumProperties; ++k) {
            EXPECT_EQ(k < n, std::strlen(law->props[k].name) > 0) << law->name << " property " << k;
            EXPECT_LE(static_cast<int>(std::strlen(law->props[k].name)), law->echoWidth) << law->props[k].name;
        }
        // A law with a peak names it, and the pillar curve is sampled there.
        if (law->peakStrain >= 0) {
            EXPECT_STREQ(law->props[law->peakStrain].name, "Peak Strain");
            EXPECT_NE(law->breakPoints, nullptr) << law->name;
        }
    }
}

TEST(MaterialLaws, ContinuousAtEveryKink)
{
    for (const Sample& s : kSamples) {
        const laws::MaterialLaw& law = Law(s);
        for (double x : s.kinks) {
            const double at = law.stress(s.p, x);
            EXPECT_NEAR(law.stress(s.p, Below(x)), at, 1e-9 * std::fabs(at)) << law.name << " at " << x;
            EXPECT_NEAR(law.stress(s.p, Above(x)), at, 1e-9 * std::fabs(at)) << law.name << " at " << x;
        }
        EXPECT_EQ(law.stress(s.p, 0.0), 0.0) << law.name;
    }
}

// The sweep's forms must not change a single bit of a result file.
TEST(MaterialLaws, PreparedAndColumnFormsEqualThePlainLaw)
{
    for (const Sample& s : kSamples) {
        const laws::MaterialLaw& law = Law(s);
        const laws::Prepared prepared = laws::Prepare(law, s.p);
        std::vector<double> e{0.0}; // one-based, as the sweep's columns
        for (double x : kStrains) e.insert(e.end(), {Below(x), x, Above(x)});
        for (double x : s.kinks) e.insert(e.end(), {Below(x), x, Above(x)});
        // The column forms work out every branch and keep the one the strain
        // picks: values no comparison orders must pick as the plain law does.
        const double inf = std::numeric_limits<double>::infinity();
        e.insert(e.end(), {-0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0.02});
        const int last = static_cast<int>(e.size()) - 1;
        std::vector<double> g(e.size()), st(e.size(), -1.0);
        // Starts at every offset of a vector of quotients.
        for (int first = 1; first <= 8; ++first) {
            law.sweepRun(prepared.c, e.data(), g.data(), st.data(), first, last);
            for (int j = first; j <= last; ++j) {
                const double plain = law.stress(s.p, e[j]);
                EXPECT_TRUE(SameBits(laws::Evaluate(prepared, e[j]), plain)) << law.name << " strain " << e[j];
                EXPECT_TRUE(SameBits(st[j], plain)) << law.name << " strain " << e[j] << " first " << first;
            }
        }
    }
}

// Every width the processor offers gives the quotients of single divisions:
// ordinary, tiny (subnormal results), huge, signed zeros, infinities and NaN,
// over runs that start and end at every offset within a vector.
TEST(MaterialLaws, DivideGivesSingleQuotientsAtEveryWidth)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> a{0.0}; // one-based
    for (double x : {0.0125, -3.7, 1e-310, 5e-324, 1.7e308, -0.0, 0.0, inf, -inf, nan, 1.0 / 3.0, 2.5e-3})
        for (double f : {1.0, 0.7, 1.3}) a.push_back(x * f);
    const int n = static_cast<int>(a.size()) - 1;
    const std::vector<int> widths = laws::DivideWidths();
    ASSERT_EQ(widths.front(), 2);
    for (int width : widths) {
        for (double d : {2.4, 0.3, 1e-300, -7.0, 0.0}) {
            for (int first = 1; first <= 9; ++first) {
                for (int last : {first - 1, first, first + 6, first + 7, n}) {
                    std::vector<double> out(a.size(), 99.0);
                    laws::DivideAtWidth(width, a.data(), d, out.data(), first, last);
                    for (int j = 1; j <= n; ++j) {
                        const double expected = (j >= first && j <= last) ? a[j] / d : 99.0;
                        EXPECT_TRUE(SameBits(out[j], expected))
                            << "width " << width << " d " << d << " rows " << first << ".." << last << " j " << j;
                    }
                }
            }
        }
    }
}

TEST(MaterialLaws, InputWorkGrowsAtStressTimesVolume)
{
    const double V = 2.5;
    for (const Sample& s : kSamples) {
        const laws::MaterialLaw& law = Law(s);
        for (double x : kStrains) {
            if (x <= 0) continue;
            const double h = 1e-6 * x;
            bool nearKink = false;
            for (double k : s.kinks) nearKink = nearKink || std::fabs(x - k) <= h;
            if (nearKink) continue;
            const double slope = (law.energy(s.p, x + h, V).W - law.energy(s.p, x - h, V).W) / (2 * h);
            const double expected = law.stress(s.p, x) * V;
            EXPECT_NEAR(slope, expected, 1e-5 * std::fabs(expected) + 1e-9) << law.name << " strain " << x;
        }
        EXPECT_EQ(law.energy(s.p, 0.0, V).W, 0.0) << law.name;
    }
}

TEST(MaterialLaws, InputEnergyIsStoredPlusDissipated)
{
    for (const Sample& s : kSamples) {
        const laws::MaterialLaw& law = Law(s);
        for (double x : kStrains) {
            const laws::Energies en = law.energy(s.p, x, 3.0);
            EXPECT_NEAR(en.W, en.U + en.D, 1e-12 * std::fabs(en.W)) << law.name << " strain " << x;
            EXPECT_GE(en.U, 0.0) << law.name << " strain " << x;
        }
        // Below the first kink the path is elastic for the laws that unload
        // along their loading line: nothing is dissipated.
        if (s.type == 1 || s.type == 2 || s.type == 3 || s.type == 6) {
            EXPECT_EQ(law.energy(s.p, 0.004, 3.0).D, 0.0) << law.name;
        }
    }
}

TEST(MaterialLaws, InitialStiffnessIsTheSlopeAtZero)
{
    for (const Sample& s : kSamples) {
        const laws::MaterialLaw& law = Law(s);
        const double de = 1e-9;
        const double slope = (law.stress(s.p, de) - law.stress(s.p, -de)) / (2 * de);
        EXPECT_NEAR(law.initialStiffness(s.p), slope, 1e-5 * std::fabs(slope)) << law.name;
    }
}

// The pillar factors sample the averaged curve at the break points only; that
// is enough only if the highest stress up to a strain of 1 lies at one of them.
TEST(MaterialLaws, HighestStressLiesAtABreakPoint)
{
    for (const Sample& s : kSamples) {
        const laws::MaterialLaw& law = Law(s);
        if (law.breakPoints == nullptr) continue;
        double points[laws::kMaxBreakPoints];
        const int n = law.breakPoints(s.p, points);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, laws::kMaxBreakPoints);
        EXPECT_NE(std::find(points, points + n, s.p[law.peakStrain]), points + n) << law.name;
        double atPoints = 0.0;
        for (int i = 0; i < n; ++i) atPoints = std::max(atPoints, law.stress(s.p, points[i]));
        for (int i = 0; i <= 10000; ++i)
            EXPECT_LE(law.stress(s.p, i / 10000.0), atPoints) << law.name << " strain " << i / 10000.0;
    }
}
