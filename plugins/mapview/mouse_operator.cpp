/*
 * Turns mouse events of one map window into view changes, drawn shapes and reports to the window.
 * An active action (select, measure, draw) takes the events first; otherwise the current operation
 * (zoom, pan, rotate) decides. Both share m_state: 1 is ready, 2 is a drag or drawing under way, 3
 * is a finished zoom rectangle waiting for a click. press() starts the shape, move() drags its
 * last point, release() ends the step, and setMode() brings everything back to state 1.
 */
#include "plugins/mapview/mouse_operator.h"

#include "plugins/mapview/data_core_qt.h"
#include "plugins/mapview/mouse_info.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/picture_bag.h"
#include "plugins/mapview/shape_holder.h"
#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/widget_view.h"

#include "common/convertor/coordinator.h"
#include "common/geometry/border.h"
#include "common/unit_convertor.h"
#include "crust/view_core.h"

#include <QCoreApplication>
#include <QCursor>

#include <cmath>

using namespace mapview;

namespace {

// Indexed by the action value in statusText, so the order has to follow MouseActionMode. The texts
// are only marked here and translated when shown.
const char* const kActionTexts[] = {
    "",
    QT_TRANSLATE_NOOP("MouseOperator", "Select the entity by left mouse click."),
    QT_TRANSLATE_NOOP("MouseOperator", "Click the left mouse button to define position."),
    QT_TRANSLATE_NOOP("MouseOperator", "Click the left mouse button to start distance measuration. Right click will "
                                       "end the operation."),
    QT_TRANSLATE_NOOP("MouseOperator", "Click the left mouse button to start land area measuring. Right click will "
                                       "end the operation."),
    QT_TRANSLATE_NOOP("MouseOperator", "Click the left mouse button to start bearing measuring. Right click will end "
                                       "the operation."),
    QT_TRANSLATE_NOOP("MouseOperator", "Click the left mouse button to define the first rectangle vertex. Next click "
                                       "will define the opposite point."),
    QT_TRANSLATE_NOOP("MouseOperator", "Click the left mouse button to define the ellipse center. Next click will "
                                       "define the radius."),
    QT_TRANSLATE_NOOP("MouseOperator", "Click the left mouse button to define the circle center. Next click will "
                                       "define the radius."),
    QT_TRANSLATE_NOOP("MouseOperator", "Click the left mouse button to define the first vertex of shape. Right click "
                                       "will end the operation."),
};

// The context must equal the one in the marks above, or the translations are not found.
QString tr(const char* text) { return QCoreApplication::translate("MouseOperator", text); }

// Passed to statusUpdate to blank the coordinate part of the status.
const TmPoint<int> kNoPoint = TmPoint<int>::invalid();

} // namespace

MouseOperator::MouseOperator(ViewCoreQt& window) : m_window(window) {}

WidgetView& MouseOperator::widget() const { return *m_window.widgetView(); }

// A number the picture bag has no cursor for gives the widget back its inherited cursor.
void MouseOperator::setCursor(int number) const
{
    const QCursor* cursor = DataCoreQt::pictureBag().cursor(number);
    if (cursor)
        widget().setCursor(*cursor);
    else
        widget().unsetCursor();
}

void MouseOperator::resetMode() const { m_window.requestMouseMode(ActionNone, OperationKeep, QString()); }

void MouseOperator::finish(MouseActionMode action) const { m_window.mouseActionDone(action); }

