#pragma once

// How the map windows report to the subsystem that owns them (the map view subsystem or the
// embedded control): status texts, clicks, finished shapes, selections and positions, view
// changes, the mouse operation and the window list. Every operation does nothing here; an owner
// overrides what it passes on.

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_types.h"

#include "common/geometry/vector_c.h"
#include "common/tm_point.h"
#include "kanagom/map_values.h"

#include <QString>

#include <vector>

class MouseInfo;
class QPainter;

class CHARTPANE_EXPORT MpvOperator {
public:
    virtual ~MpvOperator() = default;

    // A status-bar text: the coordinates field when coordinates is true, else the message field.
    virtual void showMessage(const QString& text, bool coordinates) {}
    virtual void emitMouseEvent(mapview::ViewMouseEvent event, const MouseInfo& info) {}
    // A shape drawn for the requester, closed, in earth coordinates.
    virtual void emitShapeCreated(const QString& target, const geometry::VectorC& shape, mapview::MouseActionMode action)
    {
    }
    virtual void emitMouseSelection(const QString& target, const std::vector<MpvIdsEx>& entities) {}
    virtual void emitMousePosition(const QString& target, const TmPoint<int>& earth) {}
    virtual void repainted(QPainter& painter) {}
    // The nine integers of a view's changes since its last paint; valid during the call only.
    virtual void emitTouched(const int* params) {}
    virtual void emitCursorMode(mapview::MouseOperationMode operation) {}
    virtual void emitViewListChanged(bool windowsLeft) {}
    virtual void endFullScreen() {}
    virtual void populateContextMenu(mapview::ContextMenuType type, const MouseInfo* info) {}
};
