#pragma once

// The pages of a report document one below the other on a dark background, each a white sheet
// with a frame, scaled by a zoom factor; scrolled with the scroll bars or by dragging the pages.
// Every page is a window onto the document's one layout, which the page size divides into pages.

#include <QAbstractScrollArea>
#include <QPoint>

class QPainter;
class QTextDocument;

namespace reporter_velm {

class PreviewView : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kSpacing = 30;
    // Zooming out stops here, where pages are still a fifth of their size.
    static constexpr double kMinimumScale = 0.2;

    explicit PreviewView(QTextDocument* document);

    double scale() const { return m_scale; }
    // Renews the scroll ranges after the pages or the zoom changed.
    void updateScrollRanges();

public slots:
    void zoomIn();
    void zoomOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawPage(QPainter& painter, int page);

    QTextDocument* m_pDocument;
    double m_scale = 1.0;
    QPoint m_dragStart;
    QPoint m_scrollAtDragStart;
};

} // namespace reporter_velm
