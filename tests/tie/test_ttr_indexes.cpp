// The indexes of packed tables: every query they serve gives the rows a full scan gives, after
// reading far fewer records; the choices a build makes (entry width, trie shape); the compact
// hashed index; and index files whose fields lead outside the file.

#include "query_fixture.h"
#include "throw_check.h"
#include "ttr_fixture.h"

#include "common/platform/file.h"
#include "tests/support/test_support.h"
#include "tie_base/cur_info.h"
#include "tie_base/node_collation.h"
#include "tie_base/query.h"
#include "tie_driver/ttr/cursor_ttr2r.h"
#include "tie_driver/ttr/index/index_flexible.h"
#include "tie_driver/ttr/index/index_thn_ttr.h"
#include "tie_driver/ttr/index/position_data.h"
#include "tie_driver/ttr/relation_ttr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tie;
using namespace tie_test;
using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using tie_engine::relationTtr2;

namespace {

namespace fs = std::filesystem;

using beginLikeWstring = cmpNode<tie_engine::fncmpBeginLikeWstring, _beginLikeWstring>;
using equalWstring = cmpNode<tie_engine::fncmpEqualWstring, _equalWstring>;
using beginLikeString = cmpNode<tie_engine::fncmpBeginLikeString, _beginLikeString>;
using equalString = cmpNode<tie_engine::fncmpEqualString, _equalString>;
using lesserInt = cmpNode<tie_engine::fncmpLesserInt, _lesserInt>;

constexpr std::uint32_t kRecords = 900;

// Place names with many shared beginnings and words, accents and a few odd characters.
std::wstring placeName(std::uint32_t i)
{
    static const std::vector<std::wstring> firsts = {L"Saint", L"San", L"Santa", L"Sankt", L"New",  L"Nová",
                                                     L"Bad",   L"Alt", L"Neu",   L"Port",  L"Villa"};
    static const std::vector<std::wstring> seconds = {L"Jean", L"José",  L"Zürich", L"Žilina", L"Øster", L"Praha",
                                                      L"Brno", L"Monte", L"Lago",   L"Rio",    L"Jeanne"};
    static const std::vector<std::wstring> thirds = {L"",       L" am See",       L"-sur-Mer",
                                                     L" North", L" de la Sierra", L" (Saint)"};
    return firsts[i % firsts.size()] + L" " + seconds[(i * 7 / 3) % seconds.size()] + thirds[(i * 5) % thirds.size()];
}

// A short ASCII code, a few thousand apart from its neighbours' in order.
std::string placeCode(std::uint32_t i)
{
    const char letters[] = {'A', 'B', 'C', 'D', 'E'};
    return std::string(1, letters[(i * 3) % 5]) + std::string(1, letters[i % 5]) + std::to_string(i % 37);
}

// ID repeats now and then and has negative values (keys with bit 31 set); K splits equal IDs.
int placeId(std::uint32_t i)
{
    return (i % 7 == 0 ? -1 : 1) * static_cast<int>((i * 37) % 311);
}

// The table "places": ROW (the implicit row number), ID, K, NAME (compressed wide text), CODE
// (fixed narrow text), with indexes over ID, ID and K, NAME (begin), NAME (words) and CODE.
class IndexedPlaces : public ::testing::Test {
protected:
    IndexedPlaces()
    {
        std::vector<std::wstring> corpus;
        for (std::uint32_t i = 0; i < kRecords; ++i)
            corpus.push_back(placeName(i));
        writeCodeBook(indexed.path(), "names", corpus);
        {
            TtrTables writer(indexed.path());
            attrInfo row = ttrColumn("ROW", _uint);
            row.setUnique(true);
            writer.db.createRelation("ttr", "places",
                                     {row, ttrColumn("ID", _int), ttrColumn("K", _int),
                                      ttrColumn("NAME", _wstring, 0, "names"), ttrColumn("CODE", _string, 8)},
                                     nullptr);
            std::vector<atom> rows;
            for (std::uint32_t i = 0; i < kRecords; ++i) {
                rows.insert(rows.end(), {atom(static_cast<int>(i), _uint), atom(placeId(i), _int),
                                         atom(static_cast<int>(i % 3), _int), atom(placeName(i)), atom(placeCode(i))});
            }
            insertRows(writer.db, "places", {"ROW", "ID", "K", "NAME", "CODE"}, rows);
            writer.db.createIndex("places_words", "places", {"NAME"}, ",,op=words");
        }
        // Two indexes over one column need two file names.
        fs::rename(indexed / "places_NAME.thf", indexed / "places_NAME_words.thf");
        {
            TtrTables writer(indexed.path());
            writer.db.createIndex("places_ID", "places", {"ID"}, "");
            writer.db.createIndex("places_ID_K", "places", {"ID", "K"}, "");
            writer.db.createIndex("places_NAME", "places", {"NAME"}, "");
            writer.db.createIndex("places_CODE", "places", {"CODE"}, "sorted=no,split=4");
        }
        for (const char* file : {"places.ttr", "names.tcb"})
            fs::copy_file(indexed / file, plain / file);
    }

