/*
 * Runs unions of small in-memory tables and checks the order and shape of the rows, the predicate
 * applied in each branch, pins that cut a union down to one branch, and the exact messages of
 * refused calls. The fixture fills the tables and unionOf turns relation names into a scheme. That
 * scheme goes either through rows, to compare results, or through planOf, which asks the planner
 * itself for the executor kind and branch. Expected rows are written as comma-separated values,
 * with null for a column the branch lacks.
 */
#include "mem_tables.h"
#include "query_fixture.h"
#include "throw_check.h"

#include "tie_base/exec_runion.h"
#include "tie_base/planner.h"
#include "tie_driver/mem1/relation_mem1.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tie;
using namespace tie_test;
using tie_engine::planner;

namespace {

using Plan = std::pair<std::int32_t, std::int32_t>;
using equalString = cmpNode<tie_engine::fncmpEqualString, _equalString>;

// A union of A (id, n) and B (id, title, code): the union columns are nm (A.n, B.title) and code
// (B's only).
class Unions : public MemTables {
protected:
    void SetUp() override
    {
        MemTables::SetUp();
        // A and B share the id 5, so a condition on that id finds one row in each branch. E has
        // the columns of A but no rows.
        table("A", {"id", "n"}, {{1, 11}, {5, 15}});
        table("B", {"id", "title", "code"}, {{5, 51, 501}, {7, 71, 701}});
        table("E", {"id", "n"}, {});
    }

    // Static, so that the lambdas without captures further down can call it. The code column is
    // part of the union only when B is among the relations.
    static scheme unionOf(const std::vector<std::string>& relations, const predicate& pred)
    {
        std::vector<relItem> items;
        std::vector<projItem> outputs;
        for (const std::string& name : relations) {
            items.emplace_back(name);
            if (name == "B") {
                outputs.emplace_back(reference("B", "title"), reference("", "nm"));
                outputs.emplace_back(reference("B", "code"));
            } else {
                // Any relation other than B must have a column n, which holds for the refusing
                // table named none as well.
                outputs.emplace_back(reference(name, "n"), reference("", "nm"));
            }
        }
        return scheme(items, outputs, predItem(pred), _union);
    }

