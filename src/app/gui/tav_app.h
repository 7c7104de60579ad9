// CTavApp: the application object of tavisk-gui.  It creates the main dialog
// (CTavDlg), shows it, and carries out what the command line asked for at
// start: open a model, run it, close the window or save a picture of it after
// a while.  When the dialog asks the program to end (a fatal error, or the
// window closed during a run), it ends the event loop with that status, which
// main() returns as the process's exit status.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CModelDat;
class CTavDlg;
class DialogServices;

struct StartOptions {
    QString modelPath;              // opened at start when not empty
    bool run = false;               // start a run once the model is open
    double closeAfterSeconds = -1;  // close the window after this long (< 0: never)
    QString screenshotPath;         // save a picture of the window here ...
    double screenshotAfterSeconds = 0; // ... this long after the start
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
    std::unique_ptr<CTavDlg> m_dlg;
};
