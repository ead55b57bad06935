#pragma once

// Negation of one operand.

#include "common/rovenna_export.h"
#include "tie_base/node_predicate.h"

#include <memory>

namespace tie {

class ROVENNA_EXPORT notNode : public predicate {
public:
    notNode();
    explicit notNode(std::uint32_t id);
    explicit notNode(const predicate& operand);
    notNode(const notNode& other);
    notNode& operator=(const notNode& other);
    ~notNode() override;

    void setChildren(const predicate& operand);

    _nodeType type() const override;
    std::vector<const node*> children() const override;
    void replaceChildren(const std::vector<argPair>& bindings) override;
    // The predicate becomes the operand; an earlier operand is released.
    void addChild(node* child) override;
    void copy(const node* source) override;
    bool simplify(const base* db) override;
    void getReferences(std::set<reference>& refs) const override;
    void getReference(const reference& ref, std::vector<argNode*>& out) override;
    bool setReference(const reference& ref, const atom& value) override;
    bool canEvaluate() const override;
    // "not( operand )"
    std::wstring toText() const override;
    std::int32_t totalSpeed() const override;
    bool isSuperNode(_nodeType type) const override;
    bool eval() const override;

protected:
    bool matchOperands(const node& pattern, std::vector<argPair>& bindings) const override;

private:
    std::unique_ptr<predicate> m_pOperand;
};

} // namespace tie
