/*
 * Joins the graphs of several maps into one graph for the searches. An engine edge number holds
 * the map's slot from bit kSlotShift up and the map's own edge number below, so each query picks
 * the slot's graph and passes on the local part. Graphs load at first need, and class settings are
 * kept for those that load late. Maps meet in successors(), which adds edges of other maps that
 * tie files place on the same border point. The convertors translate between parcel ids and engine
 * numbers, with the same slot layout.
 */
#include "routing/multi_graph.h"

#include "routing/file_seal.h"
#include "routing/routing_flags.h"

#include "common/data_version.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"

#include <algorithm>

namespace routing {

using namespace map_files;

AnAtlasIDs::~AnAtlasIDs() = default;
AbstractRtgConvertor::~AbstractRtgConvertor() = default;
AGraphBinding::~AGraphBinding() = default;

namespace {

// Opens a little-endian file of ours and checks its magic and version; false when it is missing
// or of another kind (logged when it is there).
bool openChecked(const std::wstring& path, std::uint32_t magic, std::uint32_t version,
                 std::unique_ptr<filedriver::FileDriver>& file)
{
    if (!filedriver::FileOp::isAccessAllowed(path, false))
        return false;
    try {
        file = std::make_unique<filedriver::FileDriver>(path, filedriver::fmReadBuffered);
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
    // Twelve bytes cover magic, version and the count that the callers read next, so none of these
    // reads runs past the end.
    if (file->length() >= 12 && file->readUint() == magic && file->readUint() == version)
        return true;
    g_log.warning(false, L"Routing: '%ls' is not a file of its kind and version", path.c_str());
    return false;
}

// A file whose count of records, each of that many bytes, follows its 12-byte header: it must
// end with them (and its seal).
bool holdsRecords(const filedriver::FileDriver& file, std::uint64_t count, std::uint64_t bytesEach,
                  const std::wstring& path)
{
    // The product is 64-bit, so no count can wrap it; three tie records of 16 bytes need 12 + 48 =
    // 60 bytes. The seek puts the reader at the first record wherever the check left it.
    return file_seal::whole(file, 12 + count * bytesEach, path) && file.seek(12, filedriver::fsBegin) == 12;
}

} // namespace

int DynamicAtlasIDs::atlasId(int slot) const
{
    return slot >= 0 && slot < size() ? m_ids[slot] : -1;
}

int DynamicAtlasIDs::slotOf(int atlasIndex) const
{
    const auto found = std::find(m_ids.begin(), m_ids.end(), atlasIndex);
    return found == m_ids.end() ? -1 : static_cast<int>(found - m_ids.begin());
}

// Adding a map again returns the slot it already has. Slots follow the order of adding and become
// part of engine edge numbers, so they must not change once numbers are in use.
int DynamicAtlasIDs::add(int atlasIndex)
{
    if (slotOf(atlasIndex) == -1) {
        if (size() >= kMaxMaps) {
            g_log.warning(false, L"Routing: map %d left out, the engine takes %d routing maps", atlasIndex, kMaxMaps);
            return -1;
        }
        m_ids.push_back(atlasIndex);
    }
    return slotOf(atlasIndex);
}

bool RtgParcConvertor::load(int atlasIndex, const std::wstring& path, bool deferred)
{
    m_failed = false;
    if (!filedriver::FileOp::isAccessAllowed(path, false))
        return false;
    m_atlasIndex = atlasIndex;
    m_starts.clear();
    m_path = path;
    // True here says only that the file is accessible. Its content is checked at the first
    // conversion, and a failure then shows through damagedFile().
    if (deferred) {
        m_pending = path;
        return true;
    }
    m_failed = !read(path);
    return !m_failed;
}

bool RtgParcConvertor::read(const std::wstring& path)
{
    std::unique_ptr<filedriver::FileDriver> file;
    if (!openChecked(path, kHydraMagic, kHydraVersion, file))
        return false;
    const std::uint32_t count = file->readUint();
    if (!holdsRecords(*file, count, 2, path))
        return false;
    // Running totals, with one entry more than there are parcels: counts 3, 0, 2 give 0, 3, 3, 5.
    // Parcel q owns the indices from starts[q] up to but not including starts[q + 1].
    std::vector<std::uint32_t> starts{0};
    starts.reserve(std::size_t(count) + 1);
    for (std::uint32_t q = 0; q < count; ++q)
        starts.push_back(starts.back() + file->readUshort());
    // Taken over only when complete; after a failure m_starts stays as load() cleared it, and
    // conversions find nothing.
    m_starts = std::move(starts);
    return true;
}

void RtgParcConvertor::readPending()
{
    if (m_pending.empty())
        return;
    std::wstring path = std::move(m_pending);
    // Cleared before reading, so the file is tried once and a damaged one is not read again at
    // each conversion. m_path still has its name for damagedFile().
    m_pending.clear();
    m_failed = !read(path);
}

std::int64_t RtgParcConvertor::toEngine(const RtgIdsEx& ids)
{
    readPending();
    // The last entry of m_starts is the total, not a parcel, hence the + 1; the same test catches
    // an empty table before it is indexed.
    if (ids.m_sheet != m_atlasIndex || ids.m_plot + 1u >= m_starts.size() ||
        ids.m_entity >= m_starts[ids.m_plot + 1] - m_starts[ids.m_plot])
        return -1;
    // With starts 0, 3, 3, 5, entity 1 of parcel 2 has index 3 + 1 = 4, so its engine numbers are
    // 8 and, with m_direction set, 9.
    return 2 * (std::int64_t(m_starts[ids.m_plot]) + ids.m_entity) + (ids.m_direction ? 1 : 0);
}

RtgIdsEx RtgParcConvertor::toIds(std::uint32_t edge)
{
    readPending();
    const std::uint32_t index = edge / 2;
    if (m_starts.empty() || index >= m_starts.back())
        return RtgIdsEx();
    // The last parcel that starts at or before the index; empty parcels before it start there too.
    const auto parcel = std::upper_bound(m_starts.begin(), m_starts.end(), index) - m_starts.begin() - 1;
    return RtgIdsEx(static_cast<std::uint16_t>(m_atlasIndex), static_cast<std::uint16_t>(parcel),
                    static_cast<std::uint16_t>(index - m_starts[parcel]), edge & 1);
}

// Forces a deferred read, since damage cannot be known before the file has been looked at.
std::wstring RtgParcConvertor::damagedFile()
{
    readPending();
    return m_failed ? m_path : std::wstring();
}

unsigned RtgParcConvertor::memSize()
{
    return static_cast<unsigned>(sizeof(*this) + 4 * m_starts.size() + 2 * m_pending.size());
}

bool MultiRtgConvertor::addMap(int atlasIndex, RtgParcConvertor* convertor)
{
    // Owned from here on, so the convertor is freed also when no slot is left. Adding a map a
    // second time replaces its convertor.
    std::unique_ptr<RtgParcConvertor> owned(convertor);
    const int slot = m_ids.add(atlasIndex);
    if (slot < 0)
        return false;
    if (m_convertors.size() <= static_cast<std::size_t>(slot))
        m_convertors.resize(slot + 1);
    m_convertors[slot] = std::move(owned);
    return true;
}

std::int64_t MultiRtgConvertor::toEngine(const RtgIdsEx& ids)
{
    const int slot = m_ids.slotOf(ids.m_sheet);
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_convertors.size() || !m_convertors[slot])
        return -1;
    const std::int64_t local = m_convertors[slot]->toEngine(ids);
    // The local number must stay below bit kSlotShift, or it would run into the slot bits. A
    // negative result is passed on before the slot is mixed in.
    return local < 0 ? -1 : local | (std::int64_t(slot) << kSlotShift);
}

RtgIdsEx MultiRtgConvertor::toIds(std::uint32_t edge)
{
    const std::uint32_t slot = edge >> kSlotShift;
    if (slot >= m_convertors.size() || !m_convertors[slot])
        return RtgIdsEx();
    return m_convertors[slot]->toIds(edge & kLocalMask);
}

std::vector<std::wstring> MultiRtgConvertor::damagedFiles()
{
    std::vector<std::wstring> files;
    for (const auto& convertor : m_convertors) {
        if (convertor)
            if (std::wstring file = convertor->damagedFile(); !file.empty())
                files.push_back(std::move(file));
    }
    return files;
}

unsigned MultiRtgConvertor::memSize()
{
    unsigned size = sizeof(*this) + 4 * static_cast<unsigned>(m_ids.size() + m_convertors.size());
    for (const auto& convertor : m_convertors)
        size += convertor ? convertor->memSize() : 0;
    return size;
}

bool GraphBinding::load(const std::wstring& path)
{
    std::unique_ptr<filedriver::FileDriver> file;
    if (!openChecked(path, kTieMagic, kTieVersion, file))
        return false;
    const std::uint32_t count = file->readUint();
    if (!holdsRecords(*file, count, 16, path))
        return false;
    // Records are appended, so loading a second file adds to the first. The indexes hold positions
    // rather than pointers, because m_records moves as it grows.
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t edge = file->readUint();
        TiePoint point;
        // In the file ty comes before tx, so these reads must keep their order.
        point.ty = static_cast<std::int32_t>(file->readUint());
        point.tx = static_cast<std::int32_t>(file->readUint());
        point.tk = static_cast<std::int32_t>(file->readUint());
        const auto position = static_cast<std::uint32_t>(m_records.size());
        m_records.emplace_back(edge, point);
        m_byPoint[point].push_back(position);
        // emplace() leaves an existing entry alone, so an edge with several records keeps the
        // point of its first one.
        m_firstOfEdge.emplace(edge, position);
        m_border.enlarge(TmPoint<int>(point.tx, point.ty));
    }
    return true;
}

