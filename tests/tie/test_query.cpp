/*
 * Runs queries against tables held in memory and checks rows, states, parameters, error messages
 * and lifetimes. A query is given a scheme and a base; a planner rewrites the predicate of the
 * scheme, chooses a way to read the relation and creates an executor for the type of query, which
 * then answers fetch, input and output. The fixture registers a driver, creates the table poi and
 * fills it through an insert query, so its tests start from the same five rows. Refused calls go
 * through failure(), which runs an action and returns its message together with the log. A query
 * that has run holds on to its relation, so the order in which queries, relations and drivers are
 * released matters.
 */
#include "query_fixture.h"
#include "throw_check.h"

#include "tie_base/base.h"
#include "tie_base/exec_d2single.h"
#include "tie_base/exec_dsingle.h"
#include "tie_base/exec_isingle.h"
#include "tie_base/exec_m2single.h"
#include "tie_base/exec_msingle.h"
#include "tie_base/exec_null.h"
#include "tie_base/exec_rsingle.h"
#include "tie_base/planner.h"
#include "tie_base/query.h"
#include "tie_base/tie_error.h"
#include "tie_driver/mem1/cur_info_mem1.h"
#include "tie_driver/mem1/driver_mem1.h"
#include "tie_driver/mem1/relation_mem1.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tie;
using namespace tie_test;
using tie_engine::curInfo;
using tie_engine::driverMem1;
using tie_engine::planner;

namespace {

// A memory table "poi" (UNID, NAME, KIND) of five rows, and the helpers the tests run queries with.
class Query : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver comes first, because createRelation finds it by the name mem1.
        db.registerDriver(&mem);
        attrInfo name("NAME", _wstring);
        name.setLength(20);
        db.createRelation("mem1", "poi", {attrInfo("UNID", _int), name, attrInfo("KIND", _int)}, nullptr);
        insert({{1, L"Brno", 1}, {2, L"Praha", 2}, {3, L"Ostrava", 1}, {4, L"Plzeň", 2}, {5, L"Olomouc", 1}});
    }
    // Queries are locals of the test bodies and are gone by now; a live one would make
    // unRegisterDriver throw.
    void TearDown() override { db.unRegisterDriver(&mem); }

    struct Row {
        int unid;
        std::wstring name;
        int kind;
    };

    // The insert is opened once by exec, and each input then appends one row, its values in the
    // order of the input columns. ASSERT_TRUE returns from the enclosing function, so this helper
    // has to be void, and a failure ends the helper but not the test that called it.
    void insert(const std::vector<Row>& rows)
    {
        query q(&db, oneRelation(_insert, relItem("poi"), {}, {"UNID", "NAME", "KIND"}, trueNode()));
        ASSERT_TRUE(q.exec());
        for (const Row& row : rows)
            q.input({atom(row.unid, _int), atom(row.name), atom(row.kind, _int)});
        q.free(true, true);
    }

    // UNID of every row, in table order.
    std::vector<int> ids(const predicate& pred = trueNode())
    {
        query q(&db, oneRelation(_select, relItem("poi"), {"UNID"}, {}, pred));
        std::vector<int> found;
        // Without a match exec returns false and the query is already finished. A fetch in that
        // state throws, so the loop must be skipped.
        if (q.exec()) {
            // The first fetch stays on the row that exec found, so the loop does not miss it.
            while (q.fetch())
                found.push_back(q.output()[0].getInt());
        }
        return found;
    }

    // Members are destroyed in reverse order, mem before db. TearDown therefore has to unregister
    // the driver, or db would be left with a pointer to a destroyed object.
    base db;
    driverMem1 mem;
};

using Ids = std::vector<int>;

