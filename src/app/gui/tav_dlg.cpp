#include "app/gui/tav_dlg.h"

#include "app/gui/dialog_services.h"
#include "app/gui/dialog_units.h"
#include "app/gui/group_frame.h"
#include "app/gui/model_view.h"
#include "app/gui/results_view.h"
#include "app/render/model_codes.h"
#include "app/gui/tavisk_icon.h"
#include "core/fatal_error.h"
#include "core/model_dat.h"
#include "core/threads.h"
#include "input/input_error.h"
#include "input/print_input.h"
#include "input/read_input.h"
#include "input/relaxation_warnings.h"
#include "input/step_code_set.h"
#include "results/model_results.h"
#include "run/session.h"
#ifdef TAVISK_HAVE_BUILD
#include "build/build_model.h"
#include "build/write_model.h"
#endif

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

// The display texts are built in a buffer of 20 characters: at most 19 are
// shown (a change of 1e8 or more in SetIteration is cut to its first 19).
QString Buffer20(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
QString Buffer20(const char* fmt, ...)
{
    char buffer[20];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return QString::fromLatin1(buffer);
}

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

const char* const kSuccessfullyRead = "The Input File was Successfully Read";

bool IsDescription(const QString& path) { return path.endsWith(QStringLiteral(".toml")); }

} // namespace

CTavDlg::CTavDlg(CModelDat& model, DialogServices& services, QWidget* parent)
    : QDialog(parent), m_model(model), m_services(services)
{
    setObjectName(QStringLiteral("mainDialog"));
    setWindowTitle(QStringLiteral("Tavisk3_0"));
    setWindowIcon(TaviskIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    BuildMenus(menuBar);
    layout->setMenuBar(menuBar);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("body"));
    layout->addWidget(m_body);
    BuildControls();

    // The dialog's start: every display group off, the start values shown,
    // the progress bar's range 0..100, and nothing to run yet.
    UpdateData();
    EndSORDisplay();
    EndProjectionDisplay();
    EndRunDisplay();
    m_projectionBar->setRange(0, 100);
    m_step = 0;
    m_elapsedSeconds = 0;
    SetPhaseText("Waiting for File->Open");
    m_runButton->setEnabled(false);
}

CTavDlg::~CTavDlg() = default;

void CTavDlg::BuildMenus(QMenuBar* menuBar)
{
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    m_openAction = file->addAction(QStringLiteral("&Open"));
    m_openAction->setObjectName(QStringLiteral("openAction"));
    m_openAction->setShortcut(QKeySequence::Open);
    m_openAction->setStatusTip(QStringLiteral("Opens the TAVISK input file"));
    m_openAction->setToolTip(QStringLiteral("Opens File"));
    connect(m_openAction, &QAction::triggered, this, &CTavDlg::OnFileOpen);
    // Also an action of the window itself, so that Ctrl+O works wherever the
    // keyboard focus is in it.
    addAction(m_openAction);
    m_reloadAction = file->addAction(QStringLiteral("&Reload"));
    m_reloadAction->setObjectName(QStringLiteral("reloadAction"));
    m_reloadAction->setShortcut(QKeySequence::Refresh);
    m_reloadAction->setStatusTip(
        QStringLiteral("Opens the model again: rebuilds a description, reads an input file, keeps the views"));
    m_reloadAction->setEnabled(false);
    connect(m_reloadAction, &QAction::triggered, this, &CTavDlg::OnReload);
    addAction(m_reloadAction);
    BuildThreadsMenu(file);

    QMenu* modelMenu = menuBar->addMenu(QStringLiteral("&Model"));
    modelMenu->setObjectName(QStringLiteral("modelMenu"));
    m_modelAction = modelMenu->addAction(QStringLiteral("Material &Map..."));
    m_modelAction->setObjectName(QStringLiteral("modelAction"));
    m_modelAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    m_modelAction->setStatusTip(QStringLiteral("Shows the materials of every seam and step of the open model"));
    m_modelAction->setEnabled(false);
    connect(m_modelAction, &QAction::triggered, this, &CTavDlg::OnModelView);
    addAction(m_modelAction);

    QMenu* results = menuBar->addMenu(QStringLiteral("&Results"));
    results->setObjectName(QStringLiteral("resultsMenu"));
    m_resultsAction = results->addAction(QStringLiteral("&Maps..."));
    m_resultsAction->setObjectName(QStringLiteral("resultsAction"));
    m_resultsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    m_resultsAction->setStatusTip(QStringLiteral("Shows maps of the results of the open model"));
    m_resultsAction->setEnabled(false);
    connect(m_resultsAction, &QAction::triggered, this, &CTavDlg::OnResults);
    addAction(m_resultsAction);

    QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    m_aboutAction = help->addAction(QStringLiteral("&About Tavisk..."));
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connect(m_aboutAction, &QAction::triggered, this, &CTavDlg::OnAbout);
}

