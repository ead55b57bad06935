/*
 * Collects features by category and writes a sheet for each, with a table of names and a shapefile
 * beside it when asked. Features are kept in memory in blocks or, for a packed category, as bare
 * points in a scratch file. forEachShape() reads both in a fixed order, and write() matches a
 * feature to its plot and entity by its index in that order over several passes. Reading changes
 * the storage even through const methods: blocks are merged and pending points go to the file. So
 * nothing may be added while write() runs or pointers from a pass are in use.
 */
#include "tools/sheet_builder.h"

#include "magma/mef_writer.h"
#include "magma/mpv_entities.h"
#include "tools/area_rings.h"
#include "tools/external_sort.h"

#include <shapefil.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_set>

namespace sheetgen {

namespace {

// Widens the box it is given, so passing each result into the next call gathers one extent over
// many shapes; with no points the box comes back as it was.
TmRect<int> boundsOf(const TmPoint<int>* points, std::size_t count, TmRect<int> box = TmRect<int>())
{
    for (std::size_t k = 0; k < count; ++k) {
        const TmPoint<int>& p = points[k];
        box = TmRect<int>(std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y));
    }
    return box;
}

TmRect<int> boundsOf(const std::vector<TmPoint<int>>& points, TmRect<int> box = TmRect<int>())
{
    return boundsOf(points.data(), points.size(), box);
}

// Edges count as inside, so a point on the cut between two cells lies in both, and the cell asked
// about first gets it.
bool inside(const TmRect<int>& outer, const TmRect<int>& inner)
{
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

int shapeType(DataMeaning kind)
{
    return kind == dmIcon ? SHPT_POINT : kind == dmLine ? SHPT_ARC : SHPT_POLYGON;
}

// The source geometry in map units, areas closed as the format wants; forEach(visit) calls
// visit(points, count) per shape.
template <typename ForEach> void writeShapefile(const std::filesystem::path& path, DataMeaning kind, ForEach&& forEach)
{
    SHPHandle shp = SHPCreate(path.string().c_str(), shapeType(kind));
    if (!shp)
        throw std::runtime_error("can't create shapefile " + path.string());
    std::vector<double> xs, ys;
    bool failed = false;
    forEach([&](const TmPoint<int>* points, std::size_t count) {
        // The pass over the shapes can't be stopped from in here, so after a failed write the rest
        // are skipped and the error is thrown once the file is closed.
        if (failed)
            return;
        xs.clear();
        ys.clear();
        for (std::size_t k = 0; k < count; ++k) {
            xs.push_back(points[k].x);
            ys.push_back(points[k].y);
        }
        // A ring of 4 different corners is written as 5 points, ending on its first; one already
        // closed stays as it is. The shape must have at least one point.
        if (kind == dmArea && points[0] != points[count - 1]) {
            xs.push_back(points[0].x);
            ys.push_back(points[0].y);
        }
        SHPObject* object =
            SHPCreateSimpleObject(shapeType(kind), static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
        // The -1 appends a record, so the records follow the order of the visits.
        failed = SHPWriteObject(shp, -1, object) < 0;
        SHPDestroyObject(object);
    });
    SHPClose(shp);
    if (failed)
        throw std::runtime_error("can't write shapefile " + path.string());
}

// Points of a packed category written to its file at a time.
constexpr std::size_t kPackedBlock = 1 << 15;
// Points read from the file of a packed category between two givings back of its pages.
constexpr std::size_t kPointsPerRelease = kScratchBytesPerRelease / sizeof(TmPoint<int>);
// The entities a plot holds at most, and the deepest plot tree of the format.
constexpr std::size_t kMostInAPlot = 65535;
// 15 levels make 2^15 - 1 = 32767 plots, so a plot number fits the 16 bits it gets in the sort and
// in the ids.
constexpr int kDeepest = 15;
// Pages read out of order between two givings back.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kPagesPerRelease = kScratchBytesPerRelease / kPage;
// Features added to a block of their category before the next block (about a megabyte).
constexpr std::size_t kFeatureBlock = 8192;

} // namespace

// Keeps one copy of each different text, so equal texts share one address. Nothing is taken out of
// the pool, so it grows with the number of different texts; the lock lets several threads add at
// once.
template <typename String> const String& Shared<String>::pooled(const String& text)
{
    // Nodes never move: the texts stay where the features point.
    static std::unordered_set<String> pool;
    static std::mutex guard;
    const std::lock_guard lock(guard);
    return *pool.insert(text).first;
}

// Gives the empty text without taking the pool's lock.
template <typename String> const String& Shared<String>::none()
{
    static const String empty;
    return empty;
}

// The members are defined in this source file, so the string types used elsewhere must be
// instantiated here; another type would fail to link.
template class Shared<std::string>;
template class Shared<std::wstring>;

// Pads to three digits and lets longer numbers run on: 7 gives mef007.mef, 1234 gives mef1234.mef.
// The buffer holds up to 8 digits whole.
std::string sheetFileName(int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "mef%03d.mef", number);
    return name;
}

// The order matters twice. An earlier rule wins when the tags fit several, and a value's position
// in its list becomes the feature's model, so moving or inserting a value renumbers those after
// it: river is 0 and ditch 4 among the waterways.
std::vector<CategoryRule> defaultRules()
{
    return {
        {"places",
         dmIcon,
         0,
         {"place"},
         {"city", "town", "village", "suburb", "hamlet", "locality", "neighbourhood"},
         true},
        {"poi",
         dmIcon,
         2,
         {"amenity", "shop", "tourism"},
         {"restaurant", "cafe", "bank", "pharmacy", "hospital", "school", "parking", "fuel", "police", "post_office",
          "place_of_worship", "hotel", "museum", "attraction", "supermarket", "bakery"},
         true},
        {"roads_major",
         dmLine,
         0,
         {"highway"},
         {"motorway", "motorway_link", "trunk", "trunk_link", "primary", "primary_link", "secondary", "secondary_link"},
         false},
        {"roads_minor",
         dmLine,
         2,
         {"highway"},
         {"tertiary", "tertiary_link", "unclassified", "residential", "living_street", "service", "pedestrian", "track",
          "road", "footway", "path", "cycleway", "steps", "bridleway"},
         true},
        {"railways",
         dmLine,
         1,
         {"railway"},
         {"rail", "light_rail", "subway", "tram", "narrow_gauge", "funicular", "monorail"},
         false},
        {"waterways", dmLine, 1, {"waterway"}, {"river", "stream", "canal", "drain", "ditch"}, false},
        {"water", dmArea, 1, {"natural"}, {"water", "wetland", "bay"}, false},
        {"landuse",
         dmArea,
         1,
         {"landuse"},
         {"residential", "commercial", "industrial", "retail", "forest", "meadow", "farmland", "grass", "cemetery"},
         true},
        {"leisure",
         dmArea,
         2,
         {"leisure"},
         {"park", "pitch", "garden", "playground", "sports_centre", "stadium"},
         true},
        {"buildings", dmArea, 3, {"building"}, {}, true},
    };
}

// Gives the index of the first rule of this kind that one of the tags fits, or -1, leaving the
// model alone then. The rules are the outer loop, so their order beats that of the tags: a node
// with amenity=bank and place=town goes to the places, with model 1.
int classify(const std::vector<CategoryRule>& rules, DataMeaning kind, const Tags& tags, std::uint8_t& model)
{
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const CategoryRule& rule = rules[i];
        if (rule.kind != kind)
            continue;
        for (const auto& [key, value] : tags) {
            if (std::find(rule.keys.begin(), rule.keys.end(), key) == rule.keys.end())
                continue;
            const auto listed = std::find(rule.values.begin(), rule.values.end(), value);
            if (listed == rule.values.end() && !rule.anyValue)
                continue;
            const int limit = kind == dmIcon ? 255 : 31;
            // An unlisted value has the position past the end of the list, so it gets the list's
            // length as its model: 3 after a list of three, 0 where the list is empty. Positions
            // over the limit of the kind all share the limit.
            model = static_cast<std::uint8_t>(std::min<long>(listed - rule.values.begin(), limit));
            return static_cast<int>(i);
        }
    }
    return -1;
}