TEST_F(Query, StatesFollowExecAndFetch)
{
    query fresh;
    EXPECT_EQ(failure([&] { fresh.exec(); }).first, "query::exec cannot call exec() when its state is _before_init");

    const scheme byKind =
        oneRelation(_select, relItem("poi"), {"UNID", "NAME"}, {}, columnIsParameter("poi", "KIND", "k"));
    // A scheme alone does not make the query ready; the state changes only when the base is given
    // as well.
    query q(byKind);
    EXPECT_EQ(q.state(), _before_init);
    q.init(&db);
    EXPECT_EQ(q.state(), _initialised);

    q.parameter("k", atom(2, _int));
    ASSERT_TRUE(q.exec());
    EXPECT_EQ(q.state(), _executed);
    // The first match can be read right after exec. The first fetch below stays on this row and
    // only the second moves on to Plzeň.
    EXPECT_EQ(q.output()[1].getWstring(), L"Praha");
    EXPECT_TRUE(q.fetch());
    EXPECT_EQ(q.state(), _fetching);
    EXPECT_EQ(q.output()[1].getWstring(), L"Praha");
    EXPECT_TRUE(q.fetch());
    EXPECT_EQ(q.output()[1].getWstring(), L"Plzeň");
    // KIND 2 has two rows, so the third fetch ends the query. One more is then an error and not
    // just another false.
    EXPECT_FALSE(q.fetch());
    EXPECT_EQ(q.state(), _finished);
    EXPECT_EQ(failure([&] { q.fetch(); }).first, "query::exec cannot call fetch() -- incorrect query state");

    // Again with another value: the plan is kept, the executor is new.
    q.parameter("k", atom(7, _int));
    // No row has KIND 7, so exec itself finishes the query.
    EXPECT_FALSE(q.exec());
    EXPECT_EQ(q.state(), _finished);

    // With both arguments true the query stays ready to run again; with both false, further down,
    // it goes back to where it has to be initialised anew.
    q.free(true, true);
    EXPECT_EQ(q.state(), _initialised);
    // A freed query holds execNull, which refuses every call. A refused call leaves the state as
    // it was.
    EXPECT_EQ(failure([&] { q.output(); }).first, "execNull::output cannot call output before query initialisation");
    EXPECT_EQ(failure([&] { q.input({}); }).first, "execNull::input cannot call input before query initialisation");
    EXPECT_EQ(q.state(), _initialised);
    q.free(false, false);
    EXPECT_EQ(q.state(), _before_init);
}

TEST_F(Query, InitRefusesWhatCannotRun)
{
    query q;
    EXPECT_EQ(failure([&] { q.init(nullptr); }).first, "query::init cannot set 0 as base pointer");
    scheme invalid = oneRelation(_select, relItem("poi"), {"UNID"}, {}, trueNode());
    // The rest of the scheme is valid, so the refusal can come only from the operation.
    invalid.setOper(_nooper);
    EXPECT_EQ(failure([&] { q.init(invalid); }).first, "query::query cannot create query from an invalid scheme");
    // The failed init has left q without a scheme, so there are no parameter names that values
    // could belong to.
    EXPECT_EQ(failure([&] { q.parameters({}); }).first,
              "query::parameters cannot call parameters() before scheme initialisation");
}

TEST_F(Query, ParametersKeepTheirPositions)
{
    const andNode two(columnIsParameter("poi", "UNID", "a"), columnIsParameter("poi", "KIND", "b"));
    query q(&db, oneRelation(_select, relItem("poi"), {"NAME"}, {}, two));
    // Values are stored by the position of their name: a is first, b second. Setting b before a
    // must not put its value in the place of a.
    q.parameter("b", atom(1, _int));
    EXPECT_EQ(failure([&] { q.parameter("c", atom(1, _int)); }).first, "query::parameter param name c not found");
    q.parameter("a", atom(3, _int));
    ASSERT_TRUE(q.exec());
    // UNID 3 and KIND 1 meet in this row only.
    EXPECT_EQ(q.output()[0].getWstring(), L"Ostrava");

    // Three names: the first two values stay, the third is null.
    const andNode three(two, columnIsParameter("poi", "UNID", "c"));
    // The values are kept by position and not by name. They still fit because c sorts behind a and
    // b.
    q.init(oneRelation(_select, relItem("poi"), {"NAME"}, {}, three));
    q.parameter("c", atom(3, _int));
    ASSERT_TRUE(q.exec());
    EXPECT_EQ(q.output()[0].getWstring(), L"Ostrava");

    // A shorter list installed whole grows again when a later name is set.
    q.parameters({atom(5, _int)});
    // The list holds a value for a only. Setting c, the third name, extends it past b, and the
    // next line fills the gap: UNID 5 with KIND 1 is Olomouc.
    q.parameter("c", atom(5, _int));
    q.parameter("b", atom(1, _int));
    ASSERT_TRUE(q.exec());
    EXPECT_EQ(q.output()[0].getWstring(), L"Olomouc");
    // One value for three names is accepted here and refused by exec, where the values are put
    // into the predicate. A list installed whole is not filled up with nulls.
    q.parameters({atom(5, _int)});
    EXPECT_EQ(failure([&] { q.exec(); }).first,
              "planner::substitutePredParams different sizes of predicate param array and query input params");
}

TEST_F(Query, ACopyStartsFromTheBoundState)
{
    query q(&db, oneRelation(_select, relItem("poi"), {"UNID"}, {}, columnIsParameter("poi", "KIND", "k")));
    q.parameter("k", atom(1, _int));
    ASSERT_TRUE(q.exec());
    // Puts the source in the middle of its run, so that the state of the copy can be told apart
    // from it.
    ASSERT_TRUE(q.fetch());

    query copy(q);
    EXPECT_EQ(copy.state(), _initialised);
    EXPECT_EQ(copy.getBase(), &db);
    // The copy has the base, the scheme and the value of k, but not the position: it delivers all
    // three rows of KIND 1 from the start.
    ASSERT_TRUE(copy.exec());
    EXPECT_EQ(copy.fetchArray(), (std::vector<atom>{atom(1, _int), atom(3, _int), atom(5, _int)}));
    // The source goes on where it was.
    EXPECT_TRUE(q.fetch());
    EXPECT_EQ(q.output()[0].getInt(), 3);
}

