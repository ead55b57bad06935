// Packed table files: what a query writes, what a fresh database reads back, the bytes of the
// file, and files that are damaged or cut short.

#include "query_fixture.h"
#include "throw_check.h"
#include "ttr_fixture.h"

#include "common/unicode.h"
#include "tests/support/test_support.h"
#include "tests/tools/tcb_writer.h"
#include "tie_base/query.h"
#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/ttr/relation_ttr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tie;
using namespace tie_test;
using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using tie_engine::relation;
using tie_engine::relationTtr2;

namespace {

using equalWstring = cmpNode<tie_engine::fncmpEqualWstring, _equalWstring>;

const std::vector<std::wstring> kNames = {
    L"Brno",  L"Praha",          L"Zürich", L"Ústí nad Labem", L"", L"Olomouc", L"České Budějovice",
    L"Plzeň", L"Hradec Králové", L"Jihlava"};

// Every kind of column a packed table stores: the implicit row number, the integers of every
// width, the double, fixed narrow and wide texts, two texts compressed with a code book and one
// variable text without a code book.
std::vector<attrInfo> everyKind()
{
    attrInfo row = ttrColumn("ROW", _uint);
    row.setUnique(true);
    attrInfo id = ttrColumn("I", _int);
    id.setVisible(true);
    id.setUserName(L"Identifier");
    return {row,
            id,
            ttrColumn("U", _uint),
            ttrColumn("S16", _short),
            ttrColumn("U16", _ushort),
            ttrColumn("C", _char),
            ttrColumn("UC", _uchar),
            ttrColumn("I24", _3char),
            ttrColumn("U24", _3uchar),
            ttrColumn("L", _longlong),
            ttrColumn("UL", _ulonglong),
            ttrColumn("D", _double),
            ttrColumn("FS", _string, 8),
            ttrColumn("FW", _wstring, 6),
            ttrColumn("NAME", _wstring, 0, "names"),
            ttrColumn("CITY", _string, 0, "names"),
            ttrColumn("NOTE", _wstring, 0)};
}

std::vector<std::string> namesOf(const std::vector<attrInfo>& columns)
{
    std::vector<std::string> names;
    for (const attrInfo& column : columns)
        names.push_back(column.name());
    return names;
}

// Rows with the extremes of every width; enough of them that compressed values end inside bytes
// and records share bytes of the variable area.
std::vector<atom> everyKindRows(std::size_t count)
{
    const std::vector<std::string> fixedTexts = {"12345678", "ab", ""};
    const std::vector<std::wstring> wideTexts = {L"a😀bc", L"", L"žluť"};
    std::vector<atom> rows;
    for (std::size_t i = 0; i < count; ++i) {
        const int n = static_cast<int>(i);
        const std::wstring& name = kNames[i % kNames.size()];
        const std::wstring& city = kNames[(i * 3 + 1) % kNames.size()];
        const std::vector<atom> row = {
            atom(n, _uint),
            atom(n % 2 == 0 ? INT32_MIN + n : INT32_MAX - n, _int),
            atom(static_cast<int>(0xFFFFFFF0u) + n, _uint),
            atom(n % 2 == 0 ? -32768 : 32767, _short),
            atom(65535 - n, _ushort),
            atom(n % 2 == 0 ? -128 : 127, _char),
            atom(255 - n, _uchar),
            atom(n % 3 == 0 ? -1 : (n % 3 == 1 ? -8388608 : 8388607), _3char),
            atom(16777215 - n, _3uchar),
            atom(-(1LL << 40) - n, _longlong),
            atom(static_cast<long long>(0xFFFFFFFFFFFFFFF0ull) + n, _ulonglong),
            atom(-0.125 * n, _double),
            atom(fixedTexts[i % fixedTexts.size()]),
            atom(wideTexts[i % wideTexts.size()]),
            atom(name),
            atom(velm::unicode::toUtf8(city)),
            atom(std::wstring(i % 4 == 0 ? L"" : L"note ") + name + L" 𝄞"),
        };
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

std::vector<std::wstring> corpus()
{
    std::vector<std::wstring> texts = kNames;
    texts.push_back(L"abcdefghijklmnopqrstuvwxyz");
    return texts;
}

// The done criterion of the format: a table of every column kind written through a query and
// read back, identical, by a fresh database that found it in its folder.
TEST(TtrFile, EveryColumnKindComesBackThroughAFreshDatabase)
{
    TempDir dir;
    writeCodeBook(dir.path(), "names", corpus());
    const std::vector<attrInfo> columns = everyKind();
    const std::vector<atom> rows = everyKindRows(40);
    {
        TtrTables tables(dir.path());
        relation* made = tables.db.createRelation("ttr", "Kinds", columns, L"Every kind");
        EXPECT_EQ(static_cast<relationTtr2*>(made)->mode(), relationTtr2::modeCreated);
        insertRows(tables.db, "Kinds", namesOf(columns), rows);
        EXPECT_EQ(static_cast<relationTtr2*>(made)->numRecords(), 40u);
        // Once the insert has finished, the same relation reads.
        EXPECT_EQ(selectAll(tables.db, "Kinds", namesOf(columns)), rows);
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "kinds.ttr"));

    TtrTables found(dir.path());
    relation* table = found.db.rel("kinds");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->userName(), L"Every kind");
    const std::vector<attrInfo>& attrs = table->attributes();
    ASSERT_EQ(attrs.size(), columns.size());
    EXPECT_TRUE(attrs[0].unique());
    EXPECT_TRUE(attrs[1].visible());
    EXPECT_EQ(attrs[1].userName(), L"Identifier");
    EXPECT_EQ(attrs[12].length(), 8u);
    EXPECT_EQ(attrs[13].type(), _wstring);
    EXPECT_EQ(attrs[13].length(), 6u);
    EXPECT_TRUE(attrs[14].variableLength());
    EXPECT_EQ(attrs[14].coding(), "names:4242");
    EXPECT_EQ(attrs[16].coding(), "");
    EXPECT_EQ(selectAll(found.db, "kinds", namesOf(columns)), rows);

    // A predicate on a compressed column reads it record by record.
    const std::vector<atom> praha = selectAll(
        found.db, "kinds", {"ROW", "CITY"}, equalWstring(argNode("kinds", "NAME"), constNode(std::wstring(L"Praha"))));
    ASSERT_EQ(praha.size(), 8u);
    EXPECT_EQ(praha[0], atom(1, _uint));
    EXPECT_EQ(praha[1], atom(velm::unicode::toUtf8(kNames[4])));
    EXPECT_EQ(praha[6], atom(31, _uint));
}

// The bytes of a small table: header, column headers, records with their bit addresses, and the
// compressed values as one stream in which each record goes on where the one before ended.
TEST(TtrFile, TheFileHasTheLayoutOfAPackedTable)
{
    TempDir dir;
    const orbisk::test::tie::CodeBook book = writeCodeBook(dir.path(), "names", corpus());
    attrInfo id = ttrColumn("ID", _int);
    id.setVisible(true);
    attrInfo name = ttrColumn("NAME", _wstring, 0, "names");
    name.setUserName(L"Název");
    const std::vector<std::wstring> texts = {L"Brno", L"Zürich", L"Praha"};
    std::uint32_t instance = 0;
    {
        TtrTables tables(dir.path());
        instance =
            static_cast<relationTtr2*>(tables.db.createRelation("ttr", "t", {id, name}, L"Tabulka"))->magicInstance();
        EXPECT_EQ(readFile(dir / "t.ttr").size(), 288u + 2 * 378) << "a new table is its headers alone";
        insertRows(tables.db, "t", {"ID", "NAME"},
                   {atom(1, _int), atom(texts[0]), atom(-2, _int), atom(texts[1]), atom(3, _int), atom(texts[2])});
    }
    EXPECT_LE(instance, 32767u);
    const std::string file = readFile(dir / "t.ttr");

    // The bit addresses: where each record's values begin in the stream.
    tie_engine::CompressCanHuff codec;
    codec.init((dir / "names.tcb").wstring(), false);
    std::vector<std::uint32_t> addresses;
    std::uint32_t bits = 0;
    tie_engine::PackedData scratch;
    for (const std::wstring& text : texts) {
        addresses.push_back(bits);
        codec.encode(scratch, text, bits);
    }
    const std::string variable = orbisk::test::tie::encodedTexts(book, texts);
    ASSERT_EQ(variable.size(), (bits + 7) / 8);

    const std::string userName = velm::unicode::toUtf16LEBytes(L"Tabulka");
    const std::uint32_t dataOffset = 288 + 2 * 378;
    const std::uint32_t endOfData = dataOffset + 3 * 14;
    const std::string header = le32(0x4242320F) + le32(instance) + le32(3) + le32(2) + le32(14) + le32(dataOffset) +
                               le32(endOfData) + userName + std::string(256 - userName.size(), '\0');
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::uint32_t end = i + 1 < texts.size() ? addresses[i + 1] : bits;
        largest = std::max(largest, (end + 7) / 8 - addresses[i] / 8);
    }
    const auto columnHeader = [](std::uint32_t type, std::uint32_t size, std::uint32_t offset, std::uint32_t flags,
                                 const std::string& columnName, const std::string& codec, const std::wstring& user) {
        const std::string units = velm::unicode::toUtf16LEBytes(user);
        return le32(type) + le32(size) + le32(offset) + le32(flags) + columnName +
               std::string(64 - columnName.size(), '\0') + codec + std::string(42 - codec.size(), '\0') + units +
               std::string(256 - units.size(), '\0');
    };
    std::string expected = header + le32(largest) + columnHeader(1, 4, 4, 2, "ID", "", L"") +
                           columnHeader(14, 6, 8, 8, "NAME", "names:4242", L"Název");
    const int ids[] = {1, -2, 3};
    for (std::size_t i = 0; i < 3; ++i)
        expected += le32(addresses[i]) + le32(static_cast<std::uint32_t>(ids[i])) + std::string(6, '\0');
    expected += variable;
    EXPECT_EQ(file, expected);
}