SheetBuilder::SheetBuilder(std::vector<CategoryRule> rules, Classifier classifier)
    : m_rules(std::move(rules)), m_classifier(std::move(classifier))
{
}

int SheetBuilder::classify(DataMeaning kind, const Tags& tags, Feature& feature) const
{
    // A classifier replaces the rules altogether: its answer is final, even when it takes nothing.
    if (m_classifier)
        return m_classifier(kind, tags, feature);
    // The rules set the model, and the feature's value becomes that of the first tag whose key the
    // chosen rule lists.
    const int category = sheetgen::classify(m_rules, kind, tags, feature.model);
    if (category >= 0)
        for (const auto& [key, value] : tags)
            if (std::find(m_rules[static_cast<std::size_t>(category)].keys.begin(),
                          m_rules[static_cast<std::size_t>(category)].keys.end(),
                          key) != m_rules[static_cast<std::size_t>(category)].keys.end()) {
                feature.value = value;
                break;
            }
    return category;
}

// The name alone decides: a rule already there is returned with the kind it has, whatever kind is
// asked for. New rules go at the end, so the indices given out before stay right.
int SheetBuilder::category(const std::string& name, DataMeaning kind)
{
    for (std::size_t i = 0; i < m_rules.size(); ++i)
        if (m_rules[i].name == name)
            return static_cast<int>(i);
    // Having no keys, the new rule fits no tags in classify; features reach it only by its index.
    m_rules.push_back(CategoryRule{name, kind, 0, {}, {}, true});
    return static_cast<int>(m_rules.size()) - 1;
}

