#pragma once

// A comparison of two value nodes: the left one is the value under test, the right one what it
// is compared with (a value or a pattern). The typed comparisons are the cmpNode instances
// (node_cmp.h); the class itself cannot be evaluated.

#include "common/rovenna_export.h"
#include "tie_base/node_predicate.h"
#include "tie_base/node_value.h"

#include <memory>

namespace tie {

class ROVENNA_EXPORT compareNode : public predicate {
public:
    compareNode();
    explicit compareNode(std::uint32_t id);
    compareNode(const valueNode& left, const valueNode& right);
    compareNode(const compareNode& other);
    compareNode& operator=(const compareNode& other);
    ~compareNode() override;

    void setChildren(const valueNode& left, const valueNode& right);

    _nodeType type() const override;
    std::vector<const node*> children() const override;
    // The operands, null where absent.
    const valueNode* left() const { return m_pLeft.get(); }
    const valueNode* right() const { return m_pRight.get(); }
    void replaceChildren(const std::vector<argPair>& bindings) override;
    // The first call sets the left operand, the second the right one; a third fails.
    void addChild(node* child) override;
    // Takes the id and deep copies of the operands of any compare node.
    void copy(const node* source) override;
    bool simplify(const base* db) override;
    void getReferences(std::set<reference>& refs) const override;
    void getReference(const reference& ref, std::vector<argNode*>& out) override;
    reference getOppositeRef(const reference& ref) const override;
    bool setReference(const reference& ref, const atom& value) override;
    bool canEvaluate() const override;
    // "(left word right)"
    std::wstring toText() const override;
    // The speed of the compare type (not of the node's own) plus the operands' speeds.
    std::int32_t totalSpeed() const override;
    bool isSuperNode(_nodeType type) const override;

protected:
    // The operator word of the printed form.
    virtual std::wstring toTextConst() const;
    // The word of a typed comparison type.
    static std::wstring operatorWord(_nodeType type);
    bool matchOperands(const node& pattern, std::vector<argPair>& bindings) const override;
    void freeChildren();
    // Evaluates the left and then the right operand; fails when either is absent.
    void evalOperands(atom& left, atom& right) const;

    std::unique_ptr<valueNode> m_pLeft;
    std::unique_ptr<valueNode> m_pRight;
};

} // namespace tie
