/*
 * Exercises the expression trees that predicates are made of: evaluation, simplification, binding
 * of references, pattern matching, copying, text forms, type tests and speed totals. Trees are
 * written either by nesting node constructors or with tree(), whose notation turns a bare letter
 * into the comparison of that name with 1. Many checks compare the text of a tree, so one string
 * covers its shape, order and values. Matching fills a list of pairs of placeholder id and node,
 * and replaceChildren takes such a list to put copies where the placeholders stood. Node speeds
 * are static, so the test that sets them also resets them.
 */
#include "tree_notation.h"

#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/node_not.h"
#include "tie_base/tie_error.h"
#include "tie_base/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tie;
using tie_test::tree;

namespace {

using equalInt = cmpNode<tie_engine::fncmpEqualInt, _equalInt>;

// (name == value) between a parameter and a constant.
equalInt paramEquals(const std::string& name, int value) { return equalInt(argNode(name), constNode(value)); }

// Compares by text instead of by pointer, so an expectation need not know which node object was
// bound. The order is kept, so the tests also fix the sequence in which match reports its
// bindings.
std::vector<std::pair<std::uint32_t, std::wstring>> pairs(const std::vector<argPair>& bindings)
{
    std::vector<std::pair<std::uint32_t, std::wstring>> out;
    for (const argPair& pair : bindings)
        out.emplace_back(pair.id, pair.node->toText());
    return out;
}

} // namespace

TEST(NodeTree, AndStopsAtTheFirstFalseAndOrAtTheFirstTrue)
{
    // The second operand holds an unbound column: reaching it would throw.
    const equalInt unbound(argNode("poi", "id"), constNode(1));
    EXPECT_FALSE(andNode(falseNode(), unbound).eval());
    EXPECT_TRUE(orNode(trueNode(), unbound).eval());
    // The counterpart of the two checks before: with a true first operand the result depends on
    // the second, so the unbound column is reached.
    EXPECT_THROW(andNode(trueNode(), unbound).eval(), tieError);
    EXPECT_FALSE(notNode(trueNode()).eval());
}

TEST(NodeTree, CanEvaluateFollowsWhatTheSubtreeHolds)
{
    // A group without operands has nothing to compute from; it does not count as true or false.
    EXPECT_FALSE(andNode().canEvaluate());
    EXPECT_FALSE(orNode().canEvaluate());
    EXPECT_FALSE(notNode().canEvaluate());
    EXPECT_FALSE(equalInt().canEvaluate());
    EXPECT_FALSE(constNode().canEvaluate());
    // Zero is a value like any other. What counts is that an atom was given, unlike in the default
    // constNode above.
    EXPECT_TRUE(constNode(atom(0, _int)).canEvaluate());
    EXPECT_FALSE(predicate().canEvaluate());
    EXPECT_FALSE(tie_engine::wildcard(3).canEvaluate());

    argNode arg("poi", "id");
    EXPECT_FALSE(arg.canEvaluate());
    // The value is stored in the argument node, and the comparison built from it below carries it
    // along.
    arg.setReference(atom(7, _int));
    EXPECT_TRUE(arg.canEvaluate());
    EXPECT_TRUE(andNode(trueNode(), equalInt(arg, constNode(7))).canEvaluate());
    // One unbound parameter is enough to make the whole conjunction impossible to evaluate, though
    // its first operand could be.
    EXPECT_FALSE(andNode(trueNode(), paramEquals("p", 7)).canEvaluate());
}

