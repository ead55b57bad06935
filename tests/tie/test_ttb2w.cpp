/*
 * Tests the "ttb2w" driver, which keeps each relation in one table file with fixed-size records.
 * Most tests create a table through the database object, run queries over it, and then look at the
 * bytes on disk or open the folder again with a second holder. They cover the layout, refused
 * values, deletion, locking, damaged files and saves that fail or are killed. The last test takes
 * one query sequence through this driver and the memory driver alike.
 */
#include "query_fixture.h"
#include "throw_check.h"

#include "tests/common/disk_faults.h"
#include "tests/common/log_capture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_support.h"
#include "tie_base/base.h"
#include "tie_base/query.h"
#include "tie_driver/mem1/driver_mem1.h"
#include "tie_driver/ttw/driver_ttb2w.h"
#include "tie_driver/ttw/relation_ttb2w.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace tie;
using namespace tie_test;
using orbisk::test::le32;
using orbisk::test::patched;
using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using tie_engine::driverTtb2W;
using tie_engine::relationTtb2W;

namespace {

// The text must not be longer than the field. Otherwise the unsigned subtraction wraps round and
// the string constructor throws.
std::string padded(const std::string& text, std::size_t bytes) { return text + std::string(bytes - text.size(), '\0'); }

// Builds one column description of 183 bytes: 4 for the type, 1 for the not-null flag, 4 for the
// size, 4 for the offset, 128 for the name and 42 for the coding. The size includes the marker
// byte of a nullable column.
std::string columnHeader(aType type, bool notNull, std::uint32_t size, std::uint32_t offset, const std::string& name,
                         const std::string& coding)
{
    return le32(type) + std::string(1, notNull ? '\1' : '\0') + le32(size) + le32(offset) + padded(name, 128) +
           padded(coding, 42);
}

// A null keeps the type of its column, so the expected values name that type too.
atom nullOf(aType type)
{
    atom null;
    null.setNull(type);
    return null;
}

std::string doubleBytes(double value)
{
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// The length counts characters of the column's own kind, including the terminating zero: 10 makes
// a _string column of 10 bytes, and 3 makes a _wstring column of 6.
attrInfo textColumn(const std::string& name, aType type, std::uint32_t length, bool notNull = false)
{
    attrInfo column(name, type);
    column.setLength(length);
    column.setNotNull(notNull);
    return column;
}

// A database object with a "ttb2w" driver over a temporary folder (with discovery when asked).
class Tables {
public:
    explicit Tables(const std::filesystem::path& folder, bool discover = false) : driver(folder.wstring(), discover)
    {
        db.registerDriver(&driver);
    }
    // The database object holds a pointer to the driver. Members are destroyed in reverse order,
    // the driver first, so it has to be unregistered here while both still exist.
    ~Tables() { db.unRegisterDriver(&driver); }

    base db;
    driverTtb2W driver;
};

// Nullable _int ID (default 7), not-null _double W, nullable _string(10) S coded "cp1250".
std::vector<attrInfo> threeColumns()
{
    attrInfo id("ID", _int);
    id.setDefVal(atom(7, _int));
    attrInfo w("W", _double);
    w.setNotNull(true);
    attrInfo s = textColumn("S", _string, 10);
    s.setCoding("cp1250");
    return {id, w, s};
}

TEST(Ttb2w, TheFileHasTheLayoutOfATable)
{
    TempDir dir;
    {
        Tables tables(dir.path());
        tie_engine::relation* made = tables.db.createRelation("ttb2w", "MyTable", threeColumns(), nullptr);
        EXPECT_EQ(made->name(), "MyTable");
        // The record has 25 bytes: 1 for the record's own flag, 5 for ID with its marker, 8 for W,
        // which is not null and has no marker, and 11 for S. Records start at 569, after the
        // 20-byte header and three descriptions of 183 bytes.
        EXPECT_NE(made->specInfo().find("rec_size=25rec_offset=569"), std::string::npos) << made->specInfo();
        insertRows(tables.db, "MyTable", {"ID", "W", "S"}, {nullOf(_int), atom(2.5, _double), atom(std::string("abc"))});
    }
    // Five 32-bit numbers: the magic number, the count of live records, the count of columns, the
    // record size and the offset of the first record. The count is 1 although two records follow,
    // because the defaults record is not counted.
    const std::string header = le32(0x42421521) + le32(1) + le32(3) + le32(25) + le32(20 + 183 * 3);
    const std::string columns = columnHeader(_int, false, 5, 1, "ID", "") + columnHeader(_double, true, 8, 6, "W", "") +
                                columnHeader(_string, false, 11, 14, "S", "cp1250");
    // The defaults record has the shape of any other, but its leading flag is 0 where a live
    // record has 1. ID carries its default 7 behind a value marker, W is zeros, and S has the null
    // marker because no default was set.
    const std::string defaults =
        std::string(1, '\0') + "\x88" + le32(7) + std::string(8, '\0') + "\xAA" + std::string(10, '\0');
    // The null ID is its marker alone: the default's bytes stay behind it.
    const std::string record = std::string(1, '\1') + "\xAA" + le32(7) + doubleBytes(2.5) + "\x88" + padded("abc", 10);
    EXPECT_EQ(readFile(dir / "mytable.ttw"), header + columns + defaults + record);
    // A single entry in the folder shows that no temporary file was left beside the table.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

    // Opened again, the table is known under its file name in lower case, with its columns.
    Tables found(dir.path(), true);
    tie_engine::relation* table = found.db.rel("mytable");
    ASSERT_NE(table, nullptr);
    // Lookup is case-sensitive, so the name used at creation no longer finds the table once it is
    // known by its file name.
    EXPECT_EQ(found.db.rel("MyTable"), nullptr);
    const std::vector<attrInfo>& attrs = table->attributes();
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0].defVal(), atom(7, _int));
    EXPECT_TRUE(attrs[1].notNull());
    // The length excludes the marker byte: 10 here, against 11 in the column description.
    EXPECT_EQ(attrs[2].length(), 10u);
    EXPECT_EQ(attrs[2].coding(), "cp1250");
    EXPECT_TRUE(attrs[2].defVal().isNull());
    EXPECT_EQ(selectAll(found.db, "mytable", {"ID", "W", "S"}),
              (std::vector<atom>{nullOf(_int), atom(2.5, _double), atom(std::string("abc"))}));
}

