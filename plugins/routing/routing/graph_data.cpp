#include "routing/graph_data.h"

#include "routing/a_routing.h"
#include "routing/file_seal.h"
#include "routing/routing_flags.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/unicode.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace routing {

using namespace graph_format;

namespace {

constexpr std::uint32_t kTimeBase = 16384;
// Speed caps of the speed categories 0 to 7 of road classes 0 to 7; other classes 130 km/h.
constexpr unsigned kCategoryCaps[8] = {15, 45, 55, 65, 95, 115, 130, 130};

int saturated(std::uint64_t value)
{
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

unsigned speedIndexOf(std::uint32_t flags)
{
    return RoutingFlags(flags).speedIndex();
}

} // namespace

AbstractGraphQuery::~AbstractGraphQuery() = default;

GraphData2::GraphData2()
    : m_cache(std::make_unique<CachedRecord[]>(kCachedRecords)), m_truck(std::make_unique<TruckRestrictions>())
{
    std::fill(std::begin(m_speeds), std::end(m_speeds), std::uint8_t(1));
    std::fill(std::begin(m_timeFactors), std::end(m_timeFactors), 256u);
}

GraphData2::~GraphData2()
{
    // The pool outlives its graphs; without this every reload would keep the old files open.
    if (m_pool && m_handle >= 0)
        m_pool->close(m_handle);
}

void GraphData2::setSpeed(unsigned speedIndex, unsigned kmh)
{
    const unsigned speed = std::clamp(kmh, 1u, 255u);
    m_speeds[speedIndex] = static_cast<std::uint8_t>(speed);
    m_timeFactors[speedIndex] = kTimeBase / speed;
}

std::wstring GraphData2::truckFilePath(const std::wstring& graphPath)
{
    const filedriver::FilePath path(graphPath);
    const filedriver::FilePath name = path.extractFileName(false);
    const std::wstring folder = path.fileNameContainsPath() ? std::wstring(path.extractFilePath()) : std::wstring();
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return folder + name + L"_truck";
    return folder + name.substr(0, dot) + L"_truck" + name.substr(dot);
}

bool GraphData2::truckFileDamaged(bool readNow)
{
    if (readNow)
        m_truck->entries();
    return m_truck->failed();
}

void GraphData2::clearCache()
{
    std::fill(m_cache.get(), m_cache.get() + kCachedRecords, CachedRecord{});
}

bool GraphData2::load(const std::wstring& path, AMemPool* pool)
{
    clearCache();
    if (m_pool && m_handle >= 0)
        m_pool->close(m_handle);
    m_pool = nullptr;
    m_handle = -1;
    if (!pool || !filedriver::FileOp::isAccessAllowed(path, false))
        return false;
    try {
        if (!readTables(path))
            return false;
        m_handle = pool->open(path, static_cast<int>(m_recordBase), nullptr);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        m_edgeCount = 0;
        return false;
    }
    m_pool = pool;
    m_name = velm::unicode::toUtf8(path);
    m_truckPath = truckFilePath(path);
    m_truck->load(m_truckPath, true);
    return true;
}

bool GraphData2::readTables(const std::wstring& path)
{
    filedriver::FileDriver file(path, filedriver::fmReadBuffered);
    const std::int64_t length = file.length();
    if (length < 8 || file.readUint() != kMagic) {
        g_log.warning(false, L"GraphData2 - '%ls' is no routing graph", path.c_str());
        return false;
    }
    const std::uint32_t version = file.readUint();
    if (version < kFirstVersion || version > kLastVersion || length < headerSize(version)) {
        g_log.warning(false, L"GraphData2 - '%ls' has version %u, or no room for its header", path.c_str(), version);
        return false;
    }
    const std::uint32_t marker = hasFlagByteMarker(version) ? file.readUint() : 0;
    const std::uint32_t edges = file.readUint();
    const std::uint32_t extras = hasExtraCount(version) ? file.readUint() : 0;
    const std::uint32_t allowed = file.readUint();
    const std::uint32_t prohibited = file.readUint();

    // Counts come from the file: everything they describe must lie within it.
    const Layout parts = layout(version, edges, extras, allowed, prohibited);
    if (edges > kMaxEdges) {
        g_log.warning(false, L"GraphData2 - '%ls' counts more edges than a graph holds", path.c_str());
        return false;
    }
    if (!file_seal::whole(file, parts.end, path))
        return false;
    unsigned char speeds[kSpeedTable];
    if (file.seek(static_cast<int>(parts.speedTable), filedriver::fsBegin) != static_cast<int>(parts.speedTable) ||
        file.read(speeds, kSpeedTable) != kSpeedTable)
        return false;

    auto readTurns = [&](std::uint32_t count, TurnTable& table) {
        std::vector<unsigned char> bytes(std::size_t(count) * kTurnRecord);
        if (count && file.read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size())
            return false;
        table.resize(count);
        std::uint32_t run = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            table[k] = {le32(&bytes[8 * k]), le32(&bytes[8 * k + 4])};
            // Sorted by from-edge, at most kMaxList turns per from-edge, edges of this graph.
            run = k > 0 && table[k].first == table[k - 1].first ? run + 1 : 1;
            if ((k > 0 && table[k].first < table[k - 1].first) || run > kMaxList || table[k].first / 2 >= edges ||
                table[k].second / 2 >= edges)
                return false;
        }
        return true;
    };
    TurnTable allowedTable;
    TurnTable prohibitedTable;
    if (!readTurns(allowed, allowedTable) || !readTurns(prohibited, prohibitedTable)) {
        g_log.warning(false, L"GraphData2 - damaged turn table in '%ls'", path.c_str());
        return false;
    }

