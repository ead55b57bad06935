/*
 * Exercises path lookup, copying, renaming, folder listings, text files and data folders on a real
 * disk, with most weight on saves that are cut off. A save or copy writes a ".tmp" file beside its
 * target and renames it over the target at the end, so a failure leaves the old file whole, and a
 * killed process leaves a leftover for a later call to remove. The tests bring this about with
 * DiskFaults on the ".tmp" name, and with forked children that report through a pipe and are then
 * killed. entriesOf() compares the whole folder, so a forgotten file shows.
 */
#include "common/filedriver/atomic_file.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/platform/file.h"
#include "common/platform/path_lookup.h"
#include "common/sys_info.h"
#include "disk_faults.h"
#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using filedriver::FileOp;
using filedriver::FilePath;
using orbisk::test::readFile;
using orbisk::test::ScopedEnv;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

FilePath pathOf(const fs::path& path) { return path.wstring(); }

std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is arbitrary; the comparisons with fixed lists and the set difference in
    // newEntries() need sorted names.
    std::sort(names.begin(), names.end());
    return names;
}

// Starts a save of target in a child process that writes a little and then waits to be killed;
// the child's id once its new file exists, or -1.
pid_t saveInChildMidway(const std::wstring& target)
{
    // The child reports through this pipe. Without it the parent could only guess when the new
    // file has been made.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // Making the object creates the new file beside the target; the target itself stays
        // untouched until commit().
        filedriver::AtomicFile file(target);
        file.file().write("half", 4);
        // Sent after the file exists and has been written to, so once the parent has read the byte
        // the file is there.
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(1);
        // The child never returns from here, so no destructor runs and the file is left behind
        // when the kill comes.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent closed its own writing end first. If the child dies early, no writer is left and
    // read() gives 0 instead of waiting for ever.
    const bool started = child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (child > 0 && !started) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return started ? child : -1;
}

// A child process, killed at the latest when this goes.
class Child {
public:
    explicit Child(pid_t id) : m_id(id) {}
    ~Child() { kill(); }
    // A copy would make two objects signal and wait for the same process.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return m_id > 0; }
    // Waits until the child is gone, so that its open files are closed when this returns. It can
    // be called early by a test and again by the destructor.
    void kill()
    {
        if (m_id <= 0)
            return;
        ::kill(m_id, SIGKILL);
        ::waitpid(m_id, nullptr, 0);
        // Makes the second call do nothing; the system may have given the number to another
        // process by then.
        m_id = -1;
    }

private:
    pid_t m_id;
};

std::vector<std::string> newEntries(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::vector<std::string> added;
    // Gives the names in after that are not in before; it relies on both lists being sorted, as
    // entriesOf() returns them.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}

} // namespace

TEST(FileOp, AccessIsAnExistenceTestOfFilesOrFolders)
{
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    fs::create_directory(dir / "sub");
    EXPECT_TRUE(FileOp::isAccessAllowed(pathOf(dir / "a.txt"), false));
    EXPECT_FALSE(FileOp::isAccessAllowed(pathOf(dir / "a.txt"), true));
    EXPECT_TRUE(FileOp::isAccessAllowed(pathOf(dir / "sub"), true));
    EXPECT_FALSE(FileOp::isAccessAllowed(pathOf(dir / "sub"), false));
    EXPECT_FALSE(FileOp::isAccessAllowed(pathOf(dir / "none"), false));
    // Backslashes, other letters and a ".." behind a folder in other letters, all in one path.
    EXPECT_TRUE(FileOp::isAccessAllowed(dir.path().wstring() + L"\\SUB\\..\\A.TXT", false));
}

