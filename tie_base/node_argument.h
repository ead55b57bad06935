#pragma once

// A reference to a column (or, without relation, to a query parameter) inside a predicate. It
// starts unbound and can evaluate once a value has been bound into it.

#include "common/rovenna_export.h"
#include "tie_base/node_value.h"
#include "tie_base/reference.h"

#include <string>

namespace tie {

class ROVENNA_EXPORT argNode : public valueNode {
public:
    argNode();
    explicit argNode(std::uint32_t id);
    explicit argNode(const reference& ref);
    argNode(const std::string& relation, const std::string& attribute);
    explicit argNode(const std::string& attribute);
    argNode(const argNode& other);
    argNode& operator=(const argNode& other);
    ~argNode() override;

    const reference& ref() const;
    // Binds the value without testing any reference: how cursors bind each record's columns.
    void setReference(const atom& value);
    // The value itself, for a cursor that writes each record's column straight into it.
    atom& boundValue() { return m_value; }

    _nodeType type() const override;
    void copy(const node* source) override;
    void getReferences(std::set<reference>& refs) const override;
    void getReference(const reference& ref, std::vector<argNode*>& out) override;
    bool setReference(const reference& ref, const atom& value) override;
    bool canEvaluate() const override;
    std::wstring toText() const override;
    bool isSuperNode(_nodeType type) const override;
    bool isTerminal() const override;
    atom eval() const override;
    const atom* evaluated() const override;

private:
    reference m_ref;
    atom m_value;
};

} // namespace tie