// The exact edge number is looked up, so the two directions of an edge are different keys. When
// false is returned, point is untouched.
bool GraphBinding::tiePoint(std::uint32_t edge, TiePoint& point)
{
    const auto found = m_firstOfEdge.find(edge);
    if (found == m_firstOfEdge.end())
        return false;
    point = m_records[found->second].second;
    return true;
}

void GraphBinding::edgesAt(const TiePoint& point, std::uint32_t* list)
{
    list[0] = 0;
    // The bounding box spares the map lookup for points far from this map's border, which matters
    // as successors() asks the binding of each slot.
    if (m_records.empty() || !m_border.isPointIn(point.tx, point.ty))
        return;
    const auto found = m_byPoint.find(point);
    if (found == m_byPoint.end())
        return;
    for (const std::uint32_t position : found->second) {
        // A record names the edge that arrives at the point; its reverse is the one that leaves
        // it.
        const std::uint32_t leaving = m_records[position].first ^ 1;
        if (std::find(list + 1, list + 1 + list[0], leaving) != list + 1 + list[0])
            continue;
        // Element 0 is the count, so kListSize - 1 entries fill the list.
        if (list[0] == AbstractGraphQuery::kListSize - 1)
            break;
        list[++list[0]] = leaving;
    }
}

unsigned GraphBinding::memSize()
{
    return 40 + static_cast<unsigned>(16 * m_records.size() + 48 * m_byPoint.size() + 40 * m_firstOfEdge.size());
}