TEST(FileOp, ANameInOtherLettersFindsTheEntryItsFolderHolds)
{
    TempDir dir;
    fs::create_directory(dir / "Vehicles");
    // "b.txt" and "B.txt" are two entries here, so the test needs a file system that tells letters
    // apart. Asked for as "b.TXT", neither is exact, and "B" (0x42) comes before "b" (0x66 - 4,
    // that is 0x62).
    for (const char* name : {"b.txt", "B.txt", "\u00dcberweg.txt", "\u0131d.txt", "Idle.txt"})
        writeFile(dir / name, "x");
    const std::string base = dir.path().string() + "/";
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"VEHICLES", "Vehicles"},
        // A missing last component keeps the letters it was given, for a file about to be made.
        {L"vehicles/Downloads.vhl", "Vehicles/Downloads.vhl"},
        {L"Vehicle", "Vehicle"},
        {L"\u00fcBERWEG.TXT", "\u00dcberweg.txt"},
        // Dotless i is upper case I: an ASCII name can match a name that is not.
        {L"ID.TXT", "\u0131d.txt"},
        {L"IDLE.TXT", "Idle.txt"},
        // Of two matches the first in name order.
        {L"b.TXT", "B.txt"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(velm::platform::lookupPath(dir.path().wstring() + L"/" + path), base + expected)
            << fs::path(path).string();

    // Making folders reuses the letters of the levels that exist.
    EXPECT_TRUE(FileOp::createDirectoryStructure(pathOf(dir / "VEHICLES" / "VEH00001" / "Sub") + L"\\"));
    // One entry: the new folders went into "Vehicles" itself, and the later call with "veh00001"
    // has to find the existing folder instead of adding a second one.
    EXPECT_THAT(entriesOf(dir / "Vehicles"), ElementsAre("VEH00001"));
    EXPECT_TRUE(fs::is_directory(dir / "Vehicles" / "VEH00001" / "Sub"));
    EXPECT_TRUE(FileOp::createDirectoryStructure(pathOf(dir / "vehicles" / "veh00001")));
    EXPECT_FALSE(FileOp::createDirectoryStructure(pathOf(dir / "B.TXT" / "sub"))) << "a level is a file";
}

// A fleet's folders are made one after another in one folder: its listing is read once, not for
// each new one, and lookups still see every change made meanwhile, by whatever made it.
TEST(FileOp, AFolderIsReadOnceForManyNewEntriesAndLookupsFollowItsChanges)
{
    TempDir dir;
    fs::create_directory(dir / "Vehicles");
    for (int n = 0; n < 100; ++n)
        writeFile(dir / "Vehicles" / ("Log" + std::to_string(n) + ".txt"), "x");
    const std::wstring base = dir.path().wstring();
    // The counter runs for the whole process, so what matters is the difference from here on.
    const std::uint64_t before = velm::platform::folderListingsRead();
    for (int n = 0; n < 200; ++n)
        ASSERT_TRUE(FileOp::createDirectoryStructure(base + L"/Vehicles/VEH" + std::to_wstring(10000 + n) + L"/"));
    EXPECT_EQ(entriesOf(dir / "Vehicles").size(), 300u);
    // 200 folders are made for at most four listings. The folder changes with each new entry, so a
    // listing read again after each change would need about 200.
    EXPECT_LE(velm::platform::folderListingsRead() - before, 4u);

    const auto found = [&](const wchar_t* path) { return velm::platform::lookupPath(base + L"/" + path); };
    const std::string folder = dir.path().string() + "/Vehicles/";
    // From here each change bypasses the driver, through std::filesystem or writeFile(), and is
    // followed by a lookup that must already see it.
    writeFile(dir / "Vehicles" / "Report.TXT", "x");
    EXPECT_EQ(found(L"vehicles/report.txt"), folder + "Report.TXT");
    fs::rename(dir / "Vehicles" / "Report.TXT", dir / "Vehicles" / "REPORT.txt");
    EXPECT_EQ(found(L"vehicles/report.txt"), folder + "REPORT.txt");
    writeFile(dir / "Vehicles" / "report.TXT", "x");
    EXPECT_EQ(found(L"vehicles/Report.txt"), folder + "REPORT.txt") << "the first in name order";
    fs::remove(dir / "Vehicles" / "REPORT.txt");
    EXPECT_EQ(found(L"vehicles/Report.txt"), folder + "report.TXT");
    fs::remove(dir / "Vehicles" / "report.TXT");
    EXPECT_EQ(found(L"vehicles/Report.txt"), folder + "Report.txt") << "none: as written";
    fs::remove(dir / "Vehicles" / "VEH10007");
    // The removed folder is no longer found, so its letters stay as asked for, while the next line
    // still finds its neighbour.
    EXPECT_EQ(found(L"vehicles/veh10007/x"), folder + "veh10007/x");
    EXPECT_EQ(found(L"vehicles/veh10008/x"), folder + "VEH10008/x");
    // The folder's name given to another folder.
    fs::rename(dir / "Vehicles", dir / "Old");
    // The same name in other letters now belongs to a new, empty folder, and the old one lives on
    // as "Old". What is remembered has to follow the folder and not its path: "veh10008" is found
    // under "old" and not under "vehicles".
    fs::create_directory(dir / "VEHICLES");
    writeFile(dir / "VEHICLES" / "x.TXT", "x");
    EXPECT_EQ(found(L"vehicles/X.txt"), dir.path().string() + "/VEHICLES/x.TXT");
    EXPECT_EQ(found(L"vehicles/veh10008"), dir.path().string() + "/VEHICLES/veh10008");
    EXPECT_EQ(found(L"old/veh10008"), dir.path().string() + "/Old/VEH10008");
}

