#include "gui_fixture.h"

#include "support/inp_builder.h"

#include <QApplication>

#include <string>

std::string ModelText(const ModelShape& shape)
{
    // The writer holds at most ten seams; more are written into the host line
    // afterwards, for the reader to refuse.
    InpBuilder b;
    b.title = shape.title;
    b.poisson = 0.25;
    b.modulus = 1.0e10;
    b.layer = 10.0;
    b.units = shape.unitSystem;
    b.materials = {{1, 2.0e9, 0, 0, 0, 0}, {6, 1.0e8, 0, 1.0, 0, 0}};
    b.width = shape.width;
    b.nx = b.ny = shape.n;
    b.gradient = 25000.0;
    b.seams.clear();
    for (int s = 1; s <= shape.seams && s <= 10; ++s) b.seams.push_back({0.0, 0.0, -200.0 - 20.0 * (s - 1), 2.0});
    b.relax = shape.relaxFactor;
    b.tol = 1.0e-9;
    b.maxIterations = shape.maxIterations;
    b.steps = 1;
    b.surface = shape.surfaceEffects;
    b.bcNorth = b.bcEast = b.bcSouth = b.bcWest = 1;
    const int lo = shape.n / 2 - shape.n / 5, hi = shape.n / 2 + shape.n / 5 - 1;
    b.code = [lo, hi](int, int, int x, int y) { return (lo <= x && x <= hi && lo <= y && y <= hi) ? '1' : 'A'; };
    const std::string text = b.Text();
    return shape.seams > 10 ? WithValue(text, 2, 3, std::to_string(shape.seams)) : text;
}

void WindowFixture::SetUp()
{
    dlg = std::make_unique<CTavDlg>(model, dialogs);
    QObject::connect(dlg.get(), &CTavDlg::processEndRequested, [this](int status) { endStatuses.push_back(status); });
    dlg->show();
    QApplication::processEvents();
}

void WindowFixture::OpenThroughMenu(const std::string& path)
{
    dialogs.files.push_back(QString::fromStdString(path));
    OpenAction()->trigger();
}