void CTavDlg::BuildThreadsMenu(QMenu* file)
{
    // File > Threads: how many threads a run may use.  Every choice gives the
    // same report and result files; only the running time differs.
    QMenu* menu = file->addMenu(QStringLiteral("&Threads"));
    menu->setObjectName(QStringLiteral("threadsMenu"));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const int cores = tavisk::threads::HardwareThreads();
    auto add = [&](int n, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QStringLiteral("threadsAction%1").arg(n));
        a->setCheckable(true);
        a->setChecked(n == m_threads);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, n] { m_threads = n; });
    };
    add(0, QStringLiteral("&All cores (%1)").arg(cores));
    for (int n = 1; n < cores; n *= 2) add(n, QString::number(n));
}

void CTavDlg::BuildControls()
{
    // Dialog units of the window's font, widened if need be so that every
    // label, group title and the widest change text fit in their places.
    DialogUnits du(font());
    const struct {
        const char* text;
        int width;
        int padding;
    } fits[] = {{"Calculation Phase:", 58, 0}, {"Mining Step:", 38, 0},  {"Primary Seam:", 44, 0},
                {"Secondary Seam:", 55, 0},    {"Detail Level:", 38, 0}, {"Iteration Number:", 52, 0},
                {"Maximum Displ.:", 50, 0},    {"Gridline Number:", 51, 0}, {"Elapsed Time (sec):", 62, 0},
                {"Displacement Projection", 105, 24}, {"    0.000123400", 56, 12}};
    for (const auto& f : fits) du.FitText(font(), QString::fromLatin1(f.text), f.width, f.padding);
    du.KeepProportions();
    m_body->setFixedSize(du.X(373), du.Y(144));

    auto group = [&](const char* name, const char* text, QRect rect) {
        auto* box = new GroupFrame(QString::fromLatin1(text), m_body);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(rect);
        return box;
    };
    auto label = [&](const char* name, const char* text, QRect rect) {
        auto* l = new QLabel(QString::fromLatin1(text), m_body);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(rect);
        return l;
    };
    auto edit = [&](const char* name, QRect rect) {
        auto* e = new QLineEdit(m_body);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(rect);
        // The program writes these boxes; the user only reads them.
        e->setReadOnly(true);
        return e;
    };

    // Group boxes first, so that the controls inside them lie on top.
    group("frameGroup", "", du.Rect(0, 0, 373, 143));
    group("overallGroup", "Overall Progress", du.Rect(9, 7, 254, 52));
    m_seamGroup = group("seamGroup", "Seam Progress", du.Rect(269, 7, 98, 65));
    m_sorGroup = group("sorGroup", "SOR Iterations", du.Rect(9, 75, 119, 52));
    m_projectionGroup = group("projectionGroup", "Stress Projection", du.Rect(157, 75, 105, 52));

    m_runButton = new QPushButton(QStringLiteral("Run"), m_body);
    m_runButton->setObjectName(QStringLiteral("runButton"));
    m_runButton->setGeometry(du.Rect(292, 92, 50, 14));
    m_runButton->setDefault(true);
    connect(m_runButton, &QPushButton::clicked, this, &CTavDlg::OnRun);

    m_exitButton = new QPushButton(QStringLiteral("Exit"), m_body);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    m_exitButton->setGeometry(du.Rect(292, 113, 50, 14));
    connect(m_exitButton, &QPushButton::clicked, this, &CTavDlg::reject);

    label("phaseLabel", "Calculation Phase:", du.Rect(12, 41, 58, 8));
    m_phaseEdit = edit("phaseEdit", du.Rect(73, 38, 186, 14));
    label("stepLabel", "Mining Step:", du.Rect(12, 20, 38, 8));
    m_stepEdit = edit("stepEdit", du.Rect(51, 17, 24, 14));
    m_primarySeamLabel = label("primarySeamLabel", "Primary Seam:", du.Rect(287, 20, 44, 8));
    m_primarySeamEdit = edit("primarySeamEdit", du.Rect(334, 17, 24, 14));
    m_secondarySeamLabel = label("secondarySeamLabel", "Secondary Seam:", du.Rect(276, 37, 55, 8));
    m_secondarySeamEdit = edit("secondarySeamEdit", du.Rect(334, 34, 24, 14));
    m_detailLevelLabel = label("detailLevelLabel", "Detail Level:", du.Rect(293, 54, 38, 8));
    m_detailLevelEdit = edit("detailLevelEdit", du.Rect(334, 51, 24, 14));
    m_iterationLabel = label("iterationLabel", "Iteration Number:", du.Rect(12, 89, 52, 8));
    m_iterationEdit = edit("iterationEdit", du.Rect(66, 86, 56, 14));
    m_maxChangeLabel = label("maxChangeLabel", "Maximum Displ.:", du.Rect(13, 108, 50, 8));
    m_maxChangeEdit = edit("maxChangeEdit", du.Rect(66, 105, 56, 14));
    m_gridlineLabel = label("gridlineLabel", "Gridline Number:", du.Rect(162, 89, 51, 8));
    m_gridlineEdit = edit("gridlineEdit", du.Rect(217, 86, 40, 14));

    m_projectionBar = new QProgressBar(m_body);
    m_projectionBar->setObjectName(QStringLiteral("projectionBar"));
    m_projectionBar->setGeometry(du.Rect(165, 105, 92, 14));
    m_projectionBar->setTextVisible(false);

    label("elapsedLabel", "Elapsed Time (sec):", du.Rect(145, 20, 62, 8));
    m_elapsedEdit = edit("elapsedEdit", du.Rect(209, 17, 49, 14));
}

