// CModelView: the Model view of tavisk-gui, a window of its own beside the
// main dialog that shows the open model before any run.
//
// It draws the material map of one seam at one mining step (the picture
// `tavisk plot --codes` draws, with the legend of material names), chosen
// with two selectors, and tells in the line under the map what lies under
// the mouse pointer: the element (column, row), the model coordinates in the
// model's length unit and the element's material.  For a model built from a
// description, the build's warnings and summary are shown under the map.
//
// The maps are made from codes held in memory (ModelCodeMaps), never from
// the files a run rewrites, so the view may stay open during a run.  A new
// model (File > Open, File > Reload) replaces the maps; Reload keeps the seam
// and step on display where the new model still has them.
#pragma once

#include "app/gui/map_widget.h"
#include "app/render/code_map.h"
#include "app/render/model_codes.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;

class CModelView : public QWidget {
    Q_OBJECT
public:
    // With a parent it is still a window of its own, closed and deleted with
    // the parent.
    explicit CModelView(QWidget* parent = nullptr);

    // Shows `maps` of the model at `path`, with `log` (the build's messages;
    // empty for an input file) under the map.  With `keepChoice` the seam and
    // step on display stay where the new model has them; otherwise seam 1 at
    // the last step.
    void SetModel(std::shared_ptr<const ModelCodeMaps> maps, const QString& path, const QString& log,
                  bool keepChoice);

    int Seam() const;
    int Step() const;
    // Chooses the seam and step on display (each within the model).
    void Choose(int seam, int step);

    // The map on display and where its cells are in the picture.
    const CodeMap& CurrentCodes() const { return m_codes; }
    const RenderedCodeMap& CurrentMap() const { return m_rendered; }
    CMapWidget* MapWidget() const { return m_mapWidget; }
    QString PointerText() const;
    QString LogText() const;

private:
    void BuildControls();
    void ShowMap();
    void ShowPointer(QPointF imagePoint);
    void ShowIdleText();

    std::shared_ptr<const ModelCodeMaps> m_maps;
    CodeMap m_codes;
    RenderedCodeMap m_rendered;

    QComboBox* m_seamCombo = nullptr;
    QComboBox* m_stepCombo = nullptr;
    CMapWidget* m_mapWidget = nullptr;
    QLabel* m_pointerLabel = nullptr;
    QPlainTextEdit* m_log = nullptr;
};
