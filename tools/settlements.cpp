#include "tools/settlements.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sheetgen {

namespace {

constexpr double kUnitsPerDegree = 3600000.0;
constexpr double kMetresPerDegree = 111320.0;

struct PlaceKind {
    const char* place;
    double reach; // metres
};

// How far from its node a place still names the roads around it.
constexpr PlaceKind kPlaces[] = {{"city", 8000}, {"town", 4000}, {"village", 2000}, {"hamlet", 700}};

double reachOf(const std::string& place)
{
    for (const PlaceKind& kind : kPlaces)
        if (place == kind.place)
            return kind.reach;
    return 0;
}

} // namespace

bool isSettlementPlace(const char* place)
{
    return place && std::any_of(std::begin(kPlaces), std::end(kPlaces),
                                [&](const PlaceKind& kind) { return std::strcmp(place, kind.place) == 0; });
}

bool isMunicipality(const char* boundary, const char* adminLevel)
{
    return boundary && adminLevel && std::strcmp(boundary, "administrative") == 0 && std::strcmp(adminLevel, "8") == 0;
}

SettlementIndex::SettlementIndex(std::vector<Settlement> settlements) : m_settlements(std::move(settlements))
{
    for (std::size_t i = 0; i < m_settlements.size(); ++i) {
        const Settlement& s = m_settlements[i];
        if (s.name.empty())
            continue;
        if (s.polygons.empty() && reachOf(s.place) > 0)
            m_places.push_back(i);
        for (const Polygon& polygon : s.polygons)
            m_areas.add(polygon, i);
    }
}

std::wstring SettlementIndex::at(const TmPoint<int>& point) const
{
    if (const std::size_t area = m_areas.smallestAt(point); area != AreaIndex::npos)
        return m_settlements[area].name;
    // The place nearest for its reach: a point 3 km from a city and 1 km from a village lies
    // in the city only when the village's reach is shorter.
    const double east = std::cos(point.y / kUnitsPerDegree * 3.14159265358979323846 / 180);
    const Settlement* best = nullptr;
    double bestShare = 1;
    for (const std::size_t i : m_places) {
        const Settlement& s = m_settlements[i];
        const double dx = (static_cast<double>(s.at.x) - point.x) / kUnitsPerDegree * kMetresPerDegree * east;
        const double dy = (static_cast<double>(s.at.y) - point.y) / kUnitsPerDegree * kMetresPerDegree;
        const double share = std::hypot(dx, dy) / reachOf(s.place);
        if (share <= bestShare) {
            bestShare = share;
            best = &s;
        }
    }
    return best ? best->name : std::wstring();
}

} // namespace sheetgen
