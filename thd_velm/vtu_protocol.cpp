#include "thd_velm/vtu_protocol.h"

#include "common/date_time.h"
#include "common/thread.h"
#include "device/a_device.h"
#include "device/device_buffer_locker.h"

#include <cstring>
#include <vector>

namespace thd_velm {

namespace {

// The start of the bytes held; the caller holds the buffer lock (it is recursive).
const std::uint8_t* bufferBytes(const device::ADevice& device)
{
    const char* start = device.bufferLock();
    device.bufferUnlock();
    return reinterpret_cast<const std::uint8_t*>(start);
}

// Cuts what a scan let go, in one move of the buffer.
void dropScanned(device::ADevice& device, const FrameScan& scan)
{
    if (scan.clear)
        device.bufferClear();
    else
        device.cutBufferData(static_cast<unsigned>(scan.consumed), 0);
}

// Copies a frame's payload when it fits; ok or failed.
CommunicationStatus takePayload(const Frame& frame, std::uint8_t* payload, std::size_t& capacity)
{
    if (capacity < frame.payloadLength)
        return communicationFailed;
    if (frame.payloadLength > 0)
        std::memcpy(payload, frame.payload, frame.payloadLength);
    capacity = frame.payloadLength;
    return communicationOk;
}

unsigned elapsedSince(unsigned start)
{
    return velm::DateTime::clockMiliseconds() - start;
}

} // namespace

AVtuProtocol::~AVtuProtocol() = default;

CommunicationStatus AVtuProtocol::writeFrame(device::ADevice& device, std::uint8_t command, const std::uint8_t* payload,
                                             std::size_t length, std::uint32_t requestId, bool shortFrame) const
{
    if (!device.connected())
        return communicationDisconnected;
    std::vector<std::uint8_t> frame;
    if (!buildFrame(frame, command, payload, length, requestId, shortFrame))
        return communicationFailed;
    if (device.writeAll(reinterpret_cast<const char*>(frame.data()), static_cast<unsigned>(frame.size()),
                        m_timings.writeLimitMs, nullptr))
        return communicationOk;
    // A link that went during the write is said as such: a persistent action waits for the next.
    return device.connected() ? communicationFailed : communicationDisconnected;
}

CommunicationStatus GprsProtocol::sendFrame(device::ADevice& device, std::uint8_t command, const std::uint8_t* payload,
                                            std::size_t length, std::uint32_t requestId, bool shortFrame) const
{
    return writeFrame(device, command, payload, length, requestId, shortFrame);
}

CommunicationStatus GprsProtocol::receiveFrame(device::ADevice& device, std::uint8_t& command, std::uint8_t* payload,
                                               std::size_t& capacity, std::uint32_t& requestId) const
{
    device::DeviceBufferLocker locker(device);
    if (!device.connected())
        return communicationDisconnected;
    requestId = 0;
    // A device made with a smaller buffer could never hold the longest reply, which would then be
    // cleared again and again.
    if (device.bufferSize() < kGprsBufferSize)
        device.setBufferSize(kGprsBufferSize);
    device.read(nullptr);
    const std::size_t used = device.bufferUsedBytesCount();
    if (used < kGprsFilter.minimumBytes)
        return communicationFailed;
    const FrameScan scan = scanFrames(bufferBytes(device), used, device.bufferFull(), kGprsFilter);
    CommunicationStatus status = communicationFailed;
    if (scan.found) {
        command = scan.frame.command & ~kReplyBit;
        status = takePayload(scan.frame, payload, capacity);
        if (status == communicationOk)
            requestId = scan.frame.requestId;
    }
    dropScanned(device, scan);
    return status;
}

CommunicationStatus GprsProtocol::waitForReply(device::ADevice& device, std::uint8_t* payload, std::size_t& capacity,
                                               std::uint32_t requestId) const
{
    const unsigned start = velm::DateTime::clockMiliseconds();
    for (;;) {
        std::uint8_t command = 0;
        std::size_t room = capacity;
        std::uint32_t id = 0;
        const CommunicationStatus status = receiveFrame(device, command, payload, room, id);
        if (status == communicationDisconnected)
            return status;
        if (status == communicationOk && id == requestId) {
            capacity = room;
            return communicationOk;
        }
        if (elapsedSince(start) >= m_timings.gprsReplyLimitMs)
            return communicationTimeout;
        // After another reply, look again at once: there may be more behind it.
        if (status != communicationOk)
            synchronisation::sleep(m_timings.gprsPollMs);
    }
}

CommunicationStatus GprsProtocol::requestVersion(device::ADevice& device, velm::Version& version) const
{
    version = velm::Version();
    CommunicationStatus status = sendFrame(device, commandVersion, nullptr, 0, kSetupRequestId, true);
    if (status != communicationOk)
        return status;
    std::vector<std::uint8_t> reply(1024);
    std::size_t length = reply.size();
    status = waitForReply(device, reply.data(), length, kSetupRequestId);
    if (status == communicationOk)
        version = parseVersionText(reply.data(), length);
    return status;
}

CommunicationStatus VtuProtocol::sendCommand(device::ADevice& device, std::uint8_t command, const std::uint8_t* payload,
                                             std::size_t length, bool anyJ, unsigned limitSeconds) const
{
    CommunicationStatus status = writeFrame(device, command, payload, length, kSetupRequestId, true);
    if (status != communicationOk)
        return status;
    const unsigned start = velm::DateTime::clockMiliseconds();
    for (unsigned polls = 0;; ++polls) {
        if (elapsedSince(start) >= limitSeconds * 1000u && polls > 4)
            return communicationTimeout;
        {
            device::DeviceBufferLocker locker(device);
            if (!device.connected())
                return communicationDisconnected;
            device.read(nullptr);
            const ConfirmationScan scan = scanConfirmation(bufferBytes(device), device.bufferUsedBytesCount(), anyJ);
            device.cutBufferData(static_cast<unsigned>(scan.consumed), 0);
            if (scan.result != Confirmation::pending)
                return scan.result == Confirmation::accepted ? communicationOk : communicationFailed;
        }
        synchronisation::sleep(m_timings.confirmationPollMs);
    }
}

CommunicationStatus VtuProtocol::waitForReply(device::ADevice& device, std::uint8_t command, std::uint8_t* payload,
                                              std::size_t& capacity) const
{
    const FrameFilter filter = serialReplyFilter(command);
    const unsigned start = velm::DateTime::clockMiliseconds();
    for (unsigned passes = 0; elapsedSince(start) < m_timings.serialReplyLimitMs || passes < 5; ++passes) {
        {
            device::DeviceBufferLocker locker(device);
            const std::size_t used = device.bufferUsedBytesCount();
            if (used >= filter.minimumBytes) {
                const FrameScan scan = scanFrames(bufferBytes(device), used, device.bufferFull(), filter);
                CommunicationStatus status = communicationFailed;
                if (scan.found)
                    status = takePayload(scan.frame, payload, capacity);
                dropScanned(device, scan);
                if (scan.found)
                    return status;
            }
            if (!device.connected())
                return communicationDisconnected;
            device.read(nullptr);
        }
        synchronisation::sleep(m_timings.serialReplyPollMs);
    }
    return communicationTimeout;
}

CommunicationStatus VtuProtocol::requestVersion(device::ADevice& device, velm::Version& version) const
{
    version = velm::Version();
    CommunicationStatus status =
        sendCommand(device, commandVersion, nullptr, 0, true, m_timings.confirmationLimitSeconds);
    if (status != communicationOk)
        return status;
    std::uint8_t reply[256];
    std::size_t length = sizeof reply;
    status = waitForReply(device, commandVersion, reply, length);
    if (status == communicationOk)
        version = parseVersionText(reply, length);
    return status;
}

} // namespace thd_velm
