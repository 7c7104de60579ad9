// The main dialog without a model: its start state, its layout, its menus and
// keys, the About box, and the sixteen progress operations.
#include "gui_fixture.h"

#include "app/gui/about_dlg.h"
#include "core/fatal_error.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <functional>

using WindowStart = WindowFixture;
using WindowProgress = WindowFixture;
using WindowLayout = WindowFixture;

namespace {
const char* const kSorMembers[] = {"sorGroup", "iterationLabel", "iterationEdit", "maxChangeLabel", "maxChangeEdit"};
const char* const kSeamMembers[] = {"seamGroup",          "primarySeamLabel", "primarySeamEdit", "secondarySeamLabel",
                                    "secondarySeamEdit", "detailLevelLabel", "detailLevelEdit"};
const char* const kProjectionMembers[] = {"projectionGroup", "gridlineLabel", "gridlineEdit", "projectionBar"};
} // namespace

TEST_F(WindowStart, WaitsForAnInputFileWithEveryDisplayGroupOff)
{
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Tavisk3_0");
    EXPECT_EQ(Text("phaseEdit"), "Waiting for File->Open");
    EXPECT_FALSE(RunButton()->isEnabled());
    EXPECT_TRUE(Enabled("exitButton"));
    // Run is the default button whenever no other button has the focus.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    Find<QLineEdit>("phaseEdit")->setFocus();
    EXPECT_TRUE(RunButton()->isDefault());
    EXPECT_TRUE(OpenAction()->isEnabled());
    for (const char* name : kSorMembers) EXPECT_FALSE(Enabled(name)) << name;
    for (const char* name : kSeamMembers) EXPECT_FALSE(Enabled(name)) << name;
    for (const char* name : kProjectionMembers) EXPECT_FALSE(Enabled(name)) << name;
    for (const char* name : {"stepEdit", "elapsedEdit", "phaseEdit"}) EXPECT_TRUE(Enabled(name)) << name;

    // The start values of the nine display fields.
    EXPECT_EQ(Text("stepEdit"), "0");
    EXPECT_EQ(Text("elapsedEdit"), "0");
    EXPECT_EQ(Text("primarySeamEdit"), "0");
    EXPECT_EQ(Text("secondarySeamEdit"), "0");
    EXPECT_EQ(Text("detailLevelEdit"), "3");
    EXPECT_EQ(Text("iterationEdit"), "0");
    EXPECT_EQ(Text("maxChangeEdit"), " ");
    EXPECT_EQ(Text("gridlineEdit"), "0");
    auto* bar = Find<QProgressBar>("projectionBar");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(Find<QGroupBox>("projectionGroup")->title().toStdString(), "Stress Projection");
}

TEST_F(WindowStart, MenusOfferOpenWithCtrlOAndTheAboutBox)
{
    auto* menuBar = Find<QMenuBar>("menuBar");
    ASSERT_NE(menuBar, nullptr);
    ASSERT_EQ(menuBar->actions().size(), 4);
    EXPECT_EQ(menuBar->actions()[0]->text().toStdString(), "&File");
    EXPECT_EQ(menuBar->actions()[1]->text().toStdString(), "&Model");
    EXPECT_EQ(menuBar->actions()[2]->text().toStdString(), "&Results");
    EXPECT_EQ(menuBar->actions()[3]->text().toStdString(), "&Help");
    // Nothing to reload or show before a model is open.
    EXPECT_FALSE(Find<QAction>("reloadAction")->isEnabled());
    EXPECT_FALSE(Find<QAction>("modelAction")->isEnabled());
    EXPECT_EQ(OpenAction()->text().toStdString(), "&Open");
    EXPECT_EQ(OpenAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(Find<QAction>("aboutAction")->text().toStdString(), "&About Tavisk...");

    // Ctrl+O, pressed in the window, asks for a file; cancelling changes nothing.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QTest::keyClick(dlg.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs.chooseCalls, 1);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Tavisk3_0");
    EXPECT_FALSE(RunButton()->isEnabled());

    Find<QAction>("aboutAction")->trigger();
    EXPECT_EQ(dialogs.aboutCalls, 1);
}

// File > Threads: every core unless the user picks a count; one choice at a
// time.
TEST_F(WindowStart, ThreadsMenuChoosesTheThreadCountOfARun)
{
    auto* all = Find<QAction>("threadsAction0");
    auto* one = Find<QAction>("threadsAction1");
    ASSERT_NE(all, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(dlg->Threads(), 0);
    one->trigger();
    EXPECT_TRUE(one->isChecked());
    EXPECT_FALSE(all->isChecked());
    EXPECT_EQ(dlg->Threads(), 1);
    all->trigger();
    EXPECT_FALSE(one->isChecked());
    EXPECT_EQ(dlg->Threads(), 0);
}

TEST_F(WindowStart, ExitEscapeAndTheCloseBoxCloseTheWindow)
{
    const std::vector<std::pair<const char*, std::function<void(CTavDlg&)>>> ways = {
        {"Exit button", [](CTavDlg& d) { d.findChild<QPushButton*>(QStringLiteral("exitButton"))->click(); }},
        {"Escape", [](CTavDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](CTavDlg& d) { d.close(); }},
    };
    for (const auto& [what, close] : ways) {
        CModelDat m;
        CTavDlg d(m, dialogs);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d)) << what;
        EXPECT_FALSE(d.QuitRequested()) << what;
        close(d);
        EXPECT_FALSE(d.isVisible()) << what;
        EXPECT_TRUE(d.QuitRequested()) << what;
    }
}

