/*
 * Checks how DbsConfig turns an XML configuration into search categories, lookup slots and code
 * tables, and how imported sheets add to them. The tests load either the sample configuration,
 * through Sample, or a small document put together by configXml and written to a temporary folder.
 * The dump overloads flatten a category or slot to one line of text, with its schemes rendered
 * beside it, so a single string comparison covers names, flags, column order and predicates. Code
 * tables, import counts and the slot pointers held across an import are checked on the objects
 * themselves.
 */
#include "tie_deps/dbs_config.h"

#include "common/data_version.h"
#include "common/exception.h"
#include "tie_deps_fixture.h"

#include <gtest/gtest.h>

using namespace tie_deps;
using namespace tie_deps_test;
using orbisk::test::TempDir;

namespace {

// Every init here gets this same list. In the sample, categories of purpose D and pc land in
// dbCategories(), while the purposes L and I, which are not listed, show up as lookup slots.
const std::vector<std::wstring> kSearchPurposes{L"D", L"pc", L"poitype", L"pcd"};

// The comma depends on whether anything has been written yet, not on the position, so an empty
// text at the front leaves no trace: {"", "a"} gives "a".
std::string joined(const std::vector<std::wstring>& texts)
{
    std::string out;
    for (const std::wstring& t : texts)
        out += (out.empty() ? "" : ",") + narrowText(t);
    return out;
}

// One line per category: what the search and the lookups see of it.
std::string dump(const TDBCategory& c)
{
    // The schemes are left out on purpose of brevity: callers append text(beginScheme) and
    // text(middleScheme) where they matter. Models and columns end in ";" each, so an empty list
    // shows as nothing after its "=".
    std::string out = c.name + " " + narrowText(c.purpose) + " id=" + std::to_string(c.id) +
                      " user=" + narrowText(c.userName) + " group=" + narrowText(c.group) + " models=";
    for (std::uint32_t m : c.models)
        out += std::to_string(m) + ";";
    out += " const=" + joined(c.constValues) + " enabled=" + std::to_string(c.enabled) + " in=";
    for (const TDBInputColumn& in : c.inputColumns)
        out += narrowText(in.name) + "/" + narrowText(in.userName) + ";";
    out += " out=";
    // Suffixes come in a fixed order: "-hidden", "-binding", then ">" and the foreign table. A
    // hidden identifying column reads "ID-hidden-binding", a visible foreign one
    // "POITYPE>poitype".
    for (const TDBOutputColumn& col : c.outputColumns)
        out += narrowText(col.name) + (col.visible ? "" : "-hidden") + (col.binding ? "-binding" : "") +
               (col.tableName.empty() ? "" : ">" + col.tableName) + ";";
    return out;
}

// Same idea for a lookup slot. Column names and captions are printed as two parallel lists, so a
// caption that slips against its column shows up in the comparison.
std::string dump(const LookupSlot& s)
{
    return narrowText(s.name) + " " + narrowText(s.purpose) + " id=" + std::to_string(s.id) +
           " user=" + narrowText(s.userName) + " columns=" + joined(s.columnNames) +
           " captions=" + joined(s.columnUserNames) + " subtype=" + std::to_string(s.subtypeIndex);
}

// The translator sits beside the configuration, so both live as long as the sample. Slot pointers
// and category references taken from config must not outlive it either.
struct Sample {
    DbsConfig config;
    BracketTranslate translate;
    // A null pointer means no imports. With a list, the imported categories are already there
    // after init, without a call of appendInfoConfig.
    Sample(const std::vector<DbsConfig::ImportInfo>* imports = nullptr)
    {
        config.init(sampleConfigPath(), translate, kSearchPurposes, imports);
    }
};

// The two indexes differ: sheetIndex is derived from the sheet's text id, while infoIndex comes
// back as the id of the category, so "import_29" with infoIndex 29 gives id=29 and const=29.
DbsConfig::ImportInfo imported(const std::string& sheet, std::uint16_t infoIndex, const std::wstring& name)
{
    DbsConfig::ImportInfo info;
    info.infoIndex = infoIndex;
    info.sheetIndex = velm::atlasID2Index(sheet.c_str());
    info.config.m_name = name;
    return info;
}

// A configuration document of the given "dbsearch" and "table_data" contents.
std::string configXml(const std::string& dbsearch, const std::string& tableData = "")
{
    // Both sections are written even when empty, so a test that is only about code tables still
    // has a "dbsearch" element, and the other way round.
    return "<cfg><dbsearch>" + dbsearch + "</dbsearch><table_data>" + tableData + "</table_data></cfg>";
}

} // namespace

