/*
 * Translates edge numbers between the basic and the transit graph, one file per map slot. A number
 * carries its slot above kSlotShift, and its lowest bit is the direction. MultiBasicToTransit
 * picks the map by the slot and loads it at the first question; BasicToTransitPacked then answers
 * from m_ends, which cuts one flat list of basic edges into a run per transit edge. The pool must
 * be set before load, which decides whether that list stays on disk; readList serves both cases.
 */
#include "routing/basic_to_transit.h"

#include "routing/file_seal.h"
#include "routing/graph_format.h"
#include "routing/multi_graph.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"

#include <algorithm>

namespace routing {

using graph_format::le32;
using map_files::kLocalMask;
using map_files::kSlotShift;

ABasicToTransit::~ABasicToTransit() = default;

namespace {

constexpr std::uint32_t kDirectionBit = 1;
// The first number that would reach into the slot bits; transit numbers in a file must stay below
// it, as the slot is added when answering.
constexpr std::uint32_t kTransitLimit = 1u << kSlotShift;

} // namespace

// The pool is borrowed, so it has to outlive this object.
BasicToTransitPacked::~BasicToTransitPacked()
{
    if (m_pool && m_handle >= 0)
        m_pool->close(m_handle);
}

bool BasicToTransitPacked::load(int slot, const std::wstring& path)
{
    m_slot = static_cast<std::uint32_t>(slot);
    m_ends.clear();
    m_list.clear();
    m_index.clear();
    m_indexed = false;
    m_listLength = 0;
    // The handle of an earlier load is closed before its number is dropped; otherwise nothing
    // could close it any more.
    if (m_pool && m_handle >= 0)
        m_pool->close(m_handle);
    m_handle = -1;
    if (!filedriver::FileOp::isAccessAllowed(path, false))
        return false;
    try {
        filedriver::FileDriver file(path, filedriver::fmReadBuffered);
        const auto length = static_cast<std::uint64_t>(std::max(file.length(), 0));
        // Empties the tables, so that a half-read file answers like one without edges: -1 from
        // toTransit and an empty list from toBasic.
        auto damaged = [this, &path]() {
            g_log.warning(false, L"Routing: '%ls' does not hold together", path.c_str());
            m_ends.clear();
            m_list.clear();
            m_handle = -1;
            return false;
        };
        // The three header words take 12 bytes; the length is tested before the first of them is
        // read.
        if (length < 12 || file.readUint() != kMagic)
            return damaged();
        const std::uint32_t version = file.readUint();
        if (version != 2 && version != 3)
            return damaged();
        const std::uint32_t count = file.readUint();
        if (version == 2) {
            // Every record takes at least three words.
            if (std::uint64_t(count) * 12 > length - 12)
                return damaged();
            for (std::uint32_t record = 0; record < count; ++record) {
                const std::uint32_t transit = file.readUint();
                const std::uint32_t n = file.readUint();
                // Record 3 must carry transit number 6: even, and twice its position. This lets
                // the position alone identify the transit edge later. The edge count is held
                // against the bytes left before the list grows, so a wrong count cannot ask for a
                // huge allocation.
                if ((transit & kDirectionBit) || transit >= kTransitLimit || n == 0 || transit / 2 != record ||
                    std::uint64_t(n) * 4 > length - static_cast<std::uint64_t>(file.tell()))
                    return damaged();
                const std::size_t first = m_list.size();
                m_list.resize(first + n);
                if (file.read(&m_list[first], 4, n) != n)
                    return damaged();
                for (std::size_t k = first; k < m_list.size(); ++k)
                    m_list[k] = le32(reinterpret_cast<const unsigned char*>(&m_list[k]));
                if (m_list[first] >= kTransitLimit)
                    return damaged();
                // Each entry is the list length after its record: records of 3 and 2 edges give
                // the ends 3 and 5.
                m_ends.push_back(static_cast<std::uint32_t>(m_list.size()));
            }
            // Version 2 stores no total, so where its content ends is known only after the last
            // record.
            if (!file_seal::whole(file, static_cast<std::uint64_t>(file.tell()), path))
                return damaged();
            m_listLength = static_cast<std::uint32_t>(m_list.size());
            m_pool = nullptr; // a version 2 map is always held in memory
            return true;
        }
        // Computed in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
        if (std::uint64_t(count) * 4 > length - 12)
            return damaged();
        std::vector<unsigned char> table(std::size_t(count) * 4);
        if (count && file.read(table.data(), static_cast<unsigned>(table.size())) != table.size())
            return damaged();
        m_ends.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            m_ends[i] = le32(&table[4 * i]);
            // A falling end would make the run length in toBasic wrap around and break the binary
            // search in toTransit. Equal neighbours are accepted and mean a transit edge without
            // basic edges.
            if (i > 0 && m_ends[i] < m_ends[i - 1])
                return damaged();
        }
        m_listLength = count ? m_ends.back() : 0;
        const std::uint64_t listBase = 12 + std::uint64_t(count) * 4;
        // The list must fit before the seal is checked behind it. The seek then puts the position
        // at the start of the list, wherever the seal check left it.
        if (std::uint64_t(m_listLength) * 4 > length - listBase ||
            !file_seal::whole(file, listBase + std::uint64_t(m_listLength) * 4, path) ||
            file.seek(static_cast<int>(listBase), filedriver::fsBegin) != static_cast<int>(listBase))
            return damaged();
        if (m_pool) {
            // The pool is given the start of the list, so readList counts its offsets from there
            // and not from the start of the file.
            m_handle = m_pool->open(path, static_cast<int>(listBase), nullptr);
            return true;
        }
        m_list.resize(m_listLength);
        if (m_listLength && file.read(m_list.data(), 4, m_listLength) != m_listLength)
            return damaged();
        for (std::uint32_t& entry : m_list)
            entry = le32(reinterpret_cast<const unsigned char*>(&entry));
        return true;
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        m_ends.clear();
        m_list.clear();
        return false;
    }
}