// ---- Display helpers ------------------------------------------------------------

void CTavDlg::SetEditText(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    // Show the start of a text that is wider than its box.
    edit->setCursorPosition(0);
}

void CTavDlg::UpdateData()
{
    SetEditText(m_stepEdit, QString::number(m_step));
    SetEditText(m_elapsedEdit, QString::number(static_cast<qlonglong>(m_elapsedSeconds)));
    SetEditText(m_phaseEdit, ToQString(m_phaseText));
    SetEditText(m_primarySeamEdit, QString::number(m_primarySeam));
    SetEditText(m_secondarySeamEdit, QString::number(m_secondarySeam));
    SetEditText(m_detailLevelEdit, QString::number(m_detailLevel));
    SetEditText(m_iterationEdit, QString::number(m_iteration));
    SetEditText(m_maxChangeEdit, ToQString(m_maxChangeText));
    SetEditText(m_gridlineEdit, QString::number(m_gridline));
}

void CTavDlg::SetSorGroupEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(m_sorGroup), static_cast<QWidget*>(m_iterationLabel),
                       static_cast<QWidget*>(m_iterationEdit), static_cast<QWidget*>(m_maxChangeLabel),
                       static_cast<QWidget*>(m_maxChangeEdit)})
        w->setEnabled(enabled);
}

void CTavDlg::SetSeamGroupEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(m_seamGroup), static_cast<QWidget*>(m_primarySeamLabel),
                       static_cast<QWidget*>(m_primarySeamEdit), static_cast<QWidget*>(m_secondarySeamLabel),
                       static_cast<QWidget*>(m_secondarySeamEdit), static_cast<QWidget*>(m_detailLevelLabel),
                       static_cast<QWidget*>(m_detailLevelEdit)})
        w->setEnabled(enabled);
}

void CTavDlg::SetProjectionGroupEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(m_projectionGroup), static_cast<QWidget*>(m_gridlineLabel),
                       static_cast<QWidget*>(m_gridlineEdit), static_cast<QWidget*>(m_projectionBar)})
        w->setEnabled(enabled);
}

