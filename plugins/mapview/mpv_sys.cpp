/*
 * Joins the map windows to the rest of the application. Requests arrive as slots and mostly go on
 * to the data core or its content holder; what the windows report arrives through the operator
 * overrides and leaves as signals, status-bar texts or context menus. Questions in either
 * direction are answered by writing through reference or pointer arguments, so the answering slot
 * has to run before the emit returns. Shape, selection and position requests hand the core a
 * target name, and the signals that report such results carry a target name too.
 */
#include "plugins/mapview/mpv_sys.h"

#include "plugins/mapview/data_core_qt.h"
#include "plugins/mapview/mouse_info.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"
#include "plugins/mapview/widget_view.h"

#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "crust/view_core.h"

#include <QCursor>
#include <QMdiSubWindow>
#include <QMenu>

#include <new>

using namespace mapview;

namespace {

const QString kMessageField = QStringLiteral("MPVVIEW");
const QString kCoordinatesField = QStringLiteral("MPVVIEW_COORDINATES");

// The toolbar actions that name the three mouse operations.
MouseOperationMode operationOfAction(const QString& name)
{
    if (name == QLatin1String("toolsMouseZoomAction"))
        return OperationZoom;
    if (name == QLatin1String("toolsMouseGrabberAction"))
        return OperationPan;
    if (name == QLatin1String("toolsMouseRotateAction"))
        return OperationRotate;
    return OperationKeep;
}

} // namespace

// The core receives this object while its constructor is still running, so the core's own
// constructor must not rely on members declared after m_pDataCore or on the body below.
MpvSys::MpvSys(bss::AnApplication& application)
    : bss::ASubsystem(application), m_pDataCore(std::make_unique<DataCoreQt>(application, *this))
{
    bss::registerMapSignalTypes();
}

// Resetting here ends the core while the other members are still alive, so a report made during
// its teardown still finds them. reset() clears the pointer before it deletes, so such a report
// must not go through m_pDataCore.
MpvSys::~MpvSys() { m_pDataCore.reset(); }

MpvMeatHolder& MpvSys::meatHolder() const { return m_pDataCore->meatHolder(); }

ViewList& MpvSys::viewList() const { return meatHolder().viewList(); }

// ---- what the windows report --------------------------------------------------------------------

void MpvSys::showMessage(const QString& text, bool coordinates)
{
    showStatusBarMessage(text, coordinates ? kCoordinatesField : kMessageField, -1);
}

void MpvSys::emitMouseEvent(ViewMouseEvent event, const MouseInfo& info)
{
    const Point32bit screen = info.position(CoordinateScreen);
    const Point32bit earth = info.position(CoordinateEarth);
    switch (event) {
    case MouseStopped: {
        // Only the first entity is reported, and an empty list emits nothing.
        const std::vector<MpvIdsEx> first = info.mpvIds(true);
        if (!first.empty())
            emit mouseStopInfo(first.front());
        break;
    }
    case MouseLeftClick:
        // The plain click goes out for every left click, but the selections only when isUsed() is
        // false. Of several tour positions found at the point, the last one is sent.
        emit mouseLclick(screen, earth);
        if (!info.isUsed()) {
            emit mouseLselection(info.mpvIds(false));
            const ptolemaios::PositionInfos found = meatHolder().tourList().find(screen, info.viewCore());
            if (found.count() > 0)
                emit mouseTourSelection(found[found.count() - 1]);
        }
        break;
    case MouseRightClick:
        emit mouseRclick(screen, earth);
        if (!info.isUsed())
            emit mouseRselection(info.mpvIds(false));
        break;
    case MouseLeftDoubleClick:
        emit mouseLdoubleclick(screen, earth);
        break;
    case MouseRightDoubleClick:
        emit mouseRdoubleclick(screen, earth);
        break;
    }
}

