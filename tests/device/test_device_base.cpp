/*
 * Checks what devices have in common, with a scripted device standing in for a real line: the
 * receive buffer, time-limited writes, the silence limit, the scrambler and the device that does
 * no input or output. Bytes are fed into a shared ScriptState, moved into the device's own buffer
 * by read(nullptr), and compared through heldBytes. The test and the device hold the same state,
 * so a test can change the script between calls and read back what the device did with it. The
 * timeout test replaces the clock with FakeTicks, while the lock and write tests run on real time.
 */
#include "device/a_tcp_ip_device.h"
#include "device/device_buffer_locker.h"
#include "device/no_device.h"
#include "tests/device/fake_ticks.h"
#include "tests/device/held_bytes.h"
#include "tests/device/scripted_device.h"
#include "tests/device/wait_until.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <climits>
#include <thread>

namespace {

// A connected scripted device whose buffer holds the given bytes.
struct Filled {
    explicit Filled(const std::string& bytes, unsigned size = 4096) : device(state, size)
    {
        device.connect(nullptr);
        state->feed(bytes);
        // A read returns 0 both when the script has run dry and when the buffer is full. With a
        // small size the loop therefore ends early and the rest of the bytes stay in the state for
        // a later read.
        while (device.read(nullptr) > 0) {
        }
    }
    // Must stay declared before device: members are initialised in declaration order, and the
    // device's constructor takes this pointer.
    std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
    ScriptedDevice device;
};

} // namespace

TEST(DeviceBuffer, CutRemovesOnlyBytesInsideTheBuffer)
{
    struct Case {
        unsigned count, offset;
        const char* expected;
    };
    // A cut reaching past the end is shortened to the bytes held: count 20 at offset 2 leaves
    // "01". An offset at or past the end removes nothing. The UINT_MAX rows catch a check on
    // offset + count, because 2 + UINT_MAX wraps round to 1 and would look like a small range.
    const Case cases[] = {
        {0, 2, "0123456789"},      {3, 10, "0123456789"}, {3, 12, "0123456789"},   {3, 2, "0156789"},
        {8, 2, "01"},              {20, 2, "01"},         {UINT_MAX, 2, "01"},     {1, UINT_MAX, "0123456789"},
        {UINT_MAX, UINT_MAX, "0123456789"},               {10, 0, ""},             {1, 9, "012345678"},
    };
    for (const Case& c : cases) {
        Filled filled("0123456789");
        filled.device.cutBufferData(c.count, c.offset);
        EXPECT_EQ(heldBytes(filled.device), c.expected) << "count " << c.count << " offset " << c.offset;
    }
    Filled empty("");
    empty.device.cutBufferData(1, 0);
    EXPECT_TRUE(empty.device.bufferEmpty());
}

TEST(DeviceBuffer, ReadFillsUpToCapacityAndStopsWhenFull)
{
    // Ten bytes are offered to a buffer of eight, so "ij" stays behind in the script.
    Filled filled("abcdefghij", 8);
    EXPECT_EQ(heldBytes(filled.device), "abcdefgh");
    EXPECT_TRUE(filled.device.bufferFull());
    EXPECT_EQ(filled.device.read(nullptr), 0u);
    // Cutting three bytes makes room for three, but just the two left over arrive, which gives
    // seven held.
    filled.device.cutBufferData(3, 0);
    EXPECT_EQ(filled.device.read(nullptr), 2u);
    EXPECT_EQ(heldBytes(filled.device), "defghij");

    // These bytes are ready to be read, so the 0 below comes from the disconnect and not from an
    // empty script.
    filled.state->feed("more");
    filled.device.disconnect();
    EXPECT_EQ(filled.device.read(nullptr), 0u);
    // Disconnecting keeps what was received.
    EXPECT_EQ(heldBytes(filled.device), "defghij");
}

TEST(DeviceBuffer, ResizingKeepsTheBytesHeld)
{
    Filled filled("0123456789", 16);
    // Ten bytes are held: nine is refused and leaves the old size in force, while ten fits exactly
    // and makes the buffer full.
    EXPECT_FALSE(filled.device.setBufferSize(9));
    EXPECT_EQ(filled.device.bufferSize(), 16u);
    EXPECT_TRUE(filled.device.setBufferSize(16));
    EXPECT_TRUE(filled.device.setBufferSize(10));
    EXPECT_TRUE(filled.device.bufferFull());
    EXPECT_EQ(heldBytes(filled.device), "0123456789");
    // 65545 less the 10 bytes held leaves 65535 free.
    EXPECT_TRUE(filled.device.setBufferSize(65545));
    EXPECT_EQ(filled.device.bufferFreeBytesCount(), 65535u);
}

TEST(DeviceBuffer, BufferLockKeepsNewBytesOut)
{
    Filled filled("ab");
    filled.state->feed("cd");
    std::atomic<bool> readDone{false};
    std::thread reader;
    {
        // The lock lasts to the end of this block. The reader is joined after the block, since
        // joining inside it would wait for a thread that is itself waiting for the lock.
        device::DeviceBufferLocker locker(filled.device);
        reader = std::thread([&] {
            filled.device.read(nullptr);
            readDone = true;
        });
        // Gives the reader time to arrive at the lock. A reader that starts late cannot make the
        // checks below fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(readDone);
        EXPECT_EQ(heldBytes(filled.device), "ab");
    }
    reader.join();
    EXPECT_EQ(heldBytes(filled.device), "abcd");
}