MultiGraphData::MultiGraphData(AMemPool* pool, bool delayed) : m_pool(pool), m_delayed(delayed)
{
    m_slots.resize(velm::maxMapIndex() ? std::min<unsigned>(velm::maxMapIndex(), kMaxMaps) : 1);
}

MultiGraphData::~MultiGraphData() = default;

// Grows the table when needed; the index must not be negative.
MultiGraphData::Slot& MultiGraphData::slot(int index)
{
    if (m_slots.size() <= static_cast<std::size_t>(index))
        m_slots.resize(index + 1);
    return m_slots[index];
}

bool MultiGraphData::registerFile(int index, const std::wstring& path)
{
    if (index < 0 || index >= kMaxMaps || !filedriver::FileOp::isAccessAllowed(path, false))
        return false;
    // Only the path is noted; graph() loads the file when an edge of this map is first asked for.
    slot(index).path = path;
    return true;
}

bool MultiGraphData::registerTieFile(int index, const std::wstring& path, bool now)
{
    if (index < 0 || index >= kMaxMaps || !filedriver::FileOp::isAccessAllowed(path, false))
        return false;
    Slot& s = slot(index);
    // In delayed mode true means only that the path was accepted, and a second path replaces the
    // first. bindingsAvailable() comes back with now set to do the loading.
    if (m_delayed && !now) {
        s.bindingPath = path;
        return true;
    }
    // An existing binding is reused, so several tie files registered for one map add up in it.
    if (!s.binding)
        s.binding = std::make_unique<GraphBinding>();
    if (s.binding->load(path))
        return true;
    m_damaged.push_back(path);
    return false;
}