TEST(FileOp, CopyingAFileOntoItselfLeavesItWhole)
{
    TempDir dir;
    fs::create_directory(dir / "d");
    writeFile(dir / "d" / "sfs.dtd", "content");
    // A second way to the same file, which can't be seen from the text of the two paths.
    fs::create_directory_symlink(dir / "d", dir / "link");
    const std::wstring base = dir.path().wstring();
    // The target comes first, the source second. The four calls name one file: by the same text,
    // with backslashes, through the link and in other letters. Comparing the texts would catch
    // just the first, and emptying the target before reading would then destroy the source.
    EXPECT_TRUE(FileOp::fileCopy(base + L"/d/sfs.dtd", base + L"/d/sfs.dtd", false));
    EXPECT_TRUE(FileOp::fileCopy(base + L"\\d\\sfs.dtd", base + L"/d/sfs.dtd", false));
    EXPECT_TRUE(FileOp::fileCopy(base + L"/link/sfs.dtd", base + L"/d/sfs.dtd", false));
    EXPECT_TRUE(FileOp::fileCopy(base + L"/D/SFS.dtd", base + L"/d/sfs.dtd", false));
    EXPECT_EQ(readFile(dir / "d" / "sfs.dtd"), "content");
    EXPECT_THAT(entriesOf(dir / "d"), ElementsAre("sfs.dtd"));
}

