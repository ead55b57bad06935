#pragma once

// The wire layer of the framed binary unit "Fixbox". A frame is 0x05, the message, a checksum
// (the two's complement of the 8-bit sum of the message) and 0x0A; inside it every 0x05, 0x09 and
// 0x0A is sent as 0x09 followed by the value plus 0x20, so an unstuffed 0x05 or 0x0A on the line
// is always a frame boundary.
//
// Requests (host to unit): 0x80, the command, 0x2A, 0xFF, the arguments. Confirmations (unit to
// host), as they lie in the receive buffer after unstuffing: 0x05, 0xA0, the command, one byte,
// the status, four bytes, the payload, the checksum, 0x0A (payload + 11 bytes).
//
// The receive buffer holds the unstuffed bytes with one flag each: 1 for a frame boundary that
// arrived unstuffed, 0 for any other byte, 2 for a 0x09 that ended a read before its pair came.
// Bytes from the line are never trusted: frames whose checksum does not add up, frames too long
// for the caller's payload area and a buffer filled without a complete frame are dropped with a
// log line, and every record is read within its own length.

#include "thdFixbox/fixbox_export.h"

#include "common/gps_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace device {
class ADevice;
}

namespace thd_fixbox {

enum Command : std::uint8_t {
    CommandLogin = 0x21,
    CommandPosition = 0x39,
    CommandHistory = 0x69,
    CommandClearHistory = 0x6B,
};

// The status byte of a confirmation; kNoConfirmation when none of the wanted command is complete.
using ConfType = std::uint8_t;
constexpr ConfType kNoConfirmation = 255;

constexpr std::uint8_t kFrameStart = 0x05;
constexpr std::uint8_t kStuffMark = 0x09;
constexpr std::uint8_t kFrameEnd = 0x0A;
// A confirmation without payload.
constexpr unsigned kConfirmationOverhead = 11;
// The bytes of a position record that are read.
constexpr unsigned kPositionRecordSize = 39;
// A log record of this type holds a position record from its byte 8 on.
constexpr std::uint8_t kPositionLogType = 0x0E;
constexpr unsigned kPositionLogOffset = 8;

class FIXBOX_EXPORT FixboxProtocol {
public:
    enum Flag : std::uint8_t { FlagData = 0, FlagBoundary = 1, FlagPendingStuff = 2 };
    static constexpr unsigned kDefaultBufferSize = 4096;

    FixboxProtocol();
    virtual ~FixboxProtocol();

    // The frame of a message; out must hold 2 * length + 4 bytes. The frame's length.
    static unsigned constructDataToSend(const unsigned char* message, unsigned length, unsigned char* out);
    // The frame of a request with its arguments.
    static std::vector<unsigned char> request(Command command, const std::vector<unsigned char>& arguments = {});

    // Sends a frame: its first three bytes, then (after throwing away whatever unread input waits)
    // the rest.
    void sendData(device::ADevice& device, const unsigned char* frame, unsigned length);
    // Sleeps the poll period, reads (with wanted above 0 until that many bytes came or a read
    // brings nothing) and unstuffs the new bytes into the buffer at its end. The number of buffer
    // bytes the caller must add with addBufferBytes.
    unsigned readData(device::ADevice& device, unsigned wanted);
    void addBufferBytes(unsigned count);

    // Unstuffs raw line bytes into the buffer as readData does (the part after the read), and adds
    // them; what does not fit is dropped with a log line. For tests and fuzzing without a device.
    void receive(const unsigned char* bytes, unsigned length);

    // The first complete confirmation of the command: its status, its payload copied to payload
    // (at most capacity bytes) and its length; the frame is left at the start of the buffer for
    // the caller to cut (payload + 11 bytes). kNoConfirmation when there is none yet.
    ConfType decodeConfirmation(std::uint8_t command, unsigned char* payload, unsigned* payloadLength,
                                unsigned capacity = kDefaultBufferSize);

    static void decodeGPSPosition(const unsigned char* record, gps::GpsData& fix);
    // False (fix untouched) unless the record is a position log record of its full length;
    // length is the record's length byte L (the record holds L + 1 bytes).
    static bool decodeLogPosition(const unsigned char* record, unsigned length, gps::GpsData& fix);

    static float switchEndian(float value);
    static std::uint16_t switchEndian(std::uint16_t value);
    static std::uint32_t switchEndian(std::uint32_t value);

    unsigned freeBufferBytes() const;
    unsigned usedBufferBytes() const { return static_cast<unsigned>(m_pBufferEnd - m_pBuffer); }
    const unsigned char* buffer() const { return m_pBuffer; }
    const unsigned char* controlFlags() const { return m_pControlFlags; }
    unsigned bufferSize() const { return m_bufferSize; }
    void cutBuffersStart(unsigned count);
    void enlargeBuffers(unsigned size);
    void clearBuffer() { m_pBufferEnd = m_pBuffer; }

    // Milliseconds between reads (the unit's poll period); tests shorten it.
    void setPollMilliseconds(unsigned milliseconds) { m_pollMilliseconds = milliseconds; }
    unsigned pollMilliseconds() const { return m_pollMilliseconds; }
    // Whether received checksums are verified (on unless a unit is known to compute them otherwise).
    void setVerifyChecksum(bool verify) { m_verifyChecksum = verify; }

private:
    // Unstuffs count raw bytes lying at the buffer's end (a pending 0x09 before them included).
    unsigned unstuffAtEnd(unsigned count);
    // Drops the bytes up to the next frame start after the first byte, or everything.
    void resynchronise();

    unsigned char* m_pBuffer = nullptr;
    unsigned char* m_pBufferEnd = nullptr;
    unsigned char* m_pControlFlags = nullptr;
    unsigned m_bufferSize = 0;
    unsigned m_pollMilliseconds = 200;
    bool m_verifyChecksum = true;
};

} // namespace thd_fixbox