// Tells in which border strip of the window a point lies. The horizontal side sets 1 or 2, the
// vertical one 16 or 32, so a corner is their sum: left and up give 17. Points between the limits
// give PanNone.
MousePanningMode MouseOperator::panningTest(const TmPoint<int>& p) const
{
    const TmRect<int>& r = m_panning;
    int flags = 0;
    if (p.x < r.x0)
        flags |= 1;
    else if (p.x > r.x1)
        flags |= 2;
    if (p.y < r.y0)
        flags |= 16;
    else if (p.y > r.y1)
        flags |= 32;
    // Crossed sides (an area above half the window) put every point in the border.
    if (flags == 0 && (r.x0 > r.x1 || r.y0 > r.y1))
        flags = (p.x < (r.x0 + r.x1) / 2 ? 1 : 2) | (p.y < (r.y0 + r.y1) / 2 ? 16 : 32);
    switch (flags) {
    case 1:
        return PanLeft;
    case 2:
        return PanRight;
    case 16:
        return PanUp;
    case 17:
        return PanUpLeft;
    case 18:
        return PanUpRight;
    case 32:
        return PanDown;
    case 33:
        return PanDownLeft;
    case 34:
        return PanDownRight;
    default:
        return PanNone;
    }
}

// Enters an action, or leaves one and chooses the operation. Any shape or shifted picture is
// dropped first, so a drag that was under way ends without effect.
void MouseOperator::setMode(MouseActionMode action, MouseOperationMode operation)
{
    ShapeHolder& shape = widget().shapeHolder();
    shape.setKind(ShapeHolder::None);
    widget().setOffset(TmPoint<int>(0, 0));
    m_state = 1;
    if (action != ActionNone) {
        m_action = action;
        // Remembers the operation to go back to when the action ends.
        m_previous = m_operation;
        m_operation = operation;
        struct Look {
            int cursor;
            int kind;
        };
        Look look{0, ShapeHolder::None};
        switch (operation) {
        case OperationTarget:
            look = {18, ShapeHolder::None};
            break;
        case OperationMeasure:
            look = {19, ShapeHolder::None};
            break;
        case OperationRectangle:
            look = {14, ShapeHolder::Rectangle};
            break;
        case OperationEllipse:
            look = {15, ShapeHolder::Ellipse};
            break;
        case OperationCircle:
            look = {16, ShapeHolder::Circle};
            break;
        case OperationFloat:
            look = {17, ShapeHolder::Polygon};
            break;
        default:
            break;
        }
        setCursor(look.cursor);
        shape.setKind(look.kind);
        statusUpdate(kNoPoint);
        return;
    }
    // Ending an action returns to the operation before it. If Zoom was current when measuring
    // began, Keep turns into Previous here and Zoom is current again.
    if (m_action != ActionNone && (operation == OperationKeep || operation == OperationNext))
        operation = OperationPrevious;
    m_action = ActionNone;
    // Comes after the action is cleared; otherwise the prompt of the ended action would be shown
    // once more.
    statusUpdate(kNoPoint);
    switch (operation) {
    case OperationKeep:
        break;
    case OperationNext:
        m_previous = m_operation;
        // Cycles Zoom, Pan, Rotate and back to Zoom; any other operation also leads to Zoom.
        m_operation = m_operation == OperationZoom   ? OperationPan
                      : m_operation == OperationPan ? OperationRotate
                                                    : OperationZoom;
        break;
    case OperationPrevious:
        // Nothing to return to keeps the operation (the pseudo-mode 0 is no operation).
        if (m_previous != OperationKeep)
            m_operation = m_previous;
        // There is one step of memory: a second Previous finds Keep and changes nothing.
        m_previous = OperationKeep;
        break;
    default:
        m_previous = m_operation;
        m_operation = operation;
        break;
    }
    setCursor(0);
}

