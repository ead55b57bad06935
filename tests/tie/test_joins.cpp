#include "mem_tables.h"
#include "query_fixture.h"
#include "throw_check.h"

#include "tests/support/test_support.h"
#include "tie_base/exec_dcross.h"
#include "tie_base/exec_icross.h"
#include "tie_base/exec_mcross.h"
#include "tie_base/exec_rcross.h"
#include "tie_base/exec_read_major_detail.h"
#include "tie_base/planner.h"
#include "tie_driver/ttw/driver_ttb2w.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tie;
using namespace tie_test;
using tie_engine::driverTtb2W;
using tie_engine::planner;

namespace {

// The planner's steps over several relations, open to the tests.
class PlanProbe : public planner {
public:
    using planner::_prel;
    using planner::innerRow;
    using planner::makeRelationPrep;
    using planner::predicateDeal;
    using planner::predicateDealReorder;
};

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// "A: conditions | joins; B: ..." with each predicate's printed form.
std::string dealt(const std::vector<PlanProbe::_prel>& rels)
{
    std::string text;
    for (const PlanProbe::_prel& entry : rels) {
        if (!text.empty())
            text += "; ";
        text += entry.name() + ":";
        for (const predicate* condition : entry.conditions)
            text += " " + narrow(condition->toText());
        text += " |";
        for (const predicate* join : entry.joins)
            text += " " + narrow(join->toText());
    }
    return text;
}

// left.column == right.column
equalInt same(const std::string& left, const std::string& leftColumn, const std::string& right,
              const std::string& rightColumn)
{
    return equalInt(argNode(left, leftColumn), argNode(right, rightColumn));
}

projItem col(const std::string& relation, const std::string& column) { return projItem(reference(relation, column)); }

andNode all(const std::vector<predicate*>& conjuncts)
{
    andNode joined;
    for (predicate* conjunct : conjuncts)
        joined.addChild(conjunct);
    return joined;
}

scheme select(const std::vector<std::string>& relations, const std::vector<projItem>& outputs, const predicate& pred,
              qryOper oper = _cross)
{
    std::vector<relItem> items;
    for (const std::string& name : relations)
        items.emplace_back(name);
    return scheme(items, outputs, predItem(pred), oper);
}

class Joins : public MemTables {};

// Conditions go to the cursor of their only relation, joins to the last relation they name.
TEST_F(Joins, ConjunctsGoToTheirRelationsAndJoinsToTheLastOneTheyName)
{
    table("A", {"id", "x", "y", "w"}, {{1, 1, 10, 100}, {2, 1, 20, 200}, {3, 0, 10, 100}});
    table("B", {"id", "y", "z"}, {{1, 10, 5}, {2, 10, 6}, {3, 20, 5}});
    table("C", {"id", "z", "w"}, {{1, 5, 100}, {2, 6, 100}, {3, 5, 200}, {4, 6, 200}});
    const andNode pred = all({new equalInt(columnIs("A", "x", 1)), new equalInt(same("A", "y", "B", "y")),
                              new equalInt(same("B", "z", "C", "z")), new equalInt(same("C", "w", "A", "w"))});
    const scheme sch = select({"A", "B", "C"}, {col("A", "id"), col("B", "id"), col("C", "id")}, pred);

    PlanProbe probe;
    probe.makePlan(sch, &db);
    std::vector<PlanProbe::_prel> rels = probe.makeRelationPrep(sch.relations(), &db);
    probe.predicateDeal(rels);
    EXPECT_EQ(dealt(rels), "A: (A.x == 1) |; B: | (A.y == B.y); C: | (B.z == C.z) (C.w == A.w)");

    // The columns the conditions read beyond the outputs are fetched as well, in reference order.
    const std::vector<reference> inner = probe.innerRow(sch.outputs(), sch.inputs());
    std::string innerText;
    for (const reference& ref : inner)
        innerText += ref.toText() + " ";
    EXPECT_EQ(innerText, "A.w A.x A.y B.y B.z C.w C.z ");

    EXPECT_EQ(rows(sch), (Rows{"1,1,1", "1,2,2", "2,3,3"}));
}

TEST_F(Joins, InnerColumnsAreThoseNotProjectedUnderProjectionEquality)
{
    table("A", {"a", "k"}, {});
    table("B", {"b", "k"}, {});
    const andNode pred(same("A", "k", "B", "k"), columnIs("A", "a", 1));
    for (const auto& [type, expected] : std::vector<std::pair<aType, std::string>>{{_notype, "A.k B.k "},
                                                                                  {_int, "A.a A.k B.k "}}) {
        const scheme sch = select({"A", "B"}, {projItem(reference("A", "a"), type), col("B", "b")}, pred);
        PlanProbe probe;
        probe.makePlan(sch, &db);
        std::string text;
        for (const reference& ref : probe.innerRow(sch.outputs(), sch.inputs()))
            text += ref.toText() + " ";
        EXPECT_EQ(text, expected);
    }
}

// The last relation varies fastest; an outer row without matches yields nothing and the walk goes
// on; inner conditions see the outer row's current values on every restart.
TEST_F(Joins, TheCrossReadIsANestedLoopInRelationOrder)
{
    table("A", {"id", "k"}, {{1, 1}, {2, 3}, {3, 2}});
    table("B", {"id", "k"}, {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 2}});
    EXPECT_EQ(rows(select({"A", "B"}, {col("A", "id"), col("B", "id")}, same("A", "k", "B", "k"))),
              (Rows{"1,1", "1,3", "3,2", "3,4", "3,5"}));
    // Listed the other way round, B is the outer loop.
    EXPECT_EQ(rows(select({"B", "A"}, {col("A", "id"), col("B", "id")}, same("A", "k", "B", "k"))),
              (Rows{"1,1", "3,2", "1,3", "3,4", "3,5"}));

