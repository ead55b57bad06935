/*
 * Builds a window around one map view and turns keys, bars, mouse modes and program requests into
 * changes of that view. A change takes two steps: setView or a similar call moves the view, then
 * adjustView records where it went and renews the scale and title. The record grows until
 * viewTouched hands it to the owner and starts a new one. The window enters the shared view list
 * at the end of its construction and leaves it on closing or, failing that, on destruction. A
 * finished mouse action resets the mode of every window in that list.
 */
#include "plugins/mapview/view_core_qt.h"

#include "plugins/mapview/data_core_qt.h"
#include "plugins/mapview/mouse_info.h"
#include "plugins/mapview/mouse_operator.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/mpv_operator.h"
#include "plugins/mapview/picture_bag.h"
#include "plugins/mapview/qt_scroller.h"
#include "plugins/mapview/shape_holder.h"
#include "plugins/mapview/view_list.h"
#include "plugins/mapview/widget_cursor.h"
#include "plugins/mapview/widget_scale.h"
#include "plugins/mapview/widget_view.h"

#include "beacon/doc.h"
#include "common/convertor/conversion_set.h"
#include "common/convertor/convertor_common.h"
#include "common/convertor/screen_projector.h"
#include "common/geometry/vector_find_c.h"
#include "common/unit_convertor.h"
#include "common/velm_math.h"
#include "crust/view_core.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>
#include <cmath>

using namespace mapview;

namespace {

// The largest int stands for "no value" in the touch record, in unset centres and zooms, and in
// the arguments of adaptView.
constexpr int kNone = 2147483647;
constexpr double kRadiansPerDegree = 0.017453292519943295;

} // namespace

// Adding a half and taking the floor rounds to the nearest degree below zero too: -89.7 gives -90,
// where a plain cast of the sum would give -89.
int ViewCoreQt::degrees(double radians) { return static_cast<int>(std::floor(radians * 57.29577951308232 + 0.5)); }

ViewCoreQt::ViewCoreQt(MpvOperator& owner, MpvMeatHolder& meatHolder, const velm::UnitConvertor& units,
                       QWidget* parent)
    : QMainWindow(parent), m_meatHolder(meatHolder), m_units(units), m_owner(owner)
{
    resetTouched();
    m_spaceRelease.setSingleShot(true);
    m_spaceRelease.setInterval(100);
    // Runs only when space has stayed up for the whole 100 milliseconds. The operation used before
    // comes back, unless a mouse action is under way, whose mode must not be disturbed.
    connect(&m_spaceRelease, &QTimer::timeout, this, [this] {
        m_spaceHeld = false;
        if (m_pWidgetView->actionMode() == ActionNone)
            requestMouseMode(ActionNone, OperationPrevious, QString());
    });
    // Closing also deletes the window, which is why closeEvent takes it off the list first.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(300, 200);
    setWindowTitle(tr("Map"));

    // The thickness of the style's scroll bars is the measure for the scale, the sliders and the
    // cursor corner, so that the bottom row lines up with the bars.
    const int e = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    m_pGrid = new QGridLayout(central);
    m_pGrid->setSpacing(1);
    m_pGrid->setContentsMargins(0, 0, 0, 0);
    m_pBottom = new QHBoxLayout;
    m_pBottom->setSpacing(1);
    m_pBottom->setContentsMargins(0, 0, 0, 0);

    m_pWidgetView = new WidgetView(*this);
    m_pWidgetView->setAttribute(Qt::WA_NoSystemBackground);
    m_pWidgetView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pGrid->addWidget(m_pWidgetView, 0, 0);

    m_pVertical = new QtScroller(*this, Qt::Vertical);
    // Without tracking a bar reports a drag only when it is let go, while the sliders below report
    // each step of it.
    m_pVertical->setTracking(false);
    m_pGrid->addWidget(m_pVertical, 0, 1);
    m_pHorizontal = new QtScroller(*this, Qt::Horizontal);
    m_pHorizontal->setTracking(false);
    m_pBottom->addWidget(m_pHorizontal);

    m_pScale = new WidgetScale(units, central);
    m_pScale->setFixedSize(6 * e, e);
    m_pBottom->addWidget(m_pScale);

    const auto slider = [&](int maximum, int interval) {
        auto* s = new QtSlider(*this, Qt::Horizontal);
        // A starting range only: QtSlider::_reset replaces it with the limits of the axis.
        s->setRange(0, maximum);
        s->setTracking(true);
        s->setFixedSize(6 * e, e);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(interval);
        // A slider with the focus would take the arrow keys for itself, and keyPressEvent could
        // not pan the map with them.
        s->setFocusPolicy(Qt::NoFocus);
        m_pBottom->addWidget(s);
        return s;
    };
    m_pTilt = slider(80, 8);
    m_pTilt->hide();
    m_pZoom = slider(1000, 100);

    m_pGrid->addLayout(m_pBottom, 1, 0);
    m_pCursor = new WidgetCursor(*this);
    m_pCursor->setFixedSize(e, e);
    m_pGrid->addWidget(m_pCursor, 1, 1);
    setWindowIcon(QApplication::windowIcon());

    // Has to wait until all four bars exist; from here on the view can drive them.
    viewCore().setScrollers(m_pHorizontal, m_pVertical, m_pZoom, m_pTilt);
    // Listed last, so that whoever walks the list or hears the signal finds a finished window.
    m_meatHolder.viewList().push(this);
    m_listed = true;
    m_owner.emitViewListChanged(true);
}