    TempDir indexed;
    TempDir plain;
};

struct Walk {
    std::vector<int> rows;
    std::uint64_t evaluated = 0;
};

// The ROW of every record the cursor of the table yields for the terms (each one predicate of
// the cursor's conjunction), and the records it evaluated.
Walk walk(base& db, const std::vector<const predicate*>& terms)
{
    auto* table = static_cast<relationTtr2*>(db.rel("places"));
    const std::vector<tie_engine::curInfo*> infos =
        table->createCursorInfo("places", {true, false, false, false}, terms, {reference("places", "ROW")}, {});
    atom row;
    tie_engine::cursor* cur = table->createCursor(infos[0], {&row}, {});
    Walk result;
    for (cur->firstRecord({}); cur->isValid(); cur->nextRecord()) {
        cur->getRecord();
        result.rows.push_back(row.getInt());
    }
    result.evaluated = static_cast<tie_engine::cursorTtr2r*>(cur)->evaluatedRecords();
    table->destroyCursor(cur);
    table->releaseCursorInfo(infos[0]);
    return result;
}

std::vector<int> queried(base& db, const predicate& pred)
{
    std::vector<int> rows;
    for (const atom& value : selectAll(db, "places", {"ROW"}, pred))
        rows.push_back(value.getInt());
    return rows;
}

argNode column(const std::string& name)
{
    return argNode("places", name);
}

// Every query an index serves gives the rows of a full scan, through the cursor and through the
// planner; the indexed cursor evaluates only candidates, a small part of the table.
TEST_F(IndexedPlaces, IndexedQueriesGiveTheRowsOfAFullScan)
{
    TtrTables withIndexes(indexed.path());
    TtrTables without(plain.path());
    ASSERT_NE(withIndexes.db.rel("places"), nullptr);
    // The unique column's index has no file: without it the plain table is read whole.
    static_cast<relationTtr2*>(without.db.rel("places"))->dropIndex("_implicit_ROW");
    for (const char* name : {"places_ID", "places_ID_K", "places_NAME", "places_NAME_words", "places_CODE"})
        EXPECT_TRUE(withIndexes.db.indexExists(name)) << name;
    EXPECT_TRUE(static_cast<relationTtr2*>(withIndexes.db.rel("places"))->indexExists("_implicit_ROW"));

    const auto id = [](int value) { return columnIs("places", "ID", value); };
    const auto words = [](const std::wstring& text) { return WordsBeginWstringNode(column("NAME"), constNode(text)); };
    const auto begins = [](const std::wstring& text) { return BeginLikeWstringNode(column("NAME"), constNode(text)); };
    const struct Case {
        std::string what;
        std::vector<std::shared_ptr<predicate>> terms;
        bool selective; // whether an index must cut the records evaluated to a small part
    } cases[] = {
        {"ID equality", {std::make_shared<equalInt>(id(74))}, true},
        {"ID equality with the constant first", {std::make_shared<equalInt>(constNode(74), column("ID"))}, true},
        {"ID with bit 31 set", {std::make_shared<equalInt>(id(placeId(7)))}, true},
        {"ID absent", {std::make_shared<equalInt>(id(100000))}, true},
        {"ID and K",
         {std::make_shared<equalInt>(id(74)), std::make_shared<equalInt>(columnIs("places", "K", 2))},
         true},
        {"row number", {std::make_shared<equalInt>(columnIs("places", "ROW", 411))}, true},
        {"row number beyond the table", {std::make_shared<equalInt>(columnIs("places", "ROW", 900))}, true},
        {"NAME begins", {std::make_shared<BeginLikeWstringNode>(begins(L"sankt zi"))}, true},
        {"NAME begins, accents folded", {std::make_shared<BeginLikeWstringNode>(begins(L"NOVÁ LAG"))}, true},
        {"NAME begins, deeper than the trie",
         {std::make_shared<BeginLikeWstringNode>(begins(L"Villa Lago de la Sierra"))},
         true},
        {"NAME begins with nothing", {std::make_shared<BeginLikeWstringNode>(begins(L""))}, false},
        {"NAME begins exactly",
         {std::make_shared<beginLikeWstring>(column("NAME"), constNode(std::wstring(L"Bad Ž")))},
         true},
        {"NAME equals", {std::make_shared<equalWstring>(column("NAME"), constNode(placeName(123)))}, true},
        {"NAME words", {std::make_shared<WordsBeginWstringNode>(words(L"sier"))}, true},
        {"NAME words over two words", {std::make_shared<WordsBeginWstringNode>(words(L"am s"))}, true},
        {"NAME words after a punctuation", {std::make_shared<WordsBeginWstringNode>(words(L"(saint"))}, true},
        {"NAME words, none", {std::make_shared<WordsBeginWstringNode>(words(L"qq"))}, true},
        {"CODE begins", {std::make_shared<beginLikeString>(column("CODE"), constNode(std::string("CE1")))}, true},
        {"CODE equals", {std::make_shared<equalString>(column("CODE"), constNode(placeCode(77)))}, true},
        {"CODE collation begins",
         {std::make_shared<BeginLikeStringNode>(column("CODE"), constNode(std::wstring(L"ed")))},
         true},
        {"served and unserved terms",
         {std::make_shared<WordsBeginWstringNode>(words(L"jo")),
          std::make_shared<lesserInt>(column("K"), constNode(1))},
         true},
        {"two indexes intersected",
         {std::make_shared<WordsBeginWstringNode>(words(L"rio")), std::make_shared<equalInt>(id(placeId(4)))},
         true},
    };
    std::size_t found = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const predicate*> terms;
        andNode both;
        for (const auto& term : c.terms) {
            terms.push_back(term.get());
            both.addChild(copyNodeAs<predicate>(*term).release());
        }
        const Walk fast = walk(withIndexes.db, terms);
        const Walk slow = walk(without.db, terms);
        EXPECT_EQ(fast.rows, slow.rows);
        EXPECT_EQ(slow.evaluated, kRecords);
        if (c.selective) {
            EXPECT_LT(fast.evaluated * 4, kRecords) << fast.evaluated << " records evaluated";
        }
        EXPECT_EQ(queried(withIndexes.db, both), slow.rows) << "through the planner";
        found += slow.rows.empty() ? 0 : 1;
    }
    EXPECT_GE(found * 4, std::size(cases) * 3) << "most cases find rows";
}

