#pragma once

// The idling graph: the journeys shaded over time, so that the time the vehicle stood shows as
// the gaps between them, and the state of one input as full-height green (on) and red (off) bars.

#include "velm/graphs/a_graph.h"

namespace reporter_velm {

class IdlingGraph : public AGraph {
public:
    using AGraph::AGraph;
    ~IdlingGraph() override;

    QImage draw(int width, int height) override;
};

} // namespace reporter_velm
