#pragma once

// The speed graph: the vehicle's speed over time (one point per pixel column, the highest speed of
// a crowded column carried into the next), its journeys shaded, horizontal speed marks, and the
// state of one input as a green (on) and red (off) strip along the time axis.

#include "velm/graphs/a_graph.h"

#include <QColor>
#include <QPolygon>

class QPainter;

namespace reporter_velm {

class SpeedAxis;

class SpeedGraph : public AGraph {
public:
    using AGraph::AGraph;
    ~SpeedGraph() override;

    QImage draw(int width, int height) override;

    // Fills, antialiased, a journey's speed outline: its first and last points on the time axis,
    // the points between one per column from left to right. The pixels are those the outline filled
    // as a polygon gets, but its columns go as rectangles and only the slopes as a path: the polygon
    // of a tall, narrow journey would be rasterised row by row along its whole height.
    static void fillOutline(QPainter& painter, const QPolygon& outline, const QColor& colour);

private:
    // The speed outline of the journey at that index of the journeys.
    void drawJourneySpeed(std::size_t index, const TimeAxis& time, const SpeedAxis& speed);
    void drawSpeedMarks(const TimeAxis& time, const SpeedAxis& speed);
    // A speed in km/h in the shown unit, cut towards zero.
    std::uint16_t shownSpeed(int kmh) const;
};

} // namespace reporter_velm
