// CTavApp: the application object of tavisk-gui.  It creates the main dialog
// (CTavDlg), shows it, and carries out what the command line asked for at
// start: open a model, run it, close the window after a while, or save a
// picture of the window.  When the dialog asks the program to end (a fatal
// error, or the window closed during a run), it ends the event loop with that
// status, which main() returns as the process's exit status.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CModelDat;
class CTavDlg;
class DialogServices;

struct StartOptions {
    QString modelPath;             // opened at start when not empty
    bool run = false;              // start a run once the model is open
    // Open the results view once the model is open (after the run with
    // `run`); a screenshot is then a picture of the results view.
    bool showResults = false;
    double closeAfterSeconds = -1; // close the window after this long (< 0: never)
    // Save a PNG picture of the window here, then close the window: at the
    // screenshotAtUpdate-th elapsed-time update of a run, or (0) once the
    // window is shown and the model opened; at the end of a run that had
    // fewer updates.
    QString screenshotPath;
    int screenshotAtUpdate = 0;
};

class CTavApp : public QObject {
    Q_OBJECT
public:
    CTavApp();
    ~CTavApp() override;

    // Creates and shows the dialog and schedules the start options; false
    // (after a message box) when the dialog could not be created.
    bool InitInstance(CModelDat& model, DialogServices& services, const StartOptions& options);

    CTavDlg* Dialog() const { return m_dlg.get(); }

private:
    void Start();
    void TakeScreenshot();
    // The screenshot of the results view once its map is on display.
    void ScreenshotWhenResultsDrawn();

    std::unique_ptr<CTavDlg> m_dlg;
    StartOptions m_options;
    int m_updates = 0;
    bool m_screenshotTaken = false;
};
