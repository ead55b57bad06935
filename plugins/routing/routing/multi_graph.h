#pragma once

// Several routing maps searched as one graph. An engine edge number carries the map slot in bits
// 25-31: the slot is the position of the map's atlas index in DynamicAtlasIDs. RtgParcConvertor
// turns a map's (parcel, edge) ids into edge numbers from the parcel edge counts of
// "hydra_tab.bin"; MultiRtgConvertor does it for every map. MultiGraphData answers the graph
// questions for every slot, loading each map's graph on its first edge, and joins the maps at
// their borders through the tie points of "maptie.bin" ("transit_maptie.bin" for the transit
// graphs), read by GraphBinding.

#include "routing/graph_data.h"
#include "routing/rtg_ids.h"

#include "common/geometry/border.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace routing {

namespace map_files {
constexpr std::uint32_t kHydraMagic = 0xABCD0572;
constexpr std::uint32_t kHydraVersion = 2;
constexpr std::uint32_t kTieMagic = 0xABCD0574;
constexpr std::uint32_t kTieVersion = 1;
constexpr std::uint32_t kBindingMagic = 0xABCD1000;
constexpr std::uint32_t kBindingVersion = 1;
constexpr unsigned kSlotShift = 25;
constexpr std::uint32_t kLocalMask = (1u << kSlotShift) - 1;
// Seven bits of slot in an edge number.
constexpr int kMaxMaps = 128;
} // namespace map_files

class AnAtlasIDs {
public:
    virtual int atlasId(int slot) const = 0;
    virtual int slotOf(int atlasIndex) const = 0;
    virtual ~AnAtlasIDs();
};

class DynamicAtlasIDs : public AnAtlasIDs {
public:
    int atlasId(int slot) const override;
    int slotOf(int atlasIndex) const override;
    // The slot of the atlas index, appended when new; -1 (logged) when all 128 slots are taken.
    int add(int atlasIndex);
    int size() const { return static_cast<int>(m_ids.size()); }

private:
    std::vector<int> m_ids;
};

class AbstractRtgConvertor {
public:
    // The engine edge number, or -1 when the ids name no edge of a registered map.
    virtual std::int64_t toEngine(const RtgIdsEx& ids) = 0;
    // The default RtgIdsEx (map 65535) for an edge number of no map: zeros would name a real edge.
    virtual RtgIdsEx toIds(std::uint32_t edge) = 0;
    virtual unsigned memSize() = 0;
    virtual ~AbstractRtgConvertor();
};

class RtgParcConvertor : public AbstractRtgConvertor {
public:
    // False when the file is missing, or (not deferred) of another kind or damaged. Deferred, the
    // file is read on the first conversion, once, whatever the outcome.
    bool load(int atlasIndex, const std::wstring& path, bool deferred);
    std::int64_t toEngine(const RtgIdsEx& ids) override;
    RtgIdsEx toIds(std::uint32_t edge) override;
    unsigned memSize() override;
    // Reads a deferred file now; the file when it was there but could not be read, else empty.
    std::wstring damagedFile();

private:
    bool read(const std::wstring& path);
    void readPending();

    int m_atlasIndex = -1;
    std::wstring m_pending;
    std::wstring m_path;
    bool m_failed = false;
    // First edge index of each parcel; one more entry holds the total.
    std::vector<std::uint32_t> m_starts;
};

class MultiRtgConvertor : public AbstractRtgConvertor {
public:
    // Takes the convertor; false (and the convertor dropped) when no slot is left for the map.
    bool addMap(int atlasIndex, RtgParcConvertor* convertor);
    std::int64_t toEngine(const RtgIdsEx& ids) override;
    RtgIdsEx toIds(std::uint32_t edge) override;
    unsigned memSize() override;
    const DynamicAtlasIDs& atlasIds() const { return m_ids; }
    // Reads every map's deferred file now: the files that were there but could not be read.
    std::vector<std::wstring> damagedFiles();

private:
    DynamicAtlasIDs m_ids;
    std::vector<std::unique_ptr<RtgParcConvertor>> m_convertors;
};

// Where edges of maps meet: a point's y and x in map coordinates and a third key.
struct TiePoint {
    std::int32_t ty = 0;
    std::int32_t tx = 0;
    std::int32_t tk = 0;
    auto operator<=>(const TiePoint&) const = default;
};

class AGraphBinding {
public:
    virtual void edgesAt(const TiePoint& point, std::uint32_t* list) = 0;
    virtual bool tiePoint(std::uint32_t edge, TiePoint& point) = 0;
    virtual bool load(const std::wstring& path) = 0;
    virtual unsigned memSize() { return 40; }
    virtual ~AGraphBinding();
};

