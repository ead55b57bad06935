/*
 * Tests the serial device against a real terminal line: the device opens one end of a socat pair,
 * and the test drives or inspects the line from outside. Each test gets its own pair from the
 * fixture and is skipped when socat cannot run. The tests cover data in both directions, line
 * settings as the system sees them, read timeouts, exclusive use, refused parameters and the loss
 * of the line. Loops that wait for the device are bounded by a clock, so a failure shows as a
 * failed check.
 */
#include "device/com_device.h"
#include "tests/device/held_bytes.h"
#include "tests/device/peer_end.h"
#include "tests/device/socat_pair.h"
#include "tests/device/wait_until.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

using device::ACOMDevice;

// Widens char by char without decoding, which is right for plain ASCII paths.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

device::ComIoParams lineParams(const std::string& path, unsigned readTimeout = 200)
{
    device::ComIoParams params;
    params.portName = wide(path);
    params.baudRate = 9600;
    params.byteSize = 8;
    params.parity = ACOMDevice::ParityNone;
    params.stopBits = ACOMDevice::StopBitsOne;
    params.readTimeout = readTimeout;
    return params;
}

// The terminal's settings as the system holds them; nothing where the port's exclusive use
// keeps this account out.
std::optional<termios> lineTermios(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the line
    // from becoming the test's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    termios tio{};
    const bool ok = ::tcgetattr(fd, &tio) == 0;
    ::close(fd);
    return ok ? std::optional<termios>(tio) : std::nullopt;
}

// Reads into the device's own buffer until it holds count bytes. After five seconds it returns
// what has come, so missing bytes appear in the caller's comparison.
std::string receiveThrough(device::ADevice& device, std::size_t count)
{
    QElapsedTimer clock;
    clock.start();
    while (device.bufferUsedBytesCount() < count && clock.elapsed() < 5000)
        device.read(nullptr);
    return heldBytes(device);
}

class ComDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!m_pair.ready())
            GTEST_SKIP() << "socat is not available";
    }
    SocatPair m_pair;
};

} // namespace

TEST_F(ComDeviceTest, BytesCrossTheLineBothWays)
{
    device::COMDevice device;
    auto params = lineParams(m_pair.first());
    ASSERT_TRUE(device.connect(&params));
    EXPECT_TRUE(device.connected());
    EXPECT_EQ(device.type(), device::DeviceTypeCom);
    PeerEnd peer = PeerEnd::terminal(m_pair.second());
    ASSERT_TRUE(peer.ready());

    // The length is given because the text contains a zero byte, where a plain C string would end:
    // six bytes up to the line feed and five for "frame" make 11. The control bytes and 0xff would
    // expose a line that is not raw.
    const std::string frame("*\x00\x01\xff\r\nframe", 11);
    peer.send(frame);
    const std::string received = receiveThrough(device, frame.size());
    EXPECT_EQ(received, frame);
    // Sends back what was received, so one frame checks both directions.
    EXPECT_TRUE(device.writeAll(received.data(), static_cast<unsigned>(received.size()), 2000, &params));
    EXPECT_EQ(peer.receive(frame.size(), 5000), frame);

    device.disconnect();
    EXPECT_FALSE(device.connected());
    EXPECT_TRUE(device.portName().empty());
    char byte = 0;
    // A read after disconnecting must come back with nothing.
    EXPECT_EQ(device.read(&byte, 1, &params), 0u);
}

