/*
 * Drives the GPRS and serial forms of the unit's protocol over a scripted device: a test feeds the
 * bytes a unit would send, calls the protocol, then checks the returned status, the payload and,
 * for some requests, the bytes written. GPRS waits pick a reply by request id, while serial waits
 * name a command. The capacity argument goes in as the buffer size and comes back as the payload
 * length, so it has to be set again before the whole buffer can be used for another reply.
 */
#include "tests/device/scripted_device.h"
#include "tests/thd_velm/frame_bytes.h"
#include "thd_velm/vtu_protocol.h"

#include <gtest/gtest.h>

using namespace thd_velm;

namespace {

// Polls without waiting, so that no test sleeps; limits stay as they are unless a test wants the
// timeout itself.
VtuTimings quick()
{
    VtuTimings timings;
    timings.gprsPollMs = 0;
    timings.confirmationPollMs = 0;
    timings.serialReplyPollMs = 0;
    return timings;
}

// A connected device together with its script. The test holds the same state object the device was
// given, so it can feed input and read the written bytes while the device is in use.
struct Link {
    explicit Link(unsigned bufferSize = device::ADevice::kDefaultBufferSize)
        : state(std::make_shared<ScriptState>()), device(state, bufferSize)
    {
        // Needed before any exchange: on a disconnected device the calls return
        // communicationDisconnected, as DisconnectedAndTimedOut checks.
        device.connect(nullptr);
    }
    // Must stay declared before device: members are initialized in declaration order, and device
    // is built from state.
    std::shared_ptr<ScriptState> state;
    ScriptedDevice device;
};

} // namespace

TEST(GprsLink, VersionRequestAndReply)
{
    Link link;
    // The four stray bytes ahead of the frame have to be skipped; the empty buffer at the end
    // shows that they and the frame were both consumed.
    link.state->feed("junk" + frame(0x81, "ver_0.3.1", 0, true));
    velm::Version version;
    EXPECT_EQ(GprsProtocol(quick()).requestVersion(link.device, version), communicationOk);
    EXPECT_EQ(link.state->written, bytes({0x2A, 0x62, 0x01, 0x01, 0xFE}));
    EXPECT_EQ(version, velm::Version(0, 3, 1));
    EXPECT_TRUE(link.device.bufferEmpty());
}

TEST(GprsLink, WaitingDropsRepliesOfOtherRequests)
{
    Link link;
    link.state->feed(frame(0xE5, "J", 77) + frame(0xE4, "J", 12) + frame(0x99, "after", 13));
    std::uint8_t payload[16];
    std::size_t capacity = sizeof payload;
    EXPECT_EQ(GprsProtocol(quick()).waitForReply(link.device, payload, capacity, 12), communicationOk);
    EXPECT_EQ(capacity, 1u);
    EXPECT_EQ(payload[0], 'J');
    // The reply behind it stays for the next wait.
    std::uint8_t command = 0;
    std::uint32_t id = 0;
    capacity = sizeof payload;
    EXPECT_EQ(GprsProtocol(quick()).receiveFrame(link.device, command, payload, capacity, id), communicationOk);
    // The frame was built with 0x99, and receiveFrame reports the command without the top bit:
    // 0x99 - 0x80 = 0x19.
    EXPECT_EQ(command, 0x19);
    EXPECT_EQ(id, 13u);
}

TEST(GprsLink, ReplyLongerThanTheCallersBufferIsDropped)
{
    Link link;
    link.state->feed(frame(0x83, std::string(40, 'r'), 5) + frame(0x83, "ok", 6));
    std::uint8_t payload[8];
    std::size_t capacity = sizeof payload;
    std::uint8_t command = 0;
    std::uint32_t id = 0;
    const GprsProtocol gprs(quick());
    // 40 bytes do not fit into 8, so the call fails and leaves capacity at 8. It still takes the
    // whole frame off the input, which lets the next call start cleanly at id 6.
    EXPECT_EQ(gprs.receiveFrame(link.device, command, payload, capacity, id), communicationFailed);
    EXPECT_EQ(capacity, sizeof payload);
    EXPECT_EQ(gprs.receiveFrame(link.device, command, payload, capacity, id), communicationOk);
    EXPECT_EQ(id, 6u);
}

