#pragma once

// The root of predicate trees. A query's condition is a tree of nodes: predicates (evaluating to
// true or false) whose leaves compare value nodes (constants and column references).
//
//   node
//     predicate                         node_predicate.h (with trueNode, falseNode)
//       notNode                         node_not.h
//       boolNode: andNode, orNode       node_bool.h
//       compareNode                     node_compare.h
//         cmpNode<fn, N>                node_cmp.h: the typed comparisons, types 13 to 50
//       tie_engine::wildcard            wildcard.h: the placeholder of rewrite-rule patterns
//     valueNode: constNode              node_value.h
//       argNode                         node_argument.h
//
// A node owns its operands and sub-predicates; every copy is deep. A non-zero id marks a
// placeholder in a rewrite rule's pattern or replacement; ordinary nodes carry 0.
//
// The type numbers are fixed: indexes, the planner and the configuration readers test them.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/reference.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tie {

class base;
class argNode;
class node;

enum _nodeType : int {
    _node = 0,
    _wildcard = 1,
    _predicate = 2,
    _not = 3,
    _bool = 4,
    _and = 5,
    _or = 6,
    _true = 10,
    _false = 11,
    _compare = 12,
    _equalInt = 13,
    _notEqualInt = 14,
    _lesserInt = 15,
    _greatherInt = 16,
    _lesserEqualInt = 17,
    _greatherEqualInt = 18,
    _equalLongLong = 19,
    _notEqualLongLong = 20,
    _lesserLongLong = 21,
    _greatherLongLong = 22,
    _lesserEqualLongLong = 23,
    _greatherEqualLongLong = 24,
    _equalDouble = 25,
    _notEqualDouble = 26,
    _lesserDouble = 27,
    _greatherDouble = 28,
    _lesserEqualDouble = 29,
    _greatherEqualDouble = 30,
    _equalString = 31,
    _notEqualString = 32,
    _lesserString = 33,
    _greatherString = 34,
    _lesserEqualString = 35,
    _greatherEqualString = 36,
    _equalWstring = 37,
    _notEqualWstring = 38,
    _lesserWstring = 39,
    _greatherWstring = 40,
    _lesserEqualWstring = 41,
    _greatherEqualWstring = 42,
    _beginLikeString = 43,
    _beginNotLikeString = 44,
    _middleLikeString = 45,
    _middleNotLikeString = 46,
    _beginLikeWstring = 47,
    _beginNotLikeWstring = 48,
    _middleLikeWstring = 49,
    _middleNotLikeWstring = 50,
    _val = 51,
    _const = 58,
    _arg = 59,
    _collation = 62,
    _collBeginLikeString = 63,
    _collBeginLikeWstring = 64,
    _collMiddleLikeString = 65,
    _collMiddleLikeWstring = 66,
    _collWordsBeginWstring = 67
};

constexpr int kNodeTypeCount = 68;

// What a pattern's placeholder matched: its id and the tree node it stands for (not owned).
struct argPair {
    std::uint32_t id;
    const tie::node* node;
};

class ROVENNA_EXPORT node {
public:
    node();
    explicit node(std::uint32_t id);
    node(const node& other);
    node& operator=(const node& other);
    virtual ~node();

    virtual _nodeType type() const;

    // Whether this subtree matches a rewrite rule's pattern node. A pattern node with a non-zero
    // id matches any subtree whose class has the pattern's type among its own and its bases'
    // types, and binds it (one pair appended). See boolNode for how a trailing wildcard takes
    // all further sub-predicates.
    virtual bool match(const node& pattern, std::vector<argPair>& bindings) const;
    virtual std::vector<const node*> children() const;
    // Substitutes deep copies of the bound subtrees for the placeholders below this node (never
    // for this node itself).
    virtual void replaceChildren(const std::vector<argPair>& bindings);
    // Takes ownership of child; a call that fails leaves child with the caller.
    virtual void addChild(node* child);
    // Replaces this node's content by a deep copy of source's, a node of the same family.
    virtual void copy(const node* source);
    // Folds what can already be evaluated into constants; true when anything changed. This node
    // itself is never replaced.
    virtual bool simplify(const base* db);

    // Column references: every argument whose attribute is not empty.
    virtual void getReferences(std::set<reference>& refs) const;
    // Every argument node matching ref, appended to out.
    virtual void getReference(const reference& ref, std::vector<argNode*>& out);
    // The other side of a comparison between two column references, or an empty reference.
    virtual reference getOppositeRef(const reference& ref) const;
    // Binds value into every argument matching ref; true when at least one took it.
    virtual bool setReference(const reference& ref, const atom& value);

    virtual bool canEvaluate() const;
    virtual std::wstring toText() const;
    virtual std::int32_t totalSpeed() const;
    // True for the node's own type and the types of its base classes.
    virtual bool isSuperNode(_nodeType type) const;
    virtual bool isTerminal() const;

    std::uint32_t id() const;
    void setId(std::uint32_t id);

    // A node of proto's class: a full copy for a terminal proto, else an empty one (id 0).
    static std::unique_ptr<node> createNode(const node& proto);
    // A deep copy of proto, ids included.
    static std::unique_ptr<node> copyNode(const node& proto);

    // The process-wide speed table, one entry per node type, all 0 until set.
    static std::int32_t nodeSpeed(_nodeType type);
    static void setNodeSpeed(_nodeType type, long speed);
    static void resetNodeSpeeds();

protected:
    // A default-constructed node of proto's type.
    static std::unique_ptr<node> createNodeInternal(const node& proto);
    // The class-specific part of match(), once the pattern's type fits and its id is 0.
    virtual bool matchOperands(const node& pattern, std::vector<argPair>& bindings) const;

private:
    std::uint32_t m_id;
};

// The first binding of a placeholder id, or null.
const argPair* findBinding(const std::vector<argPair>& bindings, std::uint32_t id);

// Fails for a copy that is not of the family asked for.
[[noreturn]] ROVENNA_EXPORT void throwWrongFamily(const node& proto);

// A deep copy of proto as a node of its own family (predicate, valueNode).
template <class Family>
std::unique_ptr<Family> copyNodeAs(const node& proto)
{
    std::unique_ptr<node> copy = node::copyNode(proto);
    auto* typed = dynamic_cast<Family*>(copy.get());
    if (typed == nullptr)
        throwWrongFamily(proto);
    copy.release();
    return std::unique_ptr<Family>(typed);
}

} // namespace tie