// The or-node that the rewrite rules may leave at the root is one conjunct, not a list of them.
TEST_F(Query, AnOrRootKeepsItsMeaning)
{
    // KIND == 1 and (UNID == 3 or UNID == 4): only 3; read as three conjuncts nothing would match.
    const andNode orInside(
        columnIs("poi", "KIND", 1),
        andNode(static_cast<const predicate&>(orNode(columnIs("poi", "UNID", 3), columnIs("poi", "UNID", 4)))));
    EXPECT_EQ(ids(orInside), Ids{3});

    // The planner is used directly here, because the rows found would not show how the rewritten
    // predicate is divided into conjuncts.
    planner plan;
    const scheme sch = oneRelation(_select, relItem("poi"), {"UNID"}, {}, orInside);
    plan.makePlan(sch, &db);
    ASSERT_NE(plan.workPredicate(), nullptr);
    ASSERT_EQ(plan.workPredicate()->subPredicates().size(), 1u);
    EXPECT_EQ(plan.workPredicate()->subPredicates()[0]->type(), _or);

    // Roots that the rules leave as conjunctions keep their conjuncts: AND(AND(x, OR(a, b))).
    const andNode andRoot(static_cast<const predicate&>(
        andNode(columnIs("poi", "KIND", 2), orNode(columnIs("poi", "UNID", 2), columnIs("poi", "UNID", 3)))));
    EXPECT_EQ(ids(andRoot), Ids{2});
    // Rows come in table order, not in the order of the operands: 5 is named first, yet 1 is found
    // first.
    EXPECT_EQ(ids(orNode(columnIs("poi", "UNID", 5), columnIs("poi", "UNID", 1))), (Ids{1, 5}));
    // KIND 1 leaves the rows 1, 3 and 5, and UNID > 1 takes out the first.
    EXPECT_EQ(ids(andNode(columnIs("poi", "KIND", 1), greaterInt(argNode("poi", "UNID"), constNode(1)))), (Ids{3, 5}));
    EXPECT_EQ(ids(), (Ids{1, 2, 3, 4, 5}));
}

// A parameter named like a column binds the parameter only: poi.UNID == UNID compares the column
// with the value given.
TEST_F(Query, AParameterNamedLikeAColumnLeavesTheColumnAlone)
{
    query q(&db, oneRelation(_select, relItem("poi"), {"NAME"}, {}, columnIsParameter("poi", "UNID", "UNID")));
    // A reference without relation would match the column poi.UNID too. Bound on both sides, the
    // condition would read 2 == 2 and all five rows would pass.
    q.parameter("UNID", atom(2, _int));
    ASSERT_TRUE(q.exec());
    EXPECT_EQ(q.fetchArray(), std::vector<atom>{atom(std::wstring(L"Praha"))});
    // Rebound on the fly for the next execution, with the same effect.
    q.parameter("UNID", atom(4, _int));
    ASSERT_TRUE(q.exec());
    EXPECT_EQ(q.fetchArray(), std::vector<atom>{atom(std::wstring(L"Plzeň"))});
    // Left without a value it is still no column: the query fails instead of comparing the column
    // with itself, and a delete removes nothing.
    query unset(&db, oneRelation(_delete, relItem("poi"), {}, {}, columnIsParameter("poi", "UNID", "UNID")));
    // The error already appears in exec, since a delete without outputs does all its work there.
    EXPECT_EQ(failure([&] { unset.exec(); }).first,
              "argNode::eval cannot evaluate undefined reference 'UNID' (missing attribute from relation?)");
    EXPECT_EQ(ids(), (Ids{1, 2, 3, 4, 5}));

    // The other ways of using parameters still hold: one name in two places binds both, and a
    // parameter on either side of a comparison is bound.
    const andNode range(greaterInt(argNode("poi", "UNID"), argNode("low")),
                        lesserEqualInt(argNode("poi", "UNID"), argNode("high")));
    query between(&db, oneRelation(_select, relItem("poi"), {"UNID"}, {},
                                   andNode(range, columnIsParameter("poi", "KIND", "low"))));
    between.parameters({atom(5, _int), atom(1, _int)}); // high, low: the names in order
    // With low = 1 and high = 5 a row needs UNID above 1 and at most 5, and KIND 1 because low is
    // used there as well. That leaves 3 and 5.
    ASSERT_TRUE(between.exec());
    EXPECT_EQ(between.fetchArray(), (std::vector<atom>{atom(3, _int), atom(5, _int)}));
    query swapped(&db,
                  oneRelation(_select, relItem("poi"), {"UNID"}, {}, equalInt(argNode("id"), argNode("poi", "UNID"))));
    swapped.parameter("id", atom(5, _int));
    ASSERT_TRUE(swapped.exec());
    EXPECT_EQ(swapped.fetchArray(), std::vector<atom>{atom(5, _int)});
}

