#include "tie_base/node_collation.h"

#include "tie_base/base.h"
#include "tie_base/relation.h"
#include "tie_base/tie_error.h"

#include <set>

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\node_collation";

// The narrow begin-like node knows only the two Latin sets; the middle-like node uses every name.
constexpr char kLatin2[] = "ISO-8859-2";

} // namespace

bool bindsOnlyArguments(const node& root)
{
    // Its subclasses do not all answer isSuperNode(_collation).
    if (dynamic_cast<const CollationNode*>(&root) != nullptr)
        return false;
    for (const node* child : root.children()) {
        if (child != nullptr && !bindsOnlyArguments(*child))
            return false;
    }
    return true;
}

CollationNode::CollationNode() : m_pCollation(nullptr) {}
CollationNode::CollationNode(std::uint32_t id) : compareNode(id), m_pCollation(nullptr) {}

CollationNode::CollationNode(const valueNode& left, const valueNode& right)
    : compareNode(left, right), m_pCollation(nullptr)
{
}

CollationNode::CollationNode(const CollationNode& other) : compareNode(other), m_pCollation(nullptr) {}

CollationNode::CollationNode(const CollationNode& other, bool withKey)
    : compareNode(other), m_key(withKey ? other.m_key : Collate::SortKey()), m_pCollation(nullptr)
{
}

CollationNode& CollationNode::operator=(const CollationNode& other)
{
    CollationNode::copy(&other);
    return *this;
}

CollationNode::~CollationNode() = default;

void CollationNode::setChildren(const valueNode& left, const valueNode& right)
{
    compareNode::setChildren(left, right);
    makeKey();
}

_nodeType CollationNode::type() const
{
    return _collation;
}

void CollationNode::replaceChildren(const std::vector<argPair>& bindings)
{
    compareNode::replaceChildren(bindings);
    makeKey();
}

void CollationNode::addChild(node* child)
{
    compareNode::addChild(child);
    makeKey();
}

void CollationNode::copy(const node* source)
{
    compareNode::copy(source);
    if (const auto* other = dynamic_cast<const CollationNode*>(source))
        m_key = other->m_key;
    else
        makeKey();
}

bool CollationNode::simplify(const base* db)
{
    const bool changed = compareNode::simplify(db);
    m_pCollation = db != nullptr ? db->collion() : nullptr;
    makeKey();
    return changed;
}

bool CollationNode::setReference(const reference& ref, const atom& value)
{
    const bool left = m_pLeft && m_pLeft->setReference(ref, value);
    const bool right = m_pRight && m_pRight->setReference(ref, value);
    if (!right)
        return left;
    makeKey();
    return true;
}

bool CollationNode::isSuperNode(_nodeType type) const
{
    return type == _collation || compareNode::isSuperNode(type);
}

const Collate::SortKey& CollationNode::patternKey() const
{
    return m_key;
}

void CollationNode::useFoldedKey(const std::string_view* key)
{
    m_pFoldedKey = key;
}

std::wstring CollationNode::toTextConst() const
{
    return L"cmpColl";
}

void CollationNode::makeKey()
{
    if (m_pRight && m_pCollation != nullptr && m_pRight->canEvaluate())
        m_key = m_pCollation->getSortKeySafeAndSlow(m_pRight->eval().getWstring());
}

atom CollationNode::evalValue(const char* className) const
{
    if (!m_pLeft)
        TIE_THROW(kUnit, tieError("%s::eval cannot evaluate with empty arguments", className));
    if (m_pCollation == nullptr)
        TIE_THROW(kUnit, tieError("%s::eval cannot evaluate before simplify", className));
    return m_pLeft->eval();
}

bool CollationNode::test(std::string_view valueKey, collationTest keyTest) const
{
    switch (keyTest) {
    case collationTest::begins:
        return Collate::SortKey::beginsWith(valueKey, m_key.dump());
    case collationTest::contains:
        return Collate::SortKey::contains(valueKey, m_key.dump());
    case collationTest::wordsBegin:
        return Collate::SortKey::wordsBeginWith(valueKey, m_key.dump());
    }
    return false;
}

// A null value is compared by the key of its (empty) text, like any other.
bool CollationNode::evalWide(const char* className, collationTest keyTest) const
{
    // Once per record in every scan: the stored key when the table keeps one, else the column's
    // value folded where it lies.
    if (m_pFoldedKey != nullptr && m_pFoldedKey->data() != nullptr && m_pCollation != nullptr)
        return test(*m_pFoldedKey, keyTest);
    const atom* held = m_pLeft && m_pCollation != nullptr ? m_pLeft->evaluated() : nullptr;
    if (held == nullptr) {
        const atom value = evalValue(className);
        return test(m_pCollation->getSortKey(value.getWstring()).dump(), keyTest);
    }
    return test(m_pCollation->getSortKey(held->wstringRef(), m_valueKey), keyTest);
}

bool CollationNode::evalNarrow(const char* className, collationTest keyTest, const _tagCodepageSet* set) const
{
    const atom value = evalValue(className);
    return test(m_pCollation->getSortKey(value.getString(), set != nullptr ? set : codepageSet(0)).dump(), keyTest);
}

std::string CollationNode::leftColumnCoding(const base* db) const
{
    if (db == nullptr || !m_pLeft)
        return std::string();
    std::set<reference> refs;
    m_pLeft->getReferences(refs);
    if (refs.empty())
        return std::string();
    const reference& column = *refs.begin();
    const tie_engine::relation* holder = db->rel(column.relation());
    const attrInfo* attribute = holder != nullptr ? holder->attribute(column.attribute()) : nullptr;
    return attribute != nullptr ? attribute->coding() : std::string();
}

// The narrow and wide nodes by type: the class name of their messages and their word.