// The builder owns the signs from here on, so the pointer is good no longer than the builder.
const Signs* SheetBuilder::keep(Signs signs)
{
    return &m_signs.emplace_back(std::move(signs));
}

// Takes a feature into its category: drops one too small for its kind, cuts one too large and adds
// each piece by calling itself, then packs or stores it. The category must be the index of a rule,
// else at() throws. The nodes matter only for lines and networks; the pieces of an area go on
// without them.
void SheetBuilder::add(int category, Feature feature, std::vector<std::int64_t> nodes)
{
    const CategoryRule& rule = m_rules.at(static_cast<std::size_t>(category));
    const DataMeaning kind = rule.kind;
    const std::size_t least = kind == dmIcon ? 1 : kind == dmLine ? 2 : 3;
    if (feature.pointCount() < least)
        return;
    feature.kind = kind;
    // A shape holds so many points at most: a larger area goes in pieces that meet along cuts
    // across it, a longer line in pieces end to end.
    const auto limit = static_cast<std::size_t>(magma::MefWriter::kMaxPoints);
    if (kind == dmArea && feature.points.size() > limit) {
        std::vector<Ring> pieces = splitRing(feature.points, limit);
        // With a single piece the area goes on whole; adding it again from here would never end.
        if (pieces.size() > 1) {
            // Empties the points before the copies below, so that each copy carries just the other
            // fields and not the whole outline.
            std::vector<TmPoint<int>>().swap(feature.points);
            for (Ring& piece : pieces) {
                Feature part = feature;
                part.points = std::move(piece);
                add(category, std::move(part));
            }
            return;
        }
    }
    if (kind == dmLine && feature.points.size() > limit) {
        const std::vector<TmPoint<int>> points = std::move(feature.points);
        feature.points.clear();
        // Neighbouring pieces share a point so the line has no gap: with a limit of 4, 10 points
        // become 0-3, 3-6 and 6-9. The condition stops before a last piece of one point.
        for (std::size_t first = 0; first + 1 < points.size(); first += limit - 1) {
            const std::size_t last = std::min(first + limit, points.size());
            Feature part = feature;
            part.points.assign(points.begin() + static_cast<std::ptrdiff_t>(first),
                               points.begin() + static_cast<std::ptrdiff_t>(last));
            // The nodes are cut like the points, but only when there is one for each point;
            // otherwise the pieces go on without nodes.
            std::vector<std::int64_t> partNodes;
            if (nodes.size() == points.size())
                partNodes.assign(nodes.begin() + static_cast<std::ptrdiff_t>(first),
                                 nodes.begin() + static_cast<std::ptrdiff_t>(last));
            add(category, std::move(part), std::move(partNodes));
        }
        return;
    }
    if (rule.packed) {
        pack(m_packed[category], feature);
        return;
    }
    // A feature that already has a store is not put into one again.
    if (rule.network && !feature.store)
        store(category).keep(feature, feature.points, nodes);
    // A block is filled up to its capacity and never beyond, so adding doesn't move the features
    // already stored, and growth needs no second copy of a large category.
    std::vector<std::vector<Feature>>& blocks = m_added[category];
    if (blocks.empty() || blocks.back().size() == blocks.back().capacity()) {
        blocks.emplace_back();
        blocks.back().reserve(kFeatureBlock);
    }
    blocks.back().push_back(std::move(feature));
}

