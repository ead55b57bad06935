/*
 * Puts the mem1 driver through scans, updates, deletes, appends and failures on a table of four
 * rows. A relation turns columns and predicates into a description, and a cursor is created from
 * that with atoms owned by the caller. firstRecord positions the cursor, getRecord fills the
 * output atoms, and setRecord and appendRecord take their values from the input atoms. Rows are
 * filtered by predicates fixed in the description together with those passed to firstRecord for a
 * single pass. A fixture fills the table anew for each test, and a helper pairs a description with
 * its cursor and releases both.
 */
#include "throw_check.h"

#include "tie_base/base.h"
#include "tie_base/cur_info.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_cmp.h"
#include "tie_driver/mem1/cursor_mem1.h"
#include "tie_driver/mem1/driver_mem1.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tie;
using tie_engine::curInfo;
using tie_engine::cursor;
using tie_engine::cursorMem1;
using tie_engine::driverMem1;
using tie_engine::relation;

namespace {

using Names = std::vector<std::wstring>;
using greaterInt = cmpNode<tie_engine::fncmpGreatherInt, _greatherInt>;
using lesserInt = cmpNode<tie_engine::fncmpLesserInt, _lesserInt>;
using equalInt = cmpNode<tie_engine::fncmpEqualInt, _equalInt>;
using equalWstring = cmpNode<tie_engine::fncmpEqualWstring, _equalWstring>;

// Accepts the fixture rows 3 and 4. Descriptions are given its address, so it lives at file scope
// and outlasts them.
const greaterInt kIdAbove2(argNode("poi", "UNID"), constNode(2));

// One cursor over a relation as an executor holds it: the given columns of relation name as
// outputs and as inputs, one atom each, and the description it was made from.
class Walk {
public:
    // The cursor works through pointers to the elements of out and in, so both vectors get their
    // full size here and must not be resized while the cursor exists.
    Walk(relation& rel, const std::vector<const predicate*>& pushed = {},
         const std::vector<std::string>& columns = {"UNID", "NAME"}, const std::string& relName = "poi")
        : m_rel(rel), out(columns.size()), in(columns.size())
    {
        std::vector<reference> refs;
        for (const std::string& column : columns)
            refs.emplace_back(relName, column);
        m_info = rel.createCursorInfo(relName, _cursorAble{true, false, false, false}, pushed, refs, refs).front();
        std::vector<atom*> outputs;
        std::vector<const atom*> inputs;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            outputs.push_back(&out[i]);
            inputs.push_back(&in[i]);
        }
        m_cursor = rel.createCursor(m_info, outputs, inputs);
    }
    ~Walk()
    {
        // The cursor is destroyed before the description it was made from.
        m_rel.destroyCursor(m_cursor);
        m_rel.releaseCursorInfo(m_info);
    }
    // A copy would destroy the same cursor and release the same description a second time, and its
    // cursor would still point at the atoms of the original.
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    cursor* operator->() const { return m_cursor; }
    curInfo& info() const { return *m_info; }

    // The NAME (second column) of every qualifying row, in order.
    Names names(const std::vector<const predicate*>& extra = {})
    {
        Names result;
        // firstRecord starts the scan again on every call, so names can be called repeatedly on
        // one Walk. It reads out[1], which means the Walk needs at least two columns, the second
        // one a string.
        for (m_cursor->firstRecord(extra); m_cursor->isValid(); m_cursor->nextRecord()) {
            m_cursor->getRecord();
            result.push_back(out[1].getWstring());
        }
        return result;
    }

    void append(int id, const std::wstring& name)
    {
        // Assumes the default column order, UNID then NAME. The atoms keep these values after the
        // call.
        in[0].set(id, _int);
        in[1].set(name);
        m_cursor->appendRecord();
    }

private:
    relation& m_rel;
    curInfo* m_info = nullptr;
    cursor* m_cursor = nullptr;

public:
    std::vector<atom> out;
    std::vector<atom> in;
};

class Mem1 : public ::testing::Test {
protected:
    Mem1()
    {
        db.registerDriver(&driver);
        attrInfo id("UNID", _int);
        // NAME gets no such default, and the test of appended columns relies on this difference.
        id.setDefVal(atom(-1, _int));
        poi = db.createRelation("mem1", "poi", {id, attrInfo("NAME", _wstring)}, nullptr);
        // The writer ends with the constructor, so its cursor is gone before a test body opens its
        // own.
        Walk writer(*poi);
        writer.append(1, L"Praha");
        writer.append(2, L"Brno");
        writer.append(3, L"Ostrava");
        writer.append(4, L"Plzeň");
    }

