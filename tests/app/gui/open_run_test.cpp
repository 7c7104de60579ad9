// File > Open and Run through the window, on small models written on the fly,
// and the real tavisk-gui program as a child process.
#include "gui_fixture.h"
#include "input/relaxation_warnings.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <filesystem>

using GuiOpen = WindowFixture;
using GuiRun = WindowFixture;

namespace {
const char* const kSuccess = "The Input File was Successfully Read";
const char* const kOfo1 = "The Input File was not the Correct Format - OFO1";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
} // namespace

TEST_F(GuiOpen, ReadsTheChosenFileAndWaitsForRun)
{
    const std::string path = WriteModel("panel.inp");
    OpenThroughMenu(path);

    EXPECT_EQ(dialogs.chooseCalls, 1);
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{kSuccess});
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Tavisk - " + path);
    EXPECT_EQ(Text("phaseEdit"), "Waiting for Run");
    EXPECT_TRUE(RunButton()->isEnabled());

    // The file names went to the dialog and to the model.
    EXPECT_EQ(dlg->OpenPath().toStdString(), path);
    EXPECT_EQ(dlg->OpenFileName().toStdString(), "panel.inp");
    EXPECT_EQ(dlg->OpenFileTitle().toStdString(), "panel");
    EXPECT_EQ(model.m_inputPath, path);
    EXPECT_EQ(model.m_folder, dir.path().string() + "/");
    EXPECT_EQ(model.m_fileTitle, "panel");
    EXPECT_EQ(model.m_pDlg, static_cast<ProgressDisplay*>(dlg.get()));
    EXPECT_EQ(model.m_pNotices, static_cast<Notices*>(dlg.get()));
    // The echo is in the report, and the step codes next to it.
    EXPECT_TRUE(Contains(ReadFile(dir.File("panel.out")), "Window test model"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("panel_Step1.chr")));
}

TEST_F(GuiOpen, RejectedFileShowsTheReadersMessageThenOfo1)
{
    ModelShape tooManySeams;
    tooManySeams.seams = 11;
    const struct {
        const char* what;
        std::string path;
        const char* readerMessage;
    } cases[] = {
        {"eleven seams", WriteModel("eleven.inp", tooManySeams), "Can Only Specify up to 10 Different Seams - RI2b\n"},
        {"no such file", dir.File("missing.inp"), "Error in Opening Input File - RI1a\n"},
    };
    for (const auto& c : cases) {
        dialogs.boxes.clear();
        OpenThroughMenu(c.path);
        EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{c.readerMessage, kOfo1})) << c.what;
        EXPECT_EQ(dlg->windowTitle().toStdString(), "Tavisk3_0") << c.what;
        EXPECT_EQ(Text("phaseEdit"), "Waiting for File->Open") << c.what;
        EXPECT_FALSE(RunButton()->isEnabled()) << c.what;
    }
    EXPECT_TRUE(endStatuses.empty());
}

TEST_F(GuiOpen, FailedOpenAfterAGoodOneKeepsTheTitleAndDisablesRunUntilTheNextGoodOne)
{
    const std::string good = WriteModel("good.inp");
    ModelShape badShape;
    badShape.seams = 11;
    const std::string bad = WriteModel("bad.inp", badShape);

    OpenThroughMenu(good);
    ASSERT_TRUE(RunButton()->isEnabled());
    OpenThroughMenu(bad);
    EXPECT_EQ(dialogs.boxes.back(), kOfo1);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Tavisk - " + good);
    EXPECT_FALSE(RunButton()->isEnabled());
    // Run cannot be reached by the default button either.
    RunButton()->click();
    EXPECT_EQ(Text("phaseEdit"), "Waiting for Run");

    OpenThroughMenu(good);
    EXPECT_TRUE(RunButton()->isEnabled());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Tavisk - " + good);
}

TEST_F(GuiOpen, RelaxationWarningsFollowTheSuccessBoxInOneBoxAndGoToTheReport)
{
    ModelShape risky;
    risky.width = 10.0;       // wide elements of a stiff coal ...
    risky.relaxFactor = 1.95; // ... cannot take this over-relaxation
    OpenThroughMenu(WriteModel("risky.inp", risky));

    const std::vector<std::string> warnings = RelaxationWarnings(model);
    ASSERT_FALSE(warnings.empty());
    std::string all;
    for (const std::string& w : warnings) all += w;
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0], kSuccess);
    EXPECT_EQ(dialogs.boxes[1], all);
    EXPECT_TRUE(Contains(ReadFile(dir.File("risky.out")), warnings.front()));
    EXPECT_TRUE(RunButton()->isEnabled());
}

