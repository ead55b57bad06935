#pragma once

// The map widget of a map window: the map with its compass, logo and vehicle-track overlays,
// the mouse operation (routed to the window's mouse operator), the record of the last click and
// of where the mouse came to rest (reported after a second without moving), the blinking of
// highlighted entities, and the pan steps of the keyboard and of the panning border.

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_types.h"
#include "plugins/mapview/widget_map.h"

#include <QTimer>

#include <memory>

class MouseInfo;
class MouseOperator;
class ViewCoreQt;

namespace ptolemaios {
class AccessorCompass;
class AccessorLogo;
class AccessorTour;
} // namespace ptolemaios

class CHARTPANE_EXPORT WidgetView : public WidgetMap {
    Q_OBJECT

public:
    WidgetView(ViewCoreQt& window, Qt::WindowFlags flags = {});
    ~WidgetView() override;

    // A release that repaints also starts or stops the blinking of highlights.
    bool blockDraw(bool block) override;
    // One pan step of three fifths of a page in the direction.
    void moveView(mapview::MousePanningMode direction);
    void enableCompass(bool show);
    // The panning border from the content's panning area and the widget's size.
    void setPanningRect();
    void setMouseMode(mapview::MouseActionMode action, mapview::MouseOperationMode operation);

    mapview::MouseOperationMode operationMode() const;
    mapview::MouseActionMode actionMode() const;
    MouseInfo& mouseClicked() const { return *m_pClicked; }
    MouseInfo& mouseStopped() const { return *m_pStopped; }
    MouseOperator& mouseOperator() const { return *m_pOperator; }
    ViewCoreQt& viewWindow() const { return m_window; }
    bool isBlinking() const { return m_blinker.isActive(); }
    bool compassShown() const;

public slots:
    void blinkerLaunched();
    void stopperLaunched();

protected:
    void doDuringPaintView(QPainter& painter) override;
    void doAfterPaintView() override;
    void doAfterResizeView() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TmPoint<int> clamped(const QPointF& position) const;
    void build();

    ViewCoreQt& m_window;
    std::unique_ptr<MouseInfo> m_pClicked;
    std::unique_ptr<MouseInfo> m_pStopped;
    std::unique_ptr<MouseOperator> m_pOperator;
    std::unique_ptr<ptolemaios::AccessorCompass> m_pCompass;
    std::unique_ptr<ptolemaios::AccessorLogo> m_pLogo;
    std::unique_ptr<ptolemaios::AccessorTour> m_pTour;
    QTimer m_blinker;
    QTimer m_stopper;
    bool m_blinkPhase = false;
};
