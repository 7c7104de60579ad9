/*
 * Draws result maps on a worker thread and keeps the selectors in step with what the result file
 * holds. A changed selector, a settled resize or the first pass of the event loop calls
 * RequestMap, which starts a job through StartRender or, while one runs, stores the request in
 * m_pending. The worker writes its findings to a shared Outcome; OnRenderFinished takes them over
 * on the GUI thread, fills the selectors, shows the picture or the error and then turns to the
 * waiting request. The pointer line, the idle text and the PNG export read m_map and m_shown,
 * which describe the picture and not the current selection.
 */
#include "app/gui/results_view.h"

#include "app/gui/dialog_services.h"
#include "app/gui/tavisk_icon.h"
#include "core/result_columns.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// Values as the result file carries them: five significant digits.
QString ValueText(double value)
{
    // The g format drops trailing zeros and turns to an exponent for large or tiny values:
    // 1234.567 gives "1234.6" and 1234567 gives "1.2346e+06".
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.5g", value);
    return QString::fromLatin1(buffer);
}

QString CoordinateText(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return QString::fromLatin1(buffer);
}

// The narrowest picture of one map in the view: room for the cells beside
// the axis labels and the colour bar.
constexpr int kMinMapWidth = 600;

// The column on display when the view opens or turns to a seam or a plane:
// one large map reads better than three small ones; the selector offers the
// others.
std::string FirstColumn(bool plane)
{
    // The seam branch needs "stress" to be a short name the lookup knows, since the result is
    // dereferenced at once. The full name is returned because that is what the column selector
    // stores.
    return plane ? OffSeamColumns().front().name : FindColumnByShortName("stress")->name;
}

// How long the window's size must rest before the map is drawn again.
constexpr int kResizeSettleMs = 150;

} // namespace

// ---- CResultsView -------------------------------------------------------------------------

// What one drawing job found: the seam's steps and columns (when its result
// file could be read) and the map, or why there is none.
struct CResultsView::Outcome {
    Request request;
    // Set as soon as the file is at hand, so the selectors can be filled even when the drawing
    // fails afterwards.
    bool fileRead = false;
    // Already cut to the last step the trust record allows, so the selector offers no later one.
    int steps = 0;
    std::vector<std::string> columns;
    std::optional<ResultsMap> map;
    std::string error;
};