bool MultiGraphData::loadPartners(const std::vector<std::wstring>& paths, const AnAtlasIDs& atlasIds)
{
    bool all = true;
    for (const std::wstring& path : paths) {
        std::unique_ptr<filedriver::FileDriver> file;
        if (!openChecked(path, kBindingMagic, kBindingVersion, file)) {
            m_damaged.push_back(path);
            all = false;
            continue;
        }
        const std::uint32_t count = file->readUint();
        // Each pair takes at least its two terminating zeros; the names are read before any pair
        // is taken, so that a damaged file joins no maps.
        std::vector<std::pair<std::string, std::string>> names;
        const int length = file->length();
        // A count that could not fit the file even with empty names never enters the loop, and a
        // file that ends early stops it. Both then fail the names.size() test below.
        for (std::uint32_t k = 0; k < count && file->tell() < length && std::uint64_t(count) * 2 <= unsigned(length);
             ++k) {
            std::string first = file->readString();
            std::string second = file->readString();
            names.emplace_back(std::move(first), std::move(second));
        }
        const int end = file->tell();
        if (names.size() != count || end > length || !file_seal::whole(*file, static_cast<std::uint64_t>(end), path)) {
            g_log.warning(false, L"Routing: '%ls' does not hold the %u map pairs it counts", path.c_str(), count);
            m_damaged.push_back(path);
            all = false;
            continue;
        }
        for (const auto& [first, second] : names) {
            const int a = atlasIds.slotOf(velm::atlasID2Index(first.c_str()));
            const int b = atlasIds.slotOf(velm::atlasID2Index(second.c_str()));
            // A pair naming a map without a slot is dropped and does not count as damage.
            if (a >= 0 && b >= 0)
                m_partners.emplace_back(a, b);
        }
    }
    // False when at least one file failed; the pairs of the other files are kept all the same.
    return all;
}

std::vector<std::wstring> MultiGraphData::damagedFiles(bool loadAll)
{
    std::vector<std::wstring> files;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& s = m_slots[i];
        if (s.path.empty())
            continue;
        // With loadAll each registered graph, and in delayed mode its tie files, is loaded now,
        // which can take long. Without it only damage met so far is reported.
        if (loadAll) {
            graph(static_cast<int>(i));
            if (m_delayed && s.bindingState == 0 && !s.bindingPath.empty())
                bindingsAvailable(static_cast<int>(i));
        }
        if (s.failed)
            files.push_back(s.path);
        else if (s.graph && s.graph->truckFileDamaged(loadAll))
            files.push_back(GraphData2::truckFilePath(s.path));
    }
    // A path can enter m_damaged more than once, as a tie file that failed is tried again at the
    // next need; it is reported once.
    for (const std::wstring& file : m_damaged) {
        if (std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    }
    return files;
}

GraphData2* MultiGraphData::graph(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_slots.size())
        return nullptr;
    Slot& s = m_slots[index];
    // A failed file stays failed, so later queries return at once instead of reading it again.
    if (s.failed || s.path.empty())
        return nullptr;
    if (s.graph) {
        m_lastSlot = index;
        m_lastGraph = s.graph.get();
        return m_lastGraph;
    }
    s.graph = std::make_unique<GraphData2>();
    const bool loaded = s.graph->load(s.path, m_pool);
    // -1 stands for not known yet; once a graph has given another value, later graphs leave it
    // alone.
    if (m_marker == -1)
        m_marker = s.graph->flagByteValid();
    if (!loaded) {
        s.failed = true;
        return nullptr;
    }
    // Settings given before the graph was needed hold for it as for the graphs loaded then.
    if (m_urbanFactor)
        s.graph->setUrbanFactor(m_urbanFactor->first, m_urbanFactor->second);
    // The maps keep the last values given per class, so the replay brings this graph to the state
    // of those loaded earlier.
    for (const auto& [roadClass, speeds] : m_speeds)
        s.graph->setRoadClassSpeeds(roadClass, std::get<0>(speeds), std::get<1>(speeds), std::get<2>(speeds));
    for (const auto& [roadClass, factor] : m_factors)
        s.graph->setRoadClassPreference(roadClass, factor);
    if (m_truckLimits)
        s.graph->setTruckLimits(m_truckLimits);
    return s.graph.get();
}

// An edge whose map has no graph costs 0 here, and length, speed and flags are 0 too, while
// passable() says false. A cost of 0 therefore does not show that an edge can be driven.
int MultiGraphData::edgeCost(int costType, int vehicleType, std::uint32_t edge)
{
    GraphData2* g = graphOf(edge);
    return g ? g->edgeCost(costType, vehicleType, edge & kLocalMask) : 0;
}

int MultiGraphData::edgeLength(std::uint32_t edge)
{
    GraphData2* g = graphOf(edge);
    return g ? g->edgeLength(edge & kLocalMask) : 0;
}

