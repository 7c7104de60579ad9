// The evaluation phases on several threads write the one-thread grids bit for
// bit and the same notices in the same order; a bad material code stops them
// with the one-thread error after the one-thread notices.
#include "eval_model.h"
#include "evaluation/energy.h"
#include "evaluation/pillar.h"
#include "evaluation/roof_stresses.h"
#include "evaluation/safety_factors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kNX = 13, kNY = 9;

// ')' is no code character: CodeToIndex shows a box and gives its value, 41,
// which is material 'p' here (a coal with a law), so the phases go on.
constexpr int kStrayIndex = ')';

// Rooms ('1'), pillars of coal A and B and of the stray code, gob D, coal C
// without a peak; odd sizes so that no split is even.
const std::vector<std::string> kCodes = {
    "AAAAAAAAAAAAA", //
    "A11A11)11B11A", //
    "A1BA1BA1DD1)A", //
    "A11111111DD1A", //
    "AB1)A1BA1DDCA", //
    "A1111111111CA", //
    "AAB1A)1BA11CA", //
    "A11B11A11)11A", //
    "AAAAAAAAAAAAA",
};

struct ForcedThreads {
    ForcedThreads() { setenv("TAVISK_FORCE_THREADS", "1", 1); }
    ~ForcedThreads() { unsetenv("TAVISK_FORCE_THREADS"); }
};

// A one-seam model of two steps (so energy keeps the previous step) with
// every input of the phases filled, ghost border included, and every output
// grid set to 99 so that an element a phase does not write shows.
void Build(EvalModel& em, const std::vector<std::string>& codes)
{
    CModelDat& m = em.m;
    m.m_numSteps = 2;
    m.m_calcSafetyFactors = m.m_calcEnergy = m.m_calcRoofStress = m.m_calcRemoteStrains = 1;
    m.m_layerThickness = 8.0;
    m.m_elasticModulus = 1.0e9;
    em.Material(0, 2, {1000.0, 0.01, 200.0, 0.03, 0.3});
    em.Material(1, 3, {800.0, 0.005, 100.0, 0.3});
    em.Material(2, 1, {1.0e5, 0.0});
    em.Material(3, 4, {100.0, 0.1, 2000.0, 1.0, 0.3});
    em.Material(5, 7, {1.0}); // F: a type without a law
    em.Material(kStrayIndex, 2, {900.0, 0.008, 150.0, 0.02, 0.3});
    em.Init(kNX, kNY);
    em.Codes(1, codes);
    for (int x = 0; x <= kNX + 1; ++x)
        for (int y = 0; y <= kNY + 1; ++y)
            m.m_disp[1][x][y] = 0.02 + 0.015 * std::sin(0.7 * x + 1.3 * y) * std::cos(0.37 * x * y);
    for (int x = 1; x <= kNX; ++x) {
        for (int y = 1; y <= kNY; ++y) {
            m.m_seamStress[1][x][y] = 500.0 + 300.0 * std::cos(0.9 * x - 0.4 * y);
            m.m_remoteStrainX[1][x][y] = 1e-4 * std::sin(1.1 * x * y);
            m.m_remoteStrainY[1][x][y] = -1e-4 * std::cos(0.3 * x + y);
        }
    }
}

using Outputs = std::vector<DCube RunGrids::*>;

const Outputs kSafety = {&RunGrids::m_elemStrainSF, &RunGrids::m_pillarStressSF, &RunGrids::m_pillarStrainSF};
const Outputs kEnergy = {&RunGrids::m_inputEnergy,      &RunGrids::m_storedEnergy,     &RunGrids::m_dissipatedEnergy,
                         &RunGrids::m_storedReleased,   &RunGrids::m_kineticReleased,  &RunGrids::m_totalReleased,
                         &RunGrids::m_prevStoredEnergy, &RunGrids::m_prevDissipatedEnergy,
                         &RunGrids::m_prevDisp,         &RunGrids::m_prevSeamStress};
const Outputs kRoof = {&RunGrids::m_roofStressX, &RunGrids::m_roofStressY, &RunGrids::m_roofCompression,
                       &RunGrids::m_roofTension, &RunGrids::m_roofStressMax};