TEST_F(ComDeviceTest, StoredLineCodesReachTheLine)
{
    // A pseudo-terminal keeps every line flag but the parity switch and the byte size (always
    // 8 bits, no parity), so those two are checked through the device only.
    struct Case {
        // The flags in set must all be on in the terminal's c_cflag and those in clear all off.
        unsigned parity, stopBits, byteSize;
        tcflag_t set, clear;
    };
    // Mark and space parity are both CMSPAR, told apart by PARODD: on for mark, off for space.
    // Even parity is the absence of PARODD, so its row has nothing to set.
    const Case cases[] = {
        {ACOMDevice::ParityNone, ACOMDevice::StopBitsOne, 8, 0, PARODD | CMSPAR | CSTOPB},
        {ACOMDevice::ParityOdd, ACOMDevice::StopBitsTwo, 7, PARODD | CSTOPB, CMSPAR},
        {ACOMDevice::ParityEven, ACOMDevice::StopBitsOne, 8, 0, PARODD | CSTOPB | CMSPAR},
        {ACOMDevice::ParityMark, ACOMDevice::StopBitsOne, 8, CMSPAR | PARODD, CSTOPB},
        {ACOMDevice::ParitySpace, ACOMDevice::StopBitsTwo, 8, CMSPAR | CSTOPB, PARODD},
    };
    for (const Case& c : cases) {
        // A new device for each row; the next row can connect only if this one gives up the port
        // when it is destroyed.
        device::COMDevice device;
        auto params = lineParams(m_pair.first());
        params.parity = c.parity;
        params.stopBits = c.stopBits;
        params.byteSize = c.byteSize;
        params.baudRate = 19200;
        ASSERT_TRUE(device.connect(&params)) << c.parity;
        EXPECT_EQ(device.parity(), c.parity);
        EXPECT_EQ(device.stopBits(), c.stopBits);
        EXPECT_EQ(device.byteSize(), c.byteSize);
        EXPECT_EQ(device.baudRate(), 19200u);
        // Where the port cannot be opened a second time, the row rests on the device's own answers
        // above.
        if (const std::optional<termios> tio = lineTermios(m_pair.first())) {
            EXPECT_EQ(tio->c_cflag & c.set, c.set) << "parity " << c.parity;
            EXPECT_EQ(tio->c_cflag & c.clear, 0u) << "parity " << c.parity;
            EXPECT_EQ(cfgetospeed(&*tio), speed_t(B19200));
        }
    }
    device::COMDevice device;
    auto params = lineParams(m_pair.first());
    // A parity code that must be turned down as a setting, with a result distinct from a port that
    // fails to open.
    params.parity = 7;
    EXPECT_FALSE(device.connect(&params));
    EXPECT_EQ(params.result, ACOMDevice::ComSettingsRefused);
}

TEST_F(ComDeviceTest, SettingsLeftOpenKeepThePortsOwn)
{
    {
        // The line as another program configured it: 4800 baud, two stop bits (what a
        // pseudo-terminal keeps of a configuration).
        PeerEnd configure = PeerEnd::terminal(m_pair.first());
        termios tio{};
        ASSERT_EQ(::tcgetattr(configure.fd(), &tio), 0);
        cfsetspeed(&tio, B4800);
        tio.c_cflag |= CSTOPB;
        ASSERT_EQ(::tcsetattr(configure.fd(), TCSANOW, &tio), 0);
    }
    // The configuring descriptor is closed by now, but the line keeps its settings. Only the port
    // name is filled in, so the values read back below have to come from the line.
    device::ComIoParams params;
    params.portName = wide(m_pair.first());
    device::COMDevice device;
    ASSERT_TRUE(device.connect(&params));
    EXPECT_EQ(device.baudRate(), 4800u);
    EXPECT_EQ(device.byteSize(), 8u);
    EXPECT_EQ(device.stopBits(), ACOMDevice::StopBitsTwo);

    // Reconnecting with just a speed must change just the speed: 4800 becomes 38400 and the two
    // stop bits stay.
    params.baudRate = 38400;
    ASSERT_TRUE(device.connect(&params));
    EXPECT_EQ(device.baudRate(), 38400u);
    EXPECT_EQ(device.stopBits(), ACOMDevice::StopBitsTwo);
}

