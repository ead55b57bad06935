#include "velm/graphs/speed_graph.h"

#include "common/unit_convertor.h"
#include "velm/graphs/speed_axis.h"
#include "velm/graphs/time_axis.h"
#include "widgets/qt_date_time.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>

namespace reporter_velm {

SpeedGraph::~SpeedGraph() = default;

std::uint16_t SpeedGraph::shownSpeed(int kmh) const
{
    std::wstring unit;
    return static_cast<std::uint16_t>(static_cast<int>(m_pUnits->format(kmh, velm::UnitConvertor::Speed, unit)));
}

QImage SpeedGraph::draw(int width, int height)
{
    QImage picture = begin(width, height);
    if (picture.isNull())
        return picture;
    drawHeader();
    TimeAxis time(timeAxisLength(), 10, m_from, m_to);
    SpeedAxis speed(valueAxisLength(), 10, shownSpeed(m_speedAxisMaximum.toInt()), m_pUnits);
    drawJourneyBands(time);
    for (std::size_t i = 0; i < m_pJourneys->size(); ++i)
        drawJourneySpeed(i, time, speed);
    drawInputTimelines(time, false);
    drawTimeAxis(time);
    drawValueAxis(speed);
    drawSpeedMarks(time, speed);
    drawFooter();
    finish();
    return picture;
}

void SpeedGraph::drawJourneySpeed(std::size_t index, const TimeAxis& time, const SpeedAxis& speed)
{
    const QPoint o = origin();
    QPolygon points;
    int lastX = -1;
    int carried = 0;
    const velm::DateTime from = velm::dateTimeQt2Velm(m_from);
    const velm::DateTime to = velm::dateTimeQt2Velm(m_to);
    std::vector<vhl::VhlData> read;
    for (const vhl::VhlData& position : journeyPositions(index, read)) {
        const velm::DateTime at(position.date(), position.time());
        if (!position.speedValid() || at < from || to < at)
            continue;
        const int x = o.x() + time.position(at);
        const int y = speed.position(shownSpeed(position.speed()));
        if (x != lastX) {
            points << QPoint(x, o.y() - std::max(carried, y));
            carried = 0;
        } else {
            carried = std::max(carried, y);
        }
        lastX = x;
    }
    if (points.size() < 2)
        return;
    QPolygon outline;
    outline << QPoint(points.front().x(), o.y()) << points << QPoint(points.back().x(), o.y());
    const QColor fill(0, 0, 0, 128);
    fillOutline(*m_pPainter, outline, fill);
    m_pPainter->setPen(QPen(Qt::black, 1));
    m_pPainter->setBrush(Qt::NoBrush);
    m_pPainter->drawPolygon(outline, Qt::OddEvenFill);
    m_pPainter->setBrush(fill);
}

void SpeedGraph::fillOutline(QPainter& painter, const QPolygon& outline, const QColor& colour)
{
    const int base = outline.isEmpty() ? 0 : outline.front().y();
    const qsizetype n = outline.size();
    // Down from the axis, the points one per column, back down to the axis.
    bool simple = n >= 3 && outline.back().y() == base && outline[1].x() == outline[0].x() &&
                  outline[n - 1].x() == outline[n - 2].x();
    for (qsizetype i = 1; simple && i < n; ++i)
        simple = outline[i].y() <= base && (i == 1 || i + 1 == n || outline[i].x() > outline[i - 1].x());
    if (!simple) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(outline, Qt::OddEvenFill);
        return;
    }
    // Integer corners: the edges on whole columns and rows cover whole pixels, so each pixel lies in
    // one piece alone, a rectangle under a step or the slope above it, and is covered as in the
    // polygon. Steps of one height go as one rectangle.
    QPainterPath slopes;
    int left = outline[1].x();
    int top = base;
    const auto fillColumns = [&](int right) {
        if (right > left && top < base)
            painter.fillRect(QRect(left, top, right - left, base - top), colour);
        left = right;
    };
    for (qsizetype i = 1; i + 2 < n; ++i) {
        const QPoint a = outline[i];
        const QPoint b = outline[i + 1];
        const int low = std::max(a.y(), b.y());
        if (low != top) {
            fillColumns(a.x());
            top = low;
        }
        if (a.y() != b.y()) {
            QPolygon slope;
            slope << a << b;
            if (b.y() < low)
                slope << QPoint(b.x(), low);
            if (a.y() < low)
                slope << QPoint(a.x(), low);
            slopes.addPolygon(slope);
            slopes.closeSubpath();
        }
    }
    fillColumns(outline[n - 2].x());
    if (!slopes.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(slopes);
    }
}

void SpeedGraph::drawSpeedMarks(const TimeAxis&, const SpeedAxis& speed)
{
    const QPoint o = origin();
    QFont font = smallFont();
    font.setItalic(true);
    for (const SpeedMark& mark : m_speedMarks) {
        const int y = o.y() - speed.position(shownSpeed(mark.value.toInt()));
        m_pPainter->setPen(QPen(mark.colour, 1));
        m_pPainter->drawLine(o.x(), y, o.x() + timeAxisLength(), y);
        m_pPainter->setFont(font);
        m_pPainter->drawText(o.x() + 15, y - 1, mark.label);
    }
}

} // namespace reporter_velm
