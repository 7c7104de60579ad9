/*
 * Draws material maps from codes held in memory and tells which element lies under the pointer.
 * SetModel stores the maps, refills both selectors with their signals blocked and ends in Choose,
 * which clamps the pair and calls ShowMap once; a later change of either selector reaches ShowMap
 * through its signal. ShowMap replaces m_codes and m_rendered together, and ShowPointer relies on
 * that: a cell found through the picture's geometry indexes the codes it was drawn from. Until
 * SetModel has run, m_maps is null and the view has nothing to draw or report.
 */
#include "app/gui/model_view.h"

#include "app/gui/tavisk_icon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

QString CoordinateText(double value)
{
    // snprintf bounds the text to 39 characters and the terminator, so a huge value is cut short
    // instead of overrunning the buffer; 1234.56 gives "1234.6".
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return QString::fromLatin1(buffer);
}

} // namespace

CModelView::CModelView(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("modelView"));
    // Closing the window destroys the object, so a plain pointer kept elsewhere dangles from then
    // on.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(TaviskIcon());
    // Must come before the connections below, since m_mapWidget is null until the controls exist.
    BuildControls();
    QSize initial(1240, 860);
    // Width and height are limited separately: with 1280 x 1000 available, nine tenths is 1152 x
    // 900, so the window opens at 1152 x 860.
    if (const QScreen* screen = this->screen())
        initial = initial.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(initial);
    connect(m_mapWidget, &CMapWidget::pointerMoved, this, &CModelView::ShowPointer);
    connect(m_mapWidget, &CMapWidget::pointerLeft, this, &CModelView::ShowIdleText);
}

void CModelView::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* selectors = new QHBoxLayout;
    layout->addLayout(selectors);
    m_seamCombo = AddMapChooser(this, selectors, "&Seam:", "seamCombo");
    m_stepCombo = AddMapChooser(this, selectors, "S&tep:", "stepCombo");
    selectors->addStretch(1);

    // The map above, the build's messages below; the user moves the border.
    auto* split = new QSplitter(Qt::Vertical, this);
    // The splitter is the one item with a stretch factor, so it takes the height the selectors and
    // the pointer line leave.
    layout->addWidget(split, 1);
    m_mapWidget = new CMapWidget(split);
    m_mapWidget->setObjectName(QStringLiteral("mapWidget"));
    m_log = new QPlainTextEdit(split);
    m_log->setObjectName(QStringLiteral("buildLog"));
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("monospace"));
    // If no family has the requested name, the hint steers Qt to a fixed-pitch font, so aligned
    // text in the log stays aligned.
    fixed.setStyleHint(QFont::TypeWriter);
    m_log->setFont(fixed);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    m_pointerLabel = new QLabel(this);
    m_pointerLabel->setObjectName(QStringLiteral("pointerLabel"));
    m_pointerLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_pointerLabel);

    // Connected last because ShowMap uses the map widget and the pointer label.
    connect(m_seamCombo, &QComboBox::currentIndexChanged, this, &CModelView::ShowMap);
    connect(m_stepCombo, &QComboBox::currentIndexChanged, this, &CModelView::ShowMap);
}

void CModelView::SetModel(std::shared_ptr<const ModelCodeMaps> maps, const QString& path, const QString& log,
                          bool keepChoice)
{
    // The old selection has to be read before the selectors are cleared. A kept step 5 becomes
    // step 3 in a model of three steps, because Choose clamps it; on a first call the empty
    // selector gives seam 0, which is clamped to 1.
    const int seam = keepChoice ? Seam() : 1;
    const int step = keepChoice && Step() > 0 ? Step() : maps->Steps();
    m_maps = std::move(maps);
    setWindowTitle(QStringLiteral("Tavisk Model - ") + path);
    {
        // Clearing a combo box and adding its first item both change the current index; unblocked,
        // each change would call ShowMap on half-filled selectors.
        const QSignalBlocker blockSeams(m_seamCombo);
        const QSignalBlocker blockSteps(m_stepCombo);
        m_seamCombo->clear();
        for (int s = 1; s <= m_maps->Seams(); ++s) {
            // The number goes into the text and also into the item data, which Seam() reads back.
            // The name is inserted by the last arg(), so a percent sequence in it is not taken for
            // a placeholder.
            const std::string& name = m_maps->SeamName(s);
            m_seamCombo->addItem(name.empty() ? QString::number(s) : QStringLiteral("%1 %2").arg(s).arg(ToQString(name)), s);
        }
        m_stepCombo->clear();
        for (int n = 1; n <= m_maps->Steps(); ++n) {
            const std::string& name = m_maps->StepName(n);
            m_stepCombo->addItem(name.empty() ? QString::number(n) : QStringLiteral("%1 %2").arg(n).arg(ToQString(name)), n);
        }
    }
    m_log->setPlainText(log);
    // A hidden log leaves the whole splitter to the map.
    m_log->setVisible(!log.isEmpty());
    Choose(seam, step);
}

