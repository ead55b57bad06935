#pragma once

// A GPS fix as NMEA 0183 sentences under the GP talker, the text of journey files that the
// decoder reads back:
//   with a time and (a valid coordinate, satellites or an altitude):  $GPGGA
//   with a time and (a valid coordinate, speed, course or a date):    $GPRMC
//   without an RMC sentence but with a speed or a course:             $GPVTG
// Each sentence ends in "*", two upper-case hexadecimal digits of checksum and CR LF. Numbers
// are written in the C locale whatever the process locale is.

#include "common/rovenna_export.h"
#include "common/gps_data.h"

#include <string>

namespace protocol {

class ROVENNA_EXPORT NmeaEncoder {
public:
    NmeaEncoder() = delete;

    // The sentences of the fix; empty when it has neither a time nor a speed or course.
    static std::string encode(const gps::GpsData& fix);
    // Appends to a sentence that ends in "*" its checksum digits and "\r\n".
    static void finishCommand(std::string& sentence);
};

} // namespace protocol
