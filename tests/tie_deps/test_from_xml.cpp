/*
 * Checks how fromXml builds query schemes from table descriptions in XML, picks tables by name or
 * purpose, and adapts finished schemes to a sheet or to another table. Small documents are
 * assembled from foreignKey and tableXml, parsed, and the resulting schemes compared as text in
 * the form "relations | outputs | predicate | parameters". The two-scheme builder and the
 * single-scheme builder run over the same table in build, because they differ in column types,
 * repeated joins and empty predicates. Error messages and the choice of comparison nodes are
 * checked separately.
 */
#include "tie_deps/from_xml.h"

#include "beacon/r_operator.h"
#include "tests/common/log_capture.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_compare.h"
#include "tie_deps_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tie_deps;
using namespace tie_deps_test;
using orbisk::test::TempDir;

namespace {

// Opens the protected comparison factory.
struct Builder : fromXml {
    using fromXml::constructCompareNode;
};

// A foreign key element; ext adds "table_name_ext" and "column_name_ext".
std::string foreignKey(const std::string& own, const std::string& table, const std::string& inner,
                       const std::string& ext = "")
{
    // Every key made here joins on UNID and shows NAME, so own "POITYPE" and table "poitype" give
    // the join "poitype.UNID == poi.POITYPE" and the output "poitype.NAME". The inner part says
    // for which purposes the column is output or input.
    return "<foreign_key><name>" + own + "</name><table_name>" + table +
           "</table_name><column_name>UNID</column_name><substitution_column>NAME</substitution_column>" + ext + inner +
           "</foreign_key>";
}

// The purpose is fixed to D, which build relies on when it asks for its schemes.
std::string tableXml(const std::string& name, const std::string& inner)
{
    return "<db_table><name>" + name + "</name><purpose>D</purpose>" + inner + "</db_table>";
}

// Texts instead of schemes, so nothing in the result depends on the document, which is gone once
// build returns.
struct Built {
    std::string begin;
    std::string middle;
    std::string single;
};

// Both builders over the first table of a document holding the tables.
Built build(const std::string& tables)
{
    TempDir dir;
    // Declared before the operator that reads it through a plain pointer, so it is destroyed after
    // it.
    const auto doc = document(dir, "<cfg><dbsearch>" + tables + "</dbsearch></cfg>");
    beacon::ROperator table(doc.get(), L"/dbsearch/db_table");
    tie::scheme begin;
    tie::scheme middle;
    // Fills both results in one call and gives them the operator passed in, unlike the single form
    // below, whose result is a cross scheme.
    fromXml::parseSchemeByOperator("D", table, begin, middle, tie::_masterdetail);
    EXPECT_EQ(begin.oper(), tie::_masterdetail);
    // The false keeps comparisons on the table's own columns; with true they read "#union"
    // instead, as the last test shows.
    const tie::scheme single = fromXml::parseSchemeByOperator("D", table, false, tie::_beginLikeString);
    EXPECT_EQ(single.oper(), tie::_cross);
    // The order must follow the members of Built, all three being strings that could be swapped
    // unnoticed.
    return {text(begin), text(middle), text(single)};
}

} // namespace

