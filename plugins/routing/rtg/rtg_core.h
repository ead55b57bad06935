#pragma once

// The route computation core: owns the one routing engine, the routing points profile, the
// navigation data and every computed route by id. routeFind searches one stage per pair of
// consecutive routing points; a waypoint that forbids turning back makes the next stage leave
// in the direction the route arrived in, or, when that finds nothing, in either direction.
// The routing subsystem derives from it and overrides the progress and break hooks and the
// making of the points profile.

#include "routing/vehicles_profile.h"

#include "common/geometry/vector.h"
#include "kanagom/usr_object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AtlasComposer;
class HighlightsProfile;
class profileRtgPoint;
namespace beacon {
class Doc;
}
namespace kanagom {
class tube;
}
namespace routing {
class ARouting;
}

namespace rtg {

class NavigationData;
class Route;

class RtgCore {
public:
    static constexpr unsigned m_joinedManoeuvresMaxDistance = 75;
    static constexpr std::int16_t kNoHeading = 32767;

    RtgCore(kanagom::tube& store, const AtlasComposer& atlas);
    RtgCore(const RtgCore&) = delete;
    RtgCore& operator=(const RtgCore&) = delete;
    virtual ~RtgCore();

    // The id of the new route through the points in route order; 0 when a stage cannot be found
    // (or fewer than two points are given).
    virtual unsigned routeFind(const std::vector<kanagom::usrObject>& points, const routing::VehiclesProfile& profile,
                               std::int16_t heading = kNoHeading);
    // After a routeFind that found no route because the engine searched and found no way between
    // the two points of a stage (they lie in parts of the network that the vehicle cannot join):
    // the indexes of those points in the list given; nothing after a route found, a request
    // refused or a search that failed otherwise.
    const std::optional<std::pair<std::size_t, std::size_t>>& unjoinedStage() const { return m_unjoinedStage; }
    Route* route(unsigned id);
    const Route* route(unsigned id) const;
    bool deleteRoute(unsigned id);
    const std::map<unsigned, std::unique_ptr<Route>>& routes() const { return m_routes; }

    // Makes the points profile on the first call, loads the routing data when the atlas
    // changed, and reads the engine's settings once the data is ready.
    void xmlDocumentsChanged(bool atlasChanged, bool settingsChanged, beacon::Doc* settings);
    void setHighlightsProfile(HighlightsProfile* highlights);

    const AtlasComposer& atlasComposer() const { return m_atlas; }
    kanagom::tube& tube() const { return m_store; }
    NavigationData* navigationData() const { return m_navigationData.get(); }
    HighlightsProfile* highlightsProfile() const { return m_highlightsProfile; }
    profileRtgPoint* routingPointsProfile() const { return m_pointsProfile.get(); }
    routing::ARouting* routingEngine() const { return m_engine; }
    bool routingDataReady() const { return m_routingDataReady; }
    static unsigned joinedManoeuvresMaxDistance() { return m_joinedManoeuvresMaxDistance; }

protected:
    virtual profileRtgPoint* createRoutingPointsProfile();
    virtual bool rtgBreakProgress() { return false; }
    virtual void routeStageFoundProgress() const {}
    // False when no stage was found; `unjoined` then tells whether the engine searched and found
    // no way (rather than failing).
    bool routeStageFind(Route& route, const kanagom::usrObject& from, const kanagom::usrObject& to,
                        const routing::VehiclesProfile& profile, std::int16_t heading, bool* unjoined = nullptr);
    static bool rtgBreakCallbackFnPtr(void* context);

private:
    // The points of a from its first up to index count(a) - min(count(a), n), then the last of b.
    geometry::Vector findOverlapp(const geometry::VectorC& a, const geometry::VectorC& b, unsigned n) const;

    const AtlasComposer& m_atlas;
    kanagom::tube& m_store;
    std::unique_ptr<NavigationData> m_navigationData;
    HighlightsProfile* m_highlightsProfile = nullptr;
    std::unique_ptr<profileRtgPoint> m_pointsProfile;
    routing::ARouting* m_engine = nullptr;
    bool m_routingDataReady = false;
    std::map<unsigned, std::unique_ptr<Route>> m_routes;
    std::optional<std::pair<std::size_t, std::size_t>> m_unjoinedStage;
    // The break callback asked the search to stop during the current stage.
    bool m_broken = false;
};

} // namespace rtg