TEST_F(WindowLayout, EveryTextFitsItsPlaceInsideTheWindow)
{
    const QRect body = Find<QWidget>("body")->rect();
    for (QLabel* label : dlg->findChildren<QLabel*>()) {
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
        EXPECT_LE(metrics.height(), label->height()) << label->text().toStdString();
    }
    for (QGroupBox* group : dlg->findChildren<QGroupBox*>()) {
        const QFontMetrics metrics(group->font());
        EXPECT_LE(metrics.horizontalAdvance(group->title()) + 2 * metrics.averageCharWidth(), group->width())
            << group->title().toStdString();
    }
    auto* projection = Find<QGroupBox>("projectionGroup");
    const QFontMetrics groupMetrics(projection->font());
    EXPECT_LE(groupMetrics.horizontalAdvance(QStringLiteral("Displacement Projection")) +
                  2 * groupMetrics.averageCharWidth(),
              projection->width());
    // The widest change text is seen whole in its box.
    auto* change = Find<QLineEdit>("maxChangeEdit");
    EXPECT_LT(QFontMetrics(change->font()).horizontalAdvance(QStringLiteral("   -0.000123400")), change->width() - 8);
    for (QWidget* w : Find<QWidget>("body")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(body.contains(w->geometry())) << w->objectName().toStdString();

    // Left-to-right and top-to-bottom order of the main blocks.
    auto geometry = [&](const char* name) { return Find<QWidget>(name)->geometry(); };
    EXPECT_LT(geometry("overallGroup").right(), geometry("seamGroup").left());
    EXPECT_LT(geometry("sorGroup").right(), geometry("projectionGroup").left());
    EXPECT_LT(geometry("overallGroup").bottom(), geometry("sorGroup").top());
    EXPECT_LT(geometry("runButton").bottom(), geometry("exitButton").top());
    EXPECT_TRUE(geometry("projectionGroup").contains(geometry("projectionBar")));
    EXPECT_TRUE(geometry("sorGroup").contains(geometry("maxChangeEdit")));
    EXPECT_TRUE(geometry("seamGroup").contains(geometry("detailLevelEdit")));
}

TEST(WindowAbout, ShowsVersionRightsAndIconAndClosesWithOk)
{
    CAboutDlg about;
    about.show();
    auto label = [&](const char* name) { return about.findChild<QLabel*>(QString::fromLatin1(name)); };
    ASSERT_NE(label("versionLabel"), nullptr);
    ASSERT_NE(label("rightsLabel"), nullptr);
    ASSERT_NE(label("iconLabel"), nullptr);
    EXPECT_EQ(label("versionLabel")->text().toStdString(), "Tavisk Version 3.0.1");
    EXPECT_NE(label("rightsLabel")->text().indexOf(QStringLiteral("Copyright")), -1);
    EXPECT_FALSE(label("iconLabel")->pixmap().isNull());
    for (const char* name : {"versionLabel", "rightsLabel"}) {
        const QFontMetrics metrics(label(name)->font());
        EXPECT_LE(metrics.horizontalAdvance(label(name)->text()), label(name)->width()) << name;
    }
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("okButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    ok->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(WindowProgress, EachOperationWritesItsControl)
{
    struct Case {
        const char* what;
        std::function<void(CTavDlg&)> call;
        const char* edit;
        const char* text;
    };
    const Case cases[] = {
        {"SetPhaseText", [](CTavDlg& d) { d.SetPhaseText("Calculating Seam 2 Displacements"); }, "phaseEdit",
         "Calculating Seam 2 Displacements"},
        {"SetStep", [](CTavDlg& d) { d.SetStep(12); }, "stepEdit", "12"},
        {"SetPrimarySeam", [](CTavDlg& d) { d.SetPrimarySeam(3); }, "primarySeamEdit", "3"},
        {"SetSecondarySeam", [](CTavDlg& d) { d.SetSecondarySeam(2); }, "secondarySeamEdit", "2"},
        {"SetDetailLevel", [](CTavDlg& d) { d.SetDetailLevel(1); }, "detailLevelEdit", "1"},
        {"SetIteration count", [](CTavDlg& d) { d.SetIteration(250, 0.0001234f); }, "iterationEdit", " 250"},
        {"SetIteration change", [](CTavDlg& d) { d.SetIteration(250, 0.0001234f); }, "maxChangeEdit",
         "    0.000123400"},
        {"SetIteration negative change", [](CTavDlg& d) { d.SetIteration(3, -1.5f); }, "maxChangeEdit",
         "   -1.500000000"},
        // A change of 1e8 or more needs more than the 19 characters shown.
        {"SetIteration huge change", [](CTavDlg& d) { d.SetIteration(7, 1.0e9f); }, "maxChangeEdit",
         "1000000000.00000000"},
        {"SetElapsedTime", [](CTavDlg& d) { d.SetElapsedTime(1234567890123LL); }, "elapsedEdit", "1234567890123"},
        {"SetGridline", [](CTavDlg& d) { d.SetGridline(7, 35); }, "gridlineEdit", "7"},
    };
    for (const Case& c : cases) {
        c.call(*dlg);
        EXPECT_EQ(Text(c.edit), c.text) << c.what;
    }
    EXPECT_EQ(Find<QProgressBar>("projectionBar")->value(), 35);
    // None of them is a quit.
    EXPECT_TRUE(endStatuses.empty());
}

TEST_F(WindowProgress, SecondarySeamZeroGreysItsLabelAndBox)
{
    dlg->BeginSeamDisplay();
    dlg->SetSecondarySeam(0);
    EXPECT_EQ(Text("secondarySeamEdit"), "0");
    EXPECT_FALSE(Enabled("secondarySeamEdit"));
    EXPECT_FALSE(Enabled("secondarySeamLabel"));
    EXPECT_TRUE(Enabled("primarySeamEdit"));

    dlg->SetSecondarySeam(4);
    EXPECT_EQ(Text("secondarySeamEdit"), "4");
    EXPECT_TRUE(Enabled("secondarySeamEdit"));
    EXPECT_TRUE(Enabled("secondarySeamLabel"));

    // The next step's BeginSeamDisplay turns the whole group on again.
    dlg->SetSecondarySeam(0);
    dlg->BeginSeamDisplay();
    EXPECT_TRUE(Enabled("secondarySeamEdit"));
    EXPECT_TRUE(Enabled("secondarySeamLabel"));
}

TEST_F(WindowProgress, BeginAndEndSwitchTheirGroupsAndResetTheirValues)
{
    dlg->SetStep(5);
    dlg->SetIteration(250, 0.5f);
    dlg->BeginSORDisplay();
    for (const char* name : kSorMembers) EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_EQ(Text("iterationEdit"), "1");
    EXPECT_EQ(Text("maxChangeEdit"), " ");
    EXPECT_EQ(Text("stepEdit"), "5");
    dlg->EndSORDisplay();
    for (const char* name : kSorMembers) EXPECT_FALSE(Enabled(name)) << name;

    dlg->SetPrimarySeam(4);
    dlg->SetSecondarySeam(2);
    dlg->SetDetailLevel(0);
    dlg->BeginSeamDisplay();
    for (const char* name : kSeamMembers) EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_EQ(Text("primarySeamEdit"), "0");
    EXPECT_EQ(Text("secondarySeamEdit"), "0");
    EXPECT_EQ(Text("detailLevelEdit"), "3");
    dlg->EndRunDisplay();
    for (const char* name : kSeamMembers) EXPECT_FALSE(Enabled(name)) << name;

    dlg->SetGridline(9, 90);
    dlg->BeginProjectionDisplay();
    for (const char* name : kProjectionMembers) EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_EQ(Find<QProgressBar>("projectionBar")->value(), 10);
    EXPECT_EQ(Text("gridlineEdit"), "0");
    // A projection over 40 rows: the first row puts the bar at 2.
    dlg->SetGridline(1, (100 * 1) / 40);
    EXPECT_EQ(Find<QProgressBar>("projectionBar")->value(), 2);
    dlg->ShowDisplacementProjection();
    EXPECT_EQ(Find<QGroupBox>("projectionGroup")->title().toStdString(), "Displacement Projection");
    dlg->ShowStressProjection();
    EXPECT_EQ(Find<QGroupBox>("projectionGroup")->title().toStdString(), "Stress Projection");
    dlg->EndProjectionDisplay();
    for (const char* name : kProjectionMembers) EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(WindowProgress, ElapsedTimeServicesTheWindowAndQuitsOnceItWasClosed)
{
    // Pending events are handled inside SetElapsedTime.
    bool handled = false;
    QTimer::singleShot(0, dlg.get(), [&] { handled = true; });
    EXPECT_EQ(dlg->SetElapsedTime(5), 1);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Text("elapsedEdit"), "5");

    // A close queued behind another event: both are handled, then the quit.
    bool before = false;
    QTimer::singleShot(0, dlg.get(), [&] { before = true; });
    QTimer::singleShot(0, dlg.get(), &QWidget::close);
    try {
        dlg->SetElapsedTime(42);
        ADD_FAILURE() << "SetElapsedTime did not quit";
    } catch (const FatalError& error) {
        EXPECT_TRUE(error.IsQuit());
        EXPECT_EQ(error.Status(), 0);
    }
    EXPECT_TRUE(before);
    EXPECT_EQ(Text("elapsedEdit"), "42");
    EXPECT_FALSE(dlg->isVisible());
}