// Zero means that the selector is still empty, as real seams count from 1; Step() follows the same
// rule.
int CModelView::Seam() const { return m_seamCombo->count() > 0 ? m_seamCombo->currentData().toInt() : 0; }

int CModelView::Step() const { return m_stepCombo->count() > 0 ? m_stepCombo->currentData().toInt() : 0; }

void CModelView::Choose(int seam, int step)
{
    if (!m_maps) return;
    const QSignalBlocker blockSeams(m_seamCombo);
    const QSignalBlocker blockSteps(m_stepCombo);
    // Items were added in order from 1, so the index is the number less one: seam 7 of 4 is
    // clamped to 4 and selects index 3. std::clamp needs an upper bound of at least 1, so the
    // model must have a seam and a step.
    m_seamCombo->setCurrentIndex(std::clamp(seam, 1, m_maps->Seams()) - 1);
    m_stepCombo->setCurrentIndex(std::clamp(step, 1, m_maps->Steps()) - 1);
    // Called directly because the signals are blocked. This gives one drawing when both selectors
    // change, and still one when neither index moves but the maps are new.
    ShowMap();
}

void CModelView::ShowMap()
{
    if (!m_maps || Seam() < 1 || Step() < 1) return;
    m_codes = m_maps->Map(Seam(), Step());
    // The codes are in memory: drawing takes milliseconds, no worker needed.
    m_rendered = DrawCodeMap(m_codes);
    m_mapWidget->SetImage(m_rendered.image);
    ShowIdleText();
}

void CModelView::ShowPointer(QPointF imagePoint)
{
    // The point is in picture coordinates; no cell comes back when it lies outside the map's
    // cells, and the idle text then replaces the last reading.
    const std::optional<QPoint> cell = m_rendered.geometry.CellAt(imagePoint);
    if (!m_maps || !cell) {
        ShowIdleText();
        return;
    }
    const QPointF model = m_rendered.geometry.ImageToModel(imagePoint);
    const char code = m_codes.At(cell->x(), cell->y());
    // The unit carries its own leading space, so a model without a unit shows "x = 120.0" with
    // nothing trailing.
    const QString unit = m_codes.lengthUnit.empty() ? QString() : QLatin1Char(' ') + ToQString(m_codes.lengthUnit);
    // The last arg() fills %3 to %8 in one pass, so a percent sign in a material name is not
    // expanded again.
    m_pointerLabel->setText(QStringLiteral("Element (%1, %2), x = %3%4, y = %5%6: %7 (code %8)")
                                .arg(cell->x())
                                .arg(cell->y())
                                .arg(CoordinateText(model.x()), unit, CoordinateText(model.y()), unit,
                                     ToQString(m_maps->NameOf(code)), QString(QLatin1Char(code))));
}

void CModelView::ShowIdleText()
{
    if (!m_maps) {
        m_pointerLabel->clear();
        return;
    }
    m_pointerLabel->setText(QStringLiteral("Seam %1, step %2: point at the map to read an element's material")
                                .arg(Seam())
                                .arg(Step()));
}

QString CModelView::PointerText() const { return m_pointerLabel->text(); }

QString CModelView::LogText() const { return m_log->toPlainText(); }