TEST(NodeTree, SimplifyFoldsWhatCanBeEvaluatedInPlace)
{
    orNode node(paramEquals("a", 1), paramEquals("b", 1));
    ASSERT_TRUE(node.setReference(reference("a"), atom(1, _int)));
    // The bound argument becomes a constant first, then the whole comparison a true node.
    EXPECT_TRUE(node.simplify(nullptr));
    // The or is not shortened to true although its first operand is: b is still unbound, so the
    // node as a whole stays.
    EXPECT_EQ(node.toText(), L"(true or (b == 1))");
    // The result tells whether something was changed. The second pass finds nothing left to fold.
    EXPECT_FALSE(node.simplify(nullptr));

    notNode negation(paramEquals("c", 2));
    negation.setReference(reference("c"), atom(3, _int));
    EXPECT_TRUE(negation.simplify(nullptr));
    // 3 == 2 folds to false, while the not around it remains a node; only eval turns the result
    // into true.
    EXPECT_EQ(negation.toText(), L"not( false )");
    EXPECT_TRUE(negation.eval());
}

TEST(NodeTree, SimplifyTurnsABoundArgumentIntoAConstant)
{
    equalInt node(argNode("poi", "id"), argNode("id"));
    node.setReference(reference("id"), atom(12, _int));
    // A reference without relation matches the column of any relation: both sides take the value.
    EXPECT_TRUE(node.simplify(nullptr));
    // The comparison is the root here and simplify works in place, so it stays a comparison of two
    // constants. Below an or, as in the test before, such a node is replaced by true.
    EXPECT_EQ(node.toText(), L"(12 == 12)");

    // The names differ this time: x does not match poi.id, so the left side stays a column and the
    // comparison keeps one open side.
    equalInt onlyRight(argNode("poi", "id"), argNode("x"));
    onlyRight.setReference(reference("x"), atom(5, _int));
    EXPECT_TRUE(onlyRight.simplify(nullptr));
    EXPECT_EQ(onlyRight.toText(), L"(poi.id == 5)");
}

TEST(NodeTree, ReferencesAreCollectedFoundAndBound)
{
    // The name a occurs twice, directly and inside the or. That tells the set of distinct
    // references apart from the list of all occurrences.
    const auto pred = tree("AND(a, OR(b, a), NOT(c))");
    std::set<reference> refs;
    pred->getReferences(refs);
    EXPECT_EQ(refs, (std::set<reference>{reference("a"), reference("b"), reference("c")}));

    std::vector<argNode*> found;
    // The reference asked for has a relation and the nodes have none; a missing relation matches
    // on this side as well.
    pred->getReference(reference("x", "a"), found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->ref().attribute(), "a");

    // Both occurrences take the value.
    EXPECT_TRUE(pred->setReference(reference("a"), atom(1, _int)));
    // A name that occurs nowhere is reported by the return value, not by a throw.
    EXPECT_FALSE(pred->setReference(reference("zz"), atom(1, _int)));
    pred->setReference(reference("b"), atom(0, _int));
    pred->setReference(reference("c"), atom(0, _int));
    // With a = 1 and b = c = 0 the first operand is true, OR(b, a) is true through a, and NOT(c)
    // is true because 0 == 1 is false.
    EXPECT_TRUE(pred->eval());
}

TEST(NodeTree, OppositeReferenceIsTheOtherSideOfAColumnComparison)
{
    const equalInt join(argNode("r1", "a"), argNode("r2", "b"));
    EXPECT_EQ(join.getOppositeRef(reference("r1", "a")).toText(), "r2.b");
    EXPECT_EQ(join.getOppositeRef(reference("a")).toText(), "r2.b");
    EXPECT_EQ(join.getOppositeRef(reference("b")).toText(), "r1.a");
    // A lone dot is the text of an empty reference, meaning that there is no opposite. The search
    // does not look below a not, while the and in the next line passes it on to its operands.
    EXPECT_EQ(notNode(join).getOppositeRef(reference("r1", "a")).toText(), ".");
    EXPECT_EQ(andNode(paramEquals("z", 1), join).getOppositeRef(reference("a")).toText(), "r2.b");
    // A constant is no reference, so a column compared with one has no opposite either.
    EXPECT_EQ(equalInt(argNode("r1", "a"), constNode(1)).getOppositeRef(reference("a")).toText(), ".");
}

