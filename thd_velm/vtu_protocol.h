#pragma once

// The exchanges of the built-in unit over a device: VtuProtocol for a serial port or a modem
// call to the unit itself, GprsProtocol for the GPRS server's TCP/IP link. Neither keeps state
// between calls: it all lives in the device's receive buffer, which they scan and cut under the
// buffer lock, so that the device's own reading never interleaves with a scan.

#include "common/rovenna_export.h"
#include "common/version.h"
#include "thd_velm/vtu_frame.h"

#include <cstddef>
#include <cstdint>

namespace device {
class ADevice;
}

namespace thd_velm {

// How long the exchanges wait and how often they look; tests shorten them.
struct VtuTimings {
    unsigned writeLimitMs = 5000;
    unsigned gprsPollMs = 100;
    unsigned gprsReplyLimitMs = 15000;
    unsigned confirmationPollMs = 100;
    unsigned serialReplyPollMs = 250;
    unsigned serialReplyLimitMs = 30000;
    // The unit's greeting line on a direct link: between looks, and the settling after it.
    unsigned greetingPollMs = 500;
    unsigned greetingSettleMs = 1000;
    // Pauses between positions of a locate or track, and after every 25 history records.
    unsigned positionsPauseMs = 250;
    unsigned historyPauseMs = 100;
    // How long a command waits for the unit's confirmation.
    unsigned confirmationLimitSeconds = 15;
};

class ROVENNA_EXPORT AVtuProtocol {
public:
    explicit AVtuProtocol(const VtuTimings& timings = VtuTimings()) : m_timings(timings) {}
    virtual ~AVtuProtocol();

protected:
    CommunicationStatus writeFrame(device::ADevice& device, std::uint8_t command, const std::uint8_t* payload,
                                   std::size_t length, std::uint32_t requestId, bool shortFrame) const;

    VtuTimings m_timings;
};

class ROVENNA_EXPORT GprsProtocol : public AVtuProtocol {
public:
    using AVtuProtocol::AVtuProtocol;

    CommunicationStatus sendFrame(device::ADevice& device, std::uint8_t command, const std::uint8_t* payload,
                                  std::size_t length, std::uint32_t requestId, bool shortFrame) const;
    // One attempt without waiting. Ok when a reply was taken: command without bit 7, payload
    // copied and capacity set to its length. A reply longer than the capacity is dropped (failed).
    CommunicationStatus receiveFrame(device::ADevice& device, std::uint8_t& command, std::uint8_t* payload,
                                     std::size_t& capacity, std::uint32_t& requestId) const;
    // Replies with another request id that arrive meanwhile are consumed and lost.
    CommunicationStatus waitForReply(device::ADevice& device, std::uint8_t* payload, std::size_t& capacity,
                                     std::uint32_t requestId) const;
    CommunicationStatus requestVersion(device::ADevice& device, velm::Version& version) const;
};

class ROVENNA_EXPORT VtuProtocol : public AVtuProtocol {
public:
    using AVtuProtocol::AVtuProtocol;

    // Sends a short frame and waits for the unit's confirmation (timeout, refusal: failed).
    CommunicationStatus sendCommand(device::ADevice& device, std::uint8_t command, const std::uint8_t* payload,
                                    std::size_t length, bool anyJ, unsigned limitSeconds) const;
    CommunicationStatus waitForReply(device::ADevice& device, std::uint8_t command, std::uint8_t* payload,
                                     std::size_t& capacity) const;
    CommunicationStatus requestVersion(device::ADevice& device, velm::Version& version) const;
};

} // namespace thd_velm