// Pins the complete result for the sample file: any change to its tables, columns or purposes has
// to be carried over to these texts.
TEST(DbsConfig, SampleConfigurationGivesItsCategoriesAndSchemes)
{
    Sample sample;
    std::vector<std::string> db;
    // The begin scheme comes first, then the middle one. They share relations, outputs and joins
    // and differ in the comparison only: "word" against "like" for names, "beginlike" against
    // "middlelike" for postcodes.
    for (const TDBCategory& c : sample.config.dbCategories())
        db.push_back(dump(c) + "\n  " + text(c.beginScheme) + "\n  " + text(c.middleScheme));
    EXPECT_EQ(db,
              (std::vector<std::string>{
                  "poi D id=1 user=[Points of interest] group=[Places] models=3;4; const=1 enabled=1 "
                  "in=NAME/[Name];POITYPE/[Type]; out=NAME;STREET;POITYPE>poitype;ID-hidden-binding;\n"
                  "  poi,poitype | poi.NAME poi.STREET poitype.NAME poi.ID | ((poitype.UNID == poi.POITYPE) and "
                  "(poi.NAME word NAME_par) and (poitype.NAME word poitype_par)) | NAME_par poitype_par\n"
                  "  poi,poitype | poi.NAME poi.STREET poitype.NAME poi.ID | ((poitype.UNID == poi.POITYPE) and "
                  "(poi.NAME like NAME_par) and (poitype.NAME like poitype_par)) | NAME_par poitype_par",
                  // Templated: name, id, caption and models of the table, the rest of the template.
                  "towns D id=2 user=[Towns] group=[Places] models=7; const=2 enabled=1 in=NAME/[Name]; "
                  "out=NAME;ID-hidden-binding;\n"
                  "  towns | towns.NAME towns.ID | ((towns.NAME word NAME_par)) | NAME_par\n"
                  "  towns | towns.NAME towns.ID | ((towns.NAME like NAME_par)) | NAME_par",
                  "streets D id=3 user=[Streets] group=[Places] models= const=3 enabled=1 in=NAME/[Name]; "
                  "out=NAME;ID-hidden-binding;\n"
                  "  streets | streets.NAME streets.ID | ((streets.NAME word NAME_par)) | NAME_par\n"
                  "  streets | streets.NAME streets.ID | ((streets.NAME like NAME_par)) | NAME_par",
                  "postcodes pc id=4 user=[Postcodes] group= models= const=4 enabled=1 in=PC/[Postcode]; "
                  "out=PC;X-hidden;Y-hidden;\n"
                  "  postcodes | postcodes.PC postcodes.X postcodes.Y | ((postcodes.PC beginlike PC_par)) | PC_par\n"
                  "  postcodes | postcodes.PC postcodes.X postcodes.Y | ((postcodes.PC middlelike PC_par)) | "
                  "PC_par"}));

    std::vector<std::string> lookups;
    for (const LookupSlot& s : sample.config.lookupCategories())
        lookups.push_back(dump(s) + "\n  " + text(s.scheme));
    EXPECT_EQ(lookups, (std::vector<std::string>{
                           "poi L id=1 user=Points of interest columns=NAME captions=Name subtype=65535\n"
                           "  poi | poi.NAME | (true) |",
                           // Two wide-text columns before the subtype column: position 3.
                           "poi I id=1 user=Points of interest columns=NAME,STREET,poitype captions=Name,Street,Type "
                           "subtype=3\n"
                           "  poi,poitype | poi.NAME poi.STREET poitype.NAME | ((poitype.UNID == poi.POITYPE)) |",
                           "towns L id=2 user=Towns columns=NAME captions=Name subtype=65535\n"
                           "  towns | towns.NAME | (true) |",
                           "streets L id=3 user=Streets columns=NAME captions=Name subtype=65535\n"
                           "  streets | streets.NAME | (true) |"}));

    EXPECT_EQ(sample.config.availableTables(), (std::vector<std::wstring>{L"eating", L"poitype", L"shopping"}));
    const DbsConfigTable eating = sample.config.configTable(L"eating");
    // An assertion rather than an expectation, because the next lines index the rows.
    ASSERT_EQ(eating.rows.size(), 2u);
    EXPECT_EQ(eating.rows[0].name, L"[Café]");
    EXPECT_EQ(eating.rows[0].id, 1);
    EXPECT_EQ(eating.parentTable, L"poitype");
    EXPECT_FALSE(eating.isParent);
    EXPECT_TRUE(sample.config.configTable(L"poitype").isParent);
    EXPECT_TRUE(sample.config.configTable(L"none").rows.empty());
}