void MpvSys::emitShapeCreated(const QString& target, const geometry::VectorC& shape, MouseActionMode action)
{
    // The names are those createShape accepts, so a requester meets the same word again; any other
    // action leaves the type empty, and the signal still goes out.
    QString type;
    switch (action) {
    case ActionRectangle:
        type = QStringLiteral("Rectangle");
        break;
    case ActionEllipse:
        type = QStringLiteral("Ellipse");
        break;
    case ActionCircle:
        type = QStringLiteral("Circle");
        break;
    case ActionFloat:
        type = QStringLiteral("Float");
        break;
    default:
        break;
    }
    emit shapeCreated(target, shape, type);
}

void MpvSys::emitMouseSelection(const QString& target, const std::vector<MpvIdsEx>& entities)
{
    emit mouseSelection(target, entities);
}

void MpvSys::emitMousePosition(const QString& target, const TmPoint<int>& earth) { emit mousePosition(target, earth); }

void MpvSys::emitTouched(const int* params)
{
    // A zero in the first number drops the report. The array is valid during the call only, so a
    // queued receiver of viewTouched would read it too late.
    if (params[0] == 0)
        return;
    emit synchroniseOverview();
    emit viewTouched(params);
}

void MpvSys::emitCursorMode(MouseOperationMode operation)
{
    switch (operation) {
    case OperationZoom:
        emit changeCursorMode(QStringLiteral("toolsMouseZoomAction"));
        break;
    case OperationPan:
        emit changeCursorMode(QStringLiteral("toolsMouseGrabberAction"));
        break;
    case OperationRotate:
        emit changeCursorMode(QStringLiteral("toolsMouseRotateAction"));
        break;
    default:
        break;
    }
}

void MpvSys::emitViewListChanged(bool windowsLeft)
{
    emit synchroniseOverview();
    emit isMapView(windowsLeft);
}

void MpvSys::endFullScreen() { emit toggleFullScreen(false); }

void MpvSys::populateContextMenu(ContextMenuType type, const MouseInfo* info)
{
    // The menu lives on the stack and exec() returns only once it is closed, so receivers of
    // appendUserObjectsMenu must add their entries during the emit. Without mouse information they
    // get an empty entity list.
    QMenu menu;
    if (type == MenuMap) {
        app().populateActionList(QStringLiteral("MPVCTX"), &menu);
        emit appendUserObjectsMenu(menu, info ? info->mpvIds(false) : std::vector<MpvIdsEx>());
    } else if (type == MenuCursor) {
        app().populateActionList(QStringLiteral("MPVCTXCUR"), &menu);
    } else {
        return;
    }
    // A menu without entries would only flash an empty frame.
    if (!menu.isEmpty())
        menu.exec(QCursor::pos());
}

// ---- slots ------------------------------------------------------------------------------------

void MpvSys::cbkSynchroniseData(MpvMeatHolder*& pMh) { pMh = &meatHolder(); }

void MpvSys::cbkSynchroniseData(MeatHolder*& pMh) { pMh = &meatHolder(); }

void MpvSys::tieBaseShutDown() { m_pDataCore->tieBaseShutDown(); }

void MpvSys::xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged)
{
    // A standard exception from the core is reported and goes no further, so the menu states and
    // the overview are still updated. The two flags are read after the core has had the change.
    try {
        m_pDataCore->xmlDocumentsChanged(acmChanged, sfsChanged, mapDoc());
    } catch (const std::exception& e) {
        VELM_REPORT_CAUGHT("std::exception& e", e);
    }
    if (sfsChanged) {
        emit coordinatesSetMenu(meatHolder().statusCoord());
        emit compassSetMenu(meatHolder().viewCompass());
    }
    emit synchroniseOverview();
}

void MpvSys::writeFlag(const wchar_t* key, bool on)
{
    // Without a settings document the flag is not stored, though the caller's change in the holder
    // still stands.
    if (!sfsDoc())
        return;
    beacon::RWBOperator settings(sfsDoc(), nullptr);
    settings.write(key, std::wstring(on ? L"yes" : L"no"), std::nothrow);
}

