// Model descriptions in the window: File > Open builds them, the Model view
// shows the material map of every seam and step before any run, and File >
// Reload rebuilds a description that changed on disk.
#include "build/build_fixture.h"
#include "gui_fixture.h"

#include "app/gui/model_view.h"
#include "build/build_model.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <filesystem>
#include <string>

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A 20 x 20 grid of 1 m elements, one seam of coal (code A, with a gob
// material B); step 1 mines the rectangle `first`, step 2 turns x 3..5 of
// it to gob and mines y 15..17 along the whole grid.
// The boxes shown, but one that holds only the warnings on the grid edges'
// effect: these small grids have their workings next to the edges, which the
// builder's edge tests check on their own.
std::vector<std::string> WithoutEdgeWarningBoxes(const std::vector<std::string>& boxes)
{
    std::vector<std::string> out;
    for (const std::string& box : boxes) {
        bool onlyEdges = box.rfind("The description was built with warnings:", 0) == 0;
        for (std::size_t at = box.find("Warning:"); onlyEdges && at != std::string::npos; at = box.find("Warning:", at + 1))
            onlyEdges = box.substr(at, box.find('\n', at) - at).find(" edge of the grid ") != std::string::npos;
        if (!onlyEdges) out.push_back(box);
    }
    return out;
}

std::string Description(const std::string& first = "x = [2, 8], y = [4, 10]", const std::string& extra = "")
{
    return buildtest::MetricHead("window description") + R"([[material]]
name = "coal"
law = "strain-softening coal"
peak_stress = 30
peak_strain = 0.01
residual_stress = 10
residual_strain = 0.03
poissons_ratio = 0.3
[[material]]
name = "gob"
law = "linear-elastic gob"
elastic_modulus = 500
shear_modulus = 200
gob_height_factor = 1
[grid]
element = 1
size = [20, 20]
)" + extra + R"(
[[seam]]
name = "main"
depth = 200
thickness = 2
fill = "coal"
[[step]]
name = "first cut"
  [[step.change]]
  rectangle = { )" + first + R"( }
[[step]]
name = "gob and heading"
  [[step.change]]
  rectangle = { x = [2, 5], y = [4, 10] }
  to = "gob"
  [[step.change]]
  rectangle = { x = [0, 20], y = [14, 17] }
)";
}

void MovePointer(QWidget* widget, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

class GuiModelView : public WindowFixture {
protected:
    CModelView* View() const { return dlg->ModelView(); }

    // Every element's colour in the view's picture is its material's colour
    // in the builder's codes of that step.
    void ExpectShowsBuiltCodes(const tavisk::build::BuiltModel& built, int step)
    {
        ASSERT_NE(View(), nullptr);
        ASSERT_EQ(View()->Step(), step);
        const tavisk::build::CodeGrid& codes = built.codes.at(static_cast<std::size_t>(step - 1)).at(0);
        const RenderedCodeMap& map = View()->CurrentMap();
        for (int x = 1; x <= codes.NX(); ++x)
            for (int y = 1; y <= codes.NY(); ++y)
                ASSERT_EQ(map.image.pixel(map.geometry.CellCentrePixel(x, y)), CodeColour(codes.At(x, y)))
                    << "step " << step << " element (" << x << ", " << y << ")";
    }
    std::string PointerAt(int x, int y) const
    {
        const QPointF centre = View()->CurrentMap().geometry.CellCentre(x, y);
        MovePointer(View()->MapWidget(), View()->MapWidget()->ImageToWidget(centre));
        return View()->PointerText().toStdString();
    }
};

TEST_F(GuiModelView, OpenedDescriptionIsBuiltAndItsMaterialsShownUnderThePointer)
{
    const std::string path = dir.Write("layout.toml", Description());
    OpenThroughMenu(path);

    // Built next to the description and read like any input file.
    EXPECT_EQ(WithoutEdgeWarningBoxes(dialogs.boxes), std::vector<std::string>{"The Input File was Successfully Read"});
    EXPECT_TRUE(std::filesystem::exists(dir.File("layout.inp")));
    EXPECT_EQ(model.m_inputPath, dir.File("layout.inp"));
    EXPECT_EQ(dlg->SourcePath().toStdString(), path);
    EXPECT_TRUE(RunButton()->isEnabled());
    EXPECT_TRUE(Find<QAction>("reloadAction")->isEnabled());

    // The Model view opens with it, at the last step, with the build's summary.
    ASSERT_NE(View(), nullptr);
    EXPECT_TRUE(View()->isVisible());
    const std::string log = View()->LogText().toStdString();
    EXPECT_TRUE(Contains(log, "Wrote " + dir.File("layout.inp"))) << log;
    EXPECT_TRUE(Contains(log, "gob")) << log;
    const tavisk::build::BuiltModel built = tavisk::build::BuildModel(path);
    ExpectShowsBuiltCodes(built, 2);
    View()->findChild<QComboBox*>(QStringLiteral("stepCombo"))->setCurrentIndex(0);
    ExpectShowsBuiltCodes(built, 1);

    // Element (x, y) has its centre at (x - 0.5, y - 0.5) m.
    const struct {
        int x, y, step;
        const char* material;
    } cells[] = {{4, 6, 1, "mined out (code 1)"}, {4, 6, 2, "gob (linear elastic gob) (code B)"},
                 {12, 6, 2, "coal (strain softening coal) (code A)"}, {12, 16, 2, "mined out (code 1)"}};
    for (const auto& c : cells) {
        View()->Choose(1, c.step);
        const std::string text = PointerAt(c.x, c.y);
        const std::string expected = "Element (" + std::to_string(c.x) + ", " + std::to_string(c.y) + "), x = " +
                                     std::to_string(c.x - 1) + ".5 m, y = " + std::to_string(c.y - 1) + ".5 m: " +
                                     c.material;
        EXPECT_EQ(text, expected);
    }
    // Off the grid: no element.
    MovePointer(View()->MapWidget(), QPointF(1, 1));
    EXPECT_FALSE(Contains(View()->PointerText().toStdString(), "Element")) << View()->PointerText().toStdString();
}

TEST_F(GuiModelView, DescriptionWithAnErrorNamesItsLineAndOpensNothing)
{
    const std::string bad = dir.Write("bad.toml", Description("x = [2, 8], y = [4, 10]", "colour = \"red\"\n"));
    OpenThroughMenu(bad);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The unknown key is on line 27 of the description.
    EXPECT_TRUE(Contains(dialogs.boxes[0], bad + ":27:")) << dialogs.boxes[0];
    EXPECT_TRUE(Contains(dialogs.boxes[0], "colour")) << dialogs.boxes[0];
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.inp")));
    EXPECT_FALSE(RunButton()->isEnabled());
    EXPECT_EQ(View(), nullptr);
    EXPECT_FALSE(Find<QAction>("modelAction")->isEnabled());
    EXPECT_EQ(Text("phaseEdit"), "Waiting for File->Open");

    // With a model open, a description that cannot be built leaves it open.
    const std::string good = dir.Write("good.toml", Description());
    OpenThroughMenu(good);
    ASSERT_NE(View(), nullptr);
    dialogs.boxes.clear();
    OpenThroughMenu(bad);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(Contains(dialogs.boxes[0], bad + ":27:")) << dialogs.boxes[0];
    EXPECT_TRUE(RunButton()->isEnabled());
    EXPECT_EQ(model.m_inputPath, dir.File("good.inp"));
    EXPECT_EQ(dlg->SourcePath().toStdString(), good);
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->CurrentCodes().nx, 20);
}

