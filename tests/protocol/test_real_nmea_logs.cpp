// Logs recorded from real receivers: every one is read through a file device to its end, and a
// few fixes are checked against values read off the logs by hand.

#include "device/file_device.h"
#include "protocol/protocol_nmea.h"
#include "tests/protocol/gps_fix_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

constexpr int kDegree = 3600000;
constexpr int kMinute = 60000;

struct Replay {
    std::vector<gps::GpsData> fixes;
    bool drained = false;
};

// One sentence per read, as a replay reads a journey file.
Replay replay(const std::filesystem::path& log)
{
    Replay out;
    device::FileDevice file;
    device::FileIoParams params;
    params.fileName = log.wstring();
    if (!file.connect(&params))
        return out;
    protocol::ProtocolNmea reader(&file, true);
    const unsigned length = file.fileLength();
    gps::GpsData fix;
    // Every read takes at least one line, or the file's last bytes: a bound that only a stall
    // can reach.
    for (unsigned reads = 0; reads <= length + 1; ++reads) {
        if (reader.readGPSPosition(fix, nullptr, nullptr, false)) {
            out.fixes.push_back(fix);
        } else if (file.filePosition() == length) {
            out.drained = file.bufferUsedBytesCount() < 100;
            break;
        }
    }
    return out;
}

TEST(RealNmeaLogs, EveryLogIsReadToItsEndAndYieldsFixes)
{
    ORBISK_REQUIRE_SHARED_DATA(folder, "nmea");
    // Sentences of the three types under any talker, complete and with a matching checksum.
    const std::map<std::string, std::size_t> expected = {
        {"GPSmap-76S.log", 35},  {"bt451.log", 51},         {"bu353-glonass.log", 37},
        {"bu353s4.log", 50},     {"eXplorist110.log", 18},  {"garmin25lp.log", 39},
        {"gp-320fw-2019-04-06-overflow.log", 60},           {"haicom-305N.log", 220},
        {"holux-gm-210.log", 22}, {"mt3339.log", 60},       {"navika-100-fix.log", 60},
        {"neo-m8n.log", 69},     {"nl551e.log", 51},        {"oncore.log", 13},
        {"saab-r4.log", 36},     {"sirfstarv-nmea.log", 177}, {"sl869.log", 30},
        {"telit-he910.log", 672}, {"tomtom-mkII.log", 32},  {"ublox-zed-f9p-nmea.log", 87},
    };
    int logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".log")
            continue;
        ++logs;
        const std::string name = entry.path().filename().string();
        const Replay out = replay(entry.path());
        EXPECT_TRUE(out.drained) << name;
        EXPECT_FALSE(out.fixes.empty()) << name;
        if (const auto count = expected.find(name); count != expected.end())
            EXPECT_EQ(out.fixes.size(), count->second) << name;
    }
    EXPECT_GT(logs, 0);
}

struct HandRead {
    const char* log;
    std::size_t index; // among the fixes of the log
    gps::GpsData fix;
};

class RealNmeaFixes : public testing::TestWithParam<HandRead> {};

TEST_P(RealNmeaFixes, MatchTheLog)
{
    ORBISK_REQUIRE_SHARED_DATA(log, std::string("nmea/") + GetParam().log);
    const Replay out = replay(log);
    ASSERT_GT(out.fixes.size(), GetParam().index);
    EXPECT_EQ(out.fixes[GetParam().index], GetParam().fix);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, RealNmeaFixes,
    testing::Values(
        // $GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7D
        HandRead{"bu353s4.log", 0,
                 Fix().time(3, 7, 19).at(175 * kDegree + 18 * kMinute + 53628, -(37 * kDegree + 47 * kMinute + 5238))
                     .fix(1).satellites(8).altitude(59)},
        // $GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D
        HandRead{"bu353s4.log", 1,
                 Fix().time(3, 7, 19).fix(1).at(175 * kDegree + 18 * kMinute + 53628, -(37 * kDegree + 47 * kMinute + 5238))
                     .speed(1).course(181).date(2014, 12, 31)},
        // $GNRMC,171926.00,A,4404.14063,N,12118.85478,W,0.117,,180315,,,A*76
        HandRead{"neo-m8n.log", 0,
                 Fix().time(17, 19, 26).fix(1).at(-(121 * kDegree + 18 * kMinute + 51286), 44 * kDegree + 4 * kMinute + 8437)
                     .speed(0).date(2015, 3, 18)},
        // $GNVTG,,T,,M,0.117,N,0.216,K,A*3F
        HandRead{"neo-m8n.log", 1, Fix().speed(0)},
        // $GLGGA,020935.000,4404.1351,N,12118.8556,W,1,02,0.9,1123.9,M,-19.6,M,,0000*48
        HandRead{"sirfstarv-nmea.log", 1,
                 Fix().time(2, 9, 35).at(-(121 * kDegree + 18 * kMinute + 51336), 44 * kDegree + 4 * kMinute + 8106)
                     .fix(1).satellites(2).altitude(1123)},
        // $GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.025,,120419,,,A,V*07
        HandRead{"ublox-zed-f9p-nmea.log", 0,
                 Fix().time(0, 39, 56).fix(1).at(170 * kDegree + 30 * kMinute + 400, -(45 * kDegree + 52 * kMinute + 39241))
                     .speed(0).date(2019, 4, 12)},
        // $GPGGA,,,,,,0,,,,M,,M,,*66
        HandRead{"telit-he910.log", 0, Fix().fix(0)}),
    [](const testing::TestParamInfo<HandRead>& info) { return "Fix" + std::to_string(info.index); });

TEST(RealNmeaLogs, ReadingEverythingAtOnceMergesTheSentences)
{
    ORBISK_REQUIRE_SHARED_DATA(log, "nmea/haicom-305N.log");
    device::FileDevice file;
    device::FileIoParams params;
    params.fileName = log.wstring();
    ASSERT_TRUE(file.connect(&params));
    protocol::ProtocolNmea reader(&file, true);
    gps::GpsData fix;
    int fixes = 0;
    for (int reads = 0; reads < 1000 && file.filePosition() < file.fileLength(); ++reads)
        fixes += reader.readGPSPosition(fix, nullptr, nullptr, true);
    EXPECT_GT(fixes, 0);
    // The walk goes west, south and back; the last line is a fix of the same place.
    const gps::GpsData latest = reader.latestValidGpsData();
    EXPECT_TRUE(latest.coordinateValid());
    EXPECT_LT(latest.latitude(), -27 * kDegree);
    EXPECT_GT(latest.longitude(), 153 * kDegree);
    EXPECT_EQ(latest.date(), velm::Date(2007, 4, 8));
}

} // namespace
