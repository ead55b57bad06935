/*
 * Runs the file driver on real files in temporary folders, through its opening modes, typed
 * values, strings, CSV fields, seeks and failures. Tests of the ReadModes fixture run once for
 * each of three reading modes with the same expectations, so a difference between the modes shows
 * as a failure. DiskFaults and CallCounter step in between the driver and the system for files
 * whose path holds a given part. Where a test writes through the driver and then looks at the
 * bytes, it mostly lets the driver go out of scope first, so that buffered data have reached the
 * file.
 */
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "disk_faults.h"
#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

using filedriver::FileDriver;
using filedriver::FileMode;
using filedriver::FilePath;
using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using ::testing::HasSubstr;

namespace {

FilePath pathOf(const std::filesystem::path& path) { return path.wstring(); }

std::string utf16(std::u16string_view units)
{
    std::string bytes;
    // The low byte goes first whatever the byte order of the machine: "a" becomes 61 00.
    for (const char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// Takes the mode as a number, so that tests can ask for values that have no name. The driver is
// closed again at once; when nothing is thrown the answer is "opened", which makes a comparison
// with an expected message fail readably.
std::string openFailure(const FilePath& path, unsigned mode)
{
    try {
        FileDriver file(path, static_cast<FileMode>(mode));
    } catch (const velm::exception& ex) {
        return ex.what();
    }
    return "opened";
}

// Reading modes: the unbuffered core, the buffered stream and the mapped file must agree.
class ReadModes : public ::testing::TestWithParam<FileMode> {
protected:
    // Googletest makes a new fixture object for each test and mode, so runs don't see one
    // another's files.
    TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Cores, ReadModes,
                         ::testing::Values(filedriver::fmRead, filedriver::fmReadBuffered, filedriver::fmReadMapped));

// Counts the calls that reach the operating system for one file, and lets it be mapped or not.
class CallCounter : public DiskFaults {
public:
    CallCounter(std::string pathPart, bool mapping) : DiskFaults(pathPart), m_mapping(mapping) {}
    int onRead(const std::string& path, std::size_t& bytes) override
    {
        // Adds 1 for a path that holds the part and 0 for others, then leaves the outcome of the
        // read to DiskFaults, so its faults still work.
        calls += path.find(part()) != std::string::npos;
        return DiskFaults::onRead(path, bytes);
    }
    int onSeek(const std::string& path) override
    {
        calls += path.find(part()) != std::string::npos;
        return 0;
    }
    // ENOMEM refuses the mapping, which sends a mapped file down its fallback of ordinary reads.
    int onMap(const std::string&) override { return m_mapping ? 0 : ENOMEM; }
    int calls = 0;

private:
    bool m_mapping;
};

} // namespace

TEST(FileDriver, RefusesModesThePathCannotHave)
{
    TempDir dir;
    writeFile(dir / "a.dat", "x");
    EXPECT_EQ(openFailure(pathOf(dir / "a.dat"), 2), "Velmora exception: unsupported file opening mode '2'");
    // The test makes no such archive, and yet the message is about the mode, not about a file that
    // can't be opened: the mode is refused first.
    for (const unsigned mode : {3u, 6u, 7u, 14u, 19u})
        EXPECT_EQ(openFailure(L"atlas.mca\\roads.dat", mode),
                  "Velmora exception: unsupported file opening mode '" + std::to_string(mode) + "'");
}

TEST(FileDriver, MissingFileThrowsWithItsPathAndALogLine)
{
    LogCapture log;
    TempDir dir;
    const FilePath missing = pathOf(dir / "missing.dat");
    EXPECT_EQ(openFailure(missing, 1), "Velmora exception: can't open file '" + (dir / "missing.dat").string() + "'");
    // A folder exists but can't be opened as a file, and gives the same message as a missing one.
    EXPECT_EQ(openFailure(pathOf(dir.path()), 9), "Velmora exception: can't open file '" + dir.path().string() + "'");
    EXPECT_THAT(log.text(), HasSubstr("Exception thrown: common/filedriver/file_platform.cpp("));
}

TEST(FileDriver, BufferedWriterRewritesTheStartAfterSeekingBack)
{
    TempDir dir;
    {
        FileDriver file(pathOf(dir / "out.bin"), filedriver::fmWriteBuffered);
        const std::string first(60, 'A');
        const std::string more(5000, 'B');
        const std::string again(60, 'C');
        EXPECT_EQ(file.write(first.data(), 60), 60u);
        EXPECT_EQ(file.write(more.data(), 5000), 5000u);
        // Counts what was written so far, 60 + 5000, while the driver is still open.
        EXPECT_EQ(file.length(), 5060);
        // Bytes still in the buffer belong to the old position, so they have to be stored there
        // before the position moves; otherwise the second 60 bytes would land in the wrong place
        // or the first ones would be lost.
        EXPECT_EQ(file.seek(0, filedriver::fsBegin), 0);
        EXPECT_EQ(file.write(again.data(), 60), 60u);
    }
    EXPECT_EQ(readFile(dir / "out.bin"), std::string(60, 'C') + std::string(5000, 'B'));
}

TEST_P(ReadModes, TypedValuesAreLittleEndianAndZeroPastTheEnd)
{
    {
        FileDriver out(pathOf(dir / "v.bin"), filedriver::fmWriteBuffered);
        out.writeUint(0x01020304);
        out.writeSint(-2);
        out.writeUshort(0xBEEF);
        out.writeSshort(-3);
        out.writeUbyte(0x7F);
        EXPECT_TRUE(out.close());
    }
    // 4 + 4 + 2 + 2 + 1 = 13 bytes with the lowest byte first: -2 is FE FF FF FF and -3 is FD FF.
    EXPECT_EQ(readFile(dir / "v.bin"), std::string("\x04\x03\x02\x01\xFE\xFF\xFF\xFF\xEF\xBE\xFD\xFF\x7F", 13));

    FileDriver in(pathOf(dir / "v.bin"), GetParam());
    EXPECT_EQ(in.readUint(), 0x01020304u);
    EXPECT_EQ(static_cast<std::int32_t>(in.readUint()), -2);
    EXPECT_EQ(in.readUshort(), 0xBEEF);
    EXPECT_EQ(in.readSshort(), -3);
    EXPECT_EQ(in.readUbyte(), 0x7F);
    // The 13 bytes are used up by now. A typed read at the end gives zero and doesn't throw, so
    // callers can't tell it from a stored zero by the value.
    EXPECT_EQ(in.readUint(), 0u);
    EXPECT_EQ(in.mode(), GetParam());
}

TEST_P(ReadModes, ReadCountsWholeItems)
{
    writeFile(dir / "ten.bin", "0123456789");
    FileDriver in(pathOf(dir / "ten.bin"), GetParam());
    char buffer[12] = {};
    // Ten bytes hold two whole items of four, hence 2, but the two bytes left over are copied as
    // well and the position moves to the end. That is why the same call then gives 0.
    EXPECT_EQ(in.read(buffer, 4, 3), 2u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(in.read(buffer, 4, 3), 0u);
    EXPECT_EQ(in.seek(2, filedriver::fsBegin), 2);
    // Counted from the end, 10 - 3 = 7; one step on from there is 8, which leaves the two bytes
    // "89" for the last read.
    EXPECT_EQ(in.seek(-3, filedriver::fsEnd), 7);
    EXPECT_EQ(in.seek(1, filedriver::fsCurrent), 8);
    EXPECT_EQ(in.read(buffer, 5), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
}

TEST_P(ReadModes, WideStringsStopAtTheirTerminators)
{
    struct Case {
        std::u16string units;
        const wchar_t* terminators;
        std::wstring text;
        int position; // after the call, in bytes
    };
    // A second terminator that differs from the first is taken along with it, so CR LF or LF CR is
    // one line end: three units, 6 bytes. The same one twice is two ends, and "a\n\nb" stops after
    // 4 bytes. A zero ends the text even when it is not among the terminators. The surrogate pair
    // is one wide character but two units, so with "z" and the zero it takes 8 bytes.
    const Case cases[] = {
        {u"a\r\nb", L"\r\n", L"a", 6},
        {u"a\n\nb", L"\r\n", L"a", 4},
        {u"a\n\rb", L"\r\n", L"a", 6},
        {std::u16string(u"ab\0c", 4), nullptr, L"ab", 6},
        {std::u16string(u"ab\0c", 4), L"\n", L"ab", 6},
        {std::u16string(u"\xD83D\xDE00z\0q", 5), nullptr, L"\U0001F600z", 8},
    };
    for (const Case& c : cases) {
        writeFile(dir / "w.bin", utf16(c.units));
        FileDriver in(pathOf(dir / "w.bin"), GetParam());
        EXPECT_EQ(in.readWstring(c.terminators), c.text);
        EXPECT_EQ(in.tell(), c.position);
    }
}

TEST(FileDriver, WideStringsAreWrittenAsUtf16WithOrWithoutTheirZero)
{
    TempDir dir;
    {
        FileDriver out(pathOf(dir / "w.bin"), filedriver::fmWriteBuffered);
        // Without terminators a zero unit closes the string, even an empty one; with L"\n" that
        // character is written in its place.
        EXPECT_TRUE(out.writeWstring(L"a\U0001F600"));
        EXPECT_TRUE(out.writeWstring(L"line", L"\n"));
        EXPECT_TRUE(out.writeWstring(L""));
    }
    // The count of 10 units is given because the literal holds zeros, at the first of which it
    // would otherwise end.
    EXPECT_EQ(readFile(dir / "w.bin"), utf16(std::u16string(u"a\xD83D\xDE00\0line\n\0", 10)));
}

TEST(FileDriver, NarrowStringsFollowTheSameRules)
{
    TempDir dir;
    {
        FileDriver out(pathOf(dir / "s.bin"), filedriver::fmWrite);
        EXPECT_TRUE(out.writeString("abc"));
        EXPECT_TRUE(out.writeString("def", "\n"));
    }
    EXPECT_EQ(readFile(dir / "s.bin"), std::string("abc\0def\n", 8));
    FileDriver in(pathOf(dir / "s.bin"), filedriver::fmReadBuffered);
    // The first string ends at its zero and the second at the line feed. Both ends are consumed,
    // so the position is 8, the length of the file.
    EXPECT_EQ(in.readString(), "abc");
    EXPECT_EQ(in.readString("\n"), "def");
    EXPECT_EQ(in.tell(), 8);
}

TEST_P(ReadModes, CsvFieldsOfAUtf8Text)
{
    // One text for many rules: the byte order mark is skipped, a doubled quotation mark is one,
    // blanks around an unquoted field go, an empty line yields no field, and what stands between a
    // closing quotation mark and the separator is dropped.
    writeFile(dir / "t.csv", "\xEF\xBB\xBF\"say \"\"hi\"\"\",  next \r\n"
                             "\r\n  plain,\"q\" dropped ,\xF0\x9F\x98\x80\xC3\xA9\n"
                             "last");
    FileDriver in(pathOf(dir / "t.csv"), GetParam());
    // The second value says whether another field follows in the same record. The last two entries
    // are calls made after the data have ended: they give empty text and no continuation.
    const std::pair<std::wstring, bool> expected[] = {
        {L"say \"hi\"", true}, {L"next", false}, {L"plain", true}, {L"q", true},
        {L"\U0001F600\u00E9", false}, {L"last", false}, {L"", false}, {L"", false},
    };
    for (const auto& [text, goesOn] : expected) {
        // Starts as the opposite of what is expected, so a call that leaves the flag alone fails
        // the test.
        bool lineGoesOn = !goesOn;
        EXPECT_EQ(in.readCSVstringFromUTF8(lineGoesOn, ','), text);
        EXPECT_EQ(lineGoesOn, goesOn) << "field " << ::testing::PrintToString(text);
    }
}

using Records = std::vector<std::vector<std::wstring>>;

// Every record of the file: fields up to the one that does not go on, until the data ends.
Records csvRecords(const FileDriver& in, char separator)
{
    Records records;
    // The end is judged by position, not by an empty field, since empty fields are valid data.
    while (in.tell() < in.length()) {
        records.emplace_back();
        // Set just to enter the loop; the call overwrites it, and a record therefore has at least
        // one field.
        bool lineGoesOn = true;
        while (lineGoesOn)
            records.back().push_back(in.readCSVstringFromUTF8(lineGoesOn, separator));
    }
    return records;
}

struct CsvCase {
    const char* text;
    char separator;
    Records records;
};

TEST_P(ReadModes, CsvRecordsEndAtTheirLineAndKeepStrayQuotationMarks)
{
    // With a tab as separator a tab ends a field and is not trimmed as a blank. An empty line
    // between records gives no record of its own: "a,\n\nb," is two records of two fields.
    const CsvCase cases[] = {
        // An empty last field ends its record; the next line is the next record.
        {"a,b,\nc,d,\n", ',', {{L"a", L"b", L""}, {L"c", L"d", L""}}},
        {"a, \r\n\"q\",\r\nb", ',', {{L"a", L""}, {L"q", L""}, {L"b"}}},
        {"a\tb\t\nc", '\t', {{L"a", L"b", L""}, {L"c"}}},
        {"a,\n\nb,", ',', {{L"a", L""}, {L"b", L""}}},
        // A quotation mark inside an unquoted field is an ordinary character; quoted fields
        // keep their rules.
        {"40\xC2\xB0 11' 15\",5\" pipe,\"x,\"\"y\"\"\" z\n", ',', {{L"40\u00B0 11' 15\"", L"5\" pipe", L"x,\"y\""}}},
        {"a\"\"b;\"c\n;d\";e", ';', {{L"a\"\"b", L"c\n;d", L"e"}}},
    };
    for (const CsvCase& c : cases) {
        writeFile(dir / "t.csv", c.text);
        FileDriver in(pathOf(dir / "t.csv"), GetParam());
        EXPECT_EQ(csvRecords(in, c.separator), c.records) << c.text;
    }
}

TEST_P(ReadModes, CsvBytesThatAreNotUtf8NeverSwallowWhatFollowsThem)
{
    // Letters of an 8-bit code page read as UTF-8 lead bytes: each is a "?" of its own, and the
    // separator, line end or letter after it stays what it is.
    const CsvCase cases[] = {
        {"Caf\xE9,Cr\xE8me\r\nx,y\n", ',', {{L"Caf?", L"Cr?me"}, {L"x", L"y"}}},
        {"a\xE9\r\nb,\xF3\xE9\xE8\n", ',', {{L"a?"}, {L"b", L"???"}}},
        {"end,\xE2\x82", ',', {{L"end", L"?"}}},
        // Cut, overlong and surrogate forms are no characters either.
        {"\xF0\x9F\x98;z;\xC0\xAF;\xED\xA0\x80\n", ';', {{L"?", L"z", L"??", L"?"}}},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80,\xC5\xBD", ',', {{L"\u00E9\u20AC\U0001F600", L"\u017D"}}},
    };
    // Bytes that begin a valid sequence but break off count together: F0 9F 98 before a separator
    // is one "?", while C0 AF, which can't begin one, is two.
    for (const CsvCase& c : cases) {
        writeFile(dir / "t.csv", c.text);
        FileDriver in(pathOf(dir / "t.csv"), GetParam());
        EXPECT_EQ(csvRecords(in, c.separator), c.records) << ::testing::PrintToString(std::string(c.text));
    }
}

TEST_P(ReadModes, CsvQuotedFieldLeftOpenIsReadToTheEndAndReported)
{
    LogCapture log;
    writeFile(dir / "t.csv", "h1,h2\r\nx,y\rz,\"open\nw,v\n");
    FileDriver in(pathOf(dir / "t.csv"), GetParam());
    EXPECT_EQ(csvRecords(in, ','), (Records{{L"h1", L"h2"}, {L"x", L"y"}, {L"z", L"open\nw,v\n"}}));
    EXPECT_THAT(log.text(), HasSubstr("begins on line 3"));
    // The reader stays at the end of the data.
    bool lineGoesOn = true;
    EXPECT_EQ(in.readCSVstringFromUTF8(lineGoesOn, ','), L"");
    EXPECT_FALSE(lineGoesOn);
}

TEST(FileDriver, BufferedReaderSeeksInsideAndOutsideItsWindow)
{
    TempDir dir;
    std::string bytes(10000, '\0');
    // Neighbouring bytes differ by 7, so a position that is off by one gives a wrong value.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    writeFile(dir / "big.bin", bytes);
    FileDriver in(pathOf(dir / "big.bin"), filedriver::fmReadBuffered);
    // 4095 and 4096 lie on the two sides of a 4096-byte border, 9999 is the last byte, and the
    // step from 9999 to 50 goes back a long way.
    for (const int at : {100, 4095, 4096, 9999, 50, 8000}) {
        EXPECT_EQ(in.seek(at, filedriver::fsBegin), at);
        EXPECT_EQ(in.readUbyte(), static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(at)]));
    }
    std::string all(10000, '\0');
    in.seek(0, filedriver::fsBegin);
    // One byte is taken first, so that the large read starts in the middle of what is already
    // buffered.
    in.readUbyte();
    // Asks for more than the file holds. The target has room for just the 9999 bytes left, so the
    // read must store no more than there are.
    EXPECT_EQ(in.read(all.data() + 1, 20000), 9999u);
    all[0] = bytes[0];
    EXPECT_EQ(all, bytes);
    // The typed readers walk off the end: zeros, and the position passes the length.
    EXPECT_EQ(in.readUshort(), 0);
    EXPECT_EQ(in.tell(), 10002);
}

TEST(FileDriver, TemporaryFileHasNoNameAndReadsBack)
{
    TempDir dir;
    // Points temporary files at this folder, which makes it possible to see that the open file has
    // no entry in it.
    orbisk::test::ScopedEnv tmp("TMPDIR", dir.path().string());
    FileDriver file(L"", filedriver::fmTemporary);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    file.writeUint(42);
    EXPECT_EQ(file.seek(0, filedriver::fsBegin), 0);
    EXPECT_EQ(file.readUint(), 42u);
}

TEST(FileDriver, FilesAreClosedOnExec)
{
    TempDir dir;
    writeFile(dir / "a.dat", "x");
    FileDriver file(pathOf(dir / "a.dat"), filedriver::fmRead);
    int checked = 0;
    // Linux lists the open descriptors of the process here as links to their files, so the
    // driver's descriptor is found by where its link leads.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // An entry can be gone by the time it is read, so the error is returned here and not
        // thrown.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != dir / "a.dat")
            continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        ++checked;
    }
    // Exactly one descriptor has to be found; otherwise the loop could pass without testing
    // anything.
    EXPECT_EQ(checked, 1);
}

TEST(FileDriver, PathsOpenInAnyLetterCaseAndWithEitherSeparator)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "Sheets");
    writeFile(dir / "Sheets" / "Roads.DAT", "roads");
    const std::wstring base = dir.path().wstring();
    {
        // The letters differ from those on disk in the folder and in the file name, and the path
        // mixes "/" and "\".
        FileDriver file(base + L"\\sheets\\roads.dat", filedriver::fmReadBuffered);
        EXPECT_EQ(file.length(), 5);
    }
    {
        // A new file of the same name in other letters replaces the existing one.
        FileDriver file(base + L"/SHEETS/ROADS.dat", filedriver::fmWrite);
        file.write("new", 3);
    }
    EXPECT_EQ(readFile(dir / "Sheets" / "Roads.DAT"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Sheets"), {}), 1);
}

TEST(FileDriver, AFullDiskIsReportedNotSwallowed)
{
    TempDir dir;
    const std::string data(10000, 'x');
    {
        DiskFaults disk("full.bin");
        disk.writeBudget = 100;
        FileDriver buffered(pathOf(dir / "full.bin"), filedriver::fmWriteBuffered);
        unsigned accepted = 0;
        // A buffered writer may take more than the 100 bytes the disk has room for before it first
        // has to flush, so the test asks just that it doesn't take all ten blocks.
        for (int i = 0; i < 10; ++i)
            accepted += buffered.write(data.data(), 1000);
        EXPECT_LT(accepted, 10000u);
        // The failure has to show here too, since bytes taken into the buffer were reported as
        // written before they reached the disk.
        EXPECT_FALSE(buffered.close());
        EXPECT_EQ(buffered.write(data.data(), 1), 0u);
    }
    {
        DiskFaults disk("plain.bin");
        disk.writeBudget = 100;
        FileDriver plain(pathOf(dir / "plain.bin"), filedriver::fmWrite);
        // Without a buffer the count is exact: 100 of the 1000 bytes fit.
        EXPECT_EQ(plain.write(data.data(), 1000), 100u);
        EXPECT_FALSE(plain.close());
    }
    {
        DiskFaults disk("sync.bin");
        // The bytes themselves are accepted; forcing them to the disk is what fails, and close()
        // is the call that reports it.
        disk.failSync = true;
        FileDriver synced(pathOf(dir / "sync.bin"), filedriver::fmWriteBuffered);
        EXPECT_EQ(synced.write(data.data(), 10), 10u);
        EXPECT_FALSE(synced.close());
    }
}

TEST(FileDriver, AReadErrorGivesAShortRead)
{
    TempDir dir;
    writeFile(dir / "bad.bin", std::string(9000, 'x'));
    // Opened before the fault is set up, so that the error can't hit the opening.
    FileDriver file(pathOf(dir / "bad.bin"), filedriver::fmReadBuffered);
    DiskFaults disk("bad.bin");
    disk.readError = EIO;
    std::string buffer(9000, '\0');
    // What arrived before the error counts, 4096 of 9000 bytes, and the driver doesn't throw.
    EXPECT_EQ(file.read(buffer.data(), 9000), 4096u);
}

// A mapped file is read and sought without system calls; where the mapping is refused the same
// reads go to the file and give the same bytes.
TEST(FileDriver, MappedFilesAreReadWithoutSystemCallsAndFallBackToReads)
{
    TempDir dir;
    std::string bytes;
    // The values repeat after 251 bytes, which divides no power of two, so bytes taken from a
    // wrong page don't look right by chance.
    for (int i = 0; i < 20000; ++i)
        bytes.push_back(static_cast<char>(i * 31 % 251));
    writeFile(dir / "map.bin", bytes);
    for (const bool mapping : {true, false}) {
        SCOPED_TRACE(mapping ? "mapped" : "mapping refused");
        CallCounter counter("map.bin", mapping);
        FileDriver file(pathOf(dir / "map.bin"), filedriver::fmReadMapped);
        EXPECT_EQ(file.length(), 20000);
        std::string got;
        // The order goes back and forth, and 19990 leaves just 10 of the 16 bytes asked for, so
        // tell() has to follow the count that was read and not the one asked for.
        for (const int at : {17000, 3, 19990, 8191}) {
            char buffer[16] = {};
            EXPECT_EQ(file.seek(at, filedriver::fsBegin), at);
            const unsigned read = file.read(buffer, sizeof buffer);
            EXPECT_EQ(file.tell(), at + static_cast<int>(read));
            got.append(buffer, read);
        }
        EXPECT_EQ(got, bytes.substr(17000, 16) + bytes.substr(3, 16) + bytes.substr(19990, 10) + bytes.substr(8191, 16));
        // Mapped, the seeks and reads never reach the system. Refused, the four positions cost at
        // least a seek and a read each, hence 8.
        if (mapping)
            EXPECT_EQ(counter.calls, 0);
        else
            EXPECT_GE(counter.calls, 8);
    }
}

// The mapping a mapped file shares with later openers always shows the file as it is now: written
// in place, replaced by another file, grown, cut short or removed and made again.
TEST(FileDriver, AMappedFileOpenedAgainReadsWhatTheFileHoldsNow)
{
    TempDir dir;
    const std::filesystem::path path = dir / "table.bin";
    // Opens the file anew each time. The string is sized by length() and then cut to the bytes
    // actually read, so a stale length or a short read shows up in the comparison.
    const auto contents = [&] {
        FileDriver file(pathOf(path), filedriver::fmReadMapped);
        std::string got(static_cast<std::size_t>(file.length()), '\0');
        got.resize(file.read(got.data(), static_cast<unsigned>(got.size())));
        return got;
    };
    writeFile(path, std::string(5000, 'a'));
    // Stays open to the end, so later openers meet a mapping of this path that is still in use.
    FileDriver held(pathOf(path), filedriver::fmReadMapped);
    EXPECT_EQ(contents(), std::string(5000, 'a'));

    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Writes two bytes in place through another descriptor: the same file and the same length,
    // 4000 + 2 + 998, with other contents.
    ASSERT_EQ(::pwrite(fd, "bb", 2, 4000), 2);
    ::close(fd);
    EXPECT_EQ(contents(), std::string(4000, 'a') + "bb" + std::string(998, 'a'));

    writeFile(dir / "other.bin", std::string(5000, 'c'));
    // The new file has the same name and the same length of 5000, so neither is enough to tell
    // that a mapping belongs to an older file.
    std::filesystem::rename(dir / "other.bin", path);
    EXPECT_EQ(contents(), std::string(5000, 'c'));

    // Grown to 7000 bytes and then cut to one: a mapping kept from before would show too little,
    // or reach past the end of the file.
    writeFile(path, std::string(7000, 'd'));
    EXPECT_EQ(contents(), std::string(7000, 'd'));
    writeFile(path, "e");
    EXPECT_EQ(contents(), "e");

    std::filesystem::remove(path);
    EXPECT_THAT(openFailure(pathOf(path), filedriver::fmReadMapped), HasSubstr("can't open file"));
    writeFile(path, std::string(7000, 'f'));
    EXPECT_EQ(contents(), std::string(7000, 'f'));

    // The first opener still reads the file it opened, which the rename took out of the folder.
    char buffer[4] = {};
    EXPECT_EQ(held.seek(3999, filedriver::fsBegin), 3999);
    EXPECT_EQ(held.read(buffer, sizeof buffer), 4u);
    // The old contents with the two bytes written in place: one "a" at 3999, "bb" at 4000 and one
    // "a" after them.
    EXPECT_EQ(std::string(buffer, 4), "abba");
}

// A mapped file cut short by someone else reads as a failed read, not a crash.
TEST(FileDriver, AMappedFileCutShortGivesAFailedRead)
{
    TempDir dir;
    writeFile(dir / "cut.bin", std::string(64 * 1024, 'c'));
    // Allows the mapping, so the reads below go through memory.
    CallCounter counter("cut.bin", true);
    FileDriver file(pathOf(dir / "cut.bin"), filedriver::fmReadMapped);
    char buffer[100] = {};
    EXPECT_EQ(file.read(buffer, sizeof buffer), 100u);
    // Linux raises SIGBUS when a mapped page that lies wholly past the end of the file is touched,
    // which by default ends the process. The reader has to turn that into a count of 0.
    ASSERT_EQ(::truncate((dir / "cut.bin").c_str(), 0), 0);
    // Still within the 65536 bytes the file had at opening, so the seek succeeds and it is the
    // read that fails.
    EXPECT_EQ(file.seek(40000, filedriver::fsBegin), 40000);
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u);
}