// Counts the open, read and seek calls of the files in one folder that reach the operating system,
// and lets the files be mapped.
class SystemCalls : public velm::platform::FileFaults {
public:
    explicit SystemCalls(std::string folder) : m_folder(std::move(folder))
    {
        m_previous = velm::platform::setFileFaults(this);
    }
    ~SystemCalls() override { velm::platform::setFileFaults(m_previous); }
    int onOpen(const std::string& path, bool) override { return count(path); }
    int onRead(const std::string& path, std::size_t&) override { return count(path); }
    int onSeek(const std::string& path) override { return count(path); }
    int onMap(const std::string&) override { return 0; }
    int calls = 0;

private:
    int count(const std::string& path)
    {
        calls += path.rfind(m_folder, 0) == 0;
        return 0;
    }
    std::string m_folder;
    FileFaults* m_previous = nullptr;
};

// Once a table in frequent use is warm, lookups by identifier, row number, name prefix and words
// read its table, indexes and code book from memory: not one system call per query.
TEST_F(IndexedPlaces, WarmLookupsMakeNoSystemCalls)
{
    SystemCalls calls(indexed.path().string());
    TtrTables tables(indexed.path());
    tables.db.rel("places")->frequentUse(true);
    const equalInt byId(columnIs("places", "ID", 74));
    const equalInt byRow(columnIs("places", "ROW", 411));
    const BeginLikeWstringNode byPrefix(column("NAME"), constNode(std::wstring(L"sankt zi")));
    const WordsBeginWstringNode byWord(column("NAME"), constNode(std::wstring(L"sier")));
    const struct {
        const char* what;
        const predicate& pred;
    } lookups[] = {{"identifier", byId}, {"row number", byRow}, {"prefix", byPrefix}, {"words", byWord}};
    for (const auto& lookup : lookups) {
        SCOPED_TRACE(lookup.what);
        const std::vector<int> cold = queried(tables.db, lookup.pred);
        EXPECT_FALSE(cold.empty());
        calls.calls = 0;
        EXPECT_EQ(queried(tables.db, lookup.pred), cold);
        EXPECT_EQ(calls.calls, 0);
    }
    tables.db.rel("places")->frequentUse(false);
}

