// CMapWidget: a map picture in a window (the results view, the Model view).
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QComboBox;
class QHBoxLayout;

// The map picture in the middle of the widget, 1:1, or scaled down to fit
// when it is larger than the widget; or a message where there is no picture.
// With mouse tracking on, it tells where the pointer is in the picture's
// coordinates.
class CMapWidget : public QWidget {
    Q_OBJECT
public:
    explicit CMapWidget(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    // Shows `text` in place of a picture.
    void SetMessage(const QString& text);
    const QImage& Image() const { return m_image; }
    const QString& Message() const { return m_message; }

    // Where the picture is drawn in the widget.
    QRectF ImageRect() const;
    // A point of the picture in widget coordinates, and back.
    QPointF ImageToWidget(QPointF imagePoint) const;
    QPointF WidgetToImage(QPointF widgetPoint) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The pointer is at this point of the picture (it may lie outside it).
    void pointerMoved(QPointF imagePoint);
    // The pointer has left the widget.
    void pointerLeft();
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image;
    QString m_message;
};

// A labelled combo box appended to a row of map choosers (seam, step, ...)
// of `owner`; `objectName` lets tests find it.
QComboBox* AddMapChooser(QWidget* owner, QHBoxLayout* row, const char* label, const char* objectName);