TEST(Ttb2w, ValuesComeBackAsTheyWereStored)
{
    TempDir dir;
    const std::vector<attrInfo> kinds = {
        attrInfo("I", _int), attrInfo("U", _uint), attrInfo("L", _longlong), attrInfo("D", _double),
        textColumn("S", _string, 16), textColumn("WS", _wstring, 6), attrInfo("N", _int),
    };
    // The same seven kinds follow again as not-null columns, with _nn added to keep the names
    // distinct. The first seven values below go to the nullable columns, ending with a null, and
    // the last seven fill the not-null ones.
    std::vector<attrInfo> notNull = kinds;
    for (attrInfo& column : notNull) {
        column.setName(column.name() + "_nn");
        column.setNotNull(true);
    }
    std::vector<attrInfo> all = kinds;
    all.insert(all.end(), notNull.begin(), notNull.end());
    std::vector<std::string> names;
    for (const attrInfo& column : all)
        names.push_back(column.name());
    // 170 is the null marker's byte: a not-null column holding it is no null.
    const std::vector<atom> values = {
        atom(-5, _int), atom(static_cast<int>(0xFFFFFFF0u), _uint), atom(-(1LL << 40), _longlong),
        atom(-0.125, _double), atom(std::string("PlzeÅ sever")), atom(std::wstring(L"a😀b")),
        nullOf(_int), atom(170, _int), atom(170, _uint), atom(170LL, _longlong), atom(170.0, _double),
        atom(std::string("ª")), atom(std::wstring(L"ªª")), atom(170, _int),
    };
    {
        Tables tables(dir.path());
        tables.db.createRelation("ttb2w", "kinds", all, nullptr);
        insertRows(tables.db, "kinds", names, values);
    }
    // A second holder that discovers the folder has to take the values from the file, not from
    // anything the first one kept in memory.
    Tables found(dir.path(), true);
    EXPECT_EQ(selectAll(found.db, "kinds", names), values);
}

