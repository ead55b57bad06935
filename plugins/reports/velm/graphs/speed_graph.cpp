/*
 * Paints the speed picture in layers: journey bands, speed outlines, input strip, axes and finally
 * the speed marks. Axis maximum, curve and marks all pass through the same unit conversion, so
 * their heights can be compared on one speed axis.
 */
#include "velm/graphs/speed_graph.h"

#include "common/unit_convertor.h"
#include "velm/graphs/speed_axis.h"
#include "velm/graphs/time_axis.h"
#include "widgets/qt_date_time.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace reporter_velm {

SpeedGraph::~SpeedGraph() = default;

// Needs m_pUnits to be set. The unit text is an argument format asks for and is not used here.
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
    // The maximum is converted like the speeds; if it comes out as 0, the axis puts every speed at
    // the origin's height.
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
        // A skipped position leaves lastX and carried alone, so the outline runs straight on to
        // the next usable one.
        if (!position.speedValid() || at < from || to < at)
            continue;
        const int x = o.x() + time.position(at);
        const int y = speed.position(shownSpeed(position.speed()));
        // Only the first position in a column adds a point. Heights 20, 40 and 30 in one column
        // draw 20 and carry 40; a 25 in the next column is then drawn at 40.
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
    // Drops both ends to the time axis, so that the closed shape shades the area under the curve.
    QPolygon outline;
    outline << QPoint(points.front().x(), o.y()) << points << QPoint(points.back().x(), o.y());
    // The shade goes without antialiasing: its edges lie under the antialiased outline drawn over
    // it, and a tall, narrow shade antialiased is rasterised cell by cell along its whole height.
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    m_pPainter->setPen(Qt::NoPen);
    m_pPainter->setBrush(QColor(0, 0, 0, 128));
    m_pPainter->drawPolygon(outline, Qt::OddEvenFill);
    m_pPainter->setRenderHint(QPainter::Antialiasing, true);
    m_pPainter->setPen(QPen(Qt::black, 1));
    m_pPainter->setBrush(Qt::NoBrush);
    m_pPainter->drawPolygon(outline, Qt::OddEvenFill);
}

// Called after the axes, so the lines cross over them. Each label sits just above its line.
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
