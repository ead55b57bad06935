#include "protocol/nmea_decoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace protocol {

namespace {

constexpr double kKilometresPerNauticalMile = 1.852;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The fields of a sentence, read one after another from just after the "$".
class Fields {
public:
    explicit Fields(std::string_view sentence) : m_text(sentence) {}

    // A field runs up to the next ',', '*' or line end, which is passed over; it cannot be read
    // at a '*' or a line end, nor when no delimiter follows it.
    bool read(std::string_view& field)
    {
        if (m_position >= m_text.size())
            return false;
        const char first = m_text[m_position];
        if (first == ',') {
            field = {};
            ++m_position;
            return true;
        }
        if (first == '*' || first == '\r' || first == '\n')
            return false;
        for (std::size_t end = m_position + 1; end < m_text.size(); ++end) {
            const char c = m_text[end];
            if (c == ',' || c == '*' || c == '\r' || c == '\n') {
                field = m_text.substr(m_position, end - m_position);
                m_position = end + 1;
                return true;
            }
        }
        return false;
    }

    bool skip()
    {
        std::string_view ignored;
        return read(ignored);
    }

private:
    std::string_view m_text;
    std::size_t m_position = 1;
};

std::size_t skipBlanks(std::string_view text)
{
    std::size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    return p;
}

// The whole number at the start of the field (blanks and a sign allowed, the rest ignored), as
// the C library reads one; false when the field starts with no digit.
bool leadingInteger(std::string_view text, long long& value)
{
    std::size_t p = skipBlanks(text);
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    const std::size_t digits = p;
    long long magnitude = 0;
    for (; p < text.size() && isDigit(text[p]); ++p) {
        // Far beyond any field; held there rather than overflowing.
        if (magnitude < 100000000000000LL)
            magnitude = magnitude * 10 + (text[p] - '0');
    }
    if (p == digits)
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// The decimal number at the start of the field; false when it starts with none.
bool leadingDouble(std::string_view text, double& value)
{
    std::size_t p = skipBlanks(text);
    if (p < text.size() && text[p] == '+')
        ++p;
    const auto [end, error] = std::from_chars(text.data() + p, text.data() + text.size(), value);
    return error == std::errc();
}

// A ddmm.mmmm (dddmm.mmmm) field in milliseconds of arc, truncated toward zero. The decimal
// digits are taken exactly: 4807.038 is 48 degrees and 7.038 minutes, 173222280 ms and not one
// less, as binary fractions would give. False when the field starts with no number, and for a
// signed one: the hemisphere field alone gives the sign.
bool degreesAndMinutes(std::string_view text, std::int64_t& value)
{
    std::size_t p = skipBlanks(text);
    constexpr std::uint64_t kWholeLimit = 1000000000000ULL;
    std::uint64_t whole = 0;
    bool digits = false;
    for (; p < text.size() && isDigit(text[p]); ++p, digits = true) {
        if (whole < kWholeLimit)
            whole = whole * 10 + static_cast<unsigned>(text[p] - '0');
    }
    std::uint64_t fraction = 0;
    std::uint64_t scale = 1;
    if (p < text.size() && text[p] == '.') {
        // Twelve decimals of a minute are far below a millisecond of arc.
        for (++p; p < text.size() && isDigit(text[p]); ++p, digits = true) {
            if (scale < kWholeLimit) {
                fraction = fraction * 10 + static_cast<unsigned>(text[p] - '0');
                scale *= 10;
            }
        }
    }
    if (!digits)
        return false;
    const std::int64_t degrees = static_cast<std::int64_t>(whole / 100);
    const std::int64_t minutes = static_cast<std::int64_t>(whole % 100);
    value = (degrees * 60 + minutes) * 60000 + static_cast<std::int64_t>(fraction * 60000 / scale);
    return true;
}

// hhmmss with optional decimals of a second, rounded to the nearest second. A time that rounds
// up past 23:59:59 stays at 23:59:59: the day has no hour 24. False for a field that is no time.
bool timeOfDay(std::string_view text, velm::Time& time)
{
    if (text.size() < 4 || !isDigit(text[0]) || !isDigit(text[1]) || !isDigit(text[2]) || !isDigit(text[3]))
        return false;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[2] - '0') * 10 + (text[3] - '0');
    double seconds = 0;
    if (!leadingDouble(text.substr(4), seconds) || hours > 23 || minutes > 59 || !(seconds >= 0 && seconds < 61))
        return false;
    constexpr int kLastSecond = 86399;
    const int total = std::min(hours * 3600 + minutes * 60 + static_cast<int>(std::floor(seconds + 0.5)), kLastSecond);
    time.init(static_cast<unsigned>(total / 3600), static_cast<unsigned>(total % 3600 / 60),
              static_cast<unsigned>(total % 60));
    return true;
}

// ddmmyy; years 50 to 99 are 1950 to 1999, the others 2000 to 2049. False for a day that the
// calendar does not have.
bool calendarDate(std::string_view text, velm::Date& date)
{
    if (text.size() < 6)
        return false;
    for (std::size_t i = 0; i < 6; ++i) {
        if (!isDigit(text[i]))
            return false;
    }
    const auto pair = [&](std::size_t at) { return static_cast<unsigned>((text[at] - '0') * 10 + (text[at + 1] - '0')); };
    const unsigned year = pair(4) >= 50 ? 1900 + pair(4) : 2000 + pair(4);
    const velm::Date read(year, pair(2), pair(0));
    // A day the calendar does not have (a 32nd, a month 13, a day 0) comes back from its day
    // number as another date.
    if (velm::Date::fromSerialDay(read.serialDay()) != read)
        return false;
    date = read;
    return true;
}

enum class SentenceType { Other, Gga, Rmc, Vtg };

// The fields after the id that the oldest form of each type has; later forms add more.
std::size_t fullFieldCount(SentenceType type)
{
    switch (type) {
    case SentenceType::Gga:
        return 14;
    case SentenceType::Rmc:
        return 11;
    case SentenceType::Vtg:
        return 8;
    case SentenceType::Other:
        break;
    }
    return 0;
}

// No control byte before the line end: one inside (a NUL does not even change the checksum)
// would cut a number short.
bool holdsNoControlBytes(std::string_view sentence)
{
    return std::none_of(sentence.begin(), sentence.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n'; });
}

// The byte that ends the line starting at from: a LF, a CR followed by a LF, or a CR alone
// (some receivers end their lines so); null when the data ends first. A CR at the very end is
// taken as the line end: a LF that follows later is passed over as noise before the next "$".
const char* lineEnd(const char* from, const char* end)
{
    for (const char* p = from; p < end; ++p) {
        if (*p == '\n')
            return p;
        if (*p == '\r')
            return p + 1 < end && p[1] == '\n' ? p + 1 : p;
    }
    return nullptr;
}

// Any two-letter talker followed by one of the three types.
SentenceType sentenceType(std::string_view id)
{
    if (id.size() != 5 || id[0] < 'A' || id[0] > 'Z' || id[1] < 'A' || id[1] > 'Z')
        return SentenceType::Other;
    const std::string_view type = id.substr(2);
    if (type == "GGA")
        return SentenceType::Gga;
    if (type == "RMC")
        return SentenceType::Rmc;
    if (type == "VTG")
        return SentenceType::Vtg;
    return SentenceType::Other;
}

// The steps of the sentence parser. Each fails only when its field cannot be read; a field that
// is empty, or holds no value, leaves the fix's field not present.
bool readTime(Fields& fields, gps::GpsData& fix)
{
    std::string_view field;
    if (!fields.read(field))
        return false;
    velm::Time time;
    if (timeOfDay(field, time))
        fix.setTime(time);
    return true;
}

bool readDate(Fields& fields, gps::GpsData& fix)
{
    std::string_view field;
    if (!fields.read(field))
        return false;
    velm::Date date;
    if (calendarDate(field, date))
        fix.setDate(date);
    return true;
}

// The coordinate field and its hemisphere field; negative is 'S' or 'W'.
bool readCoordinate(Fields& fields, gps::GpsData& fix, bool latitude)
{
    std::string_view field;
    if (!fields.read(field))
        return false;
    if (field.empty()) {
        fields.skip();
        return true;
    }
    std::string_view hemisphere;
    if (!fields.read(hemisphere))
        return false;
    std::int64_t value = 0;
    if (!degreesAndMinutes(field, value))
        return true;
    if (!hemisphere.empty() && hemisphere[0] == (latitude ? 'S' : 'W'))
        value = -value;
    // Beyond 32 bits it is no coordinate; coordinateValid judges the rest.
    if (value <= -gps::GpsData::kNoCoordinate || value >= gps::GpsData::kNoCoordinate)
        return true;
    if (latitude)
        fix.setLatitude(static_cast<std::int32_t>(value));
    else
        fix.setLongitude(static_cast<std::int32_t>(value));
    return true;
}

template <class Store> bool readInteger(Fields& fields, Store store)
{
    std::string_view field;
    if (!fields.read(field))
        return false;
    long long value = 0;
    if (leadingInteger(field, value))
        store(value);
    return true;
}

bool readFixQuality(Fields& fields, gps::GpsData& fix)
{
    return readInteger(fields, [&](long long value) {
        fix.setFixState(static_cast<signed char>(value) > 0 ? gps::GpsData::FixValid : gps::GpsData::FixInvalid);
    });
}

bool readSatellites(Fields& fields, gps::GpsData& fix)
{
    return readInteger(fields, [&](long long value) { fix.setSatellites(static_cast<unsigned>(value) & 0x0F); });
}

bool readAltitude(Fields& fields, gps::GpsData& fix)
{
    return readInteger(fields, [&](long long value) { fix.setAltitude(static_cast<std::int16_t>(value)); });
}

// Whole degrees of a course from 0 to 360; any other value is none.
bool readCourse(Fields& fields, gps::GpsData& fix)
{
    std::string_view field;
    if (!fields.read(field))
        return false;
    double degrees = 0;
    if (leadingDouble(field, degrees) && degrees >= 0 && degrees <= 360)
        fix.setCourse(static_cast<std::int16_t>(degrees));
    return true;
}

bool readStatus(Fields& fields, gps::GpsData& fix)
{
    std::string_view field;
    if (!fields.read(field))
        return false;
    if (!field.empty())
        fix.setFixState(field[0] == 'A' ? gps::GpsData::FixValid : gps::GpsData::FixInvalid);
    return true;
}

// Knots into whole km/h, truncated.
bool readSpeed(Fields& fields, gps::GpsData& fix)
{
    std::string_view field;
    if (!fields.read(field))
        return false;
    double knots = 0;
    if (leadingDouble(field, knots)) {
        const double kmh = knots * kKilometresPerNauticalMile;
        if (kmh >= 0 && kmh < gps::GpsData::kNoSpeed)
            fix.setSpeed(static_cast<std::uint16_t>(kmh));
    }
    return true;
}

} // namespace

NmeaDecoder::NmeaDecoder(bool verifyChecksum) : m_verifyChecksum(verifyChecksum) {}

NmeaDecoder::~NmeaDecoder() = default;

const char* NmeaDecoder::dataTypeName() const { return "NMEA"; }

bool NmeaDecoder::recognized() const { return false; }

DecodedData NmeaDecoder::decode(const char* data, unsigned length, std::vector<std::pair<unsigned, unsigned>>& found,
                                unsigned& consumed)
{
    m_result.invalidate();
    if (!data || length == 0)
        return {};
    bool good = false;
    unsigned i = 0;
    for (;;) {
        const auto* dollar = static_cast<const char*>(std::memchr(data + i, '$', length - i));
        if (!dollar) {
            consumed = length;
            break;
        }
        const auto start = static_cast<unsigned>(dollar - data);
        i = start + 1;
        const char* const last = lineEnd(data + i, data + length);
        if (!last) {
            // Only the last "$" can still begin a sentence: a sentence starts at the last "$"
            // before its line end.
            consumed = static_cast<unsigned>(static_cast<const char*>(::memrchr(dollar, '$', length - start)) - data);
            break;
        }
        i = static_cast<unsigned>(last - data);
        // A broken start followed by a second "$" on the same line is dropped.
        const auto first = static_cast<unsigned>(static_cast<const char*>(::memrchr(dollar, '$', i - start + 1)) - data);
        m_sentence.assign(data + first, i - first + 1);
        // ASCII only: NMEA text is 7-bit, and other bytes must stay as they are for the checksum.
        for (char& c : m_sentence) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - ('a' - 'A'));
        }
        consumed = i + 1;
        gps::GpsData fix;
        if ((!m_verifyChecksum || checksumValid()) && parseSentence(fix)) {
            m_result.mergeValid(fix);
            good = true;
            found.emplace_back(first, i);
            if (!m_mostRecentData)
                break;
        }
        if (++i >= length)
            break;
    }
    if (!good)
        return {};
    return &m_result;
}

