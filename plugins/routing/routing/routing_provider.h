#pragma once

// The routing engine behind ARouting: the basic and transit graphs of every routing map of the
// open atlas, the map from basic to transit edges, the converter between outside and engine edge
// names and the page pool they share; the search limits from the settings, what the current
// vehicle profile asks of a search, and how many times each edge has been closed.

#include "routing/a_routing.h"
#include "routing/basic_to_transit.h"
#include "routing/mem_pool.h"
#include "routing/multi_graph.h"
#include "routing/truck_restrictions.h"
#include "routing/vehicles_profile.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace routing {

class RoutingProvider : public ARouting {
public:
    // One routing map: its atlas index and the path of its "hydra_tab.bin".
    struct MapItem {
        int atlasIndex;
        std::wstring hydraTab;
    };

    RoutingProvider();
    ~RoutingProvider() override;
    RoutingProvider(const RoutingProvider&) = delete;
    RoutingProvider& operator=(const RoutingProvider&) = delete;

    bool updateRoutingData(const AtlasComposer& atlas) override;
    // The loading half of updateRoutingData, once the atlas has named the maps: false (and the
    // data loaded before kept) without maps.
    bool loadRoutingData(const std::vector<MapItem>& items, const std::vector<std::wstring>& bindings,
                         bool listsWithoutPool);
    void readSettings(beacon::Doc* settings) override;
    void setVehicleProfile(const VehiclesProfile& profile) override;
    void setProhibitedFlags(const RoutingFlags& mask) override { m_prohibitedFlags = mask; }
    void setProhibitedFrc(std::vector<RoutingFlags::FunctionalRoadClass> classes) override
    {
        m_prohibitedClasses = std::move(classes);
    }
    std::vector<RtgIdsExInfo>* findRoute(const RtgIdsEx& start, double startRatio, bool anyStartDirection,
                                         const RtgIds& target, double targetRatio) override;
    void setBreakCallback(BreakCallback callback, void* context) override
    {
        m_break = callback;
        m_breakContext = context;
    }
    void closeEdge(const RtgIds& edge) override;
    void openEdge(const RtgIds& edge) override;
    unsigned edgeMeters(const RtgIdsEx& edge) override;
    unsigned edgeMiliseconds(const RtgIdsEx& edge) override;
    std::vector<RtgIdsEx> queryBranches(const RtgIdsEx& edge) override;
    unsigned branchCount(const RtgIdsEx& edge, RtgIdsEx* first) override;
    bool canTurn(const RtgIdsEx& from, const RtgIdsEx& to) override;
    RoutingFlags edgeFlags(const RtgIdsEx& edge) override;
    bool edgePassableForVehicle(const RtgIdsEx& edge) override;
    unsigned memSize() override;
    void releaseMemory() override;

    double limitMetres() const { return m_limitMetres; }
    double limitSpeed() const { return m_limitSpeed; }
    unsigned limitExpansion() const { return m_limitExpansion; }
    const TruckLimits& truckLimits() const { return m_truckLimits; }
    OptimizationMode searchMode() const { return m_searchMode; }
    RoutingFlags prohibitedFlags() const { return m_prohibitedFlags; }
    const std::vector<RoutingFlags::FunctionalRoadClass>& prohibitedClasses() const { return m_prohibitedClasses; }
    // How many times the edge is closed; 0 when open.
    int closedCount(const RtgIds& edge) const;
    // The routing files found damaged so far, each named once; with `loadAll`, every file of
    // every routing map is read first (a search reads a file only when it reaches it).
    std::vector<std::wstring> damagedFiles(bool loadAll);
    // Why the last findRoute may not be trusted: a damaged file or a failed read, named; empty
    // when it searched whole data. Its route, when it found one, is still returned.
    const std::wstring& lastError() const { return m_lastError; }
    static int costTypeOf(OptimizationMode mode);

private:
    bool loaded() const { return m_converter && m_basic; }
    int vehicleMode() const;
    std::int64_t engineEdge(const RtgIds& edge, bool direction);
    // The engine's list of the edges that continue from the edge (count first); false without
    // the edge or a graph.
    bool successors(const RtgIdsEx& edge, std::uint32_t* list);
    // findRoute's search, which may throw on damaged data.
    std::vector<RtgIdsExInfo>* search(const RtgIdsEx& start, double startRatio, bool anyStartDirection,
                                      const RtgIds& target, double targetRatio);
    // Puts the closing override on the basic edge and on the transit edge holding it.
    void applyClosure(const RtgIds& edge);

    std::unique_ptr<MultiRtgConvertor> m_converter;
    std::unique_ptr<MultiGraphData> m_basic;
    std::unique_ptr<MultiGraphData> m_transit;
    std::unique_ptr<MultiBasicToTransit> m_basicToTransit;
    BreakCallback m_break = nullptr;
    void* m_breakContext = nullptr;
    OptimizationMode m_searchMode = omFastestTransit;
    VehicleType m_vehicleType = vtCar;
    RoutingFlags m_prohibitedFlags;
    std::vector<RoutingFlags::FunctionalRoadClass> m_prohibitedClasses;
    std::unique_ptr<MemPool2> m_pool;
    double m_limitMetres = 50000.0;
    double m_limitSpeed = 60.0;
    unsigned m_limitExpansion = 10000;
    TruckLimits m_truckLimits;
    // The profile whose tables the graphs hold.
    std::optional<VehiclesProfile> m_applied;
    struct IdsLess {
        bool operator()(const RtgIds& a, const RtgIds& b) const
        {
            return std::tie(a.m_sheet, a.m_plot, a.m_entity) < std::tie(b.m_sheet, b.m_plot, b.m_entity);
        }
    };
    std::map<RtgIds, int, IdsLess> m_closed;
    std::wstring m_lastError;
    // Files of a map without a seal beside sealed ones: cut exactly at their seal.
    std::vector<std::wstring> m_unsealed;
};

} // namespace routing