// The caller keeps first + count within the list and provides room for `count` words; neither is
// checked here. A failed pool read throws, and toTransit and toBasic pass that on.
void BasicToTransitPacked::readList(std::uint32_t first, std::uint32_t count, std::uint32_t* out)
{
    if (m_handle < 0) {
        std::copy(m_list.begin() + first, m_list.begin() + first + count, out);
        return;
    }
    unsigned char bytes[MemPool2::kPageSize];
    while (count > 0) {
        // Each round takes at most one page of words, the size of the buffer.
        const std::uint32_t chunk = std::min<std::uint32_t>(count, MemPool2::kPageSize / 4);
        if (!m_pool->read(m_handle, static_cast<int>(4 * first), bytes, static_cast<int>(4 * chunk)))
            VELM_THROW(velm::exception("BasicToTransitPacked - readBlock failed"));
        // Words from the pool are still raw file bytes; those in m_list were converted by load.
        for (std::uint32_t k = 0; k < chunk; ++k)
            out[k] = le32(bytes + 4 * k);
        out += chunk;
        first += chunk;
        count -= chunk;
    }
}

// Turns the list around into sorted pairs of edge and position: 8, 4, 8 becomes (4,1), (8,0),
// (8,2). A pooled list is read in full for this, but only the index stays in memory.
void BasicToTransitPacked::buildIndex()
{
    m_indexed = true;
    std::vector<std::uint32_t> list(m_listLength);
    readList(0, m_listLength, list.data());
    m_index.reserve(list.size());
    for (std::uint32_t q = 0; q < list.size(); ++q)
        m_index.emplace_back(list[q], q);
    // Stable order of positions within one basic edge: the first occurrence comes first.
    std::sort(m_index.begin(), m_index.end());
}

std::int64_t BasicToTransitPacked::firstPosition(std::uint32_t basic)
{
    // Position 0 sorts before every other pair of the same edge, so the search lands on its first
    // occurrence, or on a different edge when it is not listed.
    const auto found = std::lower_bound(m_index.begin(), m_index.end(), std::make_pair(basic, 0u));
    return found != m_index.end() && found->first == basic ? std::int64_t(found->second) : -1;
}

std::int64_t BasicToTransitPacked::toTransit(std::uint32_t basic)
{
    // Covers numbers of another slot and a map that is empty or failed to load.
    if ((basic >> kSlotShift) != m_slot || m_ends.empty())
        return -1;
    if (!m_indexed)
        buildIndex();
    const std::uint32_t k = basic & kLocalMask;
    // The edge as given is tried before its reverse, so it wins where both are listed.
    for (const std::uint32_t direction : {0u, 1u}) {
        const std::int64_t q = firstPosition(k ^ direction);
        if (q < 0)
            continue;
        // Finds the first end beyond q. With the ends 3 and 5, position 2 belongs to transit edge
        // 0 and position 3 to edge 1. Empty runs are skipped: with 3, 3, 5, position 3 gives edge
        // 2.
        const auto i = std::upper_bound(m_ends.begin(), m_ends.end(), static_cast<std::uint32_t>(q)) - m_ends.begin();
        // Edge 1 found through the reverse gives 2 * 1 + 1 = 3 in slot 0. The 64-bit result keeps
        // -1 apart from every edge number.
        return 2 * std::int64_t(i) + direction + (std::int64_t(m_slot) << kSlotShift);
    }
    return -1;
}

