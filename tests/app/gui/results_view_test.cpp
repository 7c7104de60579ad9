// The results view: opened from Results > Maps... after a run, the maps of the
// run's result files with their selectors, the value under the mouse pointer,
// Save PNG..., and what it shows for result files it cannot read.
#include "support/vouch.h"
#include "gui_fixture.h"

#include "app/gui/results_view.h"
#include "results/result_file.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using GuiResults = WindowFixture;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FiveDigits(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.5g", value);
    return buffer;
}

// Waits until the view shows the picture of its latest request.
bool WaitIdle(CResultsView* view) { return QTest::qWaitFor([view] { return view->IsIdle(); }, 60000); }

void MovePointer(QWidget* widget, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void Choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
}

} // namespace

class GuiResultsView : public WindowFixture {
protected:
    std::string path;
    CResultsView* view = nullptr;

    // Opens and runs `shape`, then opens the results view and waits for its map.
    void RunAndOpenView(const ModelShape& shape = ModelShape())
    {
        path = WriteModel("panel.inp", shape);
        OpenThroughMenu(path);
        RunButton()->click();
        ASSERT_EQ(Text("phaseEdit"), "Finished");
        Find<QAction>("resultsAction")->trigger();
        view = dlg->findChild<CResultsView*>(QStringLiteral("resultsView"));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        ASSERT_TRUE(WaitIdle(view));
    }
    template <class T>
    T* InView(const char* name) const
    {
        T* w = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string PointerText() const { return InView<QLabel>("pointerLabel")->text().toStdString(); }
};

TEST_F(GuiResultsView, ShowsTheValueOfTheElementUnderThePointer)
{
    RunAndOpenView();
    // At first the total vertical stress of the last step.
    ASSERT_TRUE(view->CurrentMap());
    EXPECT_EQ(view->CurrentMap()->columns, std::vector<std::string>{"Total Vertical Stress"});
    auto* columns = InView<QComboBox>("columnCombo");
    auto* steps = InView<QComboBox>("stepCombo");
    EXPECT_EQ(columns->currentText().toStdString(), "Total Vertical Stress");
    EXPECT_EQ(InView<QComboBox>("seamCombo")->count(), 1);
    EXPECT_EQ(steps->count(), 1);
    EXPECT_EQ(steps->currentText().toStdString(), "1");

    const ResultFile file = ResultFile::Open(dir.File("panel.f1"));
    EXPECT_EQ(columns->count(), file.Columns() + 1);
    const int stress = file.FindColumn("Total Vertical Stress");
    CMapWidget* map = view->MapWidget();

    // 10 x 10 elements of 1 m from the origin; x and y of 3..6 are mined out.
    const struct {
        int x, y;
        bool mined;
    } cells[] = {{2, 7, false}, {9, 1, false}, {4, 5, true}};
    const MapMapping& mapping = view->CurrentMap()->rendered.mapping;
    for (const auto& c : cells) {
        const QPointF centre = mapping.Geometry(0).CellCentre(c.x, c.y);
        MovePointer(map, map->ImageToWidget(centre));
        const std::string text = PointerText();
        const double value = file.Value(1, stress, c.x, c.y);
        // The model is in metres and pascals (unit system 2); stresses of
        // millions of pascals are shown in MPa.
        ASSERT_EQ(file.Units()[static_cast<std::size_t>(stress)], "Pa");
        const std::string expected = "Total Vertical Stress: " + FiveDigits(value * 1e-6) + " MPa at element (" +
                                     std::to_string(c.x) + ", " + std::to_string(c.y) + "), x = " +
                                     std::to_string(c.x - 1) + ".5 m, y = " + std::to_string(c.y - 1) + ".5 m";
        EXPECT_TRUE(Contains(text, expected)) << text << "\nexpected: " << expected;
        EXPECT_EQ(Contains(text, "mined out"), c.mined) << text;
    }
    // Off the grid: no element.
    MovePointer(map, QPointF(1, 1));
    EXPECT_FALSE(Contains(PointerText(), "at element")) << PointerText();
    EXPECT_TRUE(Contains(PointerText(), "point at the map")) << PointerText();

    // A larger window: the map is drawn again at the new size.
    const QSize before = view->CurrentMap()->rendered.image.size();
    view->resize(view->width() + 200, view->height() + 100);
    ASSERT_TRUE(WaitIdle(view));
    EXPECT_EQ(view->CurrentMap()->rendered.image.size(), map->size());
    EXPECT_NE(view->CurrentMap()->rendered.image.size(), before);

    // The first three columns in a narrow window: drawn larger than their
    // place and shown scaled down; the pointer still finds its element.
    Choose(columns, QStringLiteral("First three columns"));
    view->resize(700, 500);
    ASSERT_TRUE(WaitIdle(view));
    ASSERT_TRUE(view->CurrentMap());
    ASSERT_GT(view->CurrentMap()->rendered.image.width(), map->width());
    const MapMapping& three = view->CurrentMap()->rendered.mapping;
    ASSERT_EQ(three.Panels(), 3);
    for (int panel = 0; panel < 3; ++panel) {
        MovePointer(map, map->ImageToWidget(three.Geometry(panel).CellCentre(8, 2)));
        const double value = file.Value(1, panel, 8, 2);
        const std::string name = file.ColumnNames()[static_cast<std::size_t>(panel)];
        // The convergence in metres, the two stresses in MPa.
        const std::string shown = panel == 0 ? FiveDigits(value) + " m" : FiveDigits(value * 1e-6) + " MPa";
        EXPECT_TRUE(Contains(PointerText(), name + ": " + shown + " ")) << PointerText();
        EXPECT_TRUE(Contains(PointerText(), "at element (8, 2)")) << PointerText();
    }
}

TEST_F(GuiResultsView, SavePngWritesThePictureOnDisplay)
{
    RunAndOpenView();
    auto* save = InView<QPushButton>("savePngButton");
    ASSERT_TRUE(save->isEnabled());

    // Cancelled: nothing written.
    save->click();
    const std::string suggested = dir.File("panel_seam1_step1_total-vertical-stress.png");
    EXPECT_EQ(dialogs.lastSuggestedSave.toStdString(), suggested);
    EXPECT_FALSE(std::filesystem::exists(suggested));

    dialogs.saveFiles.push_back(QString::fromStdString(dir.File("saved.png")));
    save->click();
    const QImage saved(QString::fromStdString(dir.File("saved.png")));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), view->CurrentMap()->rendered.image.size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              view->CurrentMap()->rendered.image.convertToFormat(QImage::Format_RGB32));

    // A file that cannot be written: a message box, not a silent failure.
    dialogs.saveFiles.push_back(QString::fromStdString(dir.File("no/such/folder/map.png")));
    save->click();
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_TRUE(Contains(dialogs.boxes.back(), "The map could not be saved")) << dialogs.boxes.back();
}

