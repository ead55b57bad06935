#pragma once

// Comparisons of texts by their collation sort keys: the right operand is the pattern, whose key
// the node keeps; evaluation folds the left operand, the column value, and tests its key against
// the pattern's.
//
//   type  class                   test                                      word
//    62   CollationNode           none (cannot evaluate)                    cmpColl
//    63   BeginLikeStringNode     value key begins with the pattern key     beginlike
//    64   BeginLikeWstringNode    value key begins with the pattern key     like
//    65   MiddleLikeStringNode    value key contains the pattern key        middlelike
//    66   MiddleLikeWstringNode   value key contains the pattern key        like
//    67   WordsBeginWstringNode   a word of the value key begins with it    word
//
// A node is inert until simplify with the database object attaches the collation and computes the
// pattern key (the pattern is always read as wide text). The narrow-string nodes (63, 65) fold
// their column's bytes through a code-page set, which simplify chooses from the column's coding.
// Copies keep the pattern key and the code-page set but never the collation, so every cursor
// simplifies its own copies before evaluating them.

#include "common/rovenna_export.h"
#include "tie_base/codepage_set.h"
#include "tie_base/collate.h"
#include "tie_base/node_compare.h"

namespace tie {

// What a collation node tests of the value's key against the pattern key.
enum class collationTest { begins, contains, wordsBegin };

// Whether binding a value into root (setReference) only sets the arguments that getReference
// finds: no node below reacts to it, as a collation node remakes its pattern key.
ROVENNA_EXPORT bool bindsOnlyArguments(const node& root);

class ROVENNA_EXPORT CollationNode : public compareNode {
public:
    CollationNode();
    explicit CollationNode(std::uint32_t id);
    CollationNode(const valueNode& left, const valueNode& right);
    // Operands and id; the pattern key starts empty.
    CollationNode(const CollationNode& other);
    CollationNode& operator=(const CollationNode& other);
    ~CollationNode() override;

    void setChildren(const valueNode& left, const valueNode& right);

    _nodeType type() const override;
    void replaceChildren(const std::vector<argPair>& bindings) override;
    void addChild(node* child) override;
    // The compare-node part and the pattern key; the collation stays as it was.
    void copy(const node* source) override;
    // Folds the operands, attaches db's collation and computes the pattern key.
    bool simplify(const base* db) override;
    // Recomputes the pattern key when the right operand took the value.
    bool setReference(const reference& ref, const atom& value) override;
    bool isSuperNode(_nodeType type) const override;

    const Collate::SortKey& patternKey() const;
    // Where a cursor puts the stored folded key of the left operand's value for each record: eval
    // then tests that key rather than folding the value. A view without data means the record has
    // no stored key, and the value is folded. Copies do not keep it.
    void useFoldedKey(const std::string_view* key);

protected:
    // The subclasses' copy constructors: operands, id and pattern key.
    CollationNode(const CollationNode& other, bool withKey);

    std::wstring toTextConst() const override;
    void makeKey();
    // The value of the left operand; fails before simplify has attached a collation.
    atom evalValue(const char* className) const;
    bool test(std::string_view valueKey, collationTest keyTest) const;
    bool evalWide(const char* className, collationTest keyTest) const;
    bool evalNarrow(const char* className, collationTest keyTest, const _tagCodepageSet* set) const;
    // The coding of the column the left operand reads, or "" when db does not know it.
    std::string leftColumnCoding(const base* db) const;

private:
    Collate::SortKey m_key;
    const Collate* m_pCollation;
    const std::string_view* m_pFoldedKey = nullptr;
    // Room for the key of each value evaluated, kept from one to the next.
    mutable std::vector<char> m_valueKey;
};

// The narrow-text collation nodes differ only in their node type and their test. simplify also
// chooses the code-page set: the begin-like node takes the second set for the coding
// "ISO-8859-2", else the first; the middle-like node the set that the coding names (set 0 for
// unknown names).
template <_nodeType Type, collationTest Test> class ROVENNA_EXPORT StringCollationNode : public CollationNode {
public:
    StringCollationNode();
    explicit StringCollationNode(std::uint32_t id);
    explicit StringCollationNode(const _tagCodepageSet* set);
    StringCollationNode(const valueNode& left, const valueNode& right);
    StringCollationNode(const StringCollationNode& other);
    StringCollationNode& operator=(const StringCollationNode& other);
    ~StringCollationNode() override;

    _nodeType type() const override;
    void copy(const node* source) override;
    bool simplify(const base* db) override;
    bool isSuperNode(_nodeType type) const override;
    bool eval() const override;

    const _tagCodepageSet* getCodec() const;

protected:
    std::wstring toTextConst() const override;

private:
    const _tagCodepageSet* m_pCodec;
};

// The wide-text collation nodes differ only in their node type and their test.
template <_nodeType Type, collationTest Test> class ROVENNA_EXPORT WstringCollationNode : public CollationNode {
public:
    WstringCollationNode();
    explicit WstringCollationNode(std::uint32_t id);
    WstringCollationNode(const valueNode& left, const valueNode& right);
    WstringCollationNode(const WstringCollationNode& other);
    WstringCollationNode& operator=(const WstringCollationNode& other);
    ~WstringCollationNode() override;

    _nodeType type() const override;
    bool isSuperNode(_nodeType type) const override;
    bool eval() const override;

protected:
    std::wstring toTextConst() const override;
};

extern template class StringCollationNode<_collBeginLikeString, collationTest::begins>;
extern template class StringCollationNode<_collMiddleLikeString, collationTest::contains>;
extern template class WstringCollationNode<_collBeginLikeWstring, collationTest::begins>;
extern template class WstringCollationNode<_collMiddleLikeWstring, collationTest::contains>;
extern template class WstringCollationNode<_collWordsBeginWstring, collationTest::wordsBegin>;

using BeginLikeStringNode = StringCollationNode<_collBeginLikeString, collationTest::begins>;
using MiddleLikeStringNode = StringCollationNode<_collMiddleLikeString, collationTest::contains>;
using BeginLikeWstringNode = WstringCollationNode<_collBeginLikeWstring, collationTest::begins>;
using MiddleLikeWstringNode = WstringCollationNode<_collMiddleLikeWstring, collationTest::contains>;
using WordsBeginWstringNode = WstringCollationNode<_collWordsBeginWstring, collationTest::wordsBegin>;

} // namespace tie
