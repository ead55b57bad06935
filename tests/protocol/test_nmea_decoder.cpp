/*
 * Feeds byte strings to the NMEA decoder and checks three outcomes: the merged fix, the byte
 * ranges of the sentences that decoded, and how many leading bytes are finished with. Most inputs
 * are built by sentence(), which adds a matching checksum, so a refusal has to come from the body;
 * tests about checksums spoil or omit it on purpose. decode() runs a decoder the test keeps, for
 * checks over several buffers or with changed flags, while decodeOne() builds a new one per call.
 * Expected fixes name just the fields that must be present.
 */
#include "protocol/nmea_decoder.h"
#include "tests/protocol/gps_fix_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Found = std::vector<std::pair<unsigned, unsigned>>;

// Coordinates are whole thousandths of an arc second: 60 * 60 * 1000 to a degree, 60 * 1000 to a
// minute.
constexpr int kDegree = 3600000;
constexpr int kMinute = 60000;

// A range in found holds the first and the last byte of a sentence, both inclusive and line end
// included. consumed is a count from the start of the buffer, and fix stays empty if nothing
// decoded.
struct Decoded {
    std::optional<gps::GpsData> fix;
    Found found;
    unsigned consumed = 0;
};

Decoded decode(protocol::NmeaDecoder& decoder, const std::string& bytes)
{
    Decoded out;
    const protocol::DecodedData result =
        decoder.decode(bytes.data(), static_cast<unsigned>(bytes.size()), out.found, out.consumed);
    // The fix is copied out, so a later call on the same decoder cannot change what a test already
    // holds.
    if (const gps::GpsData* fix = protocol::decodedFix(result))
        out.fix = *fix;
    return out;
}

std::optional<gps::GpsData> decodeOne(const std::string& bytes, bool verifyChecksum = true)
{
    protocol::NmeaDecoder decoder(verifyChecksum);
    return decode(decoder, bytes).fix;
}

// 48 degrees 7.038 minutes north, 11 degrees 31 minutes east.
const int kLat4807 = 48 * kDegree + 7 * kMinute + 2280;
const int kLon1131 = 11 * kDegree + 31 * kMinute;

const std::string kGga = sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string kRmc = sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
// Well formed and with a matching checksum, but not of a type the decoder takes: it must be
// consumed without being listed as found.
const std::string kGsv = sentence("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45");

// name becomes part of the test's name, so it has to be unique in the table and made of letters,
// digits or underscores.
struct SentenceCase {
    const char* name;
    std::string text;
    gps::GpsData expected;
};

class SentenceDecoding : public testing::TestWithParam<SentenceCase> {};

TEST_P(SentenceDecoding, GivesTheFieldsOfTheSentence)
{
    // Equality covers the absent fields too, so a value made up for an empty field fails the case.
    const auto fix = decodeOne(GetParam().text);
    ASSERT_TRUE(fix) << GetParam().text;
    EXPECT_EQ(*fix, GetParam().expected) << GetParam().text;
}