// ---- The sixteen progress operations -------------------------------------------------

int CTavDlg::SetPhaseText(std::string text)
{
    m_phaseText = std::move(text);
    SetEditText(m_phaseEdit, ToQString(m_phaseText));
    m_phaseEdit->repaint();
    return 1;
}

int CTavDlg::SetStep(int n)
{
    m_step = n;
    SetEditText(m_stepEdit, Buffer20("%i", n));
    m_stepEdit->repaint();
    return 1;
}

int CTavDlg::SetPrimarySeam(int n)
{
    m_primarySeam = n;
    SetEditText(m_primarySeamEdit, Buffer20("%i", n));
    m_primarySeamEdit->repaint();
    return 1;
}

int CTavDlg::SetSecondarySeam(int n)
{
    m_secondarySeam = n;
    // No secondary seam: its label and box are greyed out, the box still
    // shows the 0.
    const bool enabled = n != 0;
    m_secondarySeamLabel->setEnabled(enabled);
    m_secondarySeamLabel->repaint();
    m_secondarySeamEdit->setEnabled(enabled);
    SetEditText(m_secondarySeamEdit, Buffer20("%i", n));
    m_secondarySeamEdit->repaint();
    return 1;
}

int CTavDlg::SetDetailLevel(int n)
{
    m_detailLevel = n;
    SetEditText(m_detailLevelEdit, Buffer20("%i", n));
    m_detailLevelEdit->repaint();
    return 1;
}

int CTavDlg::SetIteration(int n, float change)
{
    m_iteration = n;
    SetEditText(m_iterationEdit, Buffer20(" %i", n));
    m_iterationEdit->repaint();
    m_maxChangeText = Buffer20("%15.9f", static_cast<double>(change)).toStdString();
    SetEditText(m_maxChangeEdit, ToQString(m_maxChangeText));
    m_maxChangeEdit->repaint();
    return 1;
}

int CTavDlg::SetElapsedTime(std::int64_t seconds)
{
    m_elapsedSeconds = seconds;
    // No immediate repaint: the event processing below paints it.
    SetEditText(m_elapsedEdit, Buffer20("%lli", static_cast<long long>(seconds)));
    emit elapsedTimeShown(static_cast<qint64>(seconds));
    // The window's only service during a run: clicks, repaints, timers.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (m_quitRequested) throw FatalError::Quit();
    return 1;
}

int CTavDlg::SetGridline(int row, int position)
{
    m_gridline = row;
    SetEditText(m_gridlineEdit, Buffer20("%i", row));
    m_gridlineEdit->repaint();
    m_projectionBar->setValue(position);
    m_projectionBar->repaint();
    return 1;
}

int CTavDlg::BeginSORDisplay()
{
    m_iteration = 1;
    m_maxChangeText.assign(1, ' ');
    m_maxChangeEdit->clear();
    SetSorGroupEnabled(true);
    UpdateData();
    repaint();
    return 1;
}

int CTavDlg::EndSORDisplay()
{
    SetSorGroupEnabled(false);
    return 1;
}

int CTavDlg::BeginSeamDisplay()
{
    m_primarySeam = 0;
    m_secondarySeam = 0;
    m_detailLevel = 3;
    SetSeamGroupEnabled(true);
    UpdateData();
    repaint();
    return 1;
}

int CTavDlg::EndRunDisplay()
{
    SetSeamGroupEnabled(false);
    return 1;
}

int CTavDlg::BeginProjectionDisplay()
{
    m_gridline = 0;
    m_projectionBar->setValue(10);
    SetProjectionGroupEnabled(true);
    UpdateData();
    repaint();
    return 1;
}

int CTavDlg::EndProjectionDisplay()
{
    SetProjectionGroupEnabled(false);
    return 1;
}

int CTavDlg::ShowStressProjection()
{
    m_projectionGroup->setTitle(QStringLiteral("Stress Projection"));
    return 1;
}

int CTavDlg::ShowDisplacementProjection()
{
    m_projectionGroup->setTitle(QStringLiteral("Displacement Projection"));
    return 1;
}

// ---- Notices ------------------------------------------------------------------------

void CTavDlg::MessageBox(const std::string& text) { ShowBox(ToQString(text)); }

