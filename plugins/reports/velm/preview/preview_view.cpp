/*
 * Draws the document's pages one below the other and scrolls over them. The scroll bar values are
 * the only record of the scroll position: painting shifts by them and dragging sets them. Their
 * ranges follow from page size, page count, zoom and viewport size, so a change to one of these
 * has to be followed by updateScrollRanges and a repaint. The document is not owned and is used
 * without a null check.
 */
#include "velm/preview/preview_view.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace reporter_velm {

PreviewView::PreviewView(QTextDocument* document) : m_pDocument(document)
{
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    viewport()->setBackgroundRole(QPalette::Dark);
}

void PreviewView::zoomIn()
{
    m_scale += 0.2;
    updateScrollRanges();
    viewport()->update();
}

void PreviewView::zoomOut()
{
    // The floor keeps repeated zooming out from reaching a zero or negative scale, which would
    // collapse or mirror the pages.
    m_scale = std::max(kMinimumScale, m_scale - 0.2);
    updateScrollRanges();
    viewport()->update();
}

void PreviewView::updateScrollRanges()
{
    const QSizeF page = m_pDocument->pageSize();
    const int pages = m_pDocument->pageCount();
    const int width = static_cast<int>(std::round(page.width() * m_scale + 2 * kSpacing));
    // There is one gap more than there are pages, above the first and below the last. Three pages
    // of 600 x 800 at scale 1 give 660 x 2520; a viewport of 700 x 500 then scrolls 0 to 2020
    // vertically and not at all horizontally.
    const int height = static_cast<int>(std::round(pages * page.height() * m_scale + (pages + 1) * kSpacing));
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void PreviewView::resizeEvent(QResizeEvent*)
{
    updateScrollRanges();
}

void PreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    painter.translate(kSpacing, kSpacing);
    const double pageHeight = m_pDocument->pageSize().height();
    const int step = static_cast<int>(static_cast<int>(pageHeight) * m_scale + kSpacing);
    const int v = verticalScrollBar()->value();
    const int h = viewport()->height();
    const int pages = m_pDocument->pageCount();
    for (int i = 0; i < pages; ++i) {
        const int y = i * step;
        // With a step of 830, a scroll value of 900 and a viewport 500 high, page 0 (0 to 830) is
        // skipped, while page 1 (830 to 1660) covers the whole view although neither of its edges
        // is visible.
        const bool covers = y <= v && y + step >= v + h;
        const bool topInView = v <= y && y <= v + h;
        const bool bottomInView = v <= y + step && y + step <= v + h;
        if (covers || topInView || bottomInView) {
            // drawPage leaves its own shift and clip on the painter, so both are undone before
            // moving on to the next page.
            painter.save();
            painter.scale(m_scale, m_scale);
            drawPage(painter, i);
            painter.restore();
        }
        // Skipped pages advance the origin too.
        painter.translate(0, pageHeight * m_scale + kSpacing);
    }
}

// Expects the origin at the sheet's top-left corner and the zoom already applied.
void PreviewView::drawPage(QPainter& painter, int page)
{
    const QSizeF size = m_pDocument->pageSize();
    const double w = size.width();
    const double h = size.height();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(0, 0, w, h));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QColor(Qt::black).lighter(150));
    painter.drawLine(QPointF(w, 1), QPointF(w, h - 1));

    QAbstractTextDocumentLayout::PaintContext context;
    context.cursorPosition = -1;
    // The clip is in document coordinates: with pages 800 high, page 2 is the band from 1600 to
    // 2400. The painter is moved up by the same amount first, so that this band lands on the
    // sheet.
    context.clip = QRectF(0, page * h, w, h);
    context.palette.setColor(QPalette::Text, Qt::black);
    painter.translate(0, -page * h);
    painter.setClipRect(context.clip, Qt::ReplaceClip);
    m_pDocument->documentLayout()->draw(&painter, context);
}

void PreviewView::mousePressEvent(QMouseEvent* event)
{
    m_dragStart = event->position().toPoint();
    // Each move is measured from the press, not from the previous move: pressing at y 300 with
    // scroll value 100 and moving to 250 gives 150.
    m_scrollAtDragStart = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    event->accept();
}

void PreviewView::mouseMoveEvent(QMouseEvent* event)
{
    // A press on the top-left pixel counts as no drag.
    if (m_dragStart.isNull()) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    horizontalScrollBar()->setValue(m_scrollAtDragStart.x() + m_dragStart.x() - at.x());
    verticalScrollBar()->setValue(m_scrollAtDragStart.y() + m_dragStart.y() - at.y());
    horizontalScrollBar()->update();
    verticalScrollBar()->update();
    event->accept();
}

void PreviewView::mouseReleaseEvent(QMouseEvent* event)
{
    // The null point ends the drag, as mouseMoveEvent tests for it.
    m_dragStart = QPoint(0, 0);
    event->accept();
}

} // namespace reporter_velm
