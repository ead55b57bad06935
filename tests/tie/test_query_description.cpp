/*
 * Checks the value types that describe a query before it runs: references, relation items,
 * projection items and predicate items, and the scheme that joins them. The first tests pin down
 * how the small types compare, name themselves and print. The later ones build schemes from them
 * and ask validate() whether the parts fit together. The cases are built in memory, with no
 * database object, driver or file.
 */
#include "tree_notation.h"

#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/scheme.h"

#include <gtest/gtest.h>

using namespace tie;

namespace {

using equalInt = cmpNode<tie_engine::fncmpEqualInt, _equalInt>;

// poi.id == id (a parameter)
equalInt poiIdIsParameter() { return equalInt(argNode("poi", "id"), argNode("id")); }

// Wraps plain references as projection items without alias or type. An inner pair such as {"poi",
// "id"} is one reference, relation first, so a scheme's output and input lists can be written as
// bare names.
std::vector<projItem> items(std::initializer_list<reference> refs)
{
    std::vector<projItem> list;
    for (const reference& ref : refs)
        list.emplace_back(ref);
    return list;
}

} // namespace

// Equality here is not transitive: .id equals both poi.id and x.id, while poi.id and x.id differ.
// Code that looks up a reference in a list may therefore get the first of several equal entries.
TEST(QueryDescription, AReferenceWithoutRelationEqualsTheColumnOfAnyRelation)
{
    EXPECT_EQ(reference("id"), reference("poi", "id"));
    EXPECT_EQ(reference("x", "id"), reference("id"));
    EXPECT_NE(reference("poi", "id"), reference("x", "id"));
    EXPECT_NE(reference("poi", "id"), reference("poi", "name"));
    // Order: relation first, then attribute.
    EXPECT_TRUE(reference("a", "z") < reference("b", "a"));
    // An empty relation sorts before a named one, so the attribute z does not matter against a.a.
    EXPECT_TRUE(reference("z") < reference("a", "a"));
    EXPECT_TRUE(reference("a", "a") < reference("a", "b"));
    // The dot is printed even when one or both sides are empty, which keeps a bare .id apart from
    // a relation's name.
    EXPECT_EQ(reference().toText(), ".");
    EXPECT_EQ(reference("id").toText(), ".id");
    EXPECT_EQ(reference("poi", "id").argument(), "id");
    EXPECT_FALSE(reference("id").isRelation());
}

TEST(QueryDescription, RelationItemsCompareByTheirName)
{
    // The name is the alias when there is one and the relation otherwise. So poi with alias p
    // equals a plain p, and no longer equals poi.
    EXPECT_EQ(relItem("poi", "p"), relItem("p"));
    EXPECT_FALSE(relItem("poi", "p") == relItem("poi"));
    EXPECT_EQ(relItem("poi", "p").name(), "p");
    EXPECT_EQ(relItem("poi").name(), "poi");
    EXPECT_EQ(relItem("poi").toText(), "(poi)");
    EXPECT_EQ(relItem("poi", "p").toText(), "p(poi)");
}

TEST(QueryDescription, ProjectionItemNamesAndText)
{
    // The alias takes the place of the relation in name(), while atname() stays the attribute. The
    // text shows the source reference and then the alias with its dot.
    const projItem item(reference("poi", "name"), "a");
    EXPECT_EQ(item.name(), "a");
    EXPECT_EQ(item.atname(), "name");
    EXPECT_EQ(item.alias(), "a");
    EXPECT_EQ(item.toText(), "ref=poi.name (alias=a.)");

    // A second reference renames the attribute. Its relation is empty here, so name() still falls
    // back to poi while atname() becomes label.
    const projItem renamed(reference("poi", "name"), reference("", "label"), _wstring);
    EXPECT_EQ(renamed.name(), "poi");
    EXPECT_EQ(renamed.atname(), "label");
    EXPECT_EQ(renamed.type(), _wstring);

    // Items compare by what they are called, not by where they come from: x.id under the alias poi
    // counts as poi.id. The type takes part as well, so an _int item differs from an untyped one.
    EXPECT_EQ(projItem(reference("poi", "id")), projItem(reference("x", "id"), "poi"));
    EXPECT_NE(projItem(reference("poi", "id")), projItem(reference("poi", "id"), _int));

    // Makes one item per attribute in the given order, under the alias p. The column's type is not
    // carried over: name is declared _wstring, yet its item says _notype.
    const auto all = projItem::fromAttrInfo("poi", {attrInfo("id", _int), attrInfo("name", _wstring)}, "p");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].toText(), "ref=poi.name (alias=p.)");
    EXPECT_EQ(all[1].type(), _notype);
}

TEST(QueryDescription, PredicateItemDerivesAndValidatesParameters)
{
    // A reference without a relation counts as a parameter and one with a relation as a column, so
    // poi.id == id yields the single parameter id.
    const predItem derived(poiIdIsParameter());
    EXPECT_EQ(derived.params(), std::vector<std::string>{"id"});
    EXPECT_TRUE(derived.validate());
    // A list given by hand must name the parameters the tree uses. A wrong name fails, while
    // naming id twice does no harm.
    EXPECT_FALSE(predItem(poiIdIsParameter(), {"x"}).validate());
    EXPECT_TRUE(predItem(poiIdIsParameter(), {"id", "id"}).validate());

    // Derived parameters come out sorted and without duplicates: the tree names zeta, alpha, mid
    // and alpha again, and the list is alpha, mid, zeta.
    const auto tree = tie_test::tree("AND(zeta, alpha, OR(mid, alpha))");
    EXPECT_EQ(predItem(*tree).params(), (std::vector<std::string>{"alpha", "mid", "zeta"}));

    // A default item holds the constant true instead of no tree at all, so pred() can be called on
    // it.
    const predItem none;
    EXPECT_EQ(none.pred().type(), _true);
    EXPECT_TRUE(none.validate());
    EXPECT_EQ(predItem(poiIdIsParameter()).toText(), L"pred='(poi.id == id)' params=id,");
}

