#pragma once

// Value nodes: nodes that evaluate to a typed value, and the constant.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/node.h"

#include <string>

namespace tie {

class ROVENNA_EXPORT valueNode : public node {
public:
    valueNode();
    explicit valueNode(std::uint32_t id);
    valueNode(const valueNode& other);
    valueNode& operator=(const valueNode& other);
    ~valueNode() override;

    _nodeType type() const override;
    std::wstring toText() const override;
    bool isSuperNode(_nodeType type) const override;

    // The superclass itself cannot be evaluated; subclasses can.
    virtual atom eval() const;
    // The value itself, without a copy, when the node holds it ready (a bound argument, a
    // constant); else null, and eval() tells why it cannot evaluate.
    virtual const atom* evaluated() const;
};

class ROVENNA_EXPORT constNode : public valueNode {
public:
    // A null _notype, which cannot evaluate.
    constNode();
    explicit constNode(std::uint32_t id);
    explicit constNode(const atom& value);
    explicit constNode(int value);          // _int
    explicit constNode(long long value);    // _longlong
    explicit constNode(double value);       // _double
    explicit constNode(const std::string& value);
    explicit constNode(const std::wstring& value);
    constNode(const constNode& other);
    constNode& operator=(const constNode& other);
    ~constNode() override;

    _nodeType type() const override;
    void copy(const node* source) override;
    bool canEvaluate() const override;
    std::wstring toText() const override;
    std::int32_t totalSpeed() const override;
    bool isSuperNode(_nodeType type) const override;
    bool isTerminal() const override;
    atom eval() const override;
    const atom* evaluated() const override;
    // A new value for a prepared condition run again: its shape stays as simplify made it.
    void setValue(const atom& value);

private:
    atom m_value;
};

} // namespace tie
