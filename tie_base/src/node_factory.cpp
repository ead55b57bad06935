/*
 * Creates nodes from a prototype by switching on its type tag. createNodeInternal builds an empty
 * node of the matching class, and createNode and copyNode then decide whether the prototype's
 * contents are copied into it. The copy methods cast their source to their own class, so tag and
 * class must agree.
 */
#include "tie_base/node.h"

#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/node_collation.h"
#include "tie_base/node_not.h"
#include "tie_base/tie_error.h"
#include "tie_base/wildcard.h"

// The node factory: the one place that knows every node type, so the base node does not.

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\node_factory";

// The code-page set a new narrow-string collation node takes over from the node it is made from.
const _tagCodepageSet* codecOf(const node& proto)
{
    // The two narrow-string classes are tried in turn; for other prototypes the result is null.
    if (const auto* begin = dynamic_cast<const BeginLikeStringNode*>(&proto))
        return begin->getCodec();
    if (const auto* middle = dynamic_cast<const MiddleLikeStringNode*>(&proto))
        return middle->getCodec();
    return nullptr;
}

} // namespace

std::unique_ptr<node> node::createNode(const node& proto)
{
    std::unique_ptr<node> created = createNodeInternal(proto);
    // Only a terminal node brings its contents along: a _const prototype yields a constant with
    // the same id and value, while an _and prototype yields a conjunction without the operands.
    if (proto.isTerminal())
        created->copy(&proto);
    return created;
}

std::unique_ptr<node> node::copyNode(const node& proto)
{
    std::unique_ptr<node> created = createNodeInternal(proto);
    // Unlike createNode, this copies inner nodes too, and what happens to their operands is up to
    // the virtual copy.
    created->copy(&proto);
    return created;
}

std::unique_ptr<node> node::createNodeInternal(const node& proto)
{
// Turns one list entry into one case label, so the comparison types need no cases written by hand.
#define TIE_CMP_NODE_CASE(family, nodeType)                                                                            \
    case nodeType:                                                                                                     \
        return std::make_unique<TIE_CMP_NODE_TYPE(family, nodeType)>();

    switch (proto.type()) {
    case _node:
        return std::make_unique<node>();
    case _wildcard:
        return std::make_unique<tie_engine::wildcard>();
    case _predicate:
        return std::make_unique<predicate>();
    case _not:
        return std::make_unique<notNode>();
    case _bool:
        return std::make_unique<boolNode>();
    case _and:
        return std::make_unique<andNode>();
    case _or:
        return std::make_unique<orNode>();
    case _true:
        return std::make_unique<trueNode>();
    case _false:
        return std::make_unique<falseNode>();
    case _compare:
        return std::make_unique<compareNode>();
        TIE_CMP_NODE_INSTANCES(TIE_CMP_NODE_CASE)
    case _val:
        return std::make_unique<valueNode>();
    case _const:
        return std::make_unique<constNode>();
    case _arg:
        return std::make_unique<argNode>();
    case _collBeginLikeString:
        // This constructor needs the code-page set at once, before copy could supply it.
        return std::make_unique<BeginLikeStringNode>(codecOf(proto));
    case _collBeginLikeWstring:
        return std::make_unique<BeginLikeWstringNode>();
    case _collMiddleLikeString:
        return std::make_unique<MiddleLikeStringNode>(codecOf(proto));
    case _collMiddleLikeWstring:
        return std::make_unique<MiddleLikeWstringNode>();
    case _collWordsBeginWstring:
        return std::make_unique<WordsBeginWstringNode>();
    default:
        break;
    }
#undef TIE_CMP_NODE_CASE
    // Reached for a type without a case above, so a new node type fails here until it is given
    // one.
    TIE_THROW(kUnit,
              tieError("node::createNodeInternal cannot create a node of type %d", static_cast<int>(proto.type())));
}

} // namespace tie
