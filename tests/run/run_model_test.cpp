// The run driver end to end on small models: the report lines, the display
// calls, the detail-level schedule, averaging, the per-step profile tables,
// the result files, and a sane model after an error or a quit.
#include "run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>

namespace {

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A linear elastic seam with an opening in the middle; two steps, the second
// with a wider opening.
InpBuilder OneSeam()
{
    InpBuilder b;
    b.steps = 2;
    b.code = [](int step, int, int x, int y) {
        const int half = step == 1 ? 3 : 6;
        return (std::abs(2 * x - 21) < 2 * half && std::abs(2 * y - 21) < 2 * half) ? '1' : 'A';
    };
    return b;
}

// Two strain-softening seams 20 m apart under shallow cover, with surface
// effects: a room-and-pillar layout above a panel that is taken in step 2.
// The coupling is strong enough that levels repeat, level 0 included; with
// this tolerance step 1 ends on a level 0 pass of exactly 20 iterations and
// step 2 repeats a level 0 pass of exactly 21.
InpBuilder TwoSeams(double tol = 2.0e-7)
{
    InpBuilder b;
    b.nx = b.ny = 30;
    b.steps = 2;
    b.relax = 1.35;
    b.tol = tol;
    b.surface = 1;
    b.modulus = 1.5e10;
    b.layer = 8;
    b.materials = {{2, 17.0e6, 0.0085, 4.0e6, 0.0255, 0.3},
                   {2, 15.0e6, 0.0075, 3.5e6, 0.0225, 0.3},
                   {4, 1.0e6, 0.10, 2.0e8, 1.0, 0.25}};
    b.seams = {{0, 0, -60, 2.0}, {0, 0, -80, 2.5}};
    b.code = [](int step, int seam, int x, int y) {
        const bool inside = x > 5 && x <= 25 && y > 5 && y <= 25;
        if (seam == 1) return (inside && ((x - 6) % 4 == 0 || (y - 6) % 4 == 0)) ? '1' : 'A';
        if (step == 2 && inside) return x == 25 ? '1' : 'C';
        return 'B';
    };
    return b;
}

TEST(RunModel, OneSeamWithoutOptionsEndToEnd)
{
    RunFixture f;
    const InpBuilder b = OneSeam();
    ASSERT_EQ(f.Load(b), 0);
    f.Run();

    const std::string run = f.RunPart();
    // The run's lines follow the echo, starting with the codes of step 1.
    EXPECT_EQ(run.rfind("Reading in material codes for Step 1, Seam 1\n\n"
                        "Entering SOR - Step 1, Seam 1, Level 3\n\n",
                        0),
              0u)
        << run.substr(0, 300);
    // One seam without surface effects: no stress transfer ever.
    EXPECT_EQ(Count(run, "Interseam"), 0);
    EXPECT_EQ(Count(run, "Mirror"), 0);
    for (int step = 1; step <= 2; ++step) {
        const std::string tag = "Entering SOR - Step " + std::to_string(step) + ", Seam 1, Level ";
        EXPECT_GE(Count(run, tag), 5) << "step " << step;
        for (int level = 0; level <= 3; ++level)
            EXPECT_GE(Count(run, tag + std::to_string(level) + "\n\n"), 1) << "step " << step << " level " << level;
        EXPECT_EQ(Count(run, "Profile Information for Step " + std::to_string(step) + "\n\n"), 1);
    }
    ExpectLevelSchedule(run, 1, 2, false);
    EXPECT_TRUE(std::regex_search(run, std::regex("Total program running time was \\d+ secs\n\n$")));
    EXPECT_EQ(Count(run, "Final Cumulative Profile Information for all Steps and Seams.\n"), 1);

    // The display: start, first solve, levels of every step, end.
    const std::vector<std::string>& calls = f.display.calls;
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(calls[0], "SetPhaseText(Initializing Data)");
    EXPECT_EQ(calls[1].rfind("SetElapsedTime(", 0), 0u);
    const std::vector<std::string> expectedStart = {"SetStep(1)", "BeginSeamDisplay()", "SetDetailLevel(3)",
                                                    "SetPrimarySeam(1)", "SetSecondarySeam(0)",
                                                    "SetPhaseText(Calculating Seam 1 Displacements)",
                                                    "BeginSORDisplay()"};
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.begin() + 9), expectedStart);
    EXPECT_EQ(calls[calls.size() - 2], "EndRunDisplay()");
    EXPECT_EQ(calls.back(), "SetPhaseText(Finished)");
    const std::vector<std::string> levels = f.display.Matching("SetDetailLevel(");
    const std::vector<std::string> expectedLevels = {"SetDetailLevel(3)", "SetDetailLevel(2)", "SetDetailLevel(1)",
                                                     "SetDetailLevel(0)", "SetDetailLevel(3)", "SetDetailLevel(2)",
                                                     "SetDetailLevel(1)", "SetDetailLevel(0)"};
    EXPECT_EQ(levels, expectedLevels);

    // One result file with one block per step; the run grids and the codes
    // are released.
    EXPECT_EQ(LinesOf(ReadFile(f.dir.File("model.f1"))).size(), 3u + 2u * 400u);
    EXPECT_FALSE(f.model.RunGridsHeld());
    EXPECT_FALSE(f.model.m_codes.Held());
    EXPECT_TRUE(f.notices.boxes.empty());
}

