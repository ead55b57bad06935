#pragma once

// A street scene from an OpenStreetMap extract for label placement: the named roads as screen
// polylines grouped by name, and the named points, projected onto a window of the given size
// that shows the extract's roads. For tests and benchmarks only.

#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace label_test {

struct streetScene {
    struct street {
        std::wstring name;
        std::vector<std::vector<TmPoint<int>>> lines;
    };
    struct place {
        std::wstring name;
        TmPoint<int> at;
    };
    std::vector<street> streets;
    std::vector<place> places;
    TmRect<int> screen;
};

// A window onto the earth in degrees: west, south, east, north.
struct lonLatBox {
    double west, south, east, north;
};

// Reads an ".osm.pbf" extract; nothing when it cannot be read. The window shows the box (by
// default the bounding box of the roads' points), scaled equally in both directions; lines keep
// their points outside the window, points outside it are left out.
std::optional<streetScene> loadStreetScene(const std::filesystem::path& pbf, int width, int height,
                                           std::optional<lonLatBox> box = std::nullopt);

// A grid of named streets and named points, for machines without the sample data.
streetScene syntheticStreetScene(int width, int height);

} // namespace label_test
