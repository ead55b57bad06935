/*
 * Provokes failures across the node classes and checks for each one the exact message thrown and
 * the unit named in the log. The cases are a table of small actions, run one by one through
 * failure, which hands back the message and the log text. Some actions misuse a node, such as
 * evaluating it without operands, and others offer a child or a copy source of the wrong kind. A
 * last test checks that a tree still prints the same after a call on it has thrown.
 */
#include "throw_check.h"
#include "tree_notation.h"

#include "tie_base/info_attribute.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/node_not.h"
#include "tie_base/tie_error.h"
#include "tie_base/wildcard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace tie;
using tie_test::failure;
using tie_test::isThrowLine;

namespace {

using equalInt = cmpNode<tie_engine::fncmpEqualInt, _equalInt>;

// A node of a type that no class of the library answers for.
class StrayNode : public predicate {
public:
    // The type is whatever the caller asks for, which lets a test hand the node factory a number
    // it has no class for.
    explicit StrayNode(_nodeType type) : m_type(type) {}
    _nodeType type() const override { return m_type; }

private:
    _nodeType m_type;
};

// The unit is the name expected in the log line, while the message is compared in full, so
// rewording an error in the library means changing its case here.
struct ErrorCase {
    const char* what;
    std::function<void()> action;
    const char* unit;
    std::string message;
};

} // namespace