TEST(RunModel, TwoSeamsWithSurfaceEffectsFollowTheLevelSchedule)
{
    RunFixture f;
    ASSERT_EQ(f.Load(TwoSeams()), 0);
    f.Run();
    const std::string run = f.RunPart();
    ExpectLevelSchedule(run, 2, 2, true);

    // The model makes levels repeat, and meets the limit of level 0 from
    // both sides: a pass of 21 iterations is repeated, one of 20 is the last.
    const std::vector<PassEvent> passes = PassesOf(SolvesOf(run), 2);
    int repeats = 0;
    bool repeated21 = false, ended20 = false;
    for (std::size_t p = 0; p < passes.size(); ++p) {
        const bool last = p + 1 == passes.size() || passes[p + 1].step != passes[p].step;
        if (!last && passes[p + 1].level == passes[p].level) ++repeats;
        if (passes[p].level == 0 && passes[p].maxIterations == 21 && !last) repeated21 = true;
        if (passes[p].level == 0 && passes[p].maxIterations == 20 && last) ended20 = true;
    }
    EXPECT_GT(repeats, 0);
    EXPECT_TRUE(repeated21) << "the test model no longer has a level 0 pass of 21 iterations";
    EXPECT_TRUE(ended20) << "the test model no longer ends a step on a level 0 pass of 20 iterations";

    // Every stress update: interseam 1 -> 2, mirror 1 -> 1 and 1 -> 2, then
    // interseam 2 -> 1, mirror 2 -> 1 and 2 -> 2, each with its timing line.
    const std::regex update(
        "Calculating Interseam Stresses - Step (\\d), Seam 1 on Seam 2, Level (\\d)\n\n"
        "Interseam Stress Calculation - Step \\1, Seam 1 on Seam 2, Level \\2 took \\d+ secs.\n\n"
        "Calculating Mirror-Image Stresses - Step \\1, Seam 1 on Seam 1, Level \\2\n\n"
        "Mirror Stress Calculation - Step \\1, Seam 1 on Seam 1, Level \\2 took \\d+ secs.\n\n"
        "Calculating Mirror-Image Stresses - Step \\1, Seam 1 on Seam 2, Level \\2\n\n"
        "Mirror Stress Calculation - Step \\1, Seam 1 on Seam 2, Level \\2 took \\d+ secs.\n\n"
        "Calculating Interseam Stresses - Step \\1, Seam 2 on Seam 1, Level \\2\n\n"
        "Interseam Stress Calculation - Step \\1, Seam 2 on Seam 1, Level \\2 took \\d+ secs.\n\n"
        "Calculating Mirror-Image Stresses - Step \\1, Seam 2 on Seam 1, Level \\2\n\n"
        "Mirror Stress Calculation - Step \\1, Seam 2 on Seam 1, Level \\2 took \\d+ secs.\n\n"
        "Calculating Mirror-Image Stresses - Step \\1, Seam 2 on Seam 2, Level \\2\n\n"
        "Mirror Stress Calculation - Step \\1, Seam 2 on Seam 2, Level \\2 took \\d+ secs.\n\n"
        "Saving Old Displacements for Step \\1, Seam 1, Level \\2\n\n");
    const int updates = static_cast<int>(std::distance(std::sregex_iterator(run.begin(), run.end(), update),
                                                       std::sregex_iterator()));
    int expectedUpdates = 0;
    for (const PassEvent& p : passes) expectedUpdates += p.update ? 1 : 0;
    EXPECT_EQ(updates, expectedUpdates);
    EXPECT_EQ(Count(run, "Calculating Interseam Stresses"), 2 * expectedUpdates);
    EXPECT_EQ(Count(run, "Calculating Mirror-Image Stresses"), 4 * expectedUpdates);

    // The display of one update, seam 1 as the source.
    const std::vector<std::string> texts = f.display.Matching("SetPhaseText(");
    const auto first = std::find(texts.begin(), texts.end(), "SetPhaseText(Calculating Multi-Seam Stresses, Seam 1 -> 2)");
    ASSERT_NE(first, texts.end());
    const std::vector<std::string> expectedTexts = {
        "SetPhaseText(Calculating Multi-Seam Stresses, Seam 1 -> 2)",
        "SetPhaseText(Calculating Surface Effect Stresses)",
        "SetPhaseText(Calculating Mirror-Image Stresses)",
        "SetPhaseText(Calculating Mirror-Image Stresses, 1 -> 1)",
        "SetPhaseText(Calculating Mirror-Image Stresses)",
        "SetPhaseText(Calculating Mirror-Image Stresses, 1 -> 2)",
        "SetPhaseText(Calculating Multi-Seam Stresses, Seam 2 -> 1)"};
    ASSERT_GE(texts.end() - first, 7);
    EXPECT_EQ(std::vector<std::string>(first, first + 7), expectedTexts);
}