// Covers the order of code rows, which is not the order of the document, and the marking of
// parents, which must work whatever the order in which tables and parents appear.
TEST(DbsConfig, CodeTableRowsSortByNameAndParentsAreMarked)
{
    TempDir dir;
    DbsConfig config;
    BracketTranslate translate;
    const std::string rows = "<row><id>1</id><name>b</name></row><row><id>2</id><name>Äa</name></row>"
                             "<row><id>3</id><name>a</name></row><row><id>4</id><name>B</name></row>";
    // Table x has the rows and names y as its parent, y names x back, and z names "ghost", which
    // has no element of its own.
    config.init(writeXml(dir, "cfg.xml",
                         configXml("", "<table_content><id>x</id><parent_table>y</parent_table>" + rows +
                                           "</table_content><table_content><id>y</id><parent_table>x</parent_table>"
                                           "</table_content><table_content><id>z</id><parent_table>ghost"
                                           "</parent_table></table_content>")),
                translate, kSearchPurposes, nullptr);
    std::vector<int> order;
    // The rows were written as b, Äa, a, B with ids 1 to 4. By first character the code points are
    // B 66, a 97, b 98 and Ä 196, which gives the ids 4, 3, 1, 2.
    for (const DbsConfigRow& row : config.configTable(L"x").rows)
        order.push_back(row.id);
    // The pinned collation orders by code point, the same on every machine.
    EXPECT_EQ(order, (std::vector<int>{4, 3, 1, 2}));
    // Two tables naming each other are both parents; a parent never described is an empty one.
    EXPECT_TRUE(config.configTable(L"x").isParent);
    EXPECT_TRUE(config.configTable(L"y").isParent);
    // The undescribed parent is listed like the described tables, and the names come back sorted.
    EXPECT_EQ(config.availableTables(), (std::vector<std::wstring>{L"ghost", L"x", L"y", L"z"}));
    EXPECT_TRUE(config.configTable(L"ghost").isParent);
}

