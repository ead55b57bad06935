/*
 * Checks the comparison functions over pairs of atoms, and then the node classes that wrap them.
 * The functions run through tables of values in which one expected row answers six operators at
 * once. The node tests get their list of types, functions and factories from the library's own
 * instance macro, so that a node's eval can be held against its function on the same samples. Null
 * is where the two part: the nodes answer false before any comparison of values counts, negated
 * operators included.
 */
#include "tie_base/compare_functions.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_cmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace tie;

namespace {

using Comparison = bool (*)(const atom&, const atom&);

// The six order comparisons of one family, in the order ==, !=, <, >, <=, >=.
struct Family {
    const char* name;
    // The position is the operator: the expected arrays and kOps below use the same order, so a
    // change here has to be made in all of them.
    Comparison functions[6];
};

const Family kInt{"Int",
                  {tie_engine::fncmpEqualInt, tie_engine::fncmpNotEqualInt, tie_engine::fncmpLesserInt,
                   tie_engine::fncmpGreatherInt, tie_engine::fncmpLesserEqualInt, tie_engine::fncmpGreatherEqualInt}};
const Family kLongLong{"LongLong",
                       {tie_engine::fncmpEqualLongLong, tie_engine::fncmpNotEqualLongLong,
                        tie_engine::fncmpLesserLongLong, tie_engine::fncmpGreatherLongLong,
                        tie_engine::fncmpLesserEqualLongLong, tie_engine::fncmpGreatherEqualLongLong}};
const Family kDouble{"Double",
                     {tie_engine::fncmpEqualDouble, tie_engine::fncmpNotEqualDouble, tie_engine::fncmpLesserDouble,
                      tie_engine::fncmpGreatherDouble, tie_engine::fncmpLesserEqualDouble,
                      tie_engine::fncmpGreatherEqualDouble}};
const Family kString{"String",
                     {tie_engine::fncmpEqualString, tie_engine::fncmpNotEqualString, tie_engine::fncmpLesserString,
                      tie_engine::fncmpGreatherString, tie_engine::fncmpLesserEqualString,
                      tie_engine::fncmpGreatherEqualString}};
const Family kWstring{"Wstring",
                      {tie_engine::fncmpEqualWstring, tie_engine::fncmpNotEqualWstring,
                       tie_engine::fncmpLesserWstring, tie_engine::fncmpGreatherWstring,
                       tie_engine::fncmpLesserEqualWstring, tie_engine::fncmpGreatherEqualWstring}};

// Expected answers of ==, !=, <, >, <=, >= for "before", "same" and "after" and for the
// unordered case (a NaN).
constexpr bool kBefore[6] = {false, true, true, false, true, false};
constexpr bool kSame[6] = {true, false, false, false, true, true};
constexpr bool kAfter[6] = {false, true, false, true, false, true};
// A NaN is neither before, after nor equal to anything, so != is the one operator that holds.
constexpr bool kUnordered[6] = {false, true, false, false, false, false};

struct OrderCase {
    const Family* family;
    atom left;
    atom right;
    const bool* expected;
    const char* what;
};

atom narrow(const char* text) { return atom(std::string(text)); }
atom wide(const std::wstring& text) { return atom(text); }

const double kNaN = std::nan("");

} // namespace

TEST(ComparisonFunctions, OrderOfEveryFamily)
{
    // The function decides how an atom is read, not the atom's own type: fncmpGreatherInt takes
    // 70000 as _uint and 69999 as _int from the same 32-bit slot. Text compares by unsigned units,
    // so the byte E9 counts as 233 and comes after z, which is 122; as a signed char it would be
    // -23 and come first.
    const OrderCase cases[] = {
        {&kInt, atom(5, _int), atom(5, _int), kSame, "5 = 5"},
        {&kInt, atom(-3, _int), atom(2, _int), kBefore, "signed"},
        {&kInt, atom(70000, _uint), atom(69999, _int), kAfter, "32-bit slot of any kind"},
        {&kInt, atom(-1, _short), atom(-1, _char), kSame, "small kinds travel in the 32-bit slot"},
        {&kLongLong, atom(-1LL, _longlong), atom(1LL, _longlong), kBefore, "-1 < 1"},
        {&kLongLong, atom(4294967295LL, _longlong), atom(4294967296LL, _longlong), kBefore, "beyond 32 bits"},
        {&kLongLong, atom(1LL << 40, _ulonglong), atom(1LL << 40, _longlong), kSame, "64-bit kinds"},
        {&kDouble, atom(2.5, _double), atom(2.5, _double), kSame, "2.5 = 2.5"},
        {&kDouble, atom(-0.5, _double), atom(0.25, _double), kBefore, "-0.5 < 0.25"},
        {&kDouble, atom(kNaN, _double), atom(1.0, _double), kUnordered, "NaN left"},
        {&kDouble, atom(1.0, _double), atom(kNaN, _double), kUnordered, "NaN right"},
        {&kString, narrow("B"), narrow("a"), kBefore, "upper case first"},
        {&kString, narrow("\xE9"), narrow("z"), kAfter, "bytes are unsigned"},
        {&kString, narrow("ab"), narrow("abc"), kBefore, "prefix first"},
        {&kString, narrow("Brno"), narrow("Brno"), kSame, "same text"},
        {&kWstring, wide(L"B"), wide(L"a"), kBefore, "upper case first"},
        {&kWstring, wide(L"\u00E9"), wide(L"z"), kAfter, "units are unsigned"},
        {&kWstring, wide(L"ab"), wide(L"abc"), kBefore, "prefix first"},
        {&kWstring, wide(L"Plze\u0148"), wide(L"Plze\u0148"), kSame, "same text"},
        // Stored as UTF-16, U+1F600 is D83D DE00 and sorts before U+FF21.
        {&kWstring, wide(L"\U0001F600"), wide(L"\uFF21"), kBefore, "surrogate pair before high BMP"},
        {&kWstring, wide(L"a\U0001F600"), wide(L"a\U0001F601"), kBefore, "two pairs"},
    };
    static const char* const kOps[] = {"==", "!=", "<", ">", "<=", ">="};
    for (const OrderCase& c : cases) {
        for (int op = 0; op < 6; ++op)
            EXPECT_EQ(c.family->functions[op](c.left, c.right), c.expected[op])
                << c.family->name << " " << kOps[op] << ": " << c.what;
    }
}

