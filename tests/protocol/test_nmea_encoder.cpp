/*
 * Checks the text the NMEA encoder writes for a fix, from the checksum of a single sentence up to
 * a round trip through the decoder. The fields present in a fix decide which sentences come out,
 * if any. Expected texts are put together with sentence(), which calls the encoder's own
 * finishCommand(), so the first test pins that method to literal checksums and the others build on
 * it.
 */
#include "protocol/nmea_decoder.h"
#include "protocol/nmea_encoder.h"
#include "tests/protocol/gps_fix_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Thousandths of an arc second, so 7.038 minutes are 7 * 60000 + 2280.
constexpr int kDegree = 3600000;
constexpr int kMinute = 60000;
const int kLat4807 = 48 * kDegree + 7 * kMinute + 2280;
const int kLon1131 = 11 * kDegree + 31 * kMinute;

TEST(NmeaEncoder, FinishesASentenceWithTwoUpperCaseDigitsAndALineEnd)
{
    std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*";
    protocol::NmeaEncoder::finishCommand(gga);
    EXPECT_EQ(gga.substr(gga.size() - 5), "*47\r\n");
    std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*";
    protocol::NmeaEncoder::finishCommand(rmc);
    EXPECT_EQ(rmc.substr(rmc.size() - 5), "*6A\r\n");
    // The sum is the XOR of the bytes between "$" and "*": 0x41 ^ 0x42 = 0x03, which needs its
    // leading zero.
    std::string small = "$AB*";
    protocol::NmeaEncoder::finishCommand(small);
    EXPECT_EQ(small, "$AB*03\r\n");
}

struct EncodeCase {
    const char* name;
    gps::GpsData fix;
    std::vector<std::string> bodies;
};

class Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, WritesTheSentencesTheFixHas)
{
    // Stays empty for a case without bodies, so such a fix must encode to an empty string.
    std::string expected;
    for (const std::string& body : GetParam().bodies)
        expected += sentence(body);
    EXPECT_EQ(protocol::NmeaEncoder::encode(GetParam().fix), expected);
}

// With a time and something more to tell, a fix gives GGA and RMC; with speed or course but no
// time, VTG. Speed goes out in knots with two decimals: 41 / 1.852 = 22.14 and 100 / 1.852 =
// 54.00. Absent fields leave their commas in place.
INSTANTIATE_TEST_SUITE_P(
    Fixes, Encoding,
    testing::Values(
        EncodeCase{"SpeedAndCourseOnly", Fix().speed(41).course(84), {"GPVTG,84.00,T,,M,22.14,N,,K,"}},
        EncodeCase{"TimeCoordinateAndDate", Fix().time(12, 35, 19).at(kLon1131, kLat4807).date(1994, 3, 23),
                   {"GPGGA,123519.0,4807.0380,N,01131.0000,E,,,,,M,,,,,", "GPRMC,123519.0,,4807.0380,N,01131.0000,E,,,230394,,"}},
        EncodeCase{"EveryField",
                   Fix().time(7, 5, 9).at(-kLon1131, -(48 * kDegree + 30 * kMinute)).fix(1).satellites(8).altitude(-12)
                       .speed(100).course(359).date(2007, 4, 8),
                   {"GPGGA,070509.0,4830.0000,S,01131.0000,W,1,08,,-12.000000,M,,,,,",
                    "GPRMC,070509.0,A,4830.0000,S,01131.0000,W,54.00,359.00,080407,,"}},
        // State 3 says the fix is not valid, as 0 does.
        EncodeCase{"UnusedFixState", Fix().time(0, 0, 0).fix(3).satellites(0).speed(0),
                   {"GPGGA,000000.0,,,,,0,00,,,M,,,,,", "GPRMC,000000.0,V,,,,,0.00,,,,"}},
        EncodeCase{"TimeAlone", Fix().time(1, 2, 3), {}},
        EncodeCase{"NoTimeNoSpeedNoCourse", Fix().at(kLon1131, kLat4807).altitude(5).date(2020, 1, 1), {}}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

TEST(NmeaEncoder, WhatItWritesDecodesBack)
{
    const gps::GpsData fix = Fix().time(23, 59, 58).at(-(175 * kDegree + 18 * kMinute + 53628), 37 * kDegree + 5238)
                                 .fix(1).satellites(11).altitude(1123).course(181).date(2014, 12, 31);
    const std::string text = protocol::NmeaEncoder::encode(fix);
    protocol::NmeaDecoder decoder;
    std::vector<std::pair<unsigned, unsigned>> found;
    unsigned consumed = 0;
    const gps::GpsData* decoded =
        protocol::decodedFix(decoder.decode(text.data(), static_cast<unsigned>(text.size()), found, consumed));
    ASSERT_TRUE(decoded);
    // One GGA and one RMC, which together carry all the fields set above.
    EXPECT_EQ(found.size(), 2u);
    // Four decimals of a minute are six milliseconds of arc.
    EXPECT_LE(std::abs(decoded->longitude() - fix.longitude()), 6);
    EXPECT_LE(std::abs(decoded->latitude() - fix.latitude()), 6);
    gps::GpsData rest = *decoded;
    // The coordinate was compared with a tolerance, so the original replaces it and the remaining
    // fields can be compared exactly.
    rest.setCoordinate(fix.coordinate());
    EXPECT_EQ(rest, fix);
}

} // namespace