void CTavDlg::StandardOutput(const std::string& text) { std::fputs(text.c_str(), stdout); }

void CTavDlg::ShowBox(const QString& text) { m_services.ShowMessage(this, text); }

// ---- Commands -----------------------------------------------------------------------

void CTavDlg::OnFileOpen()
{
    if (m_running || m_ended) return;
    m_model.m_pDlg = this;
    m_model.m_pNotices = this;
    const QString path = m_services.ChooseInputFile(this);
    if (path.isEmpty()) return;
    OpenInputFile(path);
}

bool CTavDlg::OpenInputFile(const QString& path) { return OpenModel(path, false); }

bool CTavDlg::OnReload()
{
    if (m_sourcePath.isEmpty()) return false;
    return OpenModel(m_sourcePath, true);
}

bool CTavDlg::OpenModel(const QString& chosen, bool reload)
{
    if (m_running || m_ended) return false;
    const QFileInfo chosenInfo(chosen);
    const bool description = IsDescription(chosen);
    std::string inputPath = QFile::encodeName(chosenInfo.absoluteFilePath()).toStdString();
#ifdef TAVISK_HAVE_BUILD
    // A description that cannot be built changes nothing: the model open
    // until now stays open.
    std::unique_ptr<tavisk::build::BuiltModel> built;
    if (description) {
        built = BuildDescription(inputPath);
        if (!built) return false;
        inputPath = tavisk::build::DefaultInputPath(inputPath);
    }
#else
    if (description) {
        ShowBox(QStringLiteral("This program was built without the model builder: it cannot open the description ") +
                chosen + QStringLiteral("; build it with tavisk build and open the input file"));
        return false;
    }
#endif
    // What the views show, to show it again after a reload.
    std::optional<MapChoice> resultsChoice;
    if (reload && m_resultsView) resultsChoice = m_resultsView->Choice();

    // The results on view are those of the model open until now.
    CloseResultsView();
    m_haveResults = false;
    UpdateResultsAction();
    SetOpenPaths(chosenInfo.absoluteFilePath(), inputPath);

    // The read rewrites the step code files: not while another command works on the model.
    std::unique_ptr<ModelLock> lock = LockModel(m_model.m_inputPath, "window (File > Open)");
    bool ready = false;
    if (lock) {
        try {
#ifdef TAVISK_HAVE_BUILD
            if (built && !WriteBuiltInput(*built, m_model.m_inputPath)) built.reset();
            else ready = ReadModel(true);
#else
            ready = ReadModel(true);
#endif
        } catch (const FatalError& error) {
            EndAfterFatalError(error);
            return false;
        } catch (const std::exception& error) {
            EndAfterUnexpectedError(error.what());
            return false;
        }
    }
    m_modelReady = ready;
    m_needsReread = false;
    if (!ready) {
        m_runButton->setEnabled(false);
        m_modelCodes.reset();
        m_builtCodes.reset();
        CloseModelView();
        UpdateModelActions();
        return false;
    }
    ShowOpenedModel(description ? chosenInfo.fileName() : QString(), reload, resultsChoice);
    return true;
}

void CTavDlg::SetOpenPaths(const QString& sourcePath, const std::string& inputPath)
{
    m_sourcePath = sourcePath;
    const QFileInfo info(QFile::decodeName(inputPath.c_str()));
    m_openPath = info.absoluteFilePath();
    m_openFolder = info.absolutePath();
    m_openFileName = info.fileName();
    m_openFileTitle = info.completeBaseName();
    m_model.SetInputPath(QFile::encodeName(m_openPath).toStdString());
    m_model.m_pDlg = this;
    m_model.m_pNotices = this;
}