ViewCoreQt::~ViewCoreQt()
{
    // A window deleted without closing (with its map view) still leaves the list.
    if (m_listed)
        m_meatHolder.viewList().remove(this);
    // The child widgets are deleted one by one after this body. Detaching the bars first keeps the
    // view from reaching one that is already gone.
    if (m_pWidgetView)
        m_pWidgetView->view().setScrollers(nullptr, nullptr, nullptr, nullptr);
}

crust::ViewCore& ViewCoreQt::viewCore() const { return m_pWidgetView->view(); }

void ViewCoreQt::resetTouched()
{
    // Slot 0 collects touch flags with a bitwise or, so it has to start at 0; kNone there would
    // set nearly every bit.
    m_touched.fill(kNone);
    m_touched[0] = 0;
}

void ViewCoreQt::setView(const TmPoint<int>* centre, int* zoom, double* rotation, double* tilt)
{
    viewCore().setView(centre, zoom, rotation, tilt);
}

void ViewCoreQt::adjustView(ViewTouchedType type)
{
    const crust::ViewCore& view = viewCore();
    const convertor::ViewParameters& now = view.currView();
    const convertor::ViewParameters& before = view.prevView();
    // Slots 1 to 4 are overwritten at each call and so hold the latest centre (latitude first),
    // zoom and rotation in whole degrees.
    m_touched[1] = now.m_centreY;
    m_touched[2] = now.m_centreX;
    m_touched[3] = now.m_zoom;
    m_touched[4] = degrees(now.m_rotation);
    // The state before is taken at the first touch of a record only: moves from A to B to C report
    // A as before and C as now. Without a valid earlier view, slots 5 to 8 stay at kNone.
    if (m_touched[0] == 0 && before.m_centreX != kNone && before.m_centreY != kNone && before.m_zoom != kNone) {
        m_touched[5] = before.m_centreY;
        m_touched[6] = before.m_centreX;
        m_touched[7] = before.m_zoom;
        m_touched[8] = degrees(before.m_rotation);
    }
    m_touched[0] |= type;
    _adjustView();
}

void ViewCoreQt::_adjustView()
{
    blockDraw(true);
    const convertor::ViewParameters& p = viewCore().currView();
    m_pScale->update(p.m_zoom);
    const double s = p.m_zoom / 1000.0 * m_meatHolder.scalePixel() / m_meatHolder.scaleMeter();
    double power = 1;
    velm::UnitConvertor::findExponent(s, &power);
    // Keeps the scale to hundredths of the power: with s = 12345 and a power of 10000, k is 123
    // and the title shows 1:12300.
    const double k = std::floor(s / (power / 100) + 0.5);
    const long long scale = static_cast<long long>(std::floor(k * power / 100 + 0.5));
    setWindowTitle(QString::fromStdWString(convertor::ConvertorCommon::milisecondsToDegrees(
                       p.m_centreY, convertor::AngleDms, convertor::AngleLatitude)) +
                   QStringLiteral(", ") +
                   QString::fromStdWString(convertor::ConvertorCommon::milisecondsToDegrees(
                       p.m_centreX, convertor::AngleDms, convertor::AngleLongitude)) +
                   QStringLiteral(", 1:") + QString::number(scale));
    blockDraw(false);
}

