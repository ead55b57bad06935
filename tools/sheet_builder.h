#pragma once

// Builds the sheet files of one map sheet from real geometry. Features (an icon, a line or an
// area with a model, flags and a name) are sorted into categories by rules; each category
// becomes one ".mef" file whose leaf plots carry the category's floor (zoom band), with the
// entities spread over the leaves of a binary tree of plots that halves the sheet's extent
// level by level.
// A category's sheet file is "mefNNN.mef", NNN its category number, as the atlas expects it.
// Beside each sheet file the builder can write the names of its entities as text entities of an
// entity file ("<category>.names.csv", identifiers of the named entities) and the same source
// geometry as a shapefile ("<category>.shp"), for comparing readers on the same points.

#include "common/data_meaning.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "tools/coastline.h"
#include "tools/geometry_store.h"
#include "tools/scratch_file.h"
#include "tools/settlements.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sheetgen {

// The signposts of a link road: where it leads, "destination" and "destination:ref" (entries
// parted by ';').
struct Signs {
    std::wstring destination;
    std::wstring destinationRef;
};

// A text that many features carry (a street's name on each of its pieces, a tag value): kept once
// in a pool for the life of the process, which holds few texts against many features, and carried
// as a pointer into it.
template <typename String> class Shared {
public:
    Shared() = default;
    Shared(const String& text) : m_text(text.empty() ? nullptr : &pooled(text)) {}
    Shared(const typename String::value_type* text) : Shared(String(text)) {}
    const String& str() const { return m_text ? *m_text : none(); }
    operator const String&() const { return str(); }
    bool empty() const { return !m_text; }
    const typename String::value_type* c_str() const { return str().c_str(); }
    bool operator==(const Shared& other) const { return m_text == other.m_text; }

private:
    static const String& pooled(const String& text);
    static const String& none();
    const String* m_text = nullptr;
};

struct Feature {
    DataMeaning kind = dmNone;
    std::uint8_t model = 0;
    std::uint8_t flags = 0;
    // The floors of its category that show it, bit k for the k-th floor above the category's
    // own (bit 0, the full detail, is always taken).
    std::uint16_t floors = 1;
    std::vector<TmPoint<int>> points;
    Shared<std::wstring> name;
    // Where it came from: the source's object id, its reference number (roads) and the tag
    // value that classified it.
    std::int64_t sourceId = 0;
    Shared<std::wstring> ref;
    Shared<std::string> value;
    // The settlement it lies in (named roads), empty when none.
    Shared<std::wstring> area;
    // Link roads: their signposts, shared by the pieces of a road and kept by the builder (see
    // SheetBuilder::keep); none for other roads.
    const Signs* signs = nullptr;

    // Its points, wherever they are kept: in points, or in the store of its category once added
    // (the lines of a network, see GeometryStore); and the source's node ids of its points, which
    // only the lines of a network keep.
    std::span<const TmPoint<int>> shape() const;
    std::span<const std::int64_t> nodeIds() const;
    std::size_t pointCount() const;
    // Where the store keeps them; no store while they are in points and nodes.
    const GeometryStore* store = nullptr;
    std::uint64_t stored = 0;
};

using Tags = std::vector<std::pair<std::string, std::string>>;

// Which features a category takes: those whose tag key is one of keys (and, when values is not
// empty, whose value is one of them). The model is the value's place in values, or 0.
struct CategoryRule {
    std::string name;
    DataMeaning kind = dmNone;
    int floor = 0;
    std::vector<std::string> keys;
    std::vector<std::string> values;
    // Values not in the list still match, with the model after the listed ones.
    bool anyValue = false;
    // The category number in the map; 0 takes the rule's place in the list plus one.
    int number = 0;
    // How many floors the category's sheet file has: floor + k lies k levels above the leaves.
    int floorCount = 1;
    // Lines of a network (roads): their features keep the node ids of their points, so that they
    // can be cut at the nodes they share, and keep both in the category's store (GeometryStore).
    bool network = false;
    // Features only drawn (no table reads their names or ids): they keep their model, flags,
    // floors and points alone, packed close, and features() lists none of them.
    bool packed = false;
};