// Expected numbers follow from the text. Minutes become milliseconds of arc with the rest cut off:
// 0.0873 * 60000 = 5238, 0.14063 * 60000 = 8437.8 gives 8437. Knots become km/h, also cut: 22.4 *
// 1.852 = 41.48 gives 41. Altitude is cut towards zero, so -19.6 gives -19, and course 84.4 gives
// 84. Time is rounded instead, 09:52:55.810 to 09:52:56, except where that would pass midnight.
// Two-digit years 50, 94 and 99 fall in the 1900s; 07, 15 and 24 in the 2000s.
INSTANTIATE_TEST_SUITE_P(
    Sentences, SentenceDecoding,
    testing::Values(
        SentenceCase{"Gga", kGga, Fix().time(12, 35, 19).at(kLon1131, kLat4807).fix(1).satellites(8).altitude(545)},
        SentenceCase{"Rmc", kRmc,
                     Fix().time(12, 35, 19).fix(1).at(kLon1131, kLat4807).speed(41).course(84).date(1994, 3, 23)},
        SentenceCase{"Vtg", sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"), Fix().course(54).speed(10)},
        SentenceCase{"SouthWest", sentence("GPGGA,000000.00,3747.0873,S,17518.8938,W,2,12,1.1,-19.6,M,,,,"),
                     Fix()
                         .time(0, 0, 0)
                         .at(-(175 * kDegree + 18 * kMinute + 53628), -(37 * kDegree + 47 * kMinute + 5238))
                         .fix(1)
                         .satellites(12)
                         .altitude(-19)},
        SentenceCase{"EmptyPosition", sentence("GPGGA,123519,,,,,0,00,,,M,,M,,"),
                     Fix().time(12, 35, 19).fix(0).satellites(0)},
        SentenceCase{"VoidStatus", sentence("GPRMC,095255.810,V,,,,,,,080407,,,N"),
                     Fix().time(9, 52, 56).fix(0).date(2007, 4, 8)},
        // Numbers are read in the C locale whatever the process says; receivers since the 2000s
        // use other talkers for the same three sentences.
        SentenceCase{"GnssTalker", sentence("GNRMC,171926.00,A,4404.14063,N,12118.85478,W,0.117,,180315,,,A"),
                     Fix()
                         .time(17, 19, 26)
                         .fix(1)
                         .at(-(121 * kDegree + 18 * kMinute + 51286), 44 * kDegree + 4 * kMinute + 8437)
                         .speed(0)
                         .date(2015, 3, 18)},
        SentenceCase{"GlonassTalker", sentence("GLGGA,020935.000,4404.1351,N,12118.8556,W,1,02,0.9,1123.9,M,,M,,"),
                     Fix()
                         .time(2, 9, 35)
                         .at(-(121 * kDegree + 18 * kMinute + 51336), 44 * kDegree + 4 * kMinute + 8106)
                         .fix(1)
                         .satellites(2)
                         .altitude(1123)},
        SentenceCase{"GalileoVtg", sentence("GAVTG,359.11,T,,M,0.04,N,0.07,K,A"), Fix().course(359).speed(0)},
        SentenceCase{"BeidouRmc", sentence("BDRMC,235959.6,A,,,,,12.0,,311299,,"),
                     Fix().time(23, 59, 59).fix(1).speed(22).date(1999, 12, 31)},
        // Rounding never makes an hour 24: 23:59:59.6 stays in its day.
        SentenceCase{"RoundsUpWithinTheDay", sentence("GPRMC,235959.5,,,,,,,,,"), Fix().time(23, 59, 59)},
        SentenceCase{"RoundsHalfUp", sentence("GPRMC,115959.5,,,,,,,,,"), Fix().time(12, 0, 0)},
        SentenceCase{"CenturyOfTheDate", sentence("GPRMC,,,,,,,,,010150,"), Fix().date(1950, 1, 1)},
        // Sixteen satellites and more wrap in the four bits of the count.
        SentenceCase{"SatellitesWrap", sentence("GPGGA,,,,,,1,17,,,"), Fix().fix(1).satellites(1)},
        // Fields that hold no value leave the field not present rather than making up a zero.
        SentenceCase{"FieldsWithoutNumbers", sentence("GPGGA,12ab19,x,N,?,E,q,?,,-,M"), Fix()},
        SentenceCase{"ImpossibleTimeAndDate", sentence("GPRMC,246000,A,,,,,,,321399,"), Fix().fix(1)},
        // A field holding an impossible value is not present.
        SentenceCase{"DateOfNines", sentence("GPRMC,,,,,,,,,999999,"), Fix()},
        SentenceCase{"DateOfZeros", sentence("GPRMC,,,,,,,,,000000,"), Fix()},
        SentenceCase{"NoLeapDay", sentence("GPRMC,,,,,,,,,290223,"), Fix()},
        SentenceCase{"LeapDay", sentence("GPRMC,,,,,,,,,290224,"), Fix().date(2024, 2, 29)},
        SentenceCase{"SignedCoordinates", sentence("GPGGA,,-4807.038,N,+01131.000,E,,,,,"), Fix()},
        SentenceCase{"CourseBeyondACircle", sentence("GPVTG,361.0,T,,M,,N,,K"), Fix()},
        SentenceCase{"NegativeCourse", sentence("GPRMC,,,,,,,,-0.5,,"), Fix()},
        SentenceCase{"FullCircle", sentence("GPVTG,360.0,T,,M,,N,,K"), Fix().course(360)},
        SentenceCase{"NegativeSpeed", sentence("GPVTG,10,T,,M,-3.0,N,,K"), Fix().course(10)}),
    [](const testing::TestParamInfo<SentenceCase>& info) { return info.param.name; });

TEST(NmeaDecoder, AcceptsSentencesOfTheThreeTypesOnly)
{
    // The checksums all match, so type and shape decide: three other standard types, a proprietary
    // sentence, a digit in the talker, a letter too many in the type, and a GGA that ends after
    // its fix state.
    for (const char* body : {"GPGSV,1,1,01,01,40,083,46", "GPGSA,A,3,17,28,,,,,,,,,,,1.8,1.1,1.5",
                             "GNGLL,4404.14066,N,12118.85481,W,171925.00,A,A", "PGRME,15.0,M,45.0,M,25.0,M",
                             "G1GGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M", "GPGGAX,123519",
                             "GPGGA,123519,4807.038,N,01131.000,E,1"}) {
        EXPECT_FALSE(decodeOne(sentence(body))) << body;
    }
}

TEST(NmeaDecoder, ChecksIfAsked)
{
    std::string wrong = kGga;
    // The third byte from the end is the second checksum digit, just before "\r\n". Swapping in
    // '0', or '1' if it was '0', makes it differ whatever it was: "*47" becomes "*40".
    wrong[wrong.size() - 3] = wrong[wrong.size() - 3] == '0' ? '1' : '0';
    EXPECT_FALSE(decodeOne(wrong));
    EXPECT_TRUE(decodeOne(wrong, false));
    // Without a checksum a sentence passes.
    EXPECT_TRUE(decodeOne("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n"));
    // An asterisk promises a checksum, so one without digits is refused although the same body
    // without the asterisk passes.
    EXPECT_FALSE(decodeOne("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*\r\n"));
    // A byte above 127 sets the sum's top bit, which no two-digit checksum can state.
    const std::string eightBit = sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K\xE9");
    EXPECT_FALSE(decodeOne(eightBit));
    // With checking off the byte itself is no obstacle; it is the checksum that fails above.
    EXPECT_TRUE(decodeOne(eightBit, false));
}

// The literals are split after \0 and \x1B because the digits that follow would otherwise be read
// as part of the escape.
TEST(NmeaDecoder, RefusesSentencesHoldingControlBytes)
{
    using namespace std::string_literals;
    // A NUL leaves the checksum as it was; the sentences around stay readable.
    for (const std::string& body : {"GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,5\0"
                                    "45.4,M,,M,,"s,
                                    "GPVTG,054.7,T,034.4,M,\t005.5,N,010.2,K"s,
                                    "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,2303\x1B"
                                    "94,,"s}) {
        protocol::NmeaDecoder decoder;
        // The damaged sentence comes first, then one of another type, then a good one: the decoder
        // must get past both to reach the last.
        const Decoded out = decode(decoder, sentence(body) + kGsv + kGga);
        ASSERT_TRUE(out.fix) << body;
        EXPECT_EQ(out.found.size(), 1u) << body;
        // Had the damaged sentence been merged as well, the speed of the second body or the date
        // of the third would show up here.
        EXPECT_EQ(*out.fix, gps::GpsData(decodeOne(kGga).value())) << body;
    }
}

TEST(NmeaDecoder, TakesASentenceWithoutChecksumOnlyWithAllItsFields)
{
    // With no checksum, the number of fields is the one sign that a line was cut off. The last RMC
    // lacks just its final "W" and is refused too, and turning checks off does not relax this.
    for (const char* cut : {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,5\r\n", "$GPVTG,054.7,T,034.4,M,0\r\n",
                            "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,2303\r\n",
                            "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1\r\n"}) {
        EXPECT_FALSE(decodeOne(cut)) << cut;
        EXPECT_FALSE(decodeOne(cut, false)) << cut;
    }
    // More fields than needed are accepted: the second RMC carries two extra at its end.
    for (const char* whole : {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n",
                              "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\r\n",
                              "$GNRMC,171926.00,A,4404.14063,N,12118.85478,W,0.117,,180315,,,A,V\r\n",
                              "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K\r\n"}) {
        EXPECT_TRUE(decodeOne(whole)) << whole;
    }
}

TEST(NmeaDecoder, ReadsLowerCaseLikeUpperCase)
{
    // Without a checksum the case of the letters can be changed freely; lower-case "s" and "w"
    // must still make the coordinates negative.
    const auto fix = decodeOne("$gpgga,123519,4807.038,s,01131.000,w,1,08,0.9,545.4,m,46.9,m,,\r\n");
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->latitude(), -kLat4807);
    EXPECT_EQ(fix->longitude(), -kLon1131);
}

