#include "gui_fixture.h"

#include <QApplication>

#include <cstdio>

std::string ModelText(const ModelSpec& spec)
{
    char line[256];
    std::string text = spec.title + "\n";
    std::snprintf(line, sizeof line, "0.25,1.0e10,10.0,%d,%d,0\n", spec.seams, spec.unitSystem);
    text += line;
    text += "2,0\n";
    text += "1,2.0e9,0,0,0,0\n";
    text += "6,1.0e8,0,1.0,0,0\n";
    std::snprintf(line, sizeof line, "%g,%d,%d,25000.0\n", spec.width, spec.n, spec.n);
    text += line;
    for (int s = 1; s <= spec.seams; ++s) {
        std::snprintf(line, sizeof line, "0.0,0.0,%g,2.0\n", -200.0 - 20.0 * (s - 1));
        text += line;
    }
    std::snprintf(line, sizeof line, "%g,1.0e-9,%d,1,1,%d,0,0,0,0,0,0,0\n", spec.relaxFactor, spec.maxIterations,
                  spec.surfaceEffects);
    text += line;
    text += "1,1,1,1\n";
    const int lo = spec.n / 2 - spec.n / 5, hi = spec.n / 2 + spec.n / 5 - 1;
    for (int s = 1; s <= spec.seams; ++s)
        for (int y = spec.n; y >= 1; --y) {
            for (int x = 1; x <= spec.n; ++x) text += (lo <= x && x <= hi && lo <= y && y <= hi) ? '1' : 'A';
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
