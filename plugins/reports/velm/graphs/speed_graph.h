#pragma once

// The speed graph: the vehicle's speed over time (one point per pixel column, the highest speed of
// a crowded column carried into the next), its journeys shaded, horizontal speed marks, and the
// state of one input as a green (on) and red (off) strip along the time axis.

#include "velm/graphs/a_graph.h"

namespace reporter_velm {

class SpeedAxis;

class SpeedGraph : public AGraph {
public:
    using AGraph::AGraph;
    ~SpeedGraph() override;

    QImage draw(int width, int height) override;

private:
    // The speed outline of the journey at that index of the journeys.
    void drawJourneySpeed(std::size_t index, const TimeAxis& time, const SpeedAxis& speed);
    void drawSpeedMarks(const TimeAxis& time, const SpeedAxis& speed);
    // A speed in km/h in the shown unit, cut towards zero.
    std::uint16_t shownSpeed(int kmh) const;
};

} // namespace reporter_velm