// A query run again keeps its cursor and finds, for each new parameter value, what a fresh query
// finds: after a walk read to its end, after one left halfway, and after a value with no match.
TEST_F(IndexedPlaces, ARepeatedQueryFindsWhatAFreshOneFinds)
{
    TtrTables tables(indexed.path());
    const struct {
        const char* what;
        std::shared_ptr<predicate> pred;
        std::vector<atom> values;
    } cases[] = {
        {"row number",
         std::make_shared<equalInt>(column("ROW"), argNode("value")),
         {atom(411, _uint), atom(3, _uint), atom(static_cast<int>(kRecords) + 5, _uint), atom(0, _uint)}},
        {"identifier",
         std::make_shared<equalInt>(column("ID"), argNode("value")),
         {atom(placeId(74), _int), atom(-1, _int), atom(placeId(7), _int), atom(placeId(74), _int)}},
        {"prefix",
         std::make_shared<BeginLikeWstringNode>(column("NAME"), argNode("value")),
         {atom(std::wstring(L"sankt")), atom(std::wstring(L"zzzz")), atom(std::wstring(L"sa")),
          atom(std::wstring(L"s"))}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const predicate* pred = each.pred.get();
        query repeated(&tables.db, oneRelation(_select, relItem("places"), {"ROW"}, {}, *pred));
        bool halfway = false;
        for (const atom& value : each.values) {
            repeated.parameter("value", value);
            query fresh(&tables.db, oneRelation(_select, relItem("places"), {"ROW"}, {}, *pred));
            fresh.parameter("value", value);
            std::vector<int> expected;
            for (bool found = fresh.exec(); found && fresh.fetch();)
                expected.push_back(fresh.output()[0].getInt());
            std::vector<int> rows;
            for (bool found = repeated.exec(); found && repeated.fetch();) {
                rows.push_back(repeated.output()[0].getInt());
                if (halfway && rows.size() * 2 >= expected.size())
                    break;
            }
            if (!halfway)
                EXPECT_EQ(rows, expected);
            else
                EXPECT_TRUE(std::equal(rows.begin(), rows.end(), expected.begin()));
            halfway = !halfway;
        }
    }
}

// A query keeps its cursor between runs while the table's frequent use, and the file it lends,
// comes and goes: each run reads through a file that is open.
TEST_F(IndexedPlaces, ARepeatedQueryOutlivesTheFileTheTableLent)
{
    TtrTables tables(indexed.path());
    const equalInt byId(column("ID"), argNode("id"));
    query repeated(&tables.db, oneRelation(_select, relItem("places"), {"ROW"}, {}, byId));
    const auto rowOf = [&repeated](std::uint32_t row) {
        repeated.parameter("id", atom(placeId(row), _int));
        return repeated.exec() && repeated.fetch() ? repeated.output()[0].getInt() : -1;
    };
    tables.db.rel("places")->frequentUse(true);
    EXPECT_EQ(rowOf(74), 74);
    tables.db.rel("places")->frequentUse(false);
    EXPECT_EQ(rowOf(7), 7);
    tables.db.rel("places")->frequentUse(true);
    EXPECT_EQ(rowOf(200), 200);
    tables.db.rel("places")->frequentUse(false);
    EXPECT_EQ(rowOf(74), 74);
}

// A words index lists a record once under a prefix however many of its words begin with it, and
// the empty key gives every record in ascending order.
TEST_F(IndexedPlaces, AWordsIndexListsEachRecordOnce)
{
    TtrTables tables(indexed.path());
    const WordsBeginWstringNode saint(column("NAME"), constNode(std::wstring(L"sain")));
    const Walk found = walk(tables.db, {&saint});
    ASSERT_FALSE(found.rows.empty());
    EXPECT_TRUE(std::is_sorted(found.rows.begin(), found.rows.end()));
    EXPECT_EQ(std::adjacent_find(found.rows.begin(), found.rows.end()), found.rows.end());
    EXPECT_EQ(placeName(55), L"Saint Monte (Saint)");
    EXPECT_NE(std::find(found.rows.begin(), found.rows.end(), 55), found.rows.end());
    const WordsBeginWstringNode all(column("NAME"), constNode(std::wstring(L"")));
    const Walk every = walk(tables.db, {&all});
    EXPECT_EQ(every.rows.size(), kRecords);
    EXPECT_TRUE(std::is_sorted(every.rows.begin(), every.rows.end()));
}

// A table "t" of one _int column ID holding the given values, and its folder's file path.
fs::path intTable(const fs::path& folder, const std::vector<int>& ids)
{
    TtrTables writer(folder);
    writer.db.createRelation("ttr", "t", {ttrColumn("ID", _int)}, nullptr);
    std::vector<atom> rows;
    rows.reserve(ids.size());
    for (const int id : ids)
        rows.emplace_back(id, _int);
    insertRows(writer.db, "t", {"ID"}, rows);
    return folder / "t.ttr";
}

std::vector<int> sequence(int count, const std::function<int(int)>& value)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(value(i));
    return values;
}