    m_version = version;
    m_packed = packedForm(version);
    // Any non-zero marker declares the flag bytes valid; kept positive so it never reads as "not loaded".
    m_flagByteMarker = static_cast<int>(std::min<std::uint32_t>(marker, INT_MAX));
    m_edgeCount = edges;
    m_extraCount = extras;
    m_recordBase = static_cast<std::uint32_t>(parts.recordBase);
    for (unsigned i = 0; i < kSpeedTable; ++i)
        setSpeed(i, speeds[i]);
    m_allowedTurns = std::move(allowedTable);
    m_prohibitedTurns = std::move(prohibitedTable);
    return true;
}

void GraphData2::readBlock(std::uint64_t offset, unsigned char* buffer, unsigned length, const char* failure)
{
    if (!m_pool || offset > INT_MAX ||
        !m_pool->read(m_handle, static_cast<int>(offset), buffer, static_cast<int>(length)))
        VELM_THROW(velm::exception("%s ('%s')", failure, m_name.c_str()));
}

GraphData2::EdgeRecord GraphData2::readEdge(std::uint32_t edge)
{
    const std::uint32_t index = edge / 2;
    CachedRecord& cached = m_cache[index & (kCachedRecords - 1)];
    if (cached.index == index)
        return cached.record;
    if (index >= m_edgeCount)
        VELM_THROW(velm::exception("GraphData2 - edge %u out of range ('%s')", edge, m_name.c_str()));
    EdgeRecord record;
    if (!m_packed) {
        unsigned char bytes[kPlainRecord];
        readBlock(std::uint64_t(kPlainRecord) * index, bytes, kPlainRecord, "GraphData2 - readBlock failed");
        record = EdgeRecord{le32(bytes), le32(bytes + 4), le32(bytes + 8), le32(bytes + 12)};
    } else {
        unsigned char bytes[kPackedRecord];
        readBlock(std::uint64_t(kPackedRecord) * index, bytes, kPackedRecord,
                  "GraphData2 - packedEdge readBlock failed");
        record.flags = le32(bytes + 2);
        const std::uint16_t first = le16(bytes + 6);
        const std::uint16_t last = le16(bytes + 8);
        if (const std::uint16_t length = le16(bytes)) {
            // Links are differences to the edge's own even number.
            record.length = length;
            record.nextAtFirst = static_cast<std::uint32_t>(static_cast<std::int16_t>(first)) + 2 * index;
            record.nextAtLast = static_cast<std::uint32_t>(static_cast<std::int16_t>(last)) + 2 * index;
        } else {
            const std::uint32_t extra = std::uint32_t(first) * 65536 + last;
            if (extra >= m_extraCount)
                VELM_THROW(velm::exception("GraphData2 - extra record %u of edge %u out of range ('%s')", extra,
                                           edge, m_name.c_str()));
            unsigned char words[kExtraRecord];
            readBlock(std::uint64_t(kPackedRecord) * m_edgeCount + std::uint64_t(kExtraRecord) * extra, words,
                      kExtraRecord, "GraphData2 - extraEdge readBlock failed");
            record.length = le32(words);
            record.nextAtFirst = le32(words + 4);
            record.nextAtLast = le32(words + 8);
        }
    }
    cached = CachedRecord{index, record};
    return record;
}