TEST_F(GuiResultsView, SeamSelectorAndAResultFileItCannotRead)
{
    ModelShape shape;
    shape.seams = 2;
    RunAndOpenView(shape);
    auto* seams = InView<QComboBox>("seamCombo");
    ASSERT_EQ(seams->count(), 2);
    Choose(seams, QStringLiteral("2"));
    ASSERT_TRUE(WaitIdle(view));
    ASSERT_TRUE(view->CurrentMap());
    EXPECT_EQ(view->CurrentMap()->seam, 2);

    // The second seam's file cut short (a view opened anew reads it again).
    const std::string f2 = ReadFile(dir.File("panel.f2"));
    dir.Write("panel.f2", f2.substr(0, f2.size() / 2));
    VouchForResults(dir.File("panel.inp")); // so that the reader's own refusal is what is seen
    view->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dlg->ResultsView() == nullptr; }));
    Find<QAction>("resultsAction")->trigger();
    view = dlg->ResultsView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitIdle(view));
    EXPECT_TRUE(view->CurrentMap()); // seam 1 is fine
    Choose(InView<QComboBox>("seamCombo"), QStringLiteral("2"));
    ASSERT_TRUE(WaitIdle(view));
    EXPECT_FALSE(view->CurrentMap());
    EXPECT_TRUE(Contains(view->MapWidget()->Message().toStdString(), "is truncated"))
        << view->MapWidget()->Message().toStdString();
    EXPECT_FALSE(InView<QPushButton>("savePngButton")->isEnabled());
    // Back to a seam that can be read.
    Choose(InView<QComboBox>("seamCombo"), QStringLiteral("1"));
    ASSERT_TRUE(WaitIdle(view));
    EXPECT_TRUE(view->CurrentMap());
    EXPECT_TRUE(InView<QPushButton>("savePngButton")->isEnabled());
}

TEST_F(GuiResults, MapsAreOfferedWhenTheOpenModelHasResultsAndNotDuringARun)
{
    QAction* results = Find<QAction>("resultsAction");
    EXPECT_FALSE(results->isEnabled());
    const std::string path = WriteModel("panel.inp");
    OpenThroughMenu(path);
    EXPECT_FALSE(results->isEnabled()) << "not run yet";

    bool enabledDuringRun = true;
    QTimer::singleShot(0, dlg.get(), [&] { enabledDuringRun = results->isEnabled(); });
    RunButton()->click();
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(results->isEnabled());
    results->trigger();
    ASSERT_NE(dlg->ResultsView(), nullptr);
    ASSERT_TRUE(WaitIdle(dlg->ResultsView()));

    // Running again closes the view: the run writes its files anew.
    RunButton()->click();
    ASSERT_EQ(Text("phaseEdit"), "Finished");
    EXPECT_EQ(dlg->ResultsView(), nullptr);
    EXPECT_TRUE(results->isEnabled());

    // Opening the model again later: the results of the earlier run can be seen.
    OpenThroughMenu(path);
    EXPECT_TRUE(results->isEnabled());
    // Another model without results.
    OpenThroughMenu(WriteModel("other.inp"));
    EXPECT_FALSE(results->isEnabled());
    // A model whose result file went away after Open: a box, and no view.
    OpenThroughMenu(path);
    std::filesystem::remove(dir.File("panel.f1"));
    results->trigger();
    EXPECT_EQ(dlg->ResultsView(), nullptr);
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_TRUE(Contains(dialogs.boxes.back(), "No results to show")) << dialogs.boxes.back();
    EXPECT_FALSE(results->isEnabled());
}

// The real program: --results opens the view after the run, and --screenshot
// then saves a picture of the view with its map.
TEST(GuiProcessResults, ScreenshotOfTheResultsViewAfterARun)
{
    TempDir dir;
    const std::string path = dir.Write("shot.inp", ModelText(ModelShape()));
    const std::string picture = dir.File("view.png");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(TAVISK_GUI_PATH),
                {QString::fromStdString(path), QStringLiteral("--run"), QStringLiteral("--results"),
                 QStringLiteral("--no-boxes"), QStringLiteral("--screenshot"), QString::fromStdString(picture)});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(Contains(ReadFile(dir.File("shot.out")), "Total program running time was"));
    const QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    // The map's colours, not the grey controls of the main window (0.1 % of
    // its picture): 2 % of the picture or more in strong colours.
    long colourful = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            colourful += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
        }
    EXPECT_GT(colourful * 50, static_cast<long>(image.width()) * image.height()) << colourful;
}