TEST(FileOp, CopyMakesFoldersAndKeepsAnExistingTargetWhenAsked)
{
    TempDir dir;
    writeFile(dir / "src.txt", "new");
    writeFile(dir / "old.txt", "old");
    ::chmod((dir / "src.txt").c_str(), 0640);
    EXPECT_TRUE(FileOp::fileCopy(pathOf(dir / "a" / "b" / "copy.txt"), pathOf(dir / "src.txt"), true));
    EXPECT_EQ(readFile(dir / "a" / "b" / "copy.txt"), "new");
    // The copy takes over the permissions of the source, 0640: read and write for the owner, read
    // for the group.
    EXPECT_EQ(fs::status(dir / "a" / "b" / "copy.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // With true an existing target is left alone and the call fails; with false, two lines on, it
    // is replaced.
    EXPECT_FALSE(FileOp::fileCopy(pathOf(dir / "old.txt"), pathOf(dir / "src.txt"), true));
    EXPECT_EQ(readFile(dir / "old.txt"), "old");
    EXPECT_TRUE(FileOp::fileCopy(pathOf(dir / "old.txt"), pathOf(dir / "src.txt"), false));
    EXPECT_EQ(readFile(dir / "old.txt"), "new");
    EXPECT_FALSE(FileOp::fileCopy(pathOf(dir / "x.txt"), pathOf(dir / "missing.txt"), false));
}

TEST(FileOp, ACopyThatFailsLeavesTheTargetAsItWas)
{
    TempDir dir;
    writeFile(dir / "src.txt", std::string(100000, 's'));
    writeFile(dir / "dst.txt", "old");
    {
        // The fault is tied to the new file beside the target. The first block runs out of space
        // after 5000 of 100000 bytes, the second fails at the rename, when the data are already
        // written.
        DiskFaults disk(".tmp");
        disk.writeBudget = 5000;
        EXPECT_FALSE(FileOp::fileCopy(pathOf(dir / "dst.txt"), pathOf(dir / "src.txt"), false));
    }
    {
        DiskFaults disk(".tmp");
        disk.failRename = true;
        EXPECT_FALSE(FileOp::fileCopy(pathOf(dir / "dst.txt"), pathOf(dir / "src.txt"), false));
    }
    EXPECT_EQ(readFile(dir / "dst.txt"), "old");
    // A failed copy also removes its own new file.
    EXPECT_THAT(entriesOf(dir.path()), ElementsAre("dst.txt", "src.txt"));
}

// Copies killed at random moments leave their new file beside the target; the next copy removes
// them all and leaves only the source and the whole target.
TEST(FileOp, ACopyKilledAtAnyMomentLeavesNoTemporaryOnceTheNextCopyHasRun)
{
    TempDir dir;
    // Two mebibytes, so that a copy lasts long enough for a kill to come in the middle of it.
    const std::string data(2 << 20, 'x');
    writeFile(dir / "vehicles.dat", data);
    const FilePath source = pathOf(dir / "vehicles.dat"), target = pathOf(dir / "vehicles.bak");
    // A fixed start makes the sequence of delays the same in each run, though not the moments in
    // the copy that they hit.
    unsigned seed = 11;
    // A hundred kills, then more until one has come in the middle of a copy (on a busy machine
    // the last of the hundred may fall between two copies, whose leftovers the next one clears).
    for (int kill = 0; kill < 100 || (entriesOf(dir.path()).size() <= 2 && kill < 400); ++kill) {
        // The child says when it starts copying; a forked test process takes some 30 ms to get
        // going, so the kills fall from then on, among its copies.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            if (::write(ready[1], "r", 1) != 1)
                ::_exit(1);
            // Copies without end, so the child is busy when the kill comes, 30 to just under 100
            // ms after its report.
            for (;;)
                FileOp::fileCopy(target, source, false);
        }
        ASSERT_GT(child, 0);
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(30000 + rand_r(&seed) % 70000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // The last kill came in the middle of a copy.
    EXPECT_GT(entriesOf(dir.path()).size(), 2u) << ::testing::PrintToString(entriesOf(dir.path()));
    // One undisturbed copy has to clear whatever the killed ones left, and the target must then be
    // whole.
    ASSERT_TRUE(FileOp::fileCopy(target, source, false));
    EXPECT_THAT(entriesOf(dir.path()), ElementsAre("vehicles.bak", "vehicles.dat"));
    EXPECT_EQ(readFile(dir / "vehicles.bak"), data);
}

TEST(FileOp, RenameRemoveAndFolders)
{
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "b.txt", "b");
    // An existing target is refused rather than replaced.
    EXPECT_FALSE(FileOp::fileRename(pathOf(dir / "a.txt"), pathOf(dir / "b.txt")));
    EXPECT_TRUE(FileOp::fileRename(pathOf(dir / "a.txt"), pathOf(dir / "c.txt")));
    // The target is found to exist here too, but it is the file itself, so a change of letters
    // goes through.
    EXPECT_TRUE(FileOp::fileRename(pathOf(dir / "c.txt"), pathOf(dir / "C.TXT")));
    EXPECT_THAT(entriesOf(dir.path()), ElementsAre("C.TXT", "b.txt"));

    const FilePath deep = dir.path().wstring() + L"\\x\\y/z\\";
    EXPECT_TRUE(FileOp::createDirectoryStructure(deep));
    EXPECT_TRUE(fs::is_directory(dir / "x" / "y" / "z"));
    // Folders that are already there count as success, so callers need no test before the call.
    EXPECT_TRUE(FileOp::createDirectoryStructure(deep));
    EXPECT_FALSE(FileOp::createDirectoryStructure(pathOf(dir / "b.txt" / "sub")));

    // A folder is removed when its path ends in a separator. Without one the path means a file,
    // and the call fails although the folder is there.
    EXPECT_FALSE(FileOp::fileRemove(pathOf(dir / "x" / "y" / "z")));
    EXPECT_TRUE(FileOp::fileRemove(pathOf(dir / "x" / "y" / "z") + L"\\"));
    EXPECT_TRUE(FileOp::fileRemove(pathOf(dir / "b.txt")));
    EXPECT_FALSE(FileOp::fileRemove(pathOf(dir / "b.txt")));
}

TEST(FileOp, FindFileListsBareNamesInNameOrder)
{
    TempDir dir;
    // Each file holds its own name, so the sizes below are the lengths of the names: 5 for
    // "c.dat", 12 for "pushpin1.png".
    for (const char* name : {"b.txt", "A.txt", "c.dat", "pushpin1.png"})
        writeFile(dir / name, name);
    fs::create_directory(dir / "sub.txt");
    const FilePath folder = pathOf(dir.path());
    // The last argument decides whether folders are listed too: with true, on the next line,
    // "sub.txt" joins the files.
    EXPECT_THAT(FileOp::findFile(folder, L"*.txt", false), ElementsAre(L"A.txt", L"b.txt"));
    EXPECT_THAT(FileOp::findFile(folder, L"*.TXT", true), ElementsAre(L"A.txt", L"b.txt", L"sub.txt"));
    EXPECT_THAT(FileOp::findFile(folder, L"*", false), ElementsAre(L"A.txt", L"b.txt", L"c.dat", L"pushpin1.png"));
    EXPECT_THAT(FileOp::findFile(folder, L"PUSHPIN?.png", false), ElementsAre(L"pushpin1.png"));
    EXPECT_THAT(FileOp::findFile(folder + L"\\", L"*.*", false), ElementsAre(L"A.txt", L"b.txt", L"c.dat", L"pushpin1.png"));
    EXPECT_TRUE(FileOp::findFile(pathOf(dir / "none"), L"*", true).empty());

    EXPECT_EQ(FileOp::fileSize(pathOf(dir / "c.dat")), 5u);
    // A pattern works as well as a name here. A missing file and a folder both give 0, the same as
    // an empty file would.
    EXPECT_EQ(FileOp::fileSize(folder + L"/*.png"), 12u);
    EXPECT_EQ(FileOp::fileSize(pathOf(dir / "none")), 0u);
    EXPECT_EQ(FileOp::fileSize(pathOf(dir / "sub.txt")), 0u);
}

TEST(FileOp, AppendCopiesTheWholeSourceToTheEnd)
{
    TempDir dir;
    writeFile(dir / "target.bin", "head");
    writeFile(dir / "source.bin", std::string(9000, 's'));
    filedriver::FileDriver target(pathOf(dir / "target.bin"), filedriver::fmReadWrite);
    const filedriver::FileDriver source(pathOf(dir / "source.bin"), filedriver::fmReadBuffered);
    // Moves the source off its start: append() has to copy it from the beginning all the same, 4 +
    // 9000 = 9004 bytes in total.
    source.seek(100, filedriver::fsBegin);
    EXPECT_EQ(FileOp::append(target, source), 9004);
    EXPECT_EQ(readFile(dir / "target.bin"), "head" + std::string(9000, 's'));
}

TEST(FileOp, TextFilesAreUtf8WithAByteOrderMark)
{
    TempDir dir;
    const std::wstring text = L"Praha \u00E9\u20AC \U0001F600\r\nline 2";
    EXPECT_TRUE(FileOp::fileWriteText(pathOf(dir / "t.xml"), text));
    // The mark EF BB BF comes first and CR LF is kept as it was, with no conversion of line ends.
    // Reading the file back drops the mark.
    EXPECT_EQ(readFile(dir / "t.xml"), "\xEF\xBB\xBFPraha \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80\r\nline 2");
    EXPECT_EQ(FileOp::fileReadText(pathOf(dir / "t.xml")), text);

    writeFile(dir / "plain.txt", "no mark \xE4\xBD\xA0 \xFF!");
    // Without a mark the file is still read as UTF-8: E4 BD A0 is one character, and FF, which is
    // none, becomes "?".
    EXPECT_EQ(FileOp::fileReadText(pathOf(dir / "plain.txt")), L"no mark \u4F60 ?!");
    // A byte that is no character never takes the line end after it.
    writeFile(dir / "latin.txt", "Caf\xE9\nCr\xE8me");
    EXPECT_EQ(FileOp::fileReadText(pathOf(dir / "latin.txt")), L"Caf?\nCr?me");
    writeFile(dir / "empty.txt", "");
    EXPECT_EQ(FileOp::fileReadText(pathOf(dir / "empty.txt")), L"");
    // A text far longer than what the reader widens at once, with runs of ASCII of every length
    // between characters of two, three and four bytes.
    std::wstring longText;
    // i % 19 gives runs of 0 to 18 letters, so the wider characters fall at ever new offsets and
    // cross any fixed block border somewhere.
    for (int i = 0; longText.size() < 20000; ++i)
        longText += std::wstring(static_cast<std::size_t>(i % 19), L'a') + L"\u00E9\u20AC\U0001F600";
    EXPECT_TRUE(FileOp::fileWriteText(pathOf(dir / "long.xml"), longText));
    EXPECT_EQ(FileOp::fileReadText(pathOf(dir / "long.xml")), longText);
}

TEST(FileOp, ReadingAMissingTextFileLogsOneCatchLine)
{
    TempDir dir;
    LogCapture log;
    EXPECT_EQ(FileOp::fileReadText(pathOf(dir / "missing.xml")), L"");
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("Exception velm::exception& ex caught: common/filedriver/file_op.cpp("));
    EXPECT_THAT(text, HasSubstr("can't open file"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2); // the throw line and the catch line
}

TEST(FileOp, AFailedTextSaveKeepsTheOldFileAndSaysSo)
{
    TempDir dir;
    const FilePath settings = pathOf(dir / "settings.xml");
    ASSERT_TRUE(FileOp::fileWriteText(settings, L"old settings"));
    const std::string old = readFile(dir / "settings.xml");
    // Breaks one stage of a save in each run: the first byte, the middle of the data, the sync to
    // the disk and the final rename. The capture is made anew each time, so each failure has to
    // log its own message.
    const auto fail = [&](auto setFault) {
        DiskFaults disk(".tmp");
        setFault(disk);
        LogCapture log;
        EXPECT_FALSE(FileOp::fileWriteText(settings, std::wstring(10000, L'n')));
        // The message names the file the caller asked for, not the temporary one that failed.
        EXPECT_THAT(log.text(), HasSubstr("can't write file '" + (dir / "settings.xml").string() + "'"));
    };
    fail([](DiskFaults& disk) { disk.writeBudget = 0; });
    fail([](DiskFaults& disk) { disk.writeBudget = 5000; });
    fail([](DiskFaults& disk) { disk.failSync = true; });
    fail([](DiskFaults& disk) { disk.failRename = true; });
    EXPECT_EQ(readFile(dir / "settings.xml"), old);
    EXPECT_THAT(entriesOf(dir.path()), ElementsAre("settings.xml"));
}

// Any ".mca" in a path makes it a path through an archive, which cannot be written.
TEST(FileOp, TheNewFileOfASaveNeverReadsAsAnArchiveMember)
{
    orbisk::test::TempDir dir;
    const std::wstring target = (dir / "pack.mca").wstring();
    // Repeated because each save makes a new name; a single one could pass by chance.
    for (int save = 0; save < 20; ++save) {
        filedriver::AtomicFile file(target);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "pack.mca")
                continue;
            // The ".tmp" at the end has the one dot allowed, so the dot of "pack.mca" must have
            // been replaced.
            EXPECT_EQ(std::count(name.begin(), name.end(), '.'), 1) << name;
            EXPECT_TRUE(name.ends_with(".tmp")) << name;
        }
        EXPECT_TRUE(file.commit());
    }
}