// Starts or extends a shape; the effect of a click is decided in release().
void MouseOperator::press(const TmPoint<int>& point, Qt::MouseButton button)
{
    ShapeHolder& shape = widget().shapeHolder();
    if (m_action != ActionNone) {
        if (button != Qt::LeftButton)
            return;
        // The first click of an action chooses the kind of shape and sets its first point. Actions
        // that draw nothing leave here and are handled at release.
        if (m_state == 1) {
            switch (m_action) {
            case ActionDistance:
            case ActionBearing:
                shape.setKind(ShapeHolder::Polyline);
                break;
            case ActionRectangle:
                shape.setKind(ShapeHolder::Rectangle);
                break;
            case ActionEllipse:
                shape.setKind(ShapeHolder::Ellipse);
                break;
            case ActionCircle:
                shape.setKind(ShapeHolder::Circle);
                break;
            case ActionLandArea:
            case ActionFloat:
                shape.setKind(ShapeHolder::Polygon);
                break;
            default:
                shape.setKind(ShapeHolder::None);
                return;
            }
            shape.addPoint(CoordinateScreen, point);
        }
        // The copy is the moving end that move() replaces. After the first click both points are
        // equal; on later clicks of a polyline or polygon the copy leaves the point placed so far
        // fixed.
        shape.duplicateLast();
        return;
    }
    // While a zoom rectangle waits for its click, a press must not start a new one.
    if (m_state != 1)
        return;
    // The middle button pans for as long as it is held, whatever the operation; the flag tells
    // release() to switch back.
    if (button == Qt::MiddleButton) {
        if (m_operation == OperationPan)
            return;
        m_window.requestMouseMode(ActionNone, OperationPan, QString());
        m_middlePan = true;
    } else if (button != Qt::LeftButton) {
        return;
    }
    // Kept apart from the shape because panning measures its offset from here.
    m_press = point;
    shape.setKind(m_operation == OperationZoom     ? ShapeHolder::Rectangle
                  : m_operation == OperationRotate ? ShapeHolder::Polyline
                                                   : ShapeHolder::None);
    // move() takes a motion for a drag only when two points are held, the start and the moving
    // end.
    if (shape.addPoint(CoordinateScreen, point))
        shape.duplicateLast();
}

void MouseOperator::move(const TmPoint<int>& point, Qt::MouseButtons buttons)
{
    ShapeHolder& shape = widget().shapeHolder();
    if (m_action != ActionNone) {
        if (m_action == ActionSelect || m_action == ActionPosition)
            return;
        if (shape.count() > 0) {
            // Drawing is held back until the moving point has been replaced.
            m_window.blockDraw(true);
            shape.replaceLast(CoordinateScreen, point);
            m_window.blockDraw(false);
        }
        statusUpdate(point);
        return;
    }
    statusUpdate(point);
    if (!(buttons & (Qt::LeftButton | Qt::MiddleButton))) {
        if (m_state == 1) {
            // The panning direction serves directly as the cursor number, so both numberings must
            // agree.
            setCursor(panningTest(point));
        } else if (m_state == 3) {
            // The cursor shows in advance what a click will do: endDrag treats a point inside the
            // rectangle differently from one outside.
            if (m_operation == OperationZoom)
                setCursor(shape.hitTest(point) ? 10 : 11);
            else
                setCursor(0);
        }
        return;
    }
    if (shape.count() < 2)
        return;
    // The first motion with the button down only turns the press into a drag; the shape follows
    // from the next one on. Without any motion the state stays 1 and release() sees a click.
    if (m_state == 1) {
        setCursor(m_operation == OperationZoom ? 9 : m_operation == OperationPan ? 12 : 13);
        m_state = 2;
        return;
    }
    if (m_state != 2)
        return;
    m_window.blockDraw(true);
    shape.replaceLast(CoordinateScreen, point);
    // The picture is shifted while the view stays put until release. From a press at (100, 100) to
    // (130, 90) the offset is (30, -10).
    if (m_operation == OperationPan)
        widget().setOffset(point - m_press);
    m_window.blockDraw(false);
}