// The sheet file name of a category number: "mef" and three digits.
std::string sheetFileName(int number);

// The categories the builder makes from OpenStreetMap tags when it is given no others.
std::vector<CategoryRule> defaultRules();

// The first category a feature of that kind with these tags falls into, or -1; sets its model.
int classify(const std::vector<CategoryRule>& rules, DataMeaning kind, const Tags& tags, std::uint8_t& model);

// Sorts a source object into a category: its rule index or -1; fills the feature's model and
// value (and may fill its floors).
using Classifier = std::function<int(DataMeaning kind, const Tags& tags, Feature& feature)>;

// What was written for one category.
struct CategoryReport {
    int category = 0;
    std::string name;
    DataMeaning kind = dmNone;
    int depth = 0;
    // Entities at the full detail, one per feature: a feature is never split, its entity goes
    // whole to the plot that holds the centre of its bounds. The sheet file holds more entities
    // than that: the copies below, one per wider floor that shows the feature's model.
    int entities = 0;
    int points = 0;
    std::filesystem::path sheetFile;
    std::filesystem::path shapeFile;
    // Per feature in the order added: its plot and entity index (-1 when it was left out).
    std::vector<std::pair<int, int>> placement;
    // Copies of features in the wider floors: feature, floor, plot and entity index.
    struct Copy {
        int feature = 0;
        int floor = 0;
        int plot = 0;
        int entity = 0;
    };
    std::vector<Copy> copies;
};

class SheetBuilder {
public:
    explicit SheetBuilder(std::vector<CategoryRule> rules, Classifier classifier = {});

    const std::vector<CategoryRule>& rules() const { return m_rules; }
    // The category of a source object (through the classifier, else the rules), or -1.
    int classify(DataMeaning kind, const Tags& tags, Feature& feature) const;
    // The index of the category of that name, added with the given kind when missing.
    int category(const std::string& name, DataMeaning kind);
    // nodes: the source's node ids of its points (one per point), which the lines of a network
    // keep.
    void add(int category, Feature feature, std::vector<std::int64_t> nodes = {});
    // Keeps signposts for the features that share them, as long as the builder lives.
    const Signs* keep(Signs signs);
    int featureCount(int category) const;
    // Takes the features of a category that is not packed, in the order added, as blocks that
    // can be let go one after another (the category is then empty).
    std::vector<std::vector<Feature>> take(int category);
    // The features of a category that is not packed.
    const std::vector<Feature>& features(int category) const;
    std::vector<Feature>& features(int category);
    // The store of the points of a network category, made when first asked for; a new one may
    // take its place (then the old one and what it kept are gone).
    GeometryStore& store(int category);
    void replaceStore(int category, std::unique_ptr<GeometryStore> store);
    // The category number of a rule index.
    int number(int category) const;
    // The bounds of the points of every feature added.
    TmRect<int> bounds() const;
    // Lets go of the features of the packed categories, which nothing but their sheet files
    // needs: once written, they can go (a later write leaves those categories out).
    void releasePacked();

    // Which categories a write takes: all, the packed ones alone, or the others.
    enum class Part { all, packed, unpacked };
    // Writes every non-empty category (of the part) into the folder; sheet is the sheet index
    // given to the names' identifiers. Without side files only the sheet files are written.
    // Throws velm::exception or std::runtime_error on write failures.
    std::vector<CategoryReport> write(const std::filesystem::path& folder, int sheet, bool sideFiles = true,
                                      Part part = Part::all) const;