TEST(TtrFile, FixedColumnsAloneHaveNoBitAddressAndNoVariableArea)
{
    TempDir dir;
    {
        TtrTables tables(dir.path());
        tables.db.createRelation("ttr", "fixed", {ttrColumn("A", _short), ttrColumn("B", _3uchar)}, nullptr);
        insertRows(tables.db, "fixed", {"A", "B"}, {atom(-2, _short), atom(0x123456, _3uchar)});
    }
    const std::string file = readFile(dir / "fixed.ttr");
    const std::uint32_t dataOffset = 288 + 2 * 378;
    ASSERT_EQ(file.size(), dataOffset + 5u);
    EXPECT_EQ(le32At(file, 16), 5u) << "record size";
    EXPECT_EQ(le32At(file, 24), dataOffset + 5) << "end of data";
    EXPECT_EQ(le32At(file, 284), 0u) << "largest variable item";
    EXPECT_EQ(le32At(file, 288 + 378 + 8), 2u) << "the second column's offset";
    EXPECT_EQ(le32At(file, 288 + 378), 16u) << "an unsigned 3-byte column is stored as type 16";
    EXPECT_EQ(file.substr(dataOffset), std::string("\xFE\xFF\x56\x34\x12", 5));
}

// Appended records start from zero: a text shorter than the one before leaves zeros behind it,
// never the earlier text's bytes.
TEST(TtrFile, AppendedRecordsCarryNothingOfTheRecordBefore)
{
    TempDir dir;
    {
        TtrTables tables(dir.path());
        tables.db.createRelation("ttr", "t", {ttrColumn("S", _string, 6), ttrColumn("W", _wstring, 4)}, nullptr);
        insertRows(tables.db, "t", {"S", "W"},
                   {atom(std::string("abcdef")), atom(std::wstring(L"xyz")), atom(std::string("g")),
                    atom(std::wstring(L"u"))});
    }
    const std::string file = readFile(dir / "t.ttr");
    const std::size_t second = 288 + 2 * 378 + 14;
    std::string text = file.substr(second, 6);
    for (char& c : text)
        c = static_cast<char>(c ^ tie_engine::colTTR::scramble);
    EXPECT_EQ(text, std::string("g\0\0\0\0\0", 6));
    std::u16string units;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto unit = static_cast<std::uint16_t>(static_cast<unsigned char>(file[second + 6 + 2 * i]) |
                                                     static_cast<unsigned char>(file[second + 7 + 2 * i]) << 8);
        units.push_back(static_cast<char16_t>(unit ^ tie_engine::colTTR::scramble2));
    }
    EXPECT_EQ(units, std::u16string(u"u\0\0\0", 4));
}