std::uint32_t magicOf(const fs::path& file)
{
    return le32At(readFile(file), 0);
}

std::vector<int> idRows(base& db, int id)
{
    std::vector<int> rows;
    for (const atom& value : selectAll(db, "t", {"ID"}, columnIs("t", "ID", id)))
        rows.push_back(value.getInt());
    return rows;
}

// Tables of fewer than 32,767 records get 2-byte entries unless told otherwise, larger ones 4-byte
// entries; a 2-byte build whose chains outgrow 15-bit offsets becomes a 4-byte one by itself.
TEST(TtrHashedIndex, EntryWidthFollowsTheRecordCount)
{
    const struct {
        int records;
        std::function<int(int)> id;
        std::string options;
        std::uint32_t magic;
    } cases[] = {
        {32766, [](int i) { return i; }, "", tie_engine::indexThnTtr::kMagicShort},
        {32767, [](int i) { return i; }, "", tie_engine::indexThnTtr::kMagicInt},
        {100, [](int i) { return i; }, "size=big", tie_engine::indexThnTtr::kMagicInt},
        {100, [](int i) { return i; }, "size=small", tie_engine::indexThnTtr::kMagicShort},
        {20000, [](int i) { return i / 2; }, "", tie_engine::indexThnTtr::kMagicInt},
        {0, [](int i) { return i; }, "", tie_engine::indexThnTtr::kMagicShort},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::vector<int> ids = sequence(c.records, c.id);
        intTable(dir.path(), ids);
        TtrTables tables(dir.path());
        tables.db.createIndex("t_ID", "t", {"ID"}, c.options);
        EXPECT_EQ(magicOf(dir / "t_ID.thn"), c.magic) << c.records << " records, options " << c.options;
        const std::vector<int> probe = {0, c.records / 2, c.records - 1, -5};
        for (const int id : probe) {
            const auto expected = static_cast<std::size_t>(std::count(ids.begin(), ids.end(), id));
            EXPECT_EQ(idRows(tables.db, id).size(), expected) << c.records << " records, ID " << id;
        }
        if (c.records == 0) {
            const std::string file = readFile(dir / "t_ID.thn");
            EXPECT_EQ(le32At(file, 16), 2u) << "two slots";
            EXPECT_EQ(file.size(), 32u + 5 + 2 * 2) << "two empty entries, no overflow";
        }
    }
    TempDir dir;
    intTable(dir.path(), sequence(32767, [](int i) { return i; }));
    TtrTables tables(dir.path());
    EXPECT_EQ(failure([&] { tables.db.createIndex("t_ID", "t", {"ID"}, "size=small"); }).first,
              "indexThnTtr::indexThnTtr cannot force size=small, num of records (32767) exceeds "
              "THT_RECNO_MASK_SHORT in relation 't'");
}

// The options: "hash_coef" sizes the hash area, also when the text ends right after it; key
// columns must be integers that fit 64 bits together.
TEST(TtrHashedIndex, OptionsAndKeyColumns)
{
    TempDir dir;
    {
        TtrTables writer(dir.path());
        writer.db.createRelation(
            "ttr", "t", {ttrColumn("A", _longlong), ttrColumn("B", _int), ttrColumn("N", _wstring, 4)}, nullptr);
        insertRows(writer.db, "t", {"A", "B", "N"},
                   {atom(5LL, _longlong), atom(1, _int), atom(std::wstring(L"x")), atom(6LL, _longlong), atom(2, _int),
                    atom(std::wstring(L"y"))});
    }
    TtrTables tables(dir.path());
    const struct {
        std::string options;
        std::uint32_t slots;
    } sizes[] = {{"hash_coef=10", 23}, {"hash_coef", 2}, {"size=big,hash_coef=", 2}, {"hash_coef=2.5", 5}};
    for (const auto& size : sizes) {
        tables.db.createIndex("t_B", "t", {"B"}, size.options);
        EXPECT_EQ(le32At(readFile(dir / "t_B.thn"), 16), size.slots) << size.options;
        tables.db.dropIndex("t_B");
    }
    tables.db.createIndex("t_A", "t", {"A"}, "");
    EXPECT_EQ(selectAll(tables.db, "t", {"N"}, equalInt(argNode("t", "A"), constNode(6))),
              std::vector<atom>{atom(std::wstring(L"y"))});
    EXPECT_EQ(failure([&] {
                  tables.db.createIndex("t_x", "t", {"B", "A"}, "");
              }).first,
              "indexThnTtr::fillHeaders no more 64-bit space in a numeric index of relation 't'");
    EXPECT_EQ(failure([&] {
                  tables.db.createIndex("t_y", "t", {"B", "Z"}, "");
              }).first,
              "indexThnTtr::fillHeaders cannot find attribute 'Z' in relation 't'");
    EXPECT_EQ(failure([&] {
                  static_cast<relationTtr2*>(tables.db.rel("t"))->createIndex("t_z", {"B", "N"}, "");
              }).first,
              "indexThnTtr::fillHeaders attribute 'N' in relation 't' has no integral type");
}