TEST(Errors, EveryFailureLogsItsUnitAndThrowsTheExactMessage)
{
    // Message and unit belong to the class whose code throws, not to the node that was called. A
    // plain compare node and a wildcard thus both report predicate::eval from node_predicate, and
    // an unbound argument below a comparison is reported by argNode.
    const ErrorCase cases[] = {
        {"length of an integer column", [] { attrInfo("id", _int).length(); }, "info_attribute",
         "attrInfo::length can be called only for _string or _wstring types"},
        {"setLength of a double column", [] { attrInfo("x", _double).setLength(3); }, "info_attribute",
         "attrInfo::length can be called only for _string or _wstring types"},
        {"addChild on a class without children",
         [] {
             // The child stays with its unique_ptr: get lends the pointer, and addChild throws
             // before it takes anything over.
             auto child = std::make_unique<trueNode>();
             trueNode().addChild(child.get());
         },
         "node", "node::addChild cannot call virtual node::addChild directly"},
        {"eval of a plain predicate", [] { predicate().eval(); }, "node_predicate",
         "predicate::eval cannot evaluate directly predicate superclass"},
        {"eval of a plain compare node", [] { compareNode(argNode("a"), constNode(1)).eval(); }, "node_predicate",
         "predicate::eval cannot evaluate directly predicate superclass"},
        {"eval of a wildcard", [] { tie_engine::wildcard(1).eval(); }, "node_predicate",
         "predicate::eval cannot evaluate directly predicate superclass"},
        {"eval of a plain value node", [] { valueNode().eval(); }, "node_value",
         "valueNode::eval cannot evaluate this node directly"},
        {"eval of an unbound argument", [] { argNode("poi", "name").eval(); }, "node_argument",
         "argNode::eval cannot evaluate undefined reference 'poi.name' (missing attribute from relation?)"},
        {"eval of an unbound argument below a comparison", [] { equalInt(argNode("id"), constNode(1)).eval(); },
         "node_argument", "argNode::eval cannot evaluate undefined reference 'id' (missing attribute from relation?)"},
        {"eval of a plain bool node", [] { boolNode().eval(); }, "node_bool",
         "boolNode::eval cannot evaluate directly boolNode superclass"},
        {"eval of an empty and-node", [] { andNode().eval(); }, "node_bool",
         "andNode::eval cannot evaluate with empty arguments"},
        {"eval of an empty or-node", [] { orNode().eval(); }, "node_bool",
         "orNode::eval cannot evaluate with empty arguments"},
        {"copy of an or-node into an and-node", [] { andNode().copy(tie_test::tree("OR(a)").get()); }, "node_bool",
         "andNode::copy -- the source is not of the '_and' type"},
        {"a third operand",
         [] {
             // A node on the stack can be passed here because the call throws. An accepted child
             // would belong to the parent, which must not delete a local variable.
             constNode two(2);
             equalInt(argNode("a"), constNode(1)).addChild(&two);
         },
         "node_compare", "compareNode::addChild no more than 2 children"},
        {"eval of a not-node without operand", [] { notNode().eval(); }, "node_not",
         "notNode::eval cannot evaluate with empty arguments"},
        // Guards of the node tree.
        {"eval of a comparison without operands", [] { equalInt().eval(); }, "node_compare",
         "compareNode::eval cannot evaluate with empty arguments"},
        {"a predicate as an operand",
         [] {
             trueNode truth;
             equalInt().addChild(&truth);
         },
         "node_compare", "compareNode::addChild -- the child is not a value node"},
        {"a value as a sub-predicate",
         [] {
             constNode one(1);
             andNode().addChild(&one);
         },
         "node_bool", "boolNode::addChild -- the child is not a predicate"},
        {"a null sub-predicate", [] { orNode().addChild(nullptr); }, "node_bool",
         "boolNode::addChild -- the child is not a predicate"},
        {"a value as the negated operand",
         [] {
             // A constant has a value but is no predicate, so it cannot be negated; compareNode
             // refuses the reverse case, a predicate as its operand.
             constNode one(1);
             notNode().addChild(&one);
         },
         "node_not", "notNode::addChild -- the child is not a predicate"},
        {"copy of a type without a class", [] { node::copyNode(StrayNode(_collation)); }, "node_factory",
         "node::createNodeInternal cannot create a node of type 62"},
        {"createNode of a type without a class", [] { node::createNode(StrayNode(static_cast<_nodeType>(8))); },
         "node_factory", "node::createNodeInternal cannot create a node of type 8"},
        {"speed of a type beyond the table", [] { node::nodeSpeed(static_cast<_nodeType>(68)); }, "node",
         "node::nodeSpeed node type 68 is out of range"},
        {"speed of a negative type", [] { node::setNodeSpeed(static_cast<_nodeType>(-1), 4); }, "node",
         "node::setNodeSpeed node type -1 is out of range"},
        {"copy between node families", [] { constNode().copy(tie_test::tree("a").get()); }, "node_value",
         "constNode::copy -- the source is not of the '_const' type"},
        {"argument copied from a constant",
         [] {
             constNode one(1);
             argNode().copy(&one);
         },
         "node_argument", "argNode::copy -- the source is not of the '_arg' type"},
        {"comparison copied from a constant",
         [] {
             // The message names compareNode and not equalInt, because the check on the source
             // sits in the base class that the comparisons share.
             constNode one(1);
             equalInt().copy(&one);
         },
         "node_compare", "compareNode::copy -- the source is not of the '_compare' type"},
        {"negation copied from nothing", [] { notNode().copy(nullptr); }, "node_not",
         "notNode::copy -- the source is not of the '_not' type"},
    };
    for (const ErrorCase& c : cases) {
        const auto [message, log] = failure(c.action);
        EXPECT_EQ(message, c.message) << c.what;
        // The log is checked apart from the message, since an error could be thrown correctly and
        // still be logged under another unit.
        EXPECT_TRUE(isThrowLine(log, c.unit)) << c.what << ": " << log;
    }
}

TEST(Errors, AFailedCallLeavesTheTreeAsItWas)
{
    equalInt comparison(argNode("a"), constNode(1));
    auto third = std::make_unique<constNode>(2);
    // The refused node is still owned by third, which is why get is used and not release. The
    // comparison must go on printing its first two operands.
    EXPECT_THROW(comparison.addChild(third.get()), tieError);
    EXPECT_EQ(comparison.toText(), L"(a == 1)");

    const auto tree = tie_test::tree("AND(a, OR(b, c))");
    const std::wstring before = tree->toText();
    // The tree is printed before and after the failing eval, so a change to its shape or to its
    // operands' text would show.
    EXPECT_THROW(tree->eval(), tieError);
    EXPECT_EQ(tree->toText(), before);
}
