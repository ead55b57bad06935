/*
 * Builds stuffed request frames for a device and finds confirmations in the bytes that come back.
 * On the way out, request frames a message through constructDataToSend and sendData writes it. On
 * the way in, readData or receive puts raw bytes behind the used part of the buffer, unstuffAtEnd
 * decodes them in place and marks boundaries in the parallel flag array, and decodeConfirmation
 * searches the result. After readData the caller must call addBufferBytes before it decodes, and
 * after a found confirmation it must cut the frame, or the next search finds it again.
 */
#include "thdFixbox/fixbox_protocol.h"

#include "common/log_file.h"
#include "common/thread.h"
#include "device/a_device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace thd_fixbox {

namespace {

bool needsStuffing(unsigned char byte)
{
    return byte == kFrameStart || byte == kStuffMark || byte == kFrameEnd;
}

// Returns the next free position. 0x05 becomes 0x09 0x25, 0x09 becomes 0x09 0x29 and 0x0A becomes
// 0x09 0x2A, so the second byte cannot be taken for a boundary or a mark.
unsigned char* putStuffed(unsigned char* out, unsigned char byte)
{
    if (needsStuffing(byte)) {
        *out++ = kStuffMark;
        *out++ = static_cast<unsigned char>(byte + 0x20);
    } else {
        *out++ = byte;
    }
    return out;
}

std::uint16_t bigEndian16(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

float bigEndianFloat(const unsigned char* bytes)
{
    const std::uint32_t word = (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
                               (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
    return std::bit_cast<float>(word);
}

// Degrees and minutes in milliseconds of arc; false for minutes that no receiver writes.
bool coordinate(unsigned degrees, float minutes, std::int32_t& value)
{
    // Checked first because converting a negative, huge or NaN float to unsigned would be
    // undefined.
    if (!std::isfinite(minutes) || minutes < 0.0f || minutes >= 60.0f)
        return false;
    const float whole = std::trunc(minutes);
    const float seconds = (minutes - whole) * 60.0f;
    const float wholeSeconds = std::trunc(seconds);
    // 52 degrees and 30.5 minutes give 187,200,000 + 1,800,000 + 30,000 + 0 = 189,030,000. The
    // largest degrees byte, 255, gives 918,000,000 and the minutes add at most 3,600,000, so the
    // sum fits a signed 32-bit value.
    value = static_cast<std::int32_t>(degrees * 3600000u + static_cast<unsigned>(whole) * 60000u +
                                      static_cast<unsigned>(wholeSeconds) * 1000u +
                                      static_cast<unsigned>(std::trunc((seconds - wholeSeconds) * 1000.0f)));
    return true;
}

} // namespace

FixboxProtocol::FixboxProtocol()
    : m_pBuffer(new unsigned char[kDefaultBufferSize]), m_pBufferEnd(m_pBuffer),
      m_pControlFlags(new unsigned char[kDefaultBufferSize]), m_bufferSize(kDefaultBufferSize)
{
}

FixboxProtocol::~FixboxProtocol()
{
    delete[] m_pBuffer;
    delete[] m_pControlFlags;
}

// The sum takes the plain bytes, since the receiver adds them up after unstuffing. At worst each
// message byte and the checksum double, which with two boundaries makes 2 * length + 4.
unsigned FixboxProtocol::constructDataToSend(const unsigned char* message, unsigned length, unsigned char* out)
{
    unsigned char* at = out;
    *at++ = kFrameStart;
    unsigned sum = 0;
    for (unsigned i = 0; i < length; ++i) {
        sum += message[i];
        at = putStuffed(at, message[i]);
    }
    // For a position request 0x80 + 0x39 + 0x2A + 0xFF is 0x1E2, so 0x1E is sent and 0xE2 + 0x1E
    // wraps to 0. The checksum is stuffed too, as it may itself be 0x05, 0x09 or 0x0A.
    at = putStuffed(at, static_cast<unsigned char>(-static_cast<int>(sum & 0xFF) & 0xFF));
    *at++ = kFrameEnd;
    return static_cast<unsigned>(at - out);
}

std::vector<unsigned char> FixboxProtocol::request(Command command, const std::vector<unsigned char>& arguments)
{
    std::vector<unsigned char> message = {0x80, command, 0x2A, 0xFF};
    message.insert(message.end(), arguments.begin(), arguments.end());
    std::vector<unsigned char> frame(2 * message.size() + 4);
    frame.resize(constructDataToSend(message.data(), static_cast<unsigned>(message.size()), frame.data()));
    return frame;
}

void FixboxProtocol::sendData(device::ADevice& device, const unsigned char* frame, unsigned length)
{
    const unsigned head = std::min(length, 3u);
    device.write(reinterpret_cast<const char*>(frame), head, 5000, nullptr);
    // Whatever the unit said before this request no longer answers anything.
    char scratch[kDefaultBufferSize];
    // The unit does not have the whole request yet, so nothing read here can be its answer. An
    // empty read or a lost line ends the loop.
    while (device.connected()) {
        if (device.read(scratch, sizeof scratch, nullptr) == 0)
            break;
        clearBuffer();
    }
    if (length > head)
        device.write(reinterpret_cast<const char*>(frame + head), length - head, 5000, nullptr);
}

unsigned FixboxProtocol::readData(device::ADevice& device, unsigned wanted)
{
    if (freeBufferBytes() == 0)
        resynchronise();
    unsigned arrived = 0;
    do {
        synchronisation::sleep(m_pollMilliseconds);
        const unsigned room = freeBufferBytes() - arrived;
        if (room == 0)
            break;
        const unsigned asked = wanted == 0 ? room : std::min(room, wanted - arrived);
        // The outer min keeps arrived within the buffer even if a device reports more than it was
        // asked for.
        const unsigned got =
            std::min(device.read(reinterpret_cast<char*>(m_pBufferEnd + arrived), asked, nullptr), asked);
        if (got == 0)
            break;
        arrived += got;
    } while (wanted > 0 && arrived < wanted);
    if (arrived == 0)
        return 0;
    // Can be less than arrived, as a stuffed pair shrinks to one byte, and is 0 when a single new
    // byte completes a pending pair.
    return unstuffAtEnd(arrived);
}

void FixboxProtocol::addBufferBytes(unsigned count)
{
    m_pBufferEnd += std::min(count, freeBufferBytes());
}

void FixboxProtocol::receive(const unsigned char* bytes, unsigned length)
{
    while (length > 0) {
        if (freeBufferBytes() == 0)
            resynchronise();
        const unsigned count = std::min(length, freeBufferBytes());
        std::memcpy(m_pBufferEnd, bytes, count);
        addBufferBytes(unstuffAtEnd(count));
        bytes += count;
        length -= count;
    }
}

// Works in place: the target never overtakes the source, because each byte written uses up one or
// two raw ones. The result is how far the buffer's end must move.
unsigned FixboxProtocol::unstuffAtEnd(unsigned count)
{
    unsigned char* source = m_pBufferEnd;
    unsigned char* const sourceEnd = m_pBufferEnd + count;
    // A 0x09 that ended the previous read pairs with the first new byte.
    if (m_pBufferEnd > m_pBuffer && m_pBufferEnd[-1] == kStuffMark &&
        m_pControlFlags[m_pBufferEnd - 1 - m_pBuffer] == FlagPendingStuff)
        --source;
    // After the step back the pending mark is read again, now with its partner. Its flag tells it
    // from a data 0x09 that was sent as 0x09 0x29.
    unsigned char* target = source;
    while (source < sourceEnd) {
        const unsigned char byte = *source++;
        unsigned char flag = FlagData;
        unsigned char value = byte;
        if (byte == kStuffMark) {
            if (source < sourceEnd) {
                // The flag stays FlagData, so 0x09 0x25 becomes a data 0x05 and not a frame start.
                value = static_cast<unsigned char>(*source++ - 0x20);
            } else {
                flag = FlagPendingStuff;
            }
        } else if (byte == kFrameStart || byte == kFrameEnd) {
            flag = FlagBoundary;
        }
        m_pControlFlags[target - m_pBuffer] = flag;
        *target++ = value;
    }
    return static_cast<unsigned>(target - m_pBufferEnd);
}

void FixboxProtocol::resynchronise()
{
    const unsigned used = usedBufferBytes();
    // Starts at 1 so that the frame start at index 0, whose frame did not fit, is not found again.
    unsigned next = 1;
    while (next < used && !(m_pBuffer[next] == kFrameStart && m_pControlFlags[next] == FlagBoundary))
        ++next;
    g_log.warning(false, L"Fixbox: a receive buffer full without a complete frame; %u bytes dropped",
                  std::min(next, used));
    // cutBuffersStart ignores a count as large as the buffer, which is what a full buffer without
    // another start gives; clearBuffer empties it then.
    cutBuffersStart(next < used ? next : used);
    if (next >= used)
        clearBuffer();
}

ConfType FixboxProtocol::decodeConfirmation(std::uint8_t command, unsigned char* payload, unsigned* payloadLength,
                                            unsigned capacity)
{
    // Dropping a bad frame shifts the remaining bytes and makes the indexes stale, so the scan
    // starts over from the front.
    for (;;) {
        const unsigned used = usedBufferBytes();
        if (used < kConfirmationOverhead)
            return kNoConfirmation;
        unsigned i = 0;
        bool restart = false;
        for (; i < used; ++i) {
            if (m_pBuffer[i] != kFrameStart || m_pControlFlags[i] != FlagBoundary)
                continue;
            // Too few bytes to judge this frame: its start moves to the front and waits for more.
            if (used - i - 1 < 8) {
                cutBuffersStart(i);
                return kNoConfirmation;
            }
            if (m_pBuffer[i + 1] != 0xA0 || m_pBuffer[i + 2] != command)
                continue; // another frame stays for whoever waits for it
            // Looks for the next boundary of either kind; the flags let it pass over data bytes
            // equal to 0x05 or 0x0A.
            unsigned k = i + 1;
            while (k < used && m_pControlFlags[k] != FlagBoundary)
                ++k;
            if (k == used) {
                cutBuffersStart(i);
                return kNoConfirmation;
            }
            // A start before an end means the tail of this frame is missing. The cut keeps the new
            // start, which may open a complete frame.
            if (m_pBuffer[k] == kFrameStart) {
                g_log.warning(false, L"Fixbox: a confirmation of command 0x%02X cut short by the next frame was dropped",
                              command);
                cutBuffersStart(k);
                restart = true;
                break;
            }
            const unsigned frameLength = k - i + 1;
            if (frameLength < kConfirmationOverhead) {
                g_log.warning(false, L"Fixbox: a confirmation of command 0x%02X shorter than its header was dropped",
                              command);
                cutBuffersStart(k + 1);
                restart = true;
                break;
            }
            // The sum includes the checksum byte at k - 1, so an intact frame adds up to 0 in 8
            // bits.
            unsigned sum = 0;
            for (unsigned b = i + 1; b < k; ++b)
                sum += m_pBuffer[b];
            if (m_verifyChecksum && (sum & 0xFF) != 0) {
                g_log.warning(false, L"Fixbox: a confirmation of command 0x%02X with a wrong checksum was dropped",
                              command);
                cutBuffersStart(k + 1);
                restart = true;
                break;
            }
            const unsigned length = frameLength - kConfirmationOverhead;
            if (length > capacity) {
                g_log.warning(false, L"Fixbox: a confirmation of command 0x%02X with %u payload bytes (more than %u) "
                                     L"was dropped",
                              command, length, capacity);
                cutBuffersStart(k + 1);
                restart = true;
                break;
            }
            // Once the frame begins at index 0, its status lies at 4 and its payload from 9 on.
            cutBuffersStart(i);
            if (payload && length > 0)
                std::memcpy(payload, m_pBuffer + 9, length);
            if (payloadLength)
                *payloadLength = length;
            return m_pBuffer[4];
        }
        if (restart)
            continue;
        // Other frames are kept; bytes with no frame start at all are of no use.
        bool anyStart = false;
        for (unsigned b = 0; b < used && !anyStart; ++b)
            anyStart = m_pBuffer[b] == kFrameStart && m_pControlFlags[b] == FlagBoundary;
        if (!anyStart)
            clearBuffer();
        return kNoConfirmation;
    }
}

// Reads up to record[38] without checking, so the caller must make sure that 39 bytes are there.
void FixboxProtocol::decodeGPSPosition(const unsigned char* record, gps::GpsData& fix)
{
    fix.setTime(velm::Time(record[0], record[1], record[2]));
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    // Both halves must decode before either is stored, so a bad longitude cannot leave a new
    // latitude beside an old one.
    if (coordinate(record[5], bigEndianFloat(record + 6), latitude) &&
        coordinate(record[11], bigEndianFloat(record + 12), longitude)) {
        fix.setLatitude(latitude);
        fix.setLongitude(longitude);
    } else {
        fix.invalidateCoordinate();
    }
    fix.setSatellites(record[18] & 0x0F);
    const float altitude = bigEndianFloat(record + 21);
    // The cast cuts toward zero, so all above -32769 fits: -32768.5 becomes -32768. NaN,
    // infinities and values out of range would make the cast undefined and are stored as
    // kNoAltitude.
    const bool altitudeFits = std::isfinite(altitude) && altitude > std::numeric_limits<std::int16_t>::min() - 1.0f &&
                              altitude < static_cast<float>(gps::GpsData::kNoAltitude);
    fix.setAltitude(altitudeFits ? static_cast<std::int16_t>(altitude) : gps::GpsData::kNoAltitude);
    fix.setFixState(record[31] != 0 ? gps::GpsData::FixValid : gps::GpsData::FixInvalid);
    // Fractions are cut off: a raw speed of 5000 gives 92.6 and is stored as 92, a raw course of
    // 27050 as 270.
    fix.setSpeed(static_cast<std::uint16_t>(bigEndian16(record + 32) * 0.01852));
    fix.setCourse(static_cast<std::int16_t>(bigEndian16(record + 34) / 100));
    velm::DateTime date;
    date.initDate(2000 + record[38], record[37], record[36]);
    fix.setDate(date.date());
}

bool FixboxProtocol::decodeLogPosition(const unsigned char* record, unsigned length, gps::GpsData& fix)
{
    // The last byte read is at 8 + 38 = 46, so 46 is the smallest length that passes. Testing the
    // length first keeps record[1] unread in a record that has only its length byte.
    if (length < kPositionLogOffset + kPositionRecordSize - 1 || record[1] != kPositionLogType)
        return false;
    decodeGPSPosition(record + kPositionLogOffset, fix);
    return true;
}

float FixboxProtocol::switchEndian(float value)
{
    return std::bit_cast<float>(switchEndian(std::bit_cast<std::uint32_t>(value)));
}

std::uint16_t FixboxProtocol::switchEndian(std::uint16_t value)
{
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t FixboxProtocol::switchEndian(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

unsigned FixboxProtocol::freeBufferBytes() const
{
    return m_bufferSize - usedBufferBytes();
}

// Both arrays move together because a flag belongs to the byte with the same index. The ranges can
// overlap, hence memmove.
void FixboxProtocol::cutBuffersStart(unsigned count)
{
    const unsigned used = usedBufferBytes();
    if (count == 0 || count >= m_bufferSize)
        return;
    count = std::min(count, used);
    std::memmove(m_pBuffer, m_pBuffer + count, used - count);
    std::memmove(m_pControlFlags, m_pControlFlags + count, used - count);
    m_pBufferEnd -= count;
}

// Never shrinks: a smaller size changes nothing. Growing keeps the stored bytes and flags but
// moves them, so pointers taken earlier from buffer() or controlFlags() become invalid.
void FixboxProtocol::enlargeBuffers(unsigned size)
{
    const unsigned wanted = std::max({size, kDefaultBufferSize, m_bufferSize});
    if (wanted == m_bufferSize)
        return;
    const unsigned used = usedBufferBytes();
    auto* buffer = new unsigned char[wanted];
    auto* flags = new unsigned char[wanted];
    std::memcpy(buffer, m_pBuffer, used);
    std::memcpy(flags, m_pControlFlags, used);
    delete[] m_pBuffer;
    delete[] m_pControlFlags;
    m_pBuffer = buffer;
    m_pControlFlags = flags;
    m_pBufferEnd = buffer + used;
    m_bufferSize = wanted;
}

} // namespace thd_fixbox
