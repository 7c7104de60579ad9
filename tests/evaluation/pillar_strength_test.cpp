// The pillar table's strength: the averaged curve's peak, or, for a curve
// that does not fall after its highest point below strain 1, its value at
// the last break point below strain 1, marked "no peak".
#include "evaluation/pillar_strength.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct Member {
    int type;
    std::array<double, 5> props;
    int count;
};

struct Case {
    const char* name;
    std::vector<Member> members;
    double strain, stress;
    bool noPeak;
    // What the run's factor takes (PillarCurvePeak), unchanged.
    double runStrain, runStress;
};

TEST(PillarCurveStrength, PeakOrStatedStrain)
{
    const Case cases[] = {
        // A softening member alone: a true peak, as the run has it.
        {"softening", {{2, {1000, 0.01, 200, 0.03, 0.3}, 1}}, 0.01, 1000, false, 0.01, 1000},
        // Perfectly plastic: flat after the peak; the first break point.
        {"plastic", {{3, {800, 0.005, 0, 0.3, 0}, 1}}, 0.005, 800, true, 0.005, 800},
        // A hardening core: the run's peak sits at strain 1; the table takes
        // the core's peak strain instead.
        {"hardening", {{3, {800, 0.005, 100, 0.3, 0}, 1}}, 0.005, 800, true, 1.0, 800 + 100 * 0.995},
        // A rib still softening when the core yields: 800 and 2000 at 0.02,
        // then the rib goes on falling to 200: a peak.
        {"rib falls after the core",
         {{2, {1000, 0.01, 200, 0.05, 0.3}, 1}, {3, {2000, 0.02, 0, 0.3, 0}, 1}},
         0.02, (800 + 2000) / 2.0, false, 0.02, 1400},
        // A rib that costs the pillar less than 1 % after its highest point
        // (1495 at 0.03, 1490 from 0.05): no peak, taken at the rib's
        // residual strain (the last break point below 1).
        {"small dip",
         {{2, {1000, 0.01, 980, 0.05, 0.3}, 1}, {3, {2000, 0.03, 0, 0.3, 0}, 1}},
         0.05, (980 + 2000) / 2.0, true, 0.03, (990 + 2000) / 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialTable m;
        std::vector<int> count(kMaxMaterials, 0);
        int total = 0;
        for (const Member& member : c.members) {
            const int k = m.m_numMaterials++;
            m.m_materialType[k] = member.type;
            for (int p = 0; p < 5; ++p) m.m_materialProps[k][p] = member.props[static_cast<std::size_t>(p)];
            count[static_cast<std::size_t>(k)] = member.count;
            total += member.count;
        }
        const PillarTableStrength s = PillarCurveStrength(m, count.data(), total);
        EXPECT_DOUBLE_EQ(s.strain, c.strain);
        EXPECT_NEAR(s.stress, c.stress, 1e-9);
        EXPECT_EQ(s.noPeak, c.noPeak);
        const PillarStrength run = PillarCurvePeak(m, count.data(), total);
        EXPECT_DOUBLE_EQ(run.strain, c.runStrain);
        EXPECT_NEAR(run.stress, c.runStress, 1e-9);
    }
}

} // namespace