// Each block feeds one document to both builders and compares the complete text, so the order of
// relations, joins and comparisons is part of what is checked: joins come before comparisons.
TEST(FromXml, BuildersMakeRelationsOutputsJoinsAndParameters)
{
    // A purpose with nothing to search and nothing to join: one true node, no parameters.
    Built b = build(tableXml("poi", "<table_column><name>NAME</name><output>D</output></table_column>"));
    EXPECT_EQ(b.begin, "poi | poi.NAME | (true) |");
    // The single form leaves an empty "and" node where the two-scheme form puts a true node.
    EXPECT_EQ(b.single, "poi | poi.NAME | (and) |");

    // Output and input of one foreign key join once; a text column without a type is wide in the
    // two-scheme form and narrow in the other; the parameter of a foreign input is named after
    // its relation.
    b = build(tableXml("poi", "<table_column><name>NAME</name><input>D</input><input>D</input></table_column>" +
                                  foreignKey("POITYPE", "poitype", "<output>D</output><input>D</input>")));
    // NAME is listed as input twice on purpose: inputs are not merged, so both the comparison and
    // NAME_par appear twice, while the foreign key's join appears once.
    EXPECT_EQ(b.begin, "poi,poitype | poitype.NAME | ((poitype.UNID == poi.POITYPE) and (poi.NAME word NAME_par) and "
                       "(poi.NAME word NAME_par) and (poitype.NAME word poitype_par)) | NAME_par NAME_par poitype_par");
    EXPECT_EQ(b.middle, "poi,poitype | poitype.NAME | ((poitype.UNID == poi.POITYPE) and (poi.NAME like NAME_par) and "
                        "(poi.NAME like NAME_par) and (poitype.NAME like poitype_par)) | NAME_par NAME_par "
                        "poitype_par");
    EXPECT_EQ(b.single, "poi,poitype | poitype.NAME | ((poitype.UNID == poi.POITYPE) and (poi.NAME like NAME_par) "
                        "and (poi.NAME like NAME_par) and (poitype.NAME like poitype_par)) | NAME_par NAME_par "
                        "poitype_par");

    // Two foreign keys to one relation: both joined in the two-scheme form, the first only in the
    // other. Number columns compare equal.
    b = build(tableXml("poi", foreignKey("T1", "types", "<output>D</output>") +
                                  foreignKey("T2", "types", "<input>D</input><column_type>uint</column_type>")));
    EXPECT_EQ(b.begin, "poi,types | types.NAME | ((types.UNID == poi.T1) and (types.UNID == poi.T2) and (types.NAME "
                       "== types_par)) | types_par");
    // Dropping the second join does not drop its input: the comparison of types.NAME stays and now
    // applies to the row reached through T1.
    EXPECT_EQ(b.single, "poi,types | types.NAME | ((types.UNID == poi.T1) and (types.NAME == types_par)) | types_par");

    // A join through another relation; one naming the main relation does not list it twice.
    b = build(tableXml("poi", foreignKey("K", "a", "<output>D</output>",
                                         "<table_name_ext>b</table_name_ext><column_name_ext>BK</column_name_ext>") +
                                  foreignKey("K2", "c", "<output>D</output>",
                                             "<table_name_ext>poi</table_name_ext><column_name_ext>K2"
                                             "</column_name_ext>")));
    // With the "ext" elements the right side of the join changes from poi.K to b.BK, and b enters
    // the list right after a. For K2 the named relation is poi, already listed, so only c is
    // added.
    EXPECT_EQ(b.begin, "poi,a,b,c | a.NAME c.NAME | ((a.UNID == b.BK) and (c.UNID == poi.K2)) |");
}

TEST(FromXml, BuildErrorsNameWhatIsMissing)
{
    TempDir dir;
    // The poi column is wide and has an input for D; "bare" has a column without a name. Each
    // serves one of the failures below.
    const auto doc = document(
        dir, "<cfg><dbsearch>" +
                 tableXml("poi", "<table_column><name>NAME</name><input>D</input><column_type>wchar</column_type>"
                                 "</table_column>") +
                 "<db_table><name>bare</name><purpose>X</purpose><table_column><output>D</output></table_column>"
                 "</db_table></dbsearch></cfg>");
    beacon::ROperator poi(doc.get(), L"/dbsearch/db_table");
    tie::scheme begin;
    // Has to exist before the first failing call, since the log line is checked afterwards.
    LogCapture log;
    // The same scheme is passed for both results, and the check further down shows that the failed
    // call left it without relations.
    EXPECT_EQ(thrown([&] { fromXml::parseSchemeByOperator("L", poi, begin, begin, tie::_masterdetail); }),
              "fromXml::parseSchemeByOperator cannot find purpose 'L' in relation 'poi'");
    // The match ends at the opening bracket, so the position that follows it in the log is not
    // pinned.
    EXPECT_NE(log.text().find("Exception thrown: ..\\..\\tie_deps\\src\\scheme_parser("), std::string::npos)
        << log.text();
    EXPECT_EQ(begin.relations().size(), 0u);
    // A wide column has no comparison of node type 63: refused instead of a hole in the predicate.
    EXPECT_EQ(thrown([&] { fromXml::parseSchemeByOperator("D", poi, false, tie::_collBeginLikeString); }),
              "fromXml::parseSchemeByOperator cannot compare column 'NAME' of relation 'poi' by node type 63");
    EXPECT_EQ(thrown([&] { fromXml::parseSchemeByName(*doc, "D", "none", tie::_beginLikeString); }),
              "fromXml::parseSchemeByName cannot find scheme name='none'");
    EXPECT_EQ(thrown([&] { fromXml::parseSchemeByPurpose(*doc, "pc"); }),
              "fromXml::parseSchemeByPurpose cannot find any scheme for purpose='pc'");
    // The only output of this table is for D, yet a request for X fails as well.
    EXPECT_EQ(thrown([&] { fromXml::parseSchemeByName(*doc, "X", "bare", tie::_beginLikeString); }), "Can't read.");
}

