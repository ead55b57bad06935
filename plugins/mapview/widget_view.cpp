/*
 * Joins the map widget to its window: mouse events go to the mouse operator or, as finished
 * events, to the window, and paints and resizes are passed on through the doDuring and doAfter
 * hooks of the base class. Changes made of several steps are enclosed in a drawing block, so that
 * they end in one paint. Two timers work beside this: one swaps the blink phase while highlights
 * flash, the other reports a mouse at rest.
 */
#include "plugins/mapview/widget_view.h"

#include "plugins/mapview/mouse_info.h"
#include "plugins/mapview/mouse_operator.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/qt_scroller.h"
#include "plugins/mapview/view_core_qt.h"

#include "common/exception.h"
#include "common/log_file.h"
#include "crust/view_core.h"
#include "ptolemaios/eclipse.h"
#include "ptolemaios/overlays.h"
#include "ptolemaios/tour.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

using namespace mapview;

WidgetView::WidgetView(ViewCoreQt& window, Qt::WindowFlags flags)
    : WidgetMap(window.meatHolder(), window.centralWidget(), flags), m_window(window)
{
    // A failure while building is reported here and goes no further, so overlays not yet made stay
    // null; the destructor, compassShown and enableCompass check for that.
    try {
        build();
    } catch (const std::exception& e) {
        VELM_REPORT_CAUGHT("", e);
    }
}

void WidgetView::build()
{
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    m_blinker.setInterval(600);
    // Single shot: one rest of the mouse gives one report, and the next move starts the wait
    // again.
    m_stopper.setSingleShot(true);
    m_stopper.setInterval(1000);
    connect(&m_blinker, &QTimer::timeout, this, &WidgetView::blinkerLaunched);
    connect(&m_stopper, &QTimer::timeout, this, &WidgetView::stopperLaunched);
    m_pClicked = std::make_unique<MouseInfo>(view());
    m_pStopped = std::make_unique<MouseInfo>(view());
    m_pOperator = std::make_unique<MouseOperator>(m_window);
    m_pCompass = std::make_unique<ptolemaios::AccessorCompass>();
    m_pLogo = std::make_unique<ptolemaios::AccessorLogo>(meatHolder().getLogo(), 70);
    m_pTour = std::make_unique<ptolemaios::AccessorTour>(meatHolder().tourList());
    m_pCompass->setShow(meatHolder().viewCompass());
    // The view core is given the overlays by reference while this class owns them, so the
    // destructor has to take them out again.
    view().registerAccessor(*m_pCompass);
    view().registerAccessor(*m_pLogo);
    view().registerAccessor(*m_pTour);
}

WidgetView::~WidgetView()
{
    m_blinker.stop();
    m_stopper.stop();
    // This must happen here: the overlays are destroyed with this class's members, before the base
    // class destroys the view core that still knows them.
    for (ptolemaios::Accessor* overlay : {static_cast<ptolemaios::Accessor*>(m_pTour.get()),
                                          static_cast<ptolemaios::Accessor*>(m_pLogo.get()),
                                          static_cast<ptolemaios::Accessor*>(m_pCompass.get())})
        if (overlay)
            view().unregisterAccessor(*overlay);
}

bool WidgetView::blockDraw(bool block)
{
    // True comes back only from the release that ends the last block, so nested blocks leave the
    // blinker as it is.
    const bool repainted = WidgetMap::blockDraw(block);
    if (repainted) {
        if (meatHolder().isBlinkingCategory() && meatHolder().flashHighlights()) {
            // Starting a running timer would begin its interval anew, and frequent repaints could
            // then hold back the blinking.
            if (!m_blinker.isActive())
                m_blinker.start();
        } else {
            m_blinker.stop();
        }
    }
    return repainted;
}

void WidgetView::blinkerLaunched()
{
    m_blinkPhase = !m_blinkPhase;
    // A repaint is requested only when the draw tool reports that the new phase matters.
    if (view().drawTool().blink(m_blinkPhase))
        update();
}

bool WidgetView::compassShown() const { return m_pCompass && m_pCompass->show(); }

void WidgetView::enableCompass(bool show)
{
    if (!m_pCompass || m_pCompass->show() == show)
        return;
    m_pCompass->setShow(show);
    view().forceProcess(magma::ProcessDraw);
}