TEST(GprsLink, LongHistoryRepliesArriveWhateverBufferTheDeviceWasMadeWith)
{
    // A reply of 20,000 bytes arriving in pieces through a device made with 4096 bytes.
    Link link(4096);
    // The first payload is almost five times the device's buffer size. The short frame behind it
    // proves that the long one was consumed exactly to its end.
    link.state->feed(frame(0x83, std::string(20000, 'h'), 9) + frame(0x83, "next", 10));
    std::vector<std::uint8_t> payload(kMaxLongPayload);
    const GprsProtocol gprs(quick());
    std::size_t capacity = payload.size();
    EXPECT_EQ(gprs.waitForReply(link.device, payload.data(), capacity, 9), communicationOk);
    EXPECT_EQ(capacity, 20000u);
    EXPECT_EQ(payload[19999], 'h');
    capacity = payload.size();
    EXPECT_EQ(gprs.waitForReply(link.device, payload.data(), capacity, 10), communicationOk);
    EXPECT_EQ(capacity, 4u);
}

TEST(GprsLink, DisconnectedAndTimedOut)
{
    Link link;
    VtuTimings timings = quick();
    timings.gprsReplyLimitMs = 0;
    std::uint8_t payload[4];
    std::size_t capacity = sizeof payload;
    EXPECT_EQ(GprsProtocol(timings).waitForReply(link.device, payload, capacity, 1), communicationTimeout);
    // Replies for others keep coming: the wait still ends in time, leaving the rest.
    link.state->feed(frame(0xE5, "J", 77) + frame(0xE5, "J", 78) + frame(0xE5, "J", 79));
    EXPECT_EQ(GprsProtocol(timings).waitForReply(link.device, payload, capacity, 1), communicationTimeout);
    std::uint8_t command = 0;
    std::uint32_t id = 0;
    // One of the three frames can still be read, so the timed-out wait did not drain them all.
    EXPECT_EQ(GprsProtocol(timings).receiveFrame(link.device, command, payload, capacity, id), communicationOk);
    link.device.disconnect();
    EXPECT_EQ(GprsProtocol(timings).sendFrame(link.device, 109, nullptr, 0, kKeepAliveRequestId, false),
              communicationDisconnected);
    EXPECT_EQ(GprsProtocol(timings).waitForReply(link.device, payload, capacity, 1), communicationDisconnected);
}

TEST(SerialLink, CommandConfirmationThenReply)
{
    Link link;
    // The version text before the confirmation 4A 31 and the "x" between it and the frame must
    // both be passed over.
    link.state->feed("ver_9.1.0\r" + bytes({0x4A, 0x31}) + "x" + frame(0x81, "ver_9.1.0", 0, true));
    const VtuProtocol serial(quick());
    EXPECT_EQ(serial.sendCommand(link.device, commandStopPositions, nullptr, 0, false, 15), communicationOk);
    EXPECT_EQ(link.state->written, frame(6, "", 0, true));
    std::uint8_t payload[32];
    std::size_t capacity = sizeof payload;
    EXPECT_EQ(serial.waitForReply(link.device, commandVersion, payload, capacity), communicationOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), capacity), "ver_9.1.0");
}

TEST(SerialLink, RefusalAndTimeout)
{
    VtuTimings timings = quick();
    timings.serialReplyLimitMs = 0;
    Link refused;
    // The refusal is already waiting to be read, so the result is communicationFailed, not a
    // timeout, even with a reply limit of 0.
    refused.state->feed(bytes({0x4A, 0xCF}));
    EXPECT_EQ(VtuProtocol(timings).sendCommand(refused.device, commandClearHistory, nullptr, 0, false, 15),
              communicationFailed);

    Link silent;
    EXPECT_EQ(VtuProtocol(timings).sendCommand(silent.device, commandHistory, nullptr, 0, true, 0),
              communicationTimeout);
    std::uint8_t payload[4];
    std::size_t capacity = sizeof payload;
    EXPECT_EQ(VtuProtocol(timings).waitForReply(silent.device, commandHistory, payload, capacity),
              communicationTimeout);
}
