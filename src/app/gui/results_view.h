// CResultsView: the results view of tavisk-gui, a window of its own beside
// the main dialog.
//
// It shows the same plan-view maps as `tavisk plot`, drawn from the result
// files of a finished run of the model: one seam (or off-seam plane) at one
// mining step, either one column (at first the total vertical stress) or the
// first three columns side by side, chosen with three selectors; for one
// column, "Change from" maps the change from an earlier step (plot
// --difference), and "Pillar labels" writes every pillar's id and safety
// factor on a seam's map (plot --pillars).  A line under the map tells what lies under the mouse pointer:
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

#include "app/gui/map_widget.h"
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
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QThread;
class QTimer;

// What the view shows, apart from the picture's size.
struct MapChoice {
    int seam = 1;
    int plane = 0;                     // an off-seam plane (from 1) instead of the seam
    std::optional<int> step;           // the last step the record vouches for when empty
    std::string column;                // "" for the first three columns
    std::optional<int> differenceFrom; // the change from this step (one column only)
    bool pillarLabels = false;         // seams only
    bool operator==(const MapChoice&) const = default;
};

class CResultsView : public QWidget {
    Q_OBJECT
public:
    // Shows the results of `results` (opened by the caller).  With a parent
    // it is still a window of its own, closed and deleted with the parent.
    // `trust` (from the run record) limits the steps and seams shown and puts
    // its warning on the maps; by default everything is shown unmarked.
    // `firstChoice` chooses the first map (by default the total vertical stress
    // of seam 1 at the last step).
    CResultsView(std::shared_ptr<const ModelResults> results, DialogServices& services, QWidget* parent = nullptr,
                 ResultsTrust trust = ResultsTrust{true, {}, {}, 0, {}}, std::optional<MapChoice> firstChoice = {});
    ~CResultsView() override;

    const ModelResults& Results() const { return *m_results; }
    // The input file whose results are shown.
    QString InputPath() const;

    // The selection on display: seam, step and column ("" for the first
    // three columns).
    int Seam() const;
    int Step() const;
    std::string Column() const;
    // Everything the selectors choose.
    MapChoice Choice() const;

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
        MapChoice choice;
        QSize size;
        bool operator==(const Request&) const = default;
    };
    struct Outcome;

    void BuildControls(const MapChoice& first);
    // Asks for the picture the selectors and the map's size choose.
    void RequestMap();
    void StartRender(const Request& request);
    void OnRenderFinished();
    // Puts the steps and columns of a seam's result file in their selectors
    // and selects the step and column ("" for the first three) on display.
    void FillSelectors(int steps, const std::vector<std::string>& columns, const MapChoice& shown);
    // A seam or a plane was chosen: a plane has columns of its own and no
    // pillars.
    void OnGridChosen();
    // The difference needs one column.
    void UpdateDifferenceSelector();
    void ShowPointer(QPointF imagePoint);
    void ShowIdleText();
    QSize MapSize() const;

    std::shared_ptr<const ModelResults> m_results;
    ResultsTrust m_trust;
    DialogServices& m_services;

    QComboBox* m_seamCombo = nullptr;
    QComboBox* m_stepCombo = nullptr;
    QComboBox* m_columnCombo = nullptr;
    QComboBox* m_differenceCombo = nullptr;
    QCheckBox* m_pillarCheck = nullptr;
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
    // The step to draw until the selector knows the file's steps.
    std::optional<int> m_initialStep;
    bool m_planeShown = false; // the column selector holds a plane's columns
};
