#pragma once

// Conjunction and disjunction over an ordered list of sub-predicates.
//
// Matching a pattern ignores the order of the sub-predicates: each pattern child, in order, takes
// the first remaining sub-predicate that matches it. A wildcard as the last pattern child is
// repeated until the pattern is as long as the list, so it takes all further sub-predicates.

#include "common/rovenna_export.h"
#include "tie_base/node_predicate.h"

#include <memory>
#include <vector>

namespace tie {

class ROVENNA_EXPORT boolNode : public predicate {
public:
    boolNode();
    explicit boolNode(std::uint32_t id);
    boolNode(const boolNode& other);
    boolNode& operator=(const boolNode& other);
    ~boolNode() override;

    const std::vector<std::unique_ptr<predicate>>& subPredicates() const;

    _nodeType type() const override;
    std::vector<const node*> children() const override;
    void replaceChildren(const std::vector<argPair>& bindings) override;
    // Appends a predicate.
    void addChild(node* child) override;
    // Takes the id and deep copies of the sub-predicates of any bool node.
    void copy(const node* source) override;
    bool simplify(const base* db) override;
    void getReferences(std::set<reference>& refs) const override;
    void getReference(const reference& ref, std::vector<argNode*>& out) override;
    reference getOppositeRef(const reference& ref) const override;
    bool setReference(const reference& ref, const atom& value) override;
    bool canEvaluate() const override;
    // "(a and b and c)"
    std::wstring toText() const override;
    // The node's own speed plus the speeds of its sub-predicates' types, without descending.
    std::int32_t totalSpeed() const override;
    bool isSuperNode(_nodeType type) const override;
    bool eval() const override;

protected:
    // The operator word of the printed form.
    virtual std::wstring toTextConst() const;
    bool matchOperands(const node& pattern, std::vector<argPair>& bindings) const override;
    void freeChildren();
    // Makes the list exactly deep copies of first and second.
    void setPair(const predicate& first, const predicate& second);

    std::vector<std::unique_ptr<predicate>> m_subPredicates;
};

// Note: andNode(x) with x typed as an andNode is the copy constructor; to wrap a conjunction in
// another, pass it as a predicate: andNode(static_cast<const predicate&>(x)).
class ROVENNA_EXPORT andNode : public boolNode {
public:
    andNode();
    explicit andNode(std::uint32_t id);
    explicit andNode(const predicate& only);
    andNode(const predicate& first, const predicate& second);
    andNode(const andNode& other);
    andNode& operator=(const andNode& other);
    ~andNode() override;

    void setChildren(const predicate& first, const predicate& second);

    _nodeType type() const override;
    // The source must be an and-node.
    void copy(const node* source) override;
    bool isSuperNode(_nodeType type) const override;
    // Stops at the first false sub-predicate.
    bool eval() const override;

protected:
    std::wstring toTextConst() const override;
};

class ROVENNA_EXPORT orNode : public boolNode {
public:
    orNode();
    explicit orNode(std::uint32_t id);
    explicit orNode(const predicate& only);
    orNode(const predicate& first, const predicate& second);
    orNode(const orNode& other);
    orNode& operator=(const orNode& other);
    ~orNode() override;

    void setChildren(const predicate& first, const predicate& second);

    _nodeType type() const override;
    bool isSuperNode(_nodeType type) const override;
    // Stops at the first true sub-predicate.
    bool eval() const override;

protected:
    std::wstring toTextConst() const override;
};

} // namespace tie
