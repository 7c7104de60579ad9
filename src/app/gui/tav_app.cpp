#include "app/gui/tav_app.h"

#include "app/gui/dialog_services.h"
#include "app/gui/tav_dlg.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <new>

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
    m_options = options;
    CTavDlg* dlg = m_dlg.get();
    connect(dlg, &CTavDlg::processEndRequested, this, [](int status) { QCoreApplication::exit(status); });
    dlg->show();

    // The start actions run from the event loop, like the user's commands.
    QTimer::singleShot(0, this, &CTavApp::Start);
    if (options.closeAfterSeconds >= 0)
        QTimer::singleShot(static_cast<int>(std::lround(options.closeAfterSeconds * 1000.0)), dlg, &QWidget::close);
    if (!options.screenshotPath.isEmpty() && options.screenshotAtUpdate > 0) {
        connect(dlg, &CTavDlg::elapsedTimeShown, this, [this] {
            if (++m_updates == m_options.screenshotAtUpdate) TakeScreenshot();
        });
    }
    return true;
}

void CTavApp::Start()
{
    const bool opened = !m_options.modelPath.isEmpty() && m_dlg->OpenInputFile(m_options.modelPath);
    if (!m_options.screenshotPath.isEmpty() && m_options.screenshotAtUpdate <= 0) {
        TakeScreenshot();
        return;
    }
    if (opened && m_options.run) m_dlg->OnRun();
    // A run shorter than the update asked for: the picture shows its end.
    if (!m_options.screenshotPath.isEmpty() && !m_screenshotTaken) TakeScreenshot();
}

void CTavApp::TakeScreenshot()
{
    m_screenshotTaken = true;
    if (!m_dlg->grab().save(m_options.screenshotPath, "PNG"))
        std::fprintf(stderr, "Could not save the picture of the window to %s\n",
                     m_options.screenshotPath.toLocal8Bit().constData());
    // The picture is all that was asked for; during a run this ends it.
    m_dlg->close();
}
