// The writable table tests its records on the stored fields where it can: every condition here
// must select the same rows from a writable table as from a memory table, whose cursor evaluates
// the node tree, and the rows written out where the answer is not obvious.

#include "query_fixture.h"

#include "tests/support/test_support.h"
#include "tie_base/node_not.h"
#include "tie_driver/mem1/driver_mem1.h"
#include "tie_driver/ttw/driver_ttb2w.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tie;
using orbisk::test::TempDir;

namespace {

// Function and node type are passed separately, so each use has to name the same comparison twice,
// as in fncmpEqualInt with _equalInt.
template <bool (*fn)(const atom&, const atom&), _nodeType N>
using cmp = cmpNode<fn, N>;
namespace f = tie_engine;

atom nullOf(aType type)
{
    atom null;
    null.setNull(type);
    return null;
}

attrInfo column(const std::string& name, aType type, std::uint32_t length = 0, bool notNull = false)
{
    attrInfo made(name, type);
    if (length != 0)
        made.setLength(length);
    made.setNotNull(notNull);
    return made;
}

// The same rows in a memory table "m" and a writable table "t"; K numbers them.
class Conditions : public ::testing::Test {
protected:
    // m_ttw is built from m_dir's path, which works because m_dir is declared before it.
    Conditions() : m_ttw(m_dir.path().wstring())
    {
        db.registerDriver(&m_mem);
        db.registerDriver(&m_ttw);
        const std::vector<attrInfo> columns{column("K", _int, 0, true), column("I", _int),  column("L", _longlong),
                                            column("D", _double),         column("S", _string, 8),
                                            column("W", _wstring, 12)};
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // One flat list, six atoms to a row in the order of columns, so an atom added or dropped
        // shifts all that follow. Row 3 is null but for K. L of row 2 has the same low 32 bits as
        // L of row 1. W of row 2 is a surrogate pair in UTF-16, whose units 0xD83D and 0xDE00 sort
        // below the 0xE000 of row 4.
        const std::vector<atom> rows{
            atom(1, _int), atom(3, _int), atom(5LL, _longlong), atom(2.5, _double), atom(std::string("ab")),
            atom(std::wstring(L"Brno")),
            atom(2, _int), atom(-1, _int), atom(0x100000005LL, _longlong), atom(-0.0, _double),
            atom(std::string("b")), atom(std::wstring(L"\U0001F600")),
            atom(3, _int), nullOf(_int), nullOf(_longlong), nullOf(_double), nullOf(_string), nullOf(_wstring),
            atom(4, _int), atom(7, _int), atom(-1LL, _longlong), atom(nan, _double), atom(std::string("\xC3\xA9")),
            atom(std::wstring(L"\uE000x")),
            atom(5, _int), atom(3, _int), atom(3LL, _longlong), atom(1e300, _double), atom(std::string("")),
            atom(std::wstring(L"Bratislava")),
        };
        for (const char* name : {"m", "t"}) {
            db.createRelation(name[0] == 'm' ? "mem1" : "ttb2w", name, columns, nullptr);
            tie_test::insertRows(db, name, {"K", "I", "L", "D", "S", "W"}, rows);
        }
    }
    ~Conditions() override
    {
        // The members are destroyed only after this body, and db last of them as it is declared
        // first, so the drivers have to be unregistered here while they still exist.
        db.unRegisterDriver(&m_ttw);
        db.unRegisterDriver(&m_mem);
    }

    // The K of each row the condition selects from relation.
    std::vector<int> keys(const std::string& relation, const predicate& pred)
    {
        // The keys keep the order in which selectAll returns the rows, and the tests compare them
        // as vectors: the right rows in another order fail too.
        std::vector<int> found;
        for (const atom& key : tie_test::selectAll(db, relation, {"K"}, pred))
            found.push_back(key.getInt());
        return found;
    }