TEST(Ttb2w, RefusedValuesLeaveTheFileUnchanged)
{
    TempDir dir;
    {
        Tables tables(dir.path());
        tables.db.createRelation("ttb2w", "t", threeColumns(), nullptr);
        insertRows(tables.db, "t", {"W", "S"}, {atom(1.0, _double), atom(std::string("one"))});
    }
    const std::string before = readFile(dir / "t.ttw");
    Tables tables(dir.path(), true);
    // Three units make 6 bytes, room for two units of text and the zero. The emoji takes two
    // UTF-16 units, so "a😀" needs three and is refused, while "ab" fits at the end of this test.
    attrInfo wide = textColumn("WS", _wstring, 3);
    tables.db.createRelation("ttb2w", "w", {wide}, nullptr);
    struct Case {
        std::string relation;
        std::vector<std::string> columns;
        std::vector<atom> row;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"t", {"W"}, {nullOf(_double)}, "relationTtb2W::storeValue cannot store null value into NOT NULL column"},
        // Ten bytes of value hold nine bytes of text and the terminating zero.
        {"t", {"W", "S"}, {atom(1.0, _double), atom(std::string("0123456789"))},
         "relationTtb2W::storeValue text of 10 bytes does not fit a column of 10 bytes"},
        {"t", {"W", "S"}, {atom(1.0, _double), atom(std::wstring(L"abc"))},
         "relationTtb2W::storeValue cannot store a _wstring value into a _string column"},
        {"w", {"WS"}, {atom(std::wstring(L"a😀"))},
         "relationTtb2W::storeValue text of 3 UTF-16 units does not fit a column of 6 bytes"},
    };
    for (const Case& c : cases) {
        // The query opens without complaint and the refusal comes from input(). Each case has its
        // own query, destroyed at the end of the round, so that its write lock does not block the
        // next one.
        query q(&tables.db, oneRelation(_insert, relItem(c.relation), {}, c.columns, trueNode()));
        ASSERT_TRUE(q.exec());
        const auto [message, log] = failure([&] { q.input(c.row); });
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(isThrowLine(log, "relation_ttb2w", "tie_driver\\ttw"));
    }
    // In the two-column cases W was acceptable and only S was refused. The comparison shows that
    // such a half-stored row never reaches the file.
    EXPECT_EQ(readFile(dir / "t.ttw"), before);
    insertRows(tables.db, "w", {"WS"}, {atom(std::wstring(L"ab"))});
    EXPECT_EQ(selectAll(tables.db, "w", {"WS"}), std::vector<atom>{atom(std::wstring(L"ab"))});
}