// Damaged files: every header field a reader relies on is checked when the table is opened.
TEST(TtrFile, DamagedFilesAreRefusedWhenOpened)
{
    TempDir dir;
    writeCodeBook(dir.path(), "names", corpus());
    {
        TtrTables tables(dir.path());
        tables.db.createRelation("ttr", "good", {ttrColumn("ID", _int), ttrColumn("NAME", _wstring, 0, "names")},
                                 nullptr);
        insertRows(tables.db, "good", {"ID", "NAME"},
                   {atom(1, _int), atom(std::wstring(L"Brno")), atom(2, _int), atom(std::wstring(L"Praha"))});
    }
    const std::string good = readFile(dir / "good.ttr");
    const std::size_t column2 = 288 + 378;
    const std::size_t records = 288 + 2 * 378;
    const std::string headerBlock = "cannot read header block";
    const struct {
        std::string bytes;
        std::string message;
    } cases[] = {
        {good.substr(0, 200), headerBlock},
        {good.substr(0, 286), "cannot read compression header block"},
        {patched(good, 0, le32(0x4242320E)), "wrong magic number (file '%' format not recognised)"},
        {patched(good, 12, le32(0x00FFFFFF)), headerBlock},                  // columns beyond the file
        {patched(good, 8, le32(1000)), headerBlock},                         // records beyond the file
        {patched(good, 16, le32(0x10000000)), headerBlock},                  // record size beyond the file
        {patched(good, 20, le32(0xFFFFFFF0)), headerBlock},                  // data offset beyond the file
        {patched(good, 24, le32(0x7FFFFFFF)), headerBlock},                  // end of data beyond the file
        {patched(good, 284, le32(0x7FFFFFFF)), headerBlock},                 // largest item beyond the file
        {patched(good, 288 + 8, le32(12)), headerBlock},                     // a column beyond the record
        {patched(good, column2 + 4, le32(6000)), headerBlock},               // a column longer than the record
        {patched(good, 16, le32(3)) + std::string(1000, '\0'), headerBlock}, // no room for the bit address
        {good.substr(0, records + 20), headerBlock},                         // records cut short
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::filesystem::path path = dir / ("bad" + std::to_string(i) + ".ttr");
        writeFile(path, cases[i].bytes);
        TtrTables tables(dir.path(), false);
        std::string expected = "relationTtr2::relationTtr2 " + cases[i].message;
        const std::size_t mark = expected.find('%');
        if (mark != std::string::npos)
            expected.replace(mark, 1, path.string());
        else
            expected += " from file '" + path.string() + "'";
        const auto [message, log] = failure([&] { tables.driver.loadRelation("bad", path.wstring()); });
        EXPECT_EQ(message, expected) << "case " << i;
        EXPECT_TRUE(isThrowLine(log, "relation_ttr", "tie_driver\\ttr")) << log;
        std::filesystem::remove(path);
    }
}

