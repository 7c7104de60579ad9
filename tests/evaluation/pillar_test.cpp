// Pillar finding: connected unmined regions, the list order, merges.

#include "eval_model.h"
#include "evaluation/pillar.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Cells = std::vector<std::pair<int, int>>;

struct PillarCase {
    const char* name;
    std::vector<std::string> map; // top row first
    std::vector<Cells> pillars;   // expected list, each in element order
};

// Checks the list, both links, the element lists, the owners and the grid
// against the expected pillars.
void ExpectPillars(const EvalModel& em, const PillarCase& c, int seam = 1)
{
    const CModelDat& m = em.m;
    std::vector<Pillar*> list;
    Pillar* prev = nullptr;
    for (Pillar* p = m.m_firstPillar; p != nullptr; p = p->m_next) {
        EXPECT_EQ(p->m_prev, prev) << c.name;
        list.push_back(p);
        prev = p;
    }
    EXPECT_EQ(m.m_lastPillar, prev) << c.name;
    ASSERT_EQ(list.size(), c.pillars.size()) << c.name;

    std::vector<std::vector<Pillar*>> owner(m.m_numX + 1, std::vector<Pillar*>(m.m_numY + 1, nullptr));
    for (std::size_t i = 0; i < list.size(); ++i) {
        Pillar* p = list[i];
        Cells got;
        Element* before = nullptr;
        for (Element* e = p->m_firstElement; e != nullptr; e = e->m_next) {
            EXPECT_EQ(e->m_prev, before) << c.name;
            EXPECT_EQ(e->m_pillar, p) << c.name;
            EXPECT_EQ(e->m_code, m.m_codes[seam][e->m_x][e->m_y]) << c.name;
            got.emplace_back(e->m_x, e->m_y);
            owner[e->m_x][e->m_y] = p;
            before = e;
        }
        EXPECT_EQ(p->m_lastElement, before) << c.name;
        EXPECT_EQ(p->m_numElements, static_cast<int>(got.size())) << c.name;
        EXPECT_EQ(got, c.pillars[i]) << c.name << ", pillar " << i;
    }
    for (int x = 1; x <= m.m_numX; ++x)
        for (int y = 1; y <= m.m_numY; ++y)
            EXPECT_EQ(m.m_pillarGrid[x][y], owner[x][y]) << c.name << " at " << x << "," << y;
}

TEST(FindPillars, ListsConnectedRegionsInCreationOrderAndMerges)
{
    const std::vector<PillarCase> cases = {
        // Touching only at a corner: two pillars.
        {"corner", {"1A",
                    "A1"},
         {{{1, 1}}, {{2, 2}}}},
        // A U open to the west: the arms are two pillars until column 3
        // joins them; the first pillar is absorbed into the second, whose
        // elements come first, and leaves the head of the list.  The run of
        // column 3 then goes on in the survivor.
        {"U-shape", {"11A",
                     "AAA",
                     "11A",
                     "AAA"},
         {{{1, 3}, {2, 3}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}}},
        // Three arms; the middle one is absorbed into the top one and leaves
        // the middle of the list.
        {"middle absorbed", {"AAAA",
                             "11A1",
                             "AAA1",
                             "1111",
                             "AA1B"},
         {{{1, 1}, {2, 1}},
          {{1, 5}, {2, 5}, {1, 3}, {2, 3}, {3, 3}, {3, 4}, {3, 5}, {4, 5}},
          {{4, 1}}}},
        // The newest pillar, at the end of the list, is absorbed.
        {"last absorbed", {"AA",
                           "1A",
                           "1A"},
         {{{1, 3}, {2, 1}, {2, 2}, {2, 3}}}},
        // A run along y joins the pillar of the column before at its start.
        {"joins at run start", {"1B",
                                "AB",
                                "A1"},
         {{{1, 1}, {1, 2}, {2, 2}, {2, 3}}}},
        {"all mined", {"111",
                       "111"},
         {}},
        {"all unmined", {"AB",
                         "CD"},
         {{{1, 1}, {1, 2}, {2, 1}, {2, 2}}}},
    };
    for (const PillarCase& c : cases) {
        EvalModel em;
        em.m.m_calcSafetyFactors = 1;
        em.Init(static_cast<int>(c.map[0].size()), static_cast<int>(c.map.size()));
        em.Codes(1, c.map);
        // Stale entries from an earlier seam must not survive.
        for (int x = 1; x <= em.m.m_numX; ++x)
            for (int y = 1; y <= em.m.m_numY; ++y) em.m.m_pillarGrid[x][y] = reinterpret_cast<Pillar*>(&em);
        FindPillars(em.m, em.m, em.m, *em.m.m_pNotices, 1);
        ExpectPillars(em, c);
        DeletePillars(em.m);
        EXPECT_EQ(em.m.m_firstPillar, nullptr) << c.name;
        EXPECT_EQ(em.m.m_lastPillar, nullptr) << c.name;
    }
}

TEST(FindPillars, SecondSeamAfterDeleteStartsAfresh)
{
    EvalModel em;
    em.m.m_numSeams = 2;
    em.m.m_calcSafetyFactors = 1;
    em.Init(3, 2);
    em.Codes(1, {"A1A",
                 "A1A"});
    em.Codes(2, {"111",
                 "1AA"});
    FindPillars(em.m, em.m, em.m, *em.m.m_pNotices, 1);
    DeletePillars(em.m);
    FindPillars(em.m, em.m, em.m, *em.m.m_pNotices, 2);
    // The entries of seam 1's pillars are gone from the grid.
    ExpectPillars(em, {"seam 2", {}, {{{2, 1}, {3, 1}}}}, 2);
}

TEST(DeletePillars, EmptyListAndRepeatedCallsAreHarmless)
{
    EvalModel em;
    DeletePillars(em.m); // no run grids, no list
    em.m.m_calcSafetyFactors = 1;
    em.Init(2, 2);
    FindPillars(em.m, em.m, em.m, *em.m.m_pNotices, 1); // all mined
    EXPECT_EQ(em.m.m_firstPillar, nullptr);
    DeletePillars(em.m);
    DeletePillars(em.m);
    EXPECT_EQ(em.m.m_lastPillar, nullptr);
    // A list still held when the model goes away is released by it.
    em.Codes(1, {"AA",
                 "1A"});
    FindPillars(em.m, em.m, em.m, *em.m.m_pNotices, 1);
    EXPECT_NE(em.m.m_firstPillar, nullptr);
}

} // namespace
