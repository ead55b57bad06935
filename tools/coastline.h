#pragma once

// The sea of an extract from its coastline ways. A coastline way keeps land on its left and water
// on its right. Ways joined end to end make chains; a closed chain turning clockwise holds water,
// one turning anticlockwise is an island. A chain that crosses the extract's box is cut where it
// crosses, and its pieces are closed along the box: from where a piece leaves, clockwise round
// the box to where the next piece enters, so that water stays on the right. An area has one outer
// ring only, so an island is cut into the sea that holds it through a bridge of zero width: the
// ring runs to the island, round it and back, and the island's inside is not filled.

#include "common/tm_rect.h"
#include "tools/area_rings.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sheetgen {

struct CoastlineWay {
    CoastlineWay() = default;
    CoastlineWay(std::int64_t id, Ring points, std::vector<std::size_t> gaps = {}, std::int64_t firstNode = 0,
                 std::int64_t lastNode = 0)
        : id(id), points(std::move(points)), gaps(std::move(gaps)), firstNode(firstNode), lastNode(lastNode)
    {
    }

    std::int64_t id = 0;
    // Its located nodes, in order.
    Ring points;
    // Where the extract left nodes of the way out: before points[g] for each g, ascending (0
    // before the first point, points.size() after the last).
    std::vector<std::size_t> gaps;
    // The ids of its first and last nodes, located or not; 0 when unknown, and ways then join
    // where their points meet.
    std::int64_t firstNode = 0;
    std::int64_t lastNode = 0;
};

struct Sea {
    // Closed rings (the last point repeats the first), clockwise, water inside.
    std::vector<Ring> areas;
    // Per area the id of a coastline way that bounds it.
    std::vector<std::int64_t> ids;
    // Islands cut into the areas.
    int islands = 0;
    // What was skipped and why, one message each.
    std::vector<std::string> problems;
};

// The sea within the box. Where nodes are missing from a chain, the coast left the box there when
// the nodes on both sides lie near its edge (the extract was cut by its box), and the chain is cut
// there; elsewhere the chain runs straight across the gap. A chain that ends inside the box farther
// than a fiftieth of its smaller side from its edge is broken. With the extent of the data, a chain
// that ends within a twentieth of the data's smaller side from the data's edge left the data there
// (the extract was cut by a tool, or its box is wider than its data): it runs on straight out to
// the box's edge and is closed. When the extract declares its box (declared), the tool that cut it
// left out what lies beyond that box: a chain that begins, or ends in left-out nodes, left the box
// there however deep it lies, and runs straight out across the box's nearest side unless that way
// crosses the coast. Where the pieces cannot make consistent rings of sea (a broken chain, pieces
// that do not leave and enter the box by turns, a ring that would turn anticlockwise), no sea is
// closed along the box rather than sea drawn over land, and a problem says so. The box itself
// becomes sea only when there are islands and no other coastline.
Sea assembleSea(const std::vector<CoastlineWay>& ways, const TmRect<int>& box, const TmRect<int>* data = nullptr,
                bool declared = false);

} // namespace sheetgen
