#pragma once

// Which basic edges each transit edge of a routing map stands for ("bas2tra.bin"), both ways: the
// basic edges of a transit edge in driving order, and the transit edge that holds a basic edge.
// Version 2 files are held in memory; version 3 files keep their basic edge list on disk, read
// through the page pool, unless no pool is given. The way from a basic edge to its transit edge
// goes through an index built on the first question, not through a scan of the list.

#include "routing/mem_pool.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace routing {

class ABasicToTransit {
public:
    virtual std::int64_t toTransit(std::uint32_t basic) = 0;
    virtual std::vector<std::uint32_t> toBasic(std::uint32_t transit) = 0;
    virtual unsigned memSize() = 0;
    virtual ~ABasicToTransit();
};

class BasicToTransitPacked : public ABasicToTransit {
public:
    static constexpr std::uint32_t kMagic = 0xABCD0672;

    explicit BasicToTransitPacked(int slot = 0) : m_slot(static_cast<std::uint32_t>(slot)) {}
    ~BasicToTransitPacked() override;
    BasicToTransitPacked(const BasicToTransitPacked&) = delete;
    BasicToTransitPacked& operator=(const BasicToTransitPacked&) = delete;
    void setPool(AMemPool* pool) { m_pool = pool; }
    // False for a missing, foreign or damaged file (counts beyond the file, an end table that
    // decreases, version 2 records out of sequence).
    bool load(int slot, const std::wstring& path);

    // The transit edge (direction 0 when the basic edge is listed as it is, 1 when its reverse
    // is), or -1.
    std::int64_t toTransit(std::uint32_t basic) override;
    std::vector<std::uint32_t> toBasic(std::uint32_t transit) override;
    unsigned memSize() override;

private:
    void readList(std::uint32_t first, std::uint32_t count, std::uint32_t* out);
    void buildIndex();
    std::int64_t firstPosition(std::uint32_t basic);

    std::uint32_t m_slot;
    std::vector<std::uint32_t> m_ends;
    std::vector<std::uint32_t> m_list; // in memory, unless pooled
    std::uint32_t m_listLength = 0;
    AMemPool* m_pool = nullptr;
    int m_handle = -1;
    // (basic edge, first list position), sorted; made on the first toTransit.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_index;
    bool m_indexed = false;
};

class MultiBasicToTransit : public ABasicToTransit {
public:
    explicit MultiBasicToTransit(AMemPool* pool) : m_pool(pool) {}
    bool registerFile(int slot, const std::wstring& path);
    // The files found damaged so far; with `loadAll`, every registered file is read first.
    std::vector<std::wstring> damagedFiles(bool loadAll);
    std::int64_t toTransit(std::uint32_t basic) override;
    std::vector<std::uint32_t> toBasic(std::uint32_t transit) override;
    unsigned memSize() override;

private:
    struct Slot {
        std::wstring path;
        std::unique_ptr<BasicToTransitPacked> map;
        bool failed = false;
    };
    BasicToTransitPacked* mapOf(std::uint32_t edge);

    AMemPool* m_pool;
    std::vector<Slot> m_slots;
};

} // namespace routing
