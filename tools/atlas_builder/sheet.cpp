// The sheet folder of an extract: the sheets of its categories with the sea, and the tables of
// the rows they show.

#include "tools/atlas_builder/atlas_parts.h"

#include "atlas/id_map_generator.h"
#include "common/data_version.h"
#include "common/build_clock.h"
#include "common/log_file.h"
#include "common/unicode.h"
#include "tie_base/base.h"
#include "tie_driver/ttr/driver_ttr.h"
#include "tools/external_sort.h"
#include "tools/road_network.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include <malloc.h>

namespace atlasgen::build {

namespace {

// How near the ends of two pieces of one name lie when they are one street: the other carriageway
// of an avenue, a piece cut by a junction the other carriageway does not have. Ends are put in
// the cells of about 40 m that a square of 40 m round them touches: ends that share a cell lie
// within about 80 m, and ends within 40 m always share one.
constexpr int kStreetCell = static_cast<int>(40.0 / 111320.0 * 3600000.0);

int streetCellOf(int coordinate)
{
    return coordinate >= 0 ? coordinate / kStreetCell : -((-coordinate - 1) / kStreetCell) - 1;
}

// Roads that make one street: pieces of the same name and number whose ends meet or lie close
// (pieces cut at junctions, the two carriageways of an avenue), and with byTown, only pieces of
// one settlement, where all pieces of a name and number are one street (its parts on either side
// of a square). Gives per road the index of the first road of its street; roads without name and
// number stand alone.
std::vector<std::size_t> streetsOf(const std::vector<sheetgen::Feature>& roads, bool byTown)
{
    std::vector<std::size_t> parent(roads.size());
    for (std::size_t i = 0; i < roads.size(); ++i)
        parent[i] = i;
    const auto find = [&parent](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    const auto join = [&find, &parent](std::size_t first, std::size_t i) {
        const std::size_t a = find(first), b = find(i);
        parent[std::max(a, b)] = std::min(a, b);
    };
    // The keys of the roads, sorted (in blocks in a temporary file when there are many): a road
    // joins the first road of its key. A settlement's key is the name, number and settlement
    // (with no cell); each end gives the keys of name, number, settlement (byTown) and the cells
    // near it. Texts are kept once (see sheetgen::Shared): one text, one address.
    struct Key {
        std::uintptr_t name;
        std::uintptr_t ref;
        std::uintptr_t area;
        std::int32_t x;
        std::int32_t y;
        std::uint64_t road;
        auto tie() const { return std::tie(name, ref, area, x, y); }
    };
    const auto byKey = [](const Key& a, const Key& b) {
        return std::tuple(a.name, a.ref, a.area, a.x, a.y, a.road) <
               std::tuple(b.name, b.ref, b.area, b.x, b.y, b.road);
    };
    sheetgen::ExternalSort<Key, decltype(byKey)> keys("the ends of the streets", std::size_t(32) << 20, byKey);
    const auto address = [](const std::wstring& text) { return reinterpret_cast<std::uintptr_t>(&text); };
    constexpr std::int32_t kNoCell = std::numeric_limits<std::int32_t>::min();
    for (std::size_t i = 0; i < roads.size(); ++i) {
        const sheetgen::Feature& road = roads[i];
        if ((road.name.empty() && road.ref.empty()) || road.pointCount() == 0)
            continue;
        // A street is its name, whatever numbers its pieces carry; a road without one, its number.
        const std::uintptr_t name = address(road.name.str()), ref = road.name.empty() ? address(road.ref.str()) : 0,
                             area = byTown ? address(road.area.str()) : 0;
        if (byTown && !road.area.empty()) {
            keys.add({name, ref, area, kNoCell, kNoCell, i});
            continue;
        }
        const std::span<const TmPoint<int>> points = road.shape();
        for (const TmPoint<int>& end : {points.front(), points.back()}) {
            const int x0 = streetCellOf(end.x - kStreetCell / 2), x1 = streetCellOf(end.x + kStreetCell / 2);
            const int y0 = streetCellOf(end.y - kStreetCell / 2), y1 = streetCellOf(end.y + kStreetCell / 2);
            for (int cx = x0; cx <= x1; ++cx)
                for (int cy = y0; cy <= y1; ++cy)
                    keys.add({name, ref, area, cx, cy, i});
        }
    }
    Key first{};
    bool any = false;
    keys.forEach([&](const Key& key) {
        if (any && key.tie() == first.tie()) {
            join(first.road, key.road);
            return;
        }
        first = key;
        any = true;
    });
    for (std::size_t i = 0; i < roads.size(); ++i)
        parent[i] = find(i);
    return parent;
}

// The length of a line in metres.
double metresOf(std::span<const TmPoint<int>> line)
{
    double metres = 0;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const double xScale = std::cos((line[k].y + line[k + 1].y) / 2.0 / 3600000.0 * M_PI / 180.0);
        metres += std::hypot((line[k + 1].x - double(line[k].x)) * xScale, line[k + 1].y - double(line[k].y));
    }
    return metres / 3600000.0 * 111320.0;
}

// How far from a street the houses of its name still tell its town (a road whose houses stand
// back from it), and how far the addresses of any street tell the town of a street without
// other evidence (an extract of a town without its boundary or place node).
constexpr double kStreetHousesReach = 400;
constexpr double kNeighbourCell = 500;

// The town of each named road piece, from the best evidence first: the towns that the addresses
// along it name (most addresses win); the town its own way names ("addr:city", kept in its area
// by the reader); the municipality or town area that holds its middle; the towns named by the
// addresses along the rest of its street, then by the houses of its name within 400 m; the
// district or place node of its middle (see sheetgen::SettlementIndex); the town of most of the
// length of the rest of its street; and last the town that most addresses around it name. The
// rows of the streets, the itinerary and the positions' addresses all read the town of a piece
// from its street's row, so this is the one place that decides it.
void townsOfStreets(std::vector<sheetgen::Feature>& roads, const std::vector<sheetgen::HouseNumber>& addresses,
                    const std::vector<AddressSpot>& spots, const sheetgen::SettlementIndex& settlements)
{
    using Votes = std::map<std::wstring, double>;
    std::unordered_map<std::size_t, Votes> pieceVotes, streetVotes, farVotes;
    for (std::size_t a = 0; a < addresses.size() && a < spots.size(); ++a)
        if (spots[a].piece != AddressSpot::none && !addresses[a].town.empty())
            ++pieceVotes[spots[a].piece][addresses[a].town];
    // The houses of a street that stand further back.
    std::vector<sheetgen::HouseNumber> named;
    for (const sheetgen::HouseNumber& address : addresses)
        if (!address.town.empty())
            named.push_back(address);
    const std::vector<AddressSpot> far = addressesAlong(roads, named, kStreetHousesReach);
    const std::vector<std::size_t> streets = streetsOf(roads, false);
    for (const auto& [piece, votes] : pieceVotes)
        for (const auto& [town, count] : votes)
            streetVotes[streets[piece]][town] += count;
    for (std::size_t a = 0; a < named.size(); ++a)
        if (far[a].piece != AddressSpot::none)
            ++farVotes[streets[far[a].piece]][named[a].town];
    // The most named town; of towns named as often, the first in order (the same in every build).
    const auto winner = [](const Votes& votes) {
        const auto best = std::max_element(votes.begin(), votes.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        return best->first;
    };
    const auto from = [&winner](const std::unordered_map<std::size_t, Votes>& votes, std::size_t key,
                                std::wstring& town) {
        const auto found = votes.find(key);
        if (found == votes.end())
            return false;
        town = winner(found->second);
        return true;
    };
    const auto hasRow = [&roads](std::size_t i) { return (roads[i].flags & kHasRows) && roads[i].pointCount() > 0; };
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        sheetgen::Feature& road = roads[i];
        if (!hasRow(i))
            continue;
        const TmPoint<int> middle = sheetgen::middleOf(road.shape());
        std::wstring town;
        if (!from(pieceVotes, i, town) && road.area.empty()) {
            town = settlements.areaAt(middle);
            if (town.empty() && !from(streetVotes, streets[i], town) && !from(farVotes, streets[i], town))
                town = settlements.at(middle);
        }
        if (!town.empty())
            road.area = town;
        else if (road.area.empty())
            left.push_back(i);
    }
    // The rest of a street: the town of most of its length.
    std::unordered_map<std::size_t, Votes> streetTowns;
    for (std::size_t i = 0; i < roads.size(); ++i)
        if (hasRow(i) && !roads[i].area.empty())
            streetTowns[streets[i]][roads[i].area.str()] += metresOf(roads[i].shape());
    // The addresses around: per cell the towns they name.
    const double cell = kNeighbourCell / 111320.0 * 3600000.0;
    const auto cellOf = [cell](const TmPoint<int>& p, long long dx, long long dy) {
        const double xScale = std::max(0.01, std::cos(p.y / 3600000.0 * M_PI / 180.0));
        return std::uint64_t(static_cast<std::uint32_t>(static_cast<long long>(std::floor(p.x * xScale / cell)) + dx))
                   << 32 |
               static_cast<std::uint32_t>(static_cast<long long>(std::floor(p.y / cell)) + dy);
    };
    std::unordered_map<std::uint64_t, Votes> cellTowns;
    if (!left.empty())
        for (const sheetgen::HouseNumber& address : named)
            ++cellTowns[cellOf(address.at, 0, 0)][address.town];
    for (const std::size_t i : left) {
        std::wstring town;
        if (from(streetTowns, streets[i], town)) {
            roads[i].area = town;
            continue;
        }
        Votes around;
        const TmPoint<int> middle = sheetgen::middleOf(roads[i].shape());
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                if (const auto found = cellTowns.find(cellOf(middle, dx, dy)); found != cellTowns.end())
                    for (const auto& [name, count] : found->second)
                        around[name] += count;
        if (!around.empty())
            roads[i].area = winner(around);
    }
}

// Per feature the index of the first feature of the same name.
std::vector<std::size_t> sameNames(const std::vector<sheetgen::Feature>& features)
{
    std::map<std::wstring, std::size_t> first;
    std::vector<std::size_t> group(features.size());
    for (std::size_t i = 0; i < features.size(); ++i)
        group[i] = first.try_emplace(features[i].name.str(), i).first->second;
    return group;
}

// Roads are cut into pieces between their junctions (nodes that two roads share, or one road
// twice) and at barriers that stop motor vehicles: each piece is one road entity and one edge of
// the routing graph, which numbers its edges from the list of pieces written beside the sheet.
// Road nodes at one map position are one node (the first read): a piece between two of them would
// be a line of no length, which no view draws and no click finds, and the roads that end at
// either still meet. The pieces keep their points in a store of their own, which replaces that of
// the roads, and take the place of the roads, whose blocks go one after another as they are cut.
// withRows: named pieces have rows (kHasRows).
void cutRoads(sheetgen::SheetBuilder& builder, int roadRule, const std::vector<std::int64_t>& barriers, bool withRows)
{
    std::vector<std::vector<sheetgen::Feature>> blocks = builder.take(roadRule);
    const auto forEachRoad = [&blocks](auto&& visit) {
        for (const std::vector<sheetgen::Feature>& block : blocks)
            for (const sheetgen::Feature& road : block)
                visit(road);
    };
    const auto isWhole = [](const sheetgen::Feature& road) { return road.nodeIds().size() == road.pointCount(); };
    const auto positionOf = [](const TmPoint<int>& p) {
        return std::uint64_t(static_cast<std::uint32_t>(p.x)) << 32 | static_cast<std::uint32_t>(p.y);
    };
    // The nodes that share their position with another node, each to the first node read there.
    // Found by sorting the uses of positions (in blocks in a temporary file when there are many):
    // such nodes are few, so the map of them is small.
    std::unordered_map<std::int64_t, std::int64_t> merged;
    {
        struct Use {
            std::uint64_t position;
            std::uint64_t order;
            std::int64_t node;
        };
        const auto byPosition = [](const Use& a, const Use& b) {
            return std::pair(a.position, a.order) < std::pair(b.position, b.order);
        };
        sheetgen::ExternalSort<Use, decltype(byPosition)> uses("the positions of the road nodes", std::size_t(32) << 20,
                                                               byPosition);
        std::uint64_t order = 0;
        forEachRoad([&](const sheetgen::Feature& road) {
            if (!isWhole(road))
                return;
            const std::span<const TmPoint<int>> points = road.shape();
            const std::span<const std::int64_t> nodes = road.nodeIds();
            for (std::size_t k = 0; k < nodes.size(); ++k)
                uses.add({positionOf(points[k]), order++, nodes[k]});
        });
        Use first{};
        bool any = false;
        uses.forEach([&](const Use& use) {
            if (!any || use.position != first.position) {
                first = use;
                any = true;
            } else if (use.node != first.node) {
                merged.emplace(use.node, first.node);
            }
        });
    }
    // The run of a whole road: its nodes, each merged one as the node it is merged into, and their
    // points, without a node repeated at once (no turn and no piece of road).
    std::vector<TmPoint<int>> points;
    std::vector<std::int64_t> nodes;
    const auto runOf = [&](const sheetgen::Feature& road) {
        points.clear();
        nodes.clear();
        const std::span<const TmPoint<int>> shape = road.shape();
        const std::span<const std::int64_t> ids = road.nodeIds();
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const auto found = merged.find(ids[k]);
            const std::int64_t node = found == merged.end() ? ids[k] : found->second;
            if (!nodes.empty() && node == nodes.back())
                continue;
            nodes.push_back(node);
            points.push_back(shape[k]);
        }
    };
    roadnet::Junctions junctions;
    forEachRoad([&](const sheetgen::Feature& road) {
        if (isWhole(road)) {
            runOf(road);
            junctions.addRun(nodes);
        }
    });
    for (const std::int64_t node : barriers) {
        const auto found = merged.find(node);
        junctions.addCut(found == merged.end() ? node : found->second);
    }
    junctions.seal();
    // The pieces are counted first, so that their list is made once at its size: a list that
    // doubled would hold its old copy and the new one at once.
    std::size_t count = 0;
    forEachRoad([&](const sheetgen::Feature& road) {
        if (!isWhole(road)) {
            count += road.pointCount() >= 2;
            return;
        }
        runOf(road);
        count += nodes.size() >= 2 ? junctions.cut(nodes).size() : 0;
    });
    auto store = std::make_unique<sheetgen::GeometryStore>();
    std::vector<sheetgen::Feature> pieces;
    pieces.reserve(count);
    const auto add = [&](const sheetgen::Feature& road, std::span<const TmPoint<int>> points,
                         std::span<const std::int64_t> nodes) {
        pieces.push_back(road);
        if (withRows && (!road.name.empty() || !road.ref.empty()))
            pieces.back().flags |= kHasRows;
        store->keep(pieces.back(), points, nodes);
    };
    for (std::vector<sheetgen::Feature>& block : blocks) {
        for (const sheetgen::Feature& road : block) {
            if (!isWhole(road)) {
                // Roads whose nodes are not all known go whole.
                if (road.pointCount() >= 2)
                    add(road, road.shape(), road.nodeIds());
                continue;
            }
            runOf(road);
            if (nodes.size() < 2)
                continue;
            for (const auto& [first, last] : junctions.cut(nodes))
                add(road, std::span<const TmPoint<int>>(points).subspan(first, last - first + 1),
                    std::span<const std::int64_t>(nodes).subspan(first, last - first + 1));
        }
        std::vector<sheetgen::Feature>().swap(block);
    }
    builder.features(roadRule) = std::move(pieces);
    builder.replaceStore(roadRule, std::move(store));
}

// The sea that the coastline bounds, as water areas of the lowest model; what cannot be closed
// is logged and left out.
std::size_t addSea(sheetgen::SheetBuilder& builder, const std::vector<MapCategory>& categories,
                   const sheetgen::Coastline& coastline)
{
    const auto water = std::find_if(categories.begin(), categories.end(),
                                    [](const MapCategory& c) { return c.number == kWaterAreas && c.kind == dmArea; });
    if (water == categories.end() || coastline.ways.empty())
        return 0;
    const sheetgen::Sea sea =
        sheetgen::assembleSea(coastline.ways, coastline.box, &coastline.extent, coastline.declared);
    for (const std::string& problem : sea.problems)
        g_log.warning(false, L"Sea: %ls", velm::unicode::fromUtf8(problem).c_str());
    g_log.info(false, L"Sea: %d water areas from %d coastline ways, %d islands cut in",
               static_cast<int>(sea.areas.size()), static_cast<int>(coastline.ways.size()), sea.islands);
    const int category = static_cast<int>(water - categories.begin());
    for (std::size_t i = 0; i < sea.areas.size(); ++i) {
        sheetgen::Feature feature;
        feature.kind = dmArea;
        feature.model = kSeaModel;
        feature.floors =
            static_cast<std::uint16_t>((kSeaModel < water->modelFloors.size() ? water->modelFloors[kSeaModel] : 0) | 1);
        feature.value = "sea";
        feature.sourceId = sea.ids[i];
        feature.points = sea.areas[i];
        builder.add(category, std::move(feature));
    }
    return sea.areas.size();
}

} // namespace