// With a loose tolerance step 1 ends on a level 0 pass of one iteration: the
// first pass of step 2 carries that 1 and makes no stress update.
TEST(RunModel, TheLargestCountOfTheLastPassCarriesIntoTheNextStep)
{
    RunFixture f;
    ASSERT_EQ(f.Load(TwoSeams(1.0e-3)), 0);
    f.Run();
    const std::string run = f.RunPart();
    ExpectLevelSchedule(run, 2, 2, true);
    const std::vector<PassEvent> passes = PassesOf(SolvesOf(run), 2);
    const auto firstOfStep2 = std::find_if(passes.begin(), passes.end(), [](const PassEvent& p) { return p.step == 2; });
    ASSERT_NE(firstOfStep2, passes.begin());
    ASSERT_NE(firstOfStep2, passes.end());
    EXPECT_EQ((firstOfStep2 - 1)->maxIterations, 1);
    EXPECT_FALSE(firstOfStep2->update);
    EXPECT_EQ(firstOfStep2->level, 3);
}

// A level that keeps needing more iterations than its limit is stopped after
// the set number of passes, naming the step and the level: with two passes
// allowed, the two-seam model stops at the first level it would repeat twice
// (level 0 of step 1).
TEST(RunModel, ALevelThatDoesNotSettleIsStopped)
{
    RunFixture f;
    ASSERT_EQ(f.Load(TwoSeams()), 0);
    f.model.m_maxPassesPerLevel = 2;
    std::string message;
    try {
        f.Run();
        FAIL() << "the level loop went on";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Status(), 1);
        message = e.Message();
    }
    EXPECT_FALSE(f.model.RunGridsHeld());
    const std::vector<PassEvent> passes = PassesOf(SolvesOf(f.RunPart()), 2);
    ASSERT_GE(passes.size(), 2u);
    const PassEvent& last = passes.back();
    const PassEvent& before = passes[passes.size() - 2];
    EXPECT_EQ(before.step, last.step);
    EXPECT_EQ(before.level, last.level);
    const int limit[4] = {20, 50, 100, 100};
    EXPECT_GT(before.maxIterations, limit[last.level]);
    EXPECT_GT(last.maxIterations, limit[last.level]);
    EXPECT_EQ(message, Format("The seams did not settle in Step %i at Detail Level %i: after 2 passes the latest "
                              "still needed %i SOR iterations, more than the level's limit of %i. The run was "
                              "stopped.\nThe run was stopped in step %i, seam 2, detail level %i.\n",
                              last.step, last.level, last.maxIterations, limit[last.level], last.step, last.level));
    // No level before it needed a third pass.
    for (std::size_t p = 2; p < passes.size(); ++p)
        EXPECT_FALSE(passes[p].level == passes[p - 1].level && passes[p].level == passes[p - 2].level &&
                     passes[p].step == passes[p - 2].step);
}