std::uint8_t MultiGraphData::edgeSpeed(int vehicleType, std::uint32_t edge)
{
    GraphData2* g = graphOf(edge);
    return g ? g->edgeSpeed(vehicleType, edge & kLocalMask) : 0;
}

std::uint32_t MultiGraphData::flagWord(std::uint32_t edge)
{
    GraphData2* g = graphOf(edge);
    return g ? g->flagWord(edge & kLocalMask) : 0;
}

bool MultiGraphData::passable(int vehicleType, std::uint32_t edge)
{
    GraphData2* g = graphOf(edge);
    return g && g->passable(vehicleType, edge & kLocalMask);
}

bool MultiGraphData::hasTurnRestrictions(std::uint32_t edge)
{
    GraphData2* g = graphOf(edge);
    return g && g->hasTurnRestrictions(edge & kLocalMask);
}

namespace {

// Works on local numbers, whose slot bits are still clear. Run over entries that already carry a
// slot, it would mix the two.
void addSlot(std::uint32_t* list, std::uint32_t slot)
{
    for (std::uint32_t k = 1; k <= list[0]; ++k)
        list[k] |= slot << kSlotShift;
}

} // namespace

// Turn tables belong to one map, so each target gets the slot of from. A non-empty table therefore
// also drops the edges of other maps when BinGraph2::neighbours() keeps only listed ones.
void MultiGraphData::allowedTurns(std::uint32_t from, std::uint32_t* list)
{
    list[0] = 0;
    if (GraphData2* g = graphOf(from)) {
        g->allowedTurns(from & kLocalMask, list);
        addSlot(list, from >> kSlotShift);
    }
}

void MultiGraphData::prohibitedTurns(std::uint32_t from, std::uint32_t* list)
{
    list[0] = 0;
    if (GraphData2* g = graphOf(from)) {
        g->prohibitedTurns(from & kLocalMask, list);
        addSlot(list, from >> kSlotShift);
    }
}

// In delayed mode bindingState goes from 0 (not loaded) to 1 (own tie file loaded) to 2 (those of
// the partner maps loaded as well); only 2 lets later calls return without checking again.
bool MultiGraphData::bindingsAvailable(int index)
{
    Slot& s = m_slots[index];
    if (!m_delayed)
        return s.binding != nullptr;
    if (s.bindingState == 2)
        return true;
    if (s.bindingPath.empty())
        return false;
    if (s.bindingState == 0) {
        if (!registerTieFile(index, s.bindingPath, true))
            return false;
        s.bindingState = 1;
    }
    // successors() looks only at bindings that exist, so the partners must be loaded before this
    // map's border is crossed. For the pair (2, 5), asking for 2 also loads 5 and leaves it at
    // state 1; the partners of 5 follow when 5 itself is asked for.
    for (const auto& [a, b] : m_partners) {
        if (a != index && b != index)
            continue;
        const int other = a == index ? b : a;
        Slot& t = slot(other);
        if (t.bindingState == 0 && !t.bindingPath.empty()) {
            // A partner that fails leaves this map below state 2, so its border edges keep only
            // the successors from their own graph.
            if (!registerTieFile(other, t.bindingPath, true))
                return false;
            t.bindingState = 1;
        }
    }
    s.bindingState = 2;
    return true;
}

void MultiGraphData::successors(std::uint32_t edge, std::uint32_t* list)
{
    list[0] = 0;
    const std::uint32_t s = edge >> kSlotShift;
    GraphData2* g = graphOf(edge);
    if (!g)
        return;
    const std::uint32_t local = edge & kLocalMask;
    g->successors(local, list);
    // Must come before edges of other maps are appended, or those would receive this map's slot
    // bits as well.
    addSlot(list, s);
    TiePoint point;
    // Most of the work below is for border edges only; other edges return here with the list from
    // their own graph, as do border edges without a tie record.
    if (!(g->flagWord(local) & RoutingFlags::bitMapBorder) || !bindingsAvailable(static_cast<int>(s)) ||
        !m_slots[s].binding || !m_slots[s].binding->tiePoint(local, point))
        return;
    for (std::uint32_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i].binding)
            continue;
        m_slots[i].binding->edgesAt(point, m_ties);
        for (std::uint32_t k = 1; k <= m_ties[0]; ++k) {
            const std::uint32_t candidate = m_ties[k] | (i << kSlotShift);
            // Skips the turn back onto the edge itself, which its own tie record would offer, and
            // edges already listed. graph() is asked last, so another map is loaded only when one
            // of its edges is really wanted.
            if ((candidate ^ 1) == edge || std::find(list + 1, list + 1 + list[0], candidate) != list + 1 + list[0] ||
                !graph(static_cast<int>(i)))
                continue;
            // The searches hold 15 edges per list; more at one border point is damaged data.
            if (list[0] == graph_format::kMaxList) {
                if (!m_reportedCrowded)
                    g_log.warning(false, L"Routing: more than %u edges leave the border point of edge %u",
                                  graph_format::kMaxList, edge);
                // One warning for the lifetime of this object; later crowded points are cut at the
                // same limit without a message.
                m_reportedCrowded = true;
                return;
            }
            list[++list[0]] = candidate;
        }
    }
}