void MarkOutputs(CModelDat& m, const Outputs& outputs)
{
    for (DCube RunGrids::*g : outputs) (m.*g).FillPlane(1, 99.0);
}

void SafetyFactorPhase(CModelDat& m, int threads)
{
    FindPillars(m, m, m, *m.m_pNotices, 1);
    ElementSafetyFactors(m, m, *m.m_pNotices, m.m_disp, m.m_codes, m.m_seamThickness, m.m_elemStrainSF, 1, threads);
    PillarSafetyFactors(m, m, m, m, m, *m.m_pNotices, m.m_pillarStressSF, m.m_pillarStrainSF, 1);
    DeletePillars(m);
}

// The step before the second: the first on one thread, and its codes kept
// as reading the next step's codes keeps them.
void FirstStep(CModelDat& m)
{
    m.m_threads = 1;
    CalcEnergy(m, m, m, m, m, *m.m_pNotices, 1, 1);
    for (int x = 1; x <= kNX; ++x)
        for (int y = 1; y <= kNY; ++y) m.m_prevCodes[1][x][y] = m.m_codes[1][x][y];
}

// The second step of the energy phase: codes changed every way (mined,
// filled with gob, another coal, left unmined) and the convergences moved.
void SecondStep(CModelDat& m)
{
    FirstStep(m);
    const char changes[][3] = {{2, 1, '1'}, {4, 5, 'D'}, {6, 3, 'C'}, {7, 9, '1'}, {12, 7, 'A'}, {10, 4, ')'}};
    for (const auto& c : changes) m.m_codes[1][static_cast<int>(c[0])][static_cast<int>(c[1])] = c[2];
    for (int x = 1; x <= kNX; ++x)
        for (int y = 1; y <= kNY; ++y) m.m_disp[1][x][y] *= 1.0 + 0.01 * ((x * y) % 7);
}

// Every element of every output plane, bit for bit.
void ExpectSameGrids(const CModelDat& one, const CModelDat& many, const Outputs& outputs, bool written)
{
    for (DCube RunGrids::*g : outputs) {
        double** a = (one.*g)[1];
        double** b = (many.*g)[1];
        bool all = true;
        for (int x = 1; x <= kNX; ++x) {
            EXPECT_EQ(std::memcmp(&a[x][1], &b[x][1], sizeof(double) * kNY), 0) << "column " << x;
            for (int y = 1; y <= kNY; ++y) all = all && a[x][y] != 99.0;
        }
        if (written) {
            EXPECT_TRUE(all) << "a phase left an element unwritten";
        }
    }
}

struct PhaseCase {
    const char* name;
    Outputs outputs;
    std::function<void(CModelDat&)> before; // on one thread, before the outputs are marked
    std::function<void(CModelDat&, int threads)> run;
    bool tells; // the stray codes are told about, so the notices' order counts
};

const std::vector<PhaseCase>& Phases()
{
    static const std::vector<PhaseCase> phases = {
        {"safety factors", kSafety, nullptr, SafetyFactorPhase, true},
        {"energy, first of two steps", kEnergy, nullptr,
         [](CModelDat& m, int threads) {
             m.m_threads = threads;
             CalcEnergy(m, m, m, m, m, *m.m_pNotices, 1, 1);
         },
         true},
        // The previous-step grids are inputs here: not marked.
        {"energy released in the second step",
         {&RunGrids::m_inputEnergy, &RunGrids::m_storedEnergy, &RunGrids::m_dissipatedEnergy,
          &RunGrids::m_storedReleased, &RunGrids::m_kineticReleased, &RunGrids::m_totalReleased},
         SecondStep,
         [](CModelDat& m, int threads) {
             m.m_threads = threads;
             CalcEnergy(m, m, m, m, m, *m.m_pNotices, 2, 1);
         },
         true},
        {"roof stresses with remote strains", kRoof, nullptr,
         [](CModelDat& m, int threads) { RoofStresses(m, m, m, m, 1, threads); }, false},
    };
    return phases;
}