    base db;

private:
    TempDir m_dir;
    tie_engine::driverMem1 m_mem;
    tie_engine::driverTtb2W m_ttw;
};

using Condition = std::function<std::unique_ptr<predicate>(const std::string& rel)>;

template <class Node>
Condition compare(const char* column, const valueNode& value, bool valueFirst = false)
{
    // The caller's constNode is a temporary, so the recipe keeps a copy, in a shared_ptr because
    // std::function needs a copyable callable. The column name is kept as a bare pointer and has
    // to outlive the recipe, as a string literal does.
    const std::shared_ptr<node> held = node::copyNode(value);
    return [column, held, valueFirst](const std::string& rel) -> std::unique_ptr<predicate> {
        const auto& other = static_cast<const valueNode&>(*held);
        if (valueFirst)
            return std::make_unique<Node>(other, argNode(rel, column));
        return std::make_unique<Node>(argNode(rel, column), other);
    };
}

template <class Group>
Condition group(std::vector<Condition> parts)
{
    // Every call builds a new group from the captured parts. release gives up each part, so
    // addChild has to take over its ownership.
    return [parts](const std::string& rel) -> std::unique_ptr<predicate> {
        auto made = std::make_unique<Group>();
        for (const Condition& part : parts)
            made->addChild(part(rel).release());
        return made;
    };
}

Condition negation(Condition part)
{
    // The tree that part builds is destroyed at the end of this statement, so the notNode has to
    // hold a copy of its own.
    return [part](const std::string& rel) -> std::unique_ptr<predicate> { return std::make_unique<notNode>(*part(rel)); };
}

TEST_F(Conditions, SelectTheRowsTheNodeTreeSelects)
{
    // NaN differs from every number and from itself, so D != NaN selects each row with a stored D,
    // row 4 with its own NaN included; only the null of row 3 stays out.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Condition cond;
        std::vector<int> expected;
    };
    // A comparison with null is false, even for != and the not-contains nodes, so row 3 stays out;
    // a notNode turns that false into true, so not (I == 3) selects 2, 3 and 4. The node's family
    // decides how a field is read, whatever the column's type: the int family sees 5 in the
    // 0x100000005 of row 2, while the 64-bit family does not find -1 in I, whose 32 bits are not
    // sign-extended. Text compares as unsigned bytes, which puts 0xC3 above b.
    const std::vector<Case> cases{
        {"int ==", compare<cmp<f::fncmpEqualInt, _equalInt>>("I", constNode(3)), {1, 5}},
        {"int != skips null", compare<cmp<f::fncmpNotEqualInt, _notEqualInt>>("I", constNode(3)), {2, 4}},
        {"int <", compare<cmp<f::fncmpLesserInt, _lesserInt>>("I", constNode(3)), {2}},
        {"int >=", compare<cmp<f::fncmpGreatherEqualInt, _greatherEqualInt>>("I", constNode(3)), {1, 4, 5}},
        {"value < column", compare<cmp<f::fncmpLesserInt, _lesserInt>>("I", constNode(3), true), {4}},
        {"value >= column", compare<cmp<f::fncmpGreatherEqualInt, _greatherEqualInt>>("I", constNode(3), true),
         {1, 2, 5}},
        {"64-bit column, int family reads the low word", compare<cmp<f::fncmpEqualInt, _equalInt>>("L", constNode(5)),
         {1, 2}},
        {"int column, 64-bit family", compare<cmp<f::fncmpEqualLongLong, _equalLongLong>>("I", constNode(-1LL)), {}},
        {"64-bit <=", compare<cmp<f::fncmpLesserEqualLongLong, _lesserEqualLongLong>>("L", constNode(3LL)), {4, 5}},
        {"double <", compare<cmp<f::fncmpLesserDouble, _lesserDouble>>("D", constNode(2.5)), {2}},
        {"double == -0", compare<cmp<f::fncmpEqualDouble, _equalDouble>>("D", constNode(0.0)), {2}},
        {"double != NaN", compare<cmp<f::fncmpNotEqualDouble, _notEqualDouble>>("D", constNode(nan)), {1, 2, 4, 5}},
        // An int's bits read as a double: a tiny positive number, whatever the sign of the int.
        {"double > int column", compare<cmp<f::fncmpGreatherDouble, _greatherDouble>>("I", constNode(0.0)),
         {1, 2, 4, 5}},
        {"text ==", compare<cmp<f::fncmpEqualString, _equalString>>("S", constNode(std::string("ab"))), {1}},
        {"text > unsigned bytes", compare<cmp<f::fncmpGreatherString, _greatherString>>("S", constNode(std::string("b"))),
         {4}},
        {"text < prefix first", compare<cmp<f::fncmpLesserString, _lesserString>>("S", constNode(std::string("b"))),
         {1, 5}},
        {"text begins", compare<cmp<f::fncmpBeginLikeString, _beginLikeString>>("S", constNode(std::string("a"))), {1}},
        {"text empty pattern",
         compare<cmp<f::fncmpMiddleLikeString, _middleLikeString>>("S", constNode(std::string(""))), {1, 2, 4, 5}},
        {"text not contains",
         compare<cmp<f::fncmpMiddleNotLikeString, _middleNotLikeString>>("S", constNode(std::string("b"))), {4, 5}},
        {"wide ==", compare<cmp<f::fncmpEqualWstring, _equalWstring>>("W", constNode(std::wstring(L"Brno"))), {1}},
        {"wide > in stored units",
         compare<cmp<f::fncmpGreatherWstring, _greatherWstring>>("W", constNode(std::wstring(L"\uE000"))), {4}},
        {"wide <= ", compare<cmp<f::fncmpLesserEqualWstring, _lesserEqualWstring>>("W", constNode(std::wstring(L"Brno"))),
         {1, 5}},
        {"wide begins",
         compare<cmp<f::fncmpBeginLikeWstring, _beginLikeWstring>>("W", constNode(std::wstring(L"Br"))), {1, 5}},
        {"wide not contains",
         compare<cmp<f::fncmpMiddleNotLikeWstring, _middleNotLikeWstring>>("W", constNode(std::wstring(L"a"))),
         {1, 2, 4}},
        {"and, or, not",
         group<andNode>({compare<cmp<f::fncmpGreatherInt, _greatherInt>>("K", constNode(1)),
                         group<orNode>({compare<cmp<f::fncmpEqualString, _equalString>>("S", constNode(std::string("b"))),
                                        negation(compare<cmp<f::fncmpBeginLikeWstring, _beginLikeWstring>>(
                                            "W", constNode(std::wstring(L"B"))))})}),
         {2, 3, 4}},
        {"not of a null comparison", negation(compare<cmp<f::fncmpEqualInt, _equalInt>>("I", constNode(3))), {2, 3, 4}},
        {"constants", group<orNode>({[](const std::string&) { return std::make_unique<falseNode>(); },
                                     compare<cmp<f::fncmpEqualInt, _equalInt>>("K", constNode(4))}),
         {4}},
        // Shapes left to the node tree.
        {"two columns",
         [](const std::string& rel) -> std::unique_ptr<predicate> {
             // Both sides are columns, so there is no constant to test a field against. Only row 5
             // has equal values, 3 and 3; row 3 is null on both sides and still does not match.
             return std::make_unique<cmp<f::fncmpEqualLongLong, _equalLongLong>>(argNode(rel, "L"), argNode(rel, "I"));
         },
         {5}},
        {"text family on an int column",
         compare<cmp<f::fncmpEqualString, _equalString>>("I", constNode(std::string(""))), {1, 2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> fromTree = keys("m", *c.cond("m"));
        EXPECT_EQ(keys("t", *c.cond("t")), fromTree);
        // Agreement alone would let both tables be wrong in the same way; the written list rules
        // that out.
        EXPECT_EQ(fromTree, c.expected);
    }
}

// The query is built once per relation and executed five times, so a table that kept the parameter
// values of its first execution would repeat the first answer.
TEST_F(Conditions, AParameterIsReadAtEachExecution)
{
    for (const char* rel : {"m", "t"}) {
        SCOPED_TRACE(rel);
        using lesserEqual = cmp<f::fncmpLesserEqualInt, _lesserEqualInt>;
        query q(&db, tie_test::oneRelation(_select, relItem(rel), {"K"}, {},
                                           andNode(lesserEqual(argNode(rel, "I"), argNode("p")),
                                                   cmp<f::fncmpNotEqualWstring, _notEqualWstring>(
                                                       argNode(rel, "W"), argNode("w")))));
        // Both parameters are set before each exec, so no run depends on the one before. An exec
        // that returns false gives an empty list.
        const auto run = [&q](const atom& p, const std::wstring& w) {
            q.parameter("p", p);
            q.parameter("w", atom(w));
            std::vector<int> found;
            if (q.exec()) {
                for (const atom& key : q.fetchArray())
                    found.push_back(key.getInt());
            }
            return found;
        };
        EXPECT_EQ(run(atom(3, _int), L""), (std::vector<int>{1, 2, 5}));
        EXPECT_EQ(run(atom(3, _int), L"Brno"), (std::vector<int>{2, 5}));
        EXPECT_EQ(run(atom(-1, _int), L""), std::vector<int>{2});
        // A null parameter behaves like a stored null: I <= null is false for each row.
        EXPECT_EQ(run(nullOf(_int), L""), std::vector<int>{});
        EXPECT_EQ(run(atom(100, _int), L"x"), (std::vector<int>{1, 2, 4, 5}));
    }
}

} // namespace