    table("P", {"p"}, {{1}, {2}});
    table("Q", {"q"}, {{1}, {2}});
    table("R", {"r"}, {});
    table("S", {"s"}, {{1}, {2}});
    EXPECT_EQ(rows(select({"P", "Q", "S"}, {col("P", "p"), col("Q", "q"), col("S", "s")}, trueNode())),
              (Rows{"1,1,1", "1,1,2", "1,2,1", "1,2,2", "2,1,1", "2,1,2", "2,2,1", "2,2,2"}));
    // An empty relation anywhere leaves no combination.
    EXPECT_EQ(rows(select({"P", "R", "S"}, {col("P", "p"), col("S", "s")}, trueNode())), Rows{});

    // One table under two aliases joins with itself.
    const scheme self(_select, {relItem("A", "x"), relItem("A", "y")}, {col("x", "id"), col("y", "id")}, {},
                      predItem(greaterInt(argNode("x", "k"), argNode("y", "k"))), _cross);
    EXPECT_EQ(rows(self), (Rows{"2,1", "2,3", "3,1"}));
}

// A conjunct that reads no column holds for the whole join: a parameter compared with a constant
// switches every row on or off, a false predicate leaves none.
TEST_F(Joins, AConjunctWithoutColumnsStillHolds)
{
    table("A", {"id", "k"}, {{1, 1}, {2, 2}});
    table("B", {"k"}, {{1}, {2}});
    const andNode switched(same("A", "k", "B", "k"), equalInt(argNode("on"), constNode(1)));
    const scheme sch = select({"A", "B"}, {col("A", "id")}, switched);
    query q(&db, sch);
    q.parameter("on", atom(1, _int));
    EXPECT_EQ(rows(q), (Rows{"1", "2"}));
    q.parameter("on", atom(0, _int));
    EXPECT_EQ(rows(q), Rows{});
    EXPECT_EQ(rows(select({"A", "B"}, {col("A", "id")}, falseNode())), Rows{});
}