TEST_F(GuiOpen, NegativeUnitSystemShowsPu1AndEndsTheProgramWithStatus1)
{
    ModelShape shape;
    shape.unitSystem = -1;
    OpenThroughMenu(WriteModel("units.inp", shape));
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.back(), "Unit Code Out of Range in Input File - PU1\n");
    EXPECT_EQ(endStatuses, std::vector<int>{1});
    EXPECT_FALSE(RunButton()->isEnabled());
    EXPECT_FALSE(OpenAction()->isEnabled());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Tavisk3_0");
}

TEST_F(GuiRun, RunEndsWithFinishedAndTheResultFiles)
{
    const std::string path = WriteModel("small.inp");
    OpenThroughMenu(path);

    // Seen from inside the run (the first SetElapsedTime handles this).
    bool runEnabledDuringRun = true, openEnabledDuringRun = true, running = false;
    QTimer::singleShot(0, dlg.get(), [&] {
        running = dlg->IsRunning();
        runEnabledDuringRun = RunButton()->isEnabled();
        openEnabledDuringRun = OpenAction()->isEnabled();
    });
    RunButton()->click();

    EXPECT_TRUE(running);
    EXPECT_FALSE(runEnabledDuringRun);
    EXPECT_FALSE(openEnabledDuringRun);
    EXPECT_EQ(Text("phaseEdit"), "Finished");
    EXPECT_EQ(Text("stepEdit"), "1");
    EXPECT_GT(dlg->m_runStartTime, 0);
    const std::string result = ReadFile(dir.File("small.f1"));
    EXPECT_TRUE(Contains(result, "Seam Convergence")) << result.substr(0, 200);
    EXPECT_TRUE(Contains(ReadFile(dir.File("small.out")), "Total program running time was"));
    // The run's display groups are off again; the commands are back.
    EXPECT_FALSE(Enabled("seamGroup"));
    EXPECT_FALSE(Enabled("sorGroup"));
    EXPECT_TRUE(RunButton()->isEnabled());
    EXPECT_TRUE(OpenAction()->isEnabled());
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{kSuccess});
    EXPECT_TRUE(endStatuses.empty());
}

TEST_F(GuiRun, RunAgainReadsTheEditedFileFirst)
{
    const std::string path = WriteModel("again.inp");
    OpenThroughMenu(path);
    RunButton()->click();
    ASSERT_EQ(Text("phaseEdit"), "Finished");

    // The user edits the model and runs it again: the echo shows the edit.
    ModelShape edited;
    edited.title = "Edited window test model";
    WriteModel("again.inp", edited);
    std::filesystem::remove(dir.File("again.f1"));
    RunButton()->click();
    EXPECT_EQ(Text("phaseEdit"), "Finished");
    const std::string report = ReadFile(dir.File("again.out"));
    EXPECT_TRUE(Contains(report, "Edited window test model"));
    EXPECT_TRUE(Contains(report, "Total program running time was"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("again.f1")));
    // Reading again is silent when it succeeds.
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{kSuccess});

    // An edit that breaks the file: the run does not start, Run is off.
    ModelShape broken;
    broken.seams = 11;
    WriteModel("again.inp", broken);
    RunButton()->click();
    EXPECT_EQ(dialogs.boxes, (std::vector<std::string>{kSuccess, "Can Only Specify up to 10 Different Seams - RI2b\n",
                                                       kOfo1}));
    EXPECT_FALSE(RunButton()->isEnabled());
    EXPECT_TRUE(OpenAction()->isEnabled());
    EXPECT_TRUE(endStatuses.empty());
}

TEST_F(GuiRun, FatalErrorOfARunShowsItsBoxAndEndsWithItsStatus)
{
    ModelShape shape;
    shape.maxIterations = 1; // the first solve stops at its iteration limit
    OpenThroughMenu(WriteModel("limit.inp", shape));
    RunButton()->click();

    // The error's box, then its detail: how far the solve got, how to allow more.
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0], kSuccess);
    EXPECT_EQ(dialogs.boxes[1], "Maximum Number of Iterations Reached - SOR1\n"
                                "The run was stopped in step 1, seam 1, detail level 3.\n");
    EXPECT_EQ(dialogs.boxes[2].rfind("The largest change in the last sweep was ", 0), 0u) << dialogs.boxes[2];
    EXPECT_NE(dialogs.boxes[2].find("[solver] max_iterations"), std::string::npos) << dialogs.boxes[2];
    EXPECT_EQ(endStatuses, std::vector<int>{1});
    EXPECT_FALSE(RunButton()->isEnabled());
    EXPECT_FALSE(OpenAction()->isEnabled());
    EXPECT_NE(Text("phaseEdit"), "Finished");
}