    // db is given the address of driver. Members are destroyed in reverse order, so declaring
    // driver first keeps it alive until db is gone.
    driverMem1 driver;
    base db;
    relation* poi = nullptr;
};

} // namespace

TEST_F(Mem1, CursorsReadEveryRowInInsertionOrderAndRestart)
{
    Walk walk(*poi);
    const Names all = {L"Praha", L"Brno", L"Ostrava", L"Plzeň"};
    EXPECT_EQ(walk.names(), all);
    EXPECT_EQ(walk.names(), all);
    // After a pass that has run out of rows, the record number reads 0.
    EXPECT_EQ(walk->currentRecord(), 0u);
    EXPECT_EQ(walk->rel(), poi);
}

TEST_F(Mem1, PushedAndExtraPredicatesFilterRowsTogether)
{
    Walk walk(*poi, {&kIdAbove2});
    EXPECT_EQ(walk.names(), (Names{L"Ostrava", L"Plzeň"}));
    const equalInt id4(argNode("poi", "UNID"), constNode(4));
    EXPECT_EQ(walk.names({&id4}), Names{L"Plzeň"});
    // The extra predicate held for one pass only: UNID > 2 with UNID = 4 left Plzeň, and without
    // the extra both rows are back.
    EXPECT_EQ(walk.names(), (Names{L"Ostrava", L"Plzeň"}));
}

TEST_F(Mem1, ParametersBoundIntoTheDescriptionReachItsCursors)
{
    const equalInt byParameter(argNode("poi", "UNID"), argNode("id"));
    const std::vector<reference> names = {reference("poi", "NAME")};
    curInfo* info = poi->createCursorInfo("poi", _cursorAble{true, false, false, false}, {&byParameter}, names, {})[0];
    // The predicate compares UNID with a parameter that has no relation name. It gets its value
    // before the cursor is created, and setReference returns false for a name the predicate does
    // not use. With id = 2 the scan yields just Brno.
    EXPECT_TRUE(info->setReference(reference("id"), atom(2, _int)));
    EXPECT_FALSE(info->setReference(reference("other"), atom(2, _int)));
    atom name;
    cursor* cur = poi->createCursor(info, {&name}, {});
    cur->firstRecord({});
    ASSERT_TRUE(cur->isValid());
    cur->getRecord();
    EXPECT_EQ(name.getWstring(), L"Brno");
    cur->nextRecord();
    EXPECT_FALSE(cur->isValid());
    poi->destroyCursor(cur);
}

TEST_F(Mem1, ChangedRowsStayWhereTheyAre)
{
    {
        Walk walk(*poi, {&kIdAbove2});
        // The new UNID 9 still satisfies UNID > 2. The loop ends after two updates because changed
        // rows keep their place and are not met again.
        walk.in[0].set(9, _int);
        walk.in[1].set(std::wstring(L"x"));
        for (walk->firstRecord({}); walk->isValid(); walk->nextRecord())
            walk->setRecord();
    }
    Walk all(*poi);
    EXPECT_EQ(all.names(), (Names{L"Praha", L"Brno", L"x", L"x"}));

    // A row changed so that it no longer qualifies keeps the cursor until nextRecord.
    const equalWstring brno(argNode("poi", "NAME"), constNode(std::wstring(L"Brno")));
    Walk walk(*poi, {&brno});
    walk->firstRecord({});
    walk.in[0].set(2, _int);
    walk.in[1].set(std::wstring(L"Brünn"));
    walk->setRecord();
    ASSERT_TRUE(walk->isValid());
    walk->getRecord();
    EXPECT_EQ(walk.out[1].getWstring(), L"Brünn");
    walk->nextRecord();
    EXPECT_FALSE(walk->isValid());
}