// Covers what a table takes from its template, which hidden columns survive, and the messages for
// configurations that init refuses.
TEST(DbsConfig, TemplatesGiveEveryPurposeAndTablesOnlyNameThemselves)
{
    TempDir dir;
    BracketTranslate translate;
    // The template has no "id": its copies still carry their own in the constants.
    const std::string templ = "<db_template><name>t</name><purpose>L</purpose><purpose>D</purpose>"
                              "<group>g</group><table_column><name>NAME</name><output>D</output><output>L</output>"
                              "<input>D</input></table_column></db_template>";
    // Purpose X, group "own" and column OWN contradict the template and must all vanish from the
    // result; name, id and models are the table's own. The list ",5,,6" has empty pieces that must
    // be skipped, leaving 5 and 6.
    const std::string table = "<db_table><name>shops</name><template>t</template><id>9</id><models_id>,5,,6"
                              "</models_id><purpose>X</purpose><group>own</group><table_column><name>OWN</name>"
                              "<output>D</output></table_column></db_table>";
    DbsConfig config;
    config.init(writeXml(dir, "cfg.xml", configXml(templ + table)), translate, kSearchPurposes, nullptr);
    ASSERT_EQ(config.dbCategories().size(), 1u);
    EXPECT_EQ(dump(config.dbCategories()[0]),
              "shops D id=9 user= group=[g] models=5;6; const=9 enabled=1 in=NAME/; out=NAME;");
    EXPECT_EQ(text(config.dbCategories()[0].beginScheme),
              "shops | shops.NAME | ((shops.NAME word NAME_par)) | NAME_par");
    // The template's two purposes split: D became the one search category above, L becomes this
    // slot. The input column is for D only, so the lookup scheme has no comparison and no
    // parameter.
    ASSERT_EQ(config.lookupCategories().size(), 1u);
    EXPECT_EQ(text(config.lookupCategories()[0].scheme), "shops | shops.NAME | (true) |");

    // A hidden, not identifying column is still a result column; such a foreign key is not.
    const std::string hidden = "<db_table><name>h</name><purpose>D</purpose><table_column><name>A</name><output>D"
                               "</output><visible>0</visible></table_column><foreign_key><name>B</name><table_name>k"
                               "</table_name><substitution_column>NAME</substitution_column><output>D</output>"
                               "<visible>0</visible></foreign_key><foreign_key><name>C</name><table_name>k"
                               "</table_name><substitution_column>NAME</substitution_column><output>D</output>"
                               "<visible>0</visible><binding>1</binding></foreign_key></db_table>";
    DbsConfig hiding;
    hiding.init(writeXml(dir, "hidden.xml", configXml(hidden)), translate, kSearchPurposes, nullptr);
    // A stays although hidden, B is dropped, and C stays because it is binding. A table without an
    // "id" gets -1 and no constants.
    EXPECT_EQ(dump(hiding.dbCategories()[0]), "h D id=-1 user= group= models= const= enabled=1 in= "
                                              "out=A-hidden;C-hidden-binding>k;");

    const std::vector<std::pair<std::string, std::string>> failures{
        {"<db_template><name>a</name><template>b</template><purpose>D</purpose></db_template>",
         "DbsConfig::init - no template 'b' spec here, please"},
        {"<db_template><name>a</name></db_template>", "DbsConfig::init - no purpose specified in template"},
        {"<db_table><name>a</name><template>nowhere</template></db_table>",
         "DbsConfig::init (1) - no template 'nowhere' found"},
        {"<db_table><purpose>D</purpose></db_table>", "Can't read."},
        {"<db_table><name>a</name><purpose></purpose></db_table>", "Can't read."},
    };
    // Each pass starts from a fresh configuration and overwrites bad.xml, so no state of an
    // earlier failure can influence the next message.
    for (const auto& failure : failures) {
        const std::string& xml = failure.first;
        const std::string& message = failure.second;
        DbsConfig failing;
        EXPECT_EQ(thrown([&] {
                      failing.init(writeXml(dir, "bad.xml", configXml(xml)), translate, kSearchPurposes, nullptr);
                  }),
                  message)
            << xml;
    }
    // Only the first six characters are compared, which leaves the rest of the message for a
    // missing file open.
    DbsConfig missing;
    EXPECT_EQ(
        thrown([&] { missing.init((dir / "none.xml").wstring(), translate, kSearchPurposes, nullptr); }).substr(0, 6),
        "Can't ");
}