// Writes a feature as a head followed by its points, all as TmPoint<int>. The head's x holds the
// model, flags and floors and its y the number of points, which is how a reader finds the next
// head. The name, value and other fields are not kept.
void SheetBuilder::pack(Packed& packed, const Feature& feature)
{
    if (!packed.file) {
        packed.file = std::make_unique<ScratchFile>("the features of a category");
        packed.pending.reserve(kPackedBlock);
    }
    // Model in bits 0-7, flags in 8-15, floors from 16: model 5, flags 1 and floors 3 give 5 + 256
    // + 196608 = 196869. forEachShape takes it apart the same way.
    const unsigned head = feature.model | unsigned(feature.flags) << 8 | unsigned(feature.floors) << 16;
    packed.pending.emplace_back(static_cast<int>(head), static_cast<int>(feature.points.size()));
    packed.pending.insert(packed.pending.end(), feature.points.begin(), feature.points.end());
    // Checked after a whole feature, so a feature larger than the block still goes out in one
    // append.
    if (packed.pending.size() >= kPackedBlock) {
        packed.file->append(packed.pending.data(), packed.pending.size() * sizeof(TmPoint<int>));
        packed.pending.clear();
    }
    // Kept up to date here so that bounds() needs no pass over the file.
    packed.bounds = boundsOf(feature.points, packed.bounds);
    ++packed.count;
}

// Writes out what is pending, then maps the file; count is in points, heads included. The order
// matters, as an append drops the mapping. With nothing pending, a repeated call gives the same
// address, which lets write() hold pointers from one pass through the next.
const TmPoint<int>* SheetBuilder::mapped(Packed& packed, std::size_t& count)
{
    if (!packed.file) {
        count = 0;
        return nullptr;
    }
    if (!packed.pending.empty()) {
        packed.file->append(packed.pending.data(), packed.pending.size() * sizeof(TmPoint<int>));
        packed.pending.clear();
    }
    count = packed.file->size() / sizeof(TmPoint<int>);
    return reinterpret_cast<const TmPoint<int>*>(packed.file->map());
}

// Calls visit(index, shape) for each shape, packed ones first, then those in memory, with one
// running index. A packed shape has a null feature, so visitors must check it before reading a
// name. The points are not copied: they lie in the mapping or with the feature.
template <typename Visit> void SheetBuilder::forEachShape(int category, Visit&& visit) const
{
    std::size_t index = 0;
    if (const auto packed = m_packed.find(category); packed != m_packed.end()) {
        std::size_t size = 0;
        const TmPoint<int>* points = mapped(packed->second, size);
        std::size_t released = 0;
        // Steps over the head and its points: a feature of 4 points takes 5 places.
        for (std::size_t at = 0; at < size; at += static_cast<std::size_t>(points[at].y) + 1) {
            const auto head = static_cast<unsigned>(points[at].x);
            visit(index++, Shape{static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(head >> 8),
                                 static_cast<std::uint16_t>(head >> 16), points + at + 1,
                                 static_cast<std::size_t>(points[at].y), nullptr});
            // The pages read go back now and then: a pass over the file holds little of it.
            if (at - released >= kPointsPerRelease) {
                // Only the pages go; the mapping stays, so pointers kept from earlier visits still
                // work and read their pages in again.
                packed->second.file->release();
                released = at;
            }
        }
        packed->second.file->release();
    }
    for (const Feature& feature : features(category)) {
        const std::span<const TmPoint<int>> points = feature.shape();
        visit(index++, Shape{feature.model, feature.flags, feature.floors, points.data(), points.size(), &feature});
    }
}

