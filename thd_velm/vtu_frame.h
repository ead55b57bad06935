#pragma once

// The frames of the built-in tracking unit and of the GPRS server that relays it, and the payload
// encodings several commands share. Everything here works on bytes in memory; the device-bound
// exchanges are in thd_velm/vtu_protocol.h.
//
// Short frame: '*' 'b' L command payload(L-1) checksum.
// Long frame:  '*' 'g' L(2, big-endian) command request-id(4, big-endian) payload(L-5) checksum.
// The checksum makes the bytes from L through the checksum add up to 0 modulo 256.

#include "common/rovenna_export.h"
#include "common/date_time.h"
#include "common/version.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vhl {
class VhlData;
}

namespace thd_velm {

enum CommunicationStatus {
    communicationOk = 0,
    communicationTimeout = 1,
    communicationDisconnected = 2,
    communicationFailed = 3,
};

// Command codes; a reply carries its request's code with bit 7 set.
enum VtuCommand : std::uint8_t {
    commandVersion = 1,
    commandClearHistory = 2,
    commandHistory = 3,
    commandLivePosition = 5,
    commandStopPositions = 6,
    commandGprsSettings = 11,
    commandUnitSettings = 20,
    commandSerialOutput = 55,
    commandOutput = 57,
    commandLogin = 100,
    commandRegisterUnit = 101,
    commandNews = 102,
    commandUnitVersion = 104,
    commandAnnounceVersion = 105,
    commandStopHistory = 106,
    commandRemoteCommand = 107,
    commandResume = 108,
    commandKeepAlive = 109,
    commandStopRemote = 110,
    commandLastPosition = 111,
};

constexpr std::uint8_t kFrameStart = 0x2A;
constexpr std::uint8_t kShortFrameKind = 'b';
constexpr std::uint8_t kLongFrameKind = 'g';
constexpr std::uint8_t kReplyBit = 0x80;
constexpr std::uint8_t kAccepted = 0x4A; // 'J'

constexpr std::uint32_t kSetupRequestId = 4294967295u;     // connection set-up, and every short frame
constexpr std::uint32_t kKeepAliveRequestId = 4294967294u; // keep-alive

constexpr std::size_t kShortFrameOverhead = 5;
constexpr std::size_t kLongFrameOverhead = 10;
constexpr std::size_t kMaxShortPayload = 254;
constexpr std::size_t kMaxLongPayload = 65530;
// The longest long frame, and the receive buffer a GPRS link needs so that one always fits behind
// a few bytes of noise.
constexpr std::size_t kMaxFrameSize = kMaxLongPayload + kLongFrameOverhead;
constexpr unsigned kGprsBufferSize = 65545;

// Negated 8-bit sum of the bytes.
std::uint8_t ROVENNA_EXPORT frameChecksum(const std::uint8_t* bytes, std::size_t count);

// Appends one frame to out. False, with nothing appended, when the payload is longer than the
// frame kind can carry. A short frame has no request id.
bool ROVENNA_EXPORT buildFrame(std::vector<std::uint8_t>& out, std::uint8_t command, const std::uint8_t* payload,
                               std::size_t length, std::uint32_t requestId, bool shortFrame);

struct Frame {
    std::uint8_t command = 0; // as sent, bit 7 included
    std::uint32_t requestId = kSetupRequestId;
    const std::uint8_t* payload = nullptr;
    std::size_t payloadLength = 0;
};

// What a scan found: a good frame (found) and how many bytes from the start of the scanned bytes
// may go: the frame and everything before it, or when none was found the bytes that cannot start
// one. clear: the bytes fill the buffer with an unfinished frame at their very start that can
// never complete there; the caller drops them all.
struct FrameScan {
    bool found = false;
    Frame frame;
    std::size_t consumed = 0;
    bool clear = false;
};

// Which frames a scan takes.
struct FrameFilter {
    bool longFrames = true;        // 'g' frames too, not only 'b'
    int expectedCommand = -1;      // a code with bit 7 set, or -1 for every reply
    std::size_t minimumBytes = 10; // bytes that must follow a frame start before it is examined
};

// The GPRS link takes every reply of either kind; the serial link one short reply code.
constexpr FrameFilter kGprsFilter{true, -1, 10};
constexpr FrameFilter serialReplyFilter(std::uint8_t command)
{
    return FrameFilter{false, command | kReplyBit, kShortFrameOverhead};
}

// Finds the first acceptable frame in bytes. Frames that are not replies, have an impossible
// length or a wrong checksum are skipped byte-wise; an unfinished frame stops the scan and is
// kept. full: the bytes fill the receive buffer.
FrameScan ROVENNA_EXPORT scanFrames(const std::uint8_t* bytes, std::size_t count, bool full, const FrameFilter& filter);

// The confirmation the unit sends on the serial link before its reply.
enum class Confirmation { pending, accepted, refused };
struct ConfirmationScan {
    Confirmation result = Confirmation::pending;
    std::size_t consumed = 0;
};
// anyJ: a lone 'J' accepts; otherwise 'J' must be followed by '1' (0xCE or 0xCF refuse). 0xB5
// refuses. Pending keeps the last byte, which may be a 'J' waiting for its partner.
ConfirmationScan ROVENNA_EXPORT scanConfirmation(const std::uint8_t* bytes, std::size_t count, bool anyJ);

// The 8-byte unit address from a serial number "<n>-<n>-<n>-<text>"; nothing when the text does
// not have that form.
using UnitAddress = std::array<std::uint8_t, 8>;
std::optional<UnitAddress> ROVENNA_EXPORT unitAddress(const std::wstring& unitId);

// "ver_<major>.<minor>.<patch>" at the start of a payload, possibly followed by more bytes; the
// unset version when fewer than three numbers are there.
velm::Version ROVENNA_EXPORT parseVersionText(const std::uint8_t* payload, std::size_t length);

constexpr std::size_t kMinPositionRecord = 15;
constexpr std::size_t kMaxPositionRecord = 19;

// Decodes a position record of 15 to 19 bytes (longer records: their first 19). False, leaving
// data alone, for a record shorter than 15 bytes.
bool ROVENNA_EXPORT decodePositionRecord(const std::uint8_t* record, std::size_t length, vhl::VhlData& data);

// The records of a GPRS history reply: a 2-byte count n, then n records of (length - 2) / n bytes.
// No records for a count of 0 with nothing behind it; nothing at all when the reply cannot be
// records: shorter than its count, a count of 0 with bytes behind it, or records shorter than a
// position record.
std::optional<std::vector<vhl::VhlData>> ROVENNA_EXPORT decodeHistoryReply(const std::uint8_t* payload,
                                                                           std::size_t length);

// A reply to a remote command (107), by its first byte: progress (0 to 2), the unit's answer
// with its time (3, at least 8 bytes), the end without an answer (4); anything else is not
// acceptable.
struct RemoteCommandReply {
    enum Kind { progress, answer, ended, unacceptable };
    Kind kind = unacceptable;
    unsigned stage = 0; // progress: 1 received by the unit, 2 received by the remote device
    velm::DateTime time;
    std::string text;
};
RemoteCommandReply ROVENNA_EXPORT decodeRemoteCommandReply(const std::uint8_t* payload, std::size_t length);

// A news reply (102): nothing below 5 bytes; else the news id and its UTF-16LE text.
struct News {
    std::uint32_t id = 0;
    std::wstring text;
};
std::optional<News> ROVENNA_EXPORT decodeNewsReply(const std::uint8_t* payload, std::size_t length);

} // namespace thd_velm