TEST_F(Mem1, ADeleteLoopRemovesExactlyTheQualifyingRows)
{
    const greaterInt above1(argNode("poi", "UNID"), constNode(1));
    const lesserInt below4(argNode("poi", "UNID"), constNode(4));
    Names visited;
    {
        Walk walk(*poi, {&above1, &below4});
        // There is no nextRecord here because deleteRecord itself moves on to the next qualifying
        // row. Deleting row 2 lands on row 3, and deleting that ends the loop, since row 4 fails
        // UNID < 4. An added nextRecord would skip Ostrava.
        for (walk->firstRecord({}); walk->isValid();) {
            walk->getRecord();
            visited.push_back(walk.out[1].getWstring());
            walk->deleteRecord();
        }
    }
    EXPECT_EQ(visited, (Names{L"Brno", L"Ostrava"}));
    Walk all(*poi);
    EXPECT_EQ(all.names(), (Names{L"Praha", L"Plzeň"}));
}

TEST_F(Mem1, AppendedColumnsWithoutInputTakeTheirDefaults)
{
    {
        // With a single column, in[0] stands for NAME here and for UNID in the next Walk; the
        // column left out is filled by the relation.
        Walk namesOnly(*poi, {}, {"NAME"});
        namesOnly.in[0].set(std::wstring(L"Brno-Sever"));
        namesOnly->appendRecord();
        Walk idsOnly(*poi, {}, {"UNID"});
        idsOnly.in[0].set(7, _int);
        idsOnly->appendRecord();
        EXPECT_FALSE(idsOnly->isValid()) << "appending does not move the cursor";
    }
    Walk all(*poi);
    all->firstRecord({});
    std::vector<std::pair<int, atom>> rows;
    for (; all->isValid(); all->nextRecord()) {
        all->getRecord();
        // The atom is copied because the next getRecord overwrites out[1].
        rows.emplace_back(all.out[0].getInt(), all.out[1]);
    }
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[4].first, -1);
    EXPECT_EQ(rows[4].second.getWstring(), L"Brno-Sever");
    EXPECT_EQ(rows[5].first, 7);
    // Without a default the missing NAME becomes null, yet it keeps the column's type.
    EXPECT_TRUE(rows[5].second.isNull());
    EXPECT_EQ(rows[5].second.type(), _wstring);
}

TEST_F(Mem1, ADescriptionPromisesEverythingAndCountsTheRows)
{
    // The relation is described under another name, "p". Column references must use that name, and
    // relName returns it while rel still gives the relation itself. One ability is asked for, but
    // all four are promised.
    const std::vector<curInfo*> infos =
        poi->createCursorInfo("p", _cursorAble{true, false, false, false}, {}, {reference("p", "NAME")}, {});
    ASSERT_EQ(infos.size(), 1u);
    const curInfo& info = *infos.front();
    EXPECT_TRUE(info.canSelect && info.canUpdate && info.canInsert && info.canDelete);
    EXPECT_EQ(info.records, 4);
    EXPECT_EQ(info.rtti(), tie_engine::kCurInfoMem1);
    EXPECT_EQ(info.outCols(), 1u);
    EXPECT_EQ(info.inCols(), 0u);
    EXPECT_EQ(info.relName(), "p");
    EXPECT_EQ(info.rel(), poi);
    EXPECT_EQ(info.readCost + info.openCost, 0);
    EXPECT_GT(info.cursorSize, 0u);
    poi->releaseCursorInfo(infos.front());

    // A cursor with no columns still walks the rows; getRecord then has nothing to fill.
    Walk bare(*poi, {}, {});
    bare->firstRecord({});
    ASSERT_TRUE(bare->isValid());
    bare->getRecord();
    EXPECT_EQ(bare.info().outCols(), 0u);
    EXPECT_EQ(bare.info().inCols(), 0u);
}

TEST_F(Mem1, ACursorFillsOnlyTheOutputsOfItsOwnRelation)
{
    db.createRelation("mem1", "roads", {attrInfo("UNID", _int)}, nullptr);
    // Both columns are called UNID, so only the relation name tells them apart. Atoms are matched
    // to references by position, and the slot of roads must keep its 77 after getRecord.
    const std::vector<reference> outputs = {reference("poi", "UNID"), reference("roads", "UNID")};
    curInfo* info = poi->createCursorInfo("poi", _cursorAble{true, false, false, false}, {}, outputs, {}).front();
    atom poiId;
    atom roadId(77, _int);
    cursor* cur = poi->createCursor(info, {&poiId, &roadId}, {});
    cur->firstRecord({});
    cur->getRecord();
    EXPECT_EQ(poiId.getInt(), 1);
    EXPECT_EQ(roadId.getInt(), 77);
    poi->destroyCursor(cur);
    // Destroying a null cursor is allowed.
    poi->destroyCursor(nullptr);
}