void CTavDlg::ShowOpenedModel(const QString& descriptionName, bool reload, const std::optional<MapChoice>& resultsChoice)
{
    SetPhaseText("Waiting for Run");
    m_runButton->setEnabled(true);
    setWindowTitle(QStringLiteral("Tavisk - ") + m_openPath +
                   (descriptionName.isEmpty() ? QString() : QStringLiteral(" (built from ") + descriptionName + QLatin1Char(')')));
    LoadModelMaps();
    // A view of the model open before must not stay on its maps.
    if (!m_modelCodes) CloseModelView();
    if (m_modelView) m_modelView->SetModel(m_modelCodes, m_sourcePath, m_buildLog, reload);
    else if (!descriptionName.isEmpty() && !reload) OnModelView();
    UpdateModelActions();
    // Results of an earlier run of this model can be looked at before it is run again.
    const std::string firstResultFile = ModelPaths::FromInputPath(m_model.m_inputPath).ResultFile(1);
    m_haveResults = QFile::exists(QFile::decodeName(firstResultFile.c_str()));
    UpdateResultsAction();
    if (resultsChoice && m_haveResults) OpenResultsView(resultsChoice);
}

#ifdef TAVISK_HAVE_BUILD
std::unique_ptr<tavisk::build::BuiltModel> CTavDlg::BuildDescription(const std::string& descriptionPath)
{
    m_builtCodes.reset();
    m_pendingLog.clear();
    std::unique_ptr<tavisk::build::BuiltModel> built;
    try {
        built = std::make_unique<tavisk::build::BuiltModel>(tavisk::build::BuildModel(descriptionPath));
    } catch (const FatalError& error) {
        // The builder's message names the file, line and key.
        ShowBox(ToQString(error.Message()).trimmed());
        return nullptr;
    }
    QString warnings;
    for (const std::string& warning : built->warnings)
        warnings += QStringLiteral("Warning: ") + ToQString(warning) + QLatin1Char('\n');
    m_pendingLog = warnings + (warnings.isEmpty() ? QString() : QStringLiteral("\n")) + ToQString(built->summary);
    if (!warnings.isEmpty()) ShowBox(QStringLiteral("The description was built with warnings:\n") + warnings.trimmed());
    return built;
}

bool CTavDlg::WriteBuiltInput(const tavisk::build::BuiltModel& built, const std::string& inputPath)
{
    try {
        tavisk::build::WriteBuiltModel(built, inputPath);
    } catch (const FatalError& error) {
        // The input file was not written or did not read back; the previous one is unchanged.
        ShowBox(ToQString(error.Message()).trimmed());
        return false;
    }
    m_pendingLog += QStringLiteral("Wrote ") + QFile::decodeName(inputPath.c_str()) +
                  (built.description.topography ? QStringLiteral(" and its .top file") : QString());
    m_builtCodes = std::make_shared<const ModelCodeMaps>(ModelCodeMaps::FromBuilt(built));
    return true;
}
#endif

void CTavDlg::LoadModelMaps()
{
    if (m_builtCodes) {
        m_modelCodes = std::move(m_builtCodes);
        m_buildLog = m_pendingLog;
        return;
    }
    m_buildLog.clear();
    try {
        m_modelCodes = std::make_shared<const ModelCodeMaps>(ModelCodeMaps::FromModel(m_model, LoadStepCodes(m_model)));
    } catch (const FatalError& error) {
        // The model is read and can run; only its map is missing.
        m_modelCodes.reset();
        ShowBox(QStringLiteral("No material map: ") + ToQString(error.Message()).trimmed());
    }
}

void CTavDlg::OnModelView()
{
    if (m_ended || !m_modelCodes) return;
    if (!m_modelView) {
        m_modelView = new CModelView(this);
        m_modelView->SetModel(m_modelCodes, m_sourcePath, m_buildLog, false);
    }
    m_modelView->show();
    m_modelView->raise();
    m_modelView->activateWindow();
}

CModelView* CTavDlg::ModelView() const { return m_modelView.data(); }

void CTavDlg::CloseModelView() { delete m_modelView.data(); }

void CTavDlg::UpdateModelActions()
{
    m_reloadAction->setEnabled(!m_sourcePath.isEmpty() && !m_running && !m_ended);
    m_modelAction->setEnabled(m_modelCodes != nullptr && !m_ended);
}

bool CTavDlg::ReadModel(bool announceSuccess)
{
    m_announceRead = announceSuccess;
    return ReadAndEchoModel(m_model, m_model.m_inputPath) == 0;
}

void CTavDlg::ModelRead()
{
    if (m_announceRead) ShowBox(QString::fromLatin1(kSuccessfullyRead));
}

