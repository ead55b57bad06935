/*
 * Implements a comparison predicate that owns up to two value operands, left and right. Values
 * enter the operands through setReference or replaceChildren, simplify then folds what can be
 * evaluated into constants, and evalOperands delivers both results as atoms for the comparison
 * itself. Either operand may still be absent, so the methods test both pointers before using them.
 * The concrete comparison classes are instantiated at the end from the list
 * TIE_CMP_NODE_INSTANCES, which the node factory expands as well.
 */
#include "tie_base/node_compare.h"

#include "tie_base/node_argument.h"
#include "tie_base/node_cmp.h"
#include "tie_base/tie_error.h"

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\node_compare";

std::unique_ptr<valueNode> copyOperand(const std::unique_ptr<valueNode>& operand)
{
    return operand ? copyNodeAs<valueNode>(*operand) : nullptr;
}

// Evaluated operands become constants, so that cursors compare against plain values.
bool foldOperand(std::unique_ptr<valueNode>& operand, const base* db)
{
    if (!operand)
        return false;
    bool changed = operand->simplify(db);
    // A constant is skipped here, otherwise each pass would report a change again. eval() finishes
    // before the assignment destroys the old operand, and the new constant does not take over the
    // operand's id.
    if (operand->type() != _const && operand->canEvaluate()) {
        operand = std::make_unique<constNode>(operand->eval());
        changed = true;
    }
    return changed;
}

void replaceOperand(std::unique_ptr<valueNode>& operand, const std::vector<argPair>& bindings)
{
    if (!operand)
        return;
    // The binding is found by the operand's id and replaces the operand as a whole. A copy goes
    // in, so the node in the binding keeps its owner.
    if (const argPair* pair = findBinding(bindings, operand->id()))
        operand = copyNodeAs<valueNode>(*pair->node);
}

} // namespace

compareNode::compareNode() = default;
compareNode::compareNode(std::uint32_t id) : predicate(id) {}

compareNode::compareNode(const valueNode& left, const valueNode& right)
    : m_pLeft(copyNodeAs<valueNode>(left)), m_pRight(copyNodeAs<valueNode>(right))
{
}

compareNode::compareNode(const compareNode& other)
    : predicate(other), m_pLeft(copyOperand(other.m_pLeft)), m_pRight(copyOperand(other.m_pRight))
{
}

compareNode& compareNode::operator=(const compareNode& other)
{
    // The qualified call runs this class's copy even when the object is of a derived type that
    // overrides it.
    compareNode::copy(&other);
    return *this;
}

compareNode::~compareNode() = default;

void compareNode::setChildren(const valueNode& left, const valueNode& right)
{
    // Both copies exist before either member changes, so the arguments may be this node's present
    // operands, as when the sides are swapped, and a failing copy leaves the node as it was.
    std::unique_ptr<valueNode> newLeft = copyNodeAs<valueNode>(left);
    std::unique_ptr<valueNode> newRight = copyNodeAs<valueNode>(right);
    m_pLeft = std::move(newLeft);
    m_pRight = std::move(newRight);
}

_nodeType compareNode::type() const { return _compare; }

std::vector<const node*> compareNode::children() const
{
    std::vector<const node*> list;
    if (m_pLeft)
        list.push_back(m_pLeft.get());
    if (m_pRight)
        list.push_back(m_pRight.get());
    return list;
}

void compareNode::replaceChildren(const std::vector<argPair>& bindings)
{
    replaceOperand(m_pLeft, bindings);
    replaceOperand(m_pRight, bindings);
}

// Fills the left side first, then the right, and takes ownership of the child. When it throws,
// nothing has been taken and the child still belongs to the caller; a null child fails the cast
// and throws too.
void compareNode::addChild(node* child)
{
    if (m_pLeft && m_pRight)
        TIE_THROW(kUnit, tieError("compareNode::addChild no more than 2 children"));
    auto* operand = dynamic_cast<valueNode*>(child);
    if (operand == nullptr)
        TIE_THROW(kUnit, tieError("compareNode::addChild -- the child is not a value node"));
    if (!m_pLeft)
        m_pLeft.reset(operand);
    else
        m_pRight.reset(operand);
}

void compareNode::copy(const node* source)
{
    // The cast accepts derived comparisons as well; only the id and the operands are taken from
    // them.
    const auto* other = dynamic_cast<const compareNode*>(source);
    if (other == nullptr)
        TIE_THROW(kUnit, tieError("compareNode::copy -- the source is not of the '_compare' type"));
    // Copy first: the source may be this node.
    std::unique_ptr<valueNode> left = copyOperand(other->m_pLeft);
    std::unique_ptr<valueNode> right = copyOperand(other->m_pRight);
    setId(other->id());
    m_pLeft = std::move(left);
    m_pRight = std::move(right);
}

bool compareNode::simplify(const base* db)
{
    // Two separate statements, because folding inside one || expression would skip the right side
    // whenever the left one changed.
    const bool left = foldOperand(m_pLeft, db);
    const bool right = foldOperand(m_pRight, db);
    return left || right;
}