TEST_F(GuiRun, ClosingTheWindowDuringARunEndsItWithStatusZero)
{
    OpenThroughMenu(WriteModel("closed.inp"));
    // The close reaches the window at the run's first SetElapsedTime.
    QTimer::singleShot(0, dlg.get(), &QWidget::close);
    RunButton()->click();

    EXPECT_EQ(endStatuses, std::vector<int>{0});
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_NE(Text("phaseEdit"), "Finished");
    EXPECT_FALSE(Contains(ReadFile(dir.File("closed.out")), "Total program running time was"));
    // A quit shows no box.
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{kSuccess});
}

// ---- The real program ------------------------------------------------------------

namespace {
struct ChildResult {
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    std::string standardError;
    std::string standardOutput;
};

ChildResult RunGui(const QStringList& arguments, int timeoutMs = 600000)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(TAVISK_GUI_PATH), arguments);
    ChildResult result;
    if (!child.waitForStarted()) return result;
    result.finished = child.waitForFinished(timeoutMs);
    if (!result.finished) {
        child.kill();
        child.waitForFinished();
    }
    result.exitStatus = child.exitStatus();
    result.exitCode = child.exitCode();
    result.standardError = child.readAllStandardError().toStdString();
    result.standardOutput = child.readAllStandardOutput().toStdString();
    return result;
}
} // namespace

TEST(GuiProcess, ClosingTheWindowDuringARunExitsWithStatusZero)
{
    TempDir dir;
    // Two coupled 100 x 100 seams with surface effects: a run of many seconds.
    ModelShape shape;
    shape.n = 100;
    shape.seams = 2;
    shape.surfaceEffects = 1;
    const std::string path = dir.Write("long.inp", ModelText(shape));

    const ChildResult r = RunGui({QString::fromStdString(path), QStringLiteral("--run"), QStringLiteral("--no-boxes"),
                                  QStringLiteral("--close-after-seconds"), QStringLiteral("1.5")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitStatus, QProcess::NormalExit) << r.standardError;
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_TRUE(Contains(r.standardError, kSuccess)) << r.standardError;
    // The run had begun and was cut short by the close.
    const std::string report = ReadFile(dir.File("long.out"));
    EXPECT_TRUE(Contains(report, "Entering SOR - Step 1, Seam 1, Level 3"));
    EXPECT_FALSE(Contains(report, "Total program running time was"));
}

TEST(GuiProcess, FatalErrorOfARunEndsTheProgramWithItsStatus)
{
    TempDir dir;
    ModelShape shape;
    shape.maxIterations = 1;
    const std::string path = dir.Write("limit.inp", ModelText(shape));
    const ChildResult r =
        RunGui({QString::fromStdString(path), QStringLiteral("--run"), QStringLiteral("--no-boxes")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitStatus, QProcess::NormalExit) << r.standardError;
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_TRUE(Contains(r.standardError, "Maximum Number of Iterations Reached - SOR1")) << r.standardError;
}

TEST(GuiProcess, ScreenshotDuringARunSavesThePictureAndEndsTheRun)
{
    TempDir dir;
    const std::string path = dir.Write("shot.inp", ModelText(ModelShape()));
    const std::string picture = dir.File("shot.png");
    const ChildResult r = RunGui({QString::fromStdString(path), QStringLiteral("--run"), QStringLiteral("--no-boxes"),
                                  QStringLiteral("--screenshot"), QString::fromStdString(picture),
                                  QStringLiteral("--screenshot-at-update"), QStringLiteral("3")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), image.height());
    // Taken during the run, which the window's close then ended.
    EXPECT_FALSE(Contains(ReadFile(dir.File("shot.out")), "Total program running time was"));
}

TEST(GuiProcess, HelpNamesTheModelAndTheOptions)
{
    const ChildResult r = RunGui({QStringLiteral("--help")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    for (const char* part : {"MODEL.inp", "--run", "--results", "--no-boxes", "--close-after-seconds", "--screenshot", "--screenshot-at-update"})
        EXPECT_TRUE(Contains(r.standardOutput, part)) << part << "\n" << r.standardOutput;
}