void MultiGraphData::setUrbanFactor(double urban, double extraUrban)
{
    // Kept for graphs that load later, then given to those already there; the class setters below
    // work the same way.
    m_urbanFactor = {urban, extraUrban};
    eachLoaded([&](GraphData2& g) { g.setUrbanFactor(urban, extraUrban); });
}

// Unlike the class settings, overrides and user closures are not kept here for later; they go
// straight to the graph of the edge and are lost if there is none.
void MultiGraphData::setFlagsOverride(std::uint32_t edge, int flags)
{
    if (GraphData2* g = graphOf(edge))
        g->setFlagsOverride(edge & kLocalMask, flags);
}

void MultiGraphData::setClosedByUser(std::uint32_t edge, bool closed)
{
    if (GraphData2* g = graphOf(edge))
        g->setClosedByUser(edge & kLocalMask, closed);
}

bool MultiGraphData::closedByUser(std::uint32_t edge)
{
    GraphData2* g = graphOf(edge);
    return g && g->closedByUser(edge & kLocalMask);
}

void MultiGraphData::setRoadClassPreference(int roadClass, double factor)
{
    m_factors[roadClass] = factor;
    eachLoaded([&](GraphData2& g) { g.setRoadClassPreference(roadClass, factor); });
}

void MultiGraphData::clearRoadClassPreferences()
{
    // The kept factors must go too, or a graph loaded later would bring them back.
    m_factors.clear();
    eachLoaded([](GraphData2& g) { g.clearRoadClassPreferences(); });
}

void MultiGraphData::setRoadClassSpeeds(int roadClass, unsigned speedExtraUrban, unsigned speedUrban, bool cap)
{
    m_speeds[roadClass] = {speedExtraUrban, speedUrban, cap};
    eachLoaded([&](GraphData2& g) { g.setRoadClassSpeeds(roadClass, speedExtraUrban, speedUrban, cap); });
}

void MultiGraphData::setTruckLimits(const TruckLimits* limits)
{
    // Only the pointer is kept and handed to graphs loaded later, so the limits must outlive their
    // use here or be replaced by another call first.
    m_truckLimits = limits;
    eachLoaded([&](GraphData2& g) { g.setTruckLimits(limits); });
}

bool MultiGraphData::nextEdge(std::uint32_t& cursor)
{
    // 0xFFFFFFFF starts the walk and also marks its end, so a call after the end begins again at
    // the first map.
    std::uint32_t index = cursor == 0xFFFFFFFF ? 0 : cursor >> kSlotShift;
    std::uint32_t local = cursor == 0xFFFFFFFF ? 0xFFFFFFFF : cursor & kLocalMask;
    // Each further map must start from 0xFFFFFFFF, not from the position reached in the map
    // before.
    for (; index < m_slots.size(); ++index, local = 0xFFFFFFFF) {
        // Loads maps not needed so far, so a full walk brings in every registered graph; slots
        // without a usable one are passed over.
        GraphData2* g = graph(static_cast<int>(index));
        if (g && g->nextEdge(local)) {
            cursor = (index << kSlotShift) | local;
            return true;
        }
    }
    cursor = 0xFFFFFFFF;
    return false;
}

unsigned MultiGraphData::memSize()
{
    unsigned size = sizeof(*this) + 4 * static_cast<unsigned>(m_slots.size() + m_partners.size());
    // Looks at the slots directly rather than through graph(), so measuring loads nothing.
    for (Slot& s : m_slots) {
        size += static_cast<unsigned>(2 * (s.path.size() + s.bindingPath.size()));
        size += s.graph ? s.graph->memSize() : 0;
        size += s.binding ? s.binding->memSize() : 0;
    }
    return size;
}

} // namespace routing
