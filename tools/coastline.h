#pragma once

// The sea of an extract from its coastline ways. A coastline way keeps land on its left and water
// on its right. Ways joined end to end make chains; a closed chain turning clockwise holds water,
// one turning anticlockwise is an island. A chain that leaves the extract is closed along the
// extract's box, going round the box clockwise from where it leaves to where the next chain
// enters, so that water stays on the right. An area has one outer ring only, so an island is cut
// into the sea that holds it through a bridge of zero width: the ring runs to the island, round
// it and back, and the island's inside is not filled.

#include "common/tm_rect.h"
#include "tools/area_rings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sheetgen {

struct CoastlineWay {
    std::int64_t id = 0;
    Ring points;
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

// The sea within the box. Chains that end inside the box farther than a fiftieth of its smaller
// side from its edge are broken: they and everything that would need them are skipped with a
// problem. With the extent of the data, a chain that ends within a twentieth of the data's
// smaller side from the data's edge left the data there (the extract was cut by a tool, or its
// box is wider than its data): it runs on straight out to the box's edge and is closed. The box
// itself becomes sea only when there are islands and no other coastline.
Sea assembleSea(const std::vector<CoastlineWay>& ways, const TmRect<int>& box, const TmRect<int>* data = nullptr);

} // namespace sheetgen