TEST(FileOp, SuggestFileNameEscapesWhatANameCannotHold)
{
    // "_" marks the escapes, so it is escaped itself, as "_U_". With true a letter outside ASCII
    // becomes its hexadecimal code, and one beyond 16 bits becomes two, as in UTF-16. A dot is
    // escaped when the name is "." or "..", which stand for folders, and kept in "a.b".
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"a_b?c", L"a_U_b_Q_c"},
        {L"\"'*/\\", L"_Y__I__A__S__B_"},
        {L"caf\u00E9:<>|\u0080", L"caf_00e9_:<>|\u0080"},
        {L"tab\there", L"tab_0009_here"},
        {L"\U0001F600", L"_d83d__de00_"},
        {L".", L"_002e_"},
        {L"..", L"_002e__002e_"},
        {L"a.b", L"a.b"},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(FileOp::suggestFileName(text, true), name);
    // With false the accented letter stays, but "_" and the dot names are escaped as before.
    EXPECT_EQ(FileOp::suggestFileName(L"caf\u00E9_", false), L"caf\u00E9_U_");
    EXPECT_EQ(FileOp::suggestFileName(L"..", false), L"_002e__002e_");
}

TEST(FileOp, DataFoldersFollowTheUsersAndTheMachinesDataFolders)
{
    TempDir dir;
    // The version 8 and 0 in this file give the data folder its ending, "Rovenna8.0". The next
    // test has no such file, and there the folder is plain "Rovenna".
    writeFile(dir / "registry.ini", "[SOFTWARE\\Velmora\\Set\\Orbisk 8]\nmajor_ver=8\nminor_ver=0\n");
    ScopedEnv registry("ORBISK_REGISTRY", (dir / "registry.ini").string());
    ScopedEnv user("XDG_DATA_HOME", (dir / "user").string());
    ScopedEnv common("ORBISK_COMMON_DATA", (dir / "common").string());
    g_sys.setDefaultProductId(L"Orbisk 8");

    const FilePath userFolder = pathOf(dir / "user") + L"\\Rovenna8.0\\";
    // With false the path is just worked out and nothing is made on the disk; with true the folder
    // is created as well.
    EXPECT_EQ(FileOp::userDataPath(L"fallback\\", false), userFolder);
    EXPECT_FALSE(fs::exists(dir / "user"));
    EXPECT_EQ(FileOp::userDataPath(L"fallback\\", true), userFolder);
    EXPECT_TRUE(fs::is_directory(dir / "user" / "Rovenna8.0"));
    EXPECT_EQ(FileOp::commonDataPath(L"fallback\\", true), pathOf(dir / "common") + L"\\Rovenna8.0\\");

    FilePath defaultFile;
    // The same variable is input and output of the call below, so the function has to be done with
    // the input before it stores the result.
    FilePath userFile = L"atlas\\sfs_settings.xml";
    FileOp::userDataFiles(userFile, false, &defaultFile, &userFile);
    EXPECT_EQ(defaultFile, L"atlas\\default_sfs_settings.xml");
    EXPECT_EQ(userFile, userFolder + L"sfs_settings.xml");
    // A null pointer says that the name of the default file isn't wanted. True picks the common
    // folder over the user's own.
    FileOp::userDataFiles(L"atlas\\sfs_settings.xml", true, nullptr, &userFile);
    EXPECT_EQ(userFile, pathOf(dir / "common") + L"\\Rovenna8.0\\sfs_settings.xml");

    // Without the system's folders the data stay beside the file.
    ScopedEnv noUser("XDG_DATA_HOME", std::nullopt);
    // Removed too, since the usual rule without XDG_DATA_HOME is a folder below HOME.
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_EQ(FileOp::userDataPath(L"fallback\\", true), L"fallback\\");
    FileOp::userDataFiles(L"atlas\\routes.xml", false, nullptr, &userFile);
    EXPECT_EQ(userFile, L"atlas\\routes.xml");
    // The product is global and isn't restored by a guard, unlike the environment variables.
    g_sys.setDefaultProductId(L"");
}