TEST(DbsConfig, ImportsAddCategoriesOnceAndLookupsKeepTheirSlots)
{
    const std::vector<DbsConfig::ImportInfo> first{imported("import_0", 0, L"Depots")};
    Sample sample(&first);
    std::map<unsigned, LookupSlotExt> lookups;
    sample.config.parseDbCategories(lookups, L"L");
    // Must come before lookups[0]: operator[] on a missing key would insert an entry instead of
    // reporting that the slot is absent.
    ASSERT_EQ(lookups.count(0), 1u);
    // This pointer is kept across both imports below. It stays usable only if adding slots does
    // not move the existing ones, so storage that relocates its elements on growth would break it.
    const LookupSlot* importSlot = lookups[0].slot;
    EXPECT_EQ(dump(*importSlot), "import_0 L id=0 user=Depots columns=NAME captions=Name subtype=65535");
    EXPECT_EQ(text(importSlot->scheme), "import_0 | import_0.NAME | (true) |");

    // Every later import adds categories; the slots a lookup holds stay where they were.
    std::vector<DbsConfig::ImportInfo> all = first;
    // Starts at 1 because import_0 is already in the list; with it there are 30 imports, 29 of
    // them new to the configuration.
    for (std::uint16_t i = 1; i < 30; ++i)
        all.push_back(imported("import_" + std::to_string(i), i, L"Set " + std::to_wstring(i)));
    sample.config.appendInfoConfig(all);
    // The same list again: imports already known, import_0 included, must not be added twice.
    sample.config.appendInfoConfig(all);
    // The sample has four slots (poi twice, towns, streets) and four search categories. Each
    // import adds one of either, so both counts reach 34.
    EXPECT_EQ(sample.config.lookupCategories().size(), 4u + 30u);
    EXPECT_EQ(sample.config.dbCategories().size(), 4u + 30u);
    EXPECT_EQ(importSlot->name, L"import_0");
    // The map was filled before import_1 arrived, whose id is also 1, so key 1 still leads to poi.
    EXPECT_EQ(lookups[1].slot->name, L"poi");

    const TDBCategory& last = sample.config.dbCategories().back();
    EXPECT_EQ(dump(last), "import_29 D id=29 user=Set 29 group=[Imported data] models= const=29 enabled=1 "
                          "in=NAME/[Name]; out=NAME;");
    EXPECT_EQ(text(last.middleScheme), "import_29 | import_29.NAME | ((import_29.NAME like NAME_par)) | NAME_par");

    // This overload is keyed by category name and filters by the purpose, so of all 34 categories
    // only the postcodes remain.
    std::map<std::string, TDBCategory> search;
    sample.config.parseDbCategories(search, L"pc");
    EXPECT_EQ(search.size(), 1u);
    EXPECT_EQ(search.count("postcodes"), 1u);
}

// The column argument works both ways: an empty one is filled in by the call, a given one is kept.
// Hence the clear() before each question that should start without a column.
TEST(DbsConfig, DetailTableOfATypeColumn)
{
    Sample sample;
    std::wstring column;
    EXPECT_EQ(sample.config.detailTableConnected("poi", column, L"D"), "poitype");
    EXPECT_EQ(column, L"POITYPE");
    column.clear();
    EXPECT_EQ(sample.config.detailTableConnected("towns", column, L"D"), "");
    // The fallback name is written even when the table has no detail table, so callers must go by
    // the returned name, not by the column.
    EXPECT_EQ(column, L"TYPE");
    column = L"NAME";
    // NAME is a column of poi but leads to no other table.
    EXPECT_EQ(sample.config.detailTableConnected("poi", column, L"D"), "");
    EXPECT_EQ(column, L"NAME");
    column.clear();
    // The same table that answered for D gives nothing here, since poi has no purpose pc.
    EXPECT_EQ(sample.config.detailTableConnected("poi", column, L"pc"), "");
}
