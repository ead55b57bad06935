#pragma once

// Rings of areas: closed rings assembled from the ways that bound an area, holes cut into the
// ring that holds them, and a point that lies inside a ring. The sheet format holds one ring per
// area, so a hole (a courtyard, an island in a lake) is cut in through a bridge of zero width:
// the ring runs to the hole, round it and back the same way, and the hole's inside is not filled.

#include "common/tm_point.h"

#include <cstdint>
#include <string>
#include <span>
#include <vector>

namespace sheetgen {

using Ring = std::vector<TmPoint<int>>;

// One way that bounds an area, in the order of its nodes.
struct RingWay {
    std::int64_t id = 0;
    Ring points;
};

// An outer ring (clockwise) with the holes directly inside it (anticlockwise); every ring closed.
struct Polygon {
    Ring outer;
    std::vector<Ring> holes;
};

// Twice the signed area of a closed ring: positive when it turns anticlockwise.
double signedArea(const Ring& ring);

// Whether the point lies inside the closed ring (even-odd rule).
bool insideRing(const Ring& ring, const TmPoint<int>& point);

// The polygons that the ways bound: ways joined end to end in either direction into closed
// rings, and each ring an outer ring or a hole by how many rings hold it (the roles the source
// gives are not trusted, as map data often has them wrong). Empty, with the reason in problem,
// when a ring does not close.
std::vector<Polygon> assemblePolygons(const std::vector<RingWay>& ways, std::string& problem);

// Cuts the hole (anticlockwise, closed) into the ring through a bridge running east from the
// hole's easternmost point to the nearest edge of the ring; false when no edge lies east.
bool cutHole(Ring& ring, const Ring& hole);

// The polygon as one ring: its holes cut in, easternmost first, so that a later bridge that runs
// into a hole already cut in ends at its shore and never crosses one still to come. Gives the
// number of holes that could not be cut in.
Ring bridgeHoles(const Polygon& polygon, int* skipped = nullptr);

// A point well inside the closed ring (holes cut in count as outside): the middle of the widest
// stretch inside along a few rows across it. The centroid is not used: it can fall outside a
// bent or holed area.
TmPoint<int> pointInside(const Ring& ring);

// The ring in pieces of at most limit points each (a closing point not counted), for a format
// that holds no more in one shape: cut at the middle of its box across the longer side, again and
// again, each piece keeping what lies on its side of the cut (holes cut in go with it). The
// pieces meet along the cuts, covering the ring's ground once. A ring that fits is its own piece.
std::vector<Ring> splitRing(const Ring& ring, std::size_t limit);

// The middle of a line: of its middle segment, or its middle point (not empty).
TmPoint<int> middleOf(std::span<const TmPoint<int>> line);

} // namespace sheetgen