TEST(FileOp, CommonDataFolderIsTheFirstWritableSystemDataFolder)
{
    TempDir dir;
    fs::create_directory(dir / "writable");
    ScopedEnv registry("ORBISK_REGISTRY", (dir / "none.ini").string());
    ScopedEnv common("ORBISK_COMMON_DATA", std::nullopt);
    // The relative entry and the missing folder are passed over, so the third entry is taken.
    ScopedEnv dirs("XDG_DATA_DIRS", "relative/share:" + (dir / "missing").string() + ":" + (dir / "writable").string());
    LogCapture log;
    EXPECT_EQ(FileOp::commonDataPath(L"fallback\\", false), pathOf(dir / "writable") + L"\\Rovenna\\");
}

// Sets the folder's time of change back, as if nothing had happened in it for a minute.
timespec ageFolder(const fs::path& folder)
{
    struct stat info {};
    EXPECT_EQ(::stat(folder.c_str(), &info), 0);
    info.st_mtim.tv_sec -= 60;
    // utimensat() takes the time of access first and the time of change second; the access time is
    // given back as it was.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    EXPECT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    return info.st_mtim;
}

TEST(FileOp, AFoldersLeftoversGoAtOnceAndAQuietFolderIsListedAgainOnlyOnceItChanged)
{
    TempDir dir;
    const std::wstring folder = dir.path().wstring() + L"/";
    // The name of the target with its dot as "_", then "-", six lower case letters or digits and
    // ".tmp": a save of "20240501.vhl" can leave "20240501_vhl-k1ll3d.tmp".
    for (const char* leftover : {"20240501_vhl-k1ll3d.tmp", "20240502_vhl-abc123.tmp"})
        writeFile(dir / leftover, "half a day");
    // Another kind's leftover and near names that are no leftovers of day files.
    for (const char* other : {"settings_xml-abc123.tmp", "_vhl-abc123.tmp", "20240501_vhl-ABC123.tmp", "20240501.vhl"})
        writeFile(dir / other, "other");
    const std::vector<std::string> others = {"20240501.vhl", "20240501_vhl-ABC123.tmp", "_vhl-abc123.tmp",
                                             "settings_xml-abc123.tmp"};
    // Still open during the first pass, so it counts as a save under way and has to be spared
    // although its name fits.
    velm::platform::File live;
    ASSERT_TRUE(live.createBeside((dir / "20240503.vhl").wstring()));
    const std::string liveName = fs::path(live.path()).filename().string();

    velm::platform::removeStaleTemporariesOfAll(folder, ".vhl");
    std::vector<std::string> expected = others;
    expected.push_back(liveName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(dir.path()), expected);

    // Once its writer is gone, the live one is a leftover too, however quiet the folder.
    live.close();
    ageFolder(dir.path());
    velm::platform::removeStaleTemporariesOfAll(folder, ".vhl");
    EXPECT_EQ(entriesOf(dir.path()), others);

    // Found clean while quiet: not listed again while it stays as it was, listed once it changed.
    const timespec quiet = ageFolder(dir.path());
    velm::platform::removeStaleTemporariesOfAll(folder, ".vhl");
    writeFile(dir / "20240504_vhl-abc123.tmp", "half a day");
    const timespec times[2] = {quiet, quiet};
    // Puts the folder's time back to what it was before the new leftover, which hides the change.
    // That the leftover survives shows that the folder was not listed again.
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
    velm::platform::removeStaleTemporariesOfAll(folder, ".vhl");
    EXPECT_TRUE(fs::exists(dir / "20240504_vhl-abc123.tmp"));
    // This change is left visible, so the folder is listed and both leftovers go, the hidden one
    // included.
    writeFile(dir / "20240505_vhl-abc123.tmp", "half a day");
    velm::platform::removeStaleTemporariesOfAll(folder, ".vhl");
    EXPECT_EQ(entriesOf(dir.path()), others);
}

