// The cursors of packed tables: queries that interleave on one table, the index streams a read
// cursor intersects, and what each kind of table lets a query do.

#include "query_fixture.h"
#include "throw_check.h"
#include "ttr_fixture.h"

#include "tests/support/test_support.h"
#include "tie_base/cur_info.h"
#include "tie_base/cursor.h"
#include "tie_base/query.h"
#include "tie_driver/ttr/cursor_ttr2r.h"
#include "tie_driver/ttr/index/index_ttr.h"
#include "tie_driver/ttr/index/position_ttr.h"
#include "tie_driver/ttr/relation_ttr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace tie;
using namespace tie_test;
using orbisk::test::TempDir;
using tie_engine::curInfo;
using tie_engine::indexTtr;
using tie_engine::positionTtr;
using tie_engine::relation;
using tie_engine::relationTtr2;

namespace {

using greaterEqualInt = cmpNode<tie_engine::fncmpGreatherEqualInt, _greatherEqualInt>;

// Rows pick their name as kCities[ID % 5], so ID 7 is "Zürich" and the names of ID 5 to 9 repeat
// those of ID 0 to 4.
const std::vector<std::wstring> kCities = {L"Brno", L"Praha", L"Zürich", L"Olomouc", L"Plzeň"};

// A table "t" of ten records: ID 0 to 9, K = ID % 3, NAME compressed.
class TenRecords : public ::testing::Test {
protected:
    TenRecords()
    {
        // The code book goes to the folder first, because the NAME column of the table created
        // next refers to it by name.
        writeCodeBook(dir.path(), "names", kCities);
        {
            // The writer lives in its own block so that it is destroyed, and its files are
            // finished, before a second set of tables opens the same folder.
            TtrTables writer(dir.path());
            writer.db.createRelation(
                "ttr", "t", {ttrColumn("ID", _int), ttrColumn("K", _int), ttrColumn("NAME", _wstring, 0, "names")},
                nullptr);
            // One flat list, three atoms per record in the order of the column list given to
            // insertRows: ID 7 adds 7, 1 and "Zürich". Since rows go in by rising ID, a record's
            // number equals its ID, which the index streams below rely on.
            std::vector<atom> rows;
            for (int id = 0; id < 10; ++id) {
                rows.insert(rows.end(), {atom(id, _int), atom(id % 3, _int),
                                         atom(kCities[static_cast<std::size_t>(id) % kCities.size()])});
            }
            insertRows(writer.db, "t", {"ID", "K", "NAME"}, rows);
        }
        // This second instance learns of the table from the files alone. The relation pointer is
        // borrowed from its database and is valid as long as tables is.
        tables = std::make_unique<TtrTables>(dir.path());
        table = static_cast<relationTtr2*>(tables->db.rel("t"));
    }

    // Selects the ID column through a query of its own that is finished on return. The order is
    // the cursor's visiting order, so expected lists also pin down that records come in ascending
    // number.
    std::vector<int> ids(const predicate& pred)
    {
        std::vector<int> found;
        for (const atom& value : selectAll(tables->db, "t", {"ID"}, pred))
            found.push_back(value.getInt());
        return found;
    }

