#include "tools/atlas_builder/atlas_builder.h"

#include "atlas/id_map_generator.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/filedriver/velm_archive.h"
#include "common/log_file.h"
#include "common/number.h"
#include "common/tokenizer.h"
#include "common/unicode.h"
#include "common/xpath_node.h"
#include "magma/category_set.h"
#include "tests/tools/tcb_writer.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_deps/hcb2tcb.h"
#include "tie_deps/lookup.h"
#include "tie_driver/tth/tth_file_create.h"
#include "tie_driver/ttr/driver_ttr.h"
#include "tools/sheet_builder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <tuple>

namespace atlasgen {

namespace fs = std::filesystem;

namespace {

// Flag bit of lines and areas that have a table row (icons always have one).
constexpr std::uint8_t kHasRows = 0x08;
constexpr const char* kCodeBook = "names";
// The category and model of lakes and the sea.
constexpr int kWaterAreas = 12;
constexpr std::uint8_t kSeaModel = 0;
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// Where an entity of a row lies: its plot and index, and whether the plot is a leaf.
struct Spot {
    std::uint16_t plot = 0;
    std::uint16_t index = 0;
    bool leaf = true;
};

// One row of a table: the entities that show it and the texts of the source object.
struct Row {
    std::vector<Spot> spots;
    std::wstring name;
    std::wstring ref;
    std::wstring kind;
    std::int64_t id = 0;
};

struct Table {
    const MapCategory* category = nullptr;
    std::vector<Row> rows;
};

// A code-book symbol as XML text; spaces become references, so that a symbol of white space
// survives the parser.
std::string xmlSymbol(const std::wstring& text)
{
    std::string out;
    for (const char c : velm::unicode::toUtf8(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case ' ':
            out += "&#32;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void writeFile(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw std::runtime_error("can't write " + file.string());
}

// The shared code book of the tables' texts: made for their corpus, written as an XML Huffman
// code book and turned into the ".tcb" file by the system's converter.
void writeCodeBook(const fs::path& folder, const std::vector<Table>& tables)
{
    std::vector<std::wstring> corpus;
    for (const Table& table : tables)
        for (const Row& row : table.rows)
            for (const std::wstring* text : {&row.name, &row.ref, &row.kind})
                if (!text->empty())
                    corpus.push_back(*text);
    if (corpus.empty())
        corpus.push_back(L"a");
    const orbisk::test::tie::CodeBook book = orbisk::test::tie::codeBookFor(corpus, 20, 64);
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<codebook><version>1</version><bits>" +
                      std::to_string(book.maxLength) + "</bits>\n";
    for (unsigned length = book.maxLength; length >= 1; --length) {
        xml += "<length>";
        for (const orbisk::test::tie::CodeBookSymbol& symbol : book.symbols)
            if (symbol.length == length)
                xml += symbol.text.empty() ? "<separator/>" : "<sym>" + xmlSymbol(symbol.text) + "</sym>";
        xml += "</length>\n";
    }
    xml += "</codebook>\n";
    const fs::path source = folder / (std::string(kCodeBook) + ".hcb.xml");
    writeFile(source, xml);
    tie_deps::Hcb2Tcb::convert(source.wstring(), (folder / (std::string(kCodeBook) + ".tcb")).wstring());
    fs::remove(source);
}

tie::attrInfo column(const std::string& name, tie::aType type, const std::string& coding = "")
{
    tie::attrInfo attr(name, type);
    if (type == tie::_wstring)
        attr.setLength(0);
    attr.setNotNull(true);
    attr.setCoding(coding);
    return attr;
}

bool isStreets(const Table& table)
{
    return table.category->number == 1;
}

// The packed table of one category: ROWNO (the row number the identifier tables give), NAME,
// STR_NUMBER (roads), KIND and the source's ID, with a word index over NAME and a hashed one
// over ID.
void writeTable(tie::base& db, const Table& table)
{
    const std::string& name = table.category->table;
    tie::attrInfo rowNo = column("ROWNO", tie::_uint);
    rowNo.setUnique(true);
    std::vector<tie::attrInfo> columns{rowNo, column("NAME", tie::_wstring, kCodeBook)};
    if (isStreets(table))
        columns.push_back(column("STR_NUMBER", tie::_wstring, kCodeBook));
    columns.push_back(column("KIND", tie::_wstring, kCodeBook));
    columns.push_back(column("ID", tie::_longlong));
    db.createRelation("ttr", name, columns, table.category->caption.c_str());

    std::vector<tie::projItem> inputs;
    for (const tie::attrInfo& attr : columns)
        inputs.emplace_back(tie::reference(name, attr.name()));
    std::vector<tie::atom> values;
    values.reserve(table.rows.size() * columns.size());
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const Row& row = table.rows[i];
        values.emplace_back(static_cast<int>(i), tie::_uint);
        values.emplace_back(row.name);
        if (isStreets(table))
            values.emplace_back(row.ref);
        values.emplace_back(row.kind);
        values.emplace_back(static_cast<long long>(row.id), tie::_longlong);
    }
    tie::query insert(
        &db, tie::scheme(tie::_insert, {tie::relItem(name)}, {}, inputs, tie::predItem(tie::trueNode()), tie::_cross));
    if (!insert.exec())
        throw std::runtime_error("can't fill the table " + name);
    if (!values.empty())
        insert.inputArray(values);
    insert.free(true, true);
    db.createIndex(name + "_NAME", name, {"NAME"}, ",,op=words");
    db.createIndex(name + "_ID", name, {"ID"}, "");
}

constexpr std::uint8_t kU16 = 4;
constexpr std::uint8_t kU32 = 8;

// A lookup-table file over integer keys and values; each entry one key and one value tuple.
void writeLookupTable(const fs::path& file, const std::vector<std::uint8_t>& keyTypes,
                      const std::vector<std::uint8_t>& valueTypes,
                      const std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>>& entries)
{
    using tie_engine::TthFileIntCreate;
    std::vector<tie_engine::Tth::Info> columns;
    for (std::size_t i = 0; i < keyTypes.size(); ++i)
        columns.push_back(TthFileIntCreate::column("k" + std::to_string(i), tie_engine::tthColType(keyTypes[i]), true));
    for (std::size_t i = 0; i < valueTypes.size(); ++i)
        columns.push_back(
            TthFileIntCreate::column("v" + std::to_string(i), tie_engine::tthColType(valueTypes[i]), false));
    TthFileIntCreate::writeFile(file.wstring(), columns, entries);
}

// Map entity to row and row to map entities: roads (category 1) through "tie_3_" tables keyed
// by plot and index alone, the other categories through "tie_2_" tables with their category.
// Entities of leaf plots go through the tables of the upper half, the copies in the wider floors
// above them through the "z" tables.
void writeIdentifierTables(const fs::path& folder, const std::vector<Table>& tables)
{
    using Entries = std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>>;
    Entries roadM2d, roadZoomM2d, roadD2m, otherM2d, otherZoomM2d, otherD2m;
    for (const Table& table : tables) {
        const auto category = static_cast<std::uint32_t>(table.category->number);
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            const auto r = static_cast<std::uint32_t>(i);
            for (const Spot& spot : table.rows[i].spots) {
                if (isStreets(table)) {
                    (spot.leaf ? roadM2d : roadZoomM2d).push_back({{spot.plot, spot.index}, {r}});
                    roadD2m.push_back({{r}, {spot.plot, spot.index}});
                } else {
                    (spot.leaf ? otherM2d : otherZoomM2d).push_back({{category, spot.plot, spot.index}, {r}});
                    otherD2m.push_back({{r, category}, {spot.plot, spot.index}});
                }
            }
        }
    }
    // The atlas finds a sheet's identifier tables by "tie_2_": it is written even when empty.
    writeLookupTable(folder / "tie_2_m2d.tth", {kU16, kU16, kU16}, {kU32}, otherM2d);
    writeLookupTable(folder / "tie_2_d2m.tth", {kU32, kU16}, {kU16, kU16}, otherD2m);
    if (!otherZoomM2d.empty())
        writeLookupTable(folder / "tie_2z_m2d.tth", {kU16, kU16, kU16}, {kU32}, otherZoomM2d);
    if (!roadD2m.empty()) {
        writeLookupTable(folder / "tie_3_m2d.tth", {kU16, kU16}, {kU32}, roadM2d);
        writeLookupTable(folder / "tie_3z_m2d.tth", {kU16, kU16}, {kU32}, roadZoomM2d);
        writeLookupTable(folder / "tie_3_d2m.tth", {kU32}, {kU16, kU16}, roadD2m);
    }
}

beacon::XPathNode add(beacon::XPathNode& parent, const wchar_t* name, const std::wstring& text = {})
{
    beacon::XPathNode child = parent.addChild(name);
    if (!text.empty())
        child.setValue(text);
    return child;
}

void save(const beacon::XPathNode& document, const fs::path& file)
{
    if (!document.saveDocument(file.wstring().c_str()))
        throw std::runtime_error("can't write " + file.string());
}

// One table per category with rows: searched by NAME ("D"), looked up by ROWNO for names ("L"),
// information ("I") and map labels ("T"), KIND the subtype.
void writeDbsConfig(const fs::path& file, const std::vector<Table>& tables)
{
    beacon::XPathNode document(L"dbs_config", beacon::XPathNode::NewDocument);
    beacon::XPathNode root = document.evaluate(L"/dbs_config").at(0);
    beacon::XPathNode search = add(root, L"dbsearch");
    const auto column = [](beacon::XPathNode& table, const wchar_t* name, const wchar_t* caption,
                           std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> roles,
                           const wchar_t* type) {
        beacon::XPathNode c = add(table, L"table_column");
        add(c, L"name", name);
        if (*caption)
            add(c, L"user_name", caption);
        for (const auto& [role, purpose] : roles)
            add(c, role, purpose);
        add(c, L"column_type", type);
        return c;
    };
    // The label texts ("T") of road pieces in the wider floors are asked for under the category
    // of zoomed streets; they are rows of the same streets table.
    const auto lookupTable = [&](const Table& t, const std::wstring& number,
                                 std::initializer_list<const wchar_t*> purposes) {
        const MapCategory& c = *t.category;
        beacon::XPathNode table = add(search, L"db_table");
        add(table, L"name", velm::unicode::fromUtf8(c.table));
        add(table, L"id", number);
        add(table, L"user_name", c.caption);
        add(table, L"group", L"Map");
        add(table, L"resultsgroup", c.caption);
        for (const wchar_t* purpose : purposes)
            add(table, L"purpose", purpose);
        column(table, L"NAME", L"Name",
               {{L"input", L"D"}, {L"output", L"D"}, {L"output", L"L"}, {L"output", L"I"}, {L"output", L"T"}},
               L"wchar");
        if (isStreets(t))
            column(table, L"STR_NUMBER", L"Number",
                   {{L"output", L"D"}, {L"output", L"L"}, {L"output", L"I"}, {L"output", L"T"}}, L"wchar");
        beacon::XPathNode kind = column(table, L"KIND", L"Type", {{L"output", L"D"}, {L"output", L"I"}}, L"wchar");
        add(kind, L"subtype", L"1");
        beacon::XPathNode row = column(
            table, L"ROWNO", L"", {{L"input", L"L"}, {L"input", L"I"}, {L"input", L"T"}, {L"output", L"D"}}, L"uint");
        add(row, L"visible", L"0");
        add(row, L"binding", L"1");
        beacon::XPathNode source = column(table, L"ID", L"", {{L"output", L"D"}}, L"int");
        add(source, L"visible", L"0");
    };
    for (const Table& t : tables) {
        lookupTable(t, std::to_wstring(t.category->number), {L"D", L"L", L"I", L"T"});
        if (isStreets(t))
            lookupTable(t, std::to_wstring(tie_deps::Lookup::zoomStreetId()), {L"T"});
    }
    add(root, L"table_data");
    save(document, file);
}

void writeDescription(const fs::path& file, const AtlasReport& report, const std::wstring& caption,
                      const std::vector<std::pair<std::string, fs::path>>& items)
{
    beacon::XPathNode document(L"atlas_description", beacon::XPathNode::NewDocument);
    beacon::XPathNode root = document.evaluate(L"/atlas_description").at(0);
    beacon::XPathNode atlas = add(root, L"atlas");
    beacon::XPathNode earth = add(atlas, L"sheet");
    add(earth, L"id", L"earth");
    add(earth, L"caption", L"Earth");
    add(earth, L"level", L"earth");
    beacon::XPathNode sheet = add(earth, L"sheet");
    add(sheet, L"id", velm::unicode::fromUtf8(report.sheetId));
    add(sheet, L"caption", caption);
    add(sheet, L"level", L"country");
    add(sheet, L"data_path", velm::unicode::fromUtf8(report.sheetFolder.string() + "/"));
    beacon::XPathNode app = add(root, L"app");
    // Files of the atlas are named relative to it; folders elsewhere stay as they are.
    for (const auto& [key, path] : items)
        add(app, velm::unicode::fromUtf8(key).c_str(),
            (path.is_absolute() ? L"" : L"__APPPATH__") + velm::unicode::fromUtf8(path.generic_string()));
    save(document, file);
}

TmRect<int> boundsOf(const sheetgen::SheetBuilder& builder)
{
    TmRect<int> box;
    for (std::size_t r = 0; r < builder.rules().size(); ++r)
        for (const sheetgen::Feature& feature : builder.features(static_cast<int>(r)))
            for (const TmPoint<int>& p : feature.points)
                box = TmRect<int>(std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
                                  std::max(box.y1, p.y));
    return box;
}

std::string tag(const sheetgen::Tags& tags, const char* key)
{
    for (const auto& [k, v] : tags)
        if (k == key)
            return v;
    return {};
}

bool oneOf(const std::string& value, std::initializer_list<const char*> values)
{
    return std::any_of(values.begin(), values.end(), [&](const char* v) { return value == v; });
}

struct ValueModel {
    const char* value;
    int model;
};

template <std::size_t N> int modelOf(const ValueModel (&table)[N], const std::string& value, int otherwise)
{
    for (const ValueModel& row : table)
        if (value == row.value)
            return row.model;
    return otherwise;
}

// The category number and model of a source object by its tags, following the category table
// of the map document; -1 when the map shows no such object.
int classifyTags(DataMeaning kind, const sheetgen::Tags& tags, int& model, std::string& value)
{
    model = 0;
    if (kind == dmIcon) {
        if (!(value = tag(tags, "place")).empty()) {
            if (oneOf(value, {"city", "town", "village"}))
                model = value == "city" ? 0 : value == "town" ? 1 : 2;
            else if (oneOf(value, {"suburb", "quarter", "neighbourhood"}))
                model = 3;
            else if (oneOf(value, {"hamlet", "locality", "isolated_dwelling"}))
                model = 4;
            else
                return -1;
            return 40;
        }
        const std::string amenity = tag(tags, "amenity"), shop = tag(tags, "shop"), tourism = tag(tags, "tourism");
        if (amenity.empty() && shop.empty() && tourism.empty())
            return -1;
        value = !amenity.empty() ? amenity : !shop.empty() ? shop : tourism;
        static const ValueModel amenities[] = {{"fuel", 0},       {"parking", 1},      {"hospital", 2},
                                               {"clinic", 2},     {"pharmacy", 3},     {"police", 4},
                                               {"school", 5},     {"college", 5},      {"university", 5},
                                               {"restaurant", 6}, {"fast_food", 6},    {"cafe", 7},
                                               {"bar", 7},        {"pub", 7},          {"bank", 9},
                                               {"atm", 9},        {"post_office", 10}, {"place_of_worship", 12},
                                               {"theatre", 13}};
        model = modelOf(amenities, amenity, 14);
        if (model == 14 && oneOf(tourism, {"hotel", "hostel", "guest_house"}))
            model = 8;
        else if (model == 14 && !shop.empty())
            model = 11;
        else if (model == 14 && oneOf(tourism, {"museum", "attraction"}))
            model = 13;
        return 30;
    }
    if (kind == dmLine) {
        if (!(value = tag(tags, "highway")).empty()) {
            std::string road = value;
            if (road.size() > 5 && road.compare(road.size() - 5, 5, "_link") == 0)
                road.resize(road.size() - 5);
            static const ValueModel roads[] = {
                {"path", 0},          {"footway", 0}, {"cycleway", 0}, {"steps", 0},       {"bridleway", 0},
                {"pedestrian", 0},    {"track", 1},   {"service", 2},  {"residential", 3}, {"unclassified", 3},
                {"living_street", 3}, {"road", 3},    {"tertiary", 4}, {"secondary", 5},   {"primary", 6},
                {"trunk", 7},         {"motorway", 8}};
            model = modelOf(roads, road, -1);
            if (model >= 0)
                return 1;
            return -1;
        }
        if (!(value = tag(tags, "railway")).empty()) {
            if (value == "rail")
                model = 0;
            else if (oneOf(value, {"light_rail", "subway", "narrow_gauge"}))
                model = 1;
            else if (value == "tram")
                model = 2;
            else
                return -1;
            return 16;
        }
        if (!(value = tag(tags, "waterway")).empty()) {
            if (value == "river" || value == "canal")
                model = value == "river" ? 0 : 1;
            else if (value == "stream")
                model = 2;
            else if (oneOf(value, {"drain", "ditch"}))
                model = 3;
            else
                return -1;
            return 13;
        }
        if (tag(tags, "boundary") == "administrative") {
            value = tag(tags, "admin_level");
            const int level = velm::Number::toInt(value.c_str());
            if (level == 2)
                model = 0;
            else if (level >= 3 && level <= 5)
                model = 1;
            else if (level == 6 || level == 7)
                model = 2;
            else if (level == 8)
                model = 3;
            else
                return -1;
            return 15;
        }
        return -1;
    }
    if (kind != dmArea)
        return -1;
    if (!(value = tag(tags, "building")).empty() && value != "no") {
        model = oneOf(value, {"public", "civic", "government", "school", "hospital", "church", "cathedral",
                              "university", "train_station"})
                    ? 1
                    : 0;
        return 14;
    }
    const std::string natural = tag(tags, "natural"), landuse = tag(tags, "landuse"), leisure = tag(tags, "leisure");
    if (natural == "water" || natural == "bay" || oneOf(landuse, {"reservoir", "basin"}) ||
        tag(tags, "waterway") == "riverbank" || natural == "wetland") {
        value = natural.empty() ? landuse.empty() ? "riverbank" : landuse : natural;
        model = natural == "wetland" ? 1 : 0;
        return kWaterAreas;
    }
    if (landuse == "forest" || natural == "wood") {
        value = landuse == "forest" ? landuse : natural;
        return 11;
    }
    if (oneOf(leisure, {"park", "garden"}) || landuse == "grass" || oneOf(leisure, {"pitch", "playground"})) {
        value = !leisure.empty() ? leisure : landuse;
        model = oneOf(leisure, {"park", "garden"}) ? 1 : 2;
        return 11;
    }
    static const ValueModel uses[] = {{"residential", 0}, {"commercial", 1}, {"retail", 1},  {"industrial", 2},
                                      {"farmland", 3},    {"meadow", 3},     {"cemetery", 4}};
    if ((model = modelOf(uses, landuse, -1)) >= 0) {
        value = landuse;
        return 10;
    }
    if (tag(tags, "amenity") == "grave_yard") {
        model = 4;
        value = "grave_yard";
        return 10;
    }
    return -1;
}

// The icons of the album, packed into the picture archive "poi.mca" where the picture pool
// looks for pictures named by bare file name.
void packIcons(const fs::path& icons, const fs::path& images)
{
    if (!fs::is_directory(icons))
        return;
    std::vector<filedriver::FilePath> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(icons))
        if (entry.is_regular_file())
            files.emplace_back(entry.path().wstring());
    std::sort(files.begin(), files.end());
    fs::create_directories(images);
    filedriver::VelmArchive::pack(filedriver::FilePath((images / "poi.mca").wstring()), files, {}, {});
}

void copyFile(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Roads that make one street: pieces of the same name and number joined end to end. Gives per
// road the index of the first road of its street; roads without name and number stand alone.
std::vector<std::size_t> streetsOf(const std::vector<sheetgen::Feature>& roads)
{
    std::vector<std::size_t> parent(roads.size());
    for (std::size_t i = 0; i < roads.size(); ++i)
        parent[i] = i;
    const auto find = [&parent](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<std::tuple<std::wstring, std::wstring, int, int>, std::size_t> ends;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        const sheetgen::Feature& road = roads[i];
        if ((road.name.empty() && road.ref.empty()) || road.points.empty())
            continue;
        for (const TmPoint<int>& end : {road.points.front(), road.points.back()}) {
            const auto [at, added] = ends.try_emplace({road.name, road.ref, end.x, end.y}, i);
            if (!added) {
                const std::size_t a = find(at->second), b = find(i);
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    for (std::size_t i = 0; i < roads.size(); ++i)
        parent[i] = find(i);
    return parent;
}

// The caption of a sheet id: "san_marino_vel" gives "San marino".
std::wstring captionOf(const std::string& sheetId)
{
    std::string caption = sheetId.substr(0, sheetId.size() - 4);
    std::replace(caption.begin(), caption.end(), '_', ' ');
    if (!caption.empty())
        caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
    return velm::unicode::fromUtf8(caption);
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
    const sheetgen::Sea sea = sheetgen::assembleSea(coastline.ways, coastline.box);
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
        rules.push_back(std::move(rule));
    }
    const auto classifier = [&categories](DataMeaning kind, const sheetgen::Tags& tags, sheetgen::Feature& feature) {
        int model = 0;
        const int number = classifyTags(kind, tags, model, feature.value);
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
    report.features = sheetgen::readOsm(extract, builder, &coastline);
    // The sheet's boundary is where the extract has features of its own; the sea fills the box
    // the extract declares around them.
    report.boundary = boundsOf(builder);
    report.features += addSea(builder, categories, coastline);

    for (std::size_t r = 0; r < categories.size(); ++r)
        if (!categories[r].table.empty() && categories[r].kind != dmIcon)
            for (sheetgen::Feature& feature : builder.features(static_cast<int>(r)))
                if (!feature.name.empty() || !feature.ref.empty())
                    feature.flags |= kHasRows;

    const std::vector<sheetgen::CategoryReport> written = builder.write(work, report.sheetIndex, false);
    std::vector<Table> tables;
    for (const sheetgen::CategoryReport& category : written) {
        report.categories.push_back({category.category, category.name, category.kind, category.entities});
        const auto rule =
            static_cast<std::size_t>(std::find_if(categories.begin(), categories.end(),
                                                  [&](const MapCategory& c) { return c.number == category.category; }) -
                                     categories.begin());
        if (categories[rule].table.empty())
            continue;
        Table table;
        table.category = &categories[rule];
        const std::vector<sheetgen::Feature>& features = builder.features(static_cast<int>(rule));
        const std::vector<std::size_t> street = isStreets(table) ? streetsOf(features) : std::vector<std::size_t>();
        std::vector<int> rowOf(features.size(), -1);
        std::map<std::size_t, int> streetRow;
        for (std::size_t i = 0; i < features.size(); ++i) {
            const sheetgen::Feature& feature = features[i];
            const auto [plot, entity] = category.placement[i];
            if (entity < 0 || (category.kind != dmIcon && !(feature.flags & kHasRows)))
                continue;
            const Spot spot{static_cast<std::uint16_t>(plot), static_cast<std::uint16_t>(entity), true};
            // The pieces of a street share the row of the first piece written.
            if (!street.empty()) {
                const auto [at, added] = streetRow.try_emplace(street[i], static_cast<int>(table.rows.size()));
                if (!added) {
                    rowOf[i] = at->second;
                    table.rows[static_cast<std::size_t>(rowOf[i])].spots.push_back(spot);
                    continue;
                }
            }
            rowOf[i] = static_cast<int>(table.rows.size());
            table.rows.push_back(
                {{spot}, feature.name, feature.ref, velm::unicode::fromUtf8(feature.value), feature.sourceId});
        }
        for (const sheetgen::CategoryReport::Copy& copy : category.copies)
            if (copy.entity >= 0 && rowOf[static_cast<std::size_t>(copy.feature)] >= 0)
                table.rows[static_cast<std::size_t>(rowOf[static_cast<std::size_t>(copy.feature)])].spots.push_back(
                    {static_cast<std::uint16_t>(copy.plot), static_cast<std::uint16_t>(copy.entity), false});
        report.tables.push_back({table.category->table, table.category->number, table.rows.size()});
        tables.push_back(std::move(table));
    }

    writeCodeBook(work, tables);
    {
        tie::base db;
        tie_engine::driverTtr driver(work.wstring() + L"/", false, false);
        db.registerDriver(&driver);
        try {
            for (const Table& table : tables)
                writeTable(db, table);
        } catch (...) {
            db.unRegisterDriver(&driver);
            throw;
        }
        db.unRegisterDriver(&driver);
    }
    writeIdentifierTables(work, tables);

    // The date of the data: the extract's own, else today.
    const std::string date = sheetgen::extractDate(extract);
    const velm::Date dataDate = date.size() == 10 ? velm::Date(static_cast<unsigned>(std::atoi(date.c_str())),
                                                               static_cast<unsigned>(std::atoi(date.c_str() + 5)),
                                                               static_cast<unsigned>(std::atoi(date.c_str() + 8)))
                                                  : velm::Date();
    if (!IdMapGenerator::save6(filedriver::FilePath(work.wstring()), 0, velm::unicode::fromUtf8(report.sheetId),
                               captionOf(report.sheetId), IdMapGenerator::PurposeRegion, report.boundary, dataDate))
        throw std::runtime_error("can't write the identifier file of " + work.string());
    return tables;
}

} // namespace

fs::path defaultStyleFolder()
{
#ifdef ORBISK_STYLE_DIR
    return fs::path(ORBISK_STYLE_DIR);
#else
    return fs::path("style");
#endif
}

std::vector<MapCategory> mapCategories(const fs::path& mapDocument)
{
    const beacon::XPathNode document(mapDocument.wstring().c_str(), beacon::XPathNode::FromFile);
    if (document.isNull())
        throw velm::exception("Can't parse file '%ls'", mapDocument.wstring().c_str());
    const auto attribute = [](const beacon::XPathNode& node, const wchar_t* name) {
        for (int i = 0; i < node.nAttribute(); ++i)
            if (std::wstring(node.getAttributeName(i)) == name)
                return std::wstring(node.getAttributeValue(i));
        return std::wstring();
    };
    std::vector<MapCategory> categories;
    for (const beacon::XPathNode& element : document.evaluate(L"/map/grinder/ordered_categories/category")) {
        MapCategory c;
        c.number = velm::WNumber::toInt(attribute(element, L"id"));
        c.kind = static_cast<DataMeaning>(velm::Tuple::parseValue(magma::DataMning, attribute(element, L"meaning")));
        c.name = velm::unicode::toUtf8(attribute(element, L"name"));
        if (c.kind != dmIcon && c.kind != dmLine && c.kind != dmArea)
            continue;
        for (const beacon::XPathNode& zooms : element.evaluate(L"zooms"))
            for (const std::wstring& piece : velm::WTokenizer(zooms.value(), L",", false))
                c.thresholds.push_back(1000LL * velm::WNumber::toInt(piece));
        // Floor k shows the zooms from threshold k - 1 (0 for the first) up to threshold k.
        const auto floorRange = [&c](std::size_t k) {
            const long long low = k == 0 ? 0 : c.thresholds[k - 1];
            const long long high = k < c.thresholds.size() ? c.thresholds[k] : (1LL << 40);
            return std::make_pair(low, high);
        };
        for (const beacon::XPathNode& model : element.evaluate(L"model")) {
            const int number = velm::WNumber::toInt(attribute(model, L"id"));
            if (number < 0 || number > 255)
                continue;
            if (c.modelFloors.size() <= static_cast<std::size_t>(number))
                c.modelFloors.resize(static_cast<std::size_t>(number) + 1, 0);
            for (const beacon::XPathNode& face : model.evaluate(L"drawer/face")) {
                const std::wstring min = attribute(face, L"zoom_min"), max = attribute(face, L"zoom_max");
                const long long low = min.empty() ? 0 : velm::WNumber::toInt(min);
                const long long high = max.empty() ? (1LL << 40) : velm::WNumber::toInt(max);
                for (std::size_t k = 0; k <= c.thresholds.size() && k < 16; ++k)
                    if (low < floorRange(k).second && high > floorRange(k).first)
                        c.modelFloors[static_cast<std::size_t>(number)] |= static_cast<std::uint16_t>(1u << k);
            }
        }
        if (c.number == 1) {
            c.table = "streets";
            c.caption = L"Streets";
        } else if (c.number == 30) {
            c.table = "poi";
            c.caption = L"Points of interest";
        } else if (c.number == 40) {
            c.table = "towns";
            c.caption = L"Places";
        }
        categories.push_back(std::move(c));
    }
    return categories;
}

std::string sheetIdFor(const fs::path& extract)
{
    std::string stem = extract.filename().string();
    stem = stem.substr(0, stem.find('.'));
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
    std::replace(stem.begin(), stem.end(), '-', '_');
    const std::string id = stem + "_vel";
    return velm::atlasID2Index(id.c_str()) == 0xFFFF ? std::string() : id;
}

AtlasReport buildAtlas(const fs::path& extract, const fs::path& folder, const std::string& sheetId,
                       const fs::path& styleFolder)
{
    AtlasReport report;
    report.sheetId = sheetId.empty() ? sheetIdFor(extract) : sheetId;
    if (report.sheetId.empty())
        throw std::runtime_error("the name of '" + extract.string() +
                                 "' names no sheet of the atlas id table; give the sheet id (such as monaco_vel)");
    report.sheetIndex = velm::atlasID2Index(report.sheetId.c_str());
    if (report.sheetIndex == 0xFFFF || report.sheetIndex < 10 || report.sheetIndex > 225)
        throw std::runtime_error("'" + report.sheetId + "' is no map sheet of the atlas id table");
    if (!fs::is_regular_file(extract))
        throw std::runtime_error("no extract '" + extract.string() + "'");

    const fs::path mapDocument = styleFolder / "sample_map.xml";
    const fs::path album = styleFolder / "sample_style.xml";
    if (!fs::is_regular_file(mapDocument) || !fs::is_regular_file(album))
        throw std::runtime_error("no map document and style album in '" + styleFolder.string() + "'");

    const fs::path root = fs::absolute(folder);
    report.sheetFolder = root / report.sheetId;
    report.description = root / "atlas.xml";
    // The sheet is made in a folder of its own and replaces the sheet of an earlier build only
    // when complete: a failed build leaves that atlas as it was, and a rebuild keeps no file the
    // new one does not write.
    const fs::path work = root / (report.sheetId + ".part");
    fs::remove_all(work);
    fs::create_directories(work);
    const std::vector<MapCategory> categories = mapCategories(mapDocument);
    std::vector<Table> tables;
    try {
        tables = buildSheet(extract, work, categories, report);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        throw;
    }
    fs::remove_all(report.sheetFolder);
    fs::rename(work, report.sheetFolder);
    writeDbsConfig(root / "dbs_config.xml", tables);
    copyFile(mapDocument, root / "style" / "map.xml");
    copyFile(album, root / "style" / "album.xml");
    packIcons(styleFolder / "icons", root / "images");
    std::vector<std::pair<std::string, fs::path>> items{{"dbs_config", "dbs_config.xml"},
                                                        {"mpv_map", fs::path("style") / "map.xml"},
                                                        {"mpv_style", fs::path("style") / "album.xml"}};
    if (fs::exists(root / "images" / "poi.mca"))
        items.push_back({"images", "images/"});
    // The album's face, DejaVu Sans, from the system's fonts rather than a copy in every atlas.
    if (fs::is_directory(kFontFolder))
        items.push_back({"font_path", kFontFolder});
    writeDescription(report.description, report, captionOf(report.sheetId), items);
    return report;
}

} // namespace atlasgen