void ViewCoreQt::touchView(TouchViewMode mode)
{
    crust::ViewCore& view = viewCore();
    int zoom = view.currView().m_zoom;
    switch (mode) {
    case TouchPanUp:
        m_pWidgetView->moveView(PanUp);
        break;
    case TouchPanDown:
        m_pWidgetView->moveView(PanDown);
        break;
    case TouchPanLeft:
        m_pWidgetView->moveView(PanLeft);
        break;
    case TouchPanRight:
        m_pWidgetView->moveView(PanRight);
        break;
    case TouchZoomIn:
    case TouchZoomOut:
        // At the limit the step gives back the present zoom; returning here keeps an unchanged
        // view out of the touch record.
        if (steppedZoom(mode == TouchZoomIn) == zoom)
            return;
        zoom = steppedZoom(mode == TouchZoomIn);
        setView(nullptr, &zoom, nullptr, nullptr);
        break;
    case TouchZoomDetail: {
        int target = view.minZoom();
        if (target == zoom)
            return;
        setView(nullptr, &target, nullptr, nullptr);
        break;
    }
    case TouchZoomOverview: {
        // The whole map in the middle of the window, not the largest zoom about where the view
        // happens to be, which leaves part of the map outside.
        TmPoint<int> centre;
        int target = view.maxZoom();
        // If there is no whole map to show, only the zoom changes and the present centre stays.
        if (!m_meatHolder.wholeMap(view, centre, target)) {
            if (target == zoom)
                return;
            setView(nullptr, &target, nullptr, nullptr);
            break;
        }
        if (target == zoom && centre == view.currView().centre())
            return;
        setView(&centre, &target, nullptr, nullptr);
        break;
    }
    case TouchNorthUp:
        if (view.currView().m_rotation != 0.0) {
            double north = 0.0;
            setView(nullptr, nullptr, &north, nullptr);
        }
        break;
    }
    adjustView(TouchedUser);
}

int ViewCoreQt::steppedZoom(bool in) const
{
    const crust::ViewCore& view = viewCore();
    const int zoom = view.currView().m_zoom;
    // A larger zoom shows more ground, so zooming in takes four sevenths and zooming out seven
    // quarters: 7000 goes in to 4000, and 4000 goes out to 7000 again. Callers read an unchanged
    // value as "limit reached". The result is not clamped here and may pass the limit; zoomAbout
    // clamps it itself.
    if (in)
        return zoom == view.minZoom() ? zoom : (4 * zoom + 3) / 7;
    return zoom == view.maxZoom() ? zoom : static_cast<int>((7LL * zoom + 2) / 4);
}

void ViewCoreQt::zoomAbout(const TmPoint<int>& pixel, bool in)
{
    crust::ViewCore& view = viewCore();
    const convertor::ViewParameters& now = view.currView();
    int zoom = steppedZoom(in);
    if (zoom == now.m_zoom)
        return;
    TmPoint<int> ground = pixel;
    view.convertCoord(ground, magma::ScreenToEarth);
    // The pixel shows no point of the earth that could be held in place, so this becomes an
    // ordinary zoom step.
    if (ground == TmPoint<int>::invalid()) {
        touchView(in ? TouchZoomIn : TouchZoomOut);
        return;
    }
    // The limits first, so that the centre is found for the zoom the view will really take.
    zoom = std::clamp(zoom, view.minZoom(), std::max(view.minZoom(), view.maxZoom()));
    // Finds the centre that puts the same ground under the same pixel at the new zoom, with
    // rotation and tilt unchanged.
    const convertor::ViewParameters wanted =
        view.screenProjector().generateParameters(ground, pixel, zoom, now.m_rotation, now.m_tilt);
    const TmPoint<int> centre = wanted.centre();
    setView(&centre, &zoom, nullptr, nullptr);
    adjustView(TouchedUser);
}

void ViewCoreQt::adaptView(const TmPoint<int>& centre, int zoom, int rotation)
{
    // The centre is absent only when both coordinates are kNone. Absent values go to setView as
    // null pointers; the radians computed from an absent rotation are never passed on.
    const bool withCentre = !(centre.x == kNone && centre.y == kNone);
    double radians = rotation * kRadiansPerDegree;
    setView(withCentre ? &centre : nullptr, zoom != kNone ? &zoom : nullptr, rotation != kNone ? &radians : nullptr,
            nullptr);
    adjustView(TouchedProgram);
}

