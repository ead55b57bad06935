#include "plugins/mapview/widget_map.h"

#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/shape_holder.h"

#include "common/velm_math.h"
#include "crust/full_retriever.h"
#include "crust/view_core.h"
#include "magma/clipper.h"
#include "ptolemaios/canvas_qt.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

using namespace mapview;

WidgetMap::WidgetMap(MpvMeatHolder& meatHolder, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_meatHolder(meatHolder), m_pCanvas(std::make_unique<canvas::CanvasQt>()),
      m_pView(std::make_unique<crust::ViewCore>(meatHolder.getMeat(), *m_pCanvas, meatHolder.getCabinet())),
      m_pShapeHolder(std::make_unique<ShapeHolder>(*m_pView))
{
    m_pView->useTextPlacing(&meatHolder.retriever());
}

WidgetMap::~WidgetMap()
{
    m_pShapeHolder.reset();
    m_pView.reset();
    m_pCanvas.reset();
}

bool WidgetMap::blockDraw(bool block)
{
    if (block) {
        ++m_blockCount;
        return false;
    }
    if (m_blockCount > 0)
        --m_blockCount;
    if (m_blockCount != 0)
        return false;
    // On a scaled screen an immediate repaint, which paints the whole window at once, can meet
    // widgets that are still being laid out (a window being maximized) and bring the program
    // down: the picture then comes with the next paint event instead.
    if (devicePixelRatioF() != 1.0)
        update();
    else
        repaint();
    return true;
}

bool WidgetMap::event(QEvent* event)
{
    // Activation changes the palette's group, which would only repaint the same map.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        return true;
    return QWidget::event(event);
}

void WidgetMap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_pView->resize(width(), height());
    doAfterResizeView();
}

void WidgetMap::paintEvent(QPaintEvent*)
{
    if (m_blockCount != 0 || isMinimized() || !isVisible())
        return;
    const int w = width(), h = height();
    // On a scaled screen the map is drawn at the device's pixels, not scaled up from the window's.
    const double ratio = devicePixelRatioF();
    m_pView->resize(w, h);
    m_pView->setPixelRatio(ratio);
    m_pCanvas->setPixelRatio(ratio);
    m_pView->updateCanvas();
    QPainter painter(this);
    const int dx = m_offset.x, dy = m_offset.y;
    const QColor background = palette().color(QPalette::Window);
    if (dx > 0)
        painter.fillRect(0, 0, dx, h, background);
    else if (dx < 0)
        painter.fillRect(w + dx, 0, -dx, h, background);
    if (dy > 0)
        painter.fillRect(0, 0, w, dy, background);
    else if (dy < 0)
        painter.fillRect(0, h + dy, w, -dy, background);
    m_pCanvas->copyMapTo(&painter, dx, dy);
    paintShape(painter);
    doDuringPaintView(painter);
    painter.end();
    doAfterPaintView();
}

void WidgetMap::paintShape(QPainter& painter)
{
    const ShapeHolder& shape = *m_pShapeHolder;
    if (shape.count() < 2 || shape.kind() == ShapeHolder::None)
        return;
    const geometry::Vector screen = shape.points(CoordinateScreen, false);
    const bool line = shape.kind() == ShapeHolder::Polyline;
    Clipper<TmPoint<int>> clipper;
    clipper.setClipping(0, 0, width(), height());
    if (!clipper.copyClipped(screen.points(), static_cast<int>(screen.count()), line ? dmLine : dmArea) ||
        clipper.size() < 2)
        return;
    QPolygon polygon(clipper.size());
    for (int i = 0; i < clipper.size(); ++i)
        polygon.setPoint(i, clipper[i].x, clipper[i].y);
    painter.save();
    if (line) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(polygon);
    } else {
        painter.setPen(QColor(17, 68, 158));
        painter.setBrush(QColor(152, 197, 255, 128));
        painter.drawPolygon(polygon, Qt::OddEvenFill);
    }
    painter.restore();
}

QPixmap WidgetMap::captureMap() const
{
    const QImage shown = m_pCanvas->shownImage();
    return shown.isNull() ? QPixmap() : QPixmap::fromImage(shown);
}

QPixmap WidgetMap::captureMap(const QSize* size)
{
    const int w = m_pView->screenSize().cx, h = m_pView->screenSize().cy;
    if (!size || (size->width() == w && size->height() == h && m_pView->pixelRatio() == 1.0))
        return captureMap();
    const int W = size->width(), H = size->height();
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return QPixmap();
    // A capture of a size has exactly that many pixels, whatever the screen's scale.
    const double ratio = m_pView->pixelRatio();
    m_pView->setPixelRatio(1.0);
    m_pCanvas->setPixelRatio(1.0);
    const convertor::ViewParameters saved = m_pView->currView();
    int zoom = std::max(velm::mulDiv(saved.m_zoom, w, W), velm::mulDiv(saved.m_zoom, h, H));
    TmPoint<int> centre = saved.centre();
    double rotation = saved.m_rotation, tilt = saved.m_tilt;
    m_pView->resize(W, H);
    m_pView->setView(&centre, &zoom, &rotation, &tilt);
    m_pView->forceProcess(magma::ProcessMeat);
    m_pView->updateCanvas();
    QPixmap pixmap = captureMap();
    m_pView->resize(w, h);
    m_pView->setPixelRatio(ratio);
    m_pCanvas->setPixelRatio(ratio);
    zoom = saved.m_zoom;
    m_pView->setView(&centre, &zoom, &rotation, &tilt);
    // The canvas now holds the capture: the window's own image is drawn anew at its next paint.
    m_pView->forceProcess(magma::ProcessMeat);
    return pixmap;
}
