/*
 * Shows either a picture or a message and translates pointer positions into picture coordinates.
 * SetImage and SetMessage each clear what the other stored, then ask for a repaint. Painting and
 * both coordinate conversions go through ImageRect, so what is drawn and what the pointer signals
 * report stay in step after a resize.
 */
#include "app/gui/map_widget.h"

#include "app/render/plot_command.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

CMapWidget::CMapWidget(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a mouse button is held down.
    setMouseTracking(true);
    // Tells Qt not to clear the background first, so paintEvent has to fill the whole widget
    // itself.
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
    // Flooring keeps the corner on a whole pixel: an 800 pixel picture in a 1201 pixel widget
    // starts at 200, not 200.5. A 1600 x 900 picture in 1200 x 560 is scaled by 0.622 and starts
    // at x = 102.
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
    // The rectangle is empty without a picture or when the widget has no area; returning the point
    // unchanged avoids dividing by zero.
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
    // The point is not clamped to the picture, and without a picture it is in plain widget
    // coordinates, so receivers must check the range.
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

// The label and the combo box are children of `owner`, which deletes them; the returned pointer is
// for filling and connecting the box.
QComboBox* AddMapChooser(QWidget* owner, QHBoxLayout* row, const char* label, const char* objectName)
{
    auto* text = new QLabel(QString::fromLatin1(label), owner);
    auto* combo = new QComboBox(owner);
    combo->setObjectName(QString::fromLatin1(objectName));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // An ampersand in the label text then gives a shortcut key that moves the focus to the combo
    // box.
    text->setBuddy(combo);
    row->addWidget(text);
    row->addWidget(combo);
    row->addSpacing(12);
    return combo;
}