TEST_F(Mem1, RelationsAreFoundByTheLastPieceOfTheirName)
{
    EXPECT_EQ(driver.relationByName("poi"), poi);
    EXPECT_EQ(driver.relationByName("sheet/poi"), poi);
    // A trailing slash adds no piece, so "a/b/poi/" still ends in poi, while "poi/sheet" looks for
    // sheet and "//" has no piece to look for.
    EXPECT_EQ(driver.relationByName("a/b/poi/"), poi);
    EXPECT_EQ(driver.relationByName("poi/sheet"), nullptr);
    EXPECT_EQ(driver.relationByName(""), nullptr);
    EXPECT_EQ(driver.relationByName("//"), nullptr);
    EXPECT_EQ(poi->userName(), L"");
    EXPECT_EQ(poi->attribute("NAME")->type(), _wstring);
    EXPECT_EQ(poi->attribute("NOPE"), nullptr);
    EXPECT_FALSE(poi->indexExists("any"));
    EXPECT_EQ(poi->specInfo(), "");

    // Dropping an unknown name changes nothing. The drop of poi comes last because the fixture's
    // relation is gone after it.
    driver.dropRelation("other");
    EXPECT_FALSE(driver.isEmpty());
    db.dropRelation("sheet/poi");
    EXPECT_TRUE(driver.isEmpty());
}

TEST_F(Mem1, FailuresLeaveTheTablesAsTheyWere)
{
    cursorMem1* first = nullptr;
    Walk walk(*poi);
    first = static_cast<cursorMem1*>(walk.operator->());
    Walk other(*poi);
    auto* second = static_cast<cursorMem1*>(other.operator->());

    driverMem1 foreign;
    // This relation is also called poi but belongs to another driver, so its description must be
    // refused by identity, not by name.
    relation* stranger = foreign.createRelation("poi", {attrInfo("UNID", _int)}, nullptr);
    curInfo* strangerInfo = stranger->createCursorInfo("poi", {}, {}, {}, {}).front();
    // An unknown column is accepted in the description and reported only by createCursor.
    curInfo* badColumn = poi->createCursorInfo("poi", {}, {}, {reference("poi", "ZIP")}, {}).front();
    atom sink;

    const struct {
        // The actions run in the loop below. badColumn appears twice: with one atom the unknown
        // name ZIP is reported, with none the count mismatch is reported first.
        std::function<void()> action;
        const char* unit;
        std::string message;
    } cases[] = {
        {[&] { db.createRelation("mem1", "poi", {attrInfo("X", _int)}, nullptr); }, "driver_mem1",
         "driverMem1::createRelation relation poi already exists."},
        {[&] { poi->createCursor(badColumn, {&sink}, {}); }, "relation_mem1",
         "relationMem1::attrIdx cannot find attribute name 'ZIP' (relation 'poi')"},
        {[&] { poi->createCursor(strangerInfo, {}, {}); }, "relation_mem1",
         "relationMem1::createCursor the cursor description is not one of relation 'poi'"},
        {[&] { poi->createCursor(nullptr, {}, {}); }, "relation_mem1",
         "relationMem1::createCursor the cursor description is not one of relation 'poi'"},
        {[&] { poi->createCursor(badColumn, {}, {}); }, "cursor_mem1", "cursorMem1::bindOutput 0 values given for 1 columns"},
        {[&] { cursorMem1 copy(*first); }, "cursor_mem1", "cursorMem1::cursorMem1 cannot copy cursor"},
        {[&] { *second = *first; }, "cursor_mem1", "cursorMem1::operator= cannot assign cursor"},
    };
    for (const auto& c : cases) {
        const auto [message, log] = tie_test::failure(c.action);
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(tie_test::isThrowLine(log, c.unit, "tie_driver\\mem1")) << log;
    }
    EXPECT_EQ(poi->attributes().size(), 2u);
    // The cursor opened before the failures still reads all four rows.
    EXPECT_EQ(walk.names().size(), 4u);
}
