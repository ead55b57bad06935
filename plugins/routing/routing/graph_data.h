#pragma once

// Routing graphs: the abstract graph that the searches ask, and its reader of one graph file.
// Edges are engine edge numbers without a map slot: bit 0 the direction (0 from the first node to
// the last), bits 1-24 the edge index. Lists are arrays of a count followed by up to kMaxList
// entries. The reader keeps only the small tables and a bounded cache of decoded records in memory;
// every other edge record is read through the page pool when asked for.

#include "routing/graph_format.h"
#include "routing/mem_pool.h"
#include "routing/truck_restrictions.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace routing {

// Cost types as the searches pass them; 3 to 5 are the same over the transit graph.
enum CostType {
    ctShortest = 0,
    ctFastest = 1,
    ctCheapest = 2,
    ctShortestTransit = 3,
    ctFastestTransit = 4,
    ctCheapestTransit = 5,
};

class AbstractGraphQuery {
public:
    static constexpr unsigned kListSize = graph_format::kMaxList + 1;

    virtual int edgeCost(int costType, int vehicleType, std::uint32_t edge) = 0;
    virtual int edgeLength(std::uint32_t edge) = 0;
    virtual std::uint8_t edgeSpeed(int vehicleType, std::uint32_t edge) = 0;
    virtual std::uint32_t flagWord(std::uint32_t edge) = 0;
    // The edges that leave the end node of the edge, without the edge's own reverse.
    virtual void successors(std::uint32_t edge, std::uint32_t* list) = 0;
    virtual bool passable(int vehicleType, std::uint32_t edge) = 0;
    virtual bool hasTurnRestrictions(std::uint32_t edge) = 0;
    virtual void allowedTurns(std::uint32_t from, std::uint32_t* list) = 0;
    virtual void prohibitedTurns(std::uint32_t from, std::uint32_t* list) = 0;
    virtual void setUrbanFactor(double urban, double extraUrban) = 0;
    // -1 makes the edge read as stored again.
    virtual void setFlagsOverride(std::uint32_t edge, int flags) = 0;
    // Roads the user closed, in both directions: unlike the graph's own closures these hold for
    // pedestrians too.
    virtual void setClosedByUser(std::uint32_t edge, bool closed) = 0;
    virtual bool closedByUser(std::uint32_t edge) = 0;
    virtual void setRoadClassPreference(int roadClass, double factor) = 0;
    virtual void clearRoadClassPreferences() = 0;
    // Speeds in km/h; values above 255 count as 255.
    virtual void setRoadClassSpeeds(int roadClass, unsigned speedExtraUrban, unsigned speedUrban, bool cap) = 0;
    virtual void setTruckLimits(const TruckLimits* limits) = 0;
    // Edge indexes in order: a cursor of all bits set is before the first and after the last.
    virtual bool nextEdge(std::uint32_t& cursor) = 0;
    virtual unsigned memSize() = 0;
    virtual int flagByteValid() = 0;
    virtual ~AbstractGraphQuery();
};

class GraphData2 : public AbstractGraphQuery {
public:
    using EdgeRecord = graph_format::EdgeRecord;

    GraphData2();
    ~GraphData2() override;
    GraphData2(const GraphData2&) = delete;
    GraphData2& operator=(const GraphData2&) = delete;

    int edgeCost(int costType, int vehicleType, std::uint32_t edge) override;
    int edgeLength(std::uint32_t edge) override;
    std::uint8_t edgeSpeed(int vehicleType, std::uint32_t edge) override;
    std::uint32_t flagWord(std::uint32_t edge) override;
    // Throws velm::exception when the node ring does not close within kMaxList successors.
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
    int flagByteValid() override { return m_flagByteMarker; }

    // False, with the graph left empty, for a file that is missing, of another kind or version,
    // or whose counts do not fit its length or whose turn tables are damaged.
    bool load(const std::wstring& path, AMemPool* pool);
    int edgeCount() const { return static_cast<int>(m_edgeCount); }
    // Throws velm::exception when the record cannot be read or lies outside the file.
    EdgeRecord readEdge(std::uint32_t edge);

    std::uint8_t speed(unsigned speedIndex) const { return m_speeds[speedIndex & 0xFF]; }
    std::uint32_t timeFactor(unsigned speedIndex) const { return m_timeFactors[speedIndex & 0xFF]; }
    double urbanFactor() const { return m_urbanFactor; }
    std::uint32_t version() const { return m_version; }
    std::uint32_t extraCount() const { return m_extraCount; }
    // The truck side file's name for a graph file: "graph.bin" gives "graph_truck.bin".
    static std::wstring truckFilePath(const std::wstring& graphPath);
    // Whether the truck side file was there but could not be read; with `readNow`, a pending
    // file is read first.
    bool truckFileDamaged(bool readNow);

private:
    using TurnTable = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    void setSpeed(unsigned speedIndex, unsigned kmh);
    void turns(const TurnTable& table, std::uint32_t from, std::uint32_t* list) const;
    bool readTables(const std::wstring& path);
    void readBlock(std::uint64_t offset, unsigned char* buffer, unsigned length, const char* failure);

    std::uint8_t m_speeds[256];
    std::uint32_t m_timeFactors[256];
    TurnTable m_allowedTurns;
    TurnTable m_prohibitedTurns;
    std::map<std::uint32_t, std::uint32_t> m_flagOverrides;
    std::set<std::uint32_t> m_closedByUser;
    double m_urbanFactor = 1.0;
    std::uint32_t m_version = 0;
    std::uint32_t m_edgeCount = 0;
    std::uint32_t m_extraCount = 0;
    bool m_packed = false;
    int m_flagByteMarker = -1;
    std::uint32_t m_recordBase = 0;
    AMemPool* m_pool = nullptr;
    int m_handle = -1;
    // Decoded records by edge index, direct-mapped: a search asks for the flag word, the length
    // and the links of the same few thousand edges over and over, and each read through the pool
    // costs a page lookup and a copy. Bounded, so a graph still costs no memory by its size.
    static constexpr std::uint32_t kCachedRecords = 8192;
    struct CachedRecord {
        std::uint32_t index = 0xFFFFFFFF; // none
        EdgeRecord record;
    };
    void clearCache();
    std::unique_ptr<CachedRecord[]> m_cache;
    std::unique_ptr<TruckRestrictions> m_truck;
    std::wstring m_truckPath;
    std::string m_name; // the file, as read failures name it
};

} // namespace routing
