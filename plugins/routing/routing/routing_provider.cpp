/*
 * Finds routes for one vehicle over several maps joined into one graph, and answers edge questions
 * by RtgIds. Callers' ids pass through engineEdge into edge numbers that index the basic graph,
 * and toIds turns results back. loadRoutingData builds the converter, the basic and transit graphs
 * and the lists between them; setVehicleProfile then pushes speeds, preferences and limits into
 * the graphs, and findRoute searches them. Closures are counted in m_closed apart from the graphs,
 * so they outlive a reload. The graphs share the page pool and take the address of m_truckLimits,
 * so both have to outlive them.
 */
#include "routing/routing_provider.h"

#include "routing/file_seal.h"

#include "routing/dual_mega_routing.h"
#include "routing/vehicles_profile.h"

#include "atlas/atlas_categoriser.h"
#include "beacon/r_operator.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/profiler.h"
#include "common/unicode.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <new>

namespace routing {

namespace {

constexpr unsigned kMiB = 1048576;

// Floor of x plus one half: halves go up.
double roundHalfUp(double x)
{
    // 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
    return std::floor(x + 0.5);
}

bool readable(const std::wstring& path)
{
    // With the error code a missing or unreachable path yields false instead of an exception. The
    // open that follows also rules out a file that exists but can't be read.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error) &&
           std::ifstream(std::filesystem::path(path)).good();
}

// Restriction bits block an edge as much as the closed direction code does; openEdge relies on
// this when it looks at the parts of a transit edge.
bool blocked(std::uint32_t flags)
{
    const RoutingFlags word(flags);
    return word.directionCode() == RoutingFlags::dcClosed || word.restricted();
}

std::uint32_t closedWord(std::uint32_t flags)
{
    // Only bits 16-17 change, so road class, speed category and the other bits survive: 0x00020000
    // (both ways) becomes 0x00030000.
    RoutingFlags word(flags);
    word.setDirectionCode(RoutingFlags::dcClosed);
    return word.value();
}

} // namespace

RoutingProvider::RoutingProvider()
{
    // The pool falls back to less memory rather than leave the engine without one.
    const struct {
        unsigned unitSize, units;
        const wchar_t* failure;
    } attempts[] = {{kMiB, 4, L"MemPool2 - 4MB allocation failed - trying 2MB"},
                    {kMiB, 2, L"MemPool2 - 2MB allocation failed - trying 1MB"},
                    {kMiB, 1, L"MemPool2 - 1MB allocation failed - trying 16kB"},
                    {16384, 1, nullptr}};
    // The first size whose constructor doesn't throw wins. A null failure text marks the last
    // attempt, and its exception leaves the constructor, so a provider that exists has a pool.
    for (const auto& attempt : attempts) {
        try {
            m_pool = std::make_unique<MemPool2>(attempt.unitSize, attempt.units);
            break;
        } catch (...) {
            if (!attempt.failure)
                throw;
            g_log.warning(false, attempt.failure);
        }
    }
}

RoutingProvider::~RoutingProvider()
{
    // Clearing empties m_truckLimits but leaves the object in place, so the address given to
    // m_basic still holds until that graph is destroyed below.
    m_closed.clear();
    m_truckLimits.clear();
    m_prohibitedClasses.clear();
    // The graphs close their files in the page pool, so it goes last.
    m_basicToTransit.reset();
    m_transit.reset();
    m_basic.reset();
    m_converter.reset();
    m_pool.reset();
}

// A mode not named in a case is costed as ctFastestTransit.
int RoutingProvider::costTypeOf(OptimizationMode mode)
{
    switch (mode) {
    case omShortest:
        return ctShortest;
    case omFastest:
        return ctFastest;
    case omCheapest:
        return ctCheapest;
    case omShortestTransit:
        return ctShortestTransit;
    case omCheapestTransit:
        return ctCheapestTransit;
    default:
        return ctFastestTransit;
    }
}

// The graphs are asked about three kinds of vehicle only: any type other than truck and pedestrian
// uses the car's speeds and permissions.
int RoutingProvider::vehicleMode() const
{
    return m_vehicleType == vtTruck || m_vehicleType == vtPedestrian ? m_vehicleType : vtCar;
}

// Collects the open sheets that have routing files, and the map-pair files of the Earth and
// continent sheets, then rebuilds everything from them. With no routing sheet open it returns
// false and leaves the data loaded before in use.
bool RoutingProvider::updateRoutingData(const AtlasComposer& atlas)
{
    g_profiler.profilerStart();
    std::vector<MapItem> items;
    for (const auto& item :
         AtlasCategoriser::cat(atlas).engineCategoryItems(AtlasCategoriser::FileRouting, AtlasComposer::SheetOpen))
        items.push_back({item.sheetIndex, item.file});
    if (items.empty()) {
        g_profiler.logStep("RoutingProvider::updateRoutingData - failed");
        return false;
    }
    std::vector<std::wstring> bindings;
    bool listsWithoutPool = false;
    for (const AtlasComposer::Sheet& sheet : atlas.mapSheets(AtlasComposer::SheetOpen)) {
        if (sheet.level == AtlasComposer::LevelEarth || sheet.level == AtlasComposer::LevelContinent) {
            std::wstring folder = sheet.dataPath;
            if (!folder.empty() && folder.back() != L'/')
                folder += L'/';
            // The test of dataPath matters: with an empty one the bare file name would be looked
            // up in the working directory.
            if (!sheet.dataPath.empty() && readable(folder + L"binding_info.bin"))
                bindings.push_back(folder + L"binding_info.bin");
        }
        // One such sheet is enough to make the basic-to-transit lists of every map work without
        // the page pool.
        if (sheet.id == L"poland_em" || sheet.id == L"europe_em")
            listsWithoutPool = true;
    }
    // The result can be dropped: false comes back only for an empty item list, which has been
    // ruled out above.
    loadRoutingData(items, bindings, listsWithoutPool);
    g_profiler.logStep("RoutingProvider::updateRoutingData");
    return true;
}

// Builds the new converter, graphs and lists in locals and moves them into the members at the end,
// so an empty list or an exception while building leaves the old data whole. The pool is kept and
// serves the new graphs too.
bool RoutingProvider::loadRoutingData(const std::vector<MapItem>& items, const std::vector<std::wstring>& bindings,
                                      bool listsWithoutPool)
{
    if (items.empty())
        return false;
    auto converter = std::make_unique<MultiRtgConvertor>();
    for (const MapItem& item : items) {
        auto map = std::make_unique<RtgParcConvertor>();
        // Deferred loading fails here only for a missing file; a damaged one shows up at the first
        // conversion. A map that fails here gets no slot, and the loop over the items below skips
        // it.
        if (map->load(item.atlasIndex, item.hydraTab, true))
            converter->addMap(item.atlasIndex, map.release());
    }
    const bool delayed = !bindings.empty();
    auto basic = std::make_unique<MultiGraphData>(m_pool.get(), delayed);
    auto transit = std::make_unique<MultiGraphData>(m_pool.get(), delayed);
    auto lists = std::make_unique<MultiBasicToTransit>(listsWithoutPool ? nullptr : m_pool.get());
    g_log.dump(L"Routing: %ls delayed bindings.", delayed ? L"using" : L"not using");
    if (delayed) {
        // Map pairs are matched through the atlas ids, so the converter must have all its maps by
        // now.
        basic->loadPartners(bindings, converter->atlasIds());
        transit->loadPartners(bindings, converter->atlasIds());
    }
    std::vector<std::wstring> unsealedNow;
    for (const MapItem& item : items) {
        std::wstring folder = filedriver::FilePath(item.hydraTab).extractFilePath();
        // A bare file name has the folder "." without a separator.
        if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
            folder += L'/';
        // Negative when the map's hydra_tab.bin was missing or all slots were taken; such a map
        // gets no graph either.
        const int slot = converter->atlasIds().slotOf(item.atlasIndex);
        if (slot < 0)
            continue;
        // One writer makes every file of a map: where some are sealed, one without its seal was
        // cut exactly at it and is as damaged as any other cut file.
        std::vector<std::wstring> present, unsealed;
        for (const wchar_t* name : {L"hydra_tab.bin", L"graph.bin", L"transit.bin", L"bas2tra.bin", L"maptie.bin",
                                    L"transit_maptie.bin", L"graph_truck.bin"}) {
            if (!readable(folder + name))
                continue;
            present.push_back(folder + name);
            if (!file_seal::endsInSeal(folder + name))
                unsealed.push_back(folder + name);
        }
        // Files that are absent count on neither side. With seven present and two unsealed, 2 < 7
        // reports those two; with all seven unsealed, 7 < 7 is false and nothing is reported, as
        // that map was written without seals.
        if (unsealed.size() < present.size())
            for (const std::wstring& path : unsealed) {
                g_log.warning(false, L"Routing: '%ls' has lost its seal", path.c_str());
                unsealedNow.push_back(path);
            }
        basic->registerFile(slot, folder + L"graph.bin");
        transit->registerFile(slot, folder + L"transit.bin");
        lists->registerFile(slot, folder + L"bas2tra.bin");
        basic->registerTieFile(slot, folder + L"maptie.bin", false);
        transit->registerTieFile(slot, folder + L"transit_maptie.bin", false);
    }
    m_unsealed = std::move(unsealedNow);
    m_basic = std::move(basic);
    // The new graphs have no speeds or preferences yet. Forgetting the applied profile makes the
    // next setVehicleProfile send them even when the profile is the same.
    m_applied.reset();
    m_converter = std::move(converter);
    m_transit = std::move(transit);
    m_basicToTransit = std::move(lists);
    // The graph takes the member's address, so limits set by an earlier profile hold for the new
    // graph as well. This and the closures below need the new members in place, since applyClosure
    // works on them.
    m_basic->setTruckLimits(&m_truckLimits);
    // The new graphs know nothing of the closures made on the old ones: closed stays closed.
    for (const auto& [edge, count] : m_closed) {
        // openEdge leaves entries with a count of 0 in the map; those edges are open and must not
        // be closed again.
        if (count > 0)
            applyClosure(edge);
    }
    return true;
}

// Without a document or an /RTG node nothing changes; a value that is absent from the node takes
// the default given here. The search limits are used from the next search on, while the urban
// factors go only to graphs already loaded.
void RoutingProvider::readSettings(beacon::Doc* settings)
{
    if (!settings)
        return;
    const beacon::ROperator cursor(settings, L"/RTG");
    if (!cursor.isValid())
        return;
    const double urban = cursor.read(L"consumption_urban", 12.5, std::nothrow);
    const double extraUrban = cursor.read(L"consumption_extraurban", 8.1, std::nothrow);
    m_limitMetres = cursor.read(L"limit_meters", 50000.0, std::nothrow);
    m_limitSpeed = cursor.read(L"limit_speed", 60.0, std::nothrow);
    m_limitExpansion = cursor.read(L"limit_expansion", 10000u, std::nothrow);
    const unsigned precision = cursor.read(L"computation_precision", 5u, std::nothrow);
    if (precision != 5) {
        // Each step away from 5 scales the limits by e: 6 turns 50000 m into about 135914 and
        // 10000 expansions into 27182, 4 turns them into about 18394 and 3678. The subtraction is
        // done in double because an unsigned one would wrap below 5. Both limits were read afresh
        // above, so repeated calls don't compound the factor.
        const double x = std::exp(static_cast<double>(precision) - 5.0);
        m_limitMetres *= x;
        m_limitExpansion = static_cast<unsigned>(m_limitExpansion * x);
    }
    // Both graphs weigh urban edges alike, so that the cheapest route over the transit graph is
    // costed as its basic edges are.
    if (m_basic)
        m_basic->setUrbanFactor(urban, extraUrban);
    if (m_transit)
        m_transit->setUrbanFactor(urban, extraUrban);
}

// Stores what the search itself needs (mode, vehicle, flags, truck limits) on every call, and
// pushes speeds and preferences into the graphs only when the profile differs from the last one
// applied. Without graphs it stops before m_applied is set, so the profile is still sent in full
// once they are loaded.
void RoutingProvider::setVehicleProfile(const VehiclesProfile& profile)
{
    // Each stage of a route sets the profile again: the graphs' speed and time tables of the
    // profile last set stay as they are.
    const bool same = m_applied && *m_applied == profile;
    g_log.dump(L"Routing: setVehicleProfile(%ls).", profile.name().c_str());
    // Pedestrians get the shortest route whatever optimization the profile asks for.
    m_searchMode = profile.type() == vtPedestrian ? omShortest : profile.optimization();
    m_vehicleType = profile.type();
    // Speeds go to the graph as bytes: the file may hold anything up to 4294967295.
    const unsigned s = std::min({profile.maxSpeed(), profile.speedLimit(), 255u});
    // The order fixes the keys: gross weight is 1, weight per axle 2, length 3, width 4, height 5.
    const double values[] = {profile.truckGrossWeight(), profile.truckWeightPerAxle(), profile.truckLength(),
                             profile.truckWidth(), profile.truckHeight()};
    // Limits are kept in tenths, so 7.5 becomes 75. The clamp comes before the cast because
    // converting a double outside the range of int is undefined.
    for (int key = 1; key <= 5; ++key)
        m_truckLimits[key] =
            static_cast<int>(std::clamp(roundHalfUp(values[key - 1] * 10.0), -2147483648.0, 2147483647.0));
    m_prohibitedFlags = profile.prohibitedFlags();
    if (!m_basic)
        return;
    m_basic->setTruckLimits(&m_truckLimits);
    // The transit graph's edges are chains of basic edges: they take the profile's speeds and
    // preferences too, or a route handed over to them is timed with other speeds than the roads
    // it leaves and joins (a truck would cross the country at a car's speed).
    std::vector<MultiGraphData*> graphs;
    // For an unchanged profile the list stays empty: the loops below then touch no graph but still
    // gather the prohibited classes.
    if (!same) {
        graphs.push_back(m_basic.get());
        if (m_transit)
            graphs.push_back(m_transit.get());
    }
    for (MultiGraphData* graph : graphs)
        graph->clearRoadClassPreferences();
    std::vector<RoutingFlags::FunctionalRoadClass> prohibited;
    for (const auto& [roadClass, parameters] : profile.roadClassParameters()) {
        if (roadClass < 0 || roadClass > RoutingFlags::frcOtherRoad)
            continue;
        for (MultiGraphData* graph : graphs) {
            // The profile's own limit caps each class speed: with s = 90 a class speed of 130 goes
            // in as 90, and one of 70 stays 70.
            graph->setRoadClassSpeeds(roadClass, std::min(s, parameters.speedExtraUrban()),
                                      std::min(s, parameters.speedUrban()), parameters.speedRestrictions());
            // The preference is a percentage with 50 as neutral: 50 gives the factor 1.0, 100
            // gives 2.0 and 0 gives 0.0. A negative one sets no factor and prohibits the class
            // instead.
            if (parameters.preference() >= 0)
                graph->setRoadClassPreference(roadClass, parameters.preference() / 100.0 * 2.0);
        }
        if (parameters.preference() < 0)
            prohibited.push_back(roadClass);
    }
    setProhibitedFrc(prohibited);
    if (!same)
        m_applied = profile;
}

// Each direction of an edge has its own number; true runs from the last node to the first. The
// result is -1 before loading and for ids that name no edge of a loaded map, so callers must test
// it before narrowing to 32 bits.
std::int64_t RoutingProvider::engineEdge(const RtgIds& edge, bool direction)
{
    if (!m_converter)
        return -1;
    return m_converter->toEngine(RtgIdsEx(edge.m_sheet, edge.m_plot, edge.m_entity, direction));
}

// Lists each damaged file once, in the order the parts report them, files without their seal
// first. Without loadAll the graphs and lists name only what they have met so far, but the
// converter reads all its deferred files in either case.
std::vector<std::wstring> RoutingProvider::damagedFiles(bool loadAll)
{
    std::vector<std::wstring> files;
    // Takes its list by value, so moving the strings out leaves m_unsealed intact for the next
    // call.
    auto add = [&files](std::vector<std::wstring> more) {
        for (std::wstring& file : more)
            if (std::find(files.begin(), files.end(), file) == files.end())
                files.push_back(std::move(file));
    };
    add(m_unsealed);
    if (m_converter)
        add(m_converter->damagedFiles());
    if (m_basic)
        add(m_basic->damagedFiles(loadAll));
    if (m_transit)
        add(m_transit->damagedFiles(loadAll));
    if (m_basicToTransit)
        add(m_basicToTransit->damagedFiles(loadAll));
    return files;
}

// The caller owns the returned vector. Null means that nothing is loaded, that an end names no
// known edge, or that a route starting and ending on one edge has no way onward; an empty vector
// means that no route was found or that the search failed on a read, with the reason in
// m_lastError.
std::vector<RtgIdsExInfo>* RoutingProvider::findRoute(const RtgIdsEx& start, double startRatio, bool anyStartDirection,
                                                      const RtgIds& target, double targetRatio)
{
    m_lastError.clear();
    if (!loaded())
        return nullptr;
    std::unique_ptr<std::vector<RtgIdsExInfo>> result;
    try {
        result.reset(search(start, startRatio, anyStartDirection, target, targetRatio));
    } catch (const velm::exception& ex) {
        // A read failure of damaged data ends this search, not the program.
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        m_lastError = velm::unicode::fromUtf8(ex.what());
        result = std::make_unique<std::vector<RtgIdsExInfo>>();
    }
    // A route can come back together with an error: damage in one map doesn't discard what the
    // search found. The message of a caught exception takes precedence.
    if (const std::vector<std::wstring> damaged = damagedFiles(false); !damaged.empty() && m_lastError.empty())
        m_lastError = L"damaged routing file '" + damaged.front() + L"'";
    return result.release();
}

// Turns both ends into seeds, edges with the cost of the part driven on them, runs the search
// between them, and converts the path back to ids with metres and milliseconds. Ratios are
// positions along the edge measured from its first node, whatever the direction of travel.
std::vector<RtgIdsExInfo>* RoutingProvider::search(const RtgIdsEx& start, double startRatio, bool anyStartDirection,
                                                   const RtgIds& target, double targetRatio)
{
    const int vehicle = vehicleMode();
    const int costType = costTypeOf(m_searchMode);
    // An end that has no edge number adds no seed; the test for empty seeds below catches it.
    auto seed = [&](const RtgIds& edge, bool direction, double share, std::vector<Seed>& seeds) {
        const std::int64_t engine = engineEdge(edge, direction);
        if (engine < 0)
            return;
        const double cost = m_basic->edgeCost(costType, vehicle, static_cast<std::uint32_t>(engine));
        seeds.push_back({static_cast<std::uint32_t>(engine), static_cast<int>(std::trunc(cost * share))});
    };
    std::vector<Seed> starts;
    std::vector<Seed> targets;
    // The start pays for the rest of the edge. At ratio 0.25 and an edge cost of 1000, driving
    // forward costs 750 and driving backward 250.
    seed(start, start.m_direction, start.m_direction ? startRatio : 1.0 - startRatio, starts);
    if (anyStartDirection)
        seed(start, !start.m_direction, !start.m_direction ? startRatio : 1.0 - startRatio, starts);
    // The target pays for the part up to it, so the shares are the other way round: forward the
    // ratio, backward its complement. Both directions are offered, and the search takes the better
    // one.
    seed(target, false, targetRatio, targets);
    seed(target, true, 1.0 - targetRatio, targets);
    if (starts.empty() || targets.empty())
        return nullptr;

    // Both ends on one edge: the edge alone is the route only in a direction in which the target
    // lies ahead; otherwise the route leaves the edge at its end and comes back to it, so the
    // search starts from the edges that follow it and never meets on the edge itself.
    std::uint32_t loopEdge = 0;
    bool looping = false;
    if (static_cast<const RtgIds&>(start) == target) {
        std::vector<bool> directions{start.m_direction};
        if (anyStartDirection)
            directions.push_back(!start.m_direction);
        for (const bool d : directions) {
            // With the start at 0.2 and the target at 0.7 only forward is ahead, and the route is
            // 0.5 of the edge. Equal ratios count as ahead in both directions and give a route of
            // length 0.
            const bool ahead = d ? targetRatio <= startRatio : targetRatio >= startRatio;
            const RtgIdsEx along(start.m_sheet, start.m_plot, start.m_entity, d);
            if (ahead && edgePassable(along)) {
                auto single = std::make_unique<std::vector<RtgIdsExInfo>>();
                RtgIdsExInfo part(along);
                part.m_meters = static_cast<std::uint32_t>(
                    roundHalfUp(edgeMeters(part) * std::fabs(startRatio - targetRatio)));
                part.m_miliseconds = static_cast<std::uint32_t>(
                    roundHalfUp(edgeMiliseconds(part) * std::fabs(startRatio - targetRatio)));
                single->push_back(part);
                return single.release();
            }
        }
        std::vector<Seed> onward;
        for (const Seed& first : starts) {
            const RtgIdsEx from = m_converter->toIds(first.edge);
            if (!edgePassable(from))
                continue;
            std::uint32_t list[AbstractGraphQuery::kListSize];
            m_basic->successors(first.edge, list);
            for (std::uint32_t k = 1; k <= list[0]; ++k) {
                if (!canTurn(from, m_converter->toIds(list[k])))
                    continue;
                // The onward seed carries the rest of the start edge plus the whole of the next
                // one, so the total cost stays the same as if the search had begun on the start
                // edge.
                const double cost = m_basic->edgeCost(costType, vehicle, list[k]);
                onward.push_back({list[k], first.cost + static_cast<int>(std::trunc(cost))});
            }
            // One start direction is kept for the path: the first passable one.
            if (!onward.empty()) {
                // The search never sees this edge, so it is remembered here and put back at the
                // front of the path afterwards.
                loopEdge = first.edge;
                looping = true;
                break;
            }
        }
        if (!looping)
            return nullptr;
        starts = onward;
    }

    DualMegaRouting search(m_basic.get(), vehicle, costType, m_transit.get(), m_basicToTransit.get(), -1);
    if (m_basic->flagByteValid() == 0)
        m_prohibitedFlags.setValue(m_prohibitedFlags.value() & ~0xFFFFu);
    search.setProhibitedFlags(m_prohibitedFlags.value());
    search.setProhibitedClasses(std::vector<int>(m_prohibitedClasses.begin(), m_prohibitedClasses.end()));
    if (!m_prohibitedClasses.empty()) {
        std::string list;
        for (const auto roadClass : m_prohibitedClasses)
            list += std::to_string(roadClass) + ",";
        g_log.dump(L"Routing: using prohibited frc (%hs).", list.c_str());
    }
    if (m_prohibitedFlags.value() != 0)
        g_log.dump(L"Routing: using prohibited flags (0x%08X).", m_prohibitedFlags.value());
    search.setBreakCallback(m_break, m_breakContext);
    search.setLimits(m_limitMetres, m_limitSpeed, m_limitExpansion);
    g_log.dump(L"Routing: limits(%.1lf, %.1lf, %u).", m_limitMetres, m_limitSpeed, m_limitExpansion);
    std::vector<std::uint32_t> path;
    search.findRoute(starts, targets, path);
    // An empty path stays empty: the loop edge alone would pass for a route.
    if (looping && !path.empty())
        path.insert(path.begin(), loopEdge);

    auto result = std::make_unique<std::vector<RtgIdsExInfo>>();
    result->reserve(path.size());
    for (const std::uint32_t edge : path) {
        RtgIdsExInfo part(m_converter->toIds(edge));
        part.m_meters = edgeMeters(part);
        part.m_miliseconds = edgeMiliseconds(part);
        result->push_back(part);
    }
    auto scale = [](RtgIdsExInfo& part, double factor) {
        part.m_meters = static_cast<std::uint32_t>(roundHalfUp(part.m_meters * factor));
        part.m_miliseconds = static_cast<std::uint32_t>(roundHalfUp(part.m_miliseconds * factor));
    };
    // The edges in between count in full, the end edges only for the part driven. On a forward
    // first edge of 1000 m with the start at 0.25, 750 m remain. A looping route has the same edge
    // at both ends, and each end is scaled on its own.
    if (result->size() >= 2) {
        RtgIdsExInfo& first = result->front();
        scale(first, first.m_direction ? startRatio : 1.0 - startRatio);
        RtgIdsExInfo& last = result->back();
        scale(last, last.m_direction ? 1.0 - targetRatio : targetRatio);
    } else if (result->size() == 1) {
        scale(result->front(), std::fabs(startRatio - targetRatio));
    }
    return result.release();
}

unsigned RoutingProvider::edgeMeters(const RtgIdsEx& edge)
{
    const std::int64_t engine = engineEdge(edge, false);
    if (engine < 0 || !m_basic)
        return 0;
    // Edge lengths are in tenths of a metre: 1234 is 123.4 m and gives 123.
    return static_cast<unsigned>(roundHalfUp(m_basic->edgeLength(static_cast<std::uint32_t>(engine)) / 10.0));
}

unsigned RoutingProvider::edgeMiliseconds(const RtgIdsEx& edge)
{
    const std::int64_t engine = engineEdge(edge, false);
    if (engine < 0 || !m_basic)
        return 0;
    const double metres = m_basic->edgeLength(static_cast<std::uint32_t>(engine)) / 10.0;
    // An edge without speed (a ferry's urban speed is 0) counts as 1 km/h, as the time factors do.
    const unsigned speed = std::max<unsigned>(1, m_basic->edgeSpeed(vehicleMode(), static_cast<std::uint32_t>(engine)));
    // Dividing km/h by 3.6 gives metres per second: a length of 5000 is 500 m, which at 50 km/h
    // takes 36000 ms.
    return static_cast<unsigned>(roundHalfUp(metres / (speed / 3.6) * 1000.0));
}

// An unknown edge gives the zero word, which reads as an unrestricted motorway drivable forward,
// so callers can't tell it from a real edge by the flags alone.
RoutingFlags RoutingProvider::edgeFlags(const RtgIdsEx& edge)
{
    const std::int64_t engine = engineEdge(edge, false);
    if (engine < 0 || !m_basic)
        return RoutingFlags();
    std::uint32_t word = m_basic->flagWord(static_cast<std::uint32_t>(engine));
    // Drops bits 0-7, among them the congestion charge and truck record bits, when the graph
    // reports them as not valid.
    if (m_basic->flagByteValid() == 0)
        word &= ~0xFFu;
    return RoutingFlags(word);
}

// Fills list with the count in list[0] and the edges from list[1] on. On false the list is not
// written, so it must not be read.
bool RoutingProvider::successors(const RtgIdsEx& edge, std::uint32_t* list)
{
    const std::int64_t engine = engineEdge(edge, edge.m_direction);
    if (engine < 0 || !m_basic)
        return false;
    m_basic->successors(static_cast<std::uint32_t>(engine), list);
    return true;
}

std::vector<RtgIdsEx> RoutingProvider::queryBranches(const RtgIdsEx& edge)
{
    std::vector<RtgIdsEx> branches;
    std::uint32_t list[AbstractGraphQuery::kListSize];
    if (!successors(edge, list))
        return branches;
    for (std::uint32_t k = 1; k <= list[0]; ++k)
        branches.push_back(m_converter->toIds(list[k]));
    return branches;
}

// Leaves *first as it was when the edge has no successors; a null pointer asks for the count
// alone.
unsigned RoutingProvider::branchCount(const RtgIdsEx& edge, RtgIdsEx* first)
{
    std::uint32_t list[AbstractGraphQuery::kListSize];
    if (!successors(edge, list))
        return 0;
    if (first && list[0] > 0)
        *first = m_converter->toIds(list[1]);
    return list[0];
}

// Allows the turn when nothing is loaded or either edge is unknown. Otherwise the target must be
// open and drivable in its direction, and the source's turn lists must permit it.
bool RoutingProvider::canTurn(const RtgIdsEx& from, const RtgIdsEx& to)
{
    if (!loaded())
        return true;
    const std::int64_t target = engineEdge(to, to.m_direction);
    const std::int64_t source = engineEdge(from, from.m_direction);
    if (target < 0 || source < 0)
        return true;
    const RoutingFlags word(m_basic->flagWord(static_cast<std::uint32_t>(target)));
    if (word.directionCode() == RoutingFlags::dcClosed || word.restricted() || !word.drivable(to.m_direction))
        return false;
    // The bit belongs to the edge being left; without it the turn lists needn't be read.
    if (!(m_basic->flagWord(static_cast<std::uint32_t>(source)) & RoutingFlags::bitTurnRestrictions))
        return true;
    std::uint32_t list[AbstractGraphQuery::kListSize];
    auto listed = [&] {
        return std::find(list + 1, list + 1 + list[0], static_cast<std::uint32_t>(target)) != list + 1 + list[0];
    };
    // A non-empty allowed list decides alone: if it holds A and B, a turn to C is refused without
    // a look at the prohibited list. Only when it is empty does the prohibited list count, and
    // with both empty the turn is allowed.
    m_basic->allowedTurns(static_cast<std::uint32_t>(source), list);
    if (list[0] > 0)
        return listed();
    m_basic->prohibitedTurns(static_cast<std::uint32_t>(source), list);
    if (list[0] > 0)
        return !listed();
    return true;
}

// Unlike canTurn, an edge unknown to the loaded maps is not passable; only a provider without data
// says yes to everything.
bool RoutingProvider::edgePassableForVehicle(const RtgIdsEx& edge)
{
    if (!loaded())
        return true;
    const std::int64_t engine = engineEdge(edge, edge.m_direction);
    return engine >= 0 && m_basic->passable(vehicleMode(), static_cast<std::uint32_t>(engine));
}

int RoutingProvider::closedCount(const RtgIds& edge) const
{
    const auto it = m_closed.find(edge);
    return it == m_closed.end() ? 0 : it->second;
}

// Closes the edge in the basic graph and also the transit edge that contains it, since a route
// over the transit graph would otherwise still run through the closed road. An edge outside the
// loaded maps is skipped and stays in m_closed for a later load.
void RoutingProvider::applyClosure(const RtgIds& edge)
{
    const std::int64_t basic = engineEdge(edge, false);
    if (basic < 0 || !m_basic)
        return;
    const auto basicEdge = static_cast<std::uint32_t>(basic);
    m_basic->setClosedByUser(basicEdge, true);
    m_basic->setFlagsOverride(
        basicEdge,
        static_cast<int>(closedWord(edgeFlags(RtgIdsEx(edge.m_sheet, edge.m_plot, edge.m_entity, false)).value())));
    if (!m_transit || !m_basicToTransit)
        return;
    const std::int64_t transit = m_basicToTransit->toTransit(basicEdge);
    if (transit >= 0) {
        const auto transitEdge = static_cast<std::uint32_t>(transit);
        m_transit->setFlagsOverride(transitEdge, static_cast<int>(closedWord(m_transit->flagWord(transitEdge))));
    }
}

// Closures are counted, so an edge closed twice needs two openEdge calls. The count is kept even
// without data, and loadRoutingData applies it later.
void RoutingProvider::closeEdge(const RtgIds& edge)
{
    int& count = m_closed[edge];
    if (count > 0) {
        ++count;
        return;
    }
    count = 1;
    if (loaded())
        applyClosure(edge);
}

void RoutingProvider::openEdge(const RtgIds& edge)
{
    const auto it = m_closed.find(edge);
    if (it == m_closed.end() || it->second <= 0)
        return;
    // Only the call that brings the count to 0 touches the graphs. Without data the count alone
    // changes, which keeps the next load from closing the edge.
    if (--it->second > 0 || !loaded())
        return;
    const std::int64_t basic = engineEdge(edge, false);
    if (basic < 0)
        return;
    const auto basicEdge = static_cast<std::uint32_t>(basic);
    m_basic->setClosedByUser(basicEdge, false);
    // Replaces the closed word from applyClosure. It must come before the check of the transit
    // edge's parts, which reads the flag words again and would still find this edge blocked.
    m_basic->setFlagsOverride(basicEdge, static_cast<int>(0xFFFFFFFFu));
    if (!m_transit || !m_basicToTransit)
        return;
    const std::int64_t transit = m_basicToTransit->toTransit(basicEdge);
    if (transit < 0)
        return;
    const std::vector<std::uint32_t> parts = m_basicToTransit->toBasic(static_cast<std::uint32_t>(transit));
    // The transit edge reopens only when no part of its chain is blocked. With A and B of one
    // chain closed, opening A leaves it closed because of B, and opening B then frees it.
    if (std::none_of(parts.begin(), parts.end(), [&](std::uint32_t part) { return blocked(m_basic->flagWord(part)); }))
        m_transit->setFlagsOverride(static_cast<std::uint32_t>(transit), static_cast<int>(0xFFFFFFFFu));
}

unsigned RoutingProvider::memSize()
{
    unsigned size = sizeof(*this);
    if (m_converter)
        size += m_converter->memSize();
    if (m_basic)
        size += m_basic->memSize();
    if (m_transit)
        size += m_transit->memSize();
    if (m_basicToTransit)
        size += m_basicToTransit->memSize();
    if (m_pool)
        size += m_pool->memSize();
    return size;
}

// Releases the pool's memory only; the graphs, the closures and the applied profile stay.
void RoutingProvider::releaseMemory()
{
    if (m_pool)
        m_pool->release();
}

} // namespace routing
