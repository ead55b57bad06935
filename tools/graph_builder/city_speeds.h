#pragma once

// How fast the quickest car routes drive across a town's centre: routes between road edges that
// lie within a radius of the centre, timed by the routing engine with the default car profile.
// What a dispatcher believes of a route's time: a few tens of km/h across a centre, never the
// speed of an open road.

#include "osm_graph.h"

#include "common/tm_point.h"

#include <optional>
#include <string>

namespace graph_builder {

struct CitySpeeds {
    TmPoint<int> centre{0, 0};
    unsigned routes = 0;
    // Of the routes' average speeds, km/h.
    double median = 0, p90 = 0, max = 0;
    // The share of the routes' length that runs on urban edges.
    double urbanShare = 0;
};

// The centre of the extract's main town: the city (else town, village, suburb) node with the
// most road edges within the radius; without any, the middle of the roads' bounds.
TmPoint<int> townCentre(const std::string& extract, const OsmGraph& graph, double radiusMetres);

// Routes between pairs of car edges (from the first node of one to the last node of the other) (chosen the same way on every run) whose middles lie within
// the radius of the centre and at least a quarter of it apart, over a routing map that
// writeRoutingMap wrote into the folder from its own edges.
CitySpeeds measureCitySpeeds(const std::string& folder, const RoutingMap& map, const TmPoint<int>& centre,
                             double radiusMetres = 1300, unsigned pairs = 60);

} // namespace graph_builder