TEST(NmeaDecoder, FindsTheSentencesOfABufferAndKeepsAnUnfinishedOne)
{
    protocol::NmeaDecoder decoder;
    // The trailing piece has no line end yet, so its remaining bytes may come with the next read.
    const std::string bytes = kGsv + kGga + "$GPRMC,1235";
    const Decoded out = decode(decoder, bytes);
    ASSERT_TRUE(out.fix);
    EXPECT_EQ(out.fix->altitude(), 545);
    // The range starts right after the skipped sentence, and the -1 makes its end the last byte,
    // not the one after it.
    EXPECT_EQ(out.found, (Found{{kGsv.size(), kGsv.size() + kGga.size() - 1}}));
    EXPECT_EQ(out.consumed, kGsv.size() + kGga.size());

    // Only the last "$" of an unfinished line can still begin a sentence.
    const Decoded noise = decode(decoder, kGga + "$G$PGR$GPRMC,12");
    // The 6 extra bytes are "$G$PGR"; the buffer is kept from the "$" of "$GPRMC,12" onwards.
    EXPECT_EQ(noise.consumed, kGga.size() + 6);

    // The decoder holds no bytes back from the earlier calls: positions count from the start of
    // this buffer, and the caller has to present an unfinished tail again.
    const Decoded whole = decode(decoder, kGga);
    EXPECT_EQ(whole.found, (Found{{0, kGga.size() - 1}}));
    EXPECT_EQ(whole.consumed, kGga.size());
}

