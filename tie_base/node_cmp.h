#pragma once

// The typed comparison nodes: a compareNode whose evaluation calls one comparison function fn on
// the values of its operands, with the node type N. A null value on either side makes the
// comparison false without calling fn, so the not-equal and not-like instances are false too.
//
// The library holds the 38 instances listed below (types 13 to 50); a program that links it may
// name any of them, or instantiate the template with a function of its own.

#include "common/rovenna_export.h"
#include "tie_base/compare_functions.h"
#include "tie_base/node_compare.h"

namespace tie {

template <bool (*fn)(const atom&, const atom&), _nodeType N>
class ROVENNA_EXPORT cmpNode : public compareNode {
public:
    cmpNode();
    cmpNode(const valueNode& left, const valueNode& right);
    cmpNode(const cmpNode& other);
    cmpNode& operator=(const cmpNode& other);
    ~cmpNode() override;

    _nodeType type() const override;
    bool isSuperNode(_nodeType type) const override;
    bool eval() const override;

protected:
    std::wstring toTextConst() const override;
};

// Members are defined out of the class body so that the library's instances are the ones
// every program uses (inline members would stay hidden in each program).
template <bool (*fn)(const atom&, const atom&), _nodeType N>
cmpNode<fn, N>::cmpNode() = default;

template <bool (*fn)(const atom&, const atom&), _nodeType N>
cmpNode<fn, N>::cmpNode(const valueNode& left, const valueNode& right) : compareNode(left, right)
{
}

template <bool (*fn)(const atom&, const atom&), _nodeType N>
cmpNode<fn, N>::cmpNode(const cmpNode& other) : compareNode(other)
{
}

template <bool (*fn)(const atom&, const atom&), _nodeType N>
cmpNode<fn, N>& cmpNode<fn, N>::operator=(const cmpNode& other)
{
    compareNode::operator=(other);
    return *this;
}

template <bool (*fn)(const atom&, const atom&), _nodeType N>
cmpNode<fn, N>::~cmpNode() = default;

template <bool (*fn)(const atom&, const atom&), _nodeType N>
_nodeType cmpNode<fn, N>::type() const
{
    return N;
}

template <bool (*fn)(const atom&, const atom&), _nodeType N>
bool cmpNode<fn, N>::isSuperNode(_nodeType type) const
{
    return type == N || compareNode::isSuperNode(type);
}

template <bool (*fn)(const atom&, const atom&), _nodeType N>
bool cmpNode<fn, N>::eval() const
{
    // Once per record in every cursor: compare the operands' own values where they hold them.
    const atom* heldLeft = m_pLeft ? m_pLeft->evaluated() : nullptr;
    const atom* heldRight = m_pRight ? m_pRight->evaluated() : nullptr;
    if (heldLeft != nullptr && heldRight != nullptr)
        return !heldLeft->isNull() && !heldRight->isNull() && fn(*heldLeft, *heldRight);
    atom left;
    atom right;
    evalOperands(left, right);
    if (left.isNull() || right.isNull())
        return false;
    return fn(left, right);
}

template <bool (*fn)(const atom&, const atom&), _nodeType N>
std::wstring cmpNode<fn, N>::toTextConst() const
{
    return operatorWord(N);
}

// The instances of the library: X(function family, node type).
#define TIE_CMP_NODE_INSTANCES(X)                                                                      \
    X(EqualInt, _equalInt) X(NotEqualInt, _notEqualInt) X(LesserInt, _lesserInt)                       \
    X(GreatherInt, _greatherInt) X(LesserEqualInt, _lesserEqualInt) X(GreatherEqualInt, _greatherEqualInt) \
    X(EqualLongLong, _equalLongLong) X(NotEqualLongLong, _notEqualLongLong)                            \
    X(LesserLongLong, _lesserLongLong) X(GreatherLongLong, _greatherLongLong)                          \
    X(LesserEqualLongLong, _lesserEqualLongLong) X(GreatherEqualLongLong, _greatherEqualLongLong)      \
    X(EqualDouble, _equalDouble) X(NotEqualDouble, _notEqualDouble) X(LesserDouble, _lesserDouble)     \
    X(GreatherDouble, _greatherDouble) X(LesserEqualDouble, _lesserEqualDouble)                        \
    X(GreatherEqualDouble, _greatherEqualDouble)                                                       \
    X(EqualString, _equalString) X(NotEqualString, _notEqualString) X(LesserString, _lesserString)     \
    X(GreatherString, _greatherString) X(LesserEqualString, _lesserEqualString)                        \
    X(GreatherEqualString, _greatherEqualString)                                                       \
    X(EqualWstring, _equalWstring) X(NotEqualWstring, _notEqualWstring) X(LesserWstring, _lesserWstring) \
    X(GreatherWstring, _greatherWstring) X(LesserEqualWstring, _lesserEqualWstring)                    \
    X(GreatherEqualWstring, _greatherEqualWstring)                                                     \
    X(BeginLikeString, _beginLikeString) X(BeginNotLikeString, _beginNotLikeString)                    \
    X(MiddleLikeString, _middleLikeString) X(MiddleNotLikeString, _middleNotLikeString)                \
    X(BeginLikeWstring, _beginLikeWstring) X(BeginNotLikeWstring, _beginNotLikeWstring)                \
    X(MiddleLikeWstring, _middleLikeWstring) X(MiddleNotLikeWstring, _middleNotLikeWstring)

#define TIE_CMP_NODE_TYPE(family, nodeType) cmpNode<tie_engine::fncmp##family, nodeType>
// clang gives an instance the least visibility of its template and of its arguments, and the node
// type enumeration is hidden: the library's instances are exported by name. gcc follows the template.
#if defined(__clang__)
#define TIE_CMP_NODE_EXPORT ROVENNA_EXPORT
#else
#define TIE_CMP_NODE_EXPORT
#endif
#define TIE_DECLARE_CMP_NODE(family, nodeType)                                                                         \
    extern template class TIE_CMP_NODE_EXPORT TIE_CMP_NODE_TYPE(family, nodeType);
TIE_CMP_NODE_INSTANCES(TIE_DECLARE_CMP_NODE)
#undef TIE_DECLARE_CMP_NODE

} // namespace tie