TEST(NodeTree, MatchBindsPlaceholdersAndATrailingWildcardTakesTheRest)
{
    const auto x = paramEquals("x", 1);
    andNode node(x, paramEquals("y", 1));
    // The tree takes over the node made with new, so nothing is deleted here.
    node.addChild(new equalInt(paramEquals("z", 1)));

    andNode pattern;
    // The placeholder with id 1 takes the first comparison. Wildcard 2 gives one binding for each
    // remaining child, so its id appears twice in the result.
    pattern.addChild(new compareNode(1));
    pattern.addChild(new tie_engine::wildcard(2));
    std::vector<argPair> bindings;
    ASSERT_TRUE(node.match(pattern, bindings));
    EXPECT_EQ(pairs(bindings), (std::vector<std::pair<std::uint32_t, std::wstring>>{
                                   {1, L"(x == 1)"}, {2, L"(y == 1)"}, {2, L"(z == 1)"}}));

    // Without a wildcard the pattern has to cover the children one for one, and one placeholder
    // cannot stand for three.
    const andNode shortPattern(compareNode(1));
    bindings.clear();
    EXPECT_FALSE(node.match(shortPattern, bindings));
}

TEST(NodeTree, AFailedAttemptDropsItsBindings)
{
    const auto node = tree("AND(OR(y), OR(a, b), z)");
    andNode pattern;
    // The or pattern meets OR(y) first: predicate 20 can take y, but nothing is left for wildcard
    // 30. That binding of 20 has to be dropped when the attempt fails, or it would stand in the
    // list before the one from OR(a, b).
    pattern.addChild(new orNode(predicate(20), tie_engine::wildcard(30)));
    pattern.addChild(new tie_engine::wildcard(10));
    std::vector<argPair> bindings;
    ASSERT_TRUE(node->match(pattern, bindings));
    // The child that the or pattern passed over is not lost: wildcard 10 takes OR(y) and z, in
    // tree order. The double parentheses are those of the group and of its single comparison.
    EXPECT_EQ(pairs(bindings), (std::vector<std::pair<std::uint32_t, std::wstring>>{
                                   {20, L"(a == 1)"}, {30, L"(b == 1)"}, {10, L"((y == 1))"}, {10, L"(z == 1)"}}));
}

TEST(NodeTree, MatchingRespectsNodeKindsAndOperands)
{
    std::vector<argPair> bindings;
    // A predicate placeholder never stands for a value node; a compare pattern needs its operands.
    EXPECT_FALSE(constNode(1).match(predicate(5), bindings));
    EXPECT_TRUE(paramEquals("a", 1).match(equalInt(argNode(1), constNode(1)), bindings));
    // Operands are matched by position. An equality is not turned round to make a pattern fit.
    EXPECT_FALSE(paramEquals("a", 1).match(equalInt(constNode(1), argNode(1)), bindings));
    EXPECT_FALSE(paramEquals("a", 1).match(compareNode(), bindings));
    EXPECT_FALSE(equalInt().match(equalInt(argNode(1), constNode(1)), bindings));
    EXPECT_TRUE(notNode(trueNode()).match(notNode(trueNode()), bindings));
    EXPECT_FALSE(notNode().match(notNode(trueNode()), bindings));
    // A group pattern without children does not mean any group; the child of the node has to be
    // accounted for.
    EXPECT_FALSE(andNode(trueNode()).match(andNode(), bindings));
}

TEST(NodeTree, ReplaceChildrenAppendsCopiesOfEveryBinding)
{
    const auto a = paramEquals("a", 1);
    const auto b = paramEquals("b", 1);
    andNode skeleton(paramEquals("k", 1), predicate(2));
    // Two bindings with the id of one placeholder put two children in its place, so the group
    // grows from two to three. They point at local variables, so the tree must take copies: it
    // could not own or delete these objects.
    skeleton.replaceChildren({{2, &a}, {2, &b}});
    EXPECT_EQ(skeleton.toText(), L"((k == 1) and (a == 1) and (b == 1))");

    notNode negation(predicate(4));
    negation.replaceChildren({{4, &a}});
    EXPECT_EQ(negation.toText(), L"not( (a == 1) )");

    const constNode seven(7);
    equalInt comparison(argNode(1), constNode(0));
    // Only the placeholder with id 1 is replaced; constNode(0) is the value 0 and stays.
    comparison.replaceChildren({{1, &seven}});
    EXPECT_EQ(comparison.toText(), L"(7 == 0)");
}