TEST(NmeaDecoder, ConsumesLinesThatDoNotDecode)
{
    protocol::NmeaDecoder decoder;
    // Four lines that fail for different reasons: no "$", a type not taken, a bad GGA, and plain
    // noise. If they were not consumed, they would fill the caller's buffer for good.
    const std::string bytes = "# a comment line\n" + kGsv + "$GPGGA,broken*00\r\n" + "noise without a start\n";
    const Decoded out = decode(decoder, bytes + "$GPGG");
    EXPECT_FALSE(out.fix);
    EXPECT_TRUE(out.found.empty());
    EXPECT_EQ(out.consumed, bytes.size());
    // All 18 bytes go even without a line end, because no "$" among them could begin a sentence.
    EXPECT_EQ(decode(decoder, "no sentence at all").consumed, 18u);
    EXPECT_FALSE(decode(decoder, "").fix);
}

TEST(NmeaDecoder, TakesLinesEndingInLineFeedOnly)
{
    protocol::NmeaDecoder decoder;
    std::string gga = kGga;
    // Removes the carriage return, the last byte but one, and leaves the line feed.
    gga.erase(gga.size() - 2, 1);
    const Decoded out = decode(decoder, gga + gga);
    ASSERT_TRUE(out.fix);
    EXPECT_EQ(out.found.size(), 2u);
    EXPECT_EQ(out.consumed, 2 * gga.size());
}