TEST(Ttb2w, DeletingMovesToTheNextLiveMatchAndCountsDown)
{
    TempDir dir;
    Tables tables(dir.path());
    tables.db.createRelation("ttb2w", "t", {attrInfo("ID", _int), attrInfo("K", _int)}, nullptr);
    EXPECT_TRUE(selectAll(tables.db, "t", {"ID"}).empty()) << "the defaults record is no record";
    // Values are given flat, two per row: records 1, 3 and 4 have K = 1, and record 2 has K = 0.
    insertRows(tables.db, "t", {"ID", "K"},
               {atom(1, _int), atom(1, _int), atom(2, _int), atom(0, _int), atom(3, _int), atom(1, _int),
                atom(4, _int), atom(1, _int)});
    // Reads the live-record count, bytes 4 to 7 of the header, from the disk on each call, so it
    // shows what has been written and not what the driver remembers.
    const auto count = [&] { return readFile(dir / "t.ttw").substr(4, 4); };
    EXPECT_EQ(count(), le32(4));

    // A delete with outputs removes a record when the cursor moves on from it, so the caller can
    // still read it first.
    query q(&tables.db, oneRelation(_delete, relItem("t"), {"ID"}, {}, columnIs("t", "K", 1)));
    ASSERT_TRUE(q.exec());
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.output()[0].getInt(), 1);
    ASSERT_TRUE(q.fetch()); // deletes 1, skips 2
    EXPECT_EQ(q.output()[0].getInt(), 3);
    // Record 3 is the current one but has not been passed, so freeing the query leaves it in
    // place. Only record 1 is gone and the count drops from 4 to 3.
    q.free(true, true);
    EXPECT_EQ(count(), le32(3));
    EXPECT_EQ(selectAll(tables.db, "t", {"ID"}), (std::vector<atom>{atom(2, _int), atom(3, _int), atom(4, _int)}));

    query update(&tables.db, oneRelation(_update, relItem("t"), {}, {"K"}, columnIs("t", "K", 1)));
    update.exec();
    // One input row is applied to every record that matches, here 3 and 4.
    update.input({atom(5, _int)});
    update.free(true, true);
    EXPECT_EQ(selectAll(tables.db, "t", {"ID"}, columnIs("t", "K", 5)), (std::vector<atom>{atom(3, _int), atom(4, _int)}));
    query all(&tables.db, oneRelation(_delete, relItem("t"), {}, {}, trueNode()));
    // Without outputs there is nothing to hand back between records: exec() deletes them all
    // itself and returns false, as no row is left to fetch.
    EXPECT_FALSE(all.exec());
    all.free(true, true);
    EXPECT_EQ(count(), le32(0));
}

TEST(Ttb2w, OneWriterOrSeveralReaders)
{
    TempDir dir;
    Tables tables(dir.path());
    tables.db.createRelation("ttb2w", "t", {attrInfo("ID", _int)}, nullptr);
    insertRows(tables.db, "t", {"ID"}, {atom(1, _int), atom(2, _int)});

    // The write scheme also has an output, so its exec() stops at the first record and keeps the
    // lock instead of running to the end.
    const scheme read = oneRelation(_select, relItem("t"), {"ID"}, {}, trueNode());
    const scheme write = oneRelation(_update, relItem("t"), {"ID"}, {"ID"}, trueNode());
    {
        // Two readers share the table, but a writer is turned away while they live. The refused
        // query stays _initialised. The end of the block destroys the readers and so releases
        // their locks.
        query first(&tables.db, read);
        query second(&tables.db, read);
        ASSERT_TRUE(first.exec());
        ASSERT_TRUE(second.exec());
        query writer(&tables.db, write);
        EXPECT_EQ(failure([&] { writer.exec(); }).first,
                  "relationTtb2W::createCursor cannot open relation for write (locked by previous query)");
        EXPECT_EQ(writer.state(), _initialised);
    }
    query writer(&tables.db, write);
    ASSERT_TRUE(writer.exec());
    query second(&tables.db, write);
    // With a writer active, a second writer and a reader are both refused, each with its own
    // message.
    const auto [message, log] = failure([&] { second.exec(); });
    EXPECT_EQ(message, "relationTtb2W::createCursor cannot open relation for write (locked by previous query)");
    EXPECT_TRUE(isThrowLine(log, "relation_ttb2w", "tie_driver\\ttw"));
    query reader(&tables.db, read);
    EXPECT_EQ(failure([&] { reader.exec(); }).first,
              "relationTtb2W::createCursor cannot open relation for read (locked by previous write query)");

    // Another holder of the same file, as another process would be, is kept out by the file lock.
    Tables other(dir.path(), true);
    query otherWriter(&other.db, write);
    EXPECT_EQ(failure([&] { otherWriter.exec(); }).first,
              "relationTtb2W::createCursor cannot open relation for write (locked by previous query)");
    query otherReader(&other.db, read);
    EXPECT_EQ(failure([&] { otherReader.exec(); }).first,
              "relationTtb2W::createCursor cannot open relation for read (locked by previous write query)");
    // The reader that was refused a moment ago can simply be run again once the writer is freed.
    // No input was given, so the values are unchanged.
    writer.free(true, true);
    ASSERT_TRUE(otherReader.exec());
    EXPECT_EQ(otherReader.fetchArray(), (std::vector<atom>{atom(1, _int), atom(2, _int)}));
}