TEST(NodeTree, CopiesAreDeepAndKeepIds)
{
    auto source = std::make_unique<andNode>(5);
    source->addChild(new orNode(paramEquals("a", 1), predicate(9)));
    const auto copy = node::copyNode(*source);
    const std::wstring text = copy->toText();
    EXPECT_EQ(copy->id(), 5u);
    EXPECT_EQ(copy->children().front()->children().back()->id(), 9u);
    // The source is destroyed before the copy is read again, so a child shared between the two
    // would already be gone in the next line.
    source.reset();
    EXPECT_EQ(copy->toText(), text);

    // Copying from a node below itself, or from itself, keeps the data intact.
    orNode outer(*tree("OR(a, b)"), trueNode());
    // The source is OR(a, b), owned by outer itself. If the old children were released before the
    // copy is made, the source would go with them. Afterwards outer has the two operands of its
    // former child, and the true node is gone.
    outer.copy(outer.children().front());
    EXPECT_EQ(outer.toText(), L"((a == 1) or (b == 1))");
    outer.copy(&outer);
    EXPECT_EQ(outer.toText(), L"((a == 1) or (b == 1))");
}

TEST(NodeTree, CreateNodeCopiesTerminalsOnly)
{
    // The new node has the type of the source but none of its children, whereas copyNode takes the
    // whole subtree along.
    const auto group = node::createNode(*tree("AND(a, b)"));
    EXPECT_EQ(group->type(), _and);
    EXPECT_EQ(group->id(), 0u);
    EXPECT_TRUE(group->children().empty());

    argNode bound("poi", "name");
    bound.setReference(atom(std::wstring(L"Praha")));
    // An argument has no children to leave out, so it comes complete with its names and its bound
    // value. Its text still shows the name and not the value.
    const auto arg = node::createNode(bound);
    EXPECT_EQ(arg->type(), _arg);
    EXPECT_EQ(arg->toText(), L"poi.name");
    EXPECT_TRUE(arg->canEvaluate());
}

TEST(NodeTree, TextForms)
{
    EXPECT_EQ(argNode().toText(), L"[arg]");
    EXPECT_EQ(argNode("", "name").toText(), L"name");
    EXPECT_EQ(argNode("poi", "id").toText(), L"poi.id");
    // The byte 0xE9 is -23 as a signed char, and -23 in 16 bits is 0xFFE9.
    EXPECT_EQ(argNode("n\xE9").toText(), std::wstring(L"n") + wchar_t(0xFFE9));
    EXPECT_EQ(notNode().toText(), L"not()");
    EXPECT_EQ(andNode().toText(), L"(and)");
    EXPECT_EQ(boolNode().toText(), L"(bool)");
    // With a single child no operator is printed, only the parentheses of the group around those
    // of the comparison.
    EXPECT_EQ(orNode(paramEquals("a", 1)).toText(), L"((a == 1))");
    EXPECT_EQ(compareNode(argNode("a"), constNode(2.5)).toText(), L"(a cmp 2.5)");
    EXPECT_EQ(equalInt().toText(), L"(==)");
    EXPECT_EQ(predicate().toText(), L"predicate");
    EXPECT_EQ(valueNode().toText(), L"value");
    EXPECT_EQ(node().toText(), L"node");
    EXPECT_EQ(tie_engine::wildcard(1).toText(), L"*");
    EXPECT_EQ(constNode(std::string("ab")).toText(), L"'ab'");
}