TEST(NmeaDecoder, TakesLinesEndingInCarriageReturnOnly)
{
    protocol::NmeaDecoder decoder;
    std::string gga = kGga;
    gga.pop_back();
    // The carriage return ends a sentence at once, without waiting to see whether a line feed
    // follows.
    const Decoded out = decode(decoder, gga + gga + "$GPRMC,12");
    ASSERT_TRUE(out.fix);
    EXPECT_EQ(out.found, (Found{{0, gga.size() - 1}, {gga.size(), 2 * gga.size() - 1}}));
    EXPECT_EQ(out.consumed, 2 * gga.size());
    // A line feed that comes after the sentence was read is passed over.
    const Decoded next = decode(decoder, "\n" + kRmc);
    ASSERT_TRUE(next.fix);
    // The range starts at 1, past the line feed, so its last byte is 1 + size - 1 = size.
    EXPECT_EQ(next.found, (Found{{1, kRmc.size()}}));
}

TEST(NmeaDecoder, DropsABrokenStartBeforeASecondDollarOnTheLine)
{
    protocol::NmeaDecoder decoder;
    const Decoded out = decode(decoder, "$GPG" + kGga);
    ASSERT_TRUE(out.fix);
    // "$GPG" takes bytes 0 to 3 and is not part of the range: the sentence runs from 4 to 4 + size
    // - 1.
    EXPECT_EQ(out.found, (Found{{4, kGga.size() + 3}}));
}

TEST(NmeaDecoder, MergesEverySentenceOrStopsAtTheFirst)
{
    // The VTG differs from the RMC in both fields they share: course 90 against 84, and 10.0
    // knots, which is 18 km/h, against 41.
    const std::string bytes = kRmc + sentence("GPVTG,090.0,T,,M,010.0,N,,K") + kGga;
    protocol::NmeaDecoder decoder;
    const Decoded all = decode(decoder, bytes);
    ASSERT_TRUE(all.fix);
    // Later sentences overwrite earlier fields; fields they lack stay.
    EXPECT_EQ(*all.fix, gps::GpsData(Fix().time(12, 35, 19).fix(1).at(kLon1131, kLat4807).speed(18).course(90)
                                         .date(1994, 3, 23).satellites(8).altitude(545)));
    EXPECT_EQ(all.found.size(), 3u);
    EXPECT_EQ(all.consumed, bytes.size());

    // From here decoding ends at the first sentence that gives a fix.
    decoder.setMostRecentData(false);
    const Decoded first = decode(decoder, kGsv + bytes);
    ASSERT_TRUE(first.fix);
    EXPECT_EQ(first.fix->speed(), 41);
    EXPECT_EQ(first.found.size(), 1u);
    // The skipped sentence ahead of the RMC is consumed with it; the VTG and GGA behind it stay
    // for the next call.
    EXPECT_EQ(first.consumed, kGsv.size() + kRmc.size());
}

TEST(NmeaDecoder, CopiesKeepTheFlags)
{
    protocol::NmeaDecoder decoder(false);
    decoder.setMostRecentData(false);
    // Copied after both flags were changed from their defaults, so a copy that reset either one
    // would fail below.
    protocol::NmeaDecoder copy(decoder);
    std::string wrong = kGga;
    wrong[wrong.size() - 3] = wrong[wrong.size() - 3] == '0' ? '1' : '0';
    const Decoded out = decode(copy, wrong + kGga);
    // A fix shows that checking stayed off, since the first sentence has a wrong checksum. The
    // single range below shows that the copy still stops at the first.
    EXPECT_TRUE(out.fix);
    EXPECT_EQ(out.found.size(), 1u);
    EXPECT_STREQ(copy.dataTypeName(), "NMEA");
    // Stays false even after a sentence has decoded.
    EXPECT_FALSE(copy.recognized());
}

} // namespace