void ViewCoreQt::adaptView(const TmRect<int>& rectangle, bool canZoomIn)
{
    const crust::ViewCore& view = viewCore();
    const convertor::ViewParameters& now = view.currView();
    // A separate projector, set up like the view, tries out the rectangle while the view itself
    // stays untouched.
    convertor::ScreenProjector projector;
    projector.setCalculateRecipe(view.calculateRecipe());
    projector.setBoundary(view.mapBoundary());
    projector.reset(view.screenSize(), now);
    const convertor::ViewParameters wanted = projector.generateParameters(rectangle, now.m_rotation, now.m_tilt);
    // No view fits the rectangle; neither the view nor the touch record changes.
    if (wanted.m_centreX == kNone && wanted.m_centreY == kNone)
        return;
    const TmPoint<int> centre = wanted.centre();
    int zoom = wanted.m_zoom;
    // Without canZoomIn the zoom is passed only when it grows, that is, shows more ground; the
    // centre moves in either case.
    setView(&centre, canZoomIn || zoom > now.m_zoom ? &zoom : nullptr, nullptr, nullptr);
    adjustView(TouchedProgram);
}

void ViewCoreQt::adaptView(const TmPoint<int>& position, int percent, bool centered, bool fixed)
{
    crust::ViewCore& view = viewCore();
    const int w = view.screenSize().cx, h = view.screenSize().cy;
    // The frame in which the position should stay, at least one pixel each way. In a window of 800
    // by 600, 50 percent gives 400 by 300: centered it spans 150 to 450 down the window, otherwise
    // 225 to 525, which leaves more map above it.
    const int rw = std::max(w * percent / 100, 1), rh = std::max(h * percent / 100, 1);
    const int d = centered ? 2 : 4;
    const int left = (w - rw) / 2, bottom = h + (rh - h) / d;
    const TmRect<int> frame(left, bottom - rh, left + rw, bottom);
    // Rotation is predicted only when neither centered nor fixed is asked for.
    const double policy = centered || fixed ? magma::ViewBase::DoNotRotate : magma::ViewBase::PredictRotation;
    if (view.predictView(position, frame, policy))
        adjustView(TouchedPredicted);
}

void ViewCoreQt::adaptView()
{
    const MpvMeatHolder& mh = m_meatHolder;
    crust::ViewCore& view = viewCore();
    const int z0 = view.currView().m_zoom;
    if (mh.adaptCompass())
        m_pWidgetView->enableCompass(mh.viewCompass());
    int z = z0;
    bool zoomChanged = false;
    if (mh.adaptZoomDown() || mh.adaptZoomUp()) {
        const geometry::Border& area = mh.adaptBorder();
        // A twelfth is added as a margin and 2000 is the floor: a required zoom of 12000 becomes
        // 13000. An empty border gives 2000 directly.
        z = area.isEmpty() ? 2000 : std::max(velm::mulDiv(view.requiredZoom(area.rect()), 13, 12), 2000);
        // A change in a direction that is not enabled is dropped: at 10000 with only adaptZoomUp
        // on, 13000 is taken but 5000 is not.
        if ((z < z0 && !mh.adaptZoomDown()) || (z > z0 && !mh.adaptZoomUp()))
            z = z0;
        zoomChanged = true;
    }
    if (mh.adaptMove()) {
        const TmPoint<int> centre = mh.adaptBorder().center();
        setView(&centre, &z, nullptr, nullptr);
    } else if (zoomChanged) {
        const TmPoint<int> centre = view.currView().centre();
        setView(&centre, &z, nullptr, nullptr);
    }
    adjustView(TouchedProgram);
}

void ViewCoreQt::synchroniseView()
{
    const MpvMeatHolder& mh = m_meatHolder;
    crust::ViewCore& view = viewCore();
    if (mh.synchronise())
        view.synchronise(nullptr);
    // The list ends with a zero id, and a null list is skipped. Only the low 16 bits of an id name
    // the category.
    for (const std::uint32_t* id = mh.recalculateCategories(); id && *id != 0; ++id)
        view.recalculateUserCategory(static_cast<std::uint16_t>(*id & 0xFFFF));
    // At most one stage is forced, and the first flag set in this order decides.
    if (mh.reloadMeat())
        view.forceProcess(magma::ProcessMeat);
    else if (mh.drawStable())
        view.forceProcess(magma::ProcessDraw);
    else if (mh.drawMotion())
        view.forceProcess(magma::ProcessOverlays);
}