void MpvSys::coordinatesSending(bool toggle)
{
    meatHolder().setStatusCoord(toggle);
    writeFlag(L"/MPV/status_coord", toggle);
    if (!toggle)
        showStatusBarMessage(QString(), kMessageField, -1);
}

void MpvSys::compassSending(bool toggle)
{
    MpvMeatHolder& mh = meatHolder();
    mh.setViewCompass(toggle);
    mh.setDrawStable();
    mh.setCompassAdapt();
    mh.process();
    writeFlag(L"/MPV/view_compass", toggle);
}

void MpvSys::createView()
{
    QMdiArea* workspace = nullptr;
    emit cbkGetMapViewParent(workspace);
    try {
        m_pDataCore->createView(mapDoc(), workspace);
    } catch (const std::exception& e) {
        VELM_REPORT_CAUGHT("std::exception& e", e);
    }
}

void MpvSys::destroyView() { m_pDataCore->destroyView(); }

void MpvSys::activateView(const QWidget* pView)
{
    // A null widget means the active one, asked for by signal. The frame has to be unwrapped
    // before the class test, since a QMdiSubWindow is no ViewCoreQt; an empty frame gives null and
    // ends at that test.
    if (!pView) {
        QWidget* active = nullptr;
        emit cbkGetActiveWidget(active);
        pView = active;
    }
    // The workspace may name the frame around a window.
    if (const auto* frame = qobject_cast<const QMdiSubWindow*>(pView))
        pView = frame->widget();
    // inherits() compares the class name as text, so renaming ViewCoreQt without changing it here
    // would make every call return early.
    if (!pView || !pView->inherits("ViewCoreQt"))
        return;
    m_pDataCore->activateView(pView);
    emit synchroniseOverview();
}

void MpvSys::setBlockState(BlockState state) { meatHolder().setBlockState(state); }

void MpvSys::cbkViewParam(Point32bit* pCenter, int* pZoom, int* pRotation)
{
    // Qt cannot carry an exception back through a signal: it is reported here and the caller
    // finds its values untouched.
    try {
        // A false result is turned into an exception so that it takes the same report path as one
        // thrown by the core.
        if (!m_pDataCore->viewParam(pCenter, pZoom, pRotation))
            VELM_THROW(velm::exception("MpvSys::cbkViewParam - can't adapt the active view"));
    } catch (const velm::exception& e) {
        VELM_REPORT_CAUGHT("velm::exception& e", e);
    }
}

void MpvSys::cbkViewSize(QString type, QSize& size) { size = m_pDataCore->viewSize(type); }

void MpvSys::cbkViewPixmap(QPixmap& pixmap, const QSize* pSize) { pixmap = m_pDataCore->viewPixmap(pSize); }

void MpvSys::cbkViewTest(Point32bit position, int& result) { result = m_pDataCore->viewTest(position) ? 1 : 0; }

void MpvSys::cbkViewTest(std::vector<Point32bit> coordinates, bool testAllPoints, int& result)
{
    result = m_pDataCore->viewTest(coordinates, testAllPoints) ? 1 : 0;
}

void MpvSys::adaptView(Point32bit center, int zoom, int rotation) { m_pDataCore->adaptView(center, zoom, rotation); }

void MpvSys::adaptView(Rect32bit geoRectangle, bool canZoomIn) { m_pDataCore->adaptView(geoRectangle, canZoomIn); }

void MpvSys::adaptView(Point32bit position, int percent, bool bCentered, bool bFixed)
{
    m_pDataCore->adaptView(position, percent, bCentered, bFixed);
}

void MpvSys::viewMoveUp() { m_pDataCore->touchView(TouchPanUp); }
void MpvSys::viewMoveDown() { m_pDataCore->touchView(TouchPanDown); }
void MpvSys::viewMoveLeft() { m_pDataCore->touchView(TouchPanLeft); }
void MpvSys::viewMoveRight() { m_pDataCore->touchView(TouchPanRight); }
void MpvSys::viewZoomIn() { m_pDataCore->touchView(TouchZoomIn); }
void MpvSys::viewZoomOut() { m_pDataCore->touchView(TouchZoomOut); }
void MpvSys::viewZoomDetail() { m_pDataCore->touchView(TouchZoomDetail); }
void MpvSys::viewZoomOverview() { m_pDataCore->touchView(TouchZoomOverview); }
void MpvSys::viewRotateNorthUp() { m_pDataCore->touchView(TouchNorthUp); }