// A change within the step of a folder's timestamps may leave its time as it was: a folder with
// fine times is taken for clean a tenth of a second after its change, one with times in whole
// seconds two seconds after it.
TEST(FileOp, AFolderIsTakenForCleanOnlyOnceItsTimeIsPastItsStep)
{
    struct Case {
        int ageMilliseconds;
        bool wholeSeconds;
        bool takenForClean;
    };
    // Half a second is past the tenth that fine times need. A change just now or one in the future
    // is too fresh. In whole seconds, 3000 ms round to between 3 and 4 seconds, past the limit of
    // two, and 1000 ms to between 1 and 2, short of it.
    const Case cases[] = {{500, false, true}, {0, false, false}, {-1000, false, false},
                          {3000, true, true}, {1000, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ageMilliseconds);
        SCOPED_TRACE(c.wholeSeconds);
        TempDir dir;
        const std::wstring folder = dir.path().wstring() + L"/";
        timespec now{};
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
        long long at = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec -
                       static_cast<long long>(c.ageMilliseconds) * 1000000LL;
        // Rounds down to a whole second. A fine time that happens to fall on one is moved on by a
        // nanosecond, as it would otherwise look like a folder with coarse times.
        if (c.wholeSeconds)
            at = at / 1000000000LL * 1000000000LL;
        else if (at % 1000000000LL == 0)
            ++at;
        const timespec changed{static_cast<time_t>(at / 1000000000LL), static_cast<long>(at % 1000000000LL)};
        const timespec times[2] = {changed, changed};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
        // Finds no leftovers, and this is where the folder is either remembered as clean or not.
        velm::platform::removeStaleTemporariesOfAll(folder, ".vhl");
        // A leftover that leaves the folder's time as it was.
        writeFile(dir / "20240504_vhl-abc123.tmp", "half a day");
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
        // The folder's time is the same as in the first pass, so the leftover survives exactly
        // when that pass took the folder for clean.
        velm::platform::removeStaleTemporariesOfAll(folder, ".vhl");
        EXPECT_EQ(fs::exists(dir / "20240504_vhl-abc123.tmp"), c.takenForClean);
    }
}