void WidgetView::moveView(MousePanningMode direction)
{
    QtScroller& horizontal = *m_window.horzScroller();
    QtScroller& vertical = *m_window.vertScroller();
    constexpr auto forward = magma::Scroller::MediumForward;
    constexpr auto backward = magma::Scroller::MediumBackward;
    // One block around both scrollers, so that a diagonal step is not painted once for each axis.
    m_window.blockDraw(true);
    switch (direction) {
    // Right is forward on the horizontal scroller and up is forward on the vertical one.
    case PanUpRight:
        horizontal.move(forward);
        vertical.move(forward);
        break;
    case PanRight:
        horizontal.move(forward);
        break;
    case PanDownRight:
        horizontal.move(forward);
        vertical.move(backward);
        break;
    case PanDown:
        vertical.move(backward);
        break;
    case PanDownLeft:
        horizontal.move(backward);
        vertical.move(backward);
        break;
    case PanLeft:
        horizontal.move(backward);
        break;
    case PanUpLeft:
        horizontal.move(backward);
        vertical.move(forward);
        break;
    case PanUp:
        vertical.move(forward);
        break;
    default:
        break;
    }
    m_window.blockDraw(false);
}

void WidgetView::setPanningRect()
{
    const int w = width(), h = height();
    const int a = meatHolder().panningArea();
    // The border is a percentage of each side, rounded to the nearest pixel: 10 percent of a width
    // of 805 gives (8050 + 50) / 100 = 81, so the inner rectangle runs from 81 to 724.
    const int mx = (a * w + 50) / 100, my = (a * h + 50) / 100;
    m_pOperator->setPanningRect(TmRect<int>(mx, my, w - mx, h - my));
}

void WidgetView::setMouseMode(MouseActionMode action, MouseOperationMode operation)
{
    blockDraw(true);
    // The shift left by a drag is taken back before the mode changes; otherwise the next paint
    // would still show the image displaced.
    setOffset(TmPoint<int>(0, 0));
    m_pOperator->setMode(action, operation);
    blockDraw(false);
}

MouseOperationMode WidgetView::operationMode() const { return m_pOperator->operationMode(); }

MouseActionMode WidgetView::actionMode() const { return m_pOperator->actionMode(); }

void WidgetView::doDuringPaintView(QPainter& painter) { m_window.viewRepainted(painter); }

// Called after the painter has ended, so the owner hears of the changes once they are on the
// screen.
void WidgetView::doAfterPaintView() { m_window.viewTouched(); }

void WidgetView::doAfterResizeView()
{
    // The view core already has the new size, as the base class sets it before this call. The
    // panning border depends on the size and is computed again each time.
    blockDraw(true);
    m_window.adjustView(TouchedUser);
    setPanningRect();
    blockDraw(false);
}

// While a button is held Qt also delivers positions outside the widget; they are moved to its
// edge. At a width of 400 an x of 450 becomes 400 and one of -5 becomes 0.
TmPoint<int> WidgetView::clamped(const QPointF& position) const
{
    const QPoint p = position.toPoint();
    return TmPoint<int>(std::clamp(p.x(), 0, width()), std::clamp(p.y(), 0, height()));
}

void WidgetView::mousePressEvent(QMouseEvent* event)
{
    m_pClicked->clear(false);
    m_pOperator->press(TmPoint<int>(event->position().toPoint().x(), event->position().toPoint().y()), event->button());
}

void WidgetView::mouseMoveEvent(QMouseEvent* event)
{
    // Each move without an action restarts the second of waiting, so the report comes only after
    // the last one.
    if (m_pOperator->actionMode() == ActionNone)
        m_stopper.start();
    m_pOperator->move(clamped(event->position()), event->buttons());
}

void WidgetView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pOperator->release(clamped(event->position()), event->button());
}

void WidgetView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The click record is filled just for the report and cleared after it; whoever handles the
    // event has to read it during the call.
    m_pClicked->setPosition(CoordinateScreen, TmPoint<int>(p.x(), p.y()));
    if (event->button() == Qt::LeftButton)
        m_window.mouseEventDone(MouseLeftDoubleClick, *m_pClicked);
    else if (event->button() == Qt::RightButton)
        m_window.mouseEventDone(MouseRightDoubleClick, *m_pClicked);
    m_pClicked->clear(false);
}

void WidgetView::wheelEvent(QWheelEvent* event)
{
    // The ground under the pointer stays under it, as a person zooming with the wheel expects.
    const QPoint p = event->position().toPoint();
    m_window.zoomAbout(TmPoint<int>(p.x(), p.y()), event->angleDelta().y() > 0);
}

void WidgetView::stopperLaunched()
{
    // A timer brings no mouse position, so the pointer is asked for its place now. A position the
    // record refuses is not reported.
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (!m_pStopped->setPosition(CoordinateScreen, TmPoint<int>(p.x(), p.y())))
        return;
    m_window.mouseEventDone(MouseStopped, *m_pStopped);
    m_pStopped->clear(false);
}