// A compact index maps two key columns to data values built of two more columns; it gives the
// cursor no position, and a lookup needs the file kept open.
TEST(TtrHashedIndex, CompactIndexesAnswerWithoutTheTable)
{
    TempDir dir;
    {
        TtrTables writer(dir.path());
        writer.db.createRelation(
            "ttr", "c",
            {ttrColumn("K0", _int), ttrColumn("K1", _int), ttrColumn("ENTITY", _int), ttrColumn("MODEL", _int)},
            nullptr);
        std::vector<atom> rows;
        for (int i = 0; i < 50; ++i)
            rows.insert(rows.end(), {atom(i % 10, _int), atom(7, _int), atom(1000 + i, _int), atom(0x12345 + i, _int)});
        insertRows(writer.db, "c", {"K0", "K1", "ENTITY", "MODEL"}, rows);
    }
    TtrTables tables(dir.path());
    tables.db.createIndex("c_K0_K1", "c", {"K0", "K1"}, "compact=ENTITY+MODEL");
    ASSERT_TRUE(fs::exists(dir / "c_K0_K1.thd"));
    auto* table = static_cast<relationTtr2*>(tables.db.rel("c"));
    auto* index = static_cast<tie_engine::indexThnTtr*>(table->indexByName("c_K0_K1"));
    ASSERT_TRUE(index->compact());
    // Compact files are built, never loaded; names are registered once.
    const std::wstring thd = (dir / "c_K0_K1.thd").wstring();
    EXPECT_EQ(failure([&] { table->loadIndex("c_again", thd); }).first,
              "relationTtr2::loadIndex unsupported file extension file=" + (dir / "c_K0_K1.thd").string());
    EXPECT_EQ(failure([&] { table->loadIndex("c_K0_K1", thd); }).first,
              "relationTtr2::loadIndex index c_K0_K1 already exists");
    EXPECT_EQ(failure([&] { table->dropIndex("c_again"); }).first, "relationTtr2::dropIndex index c_again not found");

    const auto [message, log] = failure([&] { tie_engine::PositionData(*index, 3, 7); });
    EXPECT_EQ(message, "PositionData::PositionData index file '" + (dir / "c_K0_K1.thd").string() +
                           "' must be persistently open");
    EXPECT_TRUE(isThrowLine(log, "position_data", "tie_driver\\ttr\\index"));

    tables.db.rel("c")->frequentUse(true);
    std::vector<std::uint64_t> values;
    for (tie_engine::PositionData position(*index, 3, 7); position.current() != tie_engine::PositionData::kExhausted;
         position.next())
        values.push_back(position.current());
    tables.db.rel("c")->frequentUse(false);
    const std::uint64_t check = std::uint64_t((3 | (7 << 8)) & 0x7FFF) << 48;
    std::vector<std::uint64_t> expected;
    for (int i = 3; i < 50; i += 10)
        expected.push_back(check | std::uint64_t(0x2345 + i) << 32 | std::uint64_t(1000 + i));
    EXPECT_EQ(values, expected);
    // The cursor reads the table where the compact index gives it nothing.
    EXPECT_EQ(selectAll(tables.db, "c", {"ENTITY"}, columnIs("c", "K0", 4)).size(), 5u);

    EXPECT_EQ(failure([&] { tables.db.createIndex("c_x", "c", {"K0"}, "compact=ENTITY+MODEL"); }).first,
              "indexThnTtr::indexThnTtr compact needs two key columns and compact=ENTITY+MODEL or "
              "compact=UNILABEL+TYPE in relation 'c'");
}