// A reading query run again keeps its cursor, its file and its shared lock: its next walks read
// nothing from the disk, and no writer, of this holder or another, changes the file under it until
// the query is freed; the next run then sees the whole write.
TEST(Ttb2w, AReaderRunAgainKeepsItsLockAndReadsNothingAnew)
{
    TempDir dir;
    Tables tables(dir.path());
    tables.db.createRelation("ttb2w", "t", {attrInfo("ID", _int), attrInfo("K", _int)}, nullptr);
    insertRows(tables.db, "t", {"ID", "K"}, {atom(1, _int), atom(10, _int), atom(2, _int), atom(20, _int)});
    query byId(&tables.db, oneRelation(_select, relItem("t"), {"K"}, {}, columnIsParameter("t", "ID", "id")));
    // Sets the parameter and runs the same query again without freeing it first. The result -1
    // means that no record has this ID.
    const auto kOf = [&byId](int id) {
        byId.parameter("id", atom(id, _int));
        return byId.exec() && byId.fetch() ? byId.output()[0].getInt() : -1;
    };
    // This first run has to come before the disk faults below, since it is the one that opens and
    // reads the file.
    ASSERT_EQ(kOf(1), 10);
    {
        // From here to the end of the block, opening and reading in this folder fail with an I/O
        // error, so the answers can only come from what the query still holds. That includes the
        // miss for ID 3, which walks all the records.
        DiskFaults disk(dir.path().string());
        disk.readError = EIO;
        disk.openError = EIO;
        EXPECT_EQ(kOf(2), 20);
        EXPECT_EQ(kOf(3), -1);
        EXPECT_EQ(kOf(1), 10);
    }
    const scheme insert = oneRelation(_insert, relItem("t"), {}, {"ID", "K"}, trueNode());
    Tables other(dir.path(), true);
    for (base* db : {&tables.db, &other.db}) {
        query writer(db, insert);
        EXPECT_EQ(failure([&] { writer.exec(); }).first,
                  "relationTtb2W::createCursor cannot open relation for write (locked by previous query)");
    }
    byId.free(true, true);
    {
        // The writer has its own block because its exclusive lock must be gone before byId opens
        // the table again.
        query writer(&other.db, insert);
        ASSERT_TRUE(writer.exec());
        writer.input({atom(3, _int), atom(30, _int)});
    }
    // After free(true, true) the query can run again with a new parameter. It opens the file anew
    // and finds the record that the other holder added.
    EXPECT_EQ(kOf(3), 30);
    EXPECT_EQ(kOf(2), 20);
}

// A file is opened as a table only when its header describes one.
TEST(Ttb2w, DamagedFilesAreRefusedAndDiscoverySkipsThem)
{
    TempDir dir;
    {
        Tables tables(dir.path());
        tables.db.createRelation("ttb2w", "good", threeColumns(), nullptr);
        insertRows(tables.db, "good", {"W"}, {atom(1.0, _double)});
    }
    const std::string good = readFile(dir / "good.ttw");
    // Start of the second column's description, that of W. Within a description the size is at
    // byte 5, after the type and the flag, and the offset at byte 9.
    const std::size_t column1 = 20 + 183;
    // Each case damages one thing in a sound file. The columns fill exactly 25 bytes, so a record
    // size of 26 is refused as well as 0. S starts at 14, so a size of 12 would end at 26, beyond
    // the record. The last case cuts the defaults record after 10 of its 25 bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {good.substr(0, 12), "short header"},
        {patched(good, 0, le32(0x42421522)), "wrong magic number"},
        {patched(good, 8, le32(0x01000000)), "column headers"},
        {patched(good, 12, le32(0)), "record size"},
        {patched(good, 12, le32(26)), "record size"},
        {patched(good, column1 + 5, le32(9)), "column layout"},       // a double of 9 bytes
        {patched(good, column1 + 9, le32(7)), "column layout"},       // overlapping the first column
        {patched(good, 20 + 183 * 2 + 5, le32(12)), "column layout"}, // beyond the record
        {good.substr(0, 569 + 10), "short defaults record"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::filesystem::path path = dir / ("bad" + std::to_string(i) + ".ttw");
        writeFile(path, cases[i].first);
        // Without discovery the driver opens just the path it is given, and the refusal reaches
        // the caller as an exception that names the file and the reason.
        driverTtb2W alone(dir.path().wstring());
        const std::string expected = "relationTtb2W::relationTtb2W file '" + path.string() + "' is not a table (" +
                                     cases[i].second + ")";
        EXPECT_EQ(failure([&] { alone.createRelation(path.wstring()); }).first, expected);
    }
    LogCapture capture;
    // All nine bad files now lie beside the good one. Discovery logs what it skips and carries on,
    // so one damaged file does not hide the others.
    Tables found(dir.path(), true);
    EXPECT_NE(found.db.rel("good"), nullptr);
    EXPECT_EQ(found.db.rel("bad0"), nullptr);
    EXPECT_NE(capture.text().find("driverTtb2W::setup skips table file"), std::string::npos);
}

