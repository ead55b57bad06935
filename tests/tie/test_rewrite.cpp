/*
 * Checks the rewriting of predicate trees by pattern and skeleton rules. Trees are written in a
 * short text notation, rewritten, and compared with the expected tree through their texts, so the
 * order of operands counts. The parameterised test runs the whole predicate rule set, and the
 * others look at a single rule pass and at the copying of rules and rule sets.
 */
#include "tree_notation.h"

#include "tie_base/node_bool.h"
#include "tie_base/node_predicate.h"
#include "tie_base/predicate_rules.h"
#include "tie_base/rewrite.h"
#include "tie_base/wildcard.h"

#include <gtest/gtest.h>

using tie_test::tree;
using tie_test::treeText;

namespace {

// Hands out a freshly filled rule set on each call, so a test that empties or copies its own
// cannot affect another.
tie_engine::rewrite normalisingRules()
{
    tie_engine::rewrite rules;
    tie_engine::addPredicateRules(rules);
    return rules;
}

// Both members are tree notation and are parsed only when the test runs. The expected side goes
// through the same parser and printer as the result, so spacing in the notation does not matter.
struct RewriteCase {
    const char* input;
    const char* expected;
};

// Without a printer the test names carry the strings' addresses, which change between builds.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.input; }

class NormalisingRules : public ::testing::TestWithParam<RewriteCase> {};

} // namespace

TEST_P(NormalisingRules, RewriteAsTheWorkedExamplesSay)
{
    const auto input = tree(GetParam().input);
    // The text is taken before the rules run, because apply() works from a reference to this same
    // tree and a change in place would otherwise go unseen.
    const std::wstring before = input->toText();
    const auto result = normalisingRules().apply(*input);
    EXPECT_EQ(result->toText(), treeText(GetParam().expected)) << GetParam().input;
    EXPECT_EQ(input->toText(), before) << "the argument is never modified";
}

// Operand order is part of each expectation. Distributing AND over OR puts the alternative before
// the remaining operands, and the first alternative ends up last: OR(a, b, c) with r1 and r2 gives
// b, c, a. A constant goes only when something else remains, so AND(TRUE) stays. OR(a, FALSE) ends
// as OR(a), because a single operand at the root keeps its wrapper.
INSTANTIATE_TEST_SUITE_P(
    Examples, NormalisingRules,
    ::testing::Values(
        RewriteCase{"AND(TRUE, a, b)", "AND(a, b)"},
        RewriteCase{"AND(TRUE)", "AND(TRUE)"},
        RewriteCase{"OR(a, FALSE)", "OR(a)"},
        RewriteCase{"AND(AND(a, b), c)", "AND(a, b, c)"},
        RewriteCase{"AND(OR(a, b), r)", "OR(AND(a, r), AND(b, r))"},
        RewriteCase{"AND(OR(a, b, c), r1, r2)", "OR(AND(b, r1, r2), AND(c, r1, r2), AND(a, r1, r2))"},
        RewriteCase{"AND(OR(a, b), OR(c, d))", "OR(AND(c, b), AND(d, b), AND(c, a), AND(d, a))"},
        RewriteCase{"AND(x, OR(a, b))", "OR(AND(a, x), AND(b, x))"},
        RewriteCase{"AND(AND(x, OR(a, b)))", "AND(OR(AND(a, x), AND(b, x)))"},
        RewriteCase{"AND(AND(a, AND(OR(b, c))))", "OR(AND(b, a), AND(c, a))"},
        // Each rule on its own shape.
        RewriteCase{"OR(AND(a), b)", "OR(a, b)"},
        RewriteCase{"AND(OR(a), b)", "AND(a, b)"},
        RewriteCase{"OR(OR(a, b), c)", "OR(a, b, c)"},
        RewriteCase{"OR(OR(a, b))", "OR(a, b)"},
        RewriteCase{"AND(AND(a, b))", "AND(a, b)"},
        RewriteCase{"OR(FALSE, a, b)", "OR(a, b)"},
        // No rule for NOT, for AND with FALSE or for OR with TRUE; rules still reach below NOT.
        RewriteCase{"AND(a, FALSE)", "AND(a, FALSE)"},
        RewriteCase{"OR(TRUE, a)", "OR(TRUE, a)"},
        RewriteCase{"NOT(AND(TRUE, a, b))", "NOT(AND(a, b))"},
        RewriteCase{"AND(a, OR(b, NOT(c)))", "OR(AND(b, a), AND(NOT(c), a))"},
        RewriteCase{"a", "a"}));

TEST(Rewrite, ATreeNoRuleMatchesComesBackAsAnIndependentEqualCopy)
{
    // The NOT between AND and OR keeps distribution from matching, since that needs an OR directly
    // below the AND.
    const auto input = tree("AND(a, NOT(OR(b, c)))");
    const auto result = normalisingRules().apply(*input);
    // A different pointer shows that the caller gets a tree of its own even when nothing was
    // rewritten.
    EXPECT_NE(result.get(), input.get());
    EXPECT_EQ(result->toText(), input->toText());
}

TEST(Rewrite, ApplyRuleMarksAChangeOnlyWhenItRewrites)
{
    // The rule reads AND(TRUE, rest) to AND(rest). The number 10 ties the wildcard in the pattern
    // to the placeholder in the skeleton. In the second call below, the rest is a and AND(TRUE,
    // b), and both are put back as they were.
    const tie::trueNode truth;
    const tie_engine::wildcard w10(10);
    const tie::predicate p10(10);
    tie::andNode pattern(truth, w10);
    tie::andNode skeleton(p10);

    bool changed = false;
    // The input tree is a temporary that is gone after this statement, so the result may not point
    // into it.
    auto same = tie_engine::rewrite::applyRule(*tree("OR(a, b)"), changed, pattern, skeleton);
    EXPECT_FALSE(changed);
    EXPECT_EQ(same->toText(), treeText("OR(a, b)"));

    // The match below the root is replaced; the replacement is not searched again in this pass.
    auto rewritten = tie_engine::rewrite::applyRule(*tree("OR(AND(TRUE, a, AND(TRUE, b)), c)"), changed, pattern,
                                                    skeleton);
    EXPECT_TRUE(changed);
    EXPECT_EQ(rewritten->toText(), treeText("OR(AND(a, AND(TRUE, b)), c)"));
}

TEST(Rewrite, CopiesOfARuleSetAreIndependent)
{
    tie_engine::rewrite rules = normalisingRules();
    tie_engine::rewrite copy(rules);
    // An emptied set has no rule left to match and returns the tree as it came, while the copy
    // made earlier still drops the TRUE.
    rules.free();
    EXPECT_EQ(rules.apply(*tree("AND(TRUE, a, b)"))->toText(), treeText("AND(TRUE, a, b)"));
    EXPECT_EQ(copy.apply(*tree("AND(TRUE, a, b)"))->toText(), treeText("AND(a, b)"));

    // Assignment gives the second rule its own pattern tree, hence the differing pointers. A
    // default rule has none and returns null.
    tie_engine::rule first(*tree("AND(a)"), *tree("OR(a)"));
    tie_engine::rule second;
    second = first;
    EXPECT_NE(second.pattern(), first.pattern());
    EXPECT_EQ(second.skeleton()->toText(), treeText("OR(a)"));
    EXPECT_EQ(tie_engine::rule().pattern(), nullptr);
}