    // Depth of the plot tree for that many entities: about 256 entities per leaf, 1 to 10 levels.
    static int depthFor(std::size_t entities);
    // The plot of a tree of that depth over the extent that holds the whole rectangle deepest.
    static int plotFor(const TmRect<int>& extent, int depth, const TmRect<int>& box);

private:
    // What the sheet file takes of a feature.
    struct Shape {
        std::uint8_t model = 0;
        std::uint8_t flags = 0;
        std::uint16_t floors = 1;
        const TmPoint<int>* points = nullptr;
        std::size_t count = 0;
        // The feature itself, when its category is not packed.
        const Feature* feature = nullptr;
    };
    // The features of a packed category, per feature a head (model, flags and floors; the number
    // of points) and its points, kept in a temporary file a block at a time rather than in memory.
    struct Packed {
        std::unique_ptr<ScratchFile> file;
        std::vector<TmPoint<int>> pending;
        int count = 0;
        TmRect<int> bounds;
    };
    void pack(Packed& packed, const Feature& feature);
    // The heads and points of a packed category, mapped; count is the number of points.
    static const TmPoint<int>* mapped(Packed& packed, std::size_t& count);
    // Calls visit(index, shape) for each feature of the category in the order added.
    template <typename Visit> void forEachShape(int category, Visit&& visit) const;

    std::vector<CategoryRule> m_rules;
    Classifier m_classifier;
    // Moves the features of the category added since into its list.
    void settle(int category) const;

    // Features are added into blocks that never move (a list that doubles would hold its old
    // copy and the new one at once) and put in their category's list when it is first asked for.
    // The blocks are large: once emptied, their whole pages go back to the system, where small
    // ones would leave holes among the texts and points allocated between them.
    mutable std::map<int, std::vector<std::vector<Feature>>> m_added;
    mutable std::map<int, std::vector<Feature>> m_features;
    mutable std::map<int, Packed> m_packed;
    std::map<int, std::unique_ptr<GeometryStore>> m_stores;
    std::deque<Signs> m_signs;
};

// The coastline ways of an extract and the box it covers (the one its header declares, else the
// extent of its nodes).
struct Coastline {
    std::vector<CoastlineWay> ways;
    TmRect<int> box;
    // Whether the box is the one the header declares.
    bool declared = false;
    // The extent of the extract's nodes.
    TmRect<int> extent;
};

// A house number of an address node or building outline, where it stands, its street and the
// town the address names ("addr:city", else "addr:place"; empty when it names none).
struct HouseNumber {
    TmPoint<int> at;
    std::wstring number;
    std::wstring street;
    std::wstring town;
};

// A postcode where an object that carries it stands ("addr:postcode"), or inside a postcode
// area ("boundary=postal_code"); upper case without spaces, as the postcode tables hold it.
struct Postcode {
    std::wstring code;
    TmPoint<int> at;
};

// What the OpenStreetMap reader made of relations and areas besides features: areas of
// multipolygons (one per outer ring), multipolygons skipped because their rings do not close,
// points of interest placed inside areas; the house numbers of the extract and its barriers.
struct OsmDetails {
    std::size_t multipolygonAreas = 0;
    std::size_t brokenMultipolygons = 0;
    std::size_t areaPoints = 0;
    std::vector<HouseNumber> houseNumbers;
    // Nodes whose barrier stops motor vehicles (roads are cut there).
    std::vector<std::int64_t> barriers;
    // Towns as areas and as place nodes.
    std::vector<Settlement> settlements;
    std::vector<Postcode> postcodes;
};

// Readers of real data into a builder; both give the number of features taken. With a coastline
// the OpenStreetMap reader also gathers the extract's coastline ways and box into it.
std::size_t readOsm(const std::filesystem::path& file, SheetBuilder& builder, Coastline* coastline = nullptr,
                    OsmDetails* details = nullptr);
// The date of the data that an extract's header gives ("2016-03-05"), or empty.
std::string extractDate(const std::filesystem::path& file);
// A shapefile's shapes go into the category named like the file (added when missing); its names
// come from a "name" or "NAME" column when there is one. Coordinates are degrees.
std::size_t readShapefile(const std::filesystem::path& file, SheetBuilder& builder);

} // namespace sheetgen