// The master first, then the details reached through join conditions, depth first: the detail
// pushed last is placed first, and a relation no join reaches is left out.
TEST_F(Joins, MasterDetailOrdersRelationsByTheirJoinConditions)
{
    table("A", {"id", "k", "m"}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 1}});
    table("B", {"k", "v"}, {{1, 10}, {1, 11}, {3, 30}});
    table("C", {"m", "v"}, {{1, 100}, {2, 200}});
    table("D", {"v"}, {{7}});
    const andNode pred(same("A", "k", "B", "k"), same("A", "m", "C", "m"));
    const scheme sch = select({"A", "B", "C", "D"}, {col("A", "id"), col("B", "v"), col("C", "v")}, pred,
                              _masterdetail);
    PlanProbe probe;
    probe.makePlan(sch, &db);
    EXPECT_EQ(dealt(probe.predicateDealReorder(sch.relations(), &db)),
              "A: |; C: | (A.m == C.m); B: | (A.k == B.k)");

    // One row per master row that has a match in every detail, with each detail's first match.
    EXPECT_EQ(rows(sch), (Rows{"1,10,100", "3,30,100"}));
    planner plan;
    plan.makePlan(sch, &db);
    std::unique_ptr<tie_engine::executor> made(plan.createExecutor(sch, &db, {}));
    EXPECT_EQ(plan.kind(), planner::kReadMajorDetail);
}

TEST_F(Joins, MasterDetailPlacesEachConditionWhereItsValuesAreKnown)
{
    table("A", {"id", "k", "m", "x", "y"}, {{1, 1, 1, 5, 5}, {2, 1, 2, 5, 6}, {3, 2, 2, 5, 5}});
    table("B", {"k", "m", "z"}, {{1, 1, 7}, {2, 2, 8}, {2, 2, 9}});
    table("C", {"m", "z"}, {{1, 7}, {2, 9}});

    // Column with column of the same relation: a join of that relation; column with a constant,
    // on either side: a condition.
    const andNode own = all({new equalInt(same("A", "x", "A", "y")), new equalInt(columnIs("A", "x", 5)),
                             new equalInt(constNode(5), argNode("A", "x"))});
    PlanProbe probe;
    const scheme alone = select({"A"}, {col("A", "id")}, own, _masterdetail);
    probe.makePlan(alone, &db);
    EXPECT_EQ(dealt(probe.predicateDealReorder(alone.relations(), &db)),
              "A: (A.x == 5) (5 == A.x) | (A.x == A.y)");

    // Two conditions between the master and one detail both join the detail, and a condition
    // between two details joins the one placed second, once the other's values are there.
    const andNode pred =
        all({new equalInt(same("A", "k", "B", "k")), new equalInt(same("A", "m", "B", "m")),
             new equalInt(same("A", "m", "C", "m")), new equalInt(same("B", "z", "C", "z"))});
    const scheme sch = select({"A", "B", "C"}, {col("A", "id"), col("B", "z")}, pred, _masterdetail);
    PlanProbe chained;
    chained.makePlan(sch, &db);
    EXPECT_EQ(dealt(chained.predicateDealReorder(sch.relations(), &db)),
              "A: |; C: | (A.m == C.m); B: | (A.k == B.k) (A.m == B.m) (B.z == C.z)");
    EXPECT_EQ(rows(sch), (Rows{"1,7", "3,9"}));
}

