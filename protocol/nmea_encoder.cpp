#include "protocol/nmea_encoder.h"

#include <charconv>
#include <cstdlib>

namespace protocol {

namespace {

// printf's "%0<width>d" for the small non-negative numbers of a sentence.
void appendInteger(std::string& out, long value, std::size_t width)
{
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    const auto count = static_cast<std::size_t>(end - digits);
    if (count < width)
        out.append(width - count, '0');
    out.append(digits, count);
}

// printf's "%0<width>.<decimals>f", rounded as printf rounds.
void appendFixed(std::string& out, double value, int decimals, std::size_t width = 0)
{
    char digits[350];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    const auto count = static_cast<std::size_t>(end - digits);
    if (count < width)
        out.append(width - count, '0');
    out.append(digits, count);
}

void appendTime(std::string& out, const gps::GpsData& fix)
{
    if (fix.timeValid()) {
        appendInteger(out, fix.time().hour(), 2);
        appendInteger(out, fix.time().minute(), 2);
        appendInteger(out, fix.time().second(), 2);
        out += ".0";
    }
    out += ',';
}

// Degrees in degreeDigits digits and minutes as "%07.4f", then the hemisphere.
void appendCoordinate(std::string& out, const gps::GpsData& fix, bool latitude)
{
    if (!fix.coordinateValid()) {
        out += ",,";
        return;
    }
    const std::int32_t value = latitude ? fix.latitude() : fix.longitude();
    const long magnitude = std::labs(value);
    appendInteger(out, magnitude / 3600000, latitude ? 2 : 3);
    appendFixed(out, static_cast<double>(magnitude % 3600000) / 60000.0, 4, 7);
    out += ',';
    out += value < 0 ? (latitude ? 'S' : 'W') : (latitude ? 'N' : 'E');
    out += ',';
}

// Fix state 1 gives the first text, 0 and 3 the second, 2 (not known) nothing.
void appendFixState(std::string& out, const gps::GpsData& fix, char valid, char invalid)
{
    if (fix.fixState() != gps::GpsData::FixUnknown)
        out += fix.fixState() == gps::GpsData::FixValid ? valid : invalid;
    out += ',';
}

void appendSpeed(std::string& out, const gps::GpsData& fix)
{
    if (fix.speedValid())
        appendFixed(out, fix.speed() / 1.852, 2);
    out += ',';
}

void appendCourse(std::string& out, const gps::GpsData& fix)
{
    if (fix.courseValid(false))
        appendFixed(out, fix.course(), 2);
    out += ',';
}

} // namespace

std::string NmeaEncoder::encode(const gps::GpsData& fix)
{
    std::string result;
    bool rmcWritten = false;
    if (fix.timeValid()) {
        if (fix.coordinateValid() || fix.satellitesValid() || fix.altitudeValid()) {
            std::string sentence = "$GPGGA,";
            appendTime(sentence, fix);
            appendCoordinate(sentence, fix, true);
            appendCoordinate(sentence, fix, false);
            appendFixState(sentence, fix, '1', '0');
            if (fix.satellitesValid())
                appendInteger(sentence, static_cast<long>(fix.satellites()), 2);
            sentence += ",,";
            if (fix.altitudeValid())
                appendFixed(sentence, fix.altitude(), 6);
            sentence += ",M,,,,,*";
            finishCommand(sentence);
            result += sentence;
        }
        if (fix.coordinateValid() || fix.speedValid() || fix.courseValid(false) || fix.dateValid()) {
            std::string sentence = "$GPRMC,";
            appendTime(sentence, fix);
            appendFixState(sentence, fix, 'A', 'V');
            appendCoordinate(sentence, fix, true);
            appendCoordinate(sentence, fix, false);
            appendSpeed(sentence, fix);
            appendCourse(sentence, fix);
            if (fix.dateValid()) {
                appendInteger(sentence, fix.date().day(), 2);
                appendInteger(sentence, fix.date().month(), 2);
                appendInteger(sentence, fix.date().year() % 100, 2);
            }
            sentence += ",,*";
            finishCommand(sentence);
            result += sentence;
            rmcWritten = true;
        }
    }
    if (!rmcWritten && (fix.speedValid() || fix.courseValid(false))) {
        std::string sentence = "$GPVTG,";
        appendCourse(sentence, fix);
        sentence += "T,,M,";
        appendSpeed(sentence, fix);
        sentence += "N,,K,*";
        finishCommand(sentence);
        result += sentence;
    }
    return result;
}

void NmeaEncoder::finishCommand(std::string& sentence)
{
    unsigned sum = 0;
    for (std::size_t k = 1; k < sentence.size() && sentence[k] != '*'; ++k)
        sum ^= static_cast<unsigned char>(sentence[k]);
    static constexpr char kHex[] = "0123456789ABCDEF";
    sentence += kHex[(sum >> 4) & 0x0F];
    sentence += kHex[sum & 0x0F];
    sentence += "\r\n";
}

} // namespace protocol