    // Declared before tables, so the tables are destroyed, and their files closed, before the
    // folder goes away.
    TempDir dir;
    std::unique_ptr<TtrTables> tables;
    relationTtr2* table = nullptr;
};

// Each query's cursor keeps the values of its own record, whatever other queries on the same
// table read in between, with or without the table's file kept open for all of them.
TEST_F(TenRecords, InterleavedQueriesKeepTheirOwnValues)
{
    // The second round repeats everything while a frequent use is on, when the cursors share the
    // table's file.
    for (const bool shared : {false, true}) {
        if (shared)
            table->frequentUse(true);
        // Both queries are executed before either output is read, so the second one's record is
        // read while the first still has to keep its own.
        query first(&tables->db, oneRelation(_select, relItem("t"), {"ID", "NAME"}, {}, columnIs("t", "ID", 1)));
        query second(&tables->db, oneRelation(_select, relItem("t"), {"ID", "NAME"}, {}, columnIs("t", "ID", 2)));
        ASSERT_TRUE(first.exec());
        ASSERT_TRUE(second.exec());
        // No fetch is needed here: exec already leaves the first row in the output.
        EXPECT_EQ(first.output(), (std::vector<atom>{atom(1, _int), atom(std::wstring(L"Praha"))}));
        EXPECT_EQ(second.output(), (std::vector<atom>{atom(2, _int), atom(std::wstring(L"Zürich"))}));

        query all(&tables->db, oneRelation(_select, relItem("t"), {"NAME"}, {}, trueNode()));
        // Starts at ID 5, exactly one turn of the five names after the other query, so both sides
        // of each pair must be equal although they come from different records.
        query later(&tables->db, oneRelation(_select, relItem("t"), {"NAME"}, {},
                                             greaterEqualInt(argNode("t", "ID"), constNode(5))));
        ASSERT_TRUE(all.exec());
        ASSERT_TRUE(later.exec());
        std::vector<std::wstring> zipped;
        // The first fetch after exec stands for the row exec found, so nothing is skipped. The
        // loop ends when the later query runs out after ID 9; by then the full scan has also read
        // ID 5, which is not recorded.
        while (all.fetch() && later.fetch()) {
            zipped.push_back(all.output()[0].getWstring());
            zipped.push_back(later.output()[0].getWstring());
        }
        EXPECT_EQ(zipped, (std::vector<std::wstring>{L"Brno", L"Brno", L"Praha", L"Praha", L"Zürich", L"Zürich",
                                                     L"Olomouc", L"Olomouc", L"Plzeň", L"Plzeň"}));
        if (shared)
            table->frequentUse(false);
    }
    // The frequent use switched on in the second round was switched off again, so the count must
    // be back at zero.
    EXPECT_NE(table->specInfo().find("\n persistent_count=0\n"), std::string::npos);
}

// An ascending stream of fixed record numbers.
class ListPosition : public positionTtr {
public:
    // The numbers must be ascending and without duplicates, since a cursor compares streams by
    // moving them forward only.
    explicit ListPosition(std::vector<std::uint32_t> numbers) : m_numbers(std::move(numbers)) {}
    void next() override { ++m_at; }
    // Past the last number, and for an empty list from the start, the stream reports kExhausted;
    // further calls of next keep it there.
    std::uint32_t current() const override { return m_at < m_numbers.size() ? m_numbers[m_at] : kExhausted; }

private:
    std::vector<std::uint32_t> m_numbers;
    std::size_t m_at = 0;
};

// An index that serves every term reading its column and yields a fixed stream (or none).
class ListIndex : public indexTtr {
public:
    // Counters kept in the test rather than in the index, because the table takes ownership of the
    // index and may destroy it before the test looks at the counts.
    struct Calls {
        // Counts requests for a stream, including those answered with none.
        int positions = 0;
        // A balance, not a total: plus one for each switch on, minus one for each switch off. Zero
        // therefore means either no calls or matched pairs, and an unmatched switch off would show
        // as -1.
        int heavy = 0;
    };

    // The counters are held by reference and must be alive whenever a stream is requested or
    // frequent use is switched.
    ListIndex(std::string column, std::uint32_t strength, std::vector<std::uint32_t> numbers, Calls& calls,
              bool temporary = false)
        : m_column(std::move(column)), m_strength(strength), m_numbers(std::move(numbers)), m_calls(calls),
          m_temporary(temporary)
    {
    }

