/*
 * Logs and throws for real, then compares the text that LogCapture collected or the exception's
 * what(). The helpers check and strip the fixed prefix of a line, so that expectations hold the
 * message alone. The log, the message box handler and the exception callback are shared by the
 * process: a test that hooks one in this process sets it back to null before it ends.
 */
#include "common/exception.h"
#include "common/log_file.h"
#include "common/platform/message_box.h"
#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// True when line starts with "<LVL> yyyy/mm/dd hh:mm:ss ".
bool hasPrefix(const std::string& line)
{
    // "A" stands for an upper case letter, "0" for a digit, and other characters for themselves.
    // The 4 + 11 + 9 = 24 characters are the ones onlyMessage() cuts off, so the two must change
    // together.
    const std::string shape = "AAA 0000/00/00 00:00:00 ";
    if (line.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // std::isupper and std::isdigit are undefined for negative values, which a plain char of a
        // UTF-8 text can have.
        const auto c = static_cast<unsigned char>(line[i]);
        const bool ok = shape[i] == 'A' ? std::isupper(c) : shape[i] == '0' ? std::isdigit(c) : line[i] == shape[i];
        if (!ok)
            return false;
    }
    return true;
}

// The message part of the one line in the log, without its prefix.
std::string onlyMessage(const std::string& log)
{
    EXPECT_TRUE(hasPrefix(log)) << log;
    // A failed EXPECT lets the test go on, so a log too short for the prefix comes back whole:
    // substr(24) would throw on it.
    return log.size() < 24 ? log : log.substr(24);
}

} // namespace

TEST(LogFile, LineHasLevelDateTimeAndMessage)
{
    LogCapture capture;
    g_log.dump(L"opened %ls with %d sheets", L"atlas", 3);
    g_log.warning(false, L"second");
    const std::string log = capture.text();
    // The index just after the first line feed, so the first part keeps its line end and the
    // second starts with the level of the next line.
    const auto split = log.find('\n') + 1;
    EXPECT_EQ(log.substr(0, 4), "DMP ");
    EXPECT_EQ(onlyMessage(log.substr(0, split)), "opened atlas with 3 sheets\n");
    EXPECT_EQ(log.substr(split, 4), "WRN ");
    EXPECT_EQ(onlyMessage(log.substr(split)), "second\n");
}

TEST(LogFile, LongMessagesAreCutAndMarked)
{
    // The lengths lie on both sides of the limit: 1023 characters are written whole, 1024 are
    // already cut.
    for (const std::size_t length : {std::size_t{1023}, std::size_t{1024}, std::size_t{2000}}) {
        // A new capture for each length, since onlyMessage() expects a log of a single line.
        LogCapture capture;
        const std::wstring text(length, L'x');
        g_log.error(false, L"%ls", text.c_str());
        const std::string message = onlyMessage(capture.text());
        if (length < 1024) {
            EXPECT_EQ(message, std::string(length, 'x') + "\n");
        } else {
            // 1024 characters of text, three dots and the line feed make 1028, for the text of
            // 1024 as for that of 2000.
            EXPECT_EQ(message.size(), 1024u + 4u) << length;
            EXPECT_THAT(message, EndsWith("x...\n")) << length;
        }
    }
}

TEST(LogFile, MessageEndingInLineFeedGetsNoSecondOne)
{
    LogCapture capture;
    g_log.dump(L"done\n");
    EXPECT_EQ(onlyMessage(capture.text()), "done\n");
}

TEST(LogFile, WritesUtf8)
{
    LogCapture capture;
    // The wide format and the narrow %hs argument meet in one line: the first is converted to
    // UTF-8, the bytes of the second come out unchanged.
    g_log.dump(L"Plzeň %hs", "Brno \xE2\x82\xAC");
    EXPECT_EQ(onlyMessage(capture.text()), "Plze\xC5\x88 Brno \xE2\x82\xAC\n");
}

TEST(LogFile, WithoutAFileLinesAreDropped)
{
    orbisk::test::TempDir dir;
    const auto path = dir / "log.txt";
    ASSERT_TRUE(g_log.initFile(path.wstring().c_str()));
    // A null path gives up the file opened before: the next dump() fails and that file stays
    // empty.
    EXPECT_FALSE(g_log.initFile(nullptr));
    EXPECT_FALSE(g_log.dump(L"nobody reads this"));
    EXPECT_EQ(orbisk::test::readFile(path), "");
    EXPECT_FALSE(g_log.initFile((dir / "missing" / "log.txt").wstring().c_str()));
    // Leaves the tests that follow a log that is open but keeps nothing.
    g_log.initFile(L"/dev/null");
}

