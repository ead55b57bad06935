/*
 * Runs the actions of a unit over the wire layer: send a request, wait for its confirmation, cut
 * it from the buffer and hand the positions on. actionPreExecute does the login, and actionExecute
 * picks the action by its name. They share one receive buffer per device, which protocol hands out
 * under a lock. waitForConfirmation leaves the found frame in that buffer, so its callers cut
 * length + 11 bytes before they go on; otherwise the same bytes could answer a later wait for that
 * command.
 */
#include "thdFixbox/tracking_hardware_fixbox.h"

#include "common/transcoder.h"
#include "device/a_device.h"
#include "tracking_hardware/vehicle_property.h"
#include "vehicles/vehicle.h"

#include <chrono>
#include <cstring>

namespace thd_fixbox {

namespace {

// The carry area of log records split between batches, and the payload of one confirmation.
constexpr unsigned kCarrySize = 65536;
// Also passed as the capacity, so decodeConfirmation drops a frame whose payload would not fit the
// local arrays of this size.
constexpr unsigned kPayloadSize = 4096;
constexpr unsigned kHistoryBufferSize = 10000;
constexpr unsigned kProgressStep = 25;

// Either bit 0x08 alone or bits 0x20 and 0x01 together mark the end: 0x08 and 0x21 do, 0x20 or
// 0x01 alone do not.
bool lastBatch(std::uint8_t flags)
{
    return (flags & 0x08) != 0 || (flags & 0x21) == 0x21;
}

} // namespace

const char* const TrackingHardwareFixbox::m_actionIDLocate = "locate";
const char* const TrackingHardwareFixbox::m_actionIDTrack = "track";
const char* const TrackingHardwareFixbox::m_actionIDDownloadHistory = "download_history";

TrackingHardwareFixbox::TrackingHardwareFixbox()
{
    const velm::Version unbounded;
    m_actionsDefinitions.emplace_back(m_actionIDLocate, L"Locate", false, true, true, true, false, unbounded,
                                      unbounded);
    m_actionsDefinitions.emplace_back(m_actionIDTrack, L"Track", false, true, true, false, false, unbounded, unbounded);
    m_actionsDefinitions.emplace_back(m_actionIDDownloadHistory, L"Download history", false, true, true, true, false,
                                      unbounded, unbounded);
}

TrackingHardwareFixbox::~TrackingHardwareFixbox() = default;

std::wstring TrackingHardwareFixbox::name() const
{
    return L"Fixbox";
}

bool TrackingHardwareFixbox::supportsCOMConnection() const
{
    return true;
}

bool TrackingHardwareFixbox::supportsModemConnection() const
{
    return true;
}

bool TrackingHardwareFixbox::supportsTcpIpConnection() const
{
    return false;
}

std::list<vehicles::VehiclePropertyDefinition> TrackingHardwareFixbox::hardwareVehiclePropertiesDefinitions() const
{
    // The PIN is stored under the key that actionPreExecute reads for the login.
    return {vehicles::VehiclePropertyDefinition(kPinProperty, L"PIN", name(), true, "", L"")};
}

// The lock covers the map only. The reference stays valid after it is released, because each
// buffer is a heap object of its own that lives as long as this object, whatever other devices are
// added. The poll period is set on every call, so a changed value takes effect with the next one.
FixboxProtocol& TrackingHardwareFixbox::protocol(device::ADevice& device)
{
    const std::lock_guard lock(m_protocolsMutex);
    std::unique_ptr<FixboxProtocol>& made = m_protocols[&device];
    if (!made)
        made = std::make_unique<FixboxProtocol>();
    made->setPollMilliseconds(m_pollMilliseconds);
    return *made;
}

void TrackingHardwareFixbox::send(FixboxProtocol& wire, device::ADevice& device, Command command,
                                  const std::vector<unsigned char>& arguments)
{
    const std::vector<unsigned char> frame = FixboxProtocol::request(command, arguments);
    wire.sendData(device, frame.data(), static_cast<unsigned>(frame.size()));
}

TrackingHardwareFixbox::Wait TrackingHardwareFixbox::waitForConfirmation(FixboxProtocol& wire, device::ADevice& device,
                                                                         std::uint8_t command, ConfType& status,
                                                                         unsigned char* payload,
                                                                         unsigned* payloadLength, unsigned capacity)
{
    using Clock = std::chrono::steady_clock;
    // Restarted whenever bytes are added, so the time-out measures silence and not the whole wait;
    // a long answer that keeps coming does not run into it.
    auto lastByte = Clock::now();
    // A confirmation may already lie in the buffer from an earlier read.
    status = wire.decodeConfirmation(command, payload, payloadLength, capacity);
    while (status == kNoConfirmation) {
        if (!device.connected())
            return Wait::Disconnected;
        // With wanted at 0 this is one sleep and one read. The time is checked only after a poll
        // that added nothing, so the wait can overrun the time-out by about one poll period.
        const unsigned added = wire.readData(device, 0);
        if (added > 0) {
            // Has to come before decodeConfirmation, which sees only the bytes up to the buffer's
            // end.
            wire.addBufferBytes(added);
            lastByte = Clock::now();
            status = wire.decodeConfirmation(command, payload, payloadLength, capacity);
        } else if (Clock::now() - lastByte >= std::chrono::milliseconds(m_replyTimeout)) {
            return Wait::TimedOut;
        }
    }
    return Wait::Found;
}

void TrackingHardwareFixbox::timedOut(thd::VehicleAction& action)
{
    connectionTerminalError(action, std::wstring(L"The unit did not answer."));
    action.setStatus(thd::actionTimeout);
}

void TrackingHardwareFixbox::report(thd::VehicleAction& action, const gps::GpsData& fix, std::uint8_t status,
                                    unsigned count)
{
    const vhl::VhlData position(fix, status);
    // Stored before it is announced: a receiver that merges the downloads at once finds it there.
    action.vehicle().newVhlData(position);
    newVhlData(action.vehicle(), position, count, action.scheduled());
}

bool TrackingHardwareFixbox::actionPreExecute(thd::VehicleAction& action, device::ADevice& device)
{
    const std::string pin = velm::Transcoder::codepage(action.vehicle().propertyValue(kPinProperty));
    // Counts the bytes after the conversion, and gives up before anything is sent if there are not
    // exactly four.
    if (pin.size() != 4)
        return false;
    FixboxProtocol& wire = protocol(device);
    send(wire, device, CommandLogin, std::vector<unsigned char>(pin.begin(), pin.end()));
    ConfType status = kNoConfirmation;
    unsigned length = 0;
    // No payload is wanted here, but the length is, since the cut below depends on it.
    if (waitForConfirmation(wire, device, CommandLogin, status, nullptr, &length, kPayloadSize) != Wait::Found)
        return false;
    wire.cutBuffersStart(length + kConfirmationOverhead);
    // Status 3 or 4 fails the login; any other status lets the action go on while the line is up.
    return device.connected() && status != 3 && status != 4;
}

void TrackingHardwareFixbox::actionExecute(thd::VehicleAction& action, device::ADevice& device)
{
    const std::string id = action.name();
    if (id == m_actionIDLocate) {
        locate(action, device);
    } else if (id == m_actionIDTrack) {
        track(action, device);
    } else if (id == m_actionIDDownloadHistory) {
        downloadHistory(action, device);
    } else {
        connectionTerminalError(action, L"Unknown action \"" + velm::Transcoder::unicode(id) + L"\"");
        action.setStatus(thd::actionTimeout);
    }
}

// Sets the action's status on every path, so locate can ignore the result and track uses it only
// to decide whether to go on.
bool TrackingHardwareFixbox::locateOnce(thd::VehicleAction& action, device::ADevice& device)
{
    FixboxProtocol& wire = protocol(device);
    send(wire, device, CommandPosition);
    unsigned char payload[kPayloadSize];
    unsigned length = 0;
    ConfType status = kNoConfirmation;
    switch (waitForConfirmation(wire, device, CommandPosition, status, payload, &length, kPayloadSize)) {
    case Wait::Disconnected:
        action.setStatus(thd::actionTimeout);
        return false;
    case Wait::TimedOut:
        timedOut(action);
        return false;
    case Wait::Found:
        break;
    }
    // Cut before the length check, so that a payload that is too short leaves the buffer as well.
    wire.cutBuffersStart(length + kConfirmationOverhead);
    // The status of a position confirmation says nothing; a payload too short for a position does.
    if (length < kPositionRecordSize) {
        connectionTerminalError(action, std::wstring(L"The unit sent a position too short to read."));
        action.setStatus(thd::actionTimeout);
        return false;
    }
    gps::GpsData fix;
    FixboxProtocol::decodeGPSPosition(payload, fix);
    report(action, fix, kStatusLocated, 0);
    action.setStatus(thd::actionFinished);
    return true;
}

void TrackingHardwareFixbox::locate(thd::VehicleAction& action, device::ADevice& device)
{
    locateOnce(action, device);
}

void TrackingHardwareFixbox::track(thd::VehicleAction& action, device::ADevice& device)
{
    // A failed locate keeps the status it has set. If the line drops between two locates, the last
    // one has left actionFinished, which is replaced below.
    while (device.connected())
        if (!locateOnce(action, device))
            return;
    action.setStatus(thd::actionTimeout);
}

// Each batch is a confirmation whose payload has six leading bytes, with the flags at index 4, and
// then a piece of the record stream. The pieces are joined in carry, because a record may begin in
// one batch and end in the next. Every failure inside the loop returns, so the unit's log is
// cleared only after the last batch has been read.
void TrackingHardwareFixbox::downloadHistory(thd::VehicleAction& action, device::ADevice& device)
{
    FixboxProtocol& wire = protocol(device);
    send(wire, device, CommandHistory, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    // The largest accepted confirmation has 4096 + 11 = 4107 bytes and would never be complete in
    // the default buffer of 4096.
    wire.enlargeBuffers(kHistoryBufferSize);
    std::vector<unsigned char> carry(kCarrySize);
    unsigned carried = 0;
    unsigned records = 0;
    bool rewriteLastMessage = false;
    unsigned char payload[kPayloadSize];
    bool complete = false;
    while (!complete) {
        unsigned length = 0;
        ConfType status = kNoConfirmation;
        const Wait wait = waitForConfirmation(wire, device, CommandHistory, status, payload, &length, kPayloadSize);
        if (wait == Wait::Disconnected) {
            action.setStatus(thd::actionTimeout);
            return;
        }
        if (wait == Wait::TimedOut) {
            timedOut(action);
            return;
        }
        wire.cutBuffersStart(length + kConfirmationOverhead);
        if (status != 0) {
            // Not a batch: the unit refused or broke off the download.
            connectionTerminalError(action, L"The unit refused the history download (status " +
                                                std::to_wstring(status) + L").");
            action.setStatus(thd::actionTimeout);
            return;
        }
        // Too short to hold the flags and the other leading bytes; subtracting 6 below would wrap
        // around.
        if (length < 6)
            continue;
        const std::uint8_t flags = payload[4];
        const unsigned bytes = length - 6;
        if (carried + bytes > kCarrySize) {
            connectionTerminalError(action, std::wstring(L"The unit sent a log record longer than any record."));
            action.setStatus(thd::actionTimeout);
            return;
        }
        std::memcpy(carry.data() + carried, payload + 6, bytes);
        carried += bytes;
        unsigned at = 0;
        // A record is its length byte L and L more bytes; one not yet complete waits for the next batch.
        while (at < carried && carry[at] < carried - at) {
            const unsigned recordLength = carry[at];
            gps::GpsData fix;
            if (FixboxProtocol::decodeLogPosition(carry.data() + at, recordLength, fix))
                report(action, fix, kStatusHistory, records);
            ++records;
            if (records % kProgressStep == 0) {
                // Sent at 25, 50, 75 and so on; the flag is false only for the first message, when
                // there is no earlier progress to replace.
                connectionTerminalMessage(action, std::to_wstring(records), rewriteLastMessage);
                rewriteLastMessage = true;
            }
            at += recordLength + 1;
        }
        // What is left is the start of one unfinished record, at most 255 bytes, and moves to the
        // front for the next batch to continue.
        std::memmove(carry.data(), carry.data() + at, carried - at);
        carried -= at;
        complete = lastBatch(flags);
    }

    if (action.userDataUint() != 0) {
        send(wire, device, CommandClearHistory, {0xFF, 0xFF, 0xFF, 0xFF});
        // Drops what is left of the history traffic. The answer cannot be lost, since nothing has
        // been read since the request was completed.
        wire.clearBuffer();
        ConfType status = kNoConfirmation;
        unsigned length = 0;
        if (waitForConfirmation(wire, device, CommandClearHistory, status, nullptr, &length, kPayloadSize) ==
            Wait::Found)
            wire.cutBuffersStart(length + kConfirmationOverhead);
        else
            connectionTerminalError(action, std::wstring(L"The unit's history was not cleared."));
    }
    // Also reached when clearing failed: the positions have been reported by then, and only the
    // terminal shows the error.
    action.setStatus(thd::actionFinished);
}

} // namespace thd_fixbox

extern "C" {

// C linkage keeps the name unmangled, so that it can be looked up as written. The caller owns the
// object and gives it back through destroyTHDClass, which deletes it in the library that allocated
// it.
__attribute__((visibility("default"))) thd::ATrackingHardware* createTHDClass()
{
    return new thd_fixbox::TrackingHardwareFixbox();
}

__attribute__((visibility("default"))) void destroyTHDClass(thd::ATrackingHardware* hardware)
{
    delete hardware;
}
}