TEST(ComparisonFunctions, BeginLikeAndMiddleLike)
{
    struct LikeCase {
        const char* text;
        const char* pattern;
        bool begins;
        bool contains;
    };
    // In aab the search for ab fails at position 0, where the second a stands in place of b, and
    // has to try again from position 1. Mesto! runs past the end of its text after matching five
    // letters, and abc is longer than ab, so neither is found. An empty pattern is found even in
    // an empty text.
    const LikeCase cases[] = {
        {"Praha", "Pra", true, true},
        {"Praha", "pra", false, false},
        {"Praha", "", true, true},
        {"", "", true, true},
        {"Nove Mesto", "e M", false, true},
        {"Nove Mesto", "Mesto!", false, false},
        {"ab", "abc", false, false},
        {"aab", "ab", false, true},
        {"abab", "bab", false, true},
        {"Brno", "Brno", true, true},
    };
    for (const LikeCase& c : cases) {
        const atom text(std::string(c.text));
        const atom pattern(std::string(c.pattern));
        // Widening one char at a time is enough because the texts in the table are plain ASCII.
        const std::wstring wideText(c.text, c.text + std::strlen(c.text));
        const std::wstring widePattern(c.pattern, c.pattern + std::strlen(c.pattern));
        const atom wtext(wideText);
        const atom wpattern(widePattern);
        const std::string label = std::string("'") + c.text + "' with '" + c.pattern + "'";

        EXPECT_EQ(tie_engine::fncmpBeginLikeString(text, pattern), c.begins) << label;
        EXPECT_EQ(tie_engine::fncmpBeginNotLikeString(text, pattern), !c.begins) << label;
        EXPECT_EQ(tie_engine::fncmpMiddleLikeString(text, pattern), c.contains) << label;
        EXPECT_EQ(tie_engine::fncmpMiddleNotLikeString(text, pattern), !c.contains) << label;
        EXPECT_EQ(tie_engine::fncmpBeginLikeWstring(wtext, wpattern), c.begins) << label;
        EXPECT_EQ(tie_engine::fncmpBeginNotLikeWstring(wtext, wpattern), !c.begins) << label;
        EXPECT_EQ(tie_engine::fncmpMiddleLikeWstring(wtext, wpattern), c.contains) << label;
        EXPECT_EQ(tie_engine::fncmpMiddleNotLikeWstring(wtext, wpattern), !c.contains) << label;
        // The Core functions take the wide strings themselves, without atoms around them, and must
        // agree with the atom versions.
        EXPECT_EQ(tie_engine::fncmpBeginLikeWstringCore(wideText, widePattern), c.begins) << label;
        EXPECT_EQ(tie_engine::fncmpMiddleLikeWstringCore(wideText, widePattern), c.contains) << label;
    }
}

namespace {

struct Instance {
    _nodeType type;
    Comparison fn;
    std::function<std::unique_ptr<compareNode>(const valueNode&, const valueNode&)> make;
};

std::vector<Instance> allInstances()
{
    std::vector<Instance> list;
// TIE_CMP_NODE_INSTANCES expands this macro for one pair of family and node type at a time.
// Pasting makes the function name, so EqualInt gives tie_engine::fncmpEqualInt, and the same pair
// names the class that the lambda builds. Function and node therefore cannot drift apart in the
// list.
#define TIE_TEST_INSTANCE(family, nodeType)                                                             \
    list.push_back({nodeType, tie_engine::fncmp##family, [](const valueNode& l, const valueNode& r) {     \
                        return std::unique_ptr<compareNode>(new TIE_CMP_NODE_TYPE(family, nodeType)(l, r)); \
                    }});
    TIE_CMP_NODE_INSTANCES(TIE_TEST_INSTANCE)
#undef TIE_TEST_INSTANCE
    return list;
}