// Ends a click or a drag. With an action active, the left button advances it and the right one
// ends it; otherwise the state separates plain clicks from drags.
void MouseOperator::release(const TmPoint<int>& point, Qt::MouseButton button)
{
    if (m_action != ActionNone && button == Qt::LeftButton) {
        switch (m_action) {
        case ActionSelect:
        case ActionPosition:
            widget().mouseClicked().setPosition(CoordinateScreen, point);
            finish(m_action);
            return;
        case ActionDistance:
        case ActionLandArea:
        case ActionFloat:
            // These take any number of points, so only the right button ends them.
            m_state = 2;
            return;
        default:
            // Shapes of two clicks: the first release moves to state 2, the second finishes the
            // action.
            if (m_state == 1)
                m_state = 2;
            else
                finish(m_action);
            return;
        }
    }
    if (m_action != ActionNone && button == Qt::RightButton) {
        // The right button completes a measurement or free shape, but for the other actions it
        // reports ActionNone.
        const bool ends = m_action == ActionDistance || m_action == ActionLandArea || m_action == ActionBearing ||
                          m_action == ActionFloat;
        finish(ends ? m_action : ActionNone);
        return;
    }
    switch (button) {
    case Qt::LeftButton:
        if (m_state != 1) {
            // A click in the border strip moves the map and is not reported as a click on it.
            endDrag(point, button);
        } else if (const MousePanningMode direction = panningTest(point); direction != PanNone) {
            widget().moveView(direction);
            m_window.adjustView(TouchedUser);
        } else {
            click(point, button);
        }
        return;
    case Qt::MiddleButton:
        if (m_state != 1)
            endDrag(point, button);
        // Set only when the middle button had replaced another operation, which comes back now.
        if (m_middlePan) {
            m_middlePan = false;
            m_window.requestMouseMode(ActionNone, OperationPrevious, QString());
        }
        return;
    case Qt::RightButton:
        // Without a drag this is a right click with its menu; during a drag or with a waiting zoom
        // rectangle it cancels.
        if (m_state == 1)
            click(point, button);
        else
            resetMode();
        return;
    default:
        return;
    }
}

void MouseOperator::click(const TmPoint<int>& point, Qt::MouseButton button)
{
    MouseInfo& clicked = widget().mouseClicked();
    if (button == Qt::LeftButton) {
        // The result is ignored on purpose of the report below: a left click on the position
        // already held is still passed on.
        clicked.setPosition(CoordinateScreen, point);
        m_window.mouseEventDone(MouseLeftClick, clicked);
        resetMode();
        // Cleared after the report, which marks the click as used and lets the same place be
        // clicked again.
        clicked.clear(false);
    } else if (button == Qt::RightButton) {
        // A right click on the position still held in the record is dropped, without report or
        // menu.
        if (!clicked.setPosition(CoordinateScreen, point))
            return;
        m_window.mouseEventDone(MouseRightClick, clicked);
        resetMode();
        // The menu works with the record itself, so it is not cleared here.
        m_window.populateContextMenu(MenuMap, &clicked);
    } else {
        resetMode();
    }
}

// Applies the finished drag to the view. Values taken from the shape are read before resetMode(),
// because a mode change sets the shape kind to None.
void MouseOperator::endDrag(const TmPoint<int>& point, Qt::MouseButton button)
{
    ShapeHolder& shape = widget().shapeHolder();
    crust::ViewCore& view = m_window.viewCore();
    const int w = widget().width(), h = widget().height();
    m_window.blockDraw(true);
    switch (m_operation) {
    case OperationZoom:
        if (m_state == 2) {
            const TmPoint<int> a = shape.point(0, CoordinateScreen), b = shape.point(1, CoordinateScreen);
            const int square = m_window.meatHolder().actionSquare();
            // Both sides must reach the limit. If it were 8, a drag of 30 by 5 would count as a
            // click, while 30 by 20 leaves the rectangle standing for a confirming click.
            if (std::abs(b.x - a.x) >= square && std::abs(b.y - a.y) >= square)
                m_state = 3;
            else
                click(point, button);
        } else if (m_state == 3) {
            const TmPoint<int> a = shape.point(0, CoordinateScreen), b = shape.point(1, CoordinateScreen);
            const geometry::Border drawn(a.x, a.y, b.x, b.y);
            resetMode();
            // A click inside fits the drawn rectangle to the window; one outside uses the
            // rectangle derived by insideOutBy from the window's own.
            const TmRect<int> shown = drawn.isPointIn(point) ? drawn.rect() : drawn.insideOutBy(TmRect<int>(0, 0, w, h));
            view.changeWinView(shown.x0, shown.y0, shown.x1, shown.y1);
            m_window.adjustView(TouchedUser);
        }
        break;
    case OperationPan: {
        const TmPoint<int> p0 = m_press;
        resetMode();
        // The window moves against the mouse. From (100, 100) to (130, 90) in an 800 by 600 window
        // gives the corners (-30, 10) and (770, 610): the size is unchanged, and so is the scale.
        const int dx = p0.x - point.x, dy = p0.y - point.y;
        view.changeWinView(dx, dy, dx + w, dy + h);
        // The view itself has moved now, so the temporary shift must go or the picture would be
        // displaced twice.
        widget().setOffset(TmPoint<int>(0, 0));
        m_window.adjustView(TouchedUser);
        break;
    }
    case OperationRotate: {
        // The bearing is in degrees and the view's rotation in radians, so 90 degrees add about
        // 1.571.
        double rotation = view.currView().m_rotation + shape.bearing() * 0.017453292519943295;
        resetMode();
        view.setView(nullptr, nullptr, &rotation, nullptr);
        m_window.adjustView(TouchedUser);
        break;
    }
    default:
        resetMode();
        break;
    }
    // Every case must leave the switch by break; a return would keep drawing blocked.
    m_window.blockDraw(false);
}

