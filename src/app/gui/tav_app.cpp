#include "app/gui/tav_app.h"

#include "app/gui/dialog_services.h"
#include "app/gui/results_view.h"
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
    if (!m_options.screenshotPath.isEmpty() && m_options.screenshotAtUpdate <= 0 && !m_options.showResults) {
        TakeScreenshot();
        return;
    }
    if (opened && m_options.run) m_dlg->OnRun();
    if (opened && m_options.showResults && !m_dlg->QuitRequested()) {
        m_dlg->OnResults();
        if (!m_options.screenshotPath.isEmpty() && !m_screenshotTaken && m_dlg->ResultsView() != nullptr) {
            ScreenshotWhenResultsDrawn();
            return;
        }
    }
    // A run shorter than the update asked for: the picture shows its end.
    if (!m_options.screenshotPath.isEmpty() && !m_screenshotTaken) TakeScreenshot();
}

void CTavApp::ScreenshotWhenResultsDrawn()
{
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        CResultsView* view = m_dlg->ResultsView();
        if (view != nullptr && !view->IsIdle()) return;
        poll->deleteLater();
        if (!m_screenshotTaken) TakeScreenshot();
    });
    poll->start(50);
}

void CTavApp::TakeScreenshot()
{
    m_screenshotTaken = true;
    // The results view when it is open, else the main window.
    QWidget* window = m_dlg->ResultsView() != nullptr ? static_cast<QWidget*>(m_dlg->ResultsView()) : m_dlg.get();
    if (!window->grab().save(m_options.screenshotPath, "PNG"))
        std::fprintf(stderr, "Could not save the picture of the window to %s\n",
                     m_options.screenshotPath.toLocal8Bit().constData());
    // The picture is all that was asked for; during a run this ends it.
    m_dlg->close();
}