// Index files whose fields lead outside the file, or that belong to another table, are refused
// with the index's own messages, never read beyond their end.
TEST_F(IndexedPlaces, DamagedIndexFilesAreRefused)
{
    const std::string thn = readFile(indexed / "places_ID.thn");
    const std::string thf = readFile(indexed / "places_NAME.thf");
    const std::string words = readFile(indexed / "places_NAME_words.thf");
    const std::uint32_t instance = le32At(thn, 4);
    const fs::path damaged = indexed / "damaged";
    const std::wstring path = damaged.wstring();
    const auto slotOf = [&](int id) { return static_cast<std::uint32_t>(id) % le32At(thn, 16); };
    // ID 74 appears several times: its slot holds a chain.
    const std::size_t entryAt = le32At(thn, 20) + 2 * slotOf(74);
    const std::size_t chainAt = le32At(thn, 24) + (static_cast<unsigned char>(thn[entryAt]) |
                                                   (static_cast<unsigned char>(thn[entryAt + 1]) << 8));
    ASSERT_LT(chainAt, thn.size());
    const std::string pathText = damaged.string();

    const auto lookup = [&](std::uint32_t expected) {
        tie_engine::indexThnTtr index("x", path, expected);
        TtrTables tables(plain.path());
        const equalInt term = columnIs("places", "ID", 74);
        const auto* table = static_cast<relationTtr2*>(tables.db.rel("places"));
        index.createIndexPos({&term}, table->attributes());
    };
    const struct {
        std::string what;
        std::string bytes;
        std::string message;
    } hashed[] = {
        {"short header", thn.substr(0, 20),
         "indexThnTtr::indexThnTtr cannot read header block from file '" + pathText + "'"},
        {"no magic", patched(thn, 0, le32(0x1234)),
         "indexThnTtr::indexThnTtr wrong magic number (file '" + pathText + "' format not recognised)"},
        {"another table", patched(thn, 4, le32(instance + 1)),
         "indexThnTtr::indexThnTtr wrong magic instance (file '" + pathText + "') ... indices mixing"},
        {"no slots", patched(thn, 16, le32(0)),
         "indexThnTtr::indexThnTtr cannot read header block from file '" + pathText + "'"},
        {"overflow area beyond the file", patched(thn, 24, le32(0x7FFFFF00)),
         "indexThnTtr::indexThnTtr cannot read header block from file '" + pathText + "'"},
        {"chain longer than the longest", patched(thn, chainAt, std::string("\xF0\x00", 2)),
         "PositionNumShort::PositionNumShort cannot read a value from index file"},
        {"truncated chain", thn.substr(0, chainAt + 4),
         "PositionNumShort::PositionNumShort cannot read a value from index file"},
    };
    for (const auto& c : hashed) {
        writeFile(damaged, c.bytes);
        const auto [message, log] = failure([&] { lookup(instance); });
        EXPECT_EQ(message, c.message) << c.what;
    }
    writeFile(damaged, patched(thn, 4, le32(instance + 1)));
    EXPECT_NO_THROW(lookup(0)) << "expected instance 0 takes any table's index";

    // Flexible index: the root's child array, and a chain behind it.
    const std::uint32_t rootOffset = le32At(thf, 26);
    const auto flexible = [&](const std::wstring& key, bool wordsIndex) {
        tie_engine::IndexFlexible index("x", path, instance);
        TtrTables tables(plain.path());
        const BeginLikeWstringNode begin(column("NAME"), constNode(key));
        const WordsBeginWstringNode word(column("NAME"), constNode(key));
        const auto* table = static_cast<relationTtr2*>(tables.db.rel("places"));
        index.createIndexPos({wordsIndex ? static_cast<const node*>(&word) : &begin}, table->attributes());
    };
    const std::size_t firstChild = 39 + rootOffset;
    const struct {
        std::string what;
        std::string bytes;
        bool words;
        std::wstring after; // what the key has after the root's first child's byte
        std::string message;
    } flexibles[] = {
        {"another table", patched(thf, 4, le32(instance + 1)), false, L"",
         "IndexFlexible::IndexFlexible wrong magic instance (file '" + pathText + "') ... indices mixing"},
        {"chain area beyond the file", patched(thf, 21, le32(0x7FFFFF00)), false, L"",
         "IndexFlexible::IndexFlexible cannot read header block from file '" + pathText + "'"},
        {"root array beyond the nodes", patched(thf, 26, le32(0x7FFF0000)), false, L"",
         "IndexFlexible::IndexFlexible cannot read node block from file '" + pathText + "'"},
        {"child array beyond the nodes", patched(thf, firstChild + 1, le32(0x7FFF0000) + std::string(1, '\x05')), false,
         L"QQ", "IndexFlexible::IndexFlexible cannot read node block from file '" + pathText + "'"},
        {"chain beyond the file", patched(thf, firstChild + 10, le32(0x10000000)), false, L"",
         "PositionFlexibleChain::PositionFlexibleChain cannot seek file '" + pathText + "'"},
        {"range chain beyond the file", patched(words, 39 + le32At(words, 26) + 10, le32(0x10000000)), true, L"",
         "PositionFlexibleChainOfRanges::PositionFlexibleChainOfRanges cannot seek file '" + pathText + "'"},
    };
    for (const auto& c : flexibles) {
        writeFile(damaged, c.bytes);
        // The root's first child has the smallest key byte: a letter or digit of the names.
        const std::string& good = c.words ? words : thf;
        const std::wstring key = std::wstring(1, static_cast<wchar_t>(good[39 + le32At(good, 26)])) + c.after;
        const auto [message, log] = failure([&] { flexible(key, c.words); });
        EXPECT_EQ(message, c.message) << c.what;
    }
    writeFile(damaged, thf);
    EXPECT_EQ(failure([&] { tie_engine::IndexFlexible("x", path, 0); }).first,
              "IndexFlexible::IndexFlexible wrong magic instance (file '" + pathText + "') ... indices mixing")
        << "a flexible index takes no instance as any";
}

