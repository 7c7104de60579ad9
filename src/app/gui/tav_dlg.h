// CTavDlg: the main window of tavisk-gui.
//
// One dialog for the whole life of the program: File > Open reads an input
// file into the model and echoes it into the report, Run performs the whole
// calculation on the window's thread, Exit (or the close box, or Escape)
// closes the window.  It is the engine's progress display: the sixteen
// operations below write the progress controls and repaint them at once, and
// SetElapsedTime also processes the window's pending events, the one place
// where the window is serviced during a run.  A close seen there makes
// SetElapsedTime throw FatalError::Quit(), which unwinds the run; the dialog
// then asks the program to end with status 0 (processEndRequested).
//
// It is also the model's Notices: message boxes go through DialogServices,
// console text goes to the process's standard output.
//
// Commands during and after a run: while a run is in progress, Open and Run
// are disabled (they would use arrays the run is using).  After a run Run
// stays enabled, and pressing it again first reads the input file again, so a
// model edited on disk can be re-run.  After a failed Open, Run is disabled
// until the next successful Open.
//
// File > Open also takes a model description (.toml): it is built as `tavisk
// build` builds it (the input file MODEL.inp is written next to it and read
// back), its error is shown in a box naming the file, line and key (and
// nothing is opened), its warnings in one box, and its summary in the Model
// view, which opens with it.  File > Reload (F5) opens the same file again -
// it rebuilds a description that changed on disk - and keeps the Model view
// and the results view open on the seam and step they showed.  Model >
// Material Map... (Ctrl+K) opens the Model view (CModelView) of the open
// model, before or after a run.
//
// Results > Maps... (Ctrl+M) opens the results view (CResultsView), a window
// with plan-view maps of the result files of the open model.  It is enabled
// after a finished run, and after an Open of a model whose result files
// (MODEL.f1, ...) an earlier run left next to it; it is disabled during a run,
// which closes the results view first (the run writes the files anew), and
// after a failed Open.
#pragma once

#include "core/notices.h"
#include "core/progress_display.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavisk::build {
struct BuiltModel;
}
class CModelDat;
class CModelView;
class CResultsView;
class ModelCodeMaps;
struct MapChoice;
class DialogServices;
class FatalError;
class ModelLock;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;

class CTavDlg : public QDialog, public ProgressDisplay, public Notices {
    Q_OBJECT
public:
    CTavDlg(CModelDat& model, DialogServices& services, QWidget* parent = nullptr);
    ~CTavDlg() override;

    // ---- Progress display ---------------------------------------------------
    int SetPhaseText(std::string text) override;
    int SetStep(int n) override;
    int SetPrimarySeam(int n) override;
    int SetSecondarySeam(int n) override;
    int SetDetailLevel(int n) override;
    int SetIteration(int n, float change) override;
    int SetElapsedTime(std::int64_t seconds) override;
    int SetGridline(int row, int position) override;
    int BeginSORDisplay() override;
    int EndSORDisplay() override;
    int BeginSeamDisplay() override;
    int EndRunDisplay() override;
    int BeginProjectionDisplay() override;
    int EndProjectionDisplay() override;
    int ShowStressProjection() override;
    int ShowDisplacementProjection() override;

    // ---- Notices ----------------------------------------------------------------
    void MessageBox(const std::string& text) override;
    // Written to the process's standard output.
    void StandardOutput(const std::string& text) override;
    void ModelRead() override;

    // ---- Commands -----------------------------------------------------------------
    // File > Open: asks for a file, then OpenInputFile.
    void OnFileOpen();
    // Reads and echoes the input file at `path` (building it first when
    // `path` is a description) as File > Open does once a file is chosen;
    // true when the model is ready to run.
    bool OpenInputFile(const QString& path);
    // File > Reload: opens the last chosen file again, keeping the views.
    bool OnReload();
    // Model > Material Map...: shows the Model view of the open model.
    void OnModelView();
    CModelView* ModelView() const;
    // Run: the whole calculation (reading the file again first when the model
    // has already been run).
    void OnRun();
    // Help > About Tavisk...
    void OnAbout();
    // Results > Maps...: shows the results view of the open model (the one
    // already open, or a new one).
    void OnResults();
    // The results view, while it is open.
    CResultsView* ResultsView() const;