// Only the rows of the first relation that have a combination are deleted, each once the walk
// has returned its last combination; rows without one are passed over and the walk goes on.
TEST_F(Joins, CrossDeleteRemovesEveryFirstRowThatHasACombination)
{
    const auto remaining = [&] { return rows(select({"A"}, {col("A", "id")}, trueNode())); };
    const scheme sch(_delete, {relItem("A"), relItem("B")}, {col("A", "id"), col("B", "id")}, {},
                     predItem(same("A", "k", "B", "k")), _cross);
    table("A", {"id", "k"}, {{1, 1}, {2, 9}, {3, 3}, {4, 8}});
    table("B", {"id", "k"}, {{1, 1}, {2, 1}, {3, 3}});

    // Stopping on the first combination keeps everything.
    query early(&db, sch);
    ASSERT_TRUE(early.exec());
    ASSERT_TRUE(early.fetch());
    EXPECT_EQ(rowText(early.output()), "1,1");
    early.free(true, true);
    EXPECT_EQ(remaining(), (Rows{"1", "2", "3", "4"}));

    // Row 2 has no combination after row 1's two: the walk goes on to row 3.
    EXPECT_EQ(rows(sch), (Rows{"1,1", "1,2", "3,3"}));
    EXPECT_EQ(remaining(), (Rows{"2", "4"}));

    planner plan;
    plan.makePlan(sch, &db);
    std::unique_ptr<tie_engine::executor> made(plan.createExecutor(sch, &db, {}));
    EXPECT_EQ(plan.kind(), planner::kDeleteCross);
}

