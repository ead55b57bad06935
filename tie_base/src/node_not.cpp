/*
 * Implements logical negation over a single owned operand, which may be absent. Most calls are
 * passed down to the operand, and eval inverts its result. simplify folds only the operand; the
 * negation itself is folded by whoever holds it, through foldPredicate.
 */
#include "tie_base/node_not.h"

#include "tie_base/tie_error.h"

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\node_not";

} // namespace

notNode::notNode() = default;
notNode::notNode(std::uint32_t id) : predicate(id) {}
notNode::notNode(const predicate& operand) : m_pOperand(copyNodeAs<predicate>(operand)) {}

notNode::notNode(const notNode& other) : predicate(other)
{
    // The copy is deep, so the two negations never share an operand.
    if (other.m_pOperand)
        m_pOperand = copyNodeAs<predicate>(*other.m_pOperand);
}

notNode& notNode::operator=(const notNode& other)
{
    notNode::copy(&other);
    return *this;
}

notNode::~notNode() = default;

// The argument may lie below this node: the copy is complete before the old operand is destroyed.
void notNode::setChildren(const predicate& operand) { m_pOperand = copyNodeAs<predicate>(operand); }

_nodeType notNode::type() const { return _not; }

std::vector<const node*> notNode::children() const
{
    if (!m_pOperand)
        return {};
    return {m_pOperand.get()};
}

void notNode::replaceChildren(const std::vector<argPair>& bindings)
{
    if (!m_pOperand)
        return;
    // A bound operand is replaced as a whole and the copy is not searched for further bindings.
    // Without a binding the search goes on below the operand.
    if (const argPair* pair = findBinding(bindings, m_pOperand->id()))
        m_pOperand = copyNodeAs<predicate>(*pair->node);
    else
        m_pOperand->replaceChildren(bindings);
}

// Takes ownership of the child and destroys a previous operand. When it throws, for a null child
// or one that is not a predicate, the child still belongs to the caller.
void notNode::addChild(node* child)
{
    auto* operand = dynamic_cast<predicate*>(child);
    if (operand == nullptr)
        TIE_THROW(kUnit, tieError("notNode::addChild -- the child is not a predicate"));
    m_pOperand.reset(operand);
}

void notNode::copy(const node* source)
{
    const auto* other = dynamic_cast<const notNode*>(source);
    if (other == nullptr)
        TIE_THROW(kUnit, tieError("notNode::copy -- the source is not of the '_not' type"));
    // Copy first: the source may be this node or lie below it.
    std::unique_ptr<predicate> operand;
    if (other->m_pOperand)
        operand = copyNodeAs<predicate>(*other->m_pOperand);
    setId(other->id());
    m_pOperand = std::move(operand);
}

bool notNode::simplify(const base* db)
{
    // The test for null comes first because foldPredicate dereferences its pointer. With an
    // operand that folds to true the node stays as not( true ), and folding it in its holder then
    // gives false.
    return m_pOperand && foldPredicate(m_pOperand, db);
}

void notNode::getReferences(std::set<reference>& refs) const
{
    if (m_pOperand)
        m_pOperand->getReferences(refs);
}

void notNode::getReference(const reference& ref, std::vector<argNode*>& out)
{
    if (m_pOperand)
        m_pOperand->getReference(ref, out);
}

bool notNode::setReference(const reference& ref, const atom& value)
{
    return m_pOperand && m_pOperand->setReference(ref, value);
}

bool notNode::canEvaluate() const { return m_pOperand && m_pOperand->canEvaluate(); }

std::wstring notNode::toText() const
{
    if (!m_pOperand)
        return L"not()";
    return L"not( " + m_pOperand->toText() + L" )";
}

std::int32_t notNode::totalSpeed() const
{
    // The sum is kept in 64 bits until the operand's speed has been added.
    std::int64_t speed = nodeSpeed(_not);
    if (m_pOperand)
        speed += m_pOperand->totalSpeed();
    return static_cast<std::int32_t>(speed);
}

// Adds _not to the types that predicate already answers for: _node, _wildcard and _predicate.
bool notNode::isSuperNode(_nodeType type) const { return type == _not || predicate::isSuperNode(type); }

bool notNode::eval() const
{
    if (!m_pOperand)
        TIE_THROW(kUnit, tieError("notNode::eval cannot evaluate with empty arguments"));
    return !m_pOperand->eval();
}

bool notNode::matchOperands(const node& pattern, std::vector<argPair>& bindings) const
{
    // Only the first child of the pattern is compared; a pattern without children does not match.
    const std::vector<const node*> wanted = pattern.children();
    return m_pOperand && !wanted.empty() && m_pOperand->match(*wanted.front(), bindings);
}

} // namespace tie