    bool IsRunning() const { return m_running; }
    // File > Threads: the threads a run may use (0: every core).
    int Threads() const { return m_threads; }
    // The window was closed (Exit, the close box or Escape).
    bool QuitRequested() const { return m_quitRequested; }
    // The last chosen file (a description or an input file), full path.
    const QString& SourcePath() const { return m_sourcePath; }
    // The input file of the model: full path, folder, name, name without extension.
    const QString& OpenPath() const { return m_openPath; }
    const QString& OpenFolder() const { return m_openFolder; }
    const QString& OpenFileName() const { return m_openFileName; }
    const QString& OpenFileTitle() const { return m_openFileTitle; }

signals:
    // The program must end with this exit status: a fatal error of a read or a
    // run (after its boxes), or 0 after the window was closed during a run.
    void processEndRequested(int status);
    // SetElapsedTime has shown a new time and is about to service the
    // window: a moment during a run with every control up to date.
    void elapsedTimeShown(qint64 seconds);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Exit and Escape close the window like its close box.
    void reject() override;

private:
    void BuildControls();
    void BuildMenus(QMenuBar* menuBar);
    // Copies the nine display values into their controls.
    void UpdateData();
    void SetEditText(QLineEdit* edit, const QString& text);
    void SetSorGroupEnabled(bool enabled);
    void SetSeamGroupEnabled(bool enabled);
    void SetProjectionGroupEnabled(bool enabled);
    void SetRunning(bool running);
    void ShowBox(const QString& text);
    // ReadInput, PrintInput and the relaxation warnings with their boxes;
    // false after OFO1 or OFO2 (an InputError).  Passes on any other
    // FatalError of the reader (PU1).
    bool ReadModel(bool announceSuccess);
    // The model's lock for one read or run; null, after a box naming the
    // command that holds it, when another one works on the model.
    std::unique_ptr<ModelLock> LockModel(const std::string& inputPath, const char* command);
    void BuildThreadsMenu(QMenu* file);
    // Shows the boxes of a fatal error (none for a quit or an error already
    // written to standard error), disables the commands and asks the program
    // to end with the error's status.
    void EndAfterFatalError(const FatalError& error);
    // Ends the process with `status` after an error that has been shown.
    void EndAfterRunError(int status);
    void EndAfterUnexpectedError(const char* what);
    // Results > Maps... is enabled when the open model has results and no
    // run is in progress.
    void UpdateResultsAction();
    void CloseResultsView();
    // Opens the results view with `choice` on display (the default map when empty).
    void OpenResultsView(const std::optional<MapChoice>& choice);
    // OpenInputFile and OnReload: with `reload` the views keep their choices.
    bool OpenModel(const QString& chosen, bool reload);
    // The chosen file, the input file's names, and the model's paths.
    void SetOpenPaths(const QString& sourcePath, const std::string& inputPath);
    // After a successful read: the phase, Run, the title, the Model view
    // (opened for a description, `descriptionName`, unless reloading) and the
    // results of an earlier run.
    void ShowOpenedModel(const QString& descriptionName, bool reload, const std::optional<MapChoice>& resultsChoice);
#ifdef TAVISK_HAVE_BUILD
    // Builds a description in memory (its warnings in one box, its summary
    // kept for the Model view); null after the error's box.
    std::unique_ptr<tavisk::build::BuiltModel> BuildDescription(const std::string& descriptionPath);
    // Writes and checks its input file (under the model's lock); false after
    // the error's box.
    bool WriteBuiltInput(const tavisk::build::BuiltModel& built, const std::string& inputPath);
#endif
    // The material maps of the model just read (from the built description
    // when there is one).
    void LoadModelMaps();
    void UpdateModelActions();
    void CloseModelView();

    CModelDat& m_model;
    DialogServices& m_services;

    // The nine display values.
    int m_step = 0;
    std::int64_t m_elapsedSeconds = 0;
    std::string m_phaseText = " ";
    int m_primarySeam = 0;
    int m_secondarySeam = 0;
    int m_detailLevel = 3;
    int m_iteration = 0;
    std::string m_maxChangeText = " ";
    int m_gridline = 0;

    QString m_openPath, m_openFolder, m_openFileName, m_openFileTitle;
    QString m_sourcePath;
    // The open model's material maps and, for a description, the build's
    // warnings and summary; kept for the Model view.
    std::shared_ptr<const ModelCodeMaps> m_modelCodes;
    std::shared_ptr<const ModelCodeMaps> m_builtCodes; // of the description being opened
    QString m_buildLog;
    QString m_pendingLog; // of the description being opened

    bool m_modelReady = false;   // a successful Open (or re-read) since the last failure
    bool m_needsReread = false;  // a run has used the model read last
    bool m_announceRead = false; // ModelRead shows the success box (Open, not the re-read of Run)
    bool m_running = false;
    bool m_quitRequested = false;
    bool m_ended = false;        // a fatal error has asked the program to end
    bool m_haveResults = false;  // the open model has result files

    QWidget* m_body = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_resultsAction = nullptr;
    QAction* m_reloadAction = nullptr;
    QAction* m_modelAction = nullptr;
    QPointer<CModelView> m_modelView;
    int m_threads = 0;
    QPointer<CResultsView> m_resultsView;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QLineEdit* m_phaseEdit = nullptr;
    QLineEdit* m_stepEdit = nullptr;
    QLineEdit* m_elapsedEdit = nullptr;
    QLineEdit* m_primarySeamEdit = nullptr;
    QLineEdit* m_secondarySeamEdit = nullptr;
    QLineEdit* m_detailLevelEdit = nullptr;
    QLineEdit* m_iterationEdit = nullptr;
    QLineEdit* m_maxChangeEdit = nullptr;
    QLineEdit* m_gridlineEdit = nullptr;
    QProgressBar* m_projectionBar = nullptr;
    QGroupBox* m_sorGroup = nullptr;
    QGroupBox* m_projectionGroup = nullptr;
    QGroupBox* m_seamGroup = nullptr;
    QLabel* m_iterationLabel = nullptr;
    QLabel* m_maxChangeLabel = nullptr;
    QLabel* m_gridlineLabel = nullptr;
    QLabel* m_primarySeamLabel = nullptr;
    QLabel* m_secondarySeamLabel = nullptr;
    QLabel* m_detailLevelLabel = nullptr;
};