std::vector<std::uint32_t> BasicToTransitPacked::toBasic(std::uint32_t transit)
{
    const std::uint32_t i = (transit >> 1) & 0xFFFFFF;
    if (m_ends.empty() || i >= m_ends.size() || (transit >> kSlotShift) != m_slot)
        return {};
    // A run starts where the one before it ends: with the ends 3 and 5, transit number 2 is edge 1
    // and takes positions 3 and 4.
    const std::uint32_t first = i == 0 ? 0 : m_ends[i - 1];
    std::vector<std::uint32_t> result(m_ends[i] - first);
    readList(first, static_cast<std::uint32_t>(result.size()), result.data());
    // The list holds numbers without a slot, so it is put back here.
    for (std::uint32_t& edge : result)
        edge |= m_slot << kSlotShift;
    // Driving the transit edge backwards means the last basic edge comes first and each is driven
    // the other way: 8, 4 becomes 5, 9.
    if (transit & 1) {
        std::reverse(result.begin(), result.end());
        for (std::uint32_t& edge : result)
            edge ^= 1;
    }
    return result;
}

// A list left on disk adds nothing here, as m_list is then empty.
unsigned BasicToTransitPacked::memSize()
{
    return static_cast<unsigned>(sizeof(*this) + 4 * (m_ends.size() + m_list.size()) + 8 * m_index.size());
}

// Only notes the path, without reading the file. Slots may be registered in any order; the gaps
// get entries with an empty path, which mapOf treats as having no map.
bool MultiBasicToTransit::registerFile(int slot, const std::wstring& path)
{
    if (slot < 0 || slot >= map_files::kMaxMaps || !filedriver::FileOp::isAccessAllowed(path, false))
        return false;
    if (m_slots.size() <= static_cast<std::size_t>(slot))
        m_slots.resize(slot + 1);
    m_slots[slot].path = path;
    return true;
}

BasicToTransitPacked* MultiBasicToTransit::mapOf(std::uint32_t edge)
{
    const std::uint32_t index = edge >> kSlotShift;
    if (index >= m_slots.size())
        return nullptr;
    Slot& s = m_slots[index];
    // The map object is kept even after a failed load, so a damaged file is read and logged once,
    // not at every question.
    if (s.map)
        return s.failed ? nullptr : s.map.get();
    if (s.path.empty())
        return nullptr;
    s.map = std::make_unique<BasicToTransitPacked>(static_cast<int>(index));
    // Has to come before load, which would otherwise read the whole list into memory.
    s.map->setPool(m_pool);
    s.failed = !s.map->load(static_cast<int>(index), s.path);
    return s.failed ? nullptr : s.map.get();
}

std::int64_t MultiBasicToTransit::toTransit(std::uint32_t basic)
{
    BasicToTransitPacked* map = mapOf(basic);
    return map ? map->toTransit(basic) : -1;
}

std::vector<std::uint32_t> MultiBasicToTransit::toBasic(std::uint32_t transit)
{
    BasicToTransitPacked* map = mapOf(transit);
    return map ? map->toBasic(transit) : std::vector<std::uint32_t>();
}

std::vector<std::wstring> MultiBasicToTransit::damagedFiles(bool loadAll)
{
    std::vector<std::wstring> files;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        // The lowest edge number of the slot is enough to make mapOf load it; the outcome is then
        // read from `failed`. Without `loadAll`, a slot not yet asked about is not reported.
        if (loadAll && !m_slots[i].path.empty())
            mapOf(static_cast<std::uint32_t>(i) << kSlotShift);
        if (m_slots[i].failed)
            files.push_back(m_slots[i].path);
    }
    return files;
}

unsigned MultiBasicToTransit::memSize()
{
    unsigned size = sizeof(*this);
    for (Slot& s : m_slots)
        size += 28 + 4 + static_cast<unsigned>(2 * s.path.size()) + (s.map ? s.map->memSize() : 0);
    return size;
}

} // namespace routing