CResultsView::CResultsView(std::shared_ptr<const ModelResults> results, DialogServices& services, QWidget* parent,
                           ResultsTrust trust, std::optional<MapChoice> firstChoice)
    : QWidget(parent, Qt::Window), m_results(std::move(results)), m_trust(std::move(trust)), m_services(services)
{
    // The choice is checked against these results before use: seam 4 of a model with three seams
    // becomes seam 1 at the last step with the default column, and its kept step and difference
    // are dropped too.
    MapChoice first = firstChoice.value_or(MapChoice{});
    if (!firstChoice) first.column = FirstColumn(false);
    // A choice kept from a model that had more seams or planes starts afresh.
    if (first.seam < 1 || first.seam > m_results->Seams() || first.plane < 0 || first.plane > m_results->Planes())
        first = MapChoice{1, 0, {}, FirstColumn(false), {}, false};
    // The step selector stays empty until a file has been read, so Choice() takes the step from
    // here for the first request.
    m_initialStep = first.step;
    setObjectName(QStringLiteral("resultsView"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(TaviskIcon());
    setWindowTitle(QStringLiteral("Tavisk Results - ") + InputPath());
    BuildControls(first);
    // Room for a large map, within the screen.
    QSize initial(1240, 720);
    if (const QScreen* screen = this->screen())
        initial = initial.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(initial);

    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    connect(m_resizeTimer, &QTimer::timeout, this, &CResultsView::RequestMap);
    // Each resize restarts the single-shot timer, so dragging the border leads to one drawing, 150
    // ms after the last change of size.
    connect(m_mapWidget, &CMapWidget::resized, this, [this] { m_resizeTimer->start(kResizeSettleMs); });
    connect(m_mapWidget, &CMapWidget::pointerMoved, this, &CResultsView::ShowPointer);
    connect(m_mapWidget, &CMapWidget::pointerLeft, this, &CResultsView::ShowIdleText);

    // The first picture once the window has its size (or at once, at the
    // map's preferred size, for a window that is not shown).
    QTimer::singleShot(0, this, &CResultsView::RequestMap);
}

CResultsView::~CResultsView()
{
    // Destroying a QThread that still runs is fatal, so closing the window blocks until the
    // drawing ends. The thread object has no parent and must be deleted here.
    if (m_thread != nullptr) {
        m_thread->wait();
        delete m_thread;
    }
}

QString CResultsView::InputPath() const { return QFile::decodeName(m_results->Paths().inputPath.c_str()); }

// All selections are made before any signal is connected, so setting up the controls asks for no
// map. The first request comes from the timer in the constructor.
void CResultsView::BuildControls(const MapChoice& first)
{
    auto* layout = new QVBoxLayout(this);
    auto* selectors = new QHBoxLayout;
    layout->addLayout(selectors);

    m_seamCombo = AddMapChooser(this, selectors, "&Seam:", "seamCombo");
    m_stepCombo = AddMapChooser(this, selectors, "S&tep:", "stepCombo");
    m_columnCombo = AddMapChooser(this, selectors, "&Column:", "columnCombo");
    m_differenceCombo = AddMapChooser(this, selectors, "Change &from:", "differenceCombo");
    m_differenceCombo->setToolTip(QStringLiteral("Map the change of the column from this step to the step on display"));
    m_pillarCheck = new QCheckBox(QStringLiteral("P&illar labels"), this);
    m_pillarCheck->setObjectName(QStringLiteral("pillarCheck"));
    m_pillarCheck->setToolTip(QStringLiteral("Label every pillar with its id and stress safety factor"));
    selectors->addWidget(m_pillarCheck);
    selectors->addStretch(1);
    m_savePngButton = new QPushButton(QStringLiteral("Save &PNG..."), this);
    m_savePngButton->setObjectName(QStringLiteral("savePngButton"));
    // Enabled by OnRenderFinished once there is a picture to save.
    m_savePngButton->setEnabled(false);
    selectors->addWidget(m_savePngButton);

    // Seams are 1, 2, ...; off-seam planes follow as -1, -2, ...
    for (int s = 1; s <= m_results->Seams(); ++s) m_seamCombo->addItem(QString::number(s), s);
    for (int p = 1; p <= m_results->Planes(); ++p) m_seamCombo->addItem(QStringLiteral("Plane %1").arg(p), -p);
    // Until the file has been read the selectors hold just the first choice;
    // its steps and columns fill them then.
    m_seamCombo->setCurrentIndex(m_seamCombo->findData(first.plane > 0 ? -first.plane : first.seam));
    // Remembers which kind of columns the selector holds, so OnGridChosen can tell a change of
    // kind from a change of number.
    m_planeShown = first.plane > 0;
    // The empty item data is what Column() returns as "", the mark for three maps side by side.
    m_columnCombo->addItem(QStringLiteral("First three columns"), QString());
    if (!first.column.empty()) m_columnCombo->addItem(ToQString(first.column), ToQString(first.column));
    // The last item is the wanted column if one was added, and otherwise the "First three columns"
    // entry itself. The difference selector below works the same way with "none".
    m_columnCombo->setCurrentIndex(m_columnCombo->count() - 1);
    m_differenceCombo->addItem(QStringLiteral("none"), 0);
    if (first.differenceFrom)
        m_differenceCombo->addItem(QStringLiteral("step %1").arg(*first.differenceFrom), *first.differenceFrom);
    m_differenceCombo->setCurrentIndex(m_differenceCombo->count() - 1);
    m_pillarCheck->setChecked(first.pillarLabels);
    m_pillarCheck->setEnabled(!m_planeShown);
    UpdateDifferenceSelector();

    m_mapWidget = new CMapWidget(this);
    m_mapWidget->setObjectName(QStringLiteral("mapWidget"));
    layout->addWidget(m_mapWidget, 1);

    m_pointerLabel = new QLabel(this);
    m_pointerLabel->setObjectName(QStringLiteral("pointerLabel"));
    m_pointerLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_pointerLabel);
    m_noteLabel = new QLabel(this);
    m_noteLabel->setObjectName(QStringLiteral("noteLabel"));
    m_noteLabel->setWordWrap(true);
    m_noteLabel->setVisible(false);
    layout->addWidget(m_noteLabel);
    m_pointerLabel->setText(QStringLiteral("Reading the results..."));

    const auto changed = [this] { RequestMap(); };
    // OnGridChosen may replace the column, and RequestMap reads the column through Choice(), so
    // the order matters.
    connect(m_seamCombo, &QComboBox::currentIndexChanged, this, [this] {
        OnGridChosen();
        RequestMap();
    });
    connect(m_stepCombo, &QComboBox::currentIndexChanged, this, changed);
    // The difference selector is settled first, for otherwise the request could carry a difference
    // that no longer applies.
    connect(m_columnCombo, &QComboBox::currentIndexChanged, this, [this] {
        UpdateDifferenceSelector();
        RequestMap();
    });
    connect(m_differenceCombo, &QComboBox::currentIndexChanged, this, changed);
    connect(m_pillarCheck, &QCheckBox::toggled, this, changed);
    connect(m_savePngButton, &QPushButton::clicked, this, &CResultsView::OnSavePng);
}

bool CResultsView::IsIdle() const
{
    // A failed drawing sets m_shown too, so the view becomes idle after an error. During mapShown
    // a waiting request is still in m_pending, so a slot connected to it sees the view as busy.
    return m_shown.has_value() && m_thread == nullptr && !m_pending && !m_resizeTimer->isActive();
}

// A plane has negative item data, so this returns 1 while a plane is chosen; Choice().plane tells
// the two cases apart.
int CResultsView::Seam() const { return std::max(1, m_seamCombo->currentData().toInt()); }

int CResultsView::Step() const { return m_stepCombo->count() > 0 ? m_stepCombo->currentData().toInt() : 0; }

std::string CResultsView::Column() const { return m_columnCombo->currentData().toString().toStdString(); }

MapChoice CResultsView::Choice() const
{
    MapChoice c;
    // One signed number holds both kinds: 3 gives seam 3 and plane 0, while -2 gives seam 1 and
    // plane 2.
    const int grid = m_seamCombo->currentData().toInt();
    c.seam = std::max(1, grid);
    c.plane = std::max(0, -grid);
    // Before the file has been read the selector knows no steps.
    c.step = m_stepCombo->count() > 0 ? std::optional<int>(Step()) : m_initialStep;
    c.column = Column();
    // The item data 0 stands for "none". A difference is passed on just for a single column.
    if (const int from = m_differenceCombo->currentData().toInt(); from > 0 && !c.column.empty())
        c.differenceFrom = from;
    // The check box keeps its mark while a plane is on display, so the labels return with the next
    // seam.
    c.pillarLabels = c.plane == 0 && m_pillarCheck->isChecked();
    return c;
}

void CResultsView::OnGridChosen()
{
    const bool plane = m_seamCombo->currentData().toInt() < 0;
    m_pillarCheck->setEnabled(!plane);
    // Going from seam 1 to seam 3 keeps the chosen column; the reset below is for a change between
    // seam and plane.
    if (plane == m_planeShown) return;
    // A plane's file has other columns than a seam's: start at the first
    // column of the new kind; the selector is filled when its file is read.
    m_planeShown = plane;
    // The caller requests a map right afterwards, so signals from the refill would ask for extra
    // ones.
    const QSignalBlocker block(m_columnCombo);
    m_columnCombo->clear();
    m_columnCombo->addItem(QStringLiteral("First three columns"), QString());
    const QString first = ToQString(FirstColumn(plane));
    m_columnCombo->addItem(first, first);
    m_columnCombo->setCurrentIndex(1);
    // Needed because the blocked column signal does not reach the handler that normally does this.
    UpdateDifferenceSelector();
}

void CResultsView::UpdateDifferenceSelector()
{
    const bool oneColumn = !m_columnCombo->currentData().toString().isEmpty();
    // Index 0 is "none". Its signal is blocked because the callers request or show the map
    // themselves, and an earlier difference does not come back when one column is chosen again.
    if (!oneColumn) {
        const QSignalBlocker block(m_differenceCombo);
        m_differenceCombo->setCurrentIndex(0);
    }
    m_differenceCombo->setEnabled(oneColumn);
}

QSize CResultsView::MapSize() const
{
    // A window that is not visible may not have been laid out yet, so the preferred size stands in
    // for the real one.
    const QSize size = m_mapWidget->isVisible() ? m_mapWidget->size() : m_mapWidget->sizeHint();
    // Each map needs room for its cells beside its colour bar: a picture for
    // a narrow window is drawn larger, in the window's shape, and shown
    // scaled down.
    const int maps = Choice().column.empty() ? 3 : 1;
    // One factor for both sides keeps the window's shape. Three maps need 1800 pixels, so 1200 x
    // 800 grows by 1.5 to 1800 x 1200, unless the height calls for more. The inner max keeps a
    // zero width or height from dividing by zero, and the 1.0 means the picture is never smaller
    // than its place.
    const double grow = std::max({1.0, static_cast<double>(maps * kMinMapWidth) / std::max(1, size.width()),
                                  static_cast<double>(kMinPlotHeight) / std::max(1, size.height())});
    // Rounding up keeps a fraction from leaving the picture a pixel below the minimum.
    return QSize(static_cast<int>(std::ceil(size.width() * grow)), static_cast<int>(std::ceil(size.height() * grow)));
}

void CResultsView::RequestMap()
{
    Request request;
    request.choice = Choice();
    request.size = MapSize();
    if (m_thread != nullptr) {
        // Overwrites an earlier waiting request, so stepping quickly through five steps draws the
        // first and the last. Whether it still differs from the picture is decided when the job
        // ends.
        m_pending = request;
        return;
    }
    // A failed request counts as shown as well, so asking for exactly the same thing again does
    // not repeat it.
    if (m_shown && *m_shown == request) return;
    StartRender(request);
}

// May be called only when no thread exists, because m_thread and m_job are overwritten.
void CResultsView::StartRender(const Request& request)
{
    m_job = std::make_shared<Outcome>();
    m_job->request = request;
    // The thread gets its own copies and not `this`, so it cannot touch a widget, and the job and
    // the results live as long as it needs them.
    std::shared_ptr<Outcome> job = m_job;
    std::shared_ptr<const ModelResults> results = m_results;
    const ResultsTrust trust = m_trust;
    m_thread = QThread::create([job, results, trust] {
        // An exception leaving the thread function would end the program, so a FatalError or a
        // standard exception becomes text for OnRenderFinished to show.
        try {
            const MapChoice& c = job->request.choice;
            const std::shared_ptr<const ResultFile> file = c.plane > 0 ? results->Plane(c.plane) : results->Seam(c.seam);
            job->fileRead = true;
            job->steps = file->Steps();
            // A last step of 0 sets no limit; with 8 trusted steps in a file of 10, the selector
            // offers 8.
            if (trust.lastStep > 0 && trust.lastStep < job->steps) job->steps = trust.lastStep;
            job->columns = file->ColumnNames();
            MapStyle style;
            style.size = job->request.size;
            if (c.pillarLabels) {
                // The labels need a definite step, so an empty choice is resolved here to the last
                // allowed one.
                const int step = c.step ? *c.step : job->steps;
                file->CheckStep(step);
                style.labels = PillarLabels(*results, c.seam, step);
            }
            job->map = RenderTrustedMap(*results, trust, c.seam, c.step, c.column, style, c.differenceFrom, c.plane);
        } catch (const FatalError& e) {
            job->error = e.Message();
        } catch (const std::exception& e) {
            job->error = std::string("the map could not be drawn: ") + e.what();
        }
    });
    // Connected before the start so that a very short job cannot finish unnoticed. The signal is
    // emitted in the worker thread and is queued to this object's thread, where widgets may be
    // changed.
    connect(m_thread, &QThread::finished, this, &CResultsView::OnRenderFinished);
    m_mapWidget->setCursor(Qt::BusyCursor);
    m_thread->start();
}

void CResultsView::OnRenderFinished()
{
    // The signal is sent just before the thread really ends, so this short wait makes sure it is
    // over before the object is released.
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    const std::shared_ptr<Outcome> job = std::move(m_job);
    m_mapWidget->unsetCursor();

    // Starts as the request and is then made definite. An empty step that was drawn as step 12
    // becomes 12, so the next request, which reads 12 from the selector, compares equal and causes
    // no second drawing.
    Request shown = job->request;
    if (job->fileRead) {
        MapChoice& c = shown.choice;
        if (job->map) c.step = job->map->step;
        else if (!c.step) c.step = job->steps;
        // A map of several columns is recorded as "", the value the selector holds for that entry.
        if (job->map) c.column = job->map->columns.size() == 1 ? job->map->columns.front() : std::string();
        FillSelectors(job->steps, job->columns, c);
    }

    // Collected anew for each result, which also clears a "Saved" message left by OnSavePng.
    QStringList notes;
    for (const std::string& note : m_results->Notes()) notes << ToQString(note);
    if (!m_trust.warning.empty()) notes << ToQString(m_trust.warning);
    if (job->map) {
        m_map = std::move(job->map);
        m_mapWidget->SetImage(m_map->rendered.image);
        for (const std::string& note : m_map->notes) notes << ToQString(note);
    } else {
        // Without a map, ShowPointer returns at once and the Save button goes off, so nothing
        // refers to the previous picture.
        m_map.reset();
        m_mapWidget->SetMessage(QStringLiteral("No map: ") + ToQString(job->error));
    }
    m_shown = shown;
    m_savePngButton->setEnabled(m_map.has_value());
    m_noteLabel->setText(notes.join(QLatin1Char('\n')));
    m_noteLabel->setVisible(!notes.isEmpty());
    // Comes after m_map and m_shown are both set, because the text is made from the two.
    ShowIdleText();
    emit mapShown();

    if (m_pending) {
        Request next = *m_pending;
        m_pending.reset();
        // A request made before the steps were known asked for the last one.
        if (!next.choice.step && m_stepCombo->count() > 0) next.choice.step = Step();
        // The waiting request is compared with the resolved one, so going to another step and back
        // during a job draws nothing more.
        if (!(next == shown)) StartRender(next);
    }
}

void CResultsView::FillSelectors(int steps, const std::vector<std::string>& columns, const MapChoice& shown)
{
    // The selectors follow the picture here, and unblocked signals would ask for it again. A
    // choice made during the job is not lost, since m_pending holds a copy of it.
    const QSignalBlocker blockSteps(m_stepCombo);
    const QSignalBlocker blockColumns(m_columnCombo);
    const QSignalBlocker blockDifference(m_differenceCombo);
    // The entries are always 1 to n, so an equal count means equal entries and the lists can stay.
    if (m_stepCombo->count() != steps) {
        m_stepCombo->clear();
        m_differenceCombo->clear();
        m_differenceCombo->addItem(QStringLiteral("none"), 0);
        for (int n = 1; n <= steps; ++n) {
            m_stepCombo->addItem(QString::number(n), n);
            m_differenceCombo->addItem(QStringLiteral("step %1").arg(n), n);
        }
    }
    // A step the file does not have gives index -1, and the selection is then left alone.
    const int stepIndex = m_stepCombo->findData(shown.step.value_or(steps));
    if (stepIndex >= 0) m_stepCombo->setCurrentIndex(stepIndex);
    const int fromIndex = m_differenceCombo->findData(shown.differenceFrom.value_or(0));
    // A difference step that is not in the list falls back to "none" at index 0.
    m_differenceCombo->setCurrentIndex(std::max(0, fromIndex));
    const std::string& column = shown.column;

    // The extra one is the "First three columns" entry, which also shifts the file's columns by
    // one: column 0 is item 1.
    bool same = m_columnCombo->count() == static_cast<int>(columns.size()) + 1;
    for (std::size_t c = 0; same && c < columns.size(); ++c)
        same = m_columnCombo->itemData(static_cast<int>(c) + 1).toString().toStdString() == columns[c];
    if (!same) {
        m_columnCombo->clear();
        m_columnCombo->addItem(QStringLiteral("First three columns"), QString());
        for (const std::string& name : columns) m_columnCombo->addItem(ToQString(name), ToQString(name));
    }
    const int columnIndex = m_columnCombo->findData(ToQString(column));
    if (columnIndex >= 0) m_columnCombo->setCurrentIndex(columnIndex);
    UpdateDifferenceSelector();
}

void CResultsView::ShowPointer(QPointF imagePoint)
{
    if (!m_map) return;
    const MapMapping& mapping = m_map->rendered.mapping;
    const std::optional<MapHit> hit = mapping.HitTest(imagePoint);
    if (!hit) {
        ShowIdleText();
        return;
    }
    const bool safetyFactor = mapping.Data(hit->panel).safetyFactor;
    // An element counts as mined only when the map knows its state.
    const bool mined = hit->minedKnown && hit->mined;
    QString text = ToQString(hit->column) + QStringLiteral(": ") + ValueText(hit->value);
    if (!safetyFactor && !hit->unit.empty()) text += QLatin1Char(' ') + ToQString(hit->unit);
    // A factor of zero in an element not known to be mined is a marker and not a real factor, so
    // the line says so.
    if (safetyFactor && hit->value == 0.0 && !mined) text += QStringLiteral(" (no factor applies)");
    const QString unit = m_results->LengthUnit().empty() ? QString() : QLatin1Char(' ') + ToQString(m_results->LengthUnit());
    // The placeholders are filled in this literal before it is appended, so a percent sign in the
    // column name or unit already in the text is left as it is.
    text += QStringLiteral(" at element (%1, %2), x = %3%4, y = %5%6")
                .arg(hit->x)
                .arg(hit->y)
                .arg(CoordinateText(hit->modelX), unit, CoordinateText(hit->modelY), unit);
    if (mined) text += QStringLiteral(", mined out");
    m_pointerLabel->setText(text);
}

void CResultsView::ShowIdleText()
{
    // The map widget already shows the error message, so the line below stays empty.
    if (!m_map) {
        m_pointerLabel->setText(QString());
        return;
    }
    // m_shown always has a value here, since it is set in the same call that stores a map.
    const MapChoice& c = m_shown->choice;
    QString what = c.plane > 0 ? QStringLiteral("Plane %1").arg(c.plane) : QStringLiteral("Seam %1").arg(m_map->seam);
    what += QStringLiteral(", step %1").arg(m_map->step);
    if (c.differenceFrom) what += QStringLiteral(" (change from step %1)").arg(*c.differenceFrom);
    m_pointerLabel->setText(what + QStringLiteral(": point at the map to read the value of an element"));
}

void CResultsView::OnSavePng()
{
    if (!m_map) return;
    // The name, step and difference for the suggested file come from the picture on display, so
    // they fit it even if the selectors have moved on.
    const std::string column = m_map->columns.size() == 1 ? m_map->columns.front() : std::string();
    PlotOptions kind;
    kind.seam = m_map->seam;
    if (m_shown->choice.plane > 0) kind.plane = m_shown->choice.plane;
    kind.differenceFrom = m_shown->choice.differenceFrom;
    const QString suggested =
        QFile::decodeName(DefaultPlotPath(m_results->Paths(), kind, m_map->step, column).c_str());
    const QString path = m_services.ChooseSaveFile(this, QStringLiteral("Save Map as PNG"), suggested,
                                                   QStringLiteral("PNG Pictures (*.png)"));
    // An empty path means that no file was chosen, and the view is left unchanged.
    if (path.isEmpty()) return;
    try {
        SaveMapPng(m_map->rendered.image, QFile::encodeName(path).toStdString());
    } catch (const FatalError& e) {
        m_services.ShowMessage(this, QStringLiteral("The map could not be saved: ") + ToQString(e.Message()));
        return;
    }
    // Replaces the notes until the next drawing finishes and writes them again.
    m_noteLabel->setText(QStringLiteral("Saved ") + path);
    m_noteLabel->setVisible(true);
}
