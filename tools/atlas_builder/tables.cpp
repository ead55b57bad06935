// The packed tables of a sheet with their shared code book, the identifier tables that join map
// entities and rows, and the database configuration that searches them.

#include "tools/atlas_builder/atlas_parts.h"

#include "common/unicode.h"
#include "tests/tools/tcb_writer.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_deps/hcb2tcb.h"
#include "tie_deps/lookup.h"
#include "tie_driver/tth/tth_file_create.h"

#include <algorithm>
#include <stdexcept>

namespace atlasgen::build {

namespace {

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

tie::attrInfo column(const std::string& name, tie::aType type, const std::string& coding = "")
{
    tie::attrInfo attr(name, type);
    if (type == tie::_wstring)
        attr.setLength(0);
    attr.setNotNull(true);
    attr.setCoding(coding);
    return attr;
}

// NAME, which the searches scan by collation: its folded keys are kept beside the names.
tie::attrInfo nameColumn()
{
    tie::attrInfo attr = column("NAME", tie::_wstring, kCodeBook);
    attr.setFolded(true);
    return attr;
}

constexpr std::uint8_t kU16 = 4;
constexpr std::uint8_t kU32 = 8;

// The columns of a lookup-table file: keys "k0", "k1"... and values "v0", "v1"... of the types
// given.
std::vector<tie_engine::Tth::Info> lookupColumns(const std::vector<std::uint8_t>& keyTypes,
                                                 const std::vector<std::uint8_t>& valueTypes)
{
    using tie_engine::TthFileIntCreate;
    const auto name = [](char kind, std::size_t i) { return std::string(1, kind).append(std::to_string(i)); };
    std::vector<tie_engine::Tth::Info> columns;
    for (std::size_t i = 0; i < keyTypes.size(); ++i)
        columns.push_back(TthFileIntCreate::column(name('k', i), tie_engine::tthColType(keyTypes[i]), true));
    for (std::size_t i = 0; i < valueTypes.size(); ++i)
        columns.push_back(TthFileIntCreate::column(name('v', i), tie_engine::tthColType(valueTypes[i]), false));
    return columns;
}

// A lookup-table file over integer keys and values, each entry one key and one value tuple;
// forEach(visit) calls visit(key, values) for every entry, in the same order each time. The
// entries are read three times (to count, then their keys, then their values) rather than held.
template <typename ForEach>
void writeLookupTable(const fs::path& file, const std::vector<std::uint8_t>& keyTypes,
                      const std::vector<std::uint8_t>& valueTypes, ForEach&& forEach)
{
    using tie_engine::TthFileIntCreate;
    const std::vector<tie_engine::Tth::Info> columns = lookupColumns(keyTypes, valueTypes);
    using Key = TthFileIntCreate::Key;
    using Values = TthFileIntCreate::Values;
    std::size_t count = 0;
    forEach([&count](const Key&, const Values&) { ++count; });
    TthFileIntCreate writer(file.wstring(), columns, static_cast<std::uint32_t>(count));
    forEach([&writer](const Key& key, const Values&) { writer.key(key); });
    forEach([&writer](const Key& key, const Values& values) { writer.write(key, values); });
    writer.complete();
}

// The postcode areas' table: NAME, the postcode, and UNID, the row number the identifier tables
// give, with a word index over NAME.
void writePostcodeTable(tie::base& db, const Table& table)
{
    const std::string& name = table.category->table;
    tie::attrInfo unid = column("UNID", tie::_uint);
    unid.setUnique(true);
    const std::vector<tie::attrInfo> columns{nameColumn(), unid};
    std::vector<tie::atom> values;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        values.emplace_back(table.rows[i].name.str());
        values.emplace_back(static_cast<int>(i), tie::_uint);
    }
    createRelation(db, name, columns, table.category->caption.c_str(), values);
    db.createIndex(name + "_NAME", name, {"NAME"}, ",,op=words");
}

} // namespace

