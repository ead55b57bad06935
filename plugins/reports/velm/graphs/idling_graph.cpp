/*
 * Paints the idling picture back to front over one shared time axis: shaded journeys, then the
 * input's bars, then both axes, so ticks and labels stay visible.
 */
#include "velm/graphs/idling_graph.h"

#include "velm/graphs/binary_axis.h"
#include "velm/graphs/time_axis.h"

namespace reporter_velm {

IdlingGraph::~IdlingGraph() = default;

QImage IdlingGraph::draw(int width, int height)
{
    QImage picture = begin(width, height);
    // A null picture goes straight back, without finish.
    if (picture.isNull())
        return picture;
    drawHeader();
    TimeAxis time(timeAxisLength(), 10, m_from, m_to);
    BinaryAxis state(valueAxisLength(), 10);
    drawJourneyBands(time);
    drawInputTimelines(time, true);
    drawTimeAxis(time);
    drawValueAxis(state);
    drawFooter();
    finish();
    return picture;
}

} // namespace reporter_velm