std::unique_ptr<ModelLock> CTavDlg::LockModel(const std::string& inputPath, const char* command)
{
    // The session shows the refusal (a box through the model's notices).
    std::unique_ptr<ModelLock> lock;
    LockModelFiles(m_model, inputPath, command, lock, /*checkPath=*/false);
    return lock;
}

void CTavDlg::OnRun()
{
    if (m_running || m_ended || !m_modelReady) return;
    // The run writes the result files anew.
    CloseResultsView();
    std::unique_ptr<ModelLock> lock = LockModel(m_model.m_inputPath, "window (Run)");
    if (!lock) return;
    SetRunning(true);
    try {
        // A model that has been run is read again: the run released its
        // codes, and the user may have changed the file since.
        if (m_needsReread && !ReadModel(false)) {
            m_modelReady = false;
            SetRunning(false);
            return;
        }
        m_model.m_pDlg = this;
        m_model.m_pNotices = this;
        m_needsReread = true;
        m_model.m_threads = m_threads;
        bool completed = false;
        const int status = RunReadModel(m_model, &completed);
        if (!completed) {
            // The error (if any) has been shown; a quit ends with status 0.
            EndAfterRunError(status);
            return;
        }
        m_haveResults = true;
    } catch (const FatalError& error) {
        EndAfterFatalError(error);
        return;
    } catch (const std::exception& error) {
        EndAfterUnexpectedError(error.what());
        return;
    }
    SetRunning(false);
}

void CTavDlg::OnAbout() { m_services.ShowAbout(this); }

void CTavDlg::OnResults()
{
    if (m_running || m_ended || !m_haveResults) return;
    if (m_resultsView) {
        m_resultsView->show();
        m_resultsView->raise();
        m_resultsView->activateWindow();
        return;
    }
    OpenResultsView(std::nullopt);
}

void CTavDlg::OpenResultsView(const std::optional<MapChoice>& choice)
{
    // The record first: it says how many steps of the result files may be read.
    const ResultsTrust trust = CheckResultsRecord(ModelPaths::FromInputPath(m_model.m_inputPath), false);
    std::shared_ptr<const ModelResults> results;
    try {
        results = std::make_shared<const ModelResults>(ModelResults::Open(m_model.m_inputPath, trust.lastStep));
    } catch (const FatalError& e) {
        ShowBox(QStringLiteral("No results to show: ") + ToQString(e.Message()));
        m_haveResults = false;
        UpdateResultsAction();
        return;
    }
    if (!trust.usable) {
        ShowBox(QStringLiteral("No results to show: ") + ToQString(trust.refusal));
        return;
    }
    m_resultsView = new CResultsView(std::move(results), m_services, this, trust, choice);
    m_resultsView->show();
}

CResultsView* CTavDlg::ResultsView() const { return m_resultsView.data(); }

void CTavDlg::UpdateResultsAction() { m_resultsAction->setEnabled(m_haveResults && !m_running && !m_ended); }

void CTavDlg::CloseResultsView()
{
    // Deleted at once: its drawing thread must not read files that are
    // about to change.
    delete m_resultsView.data();
}

void CTavDlg::SetRunning(bool running)
{
    m_running = running;
    m_openAction->setEnabled(!running);
    m_runButton->setEnabled(!running && m_modelReady);
    UpdateResultsAction();
    UpdateModelActions();
}

void CTavDlg::EndAfterFatalError(const FatalError& error) { EndAfterRunError(ShowFatalError(m_model, error)); }

void CTavDlg::EndAfterRunError(int status)
{
    m_ended = true;
    m_running = false;
    m_openAction->setEnabled(false);
    m_runButton->setEnabled(false);
    UpdateResultsAction();
    UpdateModelActions();
    emit processEndRequested(status);
}

void CTavDlg::EndAfterUnexpectedError(const char* what)
{
    EndAfterFatalError(FatalError(std::string("Unexpected error: ") + what, 1));
}

// ---- Closing ------------------------------------------------------------------------

void CTavDlg::closeEvent(QCloseEvent* event)
{
    // During a run the next SetElapsedTime sees this and ends the run.
    m_quitRequested = true;
    CloseResultsView();
    CloseModelView();
    event->accept();
}

void CTavDlg::reject() { close(); }