// Merges the blocks of a category into its one list, behind what was settled before, so the order
// of adding is kept. The list may move in memory, so pointers to features taken before a later add
// and settle no longer hold.
void SheetBuilder::settle(int category) const
{
    const auto found = m_added.find(category);
    if (found == m_added.end())
        return;
    std::vector<Feature>& features = m_features[category];
    std::size_t added = 0;
    for (const std::vector<Feature>& block : found->second)
        added += block.size();
    features.reserve(features.size() + added);
    for (std::vector<Feature>& block : found->second) {
        std::move(block.begin(), block.end(), std::back_inserter(features));
        // Swapping frees the emptied block at once, so the old blocks and the full list don't both
        // stay to the end.
        std::vector<Feature>().swap(block);
    }
    m_added.erase(found);
}

// Hands the features over without merging them: the settled list as the first block, then the
// added ones in order. The category has none in memory afterwards; packed features stay where they
// are.
std::vector<std::vector<Feature>> SheetBuilder::take(int category)
{
    std::vector<std::vector<Feature>> blocks;
    if (const auto found = m_features.find(category); found != m_features.end()) {
        blocks.push_back(std::move(found->second));
        m_features.erase(found);
    }
    if (const auto found = m_added.find(category); found != m_added.end()) {
        std::move(found->second.begin(), found->second.end(), std::back_inserter(blocks));
        m_added.erase(found);
    }
    return blocks;
}

// Counts in all three places without settling, so it moves no features.
int SheetBuilder::featureCount(int category) const
{
    std::size_t count = 0;
    if (const auto found = m_features.find(category); found != m_features.end())
        count += found->second.size();
    if (const auto found = m_added.find(category); found != m_added.end())
        for (const std::vector<Feature>& block : found->second)
            count += block.size();
    if (const auto packed = m_packed.find(category); packed != m_packed.end())
        count += static_cast<std::size_t>(packed->second.count);
    return static_cast<int>(count);
}

// Destroys the scratch files with their mappings, so pointers into them end here, and the packed
// categories count as empty from now on.
void SheetBuilder::releasePacked()
{
    m_packed.clear();
}

TmRect<int> SheetBuilder::bounds() const
{
    TmRect<int> box;
    const auto take = [&box](const std::vector<Feature>& features) {
        for (const Feature& feature : features) {
            const std::span<const TmPoint<int>> points = feature.shape();
            box = boundsOf(points.data(), points.size(), box);
        }
    };
    for (const auto& [category, features] : m_features)
        take(features);
    for (const auto& [category, blocks] : m_added)
        for (const std::vector<Feature>& block : blocks)
            take(block);
    for (const auto& [category, packed] : m_packed)
        if (packed.count > 0) {
            // Two opposite corners are enough to widen the box by the whole packed category.
            const TmPoint<int> corners[] = {{packed.bounds.x0, packed.bounds.y0}, {packed.bounds.x1, packed.bounds.y1}};
            box = boundsOf(corners, 2, box);
        }
    return box;
}

// An unknown category gives a shared empty list here, while the other overload makes one. Packed
// features are in neither.
const std::vector<Feature>& SheetBuilder::features(int category) const
{
    static const std::vector<Feature> none;
    settle(category);
    const auto found = m_features.find(category);
    return found == m_features.end() ? none : found->second;
}

std::vector<Feature>& SheetBuilder::features(int category)
{
    settle(category);
    return m_features[category];
}

GeometryStore& SheetBuilder::store(int category)
{
    std::unique_ptr<GeometryStore>& store = m_stores[category];
    if (!store)
        store = std::make_unique<GeometryStore>();
    return *store;
}

// The former store is destroyed by the assignment, so whatever still points into it must have been
// moved to the new one or dropped before.
void SheetBuilder::replaceStore(int category, std::unique_ptr<GeometryStore> store)
{
    m_stores[category] = std::move(store);
}

// A number set in the rule wins; otherwise the sheets are numbered from 1 by the order of the
// rules. The result also names the sheet's file.
int SheetBuilder::number(int category) const
{
    const int number = m_rules.at(static_cast<std::size_t>(category)).number;
    return number > 0 ? number : category + 1;
}

// Aims at 256 entities for each leaf on average: 256 need depth 1, 257 need 2, and 1000 need 3,
// whose 4 leaves take 1024. It stops at 10; write() goes deeper when a leaf is too full.
int SheetBuilder::depthFor(std::size_t entities)
{
    int depth = 1;
    while (depth < 10 && entities > (std::size_t(256) << (depth - 1)))
        ++depth;
    return depth;
}