class GraphBinding : public AGraphBinding {
public:
    // The edges that leave the tie point (the reverses of those that end there), at most 15.
    void edgesAt(const TiePoint& point, std::uint32_t* list) override;
    bool tiePoint(std::uint32_t edge, TiePoint& point) override;
    // Appends the file's records to those read before; false for a missing, foreign or damaged file.
    bool load(const std::wstring& path) override;
    unsigned memSize() override;

private:
    std::vector<std::pair<std::uint32_t, TiePoint>> m_records; // file order
    std::map<TiePoint, std::vector<std::uint32_t>> m_byPoint;  // record positions in file order
    std::map<std::uint32_t, std::uint32_t> m_firstOfEdge;
    geometry::Border m_border;
};

class MultiGraphData : public AbstractGraphQuery {
public:
    MultiGraphData(AMemPool* pool, bool delayed);
    ~MultiGraphData() override;

    bool registerFile(int slot, const std::wstring& path);
    bool registerTieFile(int slot, const std::wstring& path, bool now);
    // Pairs of maps whose borders touch, from "binding_info.bin" files; false when any file
    // failed, keeping the pairs of the others.
    bool loadPartners(const std::vector<std::wstring>& paths, const AnAtlasIDs& atlasIds);

    int edgeCost(int costType, int vehicleType, std::uint32_t edge) override;
    int edgeLength(std::uint32_t edge) override;
    std::uint8_t edgeSpeed(int vehicleType, std::uint32_t edge) override;
    std::uint32_t flagWord(std::uint32_t edge) override;
    // The graph's own successors, then at a map border the edges of every map that leave the
    // edge's tie point (not its own reverse).
    void successors(std::uint32_t edge, std::uint32_t* list) override;
    bool passable(int vehicleType, std::uint32_t edge) override;
    bool hasTurnRestrictions(std::uint32_t edge) override;
    void allowedTurns(std::uint32_t from, std::uint32_t* list) override;
    void prohibitedTurns(std::uint32_t from, std::uint32_t* list) override;
    void setUrbanFactor(double urban, double extraUrban) override;
    void setFlagsOverride(std::uint32_t edge, int flags) override;
    void setClosedByUser(std::uint32_t edge, bool closed) override;
    bool closedByUser(std::uint32_t edge) override;
    void setRoadClassPreference(int roadClass, double factor) override;
    void clearRoadClassPreferences() override;
    void setRoadClassSpeeds(int roadClass, unsigned speedExtraUrban, unsigned speedUrban, bool cap) override;
    void setTruckLimits(const TruckLimits* limits) override;
    bool nextEdge(std::uint32_t& cursor) override;
    unsigned memSize() override;
    int flagByteValid() override { return m_marker; }

    // The slot's graph, loaded on first use; null for a slot without a graph or whose graph failed.
    GraphData2* graph(int slot);
    // The files found damaged so far (graphs, their truck files, tie points, map pairs); with
    // `loadAll`, every registered file is read first.
    std::vector<std::wstring> damagedFiles(bool loadAll);

    // Whether the slot's tie points have been read.
    bool tiesRead(int slot) const
    {
        return slot >= 0 && static_cast<std::size_t>(slot) < m_slots.size() && m_slots[slot].binding;
    }

private:
    struct Slot {
        std::wstring path;
        std::unique_ptr<GraphData2> graph;
        bool failed = false;
        std::unique_ptr<GraphBinding> binding;
        std::wstring bindingPath;
        int bindingState = 0; // 0 tie file not read, 1 read, 2 read with its partners'
    };

    Slot& slot(int index);
    GraphData2* graphOf(std::uint32_t edge)
    {
        const auto index = static_cast<int>(edge >> map_files::kSlotShift);
        return index == m_lastSlot ? m_lastGraph : graph(index);
    }
    bool bindingsAvailable(int slot);
    template <class Each> void eachLoaded(Each each)
    {
        for (Slot& s : m_slots)
            if (s.graph && !s.failed)
                each(*s.graph);
    }

    AMemPool* m_pool;
    bool m_delayed;
    std::vector<Slot> m_slots;
    std::vector<std::pair<int, int>> m_partners;
    std::map<int, std::tuple<unsigned, unsigned, bool>> m_speeds;
    std::map<int, double> m_factors;
    std::optional<std::pair<double, double>> m_urbanFactor;
    const TruckLimits* m_truckLimits = nullptr;
    int m_marker = -1;
    bool m_reportedCrowded = false;
    std::vector<std::wstring> m_damaged; // tie and map-pair files
    std::uint32_t m_ties[kListSize];
    // The slot whose graph was last found loaded: every query of a search names one.
    int m_lastSlot = -1;
    GraphData2* m_lastGraph = nullptr;
};

} // namespace routing