TEST(QueryDescription, PredicateItemCopiesItsTree)
{
    // The source is destroyed before either copy is read. A copy constructor or assignment that
    // shared the tree's nodes would leave the copies pointing at freed memory.
    auto source = std::make_unique<predItem>(poiIdIsParameter());
    predItem copy = *source;
    predItem assigned;
    assigned = *source;
    source.reset();
    EXPECT_EQ(copy.pred().toText(), L"(poi.id == id)");
    EXPECT_EQ(assigned.pred().toText(), L"(poi.id == id)");
}

TEST(QueryDescription, SchemeValidation)
{
    const std::vector<relItem> poi{relItem("poi")};
    const predItem noCondition;
    struct Case {
        scheme s;
        bool valid;
        const char* what;
    };
    // The constructors without a query type make a select. The three-argument ones take the
    // relation from the items. References are checked against visible names: with poi aliased to
    // p, p.id passes and poi.id fails. The insert cases show that an output needs a second
    // relation to read from, as when a is filled from b.y.
    const Case cases[] = {
        {scheme(poi, items({{"poi", "id"}}), predItem(poiIdIsParameter()), _cross), true, "plain select"},
        {scheme(poi, items({{"x", "id"}}), noCondition, _cross), false, "output of an unknown relation"},
        {scheme({relItem("poi", "p")}, items({{"p", "id"}}), noCondition, _cross), true, "output by alias"},
        {scheme({relItem("poi", "p")}, items({{"poi", "id"}}), noCondition, _cross), false,
         "an aliased relation is named by its alias"},
        {scheme(poi, {}, predItem(poiIdIsParameter(), {"x"}), _cross), false, "parameters differ"},
        {scheme(poi, {}, predItem(equalInt(argNode("#union", "id"), argNode("id"))), _union), true,
         "pseudo relation of unions"},
        {scheme(poi, {}, predItem(equalInt(argNode("other", "id"), argNode("id"))), _cross), false,
         "predicate names an unknown relation"},
        {scheme(_select, poi, {}, items({{"poi", "id"}}), noCondition, _cross), false, "select with inputs"},
        {scheme(poi, {}, noCondition, _nooper), false, "no operator"},
        {scheme(poi, {}, noCondition, _intersect), false, "operator without a planner"},
        {scheme(poi, {}, noCondition, _masterdetail), true, "master-detail"},
        {scheme(_update, {relItem("a"), relItem("b")}, {}, items({{"a", "x"}, {"b", "y"}}), noCondition, _cross),
         false, "update over two relations"},
        {scheme(_insert, items({{"poi", "id"}}), noCondition), true, "insert into one relation"},
        {scheme(_insert, poi, items({{"poi", "id"}}), items({{"poi", "id"}}), noCondition, _cross), false,
         "insert with an output and one relation"},
        {scheme(_insert, {relItem("a"), relItem("b")}, items({{"b", "y"}}), items({{"a", "x"}}), noCondition,
                _cross),
         true, "insert from a select of another relation"},
        {scheme(_insert, poi, {}, {}, noCondition, _cross), false, "insert without inputs"},
        {scheme(_delete, poi, {}, {}, noCondition, _cross), true, "delete"},
        {scheme(_noqry, poi, {}, {}, noCondition, _cross), false, "no query type"},
        {scheme(), false, "empty"},
    };
    // The label is printed on a mismatch, since the valid flag alone would not tell which case
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.s.validate(), c.valid) << c.what;
}

TEST(QueryDescription, SingleRelationWriteTakesItsRelationFromTheFirstItem)
{
    // The short form has no relation list: it takes poi from the first item's reference and sets
    // the operator to _cross. For a write the items become inputs, not outputs.
    const scheme write(_update, items({{"poi", "name"}}), predItem(poiIdIsParameter()));
    ASSERT_EQ(write.relations().size(), 1u);
    EXPECT_EQ(write.relations()[0].relation(), "poi");
    EXPECT_EQ(write.oper(), _cross);
    EXPECT_TRUE(write.outputs().empty());
    EXPECT_EQ(write.inputs().size(), 1u);
    // Without items there is nothing to take a relation from, so the list stays empty.
    EXPECT_TRUE(scheme(_delete, {}, predItem()).relations().empty());
}

TEST(QueryDescription, SchemeText)
{
    // List elements are each followed by a comma and a space, the last one too, and an item
    // without an alias prints a lone dot.
    scheme s({relItem("poi", "p")}, {projItem(reference("p", "name"))}, predItem(equalInt(argNode("p", "id"), argNode("id"))),
             _cross);
    EXPECT_EQ(s.toText(), L"type=_select oper=_cross\n"
                          L"rels={p(poi), }\n"
                          L"inps={}\n"
                          L"outs={ref=p.name (alias=.), }\n"
                          L" pred=pred='(p.id == id)' params=id,\n");
    // The value 9 stands for a type or operator with no text of its own, which must print as
    // unknown. The first line is 26 characters long: 12 for each half, a space and the newline.
    s.setType(static_cast<qryType>(9));
    s.setOper(static_cast<qryOper>(9));
    EXPECT_EQ(s.toText().substr(0, 26), L"type=unknown oper=unknown\n");
}