TEST(FileOp, SavesRemoveTheLeftoversOfKilledSavesAndSpareLiveOnes)
{
    TempDir dir;
    const std::wstring target = (dir / "day.vhl").wstring();
    writeFile(dir / "day.vhl", "old");
    // Near names that are no leftovers of this file's saves.
    for (const char* other : {"day_vhl-abc.tmp", "day_vhl-abc1234.tmp", "day_vhl-ABC123.tmp", "daa_vhl-abc123.tmp",
                              "day_vhl2-abc123.tmp", "day_vhl-abc123.tmp.x"})
        writeFile(dir / other, "other");
    const std::vector<std::string> others = entriesOf(dir.path());

    // Stopped in the middle of its save and alive until live.kill(), so its file must survive
    // every cleaning before that.
    Child live(saveInChildMidway(target));
    ASSERT_TRUE(live.started());
    const std::vector<std::string> liveFile = newEntries(others, entriesOf(dir.path()));
    ASSERT_EQ(liveFile.size(), 1u);
    Child killed(saveInChildMidway(target));
    ASSERT_TRUE(killed.started());
    // Killed without a chance to clean up: its file is now a leftover beside the live one, which
    // makes two.
    killed.kill();
    ASSERT_EQ(newEntries(others, entriesOf(dir.path())).size(), 2u);

    // A save in this process, and another one under way meanwhile: neither takes a live file.
    filedriver::AtomicFile pending(target);
    EXPECT_TRUE(FileOp::fileWriteText(target, L"new"));
    const std::vector<std::string> left = newEntries(others, entriesOf(dir.path()));
    // The file of the live child and that of the pending save. The leftover of the killed child
    // went with the save just made.
    EXPECT_EQ(left.size(), 2u);
    EXPECT_TRUE(std::find(left.begin(), left.end(), liveFile[0]) != left.end()) << liveFile[0];
    EXPECT_TRUE(pending.commit());
    // The pending save wrote nothing, and its commit came last, so the empty file replaces "new".
    EXPECT_EQ(readFile(dir / "day.vhl"), "");

    live.kill();
    // With its writer dead the last file is a leftover too. It is the single one removed, and the
    // near names are still there.
    EXPECT_EQ(velm::platform::removeStaleTemporaries(target), 1u);
    EXPECT_EQ(entriesOf(dir.path()), others);
}