TEST_F(Query, InsertAppendsRowsInOrderAndRefusesRowsOfAnotherWidth)
{
    // A row is two atoms wide here, since NAME is not among the input columns.
    query q(&db, oneRelation(_insert, relItem("poi"), {}, {"UNID", "KIND"}, trueNode()));
    ASSERT_TRUE(q.exec());
    // Six atoms for two columns are cut into three rows: (6, 3), (7, 3) and (8, 3).
    q.inputArray({atom(6, _int), atom(3, _int), atom(7, _int), atom(3, _int), atom(8, _int), atom(3, _int)});
    EXPECT_EQ(q.state(), _fetching);
    // Another query sees the new rows while the insert is still open.
    EXPECT_EQ(ids(columnIs("poi", "KIND", 3)), (Ids{6, 7, 8}));

    EXPECT_EQ(failure([&] { q.input({atom(9, _int)}); }).first,
              "execInsertSingle::input the row holds 1 values for 2 input columns");
    // Three atoms are one row and a half. The list is refused as a whole: the complete row (9, 3)
    // at its start is not inserted either, as the last check of this test shows.
    EXPECT_EQ(failure([&] {
                  q.inputArray({atom(9, _int), atom(3, _int), atom(10, _int)});
              }).first,
              "execInsertSingle::inputArray 3 values are no whole rows of 2 input columns");
    EXPECT_EQ(failure([&] { q.fetch(); }).first,
              "execInsertSingle::next  cannot call next when no output is defined by the schema");
    EXPECT_EQ(failure([&] { q.output(); }).first,
              "execInsertSingle::output  cannot call output() when no output is defined by the schema");
    EXPECT_EQ(ids(columnIs("poi", "KIND", 3)), (Ids{6, 7, 8}));
}

TEST_F(Query, DeleteWithoutOutputRemovesEveryMatchInExec)
{
    query q(&db, oneRelation(_delete, relItem("poi"), {}, {}, columnIs("poi", "KIND", 1)));
    // All matches are deleted within exec. False means that there is no row to look at, not that
    // the delete failed.
    EXPECT_FALSE(q.exec());
    EXPECT_EQ(q.state(), _finished);
    EXPECT_EQ(ids(), (Ids{2, 4}));
    EXPECT_EQ(failure([&] { q.input({}); }).first, "execDeleteNFSingle::input cannot call input when deleting");
}

TEST_F(Query, DeleteWithOutputRemovesTheRowsThatFetchLeaves)
{
    query q(&db, oneRelation(_delete, relItem("poi"), {"UNID"}, {}, columnIs("poi", "KIND", 1)));
    ASSERT_TRUE(q.exec());
    ASSERT_TRUE(q.fetch());
    ASSERT_TRUE(q.fetch()); // leaves row 1
    EXPECT_EQ(q.output()[0].getInt(), 3);
    // A row is deleted when the query moves off it. Row 3 is the current one but has not been
    // left, so ending the run here keeps it and only row 1 is gone.
    q.free(true, true);
    EXPECT_EQ(ids(), (Ids{2, 3, 4, 5}));

    // The freed query runs again and now matches 3 and 5. The fetch that returns false also leaves
    // the last row, so both are removed.
    ASSERT_TRUE(q.exec());
    while (q.fetch()) {
    }
    EXPECT_EQ(ids(), (Ids{2, 4}));
}

