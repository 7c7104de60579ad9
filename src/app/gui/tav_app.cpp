#include "app/gui/tav_app.h"

#include "app/gui/dialog_services.h"
#include "app/gui/tav_dlg.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <new>

namespace {
int Milliseconds(double seconds) { return static_cast<int>(std::lround(seconds * 1000.0)); }
} // namespace

CTavApp::CTavApp() = default;

CTavApp::~CTavApp() = default;

bool CTavApp::InitInstance(CModelDat& model, DialogServices& services, const StartOptions& options)
{
    try {
        m_dlg = std::make_unique<CTavDlg>(model, services);
    } catch (const std::bad_alloc&) {
        services.ShowMessage(nullptr, QStringLiteral("Error Creating Dialog Box Object"));
        return false;
    }
    CTavDlg* dlg = m_dlg.get();
    connect(dlg, &CTavDlg::processEndRequested, this, [](int status) { QCoreApplication::exit(status); });
    dlg->show();

    // The start actions run from the event loop, like the user's commands.
    if (!options.modelPath.isEmpty()) {
        const QString path = options.modelPath;
        const bool run = options.run;
        QTimer::singleShot(0, dlg, [dlg, path, run] {
            if (dlg->OpenInputFile(path) && run) dlg->OnRun();
        });
    }
    if (options.closeAfterSeconds >= 0)
        QTimer::singleShot(Milliseconds(options.closeAfterSeconds), dlg, &QWidget::close);
    if (!options.screenshotPath.isEmpty()) {
        const QString file = options.screenshotPath;
        QTimer::singleShot(Milliseconds(options.screenshotAfterSeconds), dlg, [dlg, file] {
            if (!dlg->grab().save(file, "PNG"))
                std::fprintf(stderr, "Could not save the picture of the window to %s\n",
                             file.toLocal8Bit().constData());
        });
    }
    return true;
}