// Reads the extract and writes the sheet folder: sheets, code book, tables, identifier tables
// and "id.map". The tables refer to the categories.
std::vector<Table> buildSheet(const fs::path& extract, const fs::path& work, const std::vector<MapCategory>& categories,
                              AtlasReport& report)
{
    std::vector<sheetgen::CategoryRule> rules;
    for (const MapCategory& c : categories) {
        sheetgen::CategoryRule rule;
        rule.name = c.name;
        rule.kind = c.kind;
        rule.number = c.number;
        rule.floorCount = static_cast<int>(std::min<std::size_t>(c.thresholds.size() + 1, 15));
        rule.network = c.number == 1 && c.kind == dmLine;
        rule.packed = c.table.empty() && !rule.network;
        rules.push_back(std::move(rule));
    }
    const auto classifier = [&categories](DataMeaning kind, const sheetgen::Tags& tags, sheetgen::Feature& feature) {
        int model = 0;
        std::string value;
        const int number = classifyTags(kind, tags, model, value);
        feature.value = value;
        const auto found = std::find_if(categories.begin(), categories.end(),
                                        [&](const MapCategory& c) { return c.number == number && c.kind == kind; });
        if (number < 0 || found == categories.end())
            return -1;
        feature.model = static_cast<std::uint8_t>(model);
        const auto m = static_cast<std::size_t>(model);
        feature.floors = static_cast<std::uint16_t>(m < found->modelFloors.size() ? found->modelFloors[m] | 1 : 1);
        return static_cast<int>(found - categories.begin());
    };
    sheetgen::SheetBuilder builder(std::move(rules), classifier);
    sheetgen::Coastline coastline;
    sheetgen::OsmDetails details;
    report.features = sheetgen::readOsm(extract, builder, &coastline, &details);
    // The reader's threads leave their memory in arenas of their own, which nothing reads again:
    // it goes back to the system. What the stages below free stays with the allocator for the
    // next stage: memory given back and asked for again costs a fault per page and a flush of
    // the process's mappings, which a loaded machine, above all a virtual one, makes dear.
    malloc_trim(0);
    report.multipolygonAreas = details.multipolygonAreas;
    report.areaPoints = details.areaPoints;
    // The sheet's boundary is where the extract has features of its own; the sea fills the box
    // the extract declares around them.
    report.boundary = builder.bounds();
    report.features += addSea(builder, categories, coastline);
    // An extract the map shows nothing of must not replace an atlas that shows something.
    if (report.features == 0)
        throw std::runtime_error("'" + extract.string() +
                                 "' holds nothing the map shows (no tagged node or way of its categories): no atlas is "
                                 "written");

    // The categories that are only drawn are final: their sheets are written and their features
    // let go before the roads are cut.
    std::vector<sheetgen::CategoryReport> drawnOnly =
        builder.write(work, report.sheetIndex, false, sheetgen::SheetBuilder::Part::packed);
    builder.releasePacked();
    // Their placement is for tables, which they have none of.
    for (sheetgen::CategoryReport& category : drawnOnly)
        std::vector<std::pair<int, int>>().swap(category.placement);

    // Each object that carries a postcode gives its postcode a point.
    if (const auto postcodes = std::find_if(categories.begin(), categories.end(),
                                            [](const MapCategory& c) { return c.number == kPostcodeAreas; });
        postcodes != categories.end())
        for (const sheetgen::Postcode& postcode : details.postcodes) {
            sheetgen::Feature feature;
            feature.kind = dmIcon;
            feature.name = postcode.code;
            feature.value = "postcode";
            feature.points = {postcode.at};
            builder.add(static_cast<int>(postcodes - categories.begin()), std::move(feature));
        }

    // The roads get theirs as they are cut.
    const auto roads = std::find_if(categories.begin(), categories.end(),
                                    [](const MapCategory& c) { return c.number == 1 && c.kind == dmLine; });
    const int roadRule = roads == categories.end() ? -1 : static_cast<int>(roads - categories.begin());
    for (std::size_t r = 0; r < categories.size(); ++r)
        if (!categories[r].table.empty() && categories[r].kind != dmIcon && static_cast<int>(r) != roadRule)
            for (sheetgen::Feature& feature : builder.features(static_cast<int>(r)))
                if (!feature.name.empty() || !feature.ref.empty())
                    feature.flags |= kHasRows;

    // House numbers go to the named road pieces of their streets.
    std::map<std::size_t, std::array<std::wstring, 4>> houseNumbers;
    if (roadRule >= 0) {
        cutRoads(builder, roadRule, details.barriers, !roads->table.empty());
        const std::vector<AddressSpot> spots = addressesAlong(builder.features(roadRule), details.houseNumbers);
        townsOfStreets(builder.features(roadRule), details.houseNumbers, spots,
                       sheetgen::SettlementIndex(std::move(details.settlements)));
        houseNumbers = houseNumbersAlong(builder.features(roadRule), details.houseNumbers, spots);
        for (const auto& [piece, texts] : houseNumbers)
            builder.features(roadRule)[piece].flags |= kHasHouseNumbers;
    }

    std::vector<sheetgen::CategoryReport> written =
        builder.write(work, report.sheetIndex, false, sheetgen::SheetBuilder::Part::unpacked);
    // In the order of the categories, as one write gives them.
    const auto ruleOf = [&categories](const sheetgen::CategoryReport& c) {
        return std::find_if(categories.begin(), categories.end(),
                            [&](const MapCategory& m) { return m.number == c.category; }) -
               categories.begin();
    };
    written.insert(written.end(), std::make_move_iterator(drawnOnly.begin()), std::make_move_iterator(drawnOnly.end()));
    drawnOnly = {};
    std::stable_sort(written.begin(), written.end(),
                     [&](const auto& a, const auto& b) { return ruleOf(a) < ruleOf(b); });
    // The streets the road pieces make, read from their ends; then nothing reads the points of
    // the features, whose sheets are written.
    const std::vector<std::size_t> streets =
        roadRule >= 0 ? streetsOf(builder.features(roadRule), true) : std::vector<std::size_t>();
    // A street's row has the class and number of most of its length, and the id of a way of them.
    struct StreetLabel {
        std::map<std::wstring, double> refs;
        std::map<std::string, double> kinds;
        std::map<std::pair<std::wstring, std::string>, std::int64_t> ids;
    };
    std::unordered_map<std::size_t, StreetLabel> labels;
    for (std::size_t i = 0; i < streets.size(); ++i) {
        const sheetgen::Feature& piece = builder.features(roadRule)[i];
        if (!(piece.flags & kHasRows))
            continue;
        StreetLabel& label = labels[streets[i]];
        const double metres = metresOf(piece.shape());
        label.refs[piece.ref.str()] += metres;
        label.kinds[piece.value.str()] += metres;
        label.ids.try_emplace({piece.ref.str(), piece.value.str()}, piece.sourceId);
    }
    for (std::size_t r = 0; r < categories.size(); ++r)
        for (sheetgen::Feature& feature : builder.features(static_cast<int>(r)))
            std::vector<TmPoint<int>>().swap(feature.points);
    // The road pieces in the order of their entities, for the routing graph.
    const auto road =
        std::find_if(written.begin(), written.end(), [](const sheetgen::CategoryReport& c) { return c.category == 1; });
    std::vector<Signpost> signs;
    if (roadRule >= 0 && road != written.end())
        signs = signpostsOf(builder.features(roadRule), road->placement);
    if (roadRule >= 0) {
        // The pieces in the order of their entities, their nodes read from the store as written.
        const std::vector<sheetgen::Feature>& roadFeatures = builder.features(roadRule);
        std::vector<std::uint64_t> order;
        for (std::size_t i = 0; road != written.end() && i < roadFeatures.size(); ++i) {
            const auto [plot, entity] = road->placement[i];
            if (entity >= 0 && roadFeatures[i].nodeIds().size() >= 2)
                order.push_back(std::uint64_t(plot) << 48 | std::uint64_t(entity) << 32 | i);
        }
        std::sort(order.begin(), order.end());
        roadnet::writeRoadPieces(work / roadnet::kRoadNodesFile, order.size(), [&](std::size_t k) {
            const sheetgen::Feature& piece = roadFeatures[order[k] & 0xFFFFFFFFu];
            return roadnet::RoadPieceView{static_cast<std::uint16_t>(order[k] >> 48),
                                          static_cast<std::uint16_t>(order[k] >> 32), piece.sourceId, piece.nodeIds()};
        });
    }

    std::vector<Table> tables;
    for (const sheetgen::CategoryReport& category : written) {
        report.categories.push_back(
            {category.category, category.name, category.kind, category.entities,
             static_cast<int>(std::count_if(category.copies.begin(), category.copies.end(),
                                            [](const auto& copy) { return copy.entity >= 0; }))});
        const auto rule =
            static_cast<std::size_t>(std::find_if(categories.begin(), categories.end(),
                                                  [&](const MapCategory& c) { return c.number == category.category; }) -
                                     categories.begin());
        if (categories[rule].table.empty())
            continue;
        Table table;
        table.category = &categories[rule];
        const std::vector<sheetgen::Feature>& features = builder.features(static_cast<int>(rule));
        // Features that share one row: the pieces of a street, the points of a postcode.
        const std::vector<std::size_t> street = isStreets(table)     ? streets
                                                : isPostcodes(table) ? sameNames(features)
                                                                     : std::vector<std::size_t>();
        std::vector<int> rowOf(features.size(), -1);
        std::map<std::size_t, int> streetRow;
        for (std::size_t i = 0; i < features.size(); ++i) {
            const sheetgen::Feature& feature = features[i];
            const auto [plot, entity] = category.placement[i];
            if (entity < 0 || (category.kind != dmIcon && !(feature.flags & kHasRows)))
                continue;
            const Spot spot{static_cast<std::uint16_t>(plot), static_cast<std::uint16_t>(entity), true};
            // The features of a group share the row of the first one written.
            if (!street.empty()) {
                const auto [at, added] = streetRow.try_emplace(street[i], static_cast<int>(table.rows.size()));
                if (!added) {
                    rowOf[i] = at->second;
                    table.rows[static_cast<std::size_t>(rowOf[i])].spots.push_back(spot);
                    continue;
                }
            }
            rowOf[i] = static_cast<int>(table.rows.size());
            table.rows.push_back({{spot},
                                  feature.name,
                                  feature.ref,
                                  velm::unicode::fromUtf8(feature.value.str()),
                                  feature.sourceId,
                                  feature.area});
        }
        if (isStreets(table))
            for (const auto& [group, row] : streetRow) {
                const auto label = labels.find(group);
                if (label == labels.end())
                    continue;
                const auto longest = [](const auto& lengths) {
                    return std::max_element(lengths.begin(), lengths.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; })
                        ->first;
                };
                const std::wstring ref = longest(label->second.refs);
                const std::string kind = longest(label->second.kinds);
                Row& street = table.rows[static_cast<std::size_t>(row)];
                street.ref = ref;
                street.kind = velm::unicode::fromUtf8(kind);
                // The id of a way with that number, of that class where one has both.
                const auto both = label->second.ids.find({ref, kind});
                const auto withRef = label->second.ids.lower_bound({ref, std::string()});
                street.id = both != label->second.ids.end() ? both->second : withRef->second;
            }
        for (const sheetgen::CategoryReport::Copy& copy : category.copies)
            if (copy.entity >= 0 && rowOf[static_cast<std::size_t>(copy.feature)] >= 0)
                table.rows[static_cast<std::size_t>(rowOf[static_cast<std::size_t>(copy.feature)])].spots.push_back(
                    {static_cast<std::uint16_t>(copy.plot), static_cast<std::uint16_t>(copy.entity), false});
        report.tables.push_back({table.category->table, table.category->number, table.rows.size()});
        tables.push_back(std::move(table));
        // The rows hold what is left to write of the features.
        std::vector<sheetgen::Feature>().swap(builder.features(static_cast<int>(rule)));
    }

    if (!houseNumbers.empty()) {
        std::vector<std::pair<std::pair<int, int>, std::array<std::wstring, 4>>> entries;
        for (const auto& [piece, texts] : houseNumbers)
            if (road != written.end() && road->placement[piece].second >= 0)
                entries.push_back({road->placement[piece], texts});
        report.houseNumbers = entries.size();
        writeHouseNumbers(work, entries);
    }
    std::vector<std::wstring> signTexts;
    for (const Signpost& sign : signs)
        for (const auto& [kind, text] : sign.texts)
            signTexts.push_back(text);
    report.signposts = signs.size();
    writeCodeBook(work, tables, signTexts);
    {
        tie::base db;
        tie_engine::driverTtr driver(work.wstring() + L"/", false, false);
        db.registerDriver(&driver);
        try {
            for (const Table& table : tables)
                writeTable(db, table);
            writeSignposts(db, work, std::move(signs));
        } catch (...) {
            db.unRegisterDriver(&driver);
            throw;
        }
        db.unRegisterDriver(&driver);
    }
    writeIdentifierTables(work, tables);

    // The date of the data: the extract's own, else the day of SOURCE_DATE_EPOCH (seconds since
    // 1970 in UTC, which reproducible builds set so that one extract gives one atlas on any day),
    // else today.
    const std::string date = sheetgen::extractDate(extract);
    velm::Date dataDate = date.size() == 10 ? velm::Date(static_cast<unsigned>(std::atoi(date.c_str())),
                                                         static_cast<unsigned>(std::atoi(date.c_str() + 5)),
                                                         static_cast<unsigned>(std::atoi(date.c_str() + 8)))
                                            : velm::Date();
    if (const std::optional<std::int64_t> epoch = velm::sourceDateEpoch(); epoch && !dataDate.valid(false))
        dataDate = velm::Date::fromSerialDay(*epoch / 86400);
    if (!IdMapGenerator::save6(filedriver::FilePath(work.wstring()), 0, velm::unicode::fromUtf8(report.sheetId),
                               report.caption.empty() ? captionOf(report.sheetId) : report.caption,
                               IdMapGenerator::PurposeRegion, report.boundary, dataDate))
        throw std::runtime_error("can't write the identifier file of " + work.string());
    return tables;
}

} // namespace atlasgen::build
