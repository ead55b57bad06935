#include "tools/settlements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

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

// The cells of the places: about 8 km north to south, the widest reach.
constexpr int kPlaceCell = 1 << 18;
constexpr double kWidestReach = 8000;
// Beyond this many cells across (near the poles) a question reads every place.
constexpr long long kMostCells = 64;

int placeCellOf(long long coordinate)
{
    return static_cast<int>(coordinate >= 0 ? coordinate / kPlaceCell : -((-coordinate - 1) / kPlaceCell) - 1);
}

long long placeKey(int cx, int cy)
{
    return (static_cast<long long>(cx) << 32) ^ static_cast<unsigned>(cy);
}

bool isOneOfLevels(const char* level, std::initializer_list<const char*> levels)
{
    return std::any_of(levels.begin(), levels.end(), [&](const char* l) { return std::strcmp(level, l) == 0; });
}

} // namespace

bool isSettlementPlace(const char* place)
{
    return place && std::any_of(std::begin(kPlaces), std::end(kPlaces),
                                [&](const PlaceKind& kind) { return std::strcmp(place, kind.place) == 0; });
}

bool isMunicipality(const char* boundary, const char* adminLevel)
{
    // Municipalities are mapped at level 7 in some countries and 8 in most.
    return boundary && adminLevel && std::strcmp(boundary, "administrative") == 0 &&
           isOneOfLevels(adminLevel, {"7", "8"});
}

bool isDistrict(const char* boundary, const char* adminLevel)
{
    return boundary && adminLevel && std::strcmp(boundary, "administrative") == 0 &&
           isOneOfLevels(adminLevel, {"9", "10"});
}

SettlementIndex::SettlementIndex(std::vector<Settlement> settlements) : m_settlements(std::move(settlements))
{
    for (std::size_t i = 0; i < m_settlements.size(); ++i) {
        const Settlement& s = m_settlements[i];
        if (s.name.empty())
            continue;
        if (s.polygons.empty() && reachOf(s.place) > 0) {
            m_placeCells[placeKey(placeCellOf(s.at.x), placeCellOf(s.at.y))].push_back(m_places.size());
            m_places.push_back(i);
        }
        for (const Polygon& polygon : s.polygons)
            (s.district ? m_districts : m_areas).add(polygon, i);
    }
}

std::wstring SettlementIndex::areaAt(const TmPoint<int>& point) const
{
    const std::size_t area = m_areas.smallestAt(point);
    return area == AreaIndex::npos ? std::wstring() : m_settlements[area].name;
}

std::wstring SettlementIndex::at(const TmPoint<int>& point) const
{
    if (const std::size_t area = m_areas.smallestAt(point); area != AreaIndex::npos)
        return m_settlements[area].name;
    if (const std::size_t district = m_districts.smallestAt(point); district != AreaIndex::npos)
        return m_settlements[district].name;
    // The place nearest for its reach: a point 3 km from a city and 1 km from a village lies
    // in the city only when the village's reach is shorter.
    const double east = std::cos(point.y / kUnitsPerDegree * 3.14159265358979323846 / 180);
    // Only places within the widest reach can name the point (a little more, for rounding).
    const double reachY = kWidestReach * 1.01 / kMetresPerDegree * kUnitsPerDegree;
    const double reachX = east > 1e-6 ? reachY / east : 1e18;
    const int x0 = placeCellOf(static_cast<long long>(std::max(-1e15, point.x - reachX)));
    const int x1 = placeCellOf(static_cast<long long>(std::min(1e15, point.x + reachX)));
    const int y0 = placeCellOf(static_cast<long long>(point.y - reachY));
    const int y1 = placeCellOf(static_cast<long long>(point.y + reachY));
    std::vector<std::size_t> near;
    if ((static_cast<long long>(x1) - x0 + 1) * (static_cast<long long>(y1) - y0 + 1) > kMostCells) {
        near.resize(m_places.size());
        for (std::size_t k = 0; k < near.size(); ++k)
            near[k] = k;
    } else {
        for (int cx = x0; cx <= x1; ++cx)
            for (int cy = y0; cy <= y1; ++cy)
                if (const auto found = m_placeCells.find(placeKey(cx, cy)); found != m_placeCells.end())
                    near.insert(near.end(), found->second.begin(), found->second.end());
        // In the order of the places, so that of two at the same share the later one names it.
        std::sort(near.begin(), near.end());
    }
    const Settlement* best = nullptr;
    double bestShare = 1;
    for (const std::size_t k : near) {
        const Settlement& s = m_settlements[m_places[k]];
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