    // The kind of executor and the pinned branch a plan of sch gets.
    Plan planOf(const scheme& sch)
    {
        planner plan;
        plan.makePlan(sch, &db);
        // The executor is destroyed before the plan it came from, and only the two numbers leave
        // the function.
        std::unique_ptr<tie_engine::executor> made(plan.createExecutor(sch, &db, {}));
        return {plan.kind(), plan.branch()};
    }
};

// The id counts the relations of the union from 0: in {"A", "B"}, 0 pins A and 1 pins B.
equalInt pinId(int id) { return equalInt(argNode("#uvcs", "id"), constNode(id)); }

// Pins by the relation's name instead of its position.
equalString pinName(const std::string& name)
{
    return equalString(argNode("#uvcs", "name"), constNode(name));
}

TEST_F(Unions, RowsComeRelationByRelationInTheUnionsShape)
{
    EXPECT_EQ(rows(unionOf({"A", "B"}, trueNode())), (Rows{"11,null", "15,null", "51,501", "71,701"}));
    // An empty first branch adds no rows and leaves the two-column shape as it is.
    EXPECT_EQ(rows(unionOf({"E", "B"}, trueNode())), (Rows{"51,501", "71,701"}));
    // No branch supplies code here, so each row has a single value and no null.
    EXPECT_EQ(rows(unionOf({"A", "E"}, trueNode())), (Rows{"11", "15"}));
    EXPECT_EQ(planOf(unionOf({"A", "B"}, trueNode())), Plan(planner::kReadUnion, -1));
}

// "#union" names each branch's own relation; a union column's name, with any relation or none,
// names the column that fills it in each branch.
TEST_F(Unions, ThePredicateIsMadeConcretePerBranch)
{
    // Each branch tests its own id column: A gives 15 for id 5, and B gives 51,501.
    EXPECT_EQ(rows(unionOf({"A", "B"}, columnIs("#union", "id", 5))), (Rows{"15,null", "51,501"}));
    for (const char* relation : {"#union", "A", "B"}) {
        // Of 11, 15, 51 and 71 only 11 fails the test. Naming A does not confine the condition to
        // A's rows.
        EXPECT_EQ(rows(unionOf({"A", "B"}, greaterInt(argNode(relation, "nm"), constNode(14)))),
                  (Rows{"15,null", "51,501", "71,701"}))
            << relation;
    }
    // Without relation the name is also a parameter, whose value the union column replaces.
    EXPECT_EQ(rows(unionOf({"A", "B"}, lesserEqualInt(argNode("nm"), constNode(51))), {atom(0, _int)}),
              (Rows{"11,null", "15,null", "51,501"}));
}

// A pinned union reads one relation alone, and the pinning comparison no longer restricts it.
TEST_F(Unions, APinReadsOneBranchAndTheIdWinsOverTheName)
{
    EXPECT_EQ(rows(unionOf({"A", "B"}, pinName("B"))), (Rows{"51,501", "71,701"}));
    EXPECT_EQ(rows(unionOf({"A", "B"}, pinId(0))), (Rows{"11,null", "15,null"}));
    // The two pins contradict each other, since id 0 is A. As ordinary conditions they would leave
    // no row; instead the id decides, and the name comparison does not filter A's rows.
    const andNode both(pinName("B"), pinId(0));
    EXPECT_EQ(rows(unionOf({"A", "B"}, both)), (Rows{"11,null", "15,null"}));
    // A pinned union is planned as a single read, with the branch's position in place of -1.
    EXPECT_EQ(planOf(unionOf({"A", "B"}, both)), Plan(planner::kReadSingle, 0));
    // With other conditions beside it.
    EXPECT_EQ(rows(unionOf({"A", "B"}, andNode(pinName("B"), columnIs("#union", "id", 7)))), Rows{"71,701"});
    // A negative id pins nothing.
    EXPECT_EQ(planOf(unionOf({"A", "B"}, pinId(-1))), Plan(planner::kReadUnion, -1));

    // Planned anew on every execution: the same query object reads its pinned branch each time.
    query q(&db, unionOf({"A", "B"}, pinId(1)));
    EXPECT_EQ(rows(q), (Rows{"51,501", "71,701"}));
    EXPECT_EQ(rows(q), (Rows{"51,501", "71,701"}));
}

TEST_F(Unions, APinOutsideTheBranchesIsRefused)
{
    // Each case pairs a scheme with the branch number its message must show. An id is reported as
    // given, 2 or 7, while the unknown name Z is reported as 2, which equals the number of
    // relations in that union.
    for (const auto& [pin, branch] : std::vector<std::pair<std::function<scheme()>, int>>{
             {[] { return unionOf({"A", "B"}, pinId(2)); }, 2},
             {[] { return unionOf({"A", "B"}, pinName("Z")); }, 2},
             {[] { return unionOf({"A", "B", "E"}, pinId(7)); }, 7}}) {
        // Built outside failure, so that only running the scheme may raise the expected error, and
        // so that the message can be checked against its relation count.
        const scheme sch = pin();
        const auto [message, log] = failure([&] { rows(sch); });
        EXPECT_EQ(message, "planner::createExecReadUnionSingle cannot find union branch " + std::to_string(branch) +
                               " among " + std::to_string(sch.relations().size()) + " relations");
        EXPECT_TRUE(isThrowLine(log, "planner"));
    }
}

// A memory table that offers no cursor at all.
class Refusing : public tie_engine::relationMem1 {
public:
    // The column is called n because unionOf asks each relation other than B for it.
    explicit Refusing(tie_engine::driverMem1* owner) : relationMem1(owner, {attrInfo("n", _int)}, "none") {}
    std::vector<tie_engine::curInfo*> createCursorInfo(const std::string&, const _cursorAble&,
                                                       const std::vector<const predicate*>&,
                                                       const std::vector<reference>&,
                                                       const std::vector<reference>&) override
    {
        // With an empty list the planner has no cursor to choose from, which forces its error
        // path.
        return {};
    }
};

// Holds the refusing table by value, so the table lives exactly as long as its driver.
class RefusingDriver : public tie_engine::driverMem1 {
public:
    RefusingDriver() : table(this) {}
    std::string name() const override { return "refusing"; }
    tie_engine::relation* relationByName(const std::string& name) const override
    {
        // The method is const but has to return a mutable pointer, hence the cast. Any name but
        // none gets a null pointer.
        return name == "none" ? const_cast<Refusing*>(&table) : nullptr;
    }
    Refusing table;
};

TEST_F(Unions, ARelationWithoutCursorsIsNamed)
{
    RefusingDriver refusing;
    db.registerDriver(&refusing);
    // The unpinned union and the pinned one below prepare their cursors in different planner
    // functions, so the same missing cursor is reported under two names.
    EXPECT_EQ(failure([&] { rows(unionOf({"A", "none"}, trueNode())); }).first,
              "planner::createExecReadCross cannot prepare apropriate cursor for relation none");
    EXPECT_EQ(failure([&] { rows(unionOf({"A", "none"}, pinId(1))); }).first,
              "planner::createExecReadUnionSingle cannot prepare apropriate cursor for relation none");
    // db outlives the local driver, so the driver has to be taken out before it is destroyed at
    // the end of this body.
    db.unRegisterDriver(&refusing);
}

TEST_F(Unions, TheUnionExecutorRefusesValuesAndCopies)
{
    query q(&db, unionOf({"A", "B"}, trueNode()));
    ASSERT_TRUE(q.exec());
    // Both input and inputArray are refused with the text that names inputArray.
    EXPECT_EQ(failure([&] { q.input({}); }).first, "execReadUnion::inputArray  cannot call when no output is defined");
    EXPECT_EQ(failure([&] { q.inputArray({}); }).first,
              "execReadUnion::inputArray  cannot call when no output is defined");
    using tie_engine::execReadUnion;
    // Static, so that the lambdas below can use it without capturing it.
    static const std::vector<const tie_engine::curInfo*> infos;
    EXPECT_EQ(failure([] { copyExecutor<execReadUnion>(infos); }).first,
              "execReadUnion::execReadUnion  cannot copy executor");
    EXPECT_EQ(failure([] { assignExecutor<execReadUnion>(infos); }).first,
              "execReadUnion::operator=  cannot copy executor");

    const scheme sch = unionOf({"A", "B"}, trueNode());
    planner plan;
    plan.makePlan(sch, &db);
    std::unique_ptr<tie_engine::executor> made(plan.createExecutor(sch, &db, {}));
    ASSERT_TRUE(made->exec());
    // A query object can be run again because it is planned anew, but one executor runs once. The
    // message carries the name execReadSingle even though the plan is a union.
    EXPECT_EQ(failure([&] { made->exec(); }).first, "execReadSingle::exec cannot call exec twice");
}

} // namespace