void compareNode::getReferences(std::set<reference>& refs) const
{
    if (m_pLeft)
        m_pLeft->getReferences(refs);
    if (m_pRight)
        m_pRight->getReferences(refs);
}

void compareNode::getReference(const reference& ref, std::vector<argNode*>& out)
{
    if (m_pLeft)
        m_pLeft->getReference(ref, out);
    if (m_pRight)
        m_pRight->getReference(ref, out);
}

reference compareNode::getOppositeRef(const reference& ref) const
{
    if (!m_pLeft || !m_pRight)
        return reference();
    const auto* left = dynamic_cast<const argNode*>(m_pLeft.get());
    const auto* right = dynamic_cast<const argNode*>(m_pRight.get());
    if (left != nullptr && right != nullptr) {
        if (left->ref() == ref)
            return right->ref();
        if (right->ref() == ref)
            return left->ref();
    }
    // Neither side is the argument itself, so the operands are asked in turn. The left answer
    // counts only if it names a relation; otherwise the right one is returned as it is.
    reference opposite = m_pLeft->getOppositeRef(ref);
    if (opposite.isRelation())
        return opposite;
    return m_pRight->getOppositeRef(ref);
}

bool compareNode::setReference(const reference& ref, const atom& value)
{
    // Both sides are set before the results are joined, since the same reference may occur on each
    // of them.
    const bool left = m_pLeft && m_pLeft->setReference(ref, value);
    const bool right = m_pRight && m_pRight->setReference(ref, value);
    return left || right;
}

bool compareNode::canEvaluate() const
{
    return m_pLeft && m_pRight && m_pLeft->canEvaluate() && m_pRight->canEvaluate();
}

// Operands a and b give "(a cmp b)" here, with the middle word supplied by toTextConst; a missing
// left operand gives "(cmp b)".
std::wstring compareNode::toText() const
{
    std::wstring text = L"(";
    if (m_pLeft)
        text += m_pLeft->toText() + L" ";
    text += toTextConst();
    if (m_pRight)
        text += L" " + m_pRight->toText();
    return text + L")";
}

std::int32_t compareNode::totalSpeed() const
{
    // Summed in 64 bits, so that adding the operands' 32-bit speeds cannot overflow on the way.
    std::int64_t speed = nodeSpeed(_compare);
    if (m_pLeft)
        speed += m_pLeft->totalSpeed();
    if (m_pRight)
        speed += m_pRight->totalSpeed();
    return static_cast<std::int32_t>(speed);
}

bool compareNode::isSuperNode(_nodeType type) const { return type == _compare || predicate::isSuperNode(type); }

std::wstring compareNode::toTextConst() const { return L"cmp"; }

std::wstring compareNode::operatorWord(_nodeType type)
{
    // Relies on the enumerators standing in blocks of four, one block per operand type, in the
    // order of the word table. An offset of 5 gives 5 % 4 = 1, hence "not_like".
    if (type >= _beginLikeString && type <= _middleNotLikeWstring) {
        static constexpr const wchar_t* kLikeWords[] = {L"like", L"not_like", L"middlike", L"not_middlike"};
        return kLikeWords[(type - _beginLikeString) % 4];
    }
    // The same scheme with blocks of six: an offset of 8 gives 8 % 6 = 2, hence "<".
    if (type >= _equalInt && type <= _greatherEqualWstring) {
        static constexpr const wchar_t* kOrderWords[] = {L"==", L"!=", L"<", L">", L"<=", L">="};
        return kOrderWords[(type - _equalInt) % 6];
    }
    return L"cmp";
}

// Operands are matched by position, left against the first child of the pattern; the swapped order
// is not tried.
bool compareNode::matchOperands(const node& pattern, std::vector<argPair>& bindings) const
{
    const std::vector<const node*> wanted = pattern.children();
    return m_pLeft && m_pRight && wanted.size() == 2 && m_pLeft->match(*wanted[0], bindings) &&
           m_pRight->match(*wanted[1], bindings);
}

void compareNode::freeChildren()
{
    m_pLeft.reset();
    m_pRight.reset();
}

void compareNode::evalOperands(atom& left, atom& right) const
{
    // Checked up front, so neither output atom is written when an operand is missing.
    if (!m_pLeft || !m_pRight)
        TIE_THROW(kUnit, tieError("compareNode::eval cannot evaluate with empty arguments"));
    left = atom(m_pLeft->eval());
    right = atom(m_pRight->eval());
}

// Emits the member code of each listed class here, explicitly and once. A comparison type absent
// from the list gets neither this code nor a case in the factory.
#define TIE_DEFINE_CMP_NODE(family, nodeType) template class TIE_CMP_NODE_EXPORT TIE_CMP_NODE_TYPE(family, nodeType);
TIE_CMP_NODE_INSTANCES(TIE_DEFINE_CMP_NODE)
#undef TIE_DEFINE_CMP_NODE

} // namespace tie