// An item of the trie gets children only when it covers more records than the split threshold
// (16 by default): its count of children lies at byte 5 of the item in the root's child array.
TEST(TtrFlexibleIndex, ItemsSplitAboveTheThreshold)
{
    for (const int shared : {16, 17}) {
        TempDir dir;
        {
            TtrTables writer(dir.path());
            writer.db.createRelation("ttr", "t", {ttrColumn("NAME", _wstring, 8)}, nullptr);
            std::vector<atom> rows;
            for (int i = 0; i < shared; ++i)
                rows.emplace_back(std::wstring(L"A") + static_cast<wchar_t>(L'A' + i));
            rows.emplace_back(std::wstring(L"B"));
            insertRows(writer.db, "t", {"NAME"}, rows);
            writer.db.createIndex("t_NAME", "t", {"NAME"}, "");
        }
        const std::string file = readFile(dir / "t_NAME.thf");
        ASSERT_EQ(static_cast<unsigned char>(file[30]), 2u) << "root children A and B";
        const std::size_t first = 39 + le32At(file, 26);
        EXPECT_EQ(file[first], 'A');
        EXPECT_EQ(static_cast<unsigned char>(file[first + 5]), shared > 16 ? shared : 0) << shared << " records";
        TtrTables tables(dir.path());
        const BeginLikeWstringNode begins(argNode("t", "NAME"), constNode(std::wstring(L"ac")));
        EXPECT_EQ(selectAll(tables.db, "t", {"NAME"}, begins), std::vector<atom>{atom(std::wstring(L"AC"))});
    }
}

// Index files are named after their columns: a column name that would lead out of the table's
// folder builds no index anywhere.
TEST(TtrIndexes, ColumnNamesCannotLeadAnIndexFileOutOfItsFolder)
{
    TempDir dir;
    const fs::path folder = dir / "tables";
    fs::create_directories(folder);
    {
        TtrTables writer(folder);
        writer.db.createRelation("ttr", "t", {ttrColumn("ID", _int), ttrColumn("x/../../up", _int)}, nullptr);
        insertRows(writer.db, "t", {"ID", "x/../../up"}, {atom(1, _int), atom(2, _int)});
    }
    TtrTables tables(folder);
    EXPECT_EQ(failure([&] {
                  tables.db.createIndex("t_up", "t", {"ID", "x/../../up"}, "");
              }).first,
              "relationTtr2::createIndex column name 'x/../../up' cannot name an index file");
    EXPECT_FALSE(tables.db.indexExists("t_up"));
    EXPECT_FALSE(fs::exists(dir / "up.thn"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "the table alone";
}

// Dropping a relation forgets its index names; dropping the index afterwards reports it unknown.
TEST(TtrIndexes, DroppingARelationForgetsItsIndexNames)
{
    TempDir dir;
    intTable(dir.path(), {1, 2, 3});
    TtrTables tables(dir.path());
    tables.db.createIndex("t_ID", "t", {"ID"}, "");
    ASSERT_TRUE(tables.db.indexExists("t_ID"));
    EXPECT_NE(tables.db.rel("t")->specInfo().find("THN specific info for name=t_ID\n filename="), std::string::npos);
    tables.db.dropRelation("t");
    EXPECT_FALSE(tables.db.indexExists("t_ID"));
    EXPECT_EQ(failure([&] { tables.db.dropIndex("t_ID"); }).first,
              "base::createIndex index name='t_ID' does not exist");
}

} // namespace
