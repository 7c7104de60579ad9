#include "app/gui/results_view.h"

#include "app/gui/dialog_services.h"
#include "app/gui/tavisk_icon.h"
#include "core/result_columns.h"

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

// The column on display when the view opens: one large map reads better
// than three small ones; the selector offers the others.
const char* FirstColumn() { return FindColumnByShortName("stress")->name; }

// How long the window's size must rest before the map is drawn again.
constexpr int kResizeSettleMs = 150;

} // namespace

// ---- CMapWidget ---------------------------------------------------------------------------

CMapWidget::CMapWidget(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CMapWidget::SetImage(const QImage& image)
{
    m_image = image;
    m_message.clear();
    update();
}

void CMapWidget::SetMessage(const QString& text)
{
    m_image = QImage();
    m_message = text;
    update();
}

QRectF CMapWidget::ImageRect() const
{
    if (m_image.isNull()) return QRectF();
    const double scale = std::min({1.0, static_cast<double>(width()) / m_image.width(),
                                   static_cast<double>(height()) / m_image.height()});
    // Whole pixels at 1:1, so the picture is drawn without resampling.
    const double w = scale < 1.0 ? m_image.width() * scale : m_image.width();
    const double h = scale < 1.0 ? m_image.height() * scale : m_image.height();
    return QRectF(std::floor(std::max(0.0, (width() - w) / 2)), std::floor(std::max(0.0, (height() - h) / 2)), w, h);
}

QPointF CMapWidget::ImageToWidget(QPointF imagePoint) const
{
    const QRectF r = ImageRect();
    if (r.isEmpty()) return imagePoint;
    return QPointF(r.left() + imagePoint.x() * r.width() / m_image.width(),
                   r.top() + imagePoint.y() * r.height() / m_image.height());
}

QPointF CMapWidget::WidgetToImage(QPointF widgetPoint) const
{
    const QRectF r = ImageRect();
    if (r.isEmpty()) return widgetPoint;
    return QPointF((widgetPoint.x() - r.left()) * m_image.width() / r.width(),
                   (widgetPoint.y() - r.top()) * m_image.height() / r.height());
}

QSize CMapWidget::sizeHint() const { return QSize(1200, 560); }

QSize CMapWidget::minimumSizeHint() const { return QSize(kMinPlotWidth, kMinPlotHeight); }

void CMapWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!m_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(ImageRect(), m_image);
        return;
    }
    if (!m_message.isEmpty()) {
        p.setPen(Qt::black);
        p.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }
}

void CMapWidget::mouseMoveEvent(QMouseEvent* event)
{
    emit pointerMoved(WidgetToImage(event->position()));
    QWidget::mouseMoveEvent(event);
}

void CMapWidget::leaveEvent(QEvent* event)
{
    emit pointerLeft();
    QWidget::leaveEvent(event);
}

void CMapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit resized();
}

// ---- CResultsView -------------------------------------------------------------------------

// What one drawing job found: the seam's steps and columns (when its result
// file could be read) and the map, or why there is none.
struct CResultsView::Outcome {
    Request request;
    bool fileRead = false;
    int steps = 0;
    std::vector<std::string> columns;
    std::optional<ResultsMap> map;
    std::string error;
};

