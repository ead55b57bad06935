#pragma once

// Settlements of an extract and the settlement a point lies in. Towns are mapped as areas (a
// place drawn as a polygon, a municipality's boundary, at level 7 or 8, or a district's, at 9 or
// 10) and as points (a place node at the centre); a point lies in the smallest town area that
// holds it, else the smallest district, and where none does, in the place node nearest to it
// within the reach of its kind (a city reaches further than a village).

#include "tools/area_index.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace sheetgen {

struct Settlement {
    std::wstring name;
    // Areas: the polygons; places: none, and the point with its kind ("city", "town", ...).
    std::vector<Polygon> polygons;
    TmPoint<int> at{0, 0};
    std::string place;
    // A district of a municipality (its boundary at level 9 or 10): a point's town only where no
    // municipality or town area holds it.
    bool district = false;
};

// Whether the tags make a settlement: a named place of the kinds that are towns, or an
// administrative boundary of a municipality.
bool isSettlementPlace(const char* place);
bool isMunicipality(const char* boundary, const char* adminLevel);
// Whether the tags make the administrative boundary of a district of a municipality.
bool isDistrict(const char* boundary, const char* adminLevel);

class SettlementIndex {
public:
    explicit SettlementIndex(std::vector<Settlement> settlements);
    bool empty() const { return m_settlements.empty(); }
    // The name of the settlement of the point; empty when none holds or lies near it.
    std::wstring at(const TmPoint<int>& point) const;
    // The name of the smallest town area (a municipality's boundary, a place drawn as an area)
    // that holds the point; empty when none does.
    std::wstring areaAt(const TmPoint<int>& point) const;

private:
    std::vector<Settlement> m_settlements;
    AreaIndex m_areas, m_districts;
    std::vector<std::size_t> m_places;
    // The places by cells of about the reach of the widest kind, so that a question reads only
    // the places around it, in the order of m_places.
    std::unordered_map<long long, std::vector<std::size_t>> m_placeCells;
};

} // namespace sheetgen