// The SOR leaves its last largest change on the display (SetIteration just
// before EndSORDisplay); a seam's convergence is averaged after a pass solve
// exactly when that change and the one of the seam's solve before have
// opposite signs, neither zero.
TEST(RunModel, AveragingFollowsTheSignOfTheLargestChanges)
{
    RunFixture f;
    ASSERT_EQ(f.Load(TwoSeams()), 0);
    f.Run();

    std::vector<double> changes; // final largest change of every solve, in order
    const std::vector<std::string>& calls = f.display.calls;
    for (std::size_t k = 1; k < calls.size(); ++k) {
        if (calls[k] != "EndSORDisplay()") continue;
        int n = 0;
        double change = 0;
        ASSERT_EQ(std::sscanf(calls[k - 1].c_str(), "SetIteration(%d,%lf)", &n, &change), 2) << calls[k - 1];
        changes.push_back(change);
    }
    const std::vector<SolveEvent> solves = SolvesOf(f.RunPart());
    ASSERT_EQ(changes.size(), solves.size());

    std::map<int, double> previous; // per seam; zero at the start of the run
    int averaged = 0;
    for (std::size_t k = 0; k < solves.size(); ++k) {
        const SolveEvent& e = solves[k];
        const double p = previous[e.seam], q = changes[k];
        const bool signChange = (p > 0 && q < 0) || (p < 0 && q > 0);
        if (!e.initial) {
            EXPECT_EQ(e.averaged, signChange) << "solve " << k << " p=" << p << " q=" << q;
        }
        averaged += e.averaged ? 1 : 0;
        previous[e.seam] = q;
    }
    EXPECT_GT(averaged, 0) << "the test model no longer averages";
    EXPECT_EQ(f.display.Count("SetPhaseText(Averaging Displacements for Seam "), averaged);
}

// Each step's table covers that step alone; the final table is their sum.
TEST(RunModel, ProfileTablesCoverTheirStepAndTheTotalsTheRun)
{
    RunFixture f;
    ASSERT_EQ(f.Load(TwoSeams()), 0);
    f.Run();
    const std::string run = f.RunPart();
    const std::vector<SolveEvent> solves = SolvesOf(run);

    // Loops and iterations per (step, seam, level) from the solve lines.
    std::map<std::tuple<int, int, int>, std::pair<int, int>> counted;
    for (const SolveEvent& e : solves) {
        auto& c = counted[{e.step, e.seam, e.level}];
        c.first += 1;
        c.second += e.iterations;
    }
    const std::regex row(R"(^\|   ([ \d]\d)    \|  ([ \d]{5})  \| ([ \d]{7}) \|)");
    const std::vector<std::string> lines = LinesOf(run);
    int step = 0, seam = 0;
    bool final = false;
    std::map<int, std::pair<int, int>> totals;
    int rows = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::sscanf(line.c_str(), "Profile Information for Step %d", &step) == 1) continue;
        if (std::sscanf(line.c_str(), "For Seam #%d --", &seam) == 1) continue;
        if (line.rfind("Final Cumulative Profile", 0) == 0) final = true;
        if (!std::regex_search(line, m, row)) continue;
        const int level = std::stoi(m[1]), loops = std::stoi(m[2]), iterations = std::stoi(m[3]);
        ++rows;
        if (final) {
            EXPECT_EQ(loops, totals[level].first) << "final, level " << level;
            EXPECT_EQ(iterations, totals[level].second) << "final, level " << level;
        } else {
            const auto c = counted[{step, seam, level}];
            EXPECT_EQ(loops, c.first) << "step " << step << " seam " << seam << " level " << level;
            EXPECT_EQ(iterations, c.second) << "step " << step << " seam " << seam << " level " << level;
            totals[level].first += loops;
            totals[level].second += iterations;
        }
    }
    EXPECT_EQ(rows, 4 * (2 * 2 + 1));
}

TEST(RunModel, RemoteDisplacementLinesNameLevelZero)
{
    RunFixture f;
    InpBuilder b = TwoSeams();
    b.steps = 1;
    b.tol = 1.0e-5;
    b.remote = 1;
    ASSERT_EQ(f.Load(b), 0);
    f.Run();
    const std::string run = f.RunPart();
    std::string expected;
    for (auto [i, j] : {std::pair{1, 2}, std::pair{2, 1}})
        expected += "Calculating Remote Displacements - Step 1, Seam " + std::to_string(i) + " on Seam " +
                    std::to_string(j) + ", Level 0\n\nInterseam Displacement Calculation - Step 1, Seam " +
                    std::to_string(i) + " on Seam " + std::to_string(j) + ", Level 0 took \\d+ secs.\n\n";
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j)
            expected += "Calculating Mirror-Image Remote Displacements - Step 1, Seam " + std::to_string(i) +
                        " on Seam " + std::to_string(j) +
                        ", Level 0\n\nMI Remote Displacement Calculation - Step 1, Seam " + std::to_string(i) +
                        " on Seam " + std::to_string(j) + ", Level 0 took \\d+ secs.\n\n";
    expected += "Profile Information for Step 1\n\n";
    EXPECT_TRUE(std::regex_search(run, std::regex(expected))) << run.substr(run.size() > 3000 ? run.size() - 3000 : 0);
    EXPECT_EQ(f.display.Count("SetPhaseText(Calculating MI Remote Displacements, 2 -> 2)"), 1);
    EXPECT_EQ(f.display.Count("SetPhaseText(Calculating Remote Displacements, 1 -> 2)"), 1);
    // Remote displacements and strains are in the result lines: 3 base,
    // surface, seams, remote = 8 values.
    const std::vector<std::string> lines = LinesOf(ReadFile(f.dir.File("model.f2")));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(std::count(lines[3].begin(), lines[3].end(), ','), 7);
}