TEST(Ttb2w, CreationRefusesWhatCannotBeAFixedTable)
{
    TempDir dir;
    Tables tables(dir.path());
    // A length of 0 means text of any length, which has no place in records of fixed size.
    EXPECT_EQ(failure([&] { tables.db.createRelation("ttb2w", "t", {textColumn("S", _string, 0)}, nullptr); }).first,
              "relationTtb2W::relationTtb2W variable length size for column 'S' not supported (in relation t)");
    // The relation's name becomes the file's name, so separators, ".." and the empty name are
    // refused before they can lead outside the folder.
    for (const std::string name : {"../escape", "a/b", "..", ""}) {
        EXPECT_EQ(failure([&] { tables.db.createRelation("ttb2w", name, {attrInfo("I", _int)}, nullptr); }).first,
                  "relationTtb2W::relationTtb2W relation name '" + name + "' cannot name a table file");
    }
    // The refused creation above left nothing behind under the name t, so the same name can be
    // used now.
    tables.db.createRelation("ttb2w", "t", {attrInfo("I", _int)}, nullptr);
    EXPECT_EQ(failure([&] { tables.driver.createRelation("t", {attrInfo("I", _int)}, nullptr); }).first,
              "driverTtb2W::createRelation relation t already exists.");
    tables.driver.dropRelation("t");
    EXPECT_TRUE(std::filesystem::exists(dir / "t.ttw")) << "dropping forgets the relation, the file stays";
    // Opening by path brings the dropped table back from its file. A second attempt is refused by
    // file name, where creating by name is refused by relation name.
    tables.driver.createRelation((dir / "t.ttw").wstring());
    EXPECT_EQ(failure([&] { tables.driver.createRelation((dir / "t.ttw").wstring()); }).first,
              "driverTtb2W::createRelation relation filename " + (dir / "t.ttw").string() + " already exists.");
}