std::uint32_t GraphData2::flagWord(std::uint32_t edge)
{
    const auto found = m_flagOverrides.find(edge / 2);
    return found != m_flagOverrides.end() ? found->second : readEdge(edge).flags;
}

void GraphData2::setFlagsOverride(std::uint32_t edge, int flags)
{
    clearCache();
    m_flagOverrides[edge / 2] = flags == -1 ? readEdge(edge).flags : static_cast<std::uint32_t>(flags);
}

void GraphData2::setClosedByUser(std::uint32_t edge, bool closed)
{
    if (closed)
        m_closedByUser.insert(edge / 2);
    else
        m_closedByUser.erase(edge / 2);
}

bool GraphData2::closedByUser(std::uint32_t edge)
{
    return !m_closedByUser.empty() && m_closedByUser.contains(edge / 2);
}

int GraphData2::edgeLength(std::uint32_t edge)
{
    return saturated(readEdge(edge).length);
}

int GraphData2::edgeCost(int costType, int vehicleType, std::uint32_t edge)
{
    switch (costType) {
    case ctShortest:
    case ctShortestTransit:
        return edgeLength(edge);
    case ctCheapest:
    case ctCheapestTransit: {
        const std::uint32_t length = readEdge(edge).length;
        if (!(flagWord(edge) & RoutingFlags::bitUrban))
            return saturated(length);
        const double cost = std::trunc(length * m_urbanFactor);
        return cost >= INT_MAX ? INT_MAX : static_cast<int>(std::max(cost, 0.0));
    }
    default: {
        // 64-bit: a slow class on a long edge must not wrap round to a small cost.
        const EdgeRecord record = readEdge(edge);
        return saturated((std::uint64_t(m_timeFactors[speedIndexOf(record.flags)]) * record.length) >> 8);
    }
    }
}

std::uint8_t GraphData2::edgeSpeed(int vehicleType, std::uint32_t edge)
{
    if (vehicleType == ARouting::vtPedestrian)
        return 5;
    const std::uint8_t speed = m_speeds[speedIndexOf(readEdge(edge).flags)];
    return vehicleType == ARouting::vtTruck ? std::min<std::uint8_t>(speed, 150) : speed;
}

void GraphData2::successors(std::uint32_t edge, std::uint32_t* list)
{
    list[0] = 0;
    const std::uint32_t start = edge ^ 1;
    std::uint32_t current = start;
    for (;;) {
        const EdgeRecord record = readEdge(current);
        const std::uint32_t next = (current & 1) ? record.nextAtLast : record.nextAtFirst;
        if (next == start)
            return;
        // A ring longer than the lists hold, or one that never returns, is damaged data.
        if (list[0] == kMaxList)
            VELM_THROW(velm::exception("GraphData2 - node ring of edge %u does not close within %u edges ('%s')", edge,
                                       kMaxList + 1, m_name.c_str()));
        list[++list[0]] = next;
        current = next;
    }
}

