#pragma once

// Predicates: nodes that evaluate to true or false, and the two constants.

#include "common/rovenna_export.h"
#include "tie_base/node.h"

#include <memory>

namespace tie {

class ROVENNA_EXPORT predicate : public node {
public:
    predicate();
    explicit predicate(std::uint32_t id);
    predicate(const predicate& other);
    predicate& operator=(const predicate& other);
    ~predicate() override;

    _nodeType type() const override;
    std::wstring toText() const override;
    bool isSuperNode(_nodeType type) const override;

    // The superclass itself cannot be evaluated; subclasses can.
    virtual bool eval() const;
};

class ROVENNA_EXPORT trueNode : public predicate {
public:
    trueNode();
    explicit trueNode(std::uint32_t id);
    trueNode(const trueNode& other);
    trueNode& operator=(const trueNode& other);
    ~trueNode() override;

    _nodeType type() const override;
    bool canEvaluate() const override;
    std::wstring toText() const override;
    bool isSuperNode(_nodeType type) const override;
    bool isTerminal() const override;
    bool eval() const override;
};

class ROVENNA_EXPORT falseNode : public predicate {
public:
    falseNode();
    explicit falseNode(std::uint32_t id);
    falseNode(const falseNode& other);
    falseNode& operator=(const falseNode& other);
    ~falseNode() override;

    _nodeType type() const override;
    bool canEvaluate() const override;
    std::wstring toText() const override;
    bool isSuperNode(_nodeType type) const override;
    bool isTerminal() const override;
    bool eval() const override;
};

// Simplifies p and then, unless it already is a true or false node, replaces it by the constant
// of its value when it can be evaluated; true when anything changed.
bool foldPredicate(std::unique_ptr<predicate>& p, const base* db);

} // namespace tie