// A packed table of the columns filled with the values, row after row.
void createRelation(tie::base& db, const std::string& name, const std::vector<tie::attrInfo>& columns,
                    const wchar_t* caption, const std::vector<tie::atom>& values)
{
    db.createRelation("ttr", name, columns, caption);
    std::vector<tie::projItem> inputs;
    for (const tie::attrInfo& attr : columns)
        inputs.emplace_back(tie::reference(name, attr.name()));
    tie::query insert(
        &db, tie::scheme(tie::_insert, {tie::relItem(name)}, {}, inputs, tie::predItem(tie::trueNode()), tie::_cross));
    if (!insert.exec())
        throw std::runtime_error("can't fill the table " + name);
    if (!values.empty())
        insert.inputArray(values);
    insert.free(true, true);
}

// The shared code book of the tables' texts: made for their corpus, written as an XML Huffman
// code book and turned into the ".tcb" file by the system's converter.
void writeCodeBook(const fs::path& folder, const std::vector<Table>& tables, const std::vector<std::wstring>& more)
{
    std::vector<std::wstring> corpus = more;
    for (const Table& table : tables)
        for (const Row& row : table.rows)
            for (const std::wstring* text : {&row.name.str(), &row.ref.str(), &row.kind.str(), &row.town.str()})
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

// The packed table of one category: ROWNO (the row number the identifier tables give), NAME,
// STR_NUMBER and the settlement "area09_name" (roads), KIND and the source's ID, with a word
// index over NAME and a hashed one over ID.
void writeTable(tie::base& db, const Table& table)
{
    const std::string& name = table.category->table;
    if (isPostcodes(table)) {
        writePostcodeTable(db, table);
        return;
    }
    tie::attrInfo rowNo = column("ROWNO", tie::_uint);
    rowNo.setUnique(true);
    std::vector<tie::attrInfo> columns{rowNo, nameColumn()};
    if (isStreets(table)) {
        columns.push_back(column("STR_NUMBER", tie::_wstring, kCodeBook));
        columns.push_back(column(velm::unicode::toUtf8(tie_deps::Lookup::townID()), tie::_wstring, kCodeBook));
    }
    columns.push_back(column("KIND", tie::_wstring, kCodeBook));
    columns.push_back(column("ID", tie::_longlong));
    std::vector<tie::atom> values;
    values.reserve(table.rows.size() * columns.size());
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const Row& row = table.rows[i];
        values.emplace_back(static_cast<int>(i), tie::_uint);
        values.emplace_back(row.name.str());
        if (isStreets(table)) {
            values.emplace_back(row.ref.str());
            values.emplace_back(row.town.str());
        }
        values.emplace_back(row.kind.str());
        values.emplace_back(static_cast<long long>(row.id), tie::_longlong);
    }
    createRelation(db, name, columns, table.category->caption.c_str(), values);
    db.createIndex(name + "_NAME", name, {"NAME"}, ",,op=words");
    db.createIndex(name + "_ID", name, {"ID"}, "");
}