// A file cut short after it was opened fails in the cursor with the read message, and a damaged
// bit stream fails when it is decoded; neither gives a partial row.
TEST(TtrFile, DataThatEndsTooSoonFailsWhenRead)
{
    TempDir dir;
    writeCodeBook(dir.path(), "names", corpus());
    {
        TtrTables tables(dir.path());
        tables.db.createRelation("ttr", "t", {ttrColumn("ID", _int), ttrColumn("NAME", _wstring, 0, "names")}, nullptr);
        insertRows(tables.db, "t", {"ID", "NAME"},
                   {atom(1, _int), atom(std::wstring(L"Brno")), atom(2, _int), atom(std::wstring(L"Praha"))});
    }
    const std::string good = readFile(dir / "t.ttr");
    const std::size_t records = 288 + 2 * 378;
    {
        TtrTables tables(dir.path());
        ASSERT_NE(tables.db.rel("t"), nullptr);
        writeFile(dir / "t.ttr", good.substr(0, records + 14 + 5));
        query q(&tables.db, oneRelation(_select, relItem("t"), {"ID"}, {}, trueNode()));
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.fetch());
        const auto [message, log] = failure([&] { q.fetch(); });
        EXPECT_EQ(message, "cursorTtr2r::eval  cannot read a record from file '" + (dir / "t.ttr").string() + "'");
        EXPECT_TRUE(isThrowLine(log, "cursor_ttr2r", "tie_driver\\ttr"));
    }
    // The second record's values claim to begin far behind the end of the file.
    writeFile(dir / "t.ttr", patched(good, records + 14, le32(0x00FFFFF0)));
    TtrTables tables(dir.path());
    query q(&tables.db, oneRelation(_select, relItem("t"), {"NAME"}, {}, trueNode()));
    ASSERT_TRUE(q.exec());
    EXPECT_EQ(q.output()[0], atom(std::wstring(L"Brno")));
    ASSERT_TRUE(q.fetch());
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(failure([&] { q.output(); }).first, "colTTRCommonVar::parse cannot read");
}