// Gives the deepest plot whose cell holds the box, numbered so that plot p has the children 2p + 1
// and 2p + 2. In an extent of 100 by 40 at depth 3, the point (80, 10) goes right of 50 to plot 2,
// then right of 75 to plot 6. A box across a cut stays in the parent, but a point inside the
// extent always reaches a leaf.
int SheetBuilder::plotFor(const TmRect<int>& extent, int depth, const TmRect<int>& box)
{
    int plot = 0;
    TmRect<int> cell = extent;
    for (int level = 1; level < depth; ++level) {
        // Each level halves the cell across its longer side.
        TmRect<int> low = cell, high = cell;
        if (static_cast<long long>(cell.x1) - cell.x0 >= static_cast<long long>(cell.y1) - cell.y0) {
            // Added as long long, since the sum of two map coordinates can be more than an int
            // holds.
            low.x1 = high.x0 = static_cast<int>((static_cast<long long>(cell.x0) + cell.x1) / 2);
        } else {
            low.y1 = high.y0 = static_cast<int>((static_cast<long long>(cell.y0) + cell.y1) / 2);
        }
        // The low half is asked first, so a point on the cut goes there in every pass. The count
        // of the leaves and the placing in write() must agree on this.
        if (inside(low, box)) {
            plot = 2 * plot + 1;
            cell = low;
        } else if (inside(high, box)) {
            plot = 2 * plot + 2;
            cell = high;
        } else {
            break;
        }
    }
    return plot;
}

