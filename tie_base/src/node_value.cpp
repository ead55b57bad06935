/*
 * Implements the base of the value nodes and the constant that carries an atom. The base cannot be
 * evaluated and reports this by an exception from eval or a null from evaluated. A constant counts
 * as ready once its atom has a type, and its value can be read as a copy or through a pointer.
 */
#include "tie_base/node_value.h"

#include "tie_base/tie_error.h"

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\node_value";

} // namespace

valueNode::valueNode() = default;
valueNode::valueNode(std::uint32_t id) : node(id) {}
valueNode::valueNode(const valueNode& other) = default;

valueNode& valueNode::operator=(const valueNode& other)
{
    node::operator=(other);
    return *this;
}

valueNode::~valueNode() = default;

_nodeType valueNode::type() const { return _val; }

std::wstring valueNode::toText() const { return L"value"; }

bool valueNode::isSuperNode(_nodeType type) const { return type == _val || node::isSuperNode(type); }

atom valueNode::eval() const { TIE_THROW(kUnit, tieError("valueNode::eval cannot evaluate this node directly")); }

constNode::constNode() = default;
constNode::constNode(std::uint32_t id) : valueNode(id) {}
constNode::constNode(const atom& value) : m_value(value) {}
// The numeric constructors state the atom's type themselves, so int and long long constants stay
// distinct.
constNode::constNode(int value) : m_value(value, _int) {}
constNode::constNode(long long value) : m_value(value, _longlong) {}
constNode::constNode(double value) : m_value(value, _double) {}
constNode::constNode(const std::string& value) : m_value(value) {}
constNode::constNode(const std::wstring& value) : m_value(value) {}
constNode::constNode(const constNode& other) = default;

constNode& constNode::operator=(const constNode& other)
{
    // Goes through copy, so that assignment carries both the id and the value and the two ways of
    // copying stay alike.
    constNode::copy(&other);
    return *this;
}

constNode::~constNode() = default;

_nodeType constNode::type() const { return _const; }

void constNode::copy(const node* source)
{
    const auto* other = dynamic_cast<const constNode*>(source);
    if (other == nullptr)
        TIE_THROW(kUnit, tieError("constNode::copy -- the source is not of the '_const' type"));
    setId(other->id());
    m_value = other->m_value;
}

// A constant whose atom has no type does not count as evaluable, which also stops foldPredicate
// from evaluating a predicate that depends on it.
bool constNode::canEvaluate() const { return m_value.type() != _notype; }

std::wstring constNode::toText() const { return m_value.toText(); }

std::int32_t constNode::totalSpeed() const { return nodeSpeed(_const); }

bool constNode::isSuperNode(_nodeType type) const { return type == _const || valueNode::isSuperNode(type); }

bool constNode::isTerminal() const { return true; }

// Returns the atom without looking at its type, so canEvaluate is the call that tells whether
// there is a value.
atom constNode::eval() const { return m_value; }

} // namespace tie

namespace tie {

const atom* valueNode::evaluated() const { return nullptr; }

// Gives access to the stored atom without copying it. The pointer belongs to the node, must not
// outlive it, and shows the new value after setValue.
const atom* constNode::evaluated() const { return canEvaluate() ? &m_value : nullptr; }

// Changes the value in place; the node keeps its id and its position in the tree.
void constNode::setValue(const atom& value) { m_value = value; }

} // namespace tie