// The written relation leads the loops whatever its place in the scheme, and only its records
// change.
TEST_F(Joins, CrossUpdateWritesTheFirstRelationOnly)
{
    table("A", {"id", "k", "v"}, {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
    table("B", {"k", "v"}, {{1, 0}, {3, 0}});
    const scheme sch(_update, {relItem("B"), relItem("A")}, {col("A", "id"), col("B", "k")}, {col("A", "v")},
                     predItem(same("A", "k", "B", "k")), _cross);
    query q(&db, sch);
    ASSERT_TRUE(q.exec());
    while (q.fetch())
        q.input({atom(q.output()[0].getInt() * 10, _int)});
    EXPECT_EQ(failure([&] { q.input({}); }).first, "execModifCross::input the row holds 0 values for 1 input columns");
    EXPECT_EQ(failure([&] { q.inputArray({}); }).first,
              "execReadCross::inputArray cannot call input in cross operations");
    EXPECT_EQ(rows(select({"A"}, {col("A", "id"), col("A", "v")}, trueNode())), (Rows{"1,10", "2,0", "3,30"}));
    EXPECT_EQ(rows(select({"B"}, {col("B", "k"), col("B", "v")}, trueNode())), (Rows{"1,0", "3,0"}));
}

// The rows a join gives are appended to the target, and freeing the query finishes the target:
// a table being written is complete and in place at once.
TEST_F(Joins, CrossInsertFillsAndFinishesItsTarget)
{
    orbisk::test::TempDir folder;
    tie_engine::driverTtb2W files(folder.path().wstring());
    db.registerDriver(&files);
    const std::unique_ptr<driverTtb2W, std::function<void(driverTtb2W*)>> registered(
        &files, [this](driverTtb2W* drv) { db.unRegisterDriver(drv); });
    table("A", {"id", "k"}, {{1, 1}, {2, 2}, {3, 3}});
    table("B", {"id", "k"}, {{7, 3}, {8, 1}});
    db.createRelation("ttb2w", "copy", {attrInfo("a", _int), attrInfo("b", _int)}, nullptr);

    const scheme sch(_insert, {relItem("A"), relItem("B"), relItem("copy")}, {col("A", "id"), col("B", "id")},
                     {col("copy", "a"), col("copy", "b")}, predItem(same("A", "k", "B", "k")), _cross);
    {
        query q(&db, sch);
        ASSERT_TRUE(q.exec());
        while (q.fetch())
            q.input(q.output());
        EXPECT_EQ(failure([&] { q.inputArray({}); }).first,
                  "execReadCross::inputArray cannot call input in cross operations");
        EXPECT_FALSE(std::filesystem::exists(folder / "copy.ttw"));
        q.free(true, true);
        EXPECT_TRUE(std::filesystem::exists(folder / "copy.ttw"));
    }
    EXPECT_EQ(rows(select({"copy"}, {col("copy", "a"), col("copy", "b")}, trueNode())), (Rows{"1,8", "3,7"}));

    planner plan;
    plan.makePlan(sch, &db);
    std::unique_ptr<tie_engine::executor> made(plan.createExecutor(sch, &db, {}));
    EXPECT_EQ(plan.kind(), planner::kInsertCross);
    EXPECT_EQ(plan.cursors().size(), 2u) << "the target is no loop";
}

TEST_F(Joins, ReadsRefuseValuesAndSecondExecs)
{
    table("A", {"id"}, {{1}});
    table("B", {"id"}, {{1}});
    const equalInt pred = same("A", "id", "B", "id");
    query cross(&db, select({"A", "B"}, {col("A", "id")}, pred));
    ASSERT_TRUE(cross.exec());
    EXPECT_EQ(failure([&] { cross.input({}); }).first, "execReadCross::input cannot call input in non-modifying query");
    EXPECT_EQ(failure([&] { cross.inputArray({}); }).first,
              "execReadCross::inputArray cannot call input in cross operations");
    query master(&db, select({"A", "B"}, {col("A", "id")}, pred, _masterdetail));
    ASSERT_TRUE(master.exec());
    EXPECT_EQ(failure([&] { master.input({}); }).first,
              "ExecReadMajorDetail::input cannot call input in non-modifying query");
    EXPECT_EQ(failure([&] { master.inputArray({}); }).first,
              "ExecReadMajorDetail::inputArray cannot call input in cross operations");
    query removal(&db, scheme(_delete, {relItem("A"), relItem("B")}, {col("A", "id")}, {}, predItem(pred), _cross));
    ASSERT_TRUE(removal.exec());
    EXPECT_EQ(failure([&] { removal.input({}); }).first,
              "execReadCross::input cannot call input in non-modifying query");

    for (const qryOper oper : {_cross, _masterdetail}) {
        const scheme sch = select({"A", "B"}, {col("A", "id")}, pred, oper);
        planner plan;
        plan.makePlan(sch, &db);
        std::unique_ptr<tie_engine::executor> made(plan.createExecutor(sch, &db, {}));
        ASSERT_TRUE(made->exec());
        const auto [message, log] = failure([&] { made->exec(); });
        EXPECT_EQ(message, oper == _cross ? "execReadCross::exec cannot call exec twice"
                                          : "ExecReadMajorDetail::exec cannot call exec twice");
        EXPECT_TRUE(isThrowLine(log, oper == _cross ? "exec_rcross" : "exec_read_major_detail"));
    }
}

TEST_F(Joins, CrossExecutorsAreNeverCopied)
{
    using namespace tie_engine;
    static const std::vector<curInfoExt> cursors;
    static const std::vector<reference> refs;
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { copyExecutor<execReadCross>(cursors, refs, refs); }, "execReadCross::execReadCross cannot copy executor"},
        {[] { assignExecutor<execReadCross>(cursors, refs, refs); }, "execReadCross::operator= cannot assign executor"},
        {[] { copyExecutor<execDeleteCross>(cursors, refs, refs); },
         "execDeleteCross::execDeleteCross  cannot copy executor"},
        {[] { assignExecutor<execDeleteCross>(cursors, refs, refs); },
         "execDeleteCross::operator=  cannot assign executor"},
        {[] { copyExecutor<execModifCross>(cursors, refs, refs, refs); },
         "execModifCross::execModifCross cannot copy executor"},
        {[] { assignExecutor<execModifCross>(cursors, refs, refs, refs); },
         "execModifCross::execModifCross cannot copy executor"},
        {[] { copyExecutor<execInsertCross>(cursors, refs, refs, nullptr); },
         "execInsertCross::execInsertCross  cannot copy executor"},
        {[] { assignExecutor<execInsertCross>(cursors, refs, refs, nullptr); },
         "execInsertCrosse::operator=  cannot assign executor"},
        {[] { copyExecutor<ExecReadMajorDetail>(cursors, refs, refs); },
         "ExecReadMajorDetail::ExecReadMajorDetail cannot copy executor"},
        {[] { assignExecutor<ExecReadMajorDetail>(cursors, refs, refs); },
         "ExecReadMajorDetail::operator= cannot assign executor"},
    };
    for (const auto& [action, expected] : cases)
        EXPECT_EQ(failure(action).first, expected);
}

