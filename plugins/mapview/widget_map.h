#pragma once

// The widget that shows one map view: it owns the view core with its canvas and the shape the
// mouse draws, counts nested drawing blocks and paints the rendered map with the shape on top.
// A new widget is blocked once; the release that brings the count to 0 repaints at once, so a
// group of view changes is rendered a single time. While the map is dragged the last image is
// painted shifted by the paint offset and nothing is rendered until the drag ends.

#include "plugins/mapview/chartpane_export.h"

#include "common/tm_point.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

class MpvMeatHolder;
class ShapeHolder;

namespace canvas {
class CanvasQt;
}
namespace crust {
class ViewCore;
}

class CHARTPANE_EXPORT WidgetMap : public QWidget {
    Q_OBJECT

public:
    WidgetMap(MpvMeatHolder& meatHolder, QWidget* parent, Qt::WindowFlags flags = {});
    ~WidgetMap() override;

    // true adds a block (false is returned); false takes one away and, when none is left,
    // repaints at once and returns true.
    virtual bool blockDraw(bool block);
    bool isBlocked() const { return m_blockCount != 0; }
    // The last rendered image, at the view's size.
    QPixmap captureMap() const;
    // The current view's ground rendered at another size, covering at least what the view
    // shows; the view is put back afterwards. Null for a size without area.
    QPixmap captureMap(const QSize* size);

    crust::ViewCore& view() const { return *m_pView; }
    canvas::CanvasQt& canvas() const { return *m_pCanvas; }
    MpvMeatHolder& meatHolder() const { return m_meatHolder; }
    ShapeHolder& shapeHolder() const { return *m_pShapeHolder; }
    // The shift of the painted image while the map is dragged, in pixels.
    void setOffset(const TmPoint<int>& offset) { m_offset = offset; }
    const TmPoint<int>& offset() const { return m_offset; }

protected:
    virtual void doAfterResizeView() {}
    virtual void doDuringPaintView(QPainter& painter) {}
    virtual void doAfterPaintView() {}

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintShape(QPainter& painter);

    MpvMeatHolder& m_meatHolder;
    // Declared before the view core, which draws into it.
    std::unique_ptr<canvas::CanvasQt> m_pCanvas;
    std::unique_ptr<crust::ViewCore> m_pView;
    std::unique_ptr<ShapeHolder> m_pShapeHolder;
    TmPoint<int> m_offset{0, 0};
    int m_blockCount = 1;
};
