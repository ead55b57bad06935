#pragma once

// The limits that close roads to heavy or large trucks, read from the side file beside a graph
// ("graph_truck.bin" beside "graph.bin"). An entry gives, for one edge and one limit type, the
// largest value allowed there; edges that have entries carry bit 7 in their flag word.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace routing {

// Limit types, each in tenths of its unit.
enum TruckLimitType {
    tlGrossWeight = 1, // 0.1 t
    tlAxleWeight = 2,  // 0.1 t
    tlLength = 3,      // 0.1 m
    tlWidth = 4,       // 0.1 m
    tlHeight = 5,      // 0.1 m
};

// The truck's limits: type to value.
using TruckLimits = std::map<int, int>;

class ATruckRestrictions {
public:
    virtual ~ATruckRestrictions();
    // The largest value allowed for the edge (edge number, either direction), or -1.
    virtual int limit(std::uint32_t edge, int type) = 0;
    // Kept, not copied: the map must outlive its use here.
    virtual void setTruckLimits(const TruckLimits* limits) = 0;
    virtual bool passable(std::uint32_t edge) = 0;
    virtual bool load(const std::wstring& path, bool deferred) = 0;
};

class TruckRestrictions : public ATruckRestrictions {
public:
    static constexpr std::uint32_t kMagic = 0xABCD1002;

    struct Entry {
        std::uint32_t edgeIndex;
        int type;
        int value;
    };

    int limit(std::uint32_t edge, int type) override;
    void setTruckLimits(const TruckLimits* limits) override { m_limits = limits; }
    bool passable(std::uint32_t edge) override;
    // A file that cannot be read, has a wrong magic or version, or whose counts do not fit its
    // length leaves no entries (and every edge passable by them) and gives false.
    bool load(const std::wstring& path, bool deferred) override;

    // Whether the last file loaded was there but could not be read or was damaged.
    bool failed() const { return m_failed; }

    // Sorted by edge index and type; a pending file is read first.
    const std::vector<Entry>& entries()
    {
        loadPending();
        return m_entries;
    }

private:
    void loadPending();
    bool readFile(const std::wstring& path);

    std::vector<Entry> m_entries;
    std::wstring m_pending;
    const TruckLimits* m_limits = nullptr;
    bool m_failed = false;
};

} // namespace routing