CResultsView::CResultsView(std::shared_ptr<const ModelResults> results, DialogServices& services, QWidget* parent,
                           ResultsTrust trust)
    : QWidget(parent, Qt::Window), m_results(std::move(results)), m_trust(std::move(trust)), m_services(services)
{
    setObjectName(QStringLiteral("resultsView"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(TaviskIcon());
    setWindowTitle(QStringLiteral("Tavisk Results - ") + InputPath());
    BuildControls();
    // Room for a large map, within the screen.
    QSize initial(1240, 720);
    if (const QScreen* screen = this->screen())
        initial = initial.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(initial);

    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    connect(m_resizeTimer, &QTimer::timeout, this, &CResultsView::RequestMap);
    connect(m_mapWidget, &CMapWidget::resized, this, [this] { m_resizeTimer->start(kResizeSettleMs); });
    connect(m_mapWidget, &CMapWidget::pointerMoved, this, &CResultsView::ShowPointer);
    connect(m_mapWidget, &CMapWidget::pointerLeft, this, &CResultsView::ShowIdleText);

    // The first picture once the window has its size (or at once, at the
    // map's preferred size, for a window that is not shown).
    QTimer::singleShot(0, this, &CResultsView::RequestMap);
}

CResultsView::~CResultsView()
{
    if (m_thread != nullptr) {
        m_thread->wait();
        delete m_thread;
    }
}

QString CResultsView::InputPath() const { return QFile::decodeName(m_results->Paths().inputPath.c_str()); }

void CResultsView::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* selectors = new QHBoxLayout;
    layout->addLayout(selectors);

    auto addCombo = [&](const char* label, const char* name) {
        auto* text = new QLabel(QString::fromLatin1(label), this);
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        text->setBuddy(combo);
        selectors->addWidget(text);
        selectors->addWidget(combo);
        selectors->addSpacing(12);
        return combo;
    };
    m_seamCombo = addCombo("&Seam:", "seamCombo");
    m_stepCombo = addCombo("S&tep:", "stepCombo");
    m_columnCombo = addCombo("&Column:", "columnCombo");
    selectors->addStretch(1);
    m_savePngButton = new QPushButton(QStringLiteral("Save &PNG..."), this);
    m_savePngButton->setObjectName(QStringLiteral("savePngButton"));
    m_savePngButton->setEnabled(false);
    selectors->addWidget(m_savePngButton);

    for (int s = 1; s <= m_results->Seams(); ++s) m_seamCombo->addItem(QString::number(s), s);
    // The columns and steps come with the seam's result file.
    m_columnCombo->addItem(QStringLiteral("First three columns"), QString());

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
    connect(m_seamCombo, &QComboBox::currentIndexChanged, this, changed);
    connect(m_stepCombo, &QComboBox::currentIndexChanged, this, changed);
    connect(m_columnCombo, &QComboBox::currentIndexChanged, this, changed);
    connect(m_savePngButton, &QPushButton::clicked, this, &CResultsView::OnSavePng);
}

bool CResultsView::IsIdle() const
{
    return m_shown.has_value() && m_thread == nullptr && !m_pending && !m_resizeTimer->isActive();
}

int CResultsView::Seam() const { return m_seamCombo->count() > 0 ? m_seamCombo->currentData().toInt() : 1; }

int CResultsView::Step() const { return m_stepCombo->count() > 0 ? m_stepCombo->currentData().toInt() : 0; }

std::string CResultsView::Column() const
{
    // Until the seam's file has been read the selector offers no columns.
    if (m_stepCombo->count() == 0) return FirstColumn();
    return m_columnCombo->currentData().toString().toStdString();
}

QSize CResultsView::MapSize() const
{
    const QSize size = m_mapWidget->isVisible() ? m_mapWidget->size() : m_mapWidget->sizeHint();
    // Each map needs room for its cells beside its colour bar: a picture for
    // a narrow window is drawn larger, in the window's shape, and shown
    // scaled down.
    const int maps = Column().empty() ? 3 : 1;
    const double grow = std::max({1.0, static_cast<double>(maps * kMinMapWidth) / std::max(1, size.width()),
                                  static_cast<double>(kMinPlotHeight) / std::max(1, size.height())});
    return QSize(static_cast<int>(std::ceil(size.width() * grow)), static_cast<int>(std::ceil(size.height() * grow)));
}

void CResultsView::RequestMap()
{
    Request request;
    request.seam = Seam();
    // Before the seam's file has been read there are no steps to choose: the last.
    if (m_stepCombo->count() > 0) request.step = Step();
    request.column = Column();
    request.size = MapSize();
    if (m_thread != nullptr) {
        m_pending = request;
        return;
    }
    if (m_shown && *m_shown == request) return;
    StartRender(request);
}

void CResultsView::StartRender(const Request& request)
{
    m_job = std::make_shared<Outcome>();
    m_job->request = request;
    std::shared_ptr<Outcome> job = m_job;
    std::shared_ptr<const ModelResults> results = m_results;
    const ResultsTrust trust = m_trust;
    m_thread = QThread::create([job, results, trust] {
        try {
            const Request& r = job->request;
            const std::shared_ptr<const ResultFile> file = results->Seam(r.seam);
            job->fileRead = true;
            job->steps = file->Steps();
            if (trust.lastStep > 0 && trust.lastStep < job->steps) job->steps = trust.lastStep;
            job->columns = file->ColumnNames();
            MapStyle style;
            style.size = r.size;
            job->map = RenderTrustedMap(*results, trust, r.seam, r.step, r.column, style);
        } catch (const FatalError& e) {
            job->error = e.Message();
        } catch (const std::exception& e) {
            job->error = std::string("the map could not be drawn: ") + e.what();
        }
    });
    connect(m_thread, &QThread::finished, this, &CResultsView::OnRenderFinished);
    m_mapWidget->setCursor(Qt::BusyCursor);
    m_thread->start();
}

void CResultsView::OnRenderFinished()
{
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    const std::shared_ptr<Outcome> job = std::move(m_job);
    m_mapWidget->unsetCursor();

    Request shown = job->request;
    if (job->fileRead) {
        const int step = job->map ? job->map->step : (job->request.step ? *job->request.step : job->steps);
        const std::string column = !job->map ? job->request.column
                                   : job->map->columns.size() == 1 ? job->map->columns.front()
                                                                   : std::string();
        FillSelectors(job->steps, job->columns, step, column);
        if (job->map) shown.step = job->map->step;
    }

    QStringList notes;
    for (const std::string& note : m_results->Notes()) notes << ToQString(note);
    if (!m_trust.warning.empty()) notes << ToQString(m_trust.warning);
    if (job->map) {
        m_map = std::move(job->map);
        m_mapWidget->SetImage(m_map->rendered.image);
        for (const std::string& note : m_map->notes) notes << ToQString(note);
    } else {
        m_map.reset();
        m_mapWidget->SetMessage(QStringLiteral("No map: ") + ToQString(job->error));
    }
    m_shown = shown;
    m_savePngButton->setEnabled(m_map.has_value());
    m_noteLabel->setText(notes.join(QLatin1Char('\n')));
    m_noteLabel->setVisible(!notes.isEmpty());
    ShowIdleText();
    emit mapShown();

    if (m_pending) {
        Request next = *m_pending;
        m_pending.reset();
        // A request made before the steps were known asked for the last one.
        if (!next.step && m_stepCombo->count() > 0) next.step = Step();
        if (!(next == shown)) StartRender(next);
    }
}

void CResultsView::FillSelectors(int steps, const std::vector<std::string>& columns, int step,
                                 const std::string& column)
{
    const QSignalBlocker blockSteps(m_stepCombo);
    const QSignalBlocker blockColumns(m_columnCombo);
    if (m_stepCombo->count() != steps) {
        m_stepCombo->clear();
        for (int n = 1; n <= steps; ++n) m_stepCombo->addItem(QString::number(n), n);
    }
    const int stepIndex = m_stepCombo->findData(step);
    if (stepIndex >= 0) m_stepCombo->setCurrentIndex(stepIndex);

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
    const bool mined = hit->minedKnown && hit->mined;
    QString text = ToQString(hit->column) + QStringLiteral(": ") + ValueText(hit->value);
    if (!safetyFactor && !hit->unit.empty()) text += QLatin1Char(' ') + ToQString(hit->unit);
    if (safetyFactor && hit->value == 0.0 && !mined) text += QStringLiteral(" (no factor applies)");
    const QString unit = m_results->LengthUnit().empty() ? QString() : QLatin1Char(' ') + ToQString(m_results->LengthUnit());
    text += QStringLiteral(" at element (%1, %2), x = %3%4, y = %5%6")
                .arg(hit->x)
                .arg(hit->y)
                .arg(CoordinateText(hit->modelX), unit, CoordinateText(hit->modelY), unit);
    if (mined) text += QStringLiteral(", mined out");
    m_pointerLabel->setText(text);
}

void CResultsView::ShowIdleText()
{
    if (!m_map) {
        m_pointerLabel->setText(QString());
        return;
    }
    m_pointerLabel->setText(QStringLiteral("Seam %1, step %2: point at the map to read the value of an element")
                                .arg(m_map->seam)
                                .arg(m_map->step));
}

void CResultsView::OnSavePng()
{
    if (!m_map) return;
    const std::string column = m_map->columns.size() == 1 ? m_map->columns.front() : std::string();
    const QString suggested =
        QFile::decodeName(DefaultPlotPath(m_results->Paths(), m_map->seam, m_map->step, column).c_str());
    const QString path = m_services.ChooseSaveFile(this, QStringLiteral("Save Map as PNG"), suggested,
                                                   QStringLiteral("PNG Pictures (*.png)"));
    if (path.isEmpty()) return;
    try {
        SaveMapPng(m_map->rendered.image, QFile::encodeName(path).toStdString());
    } catch (const FatalError& e) {
        m_services.ShowMessage(this, QStringLiteral("The map could not be saved: ") + ToQString(e.Message()));
        return;
    }
    m_noteLabel->setText(QStringLiteral("Saved ") + path);
    m_noteLabel->setVisible(true);
}