TEST_F(Query, UpdateWithoutOutputChangesTheMatches)
{
    query all(&db, oneRelation(_update, relItem("poi"), {}, {"KIND"}, columnIs("poi", "KIND", 1)));
    ASSERT_FALSE(all.sch().outputs().size());
    all.exec();
    // One row of values given through input is written to every match, here the rows 1, 3 and 5.
    all.input({atom(9, _int)});
    EXPECT_EQ(ids(columnIs("poi", "KIND", 9)), (Ids{1, 3, 5}));

    query groups(&db, oneRelation(_update, relItem("poi"), {}, {"KIND"}, columnIs("poi", "KIND", 9)));
    groups.exec();
    // The groups are handed out one to each match in table order: 6 goes to row 1 and 7 to row 3.
    // There is no third group, so row 5 keeps its 9.
    groups.inputArray({atom(6, _int), atom(7, _int)});
    EXPECT_EQ(ids(columnIs("poi", "KIND", 6)), Ids{1});
    EXPECT_EQ(ids(columnIs("poi", "KIND", 7)), Ids{3});
    EXPECT_EQ(ids(columnIs("poi", "KIND", 9)), Ids{5});

    // More groups than records: those that have a record are written, the rest refused.
    groups.exec();
    // Only row 5 still has KIND 9. It receives the first 8 before the second group is refused, so
    // after this error part of the values has been written.
    EXPECT_EQ(failure([&] {
                  groups.inputArray({atom(8, _int), atom(8, _int)});
              }).first,
              "execModifNFSingle::inputArray 1 groups of values left after the last record");
    EXPECT_EQ(ids(columnIs("poi", "KIND", 8)), Ids{5});
    EXPECT_EQ(failure([&] { groups.output(); }).first,
              "execModifNFSingle::output  cannot call output() when no output is defined by the schema");
}

TEST_F(Query, UpdateWithOutputChangesTheRowsGivenValues)
{
    query q(&db, oneRelation(_update, relItem("poi"), {"UNID"}, {"NAME"}, trueNode()));
    ASSERT_TRUE(q.exec());
    // With outputs, input changes only the row that fetch stands on. The flag alternates, so rows
    // 1, 3 and 5 get a new name while 2 and 4 are passed over and must keep theirs.
    bool change = true;
    while (q.fetch()) {
        if (change)
            q.input({atom(std::wstring(L"x") + std::to_wstring(q.output()[0].getInt()))});
        change = !change;
    }
    query names(&db, oneRelation(_select, relItem("poi"), {"NAME"}, {}, trueNode()));
    ASSERT_TRUE(names.exec());
    const std::vector<atom> expected = {atom(std::wstring(L"x1")), atom(std::wstring(L"Praha")),
                                        atom(std::wstring(L"x3")), atom(std::wstring(L"Plzeň")),
                                        atom(std::wstring(L"x5"))};
    EXPECT_EQ(names.fetchArray(), expected);
    EXPECT_EQ(failure([&] { q.inputArray({}); }).first,
              "execModifNFSingle::inputArray  cannot call inputArray when the output is defined by the schema");
    // No values are given for the one input column, so the row is refused for its width.
    EXPECT_EQ(failure([&] { q.input({}); }).first, "execModifSingle::input the row holds 0 values for 1 input columns");
}

TEST_F(Query, ReadExecutorRefusesInputAndCopies)
{
    query q(&db, oneRelation(_select, relItem("poi"), {"UNID"}, {}, trueNode()));
    ASSERT_TRUE(q.exec());
    EXPECT_EQ(failure([&] { q.input({}); }).first, "execReadSingle::input cannot call input in non-modifying query");
    EXPECT_EQ(failure([&] { q.inputArray({}); }).first,
              "execReadSingle::inputArray cannot call input in non-modifying query");
    // output twice without a move gives the same row.
    EXPECT_EQ(q.output(), q.output());

    // The second part of the result is the log, in which the throw must have left its line.
    const auto [message, log] = failure([] { copyExecutor<tie_engine::execReadSingle>(nullptr); });
    EXPECT_EQ(message, "execReadSingle::execReadSingle cannot copy executor");
    EXPECT_TRUE(isThrowLine(log, "exec_rsingle"));
}

// No executor is ever copied, and the placeholder a query holds without a plan refuses every call.
TEST(QueryExecutors, CopiesAndCallsWithoutPlanAreRefused)
{
    using namespace tie_engine;
    // Each entry pairs an action with the full text of its error, and double spaces count. The
    // null pointer passed to the executors is enough, since each call is expected to end in its
    // error.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { execNull().exec(); }, "execNull::exec cannot call exec before query initialisation"},
        {[] { execNull().next(); }, "execNull::next cannot call fetch before query initialisation"},
        {[] { execNull().inputArray({}); }, "execNull::inputArray cannot call inputArray before query initialisation"},
        {[] { copyExecutor<execInsertSingle>(nullptr); }, "execInsertSingle::execInsertSingle  cannot copy executor"},
        {[] { assignExecutor<execInsertSingle>(nullptr); }, "execInsertSingle::operator=   cannot assign executor"},
        {[] { copyExecutor<execDeleteNFSingle>(nullptr); },
         "execDeleteNFSingle::execDeleteNFSingle cannot copy executor"},
        {[] { assignExecutor<execDeleteNFSingle>(nullptr); }, "execDeleteNFSingle::operator= cannot assign executor"},
        {[] { execDeleteNFSingle(nullptr).next(); },
         "execDeleteNFSingle::next cannot call next() when no outputs are defined in schema"},
        {[] { execDeleteNFSingle(nullptr).output(); },
         "execDeleteNFSingle::output cannot call output() when no outputs are defined in schema"},
        {[] { execDeleteNFSingle(nullptr).inputArray({}); },
         "execDeleteNFSingle::inputArray cannot call input when deleting"},
        {[] { copyExecutor<execDeleteSingle>(nullptr); }, "execDeleteSingle::execDeleteSingle  cannot copy executor"},
        {[] { assignExecutor<execDeleteSingle>(nullptr); }, "execDeleteSingle::operator=  cannot assign executor"},
        {[] { copyExecutor<execModifSingle>(nullptr); }, "execModifSingle::execModifSingle  cannot copy executor"},
        {[] { assignExecutor<execModifSingle>(nullptr); }, "execModifSingle::operator=  cannot assign executor"},
        {[] { copyExecutor<execModifNFSingle>(nullptr); },
         "execModifNFSingle::execModifNFSingle  cannot copy executor"},
        {[] { assignExecutor<execModifNFSingle>(nullptr); }, "execModifNFSingle::operator=  cannot assign executor"},
        {[] { assignExecutor<execReadSingle>(nullptr); }, "execReadSingle::operator= cannot assign executor"},
    };
    for (const auto& [action, expected] : cases)
        EXPECT_EQ(failure(action).first, expected);
}