// Saving a table again replaces the previous file only once the new one is complete.
TEST(Ttb2w, ASaveNeverDestroysThePreviousFile)
{
    TempDir dir;
    {
        Tables tables(dir.path());
        tables.db.createRelation("ttb2w", "profile", {attrInfo("ID", _int)}, nullptr);
        insertRows(tables.db, "profile", {"ID"}, {atom(1, _int), atom(2, _int)});
    }
    const std::string first = readFile(dir / "profile.ttw");
    {
        Tables tables(dir.path());
        // Creating a relation whose file already exists starts a new file and leaves the old one
        // in place until the save is complete.
        tables.db.createRelation("ttb2w", "profile", {attrInfo("ID", _int)}, nullptr);
        query q(&tables.db, oneRelation(_insert, relItem("profile"), {}, {"ID"}, trueNode()));
        ASSERT_TRUE(q.exec());
        q.input({atom(3, _int)});
        EXPECT_EQ(readFile(dir / "profile.ttw"), first) << "still the previous save while writing";
        DiskFaults full("profile_ttw");
        // A budget of 0 makes the next write fail, so the save breaks off after its first row, as
        // on a full disk.
        full.writeBudget = 0;
        EXPECT_EQ(failure([&] { q.input({atom(4, _int)}); }).first, "cursorTtb2W::appendRecord cannot write file");
    }
    // With the failed holder gone, the earlier file is byte for byte what it was.
    EXPECT_EQ(readFile(dir / "profile.ttw"), first);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << "the unfinished file is gone";
    {
        Tables tables(dir.path());
        tables.db.createRelation("ttb2w", "profile", {attrInfo("ID", _int)}, nullptr);
        insertRows(tables.db, "profile", {"ID"}, {atom(5, _int)});
        // The completed save replaces the contents instead of adding to them: 1 and 2 are gone and
        // only 5 remains, in this holder and after opening the folder again.
        EXPECT_EQ(selectAll(tables.db, "profile", {"ID"}), std::vector<atom>{atom(5, _int)});
    }
    Tables found(dir.path(), true);
    EXPECT_EQ(selectAll(found.db, "profile", {"ID"}), std::vector<atom>{atom(5, _int)});
}

// Saves killed midway (writing, flushing or renaming the new table) leave their new file beside
// the table; the next save removes what killed ones left but never the file of a save in progress,
// and the table holds what the last whole save wrote.
TEST(Ttb2w, ASaveKilledMidwayLeavesNoTemporaryOnceTheNextSaveHasRun)
{
    TempDir dir;
    // One whole save of two rows. The holder is local, so the save is over when the lambda
    // returns.
    const auto save = [&dir](int value) {
        Tables tables(dir.path());
        tables.db.createRelation("ttb2w", "profile", {attrInfo("ID", _int)}, nullptr);
        insertRows(tables.db, "profile", {"ID"}, {atom(value, _int), atom(value + 1, _int)});
    };
    // A directory is listed in no particular order, so the checks compare either the number of
    // names or a list of just one.
    const auto entries = [&dir] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    };
    save(1);
    // Thirty rounds go through the three moments in turn, ten times each, so leftovers of one kind
    // meet the clean-up of a save killed at another.
    for (int kill = 0; kill < 30; ++kill) {
        const auto moment = static_cast<KillingDisk::Moment>(kill % 3);
        const pid_t child = ::fork();
        // The child is meant to die by a signal inside save(). If it survives, _exit ends it
        // without running destructors, which would otherwise remove the folder the parent still
        // uses.
        if (child == 0) {
            KillingDisk disk("profile_ttw", moment);
            save(100);
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A normal exit means the kill never happened, and the round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before the moment " << moment;
        // One leftover: this save's, the earlier ones' having gone with it.
        EXPECT_EQ(entries().size(), 2u) << kill << ": " << ::testing::PrintToString(entries());
    }
    {
        // A save in progress keeps its new file through another's clean-up.
        Tables tables(dir.path());
        // The new file exists from creation on, before any row is inserted. The save of 5 in
        // between clears the last killed leftover but not this file, so two entries remain: the
        // table and the save still open.
        tables.db.createRelation("ttb2w", "profile", {attrInfo("ID", _int)}, nullptr);
        save(5);
        EXPECT_EQ(entries().size(), 2u) << ::testing::PrintToString(entries());
        // This insert completes the save that was begun first. It lands last, so its single row
        // replaces the 5 and 6 written in the meantime.
        insertRows(tables.db, "profile", {"ID"}, {atom(-1, _int)});
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"profile.ttw"});
    Tables found(dir.path(), true);
    EXPECT_EQ(selectAll(found.db, "profile", {"ID"}), std::vector<atom>{atom(-1, _int)});
}