void ViewCoreQt::blockDraw(bool block) { m_pWidgetView->blockDraw(block); }

bool ViewCoreQt::viewTest(const TmPoint<int>& point) const
{
    const geometry::VectorFindC outline = viewCore().geographicShape();
    return outline.isPtInArea(point, -1);
}

bool ViewCoreQt::viewTest(const std::vector<TmPoint<int>>& points, bool testAllPoints) const
{
    // The outline once for all the points (a fleet's worth of them).
    const geometry::VectorFindC outline = viewCore().geographicShape();
    for (const TmPoint<int>& point : points) {
        const bool inside = outline.isPtInArea(point, -1);
        if (testAllPoints && !inside)
            return false;
        if (!testAllPoints && inside)
            return true;
    }
    // No point settled the question, so the flag itself is the answer: an empty list gives true
    // when all points are asked for and false when any one will do.
    return testAllPoints;
}

bool ViewCoreQt::requestMouseMode(MouseActionMode action, MouseOperationMode operation, const QString& requester)
{
    // Stored before anything else, because mouseActionDone addresses its signals to this name; an
    // empty name means that no result is sent.
    m_requester = requester;
    // A target operation needs a click already made. Without one the action ends at once; the
    // reset in mouseActionDone asks for OperationKeep and so cannot come back into this branch.
    if (operation == OperationTarget && !m_pWidgetView->mouseClicked().isUsed()) {
        mouseActionDone(action);
        return false;
    }
    m_pWidgetView->setMouseMode(action, operation);
    // The operation is read back from the widget, since the one asked for may be OperationKeep or
    // OperationPrevious, which name no picture themselves. An empty picture leaves the former one
    // in place.
    const QPixmap* picture = DataCoreQt::pictureBag().picture(m_pWidgetView->operationMode());
    if (picture && !picture->isNull())
        m_pCursor->setPixmap(*picture);
    // mouseActionDone runs this for all windows in the list; only the current one reports, so that
    // the owner does not hear the mode once per window.
    if (m_pWidgetView->actionMode() == ActionNone && m_meatHolder.viewList().current() == this)
        m_owner.emitCursorMode(m_pWidgetView->operationMode());
    return true;
}

void ViewCoreQt::mouseActionDone(MouseActionMode action)
{
    MouseInfo& clicked = m_pWidgetView->mouseClicked();
    switch (action) {
    case ActionSelect:
        if (!m_requester.isEmpty())
            m_owner.emitMouseSelection(m_requester, clicked.mpvIds(false));
        clicked.clear(false);
        break;
    case ActionPosition:
        if (!m_requester.isEmpty())
            m_owner.emitMousePosition(m_requester, clicked.position(CoordinateEarth));
        clicked.clear(false);
        break;
    case ActionRectangle:
    case ActionEllipse:
    case ActionCircle:
    case ActionFloat:
        if (!m_requester.isEmpty()) {
            const geometry::Vector shape = m_pWidgetView->shapeHolder().points(CoordinateEarth, true);
            m_owner.emitShapeCreated(m_requester, shape, action);
        }
        break;
    default:
        break;
    }
    // Must follow the signals above, because these calls empty m_requester, in this window too
    // while it is listed.
    for (ViewCoreQt* view : m_meatHolder.viewList().views())
        view->requestMouseMode(ActionNone, OperationKeep, QString());
}

void ViewCoreQt::showMessage(const QString& text, bool coordinates) { m_owner.showMessage(text, coordinates); }

void ViewCoreQt::mouseEventDone(ViewMouseEvent event, const MouseInfo& info) { m_owner.emitMouseEvent(event, info); }

void ViewCoreQt::populateContextMenu(ContextMenuType type, const MouseInfo* info)
{
    m_owner.populateContextMenu(type, info);
}

void ViewCoreQt::viewRepainted(QPainter& painter) { m_owner.repainted(painter); }

void ViewCoreQt::viewTouched()
{
    // Copied and reset before the signal, so that a receiver who moves the view again starts a
    // fresh record instead of having that touch wiped out.
    const std::array<int, 9> record = m_touched;
    resetTouched();
    m_owner.emitTouched(record.data());
}