TEST_F(Query, PlannerChoosesTheExecutorByTypeAndOutputs)
{
    struct Case {
        qryType type;
        std::vector<std::string> outputs;
        std::vector<std::string> inputs;
        std::int32_t kind;
    };
    // For update and delete the outputs decide. Without them the NF kind is chosen, which works
    // through the matches without showing them; with them the rows are visited one at a time.
    const std::vector<Case> cases = {
        {_select, {"UNID"}, {}, planner::kReadSingle},    {_insert, {}, {"UNID"}, planner::kInsertSingle},
        {_update, {}, {"KIND"}, planner::kModifNFSingle}, {_update, {"UNID"}, {"KIND"}, planner::kModifSingle},
        {_delete, {}, {}, planner::kDeleteNFSingle},      {_delete, {"UNID"}, {}, planner::kDeleteSingle},
    };
    for (const Case& c : cases) {
        // The executors are created but not run, so the delete and update cases leave the table as
        // it is.
        const scheme sch = oneRelation(c.type, relItem("poi"), c.outputs, c.inputs, columnIs("poi", "UNID", 99));
        planner plan;
        plan.makePlan(sch, &db);
        // The caller owns the executor. Declared after the plan, it is also destroyed before it.
        std::unique_ptr<tie_engine::executor> made(plan.createExecutor(sch, &db, {}));
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(plan.kind(), c.kind) << c.type;
    }
}

TEST_F(Query, PlannerNamesTheAliasAndProjectsOnItsRelation)
{
    // Outputs naming another relation are still columns of the one relation.
    scheme aliased(_select, {relItem("poi", "p")}, {projItem(reference("p", "NAME"))}, {},
                   predItem(columnIs("p", "UNID", 4)), _cross);
    // The relation goes by its alias p, so both the output and the predicate name p and not poi.
    query q(&db, aliased);
    ASSERT_TRUE(q.exec());
    EXPECT_EQ(q.output()[0].getWstring(), L"Plzeň");

    scheme missing(_select, {relItem("gone", "g")}, {projItem(reference("g", "NAME"))}, {}, predItem(), _cross);
    // The query can be built although the relation does not exist. The name is looked up when exec
    // creates the executor, and the error reports the alias g.
    query lost(&db, missing);
    const auto [message, log] = failure([&] { lost.exec(); });
    EXPECT_EQ(message, "planner::createExecutor cannot find single relation g");
    EXPECT_TRUE(isThrowLine(log, "planner"));
}

TEST_F(Query, PlannerRebindsWithoutAskingAgainAndCopiesOnlyUnbuiltPlans)
{
    const scheme sch = oneRelation(_select, relItem("poi"), {"NAME"}, {}, columnIsParameter("poi", "UNID", "id"));
    planner plan;
    plan.makePlan(sch, &db);
    std::unique_ptr<tie_engine::executor> first(plan.createExecutor(sch, &db, {atom(1, _int)}));
    const curInfo* chosen = plan.chosen();
    ASSERT_TRUE(first->exec());
    EXPECT_EQ(first->output()[0].getWstring(), L"Brno");
    std::unique_ptr<tie_engine::executor> second(plan.createExecutor(sch, &db, {atom(3, _int)}));
    // The same pointer as before means that the description picked for the first executor was
    // kept, and only the new value was put into the predicate.
    EXPECT_EQ(plan.chosen(), chosen);
    ASSERT_TRUE(second->exec());
    EXPECT_EQ(second->output()[0].getWstring(), L"Ostrava");
    EXPECT_EQ(failure([&] { plan.createExecutor(sch, &db, {}); }).first,
              "planner::substitutePredParams different sizes of predicate param array and query input params");

    planner target;
    // This plan has already created executors and holds a chosen description, so it cannot be
    // copied. The one below has been through makePlan only and can.
    EXPECT_EQ(failure([&] { target = plan; }).first, "planner::planner  cannot copy plans");
    planner planned;
    planned.makePlan(sch, &db);
    target = planned;
    // The rewritten predicate is copied, but it does not count as a plan yet: that takes the
    // choice of a description, made when an executor is created.
    EXPECT_FALSE(target.hasPlan());
    ASSERT_NE(target.workPredicate(), nullptr);
    EXPECT_EQ(target.workPredicate()->toText(), planned.workPredicate()->toText());

    // The executors are released before the plan that they were made from. The second free finds
    // nothing left to release and must have no effect.
    first.reset();
    second.reset();
    plan.free();
    plan.free();
    EXPECT_FALSE(plan.hasPlan());
}

