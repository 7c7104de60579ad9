// CResultsView: the results view of tavisk-gui, a window of its own beside
// the main dialog.
//
// It shows the same plan-view maps as `tavisk plot`, drawn from the result
// files of a finished run of the model: one seam at one mining step, either
// one column (at first the total vertical stress) or the first three columns
// side by side, chosen with three selectors.  A line under the map tells what lies under the mouse pointer:
// the column's value with its unit, the element (x, y), the model coordinates
// and whether the element is mined out.  "Save PNG..." saves the picture on
// display (the file is chosen through DialogServices).
//
// The map is drawn at the size of its place in the window, on a worker
// thread, so the window stays responsive while a large result file is read:
// a change of a selector or of the window's size asks for a new picture; a
// request made while one is being drawn waits, and only the latest waiting
// one is drawn.  Only the worker touches the ModelResults (it reads and
// caches the result files), one job at a time.
#pragma once

#include "app/render/plot_command.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DialogServices;
class QComboBox;
class QLabel;
class QPushButton;
class QThread;
class QTimer;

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

class CResultsView : public QWidget {
    Q_OBJECT
public:
    // Shows the results of `results` (opened by the caller).  With a parent
    // it is still a window of its own, closed and deleted with the parent.
    // `trust` (from the run record) limits the steps and seams shown and puts
    // its warning on the maps; by default everything is shown unmarked.
    CResultsView(std::shared_ptr<const ModelResults> results, DialogServices& services, QWidget* parent = nullptr,
                 ResultsTrust trust = ResultsTrust{true, {}, {}, 0, {}});
    ~CResultsView() override;

    const ModelResults& Results() const { return *m_results; }
    // The input file whose results are shown.
    QString InputPath() const;

    // The selection on display: seam, step and column ("" for the first
    // three columns).
    int Seam() const;
    int Step() const;
    std::string Column() const;

    // A picture (or the message why there is none) is on display, nothing is
    // being drawn and no request waits.
    bool IsIdle() const;
    // The map on display; nothing after a failure (the message says why).
    const std::optional<ResultsMap>& CurrentMap() const { return m_map; }
    CMapWidget* MapWidget() const { return m_mapWidget; }

    // Save PNG...: asks for a file and saves the picture on display.
    void OnSavePng();

signals:
    // A requested picture (or the message why there is none) is on display.
    void mapShown();

private:
    struct Request {
        int seam = 1;
        std::optional<int> step; // the last step when empty
        std::string column;
        QSize size;
        bool operator==(const Request&) const = default;
    };
    struct Outcome;

    void BuildControls();
    // Asks for the picture the selectors and the map's size choose.
    void RequestMap();
    void StartRender(const Request& request);
    void OnRenderFinished();
    // Puts the steps and columns of a seam's result file in their selectors
    // and selects the step and column ("" for the first three) on display.
    void FillSelectors(int steps, const std::vector<std::string>& columns, int step, const std::string& column);
    void ShowPointer(QPointF imagePoint);
    void ShowIdleText();
    QSize MapSize() const;

    std::shared_ptr<const ModelResults> m_results;
    ResultsTrust m_trust;
    DialogServices& m_services;

    QComboBox* m_seamCombo = nullptr;
    QComboBox* m_stepCombo = nullptr;
    QComboBox* m_columnCombo = nullptr;
    CMapWidget* m_mapWidget = nullptr;
    QLabel* m_pointerLabel = nullptr;
    QLabel* m_noteLabel = nullptr;
    QPushButton* m_savePngButton = nullptr;
    QTimer* m_resizeTimer = nullptr;

    QThread* m_thread = nullptr;
    std::shared_ptr<Outcome> m_job;   // what the running thread fills in
    std::optional<Request> m_pending; // the latest request made during a job
    std::optional<Request> m_shown;   // the request whose picture is on display
    std::optional<ResultsMap> m_map;
};