// Writes the categories one after another and reports on each. For a category it finds the extent,
// the depth and the floors, sorts the entities by plot, writes the sheet, and only then turns
// places into entity indices for the reports and side files. It throws when a side file fails; the
// sheets finished before stay in the folder.
std::vector<CategoryReport> SheetBuilder::write(const std::filesystem::path& folder, int sheet, bool sideFiles,
                                                Part part) const
{
    std::filesystem::create_directories(folder);
    std::vector<CategoryReport> reports;
    // Gathered first because the passes below settle categories, which takes them out of m_added
    // and would upset a loop over it.
    std::set<int> categories;
    for (const auto& [category, features] : m_features)
        categories.insert(category);
    for (const auto& [category, blocks] : m_added)
        categories.insert(category);
    for (const auto& [category, packed] : m_packed)
        categories.insert(category);
    for (const int category : categories) {
        const std::size_t count = static_cast<std::size_t>(featureCount(category));
        const CategoryRule& rule = m_rules[static_cast<std::size_t>(category)];
        if (count == 0 || (part == Part::packed && !rule.packed) || (part == Part::unpacked && rule.packed))
            continue;
        CategoryReport report;
        report.category = number(category);
        report.name = rule.name;
        report.kind = rule.kind;
        const int floors = std::clamp(rule.floorCount, 1, 15);
        // Each floor needs a level of its own, so 1000 features with 5 floors get depth 5 and not
        // 3.
        report.depth = std::max(depthFor(count), floors);
        report.sheetFile = folder / sheetFileName(report.category);
        if (sideFiles)
            report.shapeFile = folder / (rule.name + ".shp");

        TmRect<int> extent;
        forEachShape(category, [&extent](std::size_t, const Shape& shape) {
            extent = boundsOf(shape.points, shape.count, extent);
        });
        // A plot holds so many entities at most: where the features crowd (the buildings of a
        // large city), the tree goes deeper until no leaf holds more, as deep as the format goes.
        if (count > kMostInAPlot && report.depth < kDeepest) {
            // One counter for each of the 16384 leaves of the deepest tree. A single pass fills
            // them, and the shallower depths are summed from them without reading the shapes
            // again.
            std::vector<std::uint32_t> inLeaf(std::size_t(1) << (kDeepest - 1), 0);
            // The leaves are the last plots of the tree, from 16383 on; taking this off turns a
            // plot into a place in inLeaf.
            const int firstLeaf = (1 << (kDeepest - 1)) - 1;
            forEachShape(category, [&](std::size_t, const Shape& shape) {
                const TmRect<int> bounds = boundsOf(shape.points, shape.count);
                // A box of no size, so the feature always lands in a leaf; its full bounds could
                // get stuck at a cut higher up.
                const TmRect<int> centre(bounds.ctx(), bounds.cty(), bounds.ctx(), bounds.cty());
                ++inLeaf[static_cast<std::size_t>(plotFor(extent, kDeepest, centre) - firstLeaf)];
            });
            // Leaves of a level are the sums of pairs of leaves of the level below.
            std::vector<std::vector<std::uint32_t>> levels{inLeaf};
            while (levels.back().size() > 1) {
                const std::vector<std::uint32_t>& below = levels.back();
                std::vector<std::uint32_t> above(below.size() / 2);
                for (std::size_t i = 0; i < above.size(); ++i)
                    above[i] = below[2 * i] + below[2 * i + 1];
                // The reference below points into levels and may not hold once this grows it, so
                // the sums must be complete by now.
                levels.push_back(std::move(above));
            }
            const auto most = [&levels](int depth) {
                // The deepest level comes first: depth 15 is at 0 and depth 1 at 14.
                const std::vector<std::uint32_t>& level = levels[static_cast<std::size_t>(kDeepest - depth)];
                return *std::max_element(level.begin(), level.end());
            };
            while (report.depth < kDeepest && most(report.depth) > kMostInAPlot)
                ++report.depth;
        }
        magma::MefWriter writer(rule.kind, report.depth, 0);
        // The loader descends each path of the plot tree to its first plot of the requested
        // floor and reads no deeper: the leaves carry the category's floor, each level above
        // them the next floor up (higher levels stay absent), and an entity goes to the plot of
        // each of its floors that holds the centre of its bounds.
        for (int plot = 0; plot < writer.plotCount(); ++plot) {
            // Counts the levels between the plot and the leaves. At depth 3 plot 0 is 2 above
            // them, plot 2 is 1 and plot 5 is 0; with 2 floors from floor 1, the leaves get 1, the
            // level above 2, and plot 0 gets 15, which marks it absent.
            const int above = report.depth - std::bit_width(static_cast<unsigned>(plot) + 1);
            writer.setFloor(plot, above < floors && rule.floor + above <= 14 ? rule.floor + above : 15);
        }
        // Where each feature went: its plot and its place among that plot's entities, turned into
        // its entity's index once the sheet is written (so are the places of the copies).
        report.placement.reserve(count);
        std::vector<int> perPlot(static_cast<std::size_t>(writer.plotCount()), 0);
        // The entities by plot, in the order added within each (sorted in blocks in a temporary
        // file when there are many); the sheet is then written plot after plot, so that only one
        // plot's entities are copied at a time.
        struct Entity {
            // Only the address is sorted, not the points, so the mapping or the list they lie in
            // must stay put until the last entity is written.
            const TmPoint<int>* points;
            std::uint32_t order;
            std::uint32_t count;
            std::uint8_t model;
            std::uint8_t flags;
            std::uint16_t plot;
        };
        const auto byPlot = [](const Entity& a, const Entity& b) {
            return a.plot != b.plot ? a.plot < b.plot : a.order < b.order;
        };
        ExternalSort<Entity, decltype(byPlot)> entities("the entities of a sheet", std::size_t(32) << 20, byPlot);
        std::uint32_t order = 0;
        forEachShape(category, [&](std::size_t i, const Shape& shape) {
            const TmRect<int> bounds = boundsOf(shape.points, shape.count);
            const TmPoint<int> centre(bounds.ctx(), bounds.cty());
            // The first floor is taken by every shape and its bit isn't looked at; a higher floor
            // k only when bit k is set. Floors of binary 101 with 3 floors give entities on floors
            // 0 and 2 above the rule's own.
            for (int k = 0; k < floors; ++k) {
                if (k > 0 && !((shape.floors >> k) & 1))
                    continue;
                // In a tree k levels shorter the same centre ends in the leaf's ancestor k levels
                // up, the level that was given floor k above.
                const int plot = plotFor(extent, report.depth - k, TmRect<int>(centre.x, centre.y, centre.x, centre.y));
                entities.add({shape.points, order++, static_cast<std::uint32_t>(shape.count), shape.model, shape.flags,
                              static_cast<std::uint16_t>(plot)});
                // The place is a running count within the plot. It matches the order in the sheet
                // because the sort keeps the order of adding among entities of one plot.
                const int place = perPlot[static_cast<std::size_t>(plot)]++;
                if (k == 0) {
                    report.placement.emplace_back(plot, place);
                    report.points += static_cast<int>(shape.count);
                } else {
                    // The plot is final, but the last field is still a place; it becomes an entity
                    // index after the sheet is written.
                    report.copies.push_back({static_cast<int>(i), rule.floor + k, plot, place});
                }
            }
        });
        {
            // The pages read since they were last given back: the plots read the entities out of
            // the order of the file, a page or two for each.
            std::size_t pages = 0;
            // No plot is open yet, so the first entity opens one without closing another.
            int plot = -1;
            const auto endPlot = [&] {
                writer.endPlot();
                if (pages >= kPagesPerRelease) {
                    if (const auto packed = m_packed.find(category); packed != m_packed.end() && packed->second.file)
                        packed->second.file->release();
                    if (const auto store = m_stores.find(category); store != m_stores.end() && store->second)
                        store->second->release();
                    pages = 0;
                }
            };
            entities.forEach([&](const Entity& entity) {
                if (entity.plot != plot) {
                    if (plot >= 0)
                        endPlot();
                    plot = entity.plot;
                    writer.beginPlot(plot);
                }
                writer.addEntity(entity.model, entity.flags, entity.points, static_cast<int>(entity.count));
                // An estimate on the high side: the full pages of the points and 2 for the partly
                // used ones at both ends. 1000 points of 8 bytes count as 1 + 2 = 3.
                pages += entity.count * sizeof(TmPoint<int>) / kPage + 2;
            });
            // The loop closes a plot only when the next one begins, so the last is closed here,
            // and none when there were no entities.
            if (plot >= 0)
                endPlot();
        }
        // Filled by the writer: for a plot and a place in it, the index the entity got in the
        // sheet, negative when it has none.
        std::vector<std::vector<int>> indexes;
        writer.write(filedriver::FilePath(report.sheetFile.wstring()), &indexes);
        for (CategoryReport::Copy& copy : report.copies)
            copy.entity = indexes[static_cast<std::size_t>(copy.plot)][static_cast<std::size_t>(copy.entity)];

        magma::MpvEntities names;
        forEachShape(category, [&](std::size_t i, const Shape& feature) {
            // References into the report, so setting entity replaces the place by the final index.
            // The shapes come in the same order as when the placement was filled, so i finds the
            // right entry.
            auto& [plot, entity] = report.placement[i];
            entity = indexes[static_cast<std::size_t>(plot)][static_cast<std::size_t>(entity)];
            // The sheet has no entity for this feature: the placement keeps the negative index,
            // and the feature is neither counted nor named.
            if (entity < 0)
                return;
            ++report.entities;
            // Packed features have no Feature behind them and so give no names.
            if (!sideFiles || !feature.feature || feature.feature->name.empty())
                return;
            magma::MpvData shape;
            shape.type = rule.kind;
            shape.points = const_cast<TmPoint<int>*>(feature.points);
            shape.count = static_cast<int>(feature.count);
            TmPoint<int> at = shape.goodPoint();
            magma::MpvData text;
            text.ids = MpvIdsEx(MpvIds(static_cast<std::uint16_t>(report.category), static_cast<std::uint16_t>(sheet),
                                       static_cast<std::uint16_t>(plot), static_cast<std::uint16_t>(entity)),
                                0, 0);
            text.type = dmText;
            text.points = &at;
            text.count = 1;
            text.text = feature.feature->name.c_str();
            names.addEntity(text, false);
        });
        if (sideFiles) {
            names.sort();
            if (!names.writeToCSV(filedriver::FilePath((folder / (rule.name + ".names.csv")).wstring())))
                throw std::runtime_error("can't write the names of " + rule.name);
            writeShapefile(report.shapeFile, rule.kind, [&](auto&& visit) {
                // Writes the features without an entity too, so record i of the shapefile belongs
                // to placement[i].
                forEachShape(category, [&](std::size_t, const Shape& shape) { visit(shape.points, shape.count); });
            });
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace sheetgen