template <_nodeType Type> constexpr const char* collationClassName()
{
    switch (Type) {
    case _collBeginLikeString:
        return "BeginLikeStringNode";
    case _collBeginLikeWstring:
        return "BeginLikeWstringNode";
    case _collMiddleLikeString:
        return "MiddleLikeStringNode";
    case _collMiddleLikeWstring:
        return "MiddleLikeWstringNode";
    default:
        return "WordsBeginWstringNode";
    }
}

template <_nodeType Type> constexpr const wchar_t* collationWord()
{
    switch (Type) {
    case _collBeginLikeString:
        return L"beginlike";
    case _collMiddleLikeString:
        return L"middlelike";
    case _collWordsBeginWstring:
        return L"word";
    default:
        return L"like";
    }
}

// StringCollationNode

template <_nodeType Type, collationTest Test> StringCollationNode<Type, Test>::StringCollationNode() : m_pCodec(nullptr)
{
}

template <_nodeType Type, collationTest Test>
StringCollationNode<Type, Test>::StringCollationNode(std::uint32_t id) : CollationNode(id), m_pCodec(nullptr)
{
}

template <_nodeType Type, collationTest Test>
StringCollationNode<Type, Test>::StringCollationNode(const _tagCodepageSet* set) : m_pCodec(set)
{
}

template <_nodeType Type, collationTest Test>
StringCollationNode<Type, Test>::StringCollationNode(const valueNode& left, const valueNode& right)
    : CollationNode(left, right), m_pCodec(nullptr)
{
}

template <_nodeType Type, collationTest Test>
StringCollationNode<Type, Test>::StringCollationNode(const StringCollationNode& other)
    : CollationNode(other, true), m_pCodec(other.m_pCodec)
{
}

template <_nodeType Type, collationTest Test>
StringCollationNode<Type, Test>& StringCollationNode<Type, Test>::operator=(const StringCollationNode& other)
{
    StringCollationNode::copy(&other);
    return *this;
}

template <_nodeType Type, collationTest Test> StringCollationNode<Type, Test>::~StringCollationNode() = default;

template <_nodeType Type, collationTest Test> _nodeType StringCollationNode<Type, Test>::type() const
{
    return Type;
}

template <_nodeType Type, collationTest Test> void StringCollationNode<Type, Test>::copy(const node* source)
{
    CollationNode::copy(source);
    if (const auto* other = dynamic_cast<const StringCollationNode*>(source))
        m_pCodec = other->m_pCodec;
}

template <_nodeType Type, collationTest Test> bool StringCollationNode<Type, Test>::simplify(const base* db)
{
    const bool changed = CollationNode::simplify(db);
    const std::string coding = leftColumnCoding(db);
    if constexpr (Test == collationTest::begins)
        m_pCodec = codepageSet(coding == kLatin2 ? 1 : 0);
    else
        m_pCodec = codepageSet(codepageIndex(coding));
    return changed;
}

template <_nodeType Type, collationTest Test> bool StringCollationNode<Type, Test>::isSuperNode(_nodeType type) const
{
    return type == Type || compareNode::isSuperNode(type);
}

template <_nodeType Type, collationTest Test> bool StringCollationNode<Type, Test>::eval() const
{
    return evalNarrow(collationClassName<Type>(), Test, m_pCodec);
}

template <_nodeType Type, collationTest Test> const _tagCodepageSet* StringCollationNode<Type, Test>::getCodec() const
{
    return m_pCodec;
}

template <_nodeType Type, collationTest Test> std::wstring StringCollationNode<Type, Test>::toTextConst() const
{
    return collationWord<Type>();
}

// WstringCollationNode

template <_nodeType Type, collationTest Test> WstringCollationNode<Type, Test>::WstringCollationNode() = default;

template <_nodeType Type, collationTest Test>
WstringCollationNode<Type, Test>::WstringCollationNode(std::uint32_t id) : CollationNode(id)
{
}

template <_nodeType Type, collationTest Test>
WstringCollationNode<Type, Test>::WstringCollationNode(const valueNode& left, const valueNode& right)
    : CollationNode(left, right)
{
}

template <_nodeType Type, collationTest Test>
WstringCollationNode<Type, Test>::WstringCollationNode(const WstringCollationNode& other) : CollationNode(other, true)
{
}

template <_nodeType Type, collationTest Test>
WstringCollationNode<Type, Test>& WstringCollationNode<Type, Test>::operator=(const WstringCollationNode& other)
{
    CollationNode::copy(&other);
    return *this;
}

template <_nodeType Type, collationTest Test> WstringCollationNode<Type, Test>::~WstringCollationNode() = default;

template <_nodeType Type, collationTest Test> _nodeType WstringCollationNode<Type, Test>::type() const
{
    return Type;
}

template <_nodeType Type, collationTest Test> bool WstringCollationNode<Type, Test>::isSuperNode(_nodeType type) const
{
    return type == Type || compareNode::isSuperNode(type);
}

template <_nodeType Type, collationTest Test> bool WstringCollationNode<Type, Test>::eval() const
{
    return evalWide(collationClassName<Type>(), Test);
}

template <_nodeType Type, collationTest Test> std::wstring WstringCollationNode<Type, Test>::toTextConst() const
{
    return collationWord<Type>();
}

template class StringCollationNode<_collBeginLikeString, collationTest::begins>;
template class StringCollationNode<_collMiddleLikeString, collationTest::contains>;
template class WstringCollationNode<_collBeginLikeWstring, collationTest::begins>;
template class WstringCollationNode<_collMiddleLikeWstring, collationTest::contains>;
template class WstringCollationNode<_collWordsBeginWstring, collationTest::wordsBegin>;

} // namespace tie
