/*
 * Checks the device that replays a file as if it were a line, using real files in a temporary
 * directory. connect finds and opens the file named in the parameters, read moves its bytes into
 * the device's buffer, and reading and writing go on from the current file position. The tests
 * also cover names that differ in case or separator, a missing file, and a file that can be read
 * but not written.
 */
#include "device/file_device.h"
#include "tests/common/log_capture.h"
#include "tests/device/held_bytes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

device::FileIoParams paramsFor(const std::filesystem::path& path)
{
    device::FileIoParams params;
    params.fileName = path.wstring();
    return params;
}

// A readable file that cannot be opened for writing, or nothing where this account can write
// everything (the file modes do not bind the superuser).
std::optional<std::filesystem::path> readOnlyFile(const orbisk::test::TempDir& dir)
{
    // The mode alone proves nothing for the superuser, so access decides whether this file will
    // do; if not, a system file that refuses writing even then is tried.
    const auto path = dir / "readonly.log";
    orbisk::test::writeFile(path, "$GPRMC\r\n");
    ::chmod(path.c_str(), 0444);
    if (::access(path.c_str(), W_OK) != 0)
        return path;
    for (const char* candidate : {"/sys/devices/system/cpu/online"}) {
        // Really opens the file for writing, because for the superuser a permission check can
        // succeed where the open fails.
        const int fd = ::open(candidate, O_RDWR);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        if (::access(candidate, R_OK) == 0)
            return std::filesystem::path(candidate);
    }
    return std::nullopt;
}

} // namespace

TEST(FileDevice, DeliversTheFileInOrderAndMovesThroughIt)
{
    orbisk::test::TempDir dir;
    orbisk::test::writeFile(dir / "replay.nmea", "hello world");
    device::FileDevice device;
    EXPECT_EQ(device.type(), device::DeviceTypeFile);
    // With no file open the length is 0 and even position 0 is refused.
    EXPECT_EQ(device.fileLength(), 0u);
    EXPECT_FALSE(device.setFilePosition(0));

    auto params = paramsFor(dir / "replay.nmea");
    ASSERT_TRUE(device.connect(&params));
    EXPECT_TRUE(device.connected());
    EXPECT_EQ(device.fileLength(), 11u);
    EXPECT_EQ(device.read(&params), 11u);
    EXPECT_EQ(heldBytes(device), "hello world");
    EXPECT_EQ(device.filePosition(), 11u);
    EXPECT_EQ(device.read(&params), 0u);

    // Moving the position leaves the buffer alone, so it is cleared first to show just the newly
    // read bytes.
    device.bufferClear();
    EXPECT_TRUE(device.setFilePosition(6));
    // A refused position leaves the old one in force: the next read starts at 6 and gives "world".
    EXPECT_FALSE(device.setFilePosition(-1));
    device.read(&params);
    EXPECT_EQ(heldBytes(device), "world");

    // That read ended at position 11, the end of the file, so the written byte lands behind the
    // text instead of over it.
    EXPECT_EQ(device.write("!", 1, &params), 1u);
    device.disconnect();
    EXPECT_FALSE(device.connected());
    EXPECT_EQ(orbisk::test::readFile(dir / "replay.nmea"), "hello world!");
}

TEST(FileDevice, FindsTheFileWhateverTheLetterCaseAndSeparator)
{
    orbisk::test::TempDir dir;
    std::filesystem::create_directory(dir / "Logs");
    orbisk::test::writeFile(dir / "Logs" / "Journey.NMEA", "$GPGGA");
    device::FileDevice device;
    device::FileIoParams params;
    // On disk the name is Logs/Journey.NMEA; both the directory and the file differ in case here,
    // and the separators are backslashes.
    params.fileName = dir.path().wstring() + L"\\logs\\journey.nmea";
    ASSERT_TRUE(device.connect(&params));
    EXPECT_EQ(device.read(&params), 6u);
    EXPECT_EQ(heldBytes(device), "$GPGGA");
}

TEST(FileDevice, MissingFileIsLoggedAndRefused)
{
    orbisk::test::TempDir dir;
    // Must exist before connect so that it catches the message.
    LogCapture log;
    device::FileDevice device;
    auto params = paramsFor(dir / "absent.nmea");
    EXPECT_FALSE(device.connect(&params));
    EXPECT_FALSE(device.connected());
    // Opening for reading and writing must not create the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.nmea"));
    const std::string text = log.text();
    EXPECT_NE(text.find("absent.nmea"), std::string::npos) << text;
    EXPECT_NE(text.find("caught"), std::string::npos) << text;
}

TEST(FileDevice, ReadOnlyFileIsOpenedForReading)
{
    orbisk::test::TempDir dir;
    const std::optional<std::filesystem::path> path = readOnlyFile(dir);
    if (!path)
        GTEST_SKIP() << "no file here that this account cannot write";
    device::FileDevice device;
    auto params = paramsFor(*path);
    // Lack of write permission doesn't fail the connection; it shows up later as a write of 0
    // bytes.
    ASSERT_TRUE(device.connect(&params));
    EXPECT_GT(device.read(&params), 0u);
    EXPECT_EQ(device.write("x", 1, &params), 0u);
}