TEST(LogFile, ErrorBoxAnsweredNoReturns)
{
    LogCapture capture;
    // Static, because a lambda without captures can use it, while a plain local would have to be
    // captured.
    static std::wstring asked;
    velm::platform::setMessageBoxHandler([](const wchar_t* caption, const wchar_t* text) {
        asked = std::wstring(caption) + L":" + text;
        return velm::platform::MessageAnswer::No;
    });
    EXPECT_TRUE(g_log.error(true, L"disk %d full", 2));
    velm::platform::setMessageBoxHandler(nullptr);
    // The box gets the message with the line feed that the log line ends in, and "Error" as its
    // caption.
    EXPECT_EQ(asked, L"Error:disk 2 full\n");
    EXPECT_THAT(capture.text(), HasSubstr("disk 2 full"));
}

TEST(LogFileDeathTest, ErrorBoxAnsweredYesEndsTheProcessWithFailure)
{
    // In this style the child runs the test program afresh instead of going on from a fork of this
    // process, so threads already running here can't disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            velm::platform::setMessageBoxHandler(
                [](const wchar_t*, const wchar_t*) { return velm::platform::MessageAnswer::Yes; });
            g_log.error(true, L"fatal");
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(Exception, MessagesArePrefixedAndCut)
{
    EXPECT_STREQ(velm::exception().what(), "Velmora generic exception");
    EXPECT_STREQ(velm::exception("can't open file '%ls'", L"a.mca").what(),
                 "Velmora exception: can't open file 'a.mca'");

    const std::string longText(1100, 'y');
    const velm::exception cut("%s", longText.c_str());
    // The limit of 1023 bytes includes the prefix: 19 bytes of "Velmora exception: " leave room
    // for 1004 of the 1100.
    EXPECT_EQ(std::string(cut.what()).size(), 1023u);
    EXPECT_THAT(cut.what(), StartsWith("Velmora exception: yyy"));

    const velm::exception copy(cut);
    EXPECT_STREQ(copy.what(), cut.what());
}

TEST(Exception, CutNeverSplitsACharacter)
{
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "\xC5\xBE";  // two bytes each
    const velm::exception cut("%s", text.c_str());
    const std::string message = cut.what();
    EXPECT_LE(message.size(), 1023u);
    // The cut may give up one byte to end on a whole character, hence 1022 or 1023; a last byte of
    // 0xC5 would be a lead byte without its second half.
    EXPECT_GE(message.size(), 1022u);
    EXPECT_NE(static_cast<unsigned char>(message.back()), 0xC5);
}

TEST(Exception, ThrowConventionLogsTheSourcePosition)
{
    LogCapture capture;
    int line = 0;
    try {
        // The throw has to stay on the very next line, as the expected log text is built from this
        // number.
        line = __LINE__ + 1;
        VELM_THROW(velm::exception("bad %d", 1));
    } catch (const velm::exception& ex) {
        EXPECT_STREQ(ex.what(), "Velmora exception: bad 1");
    }
    const std::string expected = "Exception thrown: tests/common/test_exception_log.cpp(" + std::to_string(line) + ")\n";
    EXPECT_EQ(onlyMessage(capture.text()), expected);
}

TEST(Exception, CatchConventionLogsAndCallsTheCallback)
{
    LogCapture capture;
    static std::wstring heard;
    static int heardFatal = -1;
    // Both reports below go through this callback and the later one overwrites what the earlier
    // one left, so the checks at the end see the unhandled one.
    velm::g_exceptionHandler.m_callback = [](const wchar_t* text, int fatal) {
        heard = text;
        heardFatal = fatal;
    };
    // The message holds a "%" from outside input: it is never read as a format.
    try {
        throw velm::exception("file '%s' missing", "C:\\100%s\\x");
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    try {
        // An int carries no text, so the report has 'N/A' where the message of a velm::exception
        // would be.
        throw 5;
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    velm::g_exceptionHandler.m_callback = nullptr;

    const std::string log = capture.text();
    EXPECT_THAT(log, HasSubstr("Exception velm::exception& ex caught: tests/common/test_exception_log.cpp("));
    EXPECT_THAT(log, HasSubstr(") message:'Velmora exception: file 'C:\\100%s\\x' missing'\n"));
    EXPECT_THAT(log, HasSubstr("Exception unhandled caught: tests/common/test_exception_log.cpp("));
    EXPECT_THAT(log, HasSubstr("message:'N/A'"));
    EXPECT_THAT(heard, StartsWith(L"Exception unhandled caught: "));
    // The variable started at -1, so 0 shows that the callback set it.
    EXPECT_EQ(heardFatal, 0);
}

TEST(ExceptionHandler, RecordsWhetherAnExceptionWasReported)
{
    velm::exception_handler handler;
    EXPECT_FALSE(handler.wasException());
    handler.setException(true);
    EXPECT_TRUE(handler.wasException());
}