// A memory table that offers three descriptions of the given read costs.
class CostedRelation : public tie_engine::relationMem1 {
public:
    CostedRelation(driverMem1* owner, std::vector<std::int32_t> costs)
        : relationMem1(owner, {attrInfo("UNID", _int)}, "costed"), m_costs(std::move(costs))
    {
    }
    std::vector<curInfo*> createCursorInfo(const std::string& relName, const _cursorAble& able,
                                           const std::vector<const predicate*>& predicates,
                                           const std::vector<reference>& outputs,
                                           const std::vector<reference>& inputs) override
    {
        // Counts the requests, so that a test can tell whether a later execution asked again.
        ++asked;
        std::vector<curInfo*> offered;
        for (std::int32_t cost : m_costs) {
            curInfo* made = relationMem1::createCursorInfo(relName, able, predicates, outputs, inputs).front();
            // Both costs are equal and the number of records is the same throughout, so the given
            // cost is the only thing that distinguishes the descriptions.
            made->readCost = cost;
            made->insertCost = cost;
            made->records = 1000;
            offered.push_back(made);
        }
        return offered;
    }
    int asked = 0;

private:
    // One entry for each description offered, in the order of the offer, which matters when costs
    // are equal.
    std::vector<std::int32_t> m_costs;
};

// A driver around one fixed table: it returns its member for the name costed and null for any
// other name, so the planner gets just the descriptions whose costs the test has set.
class CostedDriver : public driverMem1 {
public:
    explicit CostedDriver(std::vector<std::int32_t> costs) : table(this, std::move(costs)) {}
    std::string name() const override { return "costed"; }
    tie_engine::relation* relationByName(const std::string& name) const override
    {
        // The method is const, yet its caller needs a relation that can change, as asked is
        // counted up during planning. The cast removes the const that the method puts on the
        // member; the driver object in the test is not const.
        return name == "costed" ? const_cast<CostedRelation*>(&table) : nullptr;
    }
    CostedRelation table;
};

TEST(QueryPlanner, TheLowestScoreWinsAndTheFirstOnEqualScores)
{
    // Each case gives the costs and the index expected to win: 5, 3, 3 has its lowest cost first
    // at index 1, three equal costs give index 0, and 2, 1, 0 gives the last.
    for (const auto& [costs, expected] : std::vector<std::pair<std::vector<std::int32_t>, std::size_t>>{
             {{5, 3, 3}, 1}, {{0, 0, 0}, 0}, {{2, 1, 0}, 2}}) {
        base db;
        CostedDriver costed(costs);
        db.registerDriver(&costed);
        const scheme sch =
            oneRelation(_select, relItem("costed"), {"UNID"}, {}, columnIsParameter("costed", "UNID", "id"));
        planner plan;
        plan.makePlan(sch, &db);
        // Only the choice made while creating the executor is of interest, so the executor is
        // deleted at once.
        delete plan.createExecutor(sch, &db, {atom(1, _int)});
        const curInfo* chosen = plan.chosen();
        EXPECT_EQ(chosen->readCost, costs[expected]);
        delete plan.createExecutor(sch, &db, {atom(2, _int)});
        EXPECT_EQ(costed.table.asked, 1) << "a second execution asks no relation";
        // Freed before the driver is unregistered, since a plan keeps its relation in use and the
        // driver could not go.
        plan.free();
        db.unRegisterDriver(&costed);
    }
}

} // namespace