TEST(TtrFile, AnOlderFileOpensWithItsColumnsBehindTheHeader)
{
    TempDir dir;
    {
        TtrTables tables(dir.path());
        tables.db.createRelation("ttr", "old", {ttrColumn("ID", _int)}, nullptr);
        insertRows(tables.db, "old", {"ID"}, {atom(7, _int), atom(8, _int)});
    }
    std::string file = readFile(dir / "old.ttr");
    // The older format has no largest item size: its column headers begin at 284.
    file = patched(file, 0, le32(0x42423233)).erase(284, 4);
    file = patched(file, 20, le32(284 + 378));
    file = patched(file, 24, le32(284 + 378 + 8));
    writeFile(dir / "old.ttr", file);
    TtrTables tables(dir.path());
    relation* table = tables.db.rel("old");
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->specInfo().find("\n max_varitem_size=1024\n"), std::string::npos) << table->specInfo();
    EXPECT_EQ(selectAll(tables.db, "old", {"ID"}), (std::vector<atom>{atom(7, _int), atom(8, _int)}));
}

// What the header fields can hold, and tables that could not be read back.
TEST(TtrFile, CreationRefusesWhatTheFileCannotHold)
{
    TempDir dir;
    // With its identifier, a book of a 36-character name is referred to by 41 characters.
    writeCodeBook(dir.path(), std::string(36, 'c'), corpus());
    writeCodeBook(dir.path(), std::string(37, 'c'), corpus());
    TtrTables tables(dir.path());
    attrInfo nullable("N", _int);
    attrInfo longUserName = ttrColumn("U", _int);
    longUserName.setUserName(std::wstring(127, L'u') + L"😀");
    const struct {
        std::vector<attrInfo> columns;
        std::string message; // empty: accepted
    } cases[] = {
        {{ttrColumn(std::string(63, 'n'), _int)}, ""},
        {{ttrColumn(std::string(64, 'n'), _int)},
         "relationTtr2::createColHeaders name of the attribute '" + std::string(64, 'n') +
             "' exceeds allowed size in relation t"},
        {{ttrColumn("C", _wstring, 0, std::string(36, 'c'))}, ""},
        {{ttrColumn("C", _wstring, 0, std::string(37, 'c'))},
         "relationTtr2::createColHeaders name of the codec of the codec '" + std::string(37, 'c') +
             ":4242' exceeds allowed size in relation t"},
        {{longUserName},
         "relationTtr2::createColHeaders user name of the attribute 'U' exceeds allowed size in relation t"},
        {{nullable}, "relationTtr2::createColHeaders all attributes must be notNull in relation t"},
        {{}, "relationTtr2::createColHeaders cannot create relation 't' with no attributes"},
        // Records that the file driver could not reach again.
        {{ttrColumn("W", _wstring, 0x50000000)},
         "relationTtr2::createColHeaders record of relation t exceeds 2147483647 bytes"},
    };
    for (const auto& c : cases) {
        if (c.message.empty()) {
            EXPECT_NE(tables.db.createRelation("ttr", "t", c.columns, nullptr), nullptr);
            tables.db.dropRelation("t");
            continue;
        }
        EXPECT_EQ(failure([&] {
                      tables.db.createRelation("ttr", "t", c.columns, nullptr);
                  }).first.substr(0, c.message.size()),
                  c.message);
    }
    EXPECT_EQ(failure([&] {
                  tables.db.createRelation("ttr", "t", {ttrColumn("I", _int)}, std::wstring(128, L'x').c_str());
              }).first,
              "relationTtr2::relationTtr2 userName length exceeded '" + std::string(128, 'x') + "'");
    EXPECT_NE(tables.db.createRelation("ttr", "t2", {ttrColumn("I", _int)}, std::wstring(127, L'x').c_str()), nullptr);
}

} // namespace