TEST_F(GuiModelView, ReloadRebuildsTheChangedDescriptionOnTheSameSeamAndStep)
{
    const std::string path = dir.Write("layout.toml", Description());
    OpenThroughMenu(path);
    ASSERT_NE(View(), nullptr);
    View()->Choose(1, 1);
    EXPECT_EQ(View()->CurrentCodes().At(12, 6), 'A');

    // The first cut is lengthened to x = 14 on disk.
    dir.Write("layout.toml", Description("x = [2, 14], y = [4, 10]"));
    dialogs.boxes.clear();
    Find<QAction>("reloadAction")->trigger();
    EXPECT_EQ(WithoutEdgeWarningBoxes(dialogs.boxes), std::vector<std::string>{"The Input File was Successfully Read"});
    EXPECT_EQ(dialogs.chooseCalls, 1); // no file was asked for
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->Step(), 1);
    ExpectShowsBuiltCodes(tavisk::build::BuildModel(path), 1);
    EXPECT_EQ(View()->CurrentCodes().At(12, 6), '1');
    EXPECT_TRUE(Contains(PointerAt(12, 6), "mined out"));

    // An error on disk: the box names it, the model built before stays.
    dir.Write("layout.toml", Description("x = [2, 14], y = [4, 10]", "colour = 1\n"));
    dialogs.boxes.clear();
    Find<QAction>("reloadAction")->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(Contains(dialogs.boxes[0], path + ":27:")) << dialogs.boxes[0];
    EXPECT_TRUE(RunButton()->isEnabled());
    EXPECT_EQ(View()->CurrentCodes().At(12, 6), '1');
}

TEST_F(GuiModelView, InputFilesHaveAModelViewAndReloadRereadsThem)
{
    OpenThroughMenu(WriteModel("panel.inp"));
    // An input file opens no view by itself; Model > Material Map... does.
    EXPECT_EQ(View(), nullptr);
    Find<QAction>("modelAction")->trigger();
    ASSERT_NE(View(), nullptr);
    EXPECT_TRUE(View()->LogText().isEmpty());
    // The fixture's 10 x 10 model mines x and y of 3..6.
    EXPECT_EQ(View()->CurrentCodes().nx, 10);
    EXPECT_EQ(PointerAt(4, 5), "Element (4, 5), x = 3.5 m, y = 4.5 m: mined out (code 1)");
    EXPECT_EQ(PointerAt(8, 5), "Element (8, 5), x = 7.5 m, y = 4.5 m: material 1 (Linear Elastic Coal) (code A)");

    ModelShape larger;
    larger.n = 20;
    WriteModel("panel.inp", larger);
    Find<QAction>("reloadAction")->trigger();
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->CurrentCodes().nx, 20);
    EXPECT_EQ(model.m_numX, 20);
}
