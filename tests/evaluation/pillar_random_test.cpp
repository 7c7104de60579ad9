// FindPillars against an independent labelling: on random layouts, the
// pillars of the single scan with merging must be exactly the edge-connected
// regions that a flood fill finds, every element must be listed once in its
// pillar, and the pillar grid must name the pillar that lists it.
#include "eval_model.h"
#include "evaluation/pillar.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Region number of every unmined element by flood fill (0 for mined).
std::vector<std::vector<int>> FloodLabels(const std::vector<std::vector<bool>>& unmined, int nx, int ny)
{
    std::vector<std::vector<int>> label(nx + 2, std::vector<int>(ny + 2, 0));
    int next = 0;
    for (int x = 1; x <= nx; ++x) {
        for (int y = 1; y <= ny; ++y) {
            if (!unmined[x][y] || label[x][y] != 0) continue;
            ++next;
            std::vector<std::pair<int, int>> stack{{x, y}};
            label[x][y] = next;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
                for (int d = 0; d < 4; ++d) {
                    const int px = cx + dx[d], py = cy + dy[d];
                    if (px < 1 || px > nx || py < 1 || py > ny) continue;
                    if (!unmined[px][py] || label[px][py] != 0) continue;
                    label[px][py] = next;
                    stack.push_back({px, py});
                }
            }
        }
    }
    return label;
}

} // namespace

TEST(PillarFinding, MatchesFloodFillOnRandomLayouts)
{
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 300; ++trial) {
        const int nx = 1 + static_cast<int>(rng() % 14), ny = 1 + static_cast<int>(rng() % 14);
        const double minedShare = 0.15 + 0.5 * static_cast<double>(rng() % 100) / 100.0;
        EvalModel e;
        e.m.m_calcSafetyFactors = 1;
        e.Material(0, 2, {1000, 0.01, 500, 0.03, 0.3});
        e.Init(nx, ny);
        std::vector<std::vector<bool>> unmined(nx + 2, std::vector<bool>(ny + 2, false));
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int x = 1; x <= nx; ++x)
            for (int y = 1; y <= ny; ++y) {
                unmined[x][y] = u(rng) >= minedShare;
                e.m.m_codes[1][x][y] = unmined[x][y] ? 'A' : '1';
            }

        FindPillars(e.m, e.m, e.m, *e.m.m_pNotices, 1);
        const auto label = FloodLabels(unmined, nx, ny);

        // Walk the list: every pillar's elements in order, links consistent.
        std::map<const Pillar*, std::set<std::pair<int, int>>> members;
        int listed = 0;
        const Pillar* prev = nullptr;
        for (const Pillar* p = e.m.m_firstPillar; p != nullptr; p = p->m_next) {
            ASSERT_EQ(p->m_prev, prev);
            int count = 0;
            for (const Element* el = p->m_firstElement; el != nullptr; el = el->m_next) {
                ASSERT_EQ(el->m_pillar, p);
                ASSERT_TRUE(members[p].insert({el->m_x, el->m_y}).second) << "element listed twice";
                ++count;
                ASSERT_LE(count, nx * ny) << "element chain does not end";
            }
            ASSERT_EQ(count, p->m_numElements);
            listed += count;
            prev = p;
        }
        ASSERT_EQ(e.m.m_lastPillar, prev);

        // The pillars are the flood-fill regions, one for one.
        std::map<int, const Pillar*> pillarOfRegion;
        int unminedCount = 0;
        for (int x = 1; x <= nx; ++x) {
            for (int y = 1; y <= ny; ++y) {
                const Pillar* g = e.m.m_pillarGrid[x][y];
                if (!unmined[x][y]) {
                    EXPECT_EQ(g, nullptr);
                    continue;
                }
                ++unminedCount;
                ASSERT_NE(g, nullptr);
                EXPECT_EQ(members[g].count({x, y}), 1u);
                auto [it, inserted] = pillarOfRegion.emplace(label[x][y], g);
                EXPECT_EQ(it->second, g) << "one region split over two pillars at " << x << "," << y;
            }
        }
        EXPECT_EQ(listed, unminedCount);
        EXPECT_EQ(members.size(), pillarOfRegion.size()) << "two regions share a pillar";
        DeletePillars(e.m);
        EXPECT_EQ(e.m.m_firstPillar, nullptr);
    }
}