bool GraphData2::passable(int vehicleType, std::uint32_t edge)
{
    const RoutingFlags flags(flagWord(edge));
    const bool direction = edge & 1;
    if (flags.restricted() || !flags.drivable(direction))
        return false;
    if (vehicleType != ARouting::vtTruck)
        return true;
    if (flags.has(RoutingFlags::bitTruckRecord))
        return m_truck->passable(edge);
    return !flags.has(direction ? RoutingFlags::bitTruckNoBackward : RoutingFlags::bitTruckNoForward);
}

bool GraphData2::hasTurnRestrictions(std::uint32_t edge)
{
    return RoutingFlags(flagWord(edge)).has(RoutingFlags::bitTurnRestrictions);
}

void GraphData2::turns(const TurnTable& table, std::uint32_t from, std::uint32_t* list) const
{
    list[0] = 0;
    auto it = std::lower_bound(table.begin(), table.end(), from,
                               [](const auto& record, std::uint32_t key) { return record.first < key; });
    for (; it != table.end() && it->first == from && list[0] < kMaxList; ++it)
        list[++list[0]] = it->second;
}

void GraphData2::allowedTurns(std::uint32_t from, std::uint32_t* list)
{
    turns(m_allowedTurns, from, list);
}

void GraphData2::prohibitedTurns(std::uint32_t from, std::uint32_t* list)
{
    turns(m_prohibitedTurns, from, list);
}

void GraphData2::setUrbanFactor(double urban, double extraUrban)
{
    m_urbanFactor = urban < 0.01 || extraUrban < 0.01 ? 1.0 : urban / extraUrban;
}

void GraphData2::setRoadClassSpeeds(int roadClass, unsigned speedExtraUrban, unsigned speedUrban, bool cap)
{
    for (unsigned i = 0; i < 256; ++i) {
        if (static_cast<int>((i >> 3) & 15) != roadClass)
            continue;
        // Clamped before narrowing to the byte of the speed table.
        unsigned speed = std::min((i & 0x80) ? speedUrban : speedExtraUrban, 255u);
        if (cap)
            speed = std::min(speed, roadClass < 8 ? kCategoryCaps[i & 7] : 130u);
        setSpeed(i, speed);
    }
}

void GraphData2::setRoadClassPreference(int roadClass, double factor)
{
    factor = std::clamp(factor, 0.01, 2.0);
    for (unsigned i = 0; i < 256; ++i) {
        if (static_cast<int>((i >> 3) & 15) != roadClass)
            continue;
        const auto value = static_cast<std::uint32_t>((kTimeBase / m_speeds[i]) / factor);
        m_timeFactors[i] = value ? value : 1;
    }
}

void GraphData2::clearRoadClassPreferences()
{
    for (unsigned i = 0; i < 256; ++i)
        m_timeFactors[i] = kTimeBase / m_speeds[i];
}

void GraphData2::setTruckLimits(const TruckLimits* limits)
{
    m_truck->setTruckLimits(limits);
}

bool GraphData2::nextEdge(std::uint32_t& cursor)
{
    if (cursor == 0xFFFFFFFF) {
        if (m_edgeCount == 0)
            return false;
        cursor = 0;
        return true;
    }
    if (++cursor >= m_edgeCount) {
        cursor = 0xFFFFFFFF;
        return false;
    }
    return true;
}

unsigned GraphData2::memSize()
{
    return static_cast<unsigned>(sizeof(*this) + sizeof(CachedRecord) * kCachedRecords +
                                 8 * (m_allowedTurns.size() + m_prohibitedTurns.size()) +
                                 32 * m_flagOverrides.size() + 32 * m_closedByUser.size());
}

} // namespace routing