void MpvSys::setCursorMode(QString type)
{
    // A name that matches none of the three actions is ignored. Otherwise ActionNone and an empty
    // target go along, so no shape, measurement or selection is asked for.
    const MouseOperationMode operation = operationOfAction(type);
    if (operation != OperationKeep)
        m_pDataCore->setMouseMode(ActionNone, operation, QString());
}

void MpvSys::copyMouseContextMenu()
{
    // Works from the click kept by the current view; without a view nothing happens. The selection
    // goes out before the menu, because populateContextMenu returns only after an opened menu has
    // closed.
    ViewCoreQt* view = viewList().current();
    if (!view)
        return;
    const MouseInfo& clicked = view->widgetView()->mouseClicked();
    emit mouseRselection(clicked.mpvIds(false));
    populateContextMenu(MenuMap, &clicked);
}

void MpvSys::tourCreate(uint tourCode) { m_pDataCore->tourCreate(tourCode); }

void MpvSys::tourDelete(uint tourCode) { m_pDataCore->tourDelete(tourCode); }

void MpvSys::tourExists(uint tourCode, bool& exists) { exists = m_pDataCore->tourExists(tourCode); }

void MpvSys::tourMovePosition(uint tourCode, ptolemaios::Position position)
{
    m_pDataCore->tourMovePosition(tourCode, position);
}

void MpvSys::tourMovePosition(uint tourCode, std::vector<ptolemaios::Position> positions)
{
    m_pDataCore->tourMovePosition(tourCode, positions);
}

void MpvSys::tourSetParam(uint tourCode, QString parName, QString parValue)
{
    m_pDataCore->tourSetParam(tourCode, parName, parValue);
}

void MpvSys::startMeasuration(QString type)
{
    // The type chooses the action, while the operation is OperationMeasure for all three; an
    // unknown type leaves the current mouse mode alone.
    MouseActionMode action = ActionNone;
    if (type == QLatin1String("toolsMeasureDistance"))
        action = ActionDistance;
    else if (type == QLatin1String("toolsMeasureLandArea"))
        action = ActionLandArea;
    else if (type == QLatin1String("toolsMeasureBearing"))
        action = ActionBearing;
    if (action != ActionNone)
        m_pDataCore->setMouseMode(action, OperationMeasure, QString());
}

void MpvSys::createShape(QString target, QString type)
{
    // One number is cast to both enums, so each of the four shapes must keep equal values in
    // MouseActionMode and MouseOperationMode. Zero stands for an unknown type, which leaves the
    // mouse mode as it is, so no shape may have the value zero.
    int shape = 0;
    if (type == QLatin1String("Rectangle"))
        shape = ActionRectangle;
    else if (type == QLatin1String("Ellipse"))
        shape = ActionEllipse;
    else if (type == QLatin1String("Circle"))
        shape = ActionCircle;
    else if (type == QLatin1String("Float"))
        shape = ActionFloat;
    if (shape != 0)
        m_pDataCore->setMouseMode(static_cast<MouseActionMode>(shape), static_cast<MouseOperationMode>(shape), target);
}

void MpvSys::getMouseSelection(QString target) { m_pDataCore->setMouseMode(ActionSelect, OperationTarget, target); }

void MpvSys::getMousePosition(QString target) { m_pDataCore->setMouseMode(ActionPosition, OperationTarget, target); }

void MpvSys::pimDialogClosed(QObject* pObject)
{
    // Forgets the settings page once it is the object that closed, so that the pointer does not
    // dangle. The object is compared by address only, which holds even while it is being
    // destroyed.
    if (pObject == m_pSettingsPage)
        m_pSettingsPage = nullptr;
}