TEST(NodeTree, TypesAndSuperTypes)
{
    struct Case {
        std::unique_ptr<node> n;
        _nodeType own;
        std::vector<int> supers;
    };
    // The numbers are the values of _nodeType. Wildcard and predicate have the same list, so
    // isSuperNode answers alike for both.
    Case cases[] = {
        {std::make_unique<node>(), _node, {0}},
        {std::make_unique<tie_engine::wildcard>(), _wildcard, {0, 1, 2}},
        {std::make_unique<predicate>(), _predicate, {0, 1, 2}},
        {std::make_unique<notNode>(), _not, {0, 1, 2, 3}},
        {std::make_unique<boolNode>(), _bool, {0, 1, 2, 4}},
        {std::make_unique<andNode>(), _and, {0, 1, 2, 4, 5}},
        {std::make_unique<orNode>(), _or, {0, 1, 2, 4, 6}},
        {std::make_unique<trueNode>(), _true, {0, 1, 2, 10}},
        {std::make_unique<falseNode>(), _false, {0, 1, 2, 11}},
        {std::make_unique<compareNode>(), _compare, {0, 1, 2, 12}},
        {std::make_unique<equalInt>(), _equalInt, {0, 1, 2, 12, 13}},
        {std::make_unique<valueNode>(), _val, {0, 51}},
        {std::make_unique<constNode>(), _const, {0, 51, 58}},
        {std::make_unique<argNode>(), _arg, {0, 51, 59}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.n->type(), c.own);
        // Every type number is asked, not just the listed ones, so a type wrongly accepted as a
        // super type fails too.
        for (int t = 0; t < kNodeTypeCount; ++t) {
            const bool expected = std::find(c.supers.begin(), c.supers.end(), t) != c.supers.end();
            EXPECT_EQ(c.n->isSuperNode(static_cast<_nodeType>(t)), expected) << c.own << " / " << t;
        }
        // Having no children does not make a node terminal: the empty groups and the plain
        // valueNode in the table are not.
        const bool terminal = c.own == _true || c.own == _false || c.own == _const || c.own == _arg;
        EXPECT_EQ(c.n->isTerminal(), terminal) << c.own;
        // The factory makes the class of every type that has one.
        EXPECT_EQ(node::copyNode(*c.n)->type(), c.own);
    }
}

TEST(NodeTree, SpeedsComeFromTheTable)
{
    // The table exists, all zeros, before anyone fills it.
    EXPECT_EQ(node::nodeSpeed(_and), 0);
    // The table outlives the test, so it is also reset at the end; speeds left behind would change
    // totals computed later in the same process.
    node::resetNodeSpeeds();
    node::setNodeSpeed(_and, 7);
    node::setNodeSpeed(_equalInt, 2);
    node::setNodeSpeed(_arg, 1);
    const equalInt columns(argNode("r", "a"), argNode("r", "b"));
    // The comparison adds 0 of its own, not the 2 set for _equalInt, and each argument adds 1.
    EXPECT_EQ(columns.totalSpeed(), 0 + 1 + 1);
    // 7 for the and, plus 2 for each comparison, which is the total from the line before.
    EXPECT_EQ(andNode(columns, columns).totalSpeed(), 7 + 2 + 2);
    node::setNodeSpeed(_not, 3);
    node::setNodeSpeed(_const, 4);
    // 3 for the not, 0 for the comparison, 1 for the argument and 4 for the constant.
    EXPECT_EQ(notNode(equalInt(argNode("a"), constNode(1))).totalSpeed(), 3 + 0 + 1 + 4);
    node::resetNodeSpeeds();
    EXPECT_EQ(node::nodeSpeed(_and), 0);
}

TEST(NodeTree, AddChildBuildsOperandsInOrder)
{
    equalInt comparison;
    // On a comparison made empty, the first call fills the left side and the second the right.
    comparison.addChild(new argNode("a"));
    comparison.addChild(new constNode(4));
    EXPECT_EQ(comparison.toText(), L"(a == 4)");

    // A second operand replaces the first, which is released.
    notNode negation;
    negation.addChild(new trueNode());
    negation.addChild(new falseNode());
    EXPECT_EQ(negation.toText(), L"not( false )");
}
