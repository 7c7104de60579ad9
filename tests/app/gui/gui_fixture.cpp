#include "gui_fixture.h"

#include <QApplication>

#include <cstdio>

std::string ModelText(const ModelShape& shape)
{
    char line[256];
    std::string text = shape.title + "\n";
    std::snprintf(line, sizeof line, "0.25,1.0e10,10.0,%d,%d,0\n", shape.seams, shape.unitSystem);
    text += line;
    text += "2,0\n";
    text += "1,2.0e9,0,0,0,0\n";
    text += "6,1.0e8,0,1.0,0,0\n";
    std::snprintf(line, sizeof line, "%g,%d,%d,25000.0\n", shape.width, shape.n, shape.n);
    text += line;
    for (int s = 1; s <= shape.seams; ++s) {
        std::snprintf(line, sizeof line, "0.0,0.0,%g,2.0\n", -200.0 - 20.0 * (s - 1));
        text += line;
    }
    std::snprintf(line, sizeof line, "%g,1.0e-9,%d,1,1,%d,0,0,0,0,0,0,0\n", shape.relaxFactor, shape.maxIterations,
                  shape.surfaceEffects);
    text += line;
    text += "1,1,1,1\n";
    const int lo = shape.n / 2 - shape.n / 5, hi = shape.n / 2 + shape.n / 5 - 1;
    for (int s = 1; s <= shape.seams; ++s)
        for (int y = shape.n; y >= 1; --y) {
            for (int x = 1; x <= shape.n; ++x) text += (lo <= x && x <= hi && lo <= y && y <= hi) ? '1' : 'A';
            text += '\n';
        }
    return text;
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
