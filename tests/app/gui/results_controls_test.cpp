// The results view's controls for step differences, off-seam planes and
// pillar labels draw the same pictures as `tavisk plot --difference`,
// `--plane` and `--pillars` at the same size.
#include "build/build_fixture.h"
#include "gui_fixture.h"

#include "app/gui/results_view.h"
#include "app/render/plot_command.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QTest>

#include <sstream>
#include <string>

namespace {

// A 20 x 20 grid of 1 m elements: step 1 mines a ring of entries around a
// 4 x 4 pillar, step 2 widens the entries to the east; one off-seam plane
// 20 m above the seam; safety factors on.
std::string Description()
{
    return buildtest::MetricHead("window design answers") + R"([[material]]
name = "coal"
law = "strain-softening coal"
peak_stress = 12
peak_strain = 0.004
residual_stress = 3
residual_strain = 0.012
poissons_ratio = 0.3
[grid]
element = 1
size = [20, 20]
[[seam]]
name = "main"
depth = 200
thickness = 2
fill = "coal"
[options]
safety_factors = true
off_seam = { elevations = [-180], block = 2, size = [10, 10], origin = [0, 0] }
[[step]]
  [[step.change]]
  rectangle = { x = [6, 14], y = [6, 14] }
  [[step.change]]
  rectangle = { x = [8, 12], y = [8, 12] }
  to = "coal"
[[step]]
  [[step.change]]
  rectangle = { x = [14, 16], y = [6, 14] }
)";
}

void Choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
}

} // namespace

class GuiResultsControls : public WindowFixture {
protected:
    CResultsView* view = nullptr;
    std::string input;

    void SetUp() override
    {
        WindowFixture::SetUp();
        OpenThroughMenu(dir.Write("design.toml", Description()));
        input = dir.File("design.inp");
        ASSERT_EQ(model.m_inputPath, input);
        RunButton()->click();
        ASSERT_EQ(Text("phaseEdit"), "Finished");
        Find<QAction>("resultsAction")->trigger();
        view = dlg->ResultsView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(Idle());
    }
    bool Idle() const
    {
        return QTest::qWaitFor([this] { return view->IsIdle(); }, 60000);
    }
    template <class T>
    T* InView(const char* name) const
    {
        T* w = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The command line's picture of `options` at the size of the view's map.
    QImage CommandPicture(PlotOptions options) const
    {
        const QImage& shown = view->CurrentMap()->rendered.image;
        options.modelPath = input;
        options.width = shown.width();
        options.height = shown.height();
        options.outputPath = dir.File("command.png");
        std::ostringstream out, err;
        EXPECT_EQ(RunPlotCommand(options, out, err), 0) << err.str();
        return QImage(QString::fromStdString(options.outputPath));
    }
};

TEST_F(GuiResultsControls, DifferencePlaneAndPillarLabelsMatchThePlotCommand)
{
    auto* grid = InView<QComboBox>("seamCombo");
    auto* steps = InView<QComboBox>("stepCombo");
    auto* columns = InView<QComboBox>("columnCombo");
    auto* from = InView<QComboBox>("differenceCombo");
    auto* pillars = InView<QCheckBox>("pillarCheck");
    ASSERT_EQ(grid->count(), 2); // seam 1 and plane 1
    ASSERT_EQ(steps->count(), 2);

    const struct {
        const char* what;
        void (*choose)(QComboBox*, QComboBox*, QComboBox*, QComboBox*, QCheckBox*);
        PlotOptions options;
    } cases[] = {
        {"stress change from step 1 to 2",
         [](QComboBox*, QComboBox* s, QComboBox* c, QComboBox* f, QCheckBox*) {
             Choose(s, "2");
             Choose(c, "Total Vertical Stress");
             Choose(f, "step 1");
         },
         [] {
             PlotOptions o;
             o.step = 2;
             o.column = "Total Vertical Stress";
             o.differenceFrom = 1;
             return o;
         }()},
        {"pillar labels on the stress of step 1",
         [](QComboBox*, QComboBox* s, QComboBox*, QComboBox* f, QCheckBox* p) {
             Choose(f, "none");
             Choose(s, "1");
             p->setChecked(true);
         },
         [] {
             PlotOptions o;
             o.step = 1;
             o.column = "Total Vertical Stress";
             o.pillarLabels = true;
             return o;
         }()},
        {"off-seam plane 1 at step 2",
         [](QComboBox* g, QComboBox* s, QComboBox*, QComboBox*, QCheckBox*) {
             Choose(s, "2");
             Choose(g, "Plane 1");
         },
         [] {
             PlotOptions o;
             o.step = 2;
             o.plane = 1;
             o.column = "Off-seam Displacement";
             return o;
         }()},
        {"change of the plane's displacement",
         [](QComboBox*, QComboBox*, QComboBox*, QComboBox* f, QCheckBox*) { Choose(f, "step 1"); },
         [] {
             PlotOptions o;
             o.step = 2;
             o.plane = 1;
             o.column = "Off-seam Displacement";
             o.differenceFrom = 1;
             return o;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.choose(grid, steps, columns, from, pillars);
        ASSERT_TRUE(Idle());
        ASSERT_TRUE(view->CurrentMap()) << InView<CMapWidget>("mapWidget")->Message().toStdString();
        const QImage shown = view->CurrentMap()->rendered.image.convertToFormat(QImage::Format_ARGB32);
        const QImage command = CommandPicture(c.options).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(command.size(), shown.size());
        EXPECT_TRUE(command == shown);
    }
    // Planes have no pillars, and three columns no difference.
    EXPECT_FALSE(pillars->isEnabled());
    Choose(grid, "1");
    EXPECT_TRUE(pillars->isEnabled());
    // The labels are really drawn: the pillar's map without them differs.
    Choose(steps, "1");
    Choose(from, "none");
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(pillars->isChecked());
    const QImage labelled = view->CurrentMap()->rendered.image;
    pillars->setChecked(false);
    ASSERT_TRUE(Idle());
    EXPECT_NE(view->CurrentMap()->rendered.image, labelled);
    Choose(columns, "First three columns");
    EXPECT_FALSE(from->isEnabled());
    EXPECT_EQ(from->currentData().toInt(), 0);
}

TEST_F(GuiResultsControls, ReloadKeepsTheChosenMap)
{
    Choose(InView<QComboBox>("stepCombo"), "1");
    Choose(InView<QComboBox>("differenceCombo"), "step 2");
    ASSERT_TRUE(Idle());
    const MapChoice before = view->Choice();
    Find<QAction>("reloadAction")->trigger();
    view = dlg->ResultsView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(view->Choice() == before);
    ASSERT_TRUE(view->CurrentMap());
    EXPECT_EQ(view->CurrentMap()->step, 1);
}
