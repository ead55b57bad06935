#pragma once

// The small enumerations that the map view's parts exchange. Their values are part of the
// interface between the windows, the mouse operation and the subsystems (and of the nine-integer
// record that viewTouched hands to other plug-ins), so they are fixed; their names are ours.

namespace mapview {

// A request to move or zoom the active view (keys, wheel, the view slots of the subsystem).
enum TouchViewMode : int {
    TouchPanUp = 1,
    TouchPanDown = 2,
    TouchPanLeft = 3,
    TouchPanRight = 4,
    TouchZoomIn = 5,
    TouchZoomOut = 6,
    TouchZoomDetail = 7,
    TouchZoomOverview = 8,
    TouchNorthUp = 9
};

// Why a view changed, or-ed into the first integer of the touched record.
enum ViewTouchedType : int { TouchedProgram = 1, TouchedPredicted = 2, TouchedUser = 4 };

// What the mouse is doing for a requester.
enum MouseActionMode : int {
    ActionNone = 0,
    ActionSelect = 1,
    ActionPosition = 2,
    ActionDistance = 3,
    ActionLandArea = 4,
    ActionBearing = 5,
    ActionRectangle = 6,
    ActionEllipse = 7,
    ActionCircle = 8,
    ActionFloat = 9
};

// How the mouse works the map; 10 and 11 are requests, never a current operation.
enum MouseOperationMode : int {
    OperationKeep = 0,
    OperationZoom = 1,
    OperationPan = 2,
    OperationRotate = 3,
    OperationTarget = 4,
    OperationMeasure = 5,
    OperationRectangle = 6,
    OperationEllipse = 7,
    OperationCircle = 8,
    OperationFloat = 9,
    OperationPrevious = 10,
    OperationNext = 11
};

// A pan direction: the border of the window a click fell in, and the cursor that shows it.
enum MousePanningMode : int {
    PanNone = 0,
    PanUpRight = 1,
    PanRight = 2,
    PanDownRight = 3,
    PanDown = 4,
    PanDownLeft = 5,
    PanLeft = 6,
    PanUpLeft = 7,
    PanUp = 8
};

enum ViewMouseEvent : int {
    MouseStopped = 0,
    MouseLeftClick = 1,
    MouseRightClick = 2,
    MouseLeftDoubleClick = 3,
    MouseRightDoubleClick = 4
};

enum ContextMenuType : int { MenuMap = 1, MenuCursor = 2 };

// The coordinates of a point: earth (milliseconds of arc), planar map units of the view, or
// pixels of the window.
enum CoordinateSystem : int { CoordinateEarth = 0, CoordinatePlanar = 1, CoordinateScreen = 2 };

// Which windows follow a view-adapt request of the map content.
enum BlockFilter : int { FilterActive = 16, FilterAll = 32 };

} // namespace mapview