// The whole way of a query, the same over a memory table and a writable table.
class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, CreateInsertSelectUpdateDelete)
{
    TempDir dir;
    // The database object is declared before the drivers and outlives them, so both are
    // unregistered by hand at the end of the test.
    base db;
    tie_engine::driverMem1 mem;
    driverTtb2W ttw(dir.path().wstring());
    db.registerDriver(&mem);
    db.registerDriver(&ttw);
    db.createRelation(GetParam(), "poi", {attrInfo("UNID", _int), textColumn("NAME", _wstring, 16)}, nullptr);
    {
        // The query's state moves from _initialised through _executed to _fetching as it is run
        // and given its first row. The block then ends it, which frees the table for the reader
        // below.
        query insert(&db, oneRelation(_insert, relItem("poi"), {}, {"UNID", "NAME"}, trueNode()));
        EXPECT_EQ(insert.state(), _initialised);
        EXPECT_TRUE(insert.exec());
        EXPECT_EQ(insert.state(), _executed);
        insert.input({atom(1, _int), atom(std::wstring(L"Brno"))});
        EXPECT_EQ(insert.state(), _fetching);
        // The flat list is cut into rows by the number of input columns, here two rows of two
        // values.
        insert.inputArray({atom(2, _int), atom(std::wstring(L"Praha")), atom(3, _int), atom(std::wstring(L"Jihlava"))});
    }
    query byId(&db, oneRelation(_select, relItem("poi"), {"NAME"}, {}, columnIsParameter("poi", "UNID", "UNID")));
    // Runs the prepared query for one id and expects at most one match. When nothing matches,
    // exec() itself returns false and "-" is returned. Otherwise the second fetch() must fail and
    // leave the query _finished.
    const auto nameOf = [&byId](int id) {
        byId.parameter("UNID", atom(id, _int));
        if (!byId.exec())
            return std::wstring(L"-");
        EXPECT_EQ(byId.state(), _executed);
        EXPECT_TRUE(byId.fetch());
        const std::wstring name = byId.output()[0].getWstring();
        EXPECT_FALSE(byId.fetch());
        EXPECT_EQ(byId.state(), _finished);
        return name;
    };
    EXPECT_EQ(nameOf(2), L"Praha");
    EXPECT_EQ(nameOf(3), L"Jihlava");
    // Gives up the reader's lock, without which the update below would be refused on the writable
    // table. The plan is kept, so nameOf() can run the same query again afterwards.
    byId.free(true, true);
    {
        // A parameter without a value is no column either.
        query unset(&db, oneRelation(_select, relItem("poi"), {"NAME"}, {}, columnIsParameter("poi", "UNID", "UNID")));
        EXPECT_EQ(failure([&] { unset.exec(); }).first,
                  "argNode::eval cannot evaluate undefined reference 'UNID' (missing attribute from relation?)");
    }
    {
        query rename(&db, oneRelation(_update, relItem("poi"), {}, {"NAME"}, columnIs("poi", "UNID", 2)));
        rename.exec();
        rename.input({atom(std::wstring(L"Praha 1"))});
    }
    EXPECT_EQ(nameOf(2), L"Praha 1");
    byId.free(true, true);
    {
        query remove(&db, oneRelation(_delete, relItem("poi"), {}, {}, columnIs("poi", "UNID", 1)));
        // A delete without outputs finishes inside exec(), so it returns false although it did its
        // work.
        EXPECT_FALSE(remove.exec());
        EXPECT_EQ(remove.state(), _finished);
    }
    // The deleted record is no longer found, and a run without a match also ends as _finished. The
    // query still has to be freed before the table is read and taken down.
    EXPECT_EQ(nameOf(1), L"-");
    EXPECT_EQ(byId.state(), _finished);
    byId.free(true, true);
    EXPECT_EQ(selectAll(db, "poi", {"UNID"}), (std::vector<atom>{atom(2, _int), atom(3, _int)}));
    // The plan holds descriptions of the relation: it goes before the relation does.
    byId.free(true, false);
    db.unRegisterDriver(&ttw);
    db.unRegisterDriver(&mem);
}

// The parameter is the driver name passed to createRelation(), so both drivers have to give the
// same answers and states.
INSTANTIATE_TEST_SUITE_P(Drivers, EndToEnd, ::testing::Values("mem1", "ttb2w"));

} // namespace