void ViewCoreQt::xmlDocumentsChanged(beacon::Doc* settings, beacon::Doc* map)
{
    // A new window is blocked from its construction until its first configuration.
    if (m_parametersSet)
        blockDraw(true);
    crust::ViewCore& view = viewCore();
    TmPoint<int> centre(0, 0);
    int zoom = kNone;
    double rotation = 0.0, tilt = 0.0;
    // A window already configured keeps its view: it is copied here, before projection, limits and
    // size change, and set again at the end.
    if (m_parametersSet) {
        const convertor::ViewParameters& p = view.currView();
        centre = p.centre();
        zoom = p.m_zoom;
        rotation = p.m_rotation;
        tilt = p.m_tilt;
    }
    if (const std::string recipe = m_meatHolder.viewRecipe(); !recipe.empty())
        view.setMapProjection(recipe.c_str(), m_meatHolder.projectionBoundary());
    if (settings) {
        // The divider lowers the limit, 4 giving 250; the integer division yields 0 for dividers
        // above 1000, hence the floor of 1.
        view.setMinZoom(std::max(1000 / m_meatHolder.zoomDivider(), 1));
        m_pWidgetView->setPanningRect();
    }
    if (map) {
        view.synchronise(nullptr);
        // A widget without any extent still gives the view a size of one pixel.
        view.resize(std::max(m_pWidgetView->width(), 1), std::max(m_pWidgetView->height(), 1));
    }
    m_parametersSet = true;
    setView(&centre, &zoom, &rotation, &tilt);
    requestMouseMode(ActionNone, OperationKeep, QString());
    blockDraw(false);
}

void ViewCoreQt::keyPressEvent(QKeyEvent* event)
{
    // Repeats are passed on unhandled, so a held arrow key pans one step.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Space:
            // The press of a repeat comes right after its release: the key was never let go.
            if (m_spaceRelease.isActive()) {
                m_spaceRelease.stop();
                return;
            }
            // Space is already down; a second request would swap the operation again.
            if (std::exchange(m_spaceHeld, true))
                return;
            // While space is held, panning turns into zooming and any other operation into
            // panning, but not during a mouse action.
            if (m_pWidgetView->actionMode() == ActionNone)
                requestMouseMode(ActionNone, m_pWidgetView->operationMode() == OperationPan ? OperationZoom : OperationPan,
                                 QString());
            return;
        case Qt::Key_Left:
            touchView(TouchPanLeft);
            return;
        case Qt::Key_Up:
            touchView(TouchPanUp);
            return;
        case Qt::Key_Right:
            touchView(TouchPanRight);
            return;
        case Qt::Key_Down:
            touchView(TouchPanDown);
            return;
        case Qt::Key_F11:
            m_owner.endFullScreen();
            event->ignore();
            return;
        default:
            break;
        }
    } else if (modifiers == Qt::KeypadModifier) {
        // Only the keypad's plus and minus zoom; those of the main block lack this modifier and
        // are ignored.
        if (event->key() == Qt::Key_Plus) {
            touchView(TouchZoomIn);
            return;
        }
        if (event->key() == Qt::Key_Minus) {
            touchView(TouchZoomOut);
            return;
        }
    }
    event->ignore();
}

void ViewCoreQt::keyReleaseEvent(QKeyEvent* event)
{
    // Only starts the timer: m_spaceHeld stays true until it runs out, so that a press arriving in
    // time carries on the same hold.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_spaceHeld) {
        m_spaceRelease.start();
        return;
    }
    event->ignore();
}

void ViewCoreQt::closeEvent(QCloseEvent* event)
{
    // The flag makes the removal happen once, however often the window is closed, and tells the
    // destructor that nothing is left to do.
    if (m_listed) {
        m_meatHolder.viewList().remove(this);
        m_listed = false;
        // False once the last window has gone.
        m_owner.emitViewListChanged(!m_meatHolder.viewList().isEmpty());
    }
    event->accept();
}

QWidget* ViewCoreQt::windowFrame()
{
    // Inside an MDI area the frame around this widget is the window to act on. Closing the frame
    // closes its inner widget as well, so closeEvent still runs.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return frame;
    return this;
}

void ViewCoreQt::closeWindow() { windowFrame()->close(); }