    std::string name() const override { return m_column; }
    std::unique_ptr<positionTtr> createIndexPos(const std::vector<const node*>&, const std::vector<attrInfo>&) override
    {
        // Counted before the list is looked at, so a test can tell an index that was asked and had
        // no stream from one that was never asked.
        ++m_calls.positions;
        return m_numbers.empty() ? nullptr : std::make_unique<ListPosition>(m_numbers);
    }
    using indexTtr::match;
    // Takes the terms it serves out of the caller's list, which is how an index tried later finds
    // them gone. For the terms ID >= 0 and K >= 0, an index over ID leaves K >= 0 and returns
    // true. The using declaration above keeps the base's other overloads of match visible, which
    // this override would hide.
    bool match(std::vector<const node*>& nodes, const std::vector<attrInfo>&) override
    {
        // Compares the attribute name and not the relation's alias. A term without references,
        // such as a constant true, is never taken.
        const auto reads = [this](const node* term) {
            std::set<reference> refs;
            term->getReferences(refs);
            return std::any_of(refs.begin(), refs.end(),
                               [this](const reference& r) { return r.attribute() == m_column; });
        };
        // The list can only shrink here, so a changed size means that at least one term was taken.
        const std::size_t before = nodes.size();
        std::erase_if(nodes, reads);
        return nodes.size() != before;
    }
    std::uint32_t strength() const override { return m_strength; }
    void frequentUse(bool heavy) override { m_calls.heavy += heavy ? 1 : -1; }
    // Ends with a line break because the table strings the texts of its indexes together in its
    // own specInfo.
    std::string specInfo() const override { return "list index over " + m_column + "\n"; }
    bool isTemporaryIndex() const override { return m_temporary; }

private:
    std::string m_column;
    std::uint32_t m_strength;
    std::vector<std::uint32_t> m_numbers;
    Calls& m_calls;
    bool m_temporary;
};

// True for all ten records, since ID runs from 0 to 9 and K from 0 to 2. What a query with it
// returns is thus decided by the index streams, while both columns still offer a term to match.
andNode bothColumns()
{
    return andNode(greaterEqualInt(argNode("t", "ID"), constNode(0)), greaterEqualInt(argNode("t", "K"), constNode(0)));
}

// The cursor visits only the record numbers every serving index yields, and still tests the
// whole predicate on each.
TEST_F(TenRecords, IndexStreamsAreIntersected)
{
    ListIndex::Calls byId;
    ListIndex::Calls byK;
    // The odd IDs meet 0, 3, 4, 5, 9 from the other index in 3, 5 and 9.
    table->takeIndex("a", std::make_unique<ListIndex>("ID", 1, std::vector<std::uint32_t>{1, 3, 5, 7, 9}, byId));
    table->takeIndex("b", std::make_unique<ListIndex>("K", 1, std::vector<std::uint32_t>{0, 3, 4, 5, 9}, byK));
    EXPECT_EQ(ids(bothColumns()), (std::vector<int>{3, 5, 9}));
    // The streams still agree on 3, 5 and 9, but record 5 has K = 5 % 3 = 2, so the predicate
    // drops it after the intersection.
    EXPECT_EQ(ids(andNode(bothColumns(), columnIs("t", "K", 0))), (std::vector<int>{3, 9}));
    EXPECT_EQ(ids(columnIs("t", "ID", 4)), std::vector<int>{}) << "only the ID stream serves; 4 is not in it";
    EXPECT_EQ(ids(trueNode()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "no index serves: a full scan";

    // The name has to be freed first, as takeIndex refuses one that is in use.
    table->dropIndex("b");
    // Even numbers against the odd ones of the ID stream: the search must run to the end of a
    // stream and stop there without a match.
    table->takeIndex("b", std::make_unique<ListIndex>("K", 1, std::vector<std::uint32_t>{0, 2, 4}, byK));
    EXPECT_EQ(ids(bothColumns()), std::vector<int>{}) << "streams without a common number";
    EXPECT_NE(table->specInfo().find("list index over ID\nlist index over K\n"), std::string::npos);
}

TEST_F(TenRecords, StrongerIndexesGoFirstAndTakeTheirTerms)
{
    // The weak index is taken first and also sorts first by name, so only its lower strength can
    // put it behind the strong one.
    ListIndex::Calls strong;
    ListIndex::Calls weak;
    ListIndex::Calls tooStrong;
    table->takeIndex("a_weak", std::make_unique<ListIndex>("ID", 1, std::vector<std::uint32_t>{1}, weak));
    table->takeIndex("b_strong", std::make_unique<ListIndex>("ID", 2, std::vector<std::uint32_t>{2, 6}, strong));
    // The table has three columns, so 4 is out of range. The K term is still free after the strong
    // index took the ID term, and a stream of just 7 would have emptied the result, so nothing but
    // the strength keeps this index out.
    table->takeIndex("c_beyond", std::make_unique<ListIndex>("K", 4, std::vector<std::uint32_t>{7}, tooStrong));
    EXPECT_EQ(ids(bothColumns()), (std::vector<int>{2, 6}));
    EXPECT_EQ(strong.positions, 1);
    EXPECT_EQ(weak.positions, 0) << "the stronger index took the ID term";
    EXPECT_EQ(tooStrong.positions, 0) << "a strength above the number of columns is never tried";
}

TEST_F(TenRecords, AnIndexWithoutAStreamLeavesTheScanToThePredicate)
{
    ListIndex::Calls calls;
    // With an empty list the index still matches and takes the ID term, but then offers no stream.
    // The term must not be lost with it: were it no longer tested, all ten records would come
    // back.
    table->takeIndex("compact", std::make_unique<ListIndex>("ID", 1, std::vector<std::uint32_t>{}, calls));
    EXPECT_EQ(ids(columnIs("t", "ID", 4)), std::vector<int>{4});
    EXPECT_EQ(calls.positions, 1);
}

TEST_F(TenRecords, FrequentUseReachesTheIndexesOnlyWhenItCounts)
{
    ListIndex::Calls calls;
    table->takeIndex("i", std::make_unique<ListIndex>("ID", 1, std::vector<std::uint32_t>{}, calls));
    // The count is already zero; had the call been passed on, the balance would be -1.
    table->frequentUse(false);
    EXPECT_EQ(calls.heavy, 0) << "off without on changes nothing";
    table->frequentUse(true);
    table->frequentUse(true);
    // Uses are counted, not just flagged, so two owners can each ask for frequent use and end it
    // independently.
    EXPECT_NE(table->specInfo().find("persistent_count=2"), std::string::npos);
    table->frequentUse(false);
    table->frequentUse(false);
    EXPECT_EQ(calls.heavy, 0);
    // One switch off too many after a balanced pair must be ignored just as it was at the start.
    table->frequentUse(false);
    EXPECT_EQ(calls.heavy, 0);
}

// The file of a frequent use is put aside when the last ends: lent to no cursor then (each opens
// its own), taken back by the next frequent use instead of being opened again.
TEST_F(TenRecords, TheFileOfAFrequentUseIsKeptAsideForTheNext)
{
    // Without a frequent use the table has no file to lend.
    EXPECT_EQ(table->sharedFile(), nullptr);
    table->frequentUse(true);
    // Kept to compare addresses later; the object itself stays the table's.
    const filedriver::FileDriver* lent = table->sharedFile();
    ASSERT_NE(lent, nullptr);
    table->frequentUse(false);
    EXPECT_EQ(table->sharedFile(), nullptr) << "put aside, lent to no cursor";
    // A query between two frequent uses has to work through a file of its own while the other lies
    // aside.
    EXPECT_EQ(ids(columnIs("t", "ID", 4)), std::vector<int>{4});
    table->frequentUse(true);
    // The same address shows that the kept object is in use again.
    EXPECT_EQ(table->sharedFile(), lent) << "taken back, not opened again";
    EXPECT_EQ(ids(columnIs("t", "ID", 7)), std::vector<int>{7});
    table->frequentUse(false);
}

TEST_F(TenRecords, TemporaryIndexesGoWithTheirCursor)
{
    ListIndex::Calls calls;
    // The last argument marks the index as temporary; the others differ from a lasting index in
    // nothing.
    table->takeIndex("tmp", std::make_unique<ListIndex>("ID", 1, std::vector<std::uint32_t>{3}, calls, true));
    EXPECT_EQ(ids(columnIs("t", "ID", 3)), std::vector<int>{3});
    // The query inside ids has ended by now and took its cursor along, and with that the index
    // left the table.
    EXPECT_FALSE(table->indexExists("tmp"));
    EXPECT_EQ(failure([&] { table->dropIndex("tmp"); }).first, "relationTtr2::dropIndex index tmp not found");
    // The first call succeeds even with a null index, since it is the name that gets registered
    // and checked; the second call then meets that name.
    EXPECT_EQ(failure([&] { table->takeIndex("x", nullptr), table->takeIndex("x", nullptr); }).first,
              "relationTtr2::takeIndex index x already exists");
}

// A query run again follows the table's indexes as they stand at each run: an index taken or
// dropped since the last run serves it, or no longer does.
TEST_F(TenRecords, ARepeatedQueryFollowsTheIndexesOfEachRun)
{
    query repeated(&tables->db, oneRelation(_select, relItem("t"), {"ID"}, {}, columnIsParameter("t", "ID", "id")));
    // Sets the parameter before exec, as the run searches with the value it finds then. If exec
    // finds no row, fetch is not called at all.
    const auto run = [&](int id) {
        repeated.parameter("id", atom(id, _int));
        std::vector<int> found;
        for (bool more = repeated.exec(); more && repeated.fetch();)
            found.push_back(repeated.output()[0].getInt());
        return found;
    };
    EXPECT_EQ(run(4), std::vector<int>{4}) << "no index: a scan";
    ListIndex::Calls calls;
    table->takeIndex("a", std::make_unique<ListIndex>("ID", 1, std::vector<std::uint32_t>{1, 3, 5}, calls));
    // Record 4 exists and satisfies the predicate. Its absence proves that the run used the new
    // index instead of the scan prepared earlier.
    EXPECT_EQ(run(4), std::vector<int>{}) << "the stream of the index taken since lacks record 4";
    EXPECT_EQ(run(3), std::vector<int>{3});
    EXPECT_EQ(calls.positions, 2) << "a position that cannot restart is made anew for each run";
    table->dropIndex("a");
    EXPECT_EQ(run(4), std::vector<int>{4}) << "the index dropped since: a scan again";
    // Still the two positions of the runs for 4 and 3: the dropped index was not asked again.
    EXPECT_EQ(calls.positions, 2);
}

// A cursor's own record numbers: setRecord moves to the first match from a number on, a number
// beyond the table leaves it on none.
TEST_F(TenRecords, TheReadCursorStandsOnRecordNumbers)
{
    // The flags stand for select at the first place and insert at the third, the other two being
    // update and delete. The references fix the order in which the cursor delivers its columns.
    const std::vector<curInfo*> infos = table->createCursorInfo("t", {true, false, false, false}, {},
                                                                {reference("t", "ID"), reference("t", "NAME")}, {});
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->rtti(), tie_engine::kCurInfoTtrRead);
    EXPECT_EQ(infos[0]->records, 10);
    atom id;
    atom name;
    // The cursor writes into these two atoms by address, in the order of the references above, so
    // they must outlive its use.
    tie_engine::cursor* cur = table->createCursor(infos[0], {&id, &name}, {});
    ASSERT_NE(cur, nullptr);
    EXPECT_FALSE(cur->isValid()) << "before the first search";
    cur->firstRecord({});
    // The numbered setRecord belongs to the read cursor, whereas the general interface has just
    // the one without an argument.
    auto* reader = static_cast<tie_engine::cursorTtr2r*>(cur);
    // With no predicate and no index every record matches, so the cursor stands on 7 itself, whose
    // name is number 7 % 5 = 2 of the list.
    reader->setRecord(7u);
    ASSERT_TRUE(cur->isValid());
    cur->getRecord();
    EXPECT_EQ(id, atom(7, _int));
    EXPECT_EQ(name, atom(std::wstring(L"Zürich")));
    // Records are numbered 0 to 9, so 10 is the first number beyond the table.
    reader->setRecord(10u);
    EXPECT_FALSE(cur->isValid());
    cur->getRecord();
    EXPECT_EQ(id, atom(7, _int)) << "a cursor on no record changes no output";
    // Called through the base class, which shows that the read cursor itself overrides the
    // modifying methods with a refusal.
    for (const auto& write : {&tie_engine::cursor::appendRecord, &tie_engine::cursor::deleteRecord}) {
        EXPECT_NE(failure([&] { (cur->*write)(); }).first.find("  cannot call modifying methods"), std::string::npos);
    }
    // The cursor goes first, then the description it was made from.
    table->destroyCursor(cur);
    table->releaseCursorInfo(infos[0]);
    // The pointer serves just as a key here: the table no longer knows it and refuses a second
    // release.
    EXPECT_EQ(failure([&] { table->releaseCursorInfo(infos[0]); }).first,
              "relationTtr2::releaseCursorInfo curInfo not found");
}

TEST(TtrCursors, EachKindOfTableServesOnlyItsCursors)
{
    TempDir dir;
    TtrTables tables(dir.path());
    // Created but never filled, which is what the last refusal below needs: a plain select is a
    // supported kind, yet there is nothing to read.
    relation* created = tables.db.createRelation("ttr", "t", {ttrColumn("ID", _int)}, nullptr);
    const std::vector<reference> id = {reference("t", "ID")};
    const struct {
        _cursorAble able;
        std::string message;
    } refusals[] = {
        {{false, true, false, false}, "relationTtr2::createCursorInfo  update or delete cursors are not supported"},
        {{false, false, false, true}, "relationTtr2::createCursorInfo  update or delete cursors are not supported"},
        {{true, false, true, false}, "relationTtr2::createCursorInfo  insert and select cursor is not supported"},
        {{true, false, false, false},
         "relationTtr2::createCursorInfo cannot read from the table which was not previously initialised"},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(failure([&] { created->createCursorInfo("t", refusal.able, {}, id, id); }).first, refusal.message);

    // One append cursor at a time.
    query first(&tables.db, oneRelation(_insert, relItem("t"), {}, {"ID"}, trueNode()));
    // Building the second insert query is allowed; the conflict arises when exec creates its
    // cursor.
    query second(&tables.db, oneRelation(_insert, relItem("t"), {}, {"ID"}, trueNode()));
    ASSERT_TRUE(first.exec());
    EXPECT_EQ(failure([&] { second.exec(); }).first, "cursorTtr2c::cursorTtr2c table 't' has an append cursor already");
    // The refusal left the first append cursor intact, so it can still take its row.
    first.input({atom(5, _int)});
    // Ends the append. From here on the table counts as initialised: it can be read, and a further
    // insert is refused.
    first.free(true, true);
    EXPECT_EQ(failure([&] {
                  created->createCursorInfo("t", {false, false, true, false}, {}, {}, id);
              }).first,
              "relationTtr2::createCursorInfo cannot insert into the table which was already initialised");
    EXPECT_EQ(selectAll(tables.db, "t", {"ID"}), std::vector<atom>{atom(5, _int)});

    // A description of another relation makes no cursor.
    tables.db.createRelation("ttr", "u", {ttrColumn("ID", _int)}, nullptr);
    // Made and released by the relation "u"; the other table recognises that it is not its own and
    // answers null instead of throwing.
    const std::vector<curInfo*> foreign =
        tables.db.rel("u")->createCursorInfo("u", {false, false, true, false}, {}, {}, {});
    EXPECT_EQ(created->createCursor(foreign[0], {}, {}), nullptr);
    tables.db.rel("u")->releaseCursorInfo(foreign[0]);
}

TEST(TtrCursors, TheImplicitRowNumberMustMatchTheRecordAppended)
{
    TempDir dir;
    TtrTables tables(dir.path());
    attrInfo row = ttrColumn("ROW", _ushort);
    // The unique flag makes the column an implicit row number, read from the record's position, so
    // a value supplied for it can only be checked.
    row.setUnique(true);
    tables.db.createRelation("ttr", "t", {row, ttrColumn("V", _int)}, nullptr);
    query q(&tables.db, oneRelation(_insert, relItem("t"), {}, {"ROW", "V"}, trueNode()));
    ASSERT_TRUE(q.exec());
    q.input({atom(0, _ushort), atom(10, _int)});
    // Record 0 is written, so the next must say 1. The 5 is refused before the record counts as
    // appended.
    const auto [message, log] = failure([&] { q.input({atom(5, _ushort), atom(11, _int)}); });
    EXPECT_EQ(message, "colTTRuniq::getValue supported input value (5) differs from implicit row number (1)");
    EXPECT_TRUE(isThrowLine(log, "helpers_ttr", "tie_driver\\ttr"));
    // Accepted with 1, which proves that the refused row used up no number.
    q.input({atom(1, _ushort), atom(12, _int)});
    q.free(true, true);
    EXPECT_EQ(selectAll(tables.db, "t", {"ROW", "V"}),
              (std::vector<atom>{atom(0, _ushort), atom(10, _int), atom(1, _ushort), atom(12, _int)}));
}

TEST(TtrCursors, DefaultsFillColumnsWithoutInput)
{
    TempDir dir;
    TtrTables tables(dir.path());
    attrInfo withDefault = ttrColumn("D", _int);
    // D has a default of its own, while N has none and must come out as zero of its type.
    withDefault.setDefVal(atom(42, _int));
    tables.db.createRelation("ttr", "t", {ttrColumn("A", _int), withDefault, ttrColumn("N", _short)}, nullptr);
    // Names column A alone; the other two are left to the table.
    insertRows(tables.db, "t", {"A"}, {atom(1, _int), atom(2, _int)});
    EXPECT_EQ(selectAll(tables.db, "t", {"A", "D", "N"}),
              (std::vector<atom>{atom(1, _int), atom(42, _int), atom(0, _short), atom(2, _int), atom(42, _int),
                                 atom(0, _short)}));
    // A condition on a column that is not selected sees the default 42 too, so 41 finds nothing.
    EXPECT_TRUE(selectAll(tables.db, "t", {"A"}, columnIs("t", "D", 41)).empty());
}

} // namespace

// A join over packed tables run again, with hashed indexes on both sides, finds for every new
// identifier what a fresh query finds: the inner table's index is read with each outer row's value,
// and the outer one's with each new parameter.
TEST(TtrCursors, AJoinRunAgainReadsItsIndexesWithTheNewValues)
{
    TempDir dir;
    {
        TtrTables writer(dir.path());
        writer.db.createRelation("ttr", "p", {ttrColumn("ID", _int), ttrColumn("CC", _int)}, nullptr);
        writer.db.createRelation("ttr", "c", {ttrColumn("CC", _int), ttrColumn("CODE", _int)}, nullptr);
        std::vector<atom> places;
        // 7 and 40 have no common factor, so each ID from 0 to 39 occurs once, but not in record
        // order. The row with id 1 gets ID 7 and country 1.
        for (int id = 0; id < 40; ++id)
            places.insert(places.end(), {atom(id * 7 % 40, _int), atom(id % 6, _int)});
        insertRows(writer.db, "p", {"ID", "CC"}, places);
        std::vector<atom> countries;
        // Stops at country 4, so places with country 5 have no partner. ID 5 comes from id 35 and
        // ID 35 from id 5, and both have country 5.
        for (int cc = 0; cc < 5; ++cc)
            countries.insert(countries.end(), {atom(cc, _int), atom(100 + cc, _int)});
        insertRows(writer.db, "c", {"CC", "CODE"}, countries);
        // One index for each side of the join: this one is searched with the parameter, the next
        // with the country of the place found.
        writer.db.createIndex("p_ID", "p", {"ID"}, "");
        writer.db.createIndex("c_CC", "c", {"CC"}, "");
    }
    TtrTables tables(dir.path());
    const andNode joined(columnIsParameter("p", "ID", "id"), equalInt(argNode("c", "CC"), argNode("p", "CC")));
    const std::vector<projItem> outputs = {projItem(reference("p", "ID")), projItem(reference("c", "CODE"))};
    for (const qryOper oper : {_cross, _masterdetail}) {
        SCOPED_TRACE(oper == _cross ? "cross" : "master-detail");
        const scheme sch({relItem("p"), relItem("c")}, outputs, predItem(joined), oper);
        // Appends both output columns of each row, so a hit for 7 gives the two atoms 7 and 101,
        // and a miss gives an empty list.
        const auto read = [](query& q, int id) {
            q.parameter("id", atom(id, _int));
            std::vector<atom> found;
            for (bool more = q.exec(); more && q.fetch();)
                found.insert(found.end(), q.output().begin(), q.output().end());
            return found;
        };
        query repeated(&tables.db, sch);
        // Mixes hits, repeats and misses: 99 is no place, 5 and 35 have no country. Returning to 7
        // after 14, and to 14 after a miss, would expose values left over from an earlier run.
        for (const int id : {7, 14, 7, 99, 5, 0, 35, 14}) {
            query fresh(&tables.db, sch);
            const std::vector<atom> expected = read(fresh, id);
            EXPECT_EQ(read(repeated, id), expected) << "identifier " << id;
            // Identifiers whose country is in the table: 5 of the 6 country codes are.
            if (id == 7)
                EXPECT_EQ(expected, (std::vector<atom>{atom(7, _int), atom(101, _int)}));
        }
    }
}
