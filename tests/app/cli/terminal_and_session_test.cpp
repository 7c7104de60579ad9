// The pieces of tavisk run in the process: the terminal status line, the
// console notices, and a quit during a run.
#include "app/cli/cli_notices.h"
#include "run/session.h"
#include "app/cli/terminal_display.h"
#include "support/inp_builder.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// A stream into memory whose text can be read at any time.
struct MemoryStream {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    ~MemoryStream()
    {
        std::fclose(f);
        std::free(buffer);
    }
    std::string Text()
    {
        std::fflush(f);
        return std::string(buffer, size);
    }
};

TEST(TerminalDisplay, ShowsTheRunsStateOnOneLine)
{
    MemoryStream out;
    Clock::time_point now{};
    TerminalDisplay d(out.f, 200, [&] { return now; });
    d.SetTotalSteps(4);
    d.SetStep(2);
    d.BeginSeamDisplay();
    d.SetDetailLevel(1);
    d.SetPrimarySeam(1);
    d.SetSecondarySeam(2);
    d.SetPhaseText("Calculating Multi-Seam Stresses, Seam 1 -> 2");
    d.BeginProjectionDisplay();
    d.SetGridline(9, 45);
    d.SetElapsedTime(3725);
    EXPECT_EQ(d.StatusLine(),
              "Step 2/4 | Seam 1->2 | Level 1 | projection row 9, 45% | 1:02:05 | "
              "Calculating Multi-Seam Stresses, Seam 1 -> 2");

    d.EndProjectionDisplay();
    d.SetSecondarySeam(0);
    d.BeginSORDisplay();
    d.SetIteration(300, 0.0001234f);
    const std::string line = d.StatusLine();
    EXPECT_NE(line.find("Seam 1 | Level 1 | SOR 300, max change 0.0001234 |"), std::string::npos) << line;
    EXPECT_EQ(line.find("projection"), std::string::npos) << line;
    d.EndSORDisplay();
    EXPECT_EQ(d.StatusLine().find("SOR"), std::string::npos);
}

TEST(TerminalDisplay, RedrawsAtMostTenTimesASecondAndNeverWraps)
{
    MemoryStream out;
    Clock::time_point now{};
    TerminalDisplay d(out.f, 40, [&] { return now; });
    d.SetStep(1);
    EXPECT_EQ(d.Redraws(), 1);
    for (int n = 1; n <= 1000; ++n) d.SetIteration(n, 1.0f); // all in the same instant
    EXPECT_EQ(d.Redraws(), 1);
    now += std::chrono::milliseconds(99);
    d.SetIteration(1001, 1.0f);
    EXPECT_EQ(d.Redraws(), 1);
    now += std::chrono::milliseconds(1);
    d.SetIteration(1002, 1.0f);
    EXPECT_EQ(d.Redraws(), 2);

    // Each draw: carriage return, the line cut to 39 characters, erase to
    // the end of the line.
    d.SetPhaseText(std::string(100, 'x'));
    now += std::chrono::seconds(1);
    d.SetElapsedTime(5);
    const std::string text = out.Text();
    const std::size_t last = text.rfind('\r');
    ASSERT_NE(last, std::string::npos);
    const std::string drawn = text.substr(last + 1);
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn.substr(drawn.size() - 3), "\x1b[K");
    EXPECT_EQ(drawn.size() - 3, 39u) << drawn;

    d.ClearLine();
    EXPECT_EQ(out.Text().substr(text.size()), "\r\x1b[K");
    d.ClearLine(); // nothing shown: nothing to erase
    EXPECT_EQ(out.Text().size(), text.size() + 4);
}

TEST(CliNotices, ConsoleTextOnlyWhenVerboseOtherwiseOneLinePerSolve)
{
    MemoryStream out, err;
    CliNotices quiet(out.f, err.f, false);
    quiet.StandardOutput("Material Strain Greater Than 1 in Element Stress Routine - ES1a\n");
    quiet.SolveFinished(2, 1, 3, 140, 0);
    EXPECT_EQ(out.Text(), "");
    quiet.SolveFinished(2, 1, 3, 140, 5318);
    EXPECT_EQ(out.Text().rfind("Step 2, Seam 1, Level 3: 5318 ES1a warnings", 0), 0u) << out.Text();
    quiet.MessageBox("Error in Opening Output File - PES1\n");
    EXPECT_EQ(err.Text(), "Error in Opening Output File - PES1\n");

    MemoryStream out2, err2;
    CliNotices verbose(out2.f, err2.f, true);
    verbose.StandardOutput("i = 1, j = 2, integer code = 53\n");
    verbose.SolveFinished(1, 1, 0, 12, 7);
    EXPECT_EQ(out2.Text(), "i = 1, j = 2, integer code = 53\n");
    verbose.MessageBox("no line end");
    EXPECT_EQ(err2.Text(), "no line end\n");
}

TEST(CliNotices, EraseTheStatusLineBeforeWriting)
{
    MemoryStream out, err, status;
    Clock::time_point now{};
    TerminalDisplay d(status.f, 80, [&] { return now; });
    CliNotices notices(out.f, err.f, false);
    notices.SetStatusLine(&d);
    d.SetStep(1);
    const std::size_t drawn = status.Text().size();
    notices.MessageBox("Warning");
    EXPECT_EQ(status.Text().substr(drawn), "\r\x1b[K");
}

TEST(ModelSession, AQuitDuringTheRunIsExitStatusZero)
{
    TempDir dir;
    InpBuilder b;
    b.steps = 2;
    b.WriteTo(dir.File("model.inp"));
    CModelDat model;
    RecordingDisplay display;
    RecordingNotices notices;
    model.m_pDlg = &display;
    model.m_pNotices = &notices;
    display.quitAtElapsedCall = 6;
    bool completed = true;
    ASSERT_EQ(ReadAndEchoModel(model, dir.File("model.inp")), 0);
    EXPECT_EQ(RunReadModel(model, &completed), 0);
    EXPECT_FALSE(completed);
    EXPECT_EQ(display.elapsedCalls, 6);
    EXPECT_TRUE(notices.boxes.empty()) << "a quit shows nothing";
    EXPECT_FALSE(model.RunGridsHeld());
}

TEST(ModelSession, AFatalErrorShowsItsTextsAndGivesItsStatus)
{
    CModelDat model;
    RecordingNotices notices;
    model.m_pNotices = &notices;
    EXPECT_EQ(ShowFatalError(model, FatalError("Material Code Out of Range in Element Stress Routine - ES2\n", 2,
                                               "i = 3, j = 4, integer code = 60\n")),
              2);
    ASSERT_EQ(notices.boxes.size(), 2u);
    EXPECT_EQ(notices.boxes[1], "i = 3, j = 4, integer code = 60\n");
    EXPECT_EQ(ShowFatalError(model, FatalError("allocation failure 1 in dcubix()\n", 1, {}, true)), 1);
    EXPECT_EQ(notices.boxes.size(), 2u) << "a text already on standard error is not shown again";
}

} // namespace
