#include "thd_velm/vtu_frame.h"

#include "common/byte_order.h"
#include "common/transcoder.h"
#include "vhl/vhl_data.h"

#include <cstring>
#include <cwctype>

namespace thd_velm {

namespace {

std::uint32_t bigEndian(const std::uint8_t* p, unsigned bytes)
{
    return static_cast<std::uint32_t>(velm::byteorder::getBigEndian(p, bytes));
}

using velm::byteorder::putBigEndian;

void skipBlanks(const std::wstring& text, std::size_t& pos)
{
    while (pos < text.size() && std::iswspace(static_cast<wint_t>(text[pos])))
        ++pos;
}

// A decimal number as a scanned "%d" takes it: blanks, a sign, digits. Only its low bits are
// used, so it is kept modulo 2^32, which leaves them right however long the number is.
bool decimal(const std::wstring& text, std::size_t& pos, std::uint32_t& value)
{
    skipBlanks(text, pos);
    bool negative = false;
    if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) {
        negative = text[pos] == L'-';
        ++pos;
    }
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9')
        value = value * 10u + static_cast<std::uint32_t>(text[pos++] - L'0');
    if (pos == start)
        return false;
    if (negative)
        value = 0u - value;
    return true;
}

} // namespace

std::uint8_t frameChecksum(const std::uint8_t* bytes, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<std::uint8_t>(0u - sum);
}

bool buildFrame(std::vector<std::uint8_t>& out, std::uint8_t command, const std::uint8_t* payload, std::size_t length,
                std::uint32_t requestId, bool shortFrame)
{
    if (length > (shortFrame ? kMaxShortPayload : kMaxLongPayload))
        return false;
    const std::size_t start = out.size();
    out.push_back(kFrameStart);
    if (shortFrame) {
        out.push_back(kShortFrameKind);
        out.push_back(static_cast<std::uint8_t>(length + 1));
        out.push_back(command);
    } else {
        std::uint8_t header[7];
        putBigEndian(header, static_cast<std::uint32_t>(length + 5), 2);
        header[2] = command;
        putBigEndian(header + 3, requestId, 4);
        out.push_back(kLongFrameKind);
        out.insert(out.end(), header, header + sizeof header);
    }
    if (length > 0)
        out.insert(out.end(), payload, payload + length);
    out.push_back(frameChecksum(out.data() + start + 2, out.size() - start - 2));
    return true;
}

FrameScan scanFrames(const std::uint8_t* bytes, std::size_t count, bool full, const FrameFilter& filter)
{
    FrameScan scan;
    std::size_t from = 0;
    while (from < count) {
        const auto* star = static_cast<const std::uint8_t*>(std::memchr(bytes + from, kFrameStart, count - from));
        if (!star)
            break;
        const std::size_t p = static_cast<std::size_t>(star - bytes);
        const std::size_t available = count - p;
        if (available < filter.minimumBytes || available < 2) {
            scan.consumed = p; // too few bytes to judge this start yet
            return scan;
        }
        from = p + 1;
        const std::uint8_t kind = bytes[p + 1];
        const bool isLong = kind == kLongFrameKind;
        if (!(kind == kShortFrameKind || (isLong && filter.longFrames)))
            continue;
        const std::size_t header = isLong ? 9 : 4;
        if (available < header) {
            scan.consumed = p;
            return scan;
        }
        const std::size_t length = isLong ? bigEndian(bytes + p + 2, 2) : bytes[p + 2];
        const std::uint8_t command = bytes[p + (isLong ? 4 : 3)];
        // A length below the header's own part would give a negative payload.
        if ((command & kReplyBit) == 0 || length < (isLong ? 5u : 1u))
            continue;
        if (filter.expectedCommand >= 0 && command != filter.expectedCommand)
            continue;
        const std::size_t size = length + (isLong ? 5 : 4);
        if (available < size) {
            // An unfinished frame waits for its rest, unless it can never fit behind what is kept.
            scan.consumed = p;
            scan.clear = full && p == 0;
            return scan;
        }
        if (frameChecksum(bytes + p + 2, size - 2) != 0)
            continue;
        scan.found = true;
        scan.frame.command = command;
        scan.frame.requestId = isLong ? bigEndian(bytes + p + 5, 4) : kSetupRequestId;
        scan.frame.payload = bytes + p + header;
        scan.frame.payloadLength = size - header - 1;
        scan.consumed = p + size;
        return scan;
    }
    scan.consumed = count;
    return scan;
}

ConfirmationScan scanConfirmation(const std::uint8_t* bytes, std::size_t count, bool anyJ)
{
    ConfirmationScan scan;
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == kAccepted) {
            if (anyJ) {
                scan.result = Confirmation::accepted;
                scan.consumed = i + 1;
                return scan;
            }
            if (i + 1 == count)
                break; // the partner has not arrived yet
            const std::uint8_t next = bytes[i + 1];
            if (next == 0x31 || next == 0xCE || next == 0xCF) {
                scan.result = next == 0x31 ? Confirmation::accepted : Confirmation::refused;
                scan.consumed = i + 2;
                return scan;
            }
            ++i;
        } else if (bytes[i] == 0xB5) {
            scan.result = Confirmation::refused;
            scan.consumed = i + 1;
            return scan;
        }
    }
    scan.consumed = count > 0 ? count - 1 : 0;
    return scan;
}

