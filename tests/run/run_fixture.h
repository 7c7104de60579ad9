// RunFixture: a model written by InpBuilder into a temporary folder, read,
// echoed and run with a recording display; and ReportEvents, the run's report
// lines taken apart into seam solves and passes, so that tests can check the
// detail-level schedule against the iteration counts the run really needed.
#pragma once

#include "core/model_dat.h"
#include "input/input_error.h"
#include "input/print_input.h"
#include "input/read_input.h"
#include "run/run_clock.h"
#include "support/inp_builder.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

struct RunFixture {
    TempDir dir;
    RecordingNotices notices;
    RecordingDisplay display;
    CModelDat model;

    RunFixture()
    {
        model.m_pNotices = &notices;
        model.m_pDlg = &display;
    }

    // Writes the model as model.inp, reads and echoes it; 0 on success, else
    // the status of the read's or the echo's failure.
    int Load(const InpBuilder& b)
    {
        b.WriteTo(dir.File("model.inp"));
        model.SetInputPath(dir.File("model.inp"));
        try {
            ReadInput(model);
            PrintInput(model);
        } catch (const InputError& e) {
            return e.Status();
        }
        return 0;
    }
    void Run()
    {
        display.m_runStartTime = NowSeconds();
        model.RunModel();
    }
    std::string Report() const { return ReadFile(model.m_outputPath); }
    // The part of the report that the run wrote (after the echo).
    std::string RunPart() const
    {
        const std::string r = Report();
        const auto p = r.find("Reading in material codes");
        if (p != std::string::npos) return r.substr(p);
        const auto q = r.find("Final Cumulative Profile");
        return q == std::string::npos ? std::string() : r.substr(q);
    }
};

// One SOR solve as the report logs it.
struct SolveEvent {
    int step = 0, seam = 0, level = 0, iterations = 0;
    bool initial = false;       // the step's first solve of the seam
    bool afterUpdate = false;   // a stress update came since the solve before
    bool averaged = false;      // "Averaging Displacements" followed it
};

// The passes of one step: level, largest iteration count, stress update.
struct PassEvent {
    int step = 0, level = 0, maxIterations = 0;
    bool update = false;
};

inline std::vector<SolveEvent> SolvesOf(const std::string& report)
{
    static const std::regex took(R"(^Step (\d+), Seam (\d+), Level (\d+) - SOR took (\d+) iterations \d+ secs to converge $)");
    std::vector<SolveEvent> solves;
    std::istringstream in(report);
    bool saving = false, update = false;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.rfind("Saving Old Displacements", 0) == 0) saving = true;
        else if (line.rfind("Calculating Interseam Stresses", 0) == 0 ||
                 line.rfind("Calculating Mirror-Image Stresses", 0) == 0)
            update = true;
        else if (line.rfind("Averaging Displacements", 0) == 0 && !solves.empty())
            solves.back().averaged = true;
        else if (std::regex_match(line, m, took)) {
            SolveEvent e;
            e.step = std::stoi(m[1]);
            e.seam = std::stoi(m[2]);
            e.level = std::stoi(m[3]);
            e.iterations = std::stoi(m[4]);
            e.initial = !saving;
            e.afterUpdate = update;
            solves.push_back(e);
            saving = update = false;
        }
    }
    return solves;
}

// Groups the pass solves (S per pass) into passes.
inline std::vector<PassEvent> PassesOf(const std::vector<SolveEvent>& solves, int seams)
{
    std::vector<PassEvent> passes;
    int inPass = 0;
    for (const SolveEvent& e : solves) {
        if (e.initial) continue;
        if (inPass == 0) {
            passes.push_back(PassEvent{e.step, e.level, 0, e.afterUpdate});
        }
        PassEvent& p = passes.back();
        EXPECT_EQ(e.level, p.level) << "a pass mixes levels";
        EXPECT_EQ(e.seam, inPass + 1) << "the seams of a pass are solved in order";
        if (e.iterations > p.maxIterations) p.maxIterations = e.iterations;
        inPass = (inPass + 1) % seams;
    }
    EXPECT_EQ(inPass, 0) << "a pass was cut short";
    return passes;
}

// Checks the whole detail-level schedule of a run against the rule: the
// step's initial solves at level 3, then passes from level 3 down; a level is
// repeated while its pass needed more iterations than the level's limit
// (100, 100, 50, 20 for levels 3..0); the first pass at a lower level is
// entered with that level's limit + 1; the stress update runs only when the
// carried largest count is above 1 and there are two seams or surface
// effects.  The carried count starts at 1001 and is not reset between steps.
inline void ExpectLevelSchedule(const std::string& report, int seams, int steps, bool surface)
{
    const int limit[4] = {20, 50, 100, 100};
    const std::vector<SolveEvent> solves = SolvesOf(report);
    const std::vector<PassEvent> passes = PassesOf(solves, seams);

    int initialSeen = 0;
    for (const SolveEvent& e : solves) {
        if (!e.initial) continue;
        EXPECT_EQ(e.level, 3);
        EXPECT_EQ(e.seam, initialSeen % seams + 1);
        EXPECT_FALSE(e.averaged) << "the initial solve never averages";
        ++initialSeen;
    }
    EXPECT_EQ(initialSeen, seams * steps);

    int carried = 1001;
    std::size_t p = 0;
    for (int step = 1; step <= steps; ++step) {
        int level = 3;
        for (;;) {
            ASSERT_LT(p, passes.size()) << "step " << step << " ended before its level 0 was settled";
            const PassEvent& pass = passes[p++];
            EXPECT_EQ(pass.step, step);
            EXPECT_EQ(pass.level, level) << "step " << step << ", pass " << p;
            EXPECT_EQ(pass.update, carried > 1 && (seams >= 2 || surface)) << "step " << step << ", pass " << p;
            carried = pass.maxIterations;
            if (pass.maxIterations > limit[level]) continue;
            if (level == 0) break;
            --level;
            carried = limit[level] + 1;
        }
    }
    EXPECT_EQ(p, passes.size()) << "passes after the last level 0 pass";
}