TEST(QueryLifetime, TheDriverAndRelationOfALiveQueryStayUntilItIsFreed)
{
    // Declared before db, the driver outlives it here, so it need not be unregistered for the sake
    // of destruction order. The query comes last and is destroyed first.
    driverMem1 mem;
    base db;
    db.registerDriver(&mem);
    db.createRelation("mem1", "poi", {attrInfo("UNID", _int)}, nullptr);
    db.createRelation("mem1", "roads", {attrInfo("UNID", _int)}, nullptr);
    insertRows(db, "poi", {"UNID"}, {atom(7, _int)});
    auto q = std::make_unique<query>(&db, oneRelation(_select, relItem("poi"), {"UNID"}, {}, trueNode()));
    ASSERT_TRUE(q->exec());

    EXPECT_EQ(failure([&] { db.unRegisterDriver(&mem); }).first,
              "base::unRegisterDriver cannot unregister driver name='mem1' while a query uses its relations (relation 'poi')");
    EXPECT_EQ(failure([&] { db.dropRelation("poi"); }).first,
              "base::dropRelation cannot drop relation name='poi' while a query uses it");
    // This relation belongs to the same driver but no query uses it: dropping is refused for each
    // relation by itself, not for all relations of a busy driver.
    db.dropRelation("roads");
    // The refused calls must have changed nothing: the driver is still registered, and the open
    // query reads its row in the next line.
    EXPECT_EQ(db.drv("mem1"), &mem);
    EXPECT_EQ(q->fetchArray(), std::vector<atom>{atom(7, _int)});

    // A query that keeps its scheme keeps its plan, to run again; one that forgets it lets go.
    q->free(true, true);
    EXPECT_THROW(db.dropRelation("poi"), tieError);
    q->free(true, false);
    db.dropRelation("poi");

    // A query destroyed lets go as well.
    db.createRelation("mem1", "poi", {attrInfo("UNID", _int)}, nullptr);
    insertRows(db, "poi", {"UNID"}, {atom(8, _int)});
    q = std::make_unique<query>(&db, oneRelation(_select, relItem("poi"), {"UNID"}, {}, trueNode()));
    ASSERT_TRUE(q->exec());
    EXPECT_THROW(db.unRegisterDriver(&mem), tieError);
    q.reset();
    db.unRegisterDriver(&mem);
    // A name that is no longer registered gives null.
    EXPECT_EQ(db.drv("mem1"), nullptr);
}

// A query run again and again with new values closes between runs: it keeps its scheme and its
// normalised predicate, yet holds no relation, which may then be dropped and made anew; each run
// reads the table that the name gives at that moment.
TEST(QueryLifetime, AClosedQueryLetsItsRelationGoAndReadsTheTableOfItsNameWhenRunAgain)
{
    driverMem1 mem;
    base db;
    db.registerDriver(&mem);
    const std::vector<attrInfo> columns{attrInfo("UNID", _int), attrInfo("KIND", _int)};
    db.createRelation("mem1", "poi", columns, nullptr);
    // The values are pairs of UNID and KIND: (1, 1), (2, 2) and (3, 1).
    insertRows(db, "poi", {"UNID", "KIND"}, {atom(1, _int), atom(1, _int), atom(2, _int), atom(2, _int), atom(3, _int), atom(1, _int)});
    query q(&db, oneRelation(_select, relItem("poi"), {"UNID"}, {}, columnIsParameter("poi", "KIND", "kind")));
    // One complete round: bind the value, execute, collect the rows, close. Closing also happens
    // when exec finds nothing, so q holds no relation between two calls.
    const auto run = [&q](int kind) {
        q.parameter("kind", atom(kind, _int));
        std::vector<int> found;
        if (q.exec()) {
            while (q.fetch())
                found.push_back(q.output()[0].getInt());
        }
        q.close();
        return found;
    };
    EXPECT_EQ(run(1), (Ids{1, 3}));
    // The state is the same as after free(true, true), but that call keeps the relation in use
    // while close gives it up.
    EXPECT_EQ(q.state(), _initialised);
    EXPECT_EQ(run(2), Ids{2});

    // Rows added between two runs are read by the next one.
    insertRows(db, "poi", {"UNID", "KIND"}, {atom(4, _int), atom(2, _int)});
    EXPECT_EQ(run(2), (Ids{2, 4}));

    // The relation dropped and made anew under its name, with other rows.
    ASSERT_NO_THROW(db.dropRelation("poi"));
    // Name and columns are the same, but it is a new relation. Whatever a query had kept of the
    // old one would now point to something dropped, so the next run has to look the name up again.
    db.createRelation("mem1", "poi", columns, nullptr);
    insertRows(db, "poi", {"UNID", "KIND"}, {atom(7, _int), atom(2, _int), atom(8, _int), atom(1, _int)});
    // The old rows 2 and 4 also had KIND 2; their absence shows that the new table is read.
    EXPECT_EQ(run(2), Ids{7});
    EXPECT_EQ(run(1), Ids{8});

    // Closed, it holds nothing that keeps the driver.
    ASSERT_NO_THROW(db.unRegisterDriver(&mem));
}
