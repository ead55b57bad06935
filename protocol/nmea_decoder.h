#pragma once

// NMEA 0183 sentences into GPS fixes. A sentence is "$", a five-letter id (a two-letter talker
// and the sentence type), comma-separated fields, optionally "*" and two hexadecimal digits of
// checksum (the XOR of the bytes between "$" and "*"), and a line end. Three types carry a fix,
// under any talker (GP, GN, GL, GA, BD, ...):
//   GGA  time, latitude, N/S, longitude, E/W, fix quality, satellites, dilution, altitude, ...
//   RMC  time, status, latitude, N/S, longitude, E/W, speed (knots), course, date, ...
//   VTG  course, "T", magnetic course, "M", speed (knots), ...
// Everything else (other types, comment lines, noise, bad checksums, control bytes, sentences
// without a checksum that lack fields) is passed over, and a field with an impossible value is
// not present. Numbers are read in the C locale whatever the process locale is.

#include "common/gps_data.h"
#include "protocol/a_decoder.h"

#include <string>
#include <string_view>

namespace protocol {

class ROVENNA_EXPORT NmeaDecoder : public ADecoder {
public:
    explicit NmeaDecoder(bool verifyChecksum = true);
    NmeaDecoder(const NmeaDecoder&) = default;
    NmeaDecoder& operator=(const NmeaDecoder&) = default;
    ~NmeaDecoder() override;

    // "NMEA".
    const char* dataTypeName() const override;
    bool recognized() const override;
    // Walks the complete lines of data (a line ends at CR LF, LF or CR alone). Each
    // sentence that decodes is merged into the result (later fields overwriting earlier ones)
    // and reported in found; with most recent data off, the walk stops after the first one.
    // consumed covers every complete line examined; an unfinished sentence at the end stays,
    // from its last "$" on. The result is the fix, or nothing when nothing decoded.
    DecodedData decode(const char* data, unsigned length, std::vector<std::pair<unsigned, unsigned>>& found,
                       unsigned& consumed) override;

    void setVerifyChecksum(bool verify) { m_verifyChecksum = verify; }
    void setMostRecentData(bool mostRecent) { m_mostRecentData = mostRecent; }

private:
    bool checksumValid() const;
    bool parseSentence(gps::GpsData& fix) const;

    bool m_verifyChecksum;
    bool m_mostRecentData = true;
    // The sentence being parsed, upper-cased.
    std::string m_sentence;
    gps::GpsData m_result;
};

} // namespace protocol
