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

bool CollationNode::test(const Collate::SortKey& valueKey, KeyTest keyTest) const
{
    switch (keyTest) {
    case KeyTest::begins:
        return valueKey.beginsWith(m_key);
    case KeyTest::contains:
        return valueKey.contains(m_key);
    case KeyTest::wordsBegin:
        return valueKey.wordsBeginWith(m_key);
    }
    return false;
}

// A null value is compared by the key of its (empty) text, like any other.
bool CollationNode::evalWide(const char* className, KeyTest keyTest) const
{
    // Once per record in every scan: the column's value is folded where it lies.
    const atom* held = m_pLeft && m_pCollation != nullptr ? m_pLeft->evaluated() : nullptr;
    if (held == nullptr) {
        const atom value = evalValue(className);
        return test(m_pCollation->getSortKey(value.getWstring()), keyTest);
    }
    m_pCollation->getSortKey(held->wstringRef(), m_valueKey);
    return test(m_valueKey, keyTest);
}

bool CollationNode::evalNarrow(const char* className, KeyTest keyTest, const _tagCodepageSet* set) const
{
    const atom value = evalValue(className);
    return test(m_pCollation->getSortKey(value.getString(), set != nullptr ? set : codepageSet(0)), keyTest);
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

// BeginLikeStringNode

BeginLikeStringNode::BeginLikeStringNode() : m_pCodec(nullptr) {}
BeginLikeStringNode::BeginLikeStringNode(std::uint32_t id) : CollationNode(id), m_pCodec(nullptr) {}
BeginLikeStringNode::BeginLikeStringNode(const _tagCodepageSet* set) : m_pCodec(set) {}

BeginLikeStringNode::BeginLikeStringNode(const valueNode& left, const valueNode& right)
    : CollationNode(left, right), m_pCodec(nullptr)
{
}

BeginLikeStringNode::BeginLikeStringNode(const BeginLikeStringNode& other)
    : CollationNode(other, true), m_pCodec(other.m_pCodec)
{
}

BeginLikeStringNode& BeginLikeStringNode::operator=(const BeginLikeStringNode& other)
{
    BeginLikeStringNode::copy(&other);
    return *this;
}

BeginLikeStringNode::~BeginLikeStringNode() = default;

_nodeType BeginLikeStringNode::type() const
{
    return _collBeginLikeString;
}

void BeginLikeStringNode::copy(const node* source)
{
    CollationNode::copy(source);
    if (const auto* other = dynamic_cast<const BeginLikeStringNode*>(source))
        m_pCodec = other->m_pCodec;
}

bool BeginLikeStringNode::simplify(const base* db)
{
    const bool changed = CollationNode::simplify(db);
    m_pCodec = codepageSet(leftColumnCoding(db) == kLatin2 ? 1 : 0);
    return changed;
}

bool BeginLikeStringNode::isSuperNode(_nodeType type) const
{
    return type == _collBeginLikeString || compareNode::isSuperNode(type);
}

bool BeginLikeStringNode::eval() const
{
    return evalNarrow("BeginLikeStringNode", KeyTest::begins, m_pCodec);
}

const _tagCodepageSet* BeginLikeStringNode::getCodec() const
{
    return m_pCodec;
}

std::wstring BeginLikeStringNode::toTextConst() const
{
    return L"beginlike";
}

// BeginLikeWstringNode

BeginLikeWstringNode::BeginLikeWstringNode() = default;
BeginLikeWstringNode::BeginLikeWstringNode(std::uint32_t id) : CollationNode(id) {}
BeginLikeWstringNode::BeginLikeWstringNode(const valueNode& left, const valueNode& right) : CollationNode(left, right)
{
}
BeginLikeWstringNode::BeginLikeWstringNode(const BeginLikeWstringNode& other) : CollationNode(other, true) {}

BeginLikeWstringNode& BeginLikeWstringNode::operator=(const BeginLikeWstringNode& other)
{
    CollationNode::copy(&other);
    return *this;
}

BeginLikeWstringNode::~BeginLikeWstringNode() = default;

_nodeType BeginLikeWstringNode::type() const
{
    return _collBeginLikeWstring;
}

bool BeginLikeWstringNode::isSuperNode(_nodeType type) const
{
    return type == _collBeginLikeWstring || compareNode::isSuperNode(type);
}

bool BeginLikeWstringNode::eval() const
{
    return evalWide("BeginLikeWstringNode", KeyTest::begins);
}

std::wstring BeginLikeWstringNode::toTextConst() const
{
    return L"like";
}

// MiddleLikeStringNode

MiddleLikeStringNode::MiddleLikeStringNode() : m_pCodec(nullptr) {}
MiddleLikeStringNode::MiddleLikeStringNode(std::uint32_t id) : CollationNode(id), m_pCodec(nullptr) {}
MiddleLikeStringNode::MiddleLikeStringNode(const _tagCodepageSet* set) : m_pCodec(set) {}

MiddleLikeStringNode::MiddleLikeStringNode(const valueNode& left, const valueNode& right)
    : CollationNode(left, right), m_pCodec(nullptr)
{
}

MiddleLikeStringNode::MiddleLikeStringNode(const MiddleLikeStringNode& other)
    : CollationNode(other, true), m_pCodec(other.m_pCodec)
{
}

MiddleLikeStringNode& MiddleLikeStringNode::operator=(const MiddleLikeStringNode& other)
{
    MiddleLikeStringNode::copy(&other);
    return *this;
}

MiddleLikeStringNode::~MiddleLikeStringNode() = default;

_nodeType MiddleLikeStringNode::type() const
{
    return _collMiddleLikeString;
}

void MiddleLikeStringNode::copy(const node* source)
{
    CollationNode::copy(source);
    if (const auto* other = dynamic_cast<const MiddleLikeStringNode*>(source))
        m_pCodec = other->m_pCodec;
}

bool MiddleLikeStringNode::simplify(const base* db)
{
    const bool changed = CollationNode::simplify(db);
    m_pCodec = codepageSet(codepageIndex(leftColumnCoding(db)));
    return changed;
}

bool MiddleLikeStringNode::isSuperNode(_nodeType type) const
{
    return type == _collMiddleLikeString || compareNode::isSuperNode(type);
}

bool MiddleLikeStringNode::eval() const
{
    return evalNarrow("MiddleLikeStringNode", KeyTest::contains, m_pCodec);
}

const _tagCodepageSet* MiddleLikeStringNode::getCodec() const
{
    return m_pCodec;
}

std::wstring MiddleLikeStringNode::toTextConst() const
{
    return L"middlelike";
}

// MiddleLikeWstringNode

MiddleLikeWstringNode::MiddleLikeWstringNode() = default;
MiddleLikeWstringNode::MiddleLikeWstringNode(std::uint32_t id) : CollationNode(id) {}
MiddleLikeWstringNode::MiddleLikeWstringNode(const valueNode& left, const valueNode& right) : CollationNode(left, right)
{
}
MiddleLikeWstringNode::MiddleLikeWstringNode(const MiddleLikeWstringNode& other) : CollationNode(other, true) {}

MiddleLikeWstringNode& MiddleLikeWstringNode::operator=(const MiddleLikeWstringNode& other)
{
    CollationNode::copy(&other);
    return *this;
}

MiddleLikeWstringNode::~MiddleLikeWstringNode() = default;

_nodeType MiddleLikeWstringNode::type() const
{
    return _collMiddleLikeWstring;
}

bool MiddleLikeWstringNode::isSuperNode(_nodeType type) const
{
    return type == _collMiddleLikeWstring || compareNode::isSuperNode(type);
}

bool MiddleLikeWstringNode::eval() const
{
    return evalWide("MiddleLikeWstringNode", KeyTest::contains);
}

std::wstring MiddleLikeWstringNode::toTextConst() const
{
    return L"like";
}

// WordsBeginWstringNode

WordsBeginWstringNode::WordsBeginWstringNode() = default;
WordsBeginWstringNode::WordsBeginWstringNode(std::uint32_t id) : CollationNode(id) {}
WordsBeginWstringNode::WordsBeginWstringNode(const valueNode& left, const valueNode& right) : CollationNode(left, right)
{
}
WordsBeginWstringNode::WordsBeginWstringNode(const WordsBeginWstringNode& other) : CollationNode(other, true) {}

WordsBeginWstringNode& WordsBeginWstringNode::operator=(const WordsBeginWstringNode& other)
{
    CollationNode::copy(&other);
    return *this;
}

WordsBeginWstringNode::~WordsBeginWstringNode() = default;

_nodeType WordsBeginWstringNode::type() const
{
    return _collWordsBeginWstring;
}

bool WordsBeginWstringNode::isSuperNode(_nodeType type) const
{
    return type == _collWordsBeginWstring || compareNode::isSuperNode(type);
}

bool WordsBeginWstringNode::eval() const
{
    return evalWide("WordsBeginWstringNode", KeyTest::wordsBegin);
}

std::wstring WordsBeginWstringNode::toTextConst() const
{
    return L"word";
}

} // namespace tie