// Map entity to row and row to map entities: roads (category 1) through "tie_3_" tables keyed
// by plot and index alone, the other categories through "tie_2_" tables with their category.
// Entities of leaf plots go through the tables of the upper half, the copies in the wider floors
// above them through the "z" tables.
void writeIdentifierTables(const fs::path& folder, const std::vector<Table>& tables)
{
    // The spots of the streets' rows or of the others', at the full detail or in the wider floors:
    // visit(category, row, spot).
    const auto spots = [&tables](bool streets, int leaf, auto&& visit) {
        for (const Table& table : tables) {
            if (isStreets(table) != streets)
                continue;
            const auto category = static_cast<std::uint32_t>(table.category->number);
            for (std::size_t i = 0; i < table.rows.size(); ++i)
                for (const Spot& spot : table.rows[i].spots)
                    if (leaf < 0 || spot.leaf == (leaf == 1))
                        visit(category, static_cast<std::uint32_t>(i), spot);
        }
    };
    bool anyStreet = false, anyZoomed = false;
    spots(true, -1, [&anyStreet](std::uint32_t, std::uint32_t, const Spot&) { anyStreet = true; });
    spots(false, 0, [&anyZoomed](std::uint32_t, std::uint32_t, const Spot&) { anyZoomed = true; });
    const auto mapToData = [&spots](bool streets, int leaf) {
        return [&spots, streets, leaf](auto&& visit) {
            spots(streets, leaf, [&](std::uint32_t category, std::uint32_t row, const Spot& spot) {
                if (streets)
                    visit({spot.plot, spot.index}, {row});
                else
                    visit({category, spot.plot, spot.index}, {row});
            });
        };
    };
    const auto dataToMap = [&spots](bool streets) {
        return [&spots, streets](auto&& visit) {
            spots(streets, -1, [&](std::uint32_t category, std::uint32_t row, const Spot& spot) {
                if (streets)
                    visit({row}, {spot.plot, spot.index});
                else
                    visit({row, category}, {spot.plot, spot.index});
            });
        };
    };
    // The atlas finds a sheet's identifier tables by "tie_2_": it is written even when empty.
    writeLookupTable(folder / "tie_2_m2d.tth", {kU16, kU16, kU16}, {kU32}, mapToData(false, 1));
    writeLookupTable(folder / "tie_2_d2m.tth", {kU32, kU16}, {kU16, kU16}, dataToMap(false));
    if (anyZoomed)
        writeLookupTable(folder / "tie_2z_m2d.tth", {kU16, kU16, kU16}, {kU32}, mapToData(false, 0));
    if (anyStreet) {
        writeLookupTable(folder / "tie_3_m2d.tth", {kU16, kU16}, {kU32}, mapToData(true, 1));
        writeLookupTable(folder / "tie_3z_m2d.tth", {kU16, kU16}, {kU32}, mapToData(true, 0));
        writeLookupTable(folder / "tie_3_d2m.tth", {kU32}, {kU16, kU16}, dataToMap(true));
    }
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
        if (isStreets(t)) {
            column(table, L"STR_NUMBER", L"Number",
                   {{L"output", L"D"}, {L"output", L"L"}, {L"output", L"I"}, {L"output", L"T"}}, L"wchar");
            // The settlement, which the itinerary, the routing points and the position addresses
            // read, and which tells apart the search results of one name in different towns.
            column(table, tie_deps::Lookup::townID().c_str(), L"Town",
                   {{L"output", L"D"}, {L"output", L"L"}, {L"output", L"I"}}, L"wchar");
        }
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
        if (isPostcodes(t)) {
            // Searched by the postcode panel alone; a row leads to the points of its postcode.
            beacon::XPathNode table = add(search, L"db_table");
            add(table, L"name", velm::unicode::fromUtf8(t.category->table));
            add(table, L"id", std::to_wstring(t.category->number));
            add(table, L"user_name", t.category->caption);
            add(table, L"group", L"Map");
            add(table, L"resultsgroup", t.category->caption);
            add(table, L"purpose", L"D");
            column(table, L"NAME", L"Postcode", {{L"input", L"D"}, {L"output", L"D"}}, L"wchar");
            beacon::XPathNode unid = column(table, L"UNID", L"", {{L"output", L"D"}}, L"uint");
            add(unid, L"visible", L"0");
            add(unid, L"binding", L"1");
            continue;
        }
        lookupTable(t, std::to_wstring(t.category->number), {L"D", L"L", L"I", L"T"});
        if (isStreets(t))
            lookupTable(t, std::to_wstring(tie_deps::Lookup::zoomStreetId()), {L"T"});
    }
    // What every imported data set becomes: its table (ID, the row of the map's lookup files;
    // NAME, the label the import's columns make; NOTE, the values it keeps) searched by name,
    // named in the bubble and labelled on the map. The id is replaced by the data set's own.
    beacon::XPathNode imported = add(search, L"db_template");
    add(imported, L"name", L"import");
    add(imported, L"id", L"0");
    add(imported, L"group", L"Imported data");
    add(imported, L"resultsgroup", L"Imported data");
    for (const wchar_t* purpose : {L"D", L"L", L"I", L"T"})
        add(imported, L"purpose", purpose);
    column(imported, L"NAME", L"Name",
           {{L"input", L"D"}, {L"output", L"D"}, {L"output", L"L"}, {L"output", L"I"}, {L"output", L"T"}}, L"wchar");
    column(imported, L"NOTE", L"Note", {{L"output", L"D"}, {L"output", L"I"}}, L"wchar");
    beacon::XPathNode importedRow = column(
        imported, L"ID", L"", {{L"input", L"L"}, {L"input", L"I"}, {L"input", L"T"}, {L"output", L"D"}}, L"uint");
    add(importedRow, L"visible", L"0");
    add(importedRow, L"binding", L"1");
    add(root, L"table_data");
    save(document, file);
}

} // namespace atlasgen::build