bool NmeaDecoder::checksumValid() const
{
    const std::size_t star = m_sentence.find('*');
    if (star == std::string::npos)
        return true;
    unsigned sum = 0;
    for (std::size_t k = 1; k < star; ++k)
        sum ^= static_cast<unsigned char>(m_sentence[k]);
    // A sum with the top bit set comes only from bytes that NMEA text never holds.
    if (sum > 127)
        return false;
    std::size_t p = star + 1;
    while (p < m_sentence.size() && (m_sentence[p] == ' ' || m_sentence[p] == '\t'))
        ++p;
    unsigned stated = 0;
    const auto [end, error] = std::from_chars(m_sentence.data() + p, m_sentence.data() + m_sentence.size(), stated, 16);
    return error == std::errc() && stated == sum;
}

bool NmeaDecoder::parseSentence(gps::GpsData& fix) const
{
    Fields fields(m_sentence);
    std::string_view id;
    if (!holdsNoControlBytes(m_sentence) || !fields.read(id))
        return false;
    const SentenceType type = sentenceType(id);
    // Without a checksum only the count of fields tells a sentence cut short from a whole one.
    if (m_sentence.find('*') == std::string::npos &&
        static_cast<std::size_t>(std::count(m_sentence.begin(), m_sentence.end(), ',')) < fullFieldCount(type))
        return false;
    switch (type) {
    case SentenceType::Gga:
        return readTime(fields, fix) && readCoordinate(fields, fix, true) && readCoordinate(fields, fix, false) &&
               readFixQuality(fields, fix) && readSatellites(fields, fix) && fields.skip() && readAltitude(fields, fix);
    case SentenceType::Rmc:
        return readTime(fields, fix) && readStatus(fields, fix) && readCoordinate(fields, fix, true) &&
               readCoordinate(fields, fix, false) && readSpeed(fields, fix) && readCourse(fields, fix) &&
               readDate(fields, fix);
    case SentenceType::Vtg:
        return readCourse(fields, fix) && fields.skip() && fields.skip() && fields.skip() && readSpeed(fields, fix);
    case SentenceType::Other:
        break;
    }
    return false;
}

} // namespace protocol