// Calls the factory directly, since a builder would show only the finished predicate and not which
// node type was chosen.
TEST(FromXml, ComparisonsByItemTypeAndNodeType)
{
    const tie::argNode column("poi", "NAME");
    const tie::argNode param("NAME_par");
    // Column and parameter are shared by all cases, so the factory must not change or take over
    // its arguments.
    struct Case {
        tie::aType type;
        tie::_nodeType asked;
        tie::_nodeType made; // _node: none
    };
    // A narrow column turns the wide collated requests into narrow ones and has no word
    // comparison, so it falls back to the collated beginning. A wide column does the reverse for
    // the plain requests but refuses the narrow collated one, which is the refusal by node type 63
    // above. A number column compares equal even when asked for a middle match.
    const Case cases[] = {
        {tie::_string, tie::_beginLikeString, tie::_beginLikeString},
        {tie::_string, tie::_middleLikeString, tie::_middleLikeString},
        {tie::_string, tie::_collBeginLikeString, tie::_collBeginLikeString},
        {tie::_string, tie::_collWordsBeginWstring, tie::_collBeginLikeString},
        {tie::_string, tie::_collMiddleLikeWstring, tie::_collMiddleLikeString},
        {tie::_string, tie::_equalInt, tie::_node},
        {tie::_wstring, tie::_beginLikeString, tie::_beginLikeWstring},
        {tie::_wstring, tie::_middleLikeString, tie::_middleLikeWstring},
        {tie::_wstring, tie::_collBeginLikeWstring, tie::_collBeginLikeWstring},
        {tie::_wstring, tie::_collMiddleLikeWstring, tie::_collMiddleLikeWstring},
        {tie::_wstring, tie::_collWordsBeginWstring, tie::_collWordsBeginWstring},
        {tie::_wstring, tie::_collBeginLikeString, tie::_node},
        {tie::_uint, tie::_middleLikeString, tie::_equalInt},
    };
    for (const Case& c : cases) {
        // The factory returns a node the caller owns, or null if the pair has no comparison.
        const std::unique_ptr<tie::compareNode> made(Builder::constructCompareNode(column, param, c.type, c.asked));
        EXPECT_EQ(made ? made->type() : tie::_node, c.made) << c.type << " " << c.asked;
        // The column must be the first child; a refused pair has no children to look at.
        if (made)
            EXPECT_EQ(narrowText(made->children().front()->toText()), "poi.NAME");
    }
}