// A read over several relations run again keeps its cursors and finds, for each new parameter
// value, what a fresh query finds: after a walk read to its end, after one left at its first row,
// and after a value with no match.
TEST_F(Joins, AQueryRunAgainFindsWhatAFreshOneFinds)
{
    table("A", {"id", "k", "m"}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 1}, {4, 1, 2}});
    table("B", {"k", "v"}, {{1, 10}, {1, 11}, {3, 30}});
    table("C", {"m", "v"}, {{1, 100}, {2, 200}});
    table("D", {"id", "n"}, {{3, 33}, {9, 99}});
    const equalInt byId(argNode("A", "id"), argNode("p"));
    const andNode crossed = all({new equalInt(byId), new equalInt(same("A", "k", "B", "k"))});
    const andNode detailed = all({new equalInt(argNode("A", "k"), argNode("p")), new equalInt(same("A", "k", "B", "k")),
                                  new equalInt(same("A", "m", "C", "m"))});
    // The parameter inside a condition over two relations: it stays among the join conditions.
    const andNode joinedOnParameter(same("A", "k", "B", "k"),
                                    orNode(equalInt(argNode("B", "v"), argNode("p")), equalInt(argNode("A", "id"), argNode("p"))));
    const scheme unionOfAD(
        {relItem("A"), relItem("D")},
        {projItem(reference("A", "k"), reference("", "x")), projItem(reference("D", "n"), reference("", "x"))},
        predItem(equalInt(argNode("#union", "id"), argNode("p"))), _union);
    const struct {
        const char* what;
        scheme sch;
    } cases[] = {
        {"cross", select({"A", "B"}, {col("A", "id"), col("B", "v")}, crossed)},
        {"master-detail",
         select({"A", "B", "C"}, {col("A", "id"), col("B", "v"), col("C", "v")}, detailed, _masterdetail)},
        {"parameter in a join", select({"A", "B"}, {col("A", "id"), col("B", "v")}, joinedOnParameter)},
        {"union", unionOfAD},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        query repeated(&db, each.sch);
        bool halfway = false;
        for (const int value : {1, 3, 7, 9, 1, 3, 30, 11, 10}) {
            const Rows expected = rows(each.sch, {atom(value, _int)});
            repeated.parameter("p", atom(value, _int));
            Rows found;
            for (bool more = repeated.exec(); more && repeated.fetch();) {
                found.push_back(rowText(repeated.output()));
                if (halfway)
                    break;
            }
            if (halfway)
                EXPECT_EQ(found, Rows(expected.begin(), expected.begin() + std::min<std::size_t>(1, expected.size())));
            else
                EXPECT_EQ(found, expected);
            halfway = !halfway;
        }
    }
}

TEST_F(Joins, RelationsTheDatabaseLacksAreNamed)
{
    table("A", {"id"}, {{1}});
    const auto [message, log] = failure([&] { rows(select({"A", "gone"}, {col("A", "id")}, trueNode())); });
    EXPECT_EQ(message, "planner::makeRelationPrep cannot find relation 'gone'");
    EXPECT_TRUE(isThrowLine(log, "planner"));
    EXPECT_EQ(failure([&] {
                  rows(select({"A", "gone"}, {col("A", "id")}, same("A", "id", "gone", "id"), _masterdetail));
              }).first,
              "planner::predicateDealReorder cannot find relation 'gone'");
}

} // namespace