// A model without steps has nothing to run: a clear refusal, not a
// "Finished" that names result files never written.
TEST(RunModel, NoStepsIsRefusedWithoutWritingAnything)
{
    RunFixture f;
    InpBuilder b;
    b.steps = 0;
    ASSERT_EQ(f.Load(b), 0);
    const std::string echo = f.Report();
    try {
        f.Run();
        FAIL() << "a model without steps was run";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Tag(), "RM2") << e.Message();
        EXPECT_EQ(e.Status(), 1);
    }
    EXPECT_EQ(f.Report(), echo);
    EXPECT_FALSE(std::filesystem::exists(f.dir.File("model.f1")));
    EXPECT_FALSE(std::filesystem::exists(f.dir.File("model.run")));
}

TEST(RunModel, AReportThatCannotBeOpenedIsM1AndLeavesNoGrids)
{
    RunFixture f;
    ASSERT_EQ(f.Load(OneSeam()), 0);
    std::filesystem::remove(f.model.m_outputPath);
    std::filesystem::create_directory(f.model.m_outputPath);
    try {
        f.Run();
        FAIL() << "the run went on without its report";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Message(), "Error in Opening Output File - M1\nThe run was stopped before the first step.\n");
        EXPECT_EQ(e.Status(), 1);
    }
    EXPECT_FALSE(f.model.RunGridsHeld());
}

// A fatal error in the middle of a step (a '0' code in step 2) ends the run
// with the report closed as far as it was written and the grids released; the
// model can then be read and run again.
TEST(RunModel, AFatalErrorInTheMiddleLeavesAModelThatRunsAgain)
{
    RunFixture f;
    InpBuilder b = OneSeam();
    const auto good = b.code;
    b.code = [good](int step, int s, int x, int y) { return (step == 2 && x == 1 && y == 1) ? '0' : good(step, s, x, y); };
    ASSERT_EQ(f.Load(b), 0);
    try {
        f.Run();
        FAIL() << "a '0' code was solved";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.Status(), 1);
        EXPECT_NE(e.Message().find("ES1"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(f.model.RunGridsHeld());
    // Step 1 and the start of step 2 reached the file: it was closed.
    const std::string run = f.RunPart();
    EXPECT_NE(run.find("Profile Information for Step 1\n\n"), std::string::npos);
    EXPECT_NE(run.find("Entering SOR - Step 2, Seam 1, Level 3\n\n"), std::string::npos);

    ASSERT_EQ(f.Load(OneSeam()), 0);
    f.Run();
    EXPECT_NE(f.RunPart().find("Total program running time was"), std::string::npos);

    // The finished run released the codes: a second run without a new read
    // is refused instead of working on released grids.
    const std::string report = f.Report();
    EXPECT_THROW(f.Run(), FatalError);
    EXPECT_EQ(f.Report(), report);
    EXPECT_FALSE(f.model.RunGridsHeld());
}

TEST(RunModel, AQuitDuringTheRunUnwindsItCleanly)
{
    RunFixture f;
    ASSERT_EQ(f.Load(OneSeam()), 0);
    f.display.quitAtElapsedCall = 4;
    try {
        f.Run();
        FAIL() << "the quit request was ignored";
    } catch (const FatalError& e) {
        EXPECT_TRUE(e.IsQuit());
    }
    EXPECT_EQ(f.display.elapsedCalls, 4);
    EXPECT_FALSE(f.model.RunGridsHeld());
    EXPECT_NE(f.RunPart().find("Entering SOR - Step 1, Seam 1, Level 3\n\n"), std::string::npos);
}

} // namespace