TEST(FromXml, DocumentQueriesByNameAndPurpose)
{
    TempDir dir;
    const std::string pc = "<table_column><name>PC</name><input>pc</input><output>pc</output></table_column>";
    const auto doc =
        document(dir, "<cfg><dbsearch><db_template><name>t</name><purpose>tp</purpose></db_template>"
                      "<db_table><name>pc_a</name><purpose>pc</purpose>" +
                          pc + "</db_table><db_table><name>pc_b</name><purpose>pc</purpose><purpose>pcd</purpose>" +
                          pc + foreignKey("T", "kind", "<output>pc</output>") + "</db_table></dbsearch></cfg>");
    // Purposes count only on real tables: "pcd" belongs to pc_b, while "tp" appears on a template
    // alone.
    EXPECT_TRUE(fromXml::isPurposeAvailable(*doc, "pcd"));
    EXPECT_FALSE(fromXml::isPurposeAvailable(*doc, "tp"));

    EXPECT_EQ(text(fromXml::parseSchemeByName(*doc, "pc", "pc_b", tie::_middleLikeString)),
              "pc_b,kind | pc_b.PC kind.NAME | ((kind.UNID == pc_b.T) and (pc_b.PC middlike PC_par)) | PC_par");
    // The table has purpose pcd, but its columns and its foreign key serve pc only. Nothing is
    // output, kind is not joined, and the predicate is an empty "and".
    EXPECT_EQ(text(fromXml::parseSchemeByPurpose(*doc, "pcd")), "pc_b | | (and) |");

    // Several tables: a union read through "#union" with outputs named for the purpose.
    const tie::scheme both = fromXml::parseSchemeByPurpose(*doc, "pc");
    // Both tables have PC as input, yet the union gets one comparison and one parameter, because
    // it compares the merged column and not each table's own.
    EXPECT_EQ(both.oper(), tie::_union);
    EXPECT_EQ(text(both), "pc_a,pc_b | pc_a.PC pc_b.PC kind.NAME | ((kind.UNID == pc_b.T) and (#union.PC like PC_par))"
                          " | PC_par");
    // Index 2 is kind.NAME, after the PC outputs of the two tables. The alias carries the purpose
    // while the attribute name keeps the real column.
    EXPECT_EQ(both.outputs()[2].alias(), "pc");
    EXPECT_EQ(both.outputs()[2].atname(), "NAME");
}

TEST(FromXml, SchemesAdaptToASheetAndToATemplatesTable)
{
    TempDir dir;
    const auto doc = document(dir, "<cfg><dbsearch>" +
                                       tableXml("poi", "<table_column><name>NAME</name><input>D</input><output>D"
                                                       "</output></table_column>" +
                                                           foreignKey("T", "kind", "<output>D</output>")) +
                                       "</dbsearch></cfg>");
    beacon::ROperator table(doc.get(), L"/dbsearch/db_table");
    tie::scheme begin;
    tie::scheme middle;
    fromXml::parseSchemeByOperator("D", table, begin, middle, tie::_masterdetail);

    // Adapting returns a new scheme and leaves begin as it was, which the template checks below
    // depend on. The sheet prefix goes on relations wherever they occur, in outputs and in the
    // predicate, but not on parameters such as NAME_par.
    const tie::scheme sheet = fromXml::adaptScheme(begin, "A1");
    EXPECT_EQ(text(sheet), "A1/poi,A1/kind | A1/poi.NAME A1/kind.NAME | ((A1/kind.UNID == A1/poi.T) and (A1/poi.NAME "
                           "word NAME_par)) | NAME_par");
    EXPECT_EQ(sheet.outputs()[0].atname(), "NAME");
    EXPECT_EQ(sheet.oper(), tie::_masterdetail);

    // Only the named relation is replaced; kind, reached by the foreign key, keeps its name on
    // both sides of the change.
    EXPECT_EQ(text(fromXml::adaptSchemeTemplate(begin, "poi", "shops")),
              "shops,kind | shops.NAME kind.NAME | ((kind.UNID == shops.T) and (shops.NAME word NAME_par)) | "
              "NAME_par");
    // A name that is no relation of the scheme changes nothing and is not an error.
    EXPECT_EQ(text(fromXml::adaptSchemeTemplate(begin, "none", "shops")), text(begin));

    // Columns of the union are no relation of the scheme and stay.
    tie::scheme unionRead = fromXml::parseSchemeByOperator("D", table, true, tie::_beginLikeString);
    EXPECT_EQ(text(fromXml::adaptScheme(unionRead, "A1")),
              "A1/poi,A1/kind | A1/poi.NAME A1/kind.NAME | ((A1/kind.UNID == A1/poi.T) and (#union.NAME like "
              "NAME_par)) | NAME_par");
}