TEST(ThreadedEvaluation, EveryPhaseWritesTheOneThreadGridsAndNotices)
{
    const ForcedThreads forced;
    for (const PhaseCase& phase : Phases()) {
        SCOPED_TRACE(phase.name);
        auto run = [&](EvalModel& em, int threads) {
            Build(em, kCodes);
            if (phase.before) phase.before(em.m);
            MarkOutputs(em.m, phase.outputs);
            phase.run(em.m, threads);
        };
        EvalModel one;
        run(one, 1);
        EXPECT_EQ(one.notices.boxes.empty(), !phase.tells);
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(threads);
            EvalModel many;
            run(many, threads);
            ExpectSameGrids(one.m, many.m, phase.outputs, true);
            EXPECT_EQ(many.notices.boxes, one.notices.boxes);
            EXPECT_EQ(many.notices.console, one.notices.console);
        }
    }
}

// A code without a law in column 8 stops a phase: with the boxes of the stray
// codes before it and none of those after it, the one-thread error, and the
// columns before it evaluated.
TEST(ThreadedEvaluation, ABadCodeStopsWithTheOneThreadErrorAfterTheOneThreadNotices)
{
    const ForcedThreads forced;
    constexpr int kX = 8, kY = 5;
    struct StopCase {
        const char* name;
        char code;
        Outputs outputs;
        std::function<void(CModelDat&)> before;
        std::function<void(CModelDat&, int threads)> run;
    };
    const StopCase cases[] = {
        {"element safety factors, ES2", '~', {&RunGrids::m_elemStrainSF}, nullptr,
         [](CModelDat& m, int threads) {
             ElementSafetyFactors(m, m, *m.m_pNotices, m.m_disp, m.m_codes, m.m_seamThickness, m.m_elemStrainSF, 1,
                                  threads);
         }},
        {"step energies, EC3", 'F', {&RunGrids::m_inputEnergy, &RunGrids::m_storedEnergy}, nullptr,
         [](CModelDat& m, int threads) {
             m.m_threads = threads;
             CalcEnergy(m, m, m, m, m, *m.m_pNotices, 1, 1);
         }},
        {"released energies, EC4", 'F', {&RunGrids::m_storedReleased, &RunGrids::m_totalReleased},
         [](CModelDat& m) {
             m.m_codes[1][kX][kY] = 'A';
             FirstStep(m);
             m.m_codes[1][kX][kY] = 'F';
         },
         [](CModelDat& m, int threads) { ReleasedEnergies(m, m, m, *m.m_pNotices, 1, threads); }},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        struct Stop {
            std::string message, detail;
            int status = 0;
        };
        auto run = [&](EvalModel& em, int threads) {
            Build(em, kCodes);
            em.m.m_codes[1][kX][kY] = c.code;
            if (c.before) c.before(em.m);
            MarkOutputs(em.m, c.outputs);
            try {
                c.run(em.m, threads);
            } catch (const FatalError& e) {
                return Stop{e.Message(), e.Detail(), e.Status()};
            }
            ADD_FAILURE() << "did not stop";
            return Stop{};
        };
        EvalModel one;
        const Stop first = run(one, 1);
        EXPECT_NE(one.notices.console.find(Format("i = %i, j = %i", kX, kY)), std::string::npos);
        for (int threads : {2, 3, 7}) {
            SCOPED_TRACE(threads);
            EvalModel many;
            const Stop stop = run(many, threads);
            EXPECT_EQ(stop.message, first.message);
            EXPECT_EQ(stop.detail, first.detail);
            EXPECT_EQ(stop.status, first.status);
            EXPECT_EQ(many.notices.boxes, one.notices.boxes);
            EXPECT_EQ(many.notices.console, one.notices.console);
            for (DCube RunGrids::*g : c.outputs)
                for (int x = 1; x < kX; ++x)
                    EXPECT_EQ(std::memcmp(&(one.m.*g)[1][x][1], &(many.m.*g)[1][x][1], sizeof(double) * kNY), 0);
        }
    }
}

} // namespace