TEST(DeviceWrite, TimeLimitedWriteMakesAtLeastOneRawWrite)
{
    auto state = std::make_shared<ScriptState>();
    ScriptedDevice device(state);
    EXPECT_EQ(device.write("0123456789", 10, 0, nullptr), 0u);
    EXPECT_EQ(state->get(&ScriptState::writeCalls), 0);

    device.connect(nullptr);
    // With three bytes taken per raw write, a limit of 0 ms still places "012" in one write and
    // then gives up. writeAll carries on instead, sending seven bytes as 3 + 3 + 1.
    state->set(&ScriptState::acceptPerWrite, 3u);
    EXPECT_EQ(device.write("0123456789", 10, 0, nullptr), 3u);
    EXPECT_EQ(state->get(&ScriptState::writeCalls), 1);
    EXPECT_TRUE(device.writeAll("abcdefg", 7, 5000, nullptr));
    EXPECT_EQ(state->get(&ScriptState::written), "012abcdefg");

    state->set(&ScriptState::acceptPerWrite, 0u);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device.writeAll("xyz", 3, 60, nullptr));
    // The lower bound sits a little under the 60 ms limit to allow for clock rounding.
    EXPECT_GE(clock.elapsed(), 55);
    EXPECT_LT(clock.elapsed(), kGenerousLimit);
}

TEST(DeviceTimeout, DisconnectsOnlyWhenSetAndRunOut)
{
    // Near the wrap of the tick counter, which the limit must survive.
    for (const std::uint32_t start : {100000u, 0xFFFFF000u}) {
        FakeTicks ticks(start);
        auto state = std::make_shared<ScriptState>();
        ScriptedDevice device(state);
        device.connect(nullptr);
        device.setLastReadTime();
        // An hour of silence changes nothing while no limit has been set.
        ticks.advance(3600 * 1000);
        EXPECT_FALSE(device.disconnectTimeouted());
        EXPECT_TRUE(device.connected());

        // The limit is in seconds and the ticks are in milliseconds, so 5 means 5000: 4999 keeps
        // the line and one more tick drops it. The read time is set again first, or the hour above
        // would count as silence.
        device.setDisconnectTimeout(5);
        device.setLastReadTime();
        ticks.advance(4999);
        EXPECT_FALSE(device.disconnectTimeouted());
        ticks.advance(1);
        // The query acts as well as answers: when the limit has run out it disconnects the device
        // and records the reason.
        EXPECT_TRUE(device.disconnectTimeouted());
        EXPECT_FALSE(device.connected());
        EXPECT_EQ(device.disconnectReason(), device::ADevice::DisconnectTimeout);

        // The device is already closed here, yet a further disconnect still replaces the reason.
        device.disconnect(device::ADevice::DisconnectRequested);
        EXPECT_EQ(device.disconnectReason(), device::ADevice::DisconnectRequested);
    }
}

TEST(Scrambler, IsItsOwnInverseAndRepeatsItsTable)
{
    EXPECT_TRUE(device::ATcpIpDevice::scramble("").empty());
    EXPECT_EQ(device::ATcpIpDevice::unscramble({}), "");
    // The texts include one longer than the table and one with zero bytes inside, whose length is
    // passed explicitly so that it isn't cut at the first zero.
    for (const std::string& text : {std::string("secret"), std::string("a;b\\c"), std::string(300, '\xff'),
                                   std::string("\0zero\0", 6)}) {
        const std::vector<unsigned char> bytes = device::ATcpIpDevice::scramble(text);
        EXPECT_EQ(bytes.size(), text.size());
        EXPECT_EQ(device::ATcpIpDevice::unscramble(bytes), text);
    }
    // Scrambling is an exclusive or with the table, so zero bytes come out as the table itself and
    // its period of nine becomes visible.
    const std::vector<unsigned char> zeros = device::ATcpIpDevice::scramble(std::string(20, '\0'));
    EXPECT_NE(zeros, std::vector<unsigned char>(20, 0));
    for (std::size_t i = 9; i < zeros.size(); ++i)
        EXPECT_EQ(zeros[i], zeros[i - 9]) << i;
}

TEST(Scrambler, TableIsASettingThatStartsAsTheServersOne)
{
    // The table is shared by the whole process, so it is kept here and put back at the end;
    // otherwise later tests would scramble with the short one.
    const std::vector<unsigned char> original = device::ATcpIpDevice::scrambleKey();
    EXPECT_EQ(original, std::vector<unsigned char>(device::ATcpIpDevice::scramble(std::string(9, '\0'))));
    EXPECT_FALSE(device::ATcpIpDevice::setScrambleKey({}));
    ASSERT_TRUE(device::ATcpIpDevice::setScrambleKey({0x01, 0x02}));
    // 'A' is 0x41: with 0x01 it gives 0x40, with 0x02 it gives 0x43, and the third byte starts the
    // table again.
    EXPECT_EQ(device::ATcpIpDevice::scramble("AAA"), (std::vector<unsigned char>{0x40, 0x43, 0x40}));
    device::ATcpIpDevice::setScrambleKey(original);
    EXPECT_EQ(device::ATcpIpDevice::scrambleKey(), original);
}

TEST(NoDevice, OnlyPretendsToBeConnected)
{
    // Connecting succeeds and is remembered until disconnect, but reads and writes move 0 bytes
    // and listening is refused.
    device::NoDevice device;
    EXPECT_EQ(device.type(), device::DeviceTypeNone);
    EXPECT_FALSE(device.connected());
    EXPECT_TRUE(device.connect(nullptr));
    EXPECT_TRUE(device.connected());
    char buffer[8];
    EXPECT_EQ(device.read(buffer, sizeof(buffer), nullptr), 0u);
    EXPECT_EQ(device.write("abc", 3, nullptr), 0u);
    EXPECT_FALSE(device.startListening(4000, "any"));
    EXPECT_FALSE(device.listening());
    EXPECT_FALSE(device.waitForClient(0));
    EXPECT_FALSE(device.clientConnected());
    device.disconnect();
    EXPECT_FALSE(device.connected());
}