// A value of the family the node type compares.
atom sample(_nodeType type, int which)
{
    const std::wstring words[] = {L"Brno", L"Br", L"Praha"};
    // The tests below rely on the order of the _nodeType values: the int types come first, then
    // the 64-bit ones, then the doubles, so each check needs an upper bound alone.
    if (type <= _greatherEqualInt)
        return atom(which, _int);
    // The shift gives 0, 8589934592 and 17179869184. Their low 32 bits are all zero, so a
    // comparison that looked at an int's worth of the value would take them for equal.
    if (type <= _greatherEqualLongLong)
        return atom(static_cast<long long>(which) << 33, _longlong);
    // The samples are 0, 0.5 and 1, so cutting them to whole numbers would make the first two
    // equal.
    if (type <= _greatherEqualDouble)
        return atom(which * 0.5, _double);
    const bool narrowFamily = (type >= _equalString && type <= _greatherEqualString) ||
                              (type >= _beginLikeString && type <= _middleNotLikeString);
    const std::wstring& word = words[which];
    // Br begins Brno but not Praha, so the samples give the like functions both matches and
    // misses.
    return narrowFamily ? atom(std::string(word.begin(), word.end())) : atom(word);
}

} // namespace

TEST(ComparisonNodes, EveryInstanceEvaluatesItsFunctionAndIsFalseOnNull)
{
    const std::vector<Instance> instances = allInstances();
    // Five families of six order comparisons and eight like functions make 38. The assertion stops
    // the test before the loop could index past a shorter list.
    ASSERT_EQ(instances.size(), 38u);
    static const wchar_t* const kWords[] = {L"==", L"!=", L"<", L">", L"<=", L">="};
    static const wchar_t* const kLikeWords[] = {L"like", L"not_like", L"middlike", L"not_middlike"};
    for (int i = 0; i < 38; ++i) {
        const Instance& instance = instances[i];
        // The node types run without a gap from 13 to 50 in the order of the list; the word lookup
        // below depends on that order.
        ASSERT_EQ(instance.type, 13 + i);
        for (int l = 0; l < 3; ++l) {
            for (int r = 0; r < 3; ++r) {
                const atom left = sample(instance.type, l);
                const atom right = sample(instance.type, r);
                const auto n = instance.make(constNode(left), constNode(right));
                EXPECT_EQ(n->eval(), instance.fn(left, right)) << instance.type << " " << l << " " << r;
            }
        }
        atom null;
        // The null keeps the type of the family, so the result comes from its being null and not
        // from a mismatch of types.
        null.setNull(sample(instance.type, 0).type());
        EXPECT_FALSE(instance.make(constNode(null), constNode(sample(instance.type, 0)))->eval()) << instance.type;
        EXPECT_FALSE(instance.make(constNode(sample(instance.type, 0)), constNode(null))->eval()) << instance.type;

        // The constant 5 does not suit every family, but this node is printed and copied and never
        // evaluated.
        const auto n = instance.make(argNode("name"), constNode(5));
        EXPECT_EQ(n->type(), instance.type);
        EXPECT_TRUE(n->isSuperNode(_compare));
        // The first 30 instances repeat the six order words: number 8 gives 8 % 6 = 2, which is <.
        // From 30 on the four like words repeat: number 35 gives 5 % 4 = 1, which is not_like.
        const std::wstring word = i < 30 ? kWords[i % 6] : kLikeWords[(i - 30) % 4];
        EXPECT_EQ(n->toText(), L"(name " + word + L" 5)");
        EXPECT_EQ(node::copyNode(*n)->toText(), n->toText());
    }
}

TEST(ComparisonNodes, NullMakesEqualAndNotEqualFalse)
{
    using equalInt = cmpNode<tie_engine::fncmpEqualInt, _equalInt>;
    using notEqualInt = cmpNode<tie_engine::fncmpNotEqualInt, _notEqualInt>;
    atom null;
    null.setNull(_int);
    EXPECT_TRUE(equalInt(constNode(5), constNode(5)).eval());
    EXPECT_FALSE(equalInt(constNode(5), constNode(null)).eval());
    // With a null operand != is not the opposite of ==: both are false.
    EXPECT_FALSE(notEqualInt(constNode(5), constNode(null)).eval());
    EXPECT_EQ(equalInt(argNode("name"), constNode(5)).toText(), L"(name == 5)");
}
