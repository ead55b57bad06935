#pragma once

// The one face of the routing engine towards the rest of the system. The engine names road edges
// with RtgIdsEx, hands routes back as joined edges, and reads its enumerations as texts through
// the name tables below. The class implements six operations itself, on top of the pure ones, so
// that every engine gets them unchanged.

#include "routing/joined_edge.h"
#include "routing/routing_flags.h"
#include "routing/rtg_ids.h"

#include "common/tuple.h"

#include <vector>

class AtlasComposer;
namespace beacon {
class Doc;
}

namespace routing {

class VehiclesProfile;

enum FuelType {
    ftNotSpecified = 0,
    ftUnleaded = 1,
    ftSuperUnleaded = 2,
    ftDiesel = 3,
    ftLpg = 4,
};

class ARouting {
public:
    enum VehicleType {
        vtCar = 0,
        vtTruck = 1,
        vtPedestrian = 2,
    };

    enum OptimizationMode {
        omUndefined = 0,
        omShortest = 1,
        omFastest = 2,
        omCheapest = 3,
        omShortestTransit = 4,
        omFastestTransit = 5,
        omCheapestTransit = 6,
        omTransitOnly = 7,
    };

    using BreakCallback = bool (*)(void*);

    static const velm::StrParseTuple VehicleTypeConverisonTable[];
    static const velm::StrParseTuple OptimizationModeConverisonTable[];
    static const velm::StrParseTuple RoadClassConverisonTable[];

    ARouting() = default;
    ARouting(const ARouting&) = default;
    ARouting& operator=(const ARouting&) = default;

    virtual bool updateRoutingData(const AtlasComposer& atlas) = 0;
    virtual void readSettings(beacon::Doc* settings) = 0;
    virtual void setVehicleProfile(const VehiclesProfile& profile) = 0;
    virtual void setProhibitedFlags(const RoutingFlags& mask) = 0;
    virtual void setProhibitedFrc(std::vector<RoutingFlags::FunctionalRoadClass> classes) = 0;
    virtual ~ARouting();

    // A new vector owned by the caller, null when there is no route.
    virtual std::vector<RtgIdsExInfo>* findRoute(const RtgIdsEx& start, double startRatio, bool anyStartDirection,
                                                 const RtgIds& target, double targetRatio) = 0;
    // The same route grouped into joined edges; its first and last parts are joined edges of their own.
    virtual std::vector<JoinedEdge>* findJoinedRoute(const RtgIdsEx& start, double startRatio, bool anyStartDirection,
                                                     const RtgIds& target, double targetRatio);
    virtual void setBreakCallback(BreakCallback callback, void* context) = 0;
    virtual void closeEdge(const RtgIds& edge) = 0;
    virtual void openEdge(const RtgIds& edge) = 0;
    virtual unsigned edgeMeters(const RtgIdsEx& edge) = 0;
    virtual unsigned edgeMiliseconds(const RtgIdsEx& edge) = 0;
    virtual std::vector<RtgIdsEx> queryBranches(const RtgIdsEx& edge) = 0;
    // How many edges continue from the edge, and the first of them when there is one; as
    // queryBranches answers, without making its list.
    virtual unsigned branchCount(const RtgIdsEx& edge, RtgIdsEx* first);
    virtual std::vector<JoinedEdge> queryJoinedBranches(const JoinedEdge& edge) const;
    // One joined edge per branch, each grown while its end has exactly one continuation.
    virtual std::vector<JoinedEdge> queryJoinedBranches(const RtgIdsEx& edge) const;
    virtual bool queryCanTurn(const JoinedEdge& from, const JoinedEdge& to) const;
    virtual bool canTurn(const RtgIdsEx& from, const RtgIdsEx& to) = 0;
    virtual RoutingFlags edgeFlags(const RtgIdsEx& edge) = 0;
    virtual bool edgePassable(const JoinedEdge& edge) const;
    // The direction code of the flag word alone.
    virtual bool edgePassable(const RtgIdsEx& edge) const;
    virtual bool edgePassableForVehicle(const RtgIdsEx& edge) = 0;
    virtual unsigned memSize() = 0;
    virtual void releaseMemory() = 0;

private:
    // How many edges the chain from `first` holds while each has exactly one continuation, at
    // most `most`; the edges after the first are added to `parts` when given.
    std::size_t chainLength(const RtgIdsEx& first, std::size_t most, JoinedEdge* parts = nullptr) const;
    // The engine's queries read through caches; the base operations are const to their callers.
    ARouting& self() const { return const_cast<ARouting&>(*this); }
};

// The one engine instance of the process. Creating a new one destroys the current one first;
// destroying takes whatever instance is current (callers pass it).
ARouting* createNewRoutingModulePreview();
ARouting* getLastInstancePreview();
void destroyRoutingModulePreview(ARouting* instance);

} // namespace routing