TEST_F(ComDeviceTest, ReadTimeoutBoundsTheWaitForTheFirstByte)
{
    device::COMDevice device;
    // With a limit of 0 and nothing sent, a read has to return without waiting.
    auto params = lineParams(m_pair.first(), 0);
    ASSERT_TRUE(device.connect(&params));
    char buffer[16];
    // Returns at once: the quickest of a few reads shows it, however busy the machine.
    qint64 quickest = 1000000;
    for (int call = 0; call < 5; ++call) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(device.read(buffer, sizeof(buffer), &params), 0u);
        quickest = std::min(quickest, clock.elapsed());
    }
    EXPECT_LT(quickest, 250);

    // The new limit takes effect through the connect that follows.
    params.readTimeout = 300;
    ASSERT_TRUE(device.connect(&params));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(device.read(buffer, sizeof(buffer), &params), 0u);
    // The bound lies 50 ms under the limit of 300, so a timer that fires slightly early still
    // passes.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), kGenerousLimit);
}

TEST_F(ComDeviceTest, PortIsUsedExclusivelyAndReconnectingReleasesIt)
{
    device::COMDevice device;
    auto first = lineParams(m_pair.first());
    ASSERT_TRUE(device.connect(&first));
    EXPECT_EQ(first.result, ACOMDevice::ComConnected);
    device::COMDevice other;
    // The same parameter object is used again, so its result changes from ComConnected to
    // ComOpenFailed.
    EXPECT_FALSE(other.connect(&first));
    EXPECT_EQ(first.result, ACOMDevice::ComOpenFailed) << "the port is in use";

    const std::vector<std::wstring> ports = device.availableCOMPorts();
    ASSERT_FALSE(ports.empty());
    // The port this device holds is expected at the head of the list, even while it is in use.
    EXPECT_EQ(ports.front(), first.portName);

    auto second = lineParams(m_pair.second());
    // Connecting elsewhere must let go of the first port; the other device, refused before, proves
    // it by getting in.
    ASSERT_TRUE(device.connect(&second));
    EXPECT_EQ(device.portName(), second.portName);
    EXPECT_TRUE(other.connect(&first));
}

TEST_F(ComDeviceTest, MissingPortIsRefused)
{
    device::COMDevice device;
    auto params = lineParams(m_pair.first() + "-absent");
    EXPECT_FALSE(device.connect(&params));
    EXPECT_EQ(params.result, ACOMDevice::ComPortNotFound);
    EXPECT_FALSE(device.connected());
    // connect() accepts a pointer to the base parameters, so the wrong kind compiles and has to be
    // detected at run time.
    device::ADevice::DeviceIoParams wrongKind;
    EXPECT_FALSE(device.connect(&wrongKind));
    EXPECT_EQ(wrongKind.result, ACOMDevice::ComWrongParameters);
    // Without a connection the settings read as 0 or unknown, not as the values that were asked
    // for.
    EXPECT_EQ(device.baudRate(), 0u);
    EXPECT_EQ(device.parity(), ACOMDevice::ParityUnknown);
    EXPECT_EQ(device.stopBits(), ACOMDevice::StopBitsUnknown);
}

TEST_F(ComDeviceTest, LineThatGoesAwayNeverHangsItsUser)
{
    device::COMDevice device;
    auto params = lineParams(m_pair.first(), 100);
    ASSERT_TRUE(device.connect(&params));
    // stop() returns after socat has exited, so the far side is already gone when the loop starts.
    m_pair.stop();
    QElapsedTimer clock;
    clock.start();
    char buffer[16];
    // The loss need not show at the first call. The device may take several reads to notice, as
    // long as connected() turns false within five seconds.
    while (device.connected() && clock.elapsed() < 5000)
        device.read(buffer, sizeof(buffer), &params);
    EXPECT_FALSE(device.connected());
    EXPECT_EQ(device.read(buffer, sizeof(buffer), &params), 0u);
    EXPECT_EQ(device.write("x", 1, 100, &params), 0u);
    // The clock has run since the line went away, so the last read and write are held to the same
    // limit as the loop.
    EXPECT_LT(clock.elapsed(), 5000);
}
