#pragma once

// Sentences and fixes for the protocol tests: a sentence with its checksum, and a fix printed
// field by field when an expectation fails.

#include "common/gps_data.h"
#include "protocol/nmea_encoder.h"

#include <ostream>
#include <string>

// "$" + body + "*hh\r\n".
inline std::string sentence(const std::string& body)
{
    std::string text = "$" + body + "*";
    protocol::NmeaEncoder::finishCommand(text);
    return text;
}

// A fix with the fields a test names; the others not present.
struct Fix {
    gps::GpsData data;

    Fix& at(int longitude, int latitude)
    {
        data.setCoordinate(TmPoint<int>(longitude, latitude));
        return *this;
    }
    Fix& time(unsigned h, unsigned m, unsigned s)
    {
        data.setTime(velm::Time(h, m, s));
        return *this;
    }
    Fix& date(unsigned y, unsigned m, unsigned d)
    {
        data.setDate(velm::Date(y, m, d));
        return *this;
    }
    Fix& altitude(int metres)
    {
        data.setAltitude(static_cast<std::int16_t>(metres));
        return *this;
    }
    Fix& speed(unsigned kmh)
    {
        data.setSpeed(static_cast<std::uint16_t>(kmh));
        return *this;
    }
    Fix& course(int degrees)
    {
        data.setCourse(static_cast<std::int16_t>(degrees));
        return *this;
    }
    Fix& satellites(unsigned count)
    {
        data.setSatellites(count);
        return *this;
    }
    Fix& fix(unsigned state)
    {
        data.setFixState(state);
        return *this;
    }
    operator gps::GpsData() const { return data; }
};

namespace gps {
inline void PrintTo(const GpsData& fix, std::ostream* out)
{
    *out << "{lon " << fix.longitude() << ", lat " << fix.latitude() << ", alt " << fix.altitude() << ", speed "
         << fix.speed() << ", course " << fix.course() << ", date " << std::hex << fix.date().value() << ", time "
         << fix.time().value() << std::dec << ", sats " << fix.satellites() << ", fix " << fix.fixState() << "}";
}
} // namespace gps
