#pragma once

// What the tags of OpenStreetMap ways say to the routing graph: the road class of a way, its
// speed category (from "maxspeed", or a country's implicit limit such as "DK:urban") and one-way
// direction, its truck limits' measures, and whether an area is built up.

#include <initializer_list>
#include <optional>

namespace osmium {
class TagList;
}

namespace graph_builder {

// Highest speed of each speed category; category 7 stands for no known limit.
inline constexpr unsigned kCategoryTop[8] = {15, 45, 55, 65, 95, 115, 130, 255};
// The speed of the roads of a built-up area that are below the major ones.
inline constexpr unsigned kUrbanSpeed = 50;
// Ways the map draws as roads that a car may not use: in a graph made from an atlas sheet they are
// restricted edges, walked only by pedestrians.
inline constexpr const char* kFootRoads[] = {"path",      "footway",    "cycleway", "steps",
                                             "bridleway", "pedestrian", "track"};

// Whether the value is one of the texts (a missing value is none).
bool isOneOf(const char* value, std::initializer_list<const char*> texts);
// The functional road class of a way that cars may use (a road or a ferry), none for others.
std::optional<unsigned> roadClassOf(const osmium::TagList& tags);
// A number at the start of a tag value, in metres or tonnes; feet and inches as 12'6".
std::optional<double> measure(const char* value);
// What "posted" gives for a road whose tags say it has no limit ("none", "DE:motorway").
inline constexpr double kNoLimit = 1000;
// The speed category of a road's tags: the category nearest the posted limit in travel time, 7
// without one; and whether its limit is that of a built-up area. posted gets the limit the tags
// give in km/h (a number, or a named one such as "DE:rural"), kNoLimit, or 0 where they give none.
unsigned speedCategory(const osmium::TagList& tags, bool& urban, double* posted = nullptr);
// The highest speed category whose speed is not above the given one (7 for kNoLimit).
unsigned categoryNotAbove(double kmh);
// The speed category of the limit of built-up areas where no sign posts one.
unsigned urbanCategory();
// Land that is built up: residential, commercial and retail land.
bool isBuiltUpLand(const osmium::TagList& tags);
// Areas that are built up: built-up land and the places drawn as areas.
bool isBuiltUp(const osmium::TagList& tags);
// Streets that are town streets by their kind: residential and living streets.
bool isTownStreet(const osmium::TagList& tags);
// How far from a place node (city, town, village, suburb, quarter, ...) its built-up area
// reaches, in metres, by the place's kind; 0 for tags of no such place.
double builtUpReach(const osmium::TagList& tags);
// The direction code (RoutingFlags) of a way's one-way tags.
unsigned directionCode(const osmium::TagList& tags);

} // namespace graph_builder
