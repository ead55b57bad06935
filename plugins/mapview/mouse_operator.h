#pragma once

// The mouse state machine of one map window. Without an action the mouse zooms by rectangle,
// pans by dragging or rotates by drawing a line (the middle button pans for as long as it is
// held), and a click in the panning border moves the view a step that way. With an action it
// selects an entity, picks a position, measures distances, areas and bearings, or draws a
// rectangle, ellipse, circle or free shape for a requester; the window reports the result and
// puts every window back to plain operation. Status-bar texts follow every move.
//
// States: 1 idle, 2 pressed and dragging (or collecting vertices), 3 a zoom rectangle drawn and
// waiting for the click that decides between zooming in and out.

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_types.h"

#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <QString>

class ViewCoreQt;
class WidgetView;

class CHARTPANE_EXPORT MouseOperator {
public:
    explicit MouseOperator(ViewCoreQt& window);

    void press(const TmPoint<int>& point, Qt::MouseButton button);
    void move(const TmPoint<int>& point, Qt::MouseButtons buttons);
    void release(const TmPoint<int>& point, Qt::MouseButton button);
    void setMode(mapview::MouseActionMode action, mapview::MouseOperationMode operation);
    // The status-bar texts for the mouse at the point (the invalid point: no position).
    void statusUpdate(const TmPoint<int>& point);
    // The pan direction of a point in the panning border, PanNone inside the panning rectangle.
    mapview::MousePanningMode panningTest(const TmPoint<int>& point) const;

    // Left, top, right, bottom as computed from the panning area; with an area above 50 % the
    // sides cross and every point lies in the border.
    void setPanningRect(const TmRect<int>& rect) { m_panning = rect; }
    const TmRect<int>& panningRect() const { return m_panning; }
    mapview::MouseActionMode actionMode() const { return m_action; }
    mapview::MouseOperationMode operationMode() const { return m_operation; }
    mapview::MouseOperationMode previousOperation() const { return m_previous; }
    int state() const { return m_state; }

private:
    WidgetView& widget() const;
    void setCursor(int number) const;
    // The mode back to plain operation (action 0, operation 0) through the window.
    void resetMode() const;
    // A left or right click at the point, as a plain release in state 1 makes it.
    void click(const TmPoint<int>& point, Qt::MouseButton button);
    void endDrag(const TmPoint<int>& point, Qt::MouseButton button);
    void finish(mapview::MouseActionMode action) const;
    QString statusText() const;

    ViewCoreQt& m_window;
    TmRect<int> m_panning{0, 0, 0, 0};
    mapview::MouseActionMode m_action = mapview::ActionNone;
    mapview::MouseOperationMode m_previous = mapview::OperationKeep;
    mapview::MouseOperationMode m_operation = mapview::OperationZoom;
    int m_state = 1;
    // The window pixel of the last press: the drag follows it exactly (the shape keeps planar
    // units, which at the closest zooms are coarser than a pixel).
    TmPoint<int> m_press;
    // The middle button switched to panning at its press, to be switched back at its release.
    bool m_middlePan = false;
};