std::optional<UnitAddress> unitAddress(const std::wstring& unitId)
{
    std::uint32_t numbers[3];
    std::size_t pos = 0;
    for (std::uint32_t& number : numbers) {
        if (!decimal(unitId, pos, number) || pos >= unitId.size() || unitId[pos] != L'-')
            return std::nullopt;
        ++pos;
    }
    // The text part is a word: it ends at white space and needs one character.
    skipBlanks(unitId, pos);
    std::size_t end = pos;
    while (end < unitId.size() && !std::iswspace(static_cast<wint_t>(unitId[end])))
        ++end;
    if (end == pos)
        return std::nullopt;
    UnitAddress address{};
    address[0] = static_cast<std::uint8_t>(numbers[0]);
    address[1] = static_cast<std::uint8_t>(numbers[1]);
    putBigEndian(address.data() + 2, numbers[2] & 0xFFFF, 2);
    for (std::size_t i = 0; i < 4 && pos + i < end; ++i)
        address[4 + i] = static_cast<std::uint8_t>(unitId[pos + i]);
    return address;
}

velm::Version parseVersionText(const std::uint8_t* payload, std::size_t length)
{
    static constexpr char kPrefix[] = "ver_";
    const std::string text(reinterpret_cast<const char*>(payload), length);
    if (text.compare(0, 4, kPrefix) != 0)
        return {};
    std::uint32_t parts[3];
    std::size_t pos = 4;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return {};
            ++pos;
        }
        // As the unit's "ver_%d.%d.%d" reads it: blanks and a plus sign may stand before a number.
        while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
            ++pos;
        if (pos < text.size() && text[pos] == '+')
            ++pos;
        const std::size_t start = pos;
        std::uint64_t value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 10)
            value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
        if (pos == start || value > 0xFFFFFFFEu)
            return {};
        parts[i] = static_cast<std::uint32_t>(value);
    }
    return velm::Version(parts[0], parts[1], parts[2]);
}

bool decodePositionRecord(const std::uint8_t* r, std::size_t length, vhl::VhlData& data)
{
    if (length < kMinPositionRecord)
        return false;
    data = vhl::VhlData();
    data.setDate(velm::Date(2000u + r[0], r[1], r[2]));
    const std::uint32_t second = bigEndian(r + 3, 3);
    data.setTime(velm::Time(second / 3600, second % 3600 / 60, second % 60));
    data.setCoordinate(
        TmPoint<int>(static_cast<std::int32_t>(bigEndian(r + 10, 4)), static_cast<std::int32_t>(bigEndian(r + 6, 4))));
    data.setSpeed(r[14]);
    data.setFixState(gps::GpsData::FixValid);
    if (length >= 16) {
        const std::uint8_t v = r[15];
        if ((v & 0x2C) != 0x2C)
            data.invalidateCoordinate();
        if ((v & 0x30) != 0x30)
            data.setSpeed(gps::GpsData::kNoSpeed);
        if (!(v & 0x01))
            data.setDate(velm::Date(velm::Date::kInvalid));
        if (!(v & 0x02))
            data.setTime(velm::Time(velm::Time::kInvalid));
    }
    if (length >= 17) {
        const std::uint8_t n = r[16];
        data.setStatus(
            static_cast<std::uint8_t>((data.status() & 0xC0) | (n >> 4 & 1) | (n & 1) << 2 | (n >> 1 & 1) << 4));
    }
    if (length >= 19)
        data.setAltitude(static_cast<std::int16_t>(bigEndian(r + 17, 2)));
    return true;
}

std::optional<std::vector<vhl::VhlData>> decodeHistoryReply(const std::uint8_t* payload, std::size_t length)
{
    if (length < 2)
        return std::nullopt;
    const std::size_t n = bigEndian(payload, 2);
    const std::size_t body = length - 2;
    if (n == 0) {
        if (body != 0)
            return std::nullopt;
        return std::vector<vhl::VhlData>();
    }
    const std::size_t size = body / n;
    if (size < kMinPositionRecord)
        return std::nullopt;
    std::vector<vhl::VhlData> records(n);
    for (std::size_t i = 0; i < n; ++i)
        decodePositionRecord(payload + 2 + i * size, std::min(size, kMaxPositionRecord), records[i]);
    return records;
}

RemoteCommandReply decodeRemoteCommandReply(const std::uint8_t* payload, std::size_t length)
{
    RemoteCommandReply reply;
    if (length == 0)
        return reply;
    const std::uint8_t k = payload[0];
    if (k <= 2) {
        reply.kind = RemoteCommandReply::progress;
        reply.stage = k;
    } else if (k == 3 && length >= 8) {
        reply.kind = RemoteCommandReply::answer;
        reply.time = velm::DateTime(velm::Date(2000u + payload[1], payload[2], payload[3]),
                                    velm::Time(payload[4], payload[5], payload[6]));
        reply.text.assign(reinterpret_cast<const char*>(payload + 7), length - 7);
    } else if (k == 4) {
        reply.kind = RemoteCommandReply::ended;
    }
    return reply;
}

std::optional<News> decodeNewsReply(const std::uint8_t* payload, std::size_t length)
{
    if (length < 5)
        return std::nullopt;
    News news;
    news.id = bigEndian(payload, 4);
    // Whole UTF-16LE units only, up to the first zero.
    std::vector<unsigned short> units;
    for (std::size_t i = 4; i + 1 < length; i += 2) {
        const auto unit = static_cast<unsigned short>(payload[i] | payload[i + 1] << 8);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    units.push_back(0);
    news.text = velm::WFormater::utf16ToWstring(units.data());
    return news;
}

} // namespace thd_velm