// Writes two separate messages, the prompt or measurement with false and the coordinates with
// true.
void MouseOperator::statusUpdate(const TmPoint<int>& point)
{
    m_window.showMessage(statusText(), false);
    const MpvMeatHolder& mh = m_window.meatHolder();
    // An empty text removes old coordinates when they are switched off or there is no point.
    if (!mh.statusCoord() || point == kNoPoint) {
        m_window.showMessage(QString(), true);
        return;
    }
    TmPoint<int> earth = point;
    m_window.viewCore().convertCoord(earth, magma::ScreenToEarth);
    std::wstring text;
    const bool converted = mh.coordinatorStatus().recalculateF(earth.x, earth.y, text);
    // After a failed conversion the text filled in by the coordinator is shown alone, without the
    // prefix.
    m_window.showMessage(converted ? tr("Target on") + QLatin1Char(' ') + QString::fromStdWString(text)
                                   : QString::fromStdWString(text),
                         true);
}

// Gives the prompt of the action before its first click is complete and the running measurement
// after that.
QString MouseOperator::statusText() const
{
    if (m_state == 1)
        return m_action == ActionNone ? QString() : tr(kActionTexts[m_action]);
    // A zoom rectangle waiting for its click has no text.
    if (m_state != 2)
        return QString();
    const ShapeHolder& shape = widget().shapeHolder();
    const velm::UnitConvertor& units = m_window.unitConvertor();
    const auto length = [&](double metres) {
        std::wstring text;
        units.format(metres, velm::UnitConvertor::Distance, text, 3, velm::UnitConvertor::SignificantDigits);
        return QString::fromStdWString(text);
    };
    const QString degree = QStringLiteral("\u00B0");
    switch (m_action) {
    case ActionDistance:
        // The flag selects the whole line or just its last part; both change as the moving point
        // is dragged.
        return tr("Whole length") + QLatin1Char(' ') + length(shape.length(true)) + QStringLiteral(", ") +
               tr("last part") + QLatin1Char(' ') + length(shape.length(false)) + QStringLiteral(", ") + tr("bearing") +
               QLatin1Char(' ') + QString::number(shape.bearing()) + degree;
    case ActionLandArea: {
        std::wstring text;
        units.format(static_cast<double>(shape.area()), velm::UnitConvertor::Area, text, 3,
                     velm::UnitConvertor::SignificantDigits);
        return tr("Land area") + QLatin1Char(' ') + QString::fromStdWString(text);
    }
    case ActionBearing:
        return tr("Bearing") + QLatin1Char(' ') + QString::number(shape.bearing()) + degree;
    // Rectangles, ellipses, circles and free shapes show no figures while they are drawn, nor does
    // a drag without an action.
    default:
        return QString();
    }
}
