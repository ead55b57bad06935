#include "tests/thd_velm/frame_bytes.h"
#include "thd_velm/vtu_frame.h"
#include "vhl/vhl_data.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace thd_velm;

namespace {

std::string payloadOf(const FrameScan& scan)
{
    return std::string(reinterpret_cast<const char*>(scan.frame.payload), scan.frame.payloadLength);
}

FrameScan scanGprs(const std::string& buffer, bool full = false)
{
    return scanFrames(u8(buffer), buffer.size(), full, kGprsFilter);
}

} // namespace

TEST(VtuFrames, BuildsShortAndLongFramesWithTheirChecksum)
{
    EXPECT_EQ(frame(1, "", 7, true), bytes({0x2A, 0x62, 0x01, 0x01, 0xFE}));
    const std::string longFrame = frame(0x85, "xy", 0x01020304);
    EXPECT_EQ(longFrame.substr(0, 9), bytes({0x2A, 0x67, 0x00, 0x07, 0x85, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(frameChecksum(u8(longFrame) + 2, longFrame.size() - 2), 0);

    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> big(65531, 'x');
    EXPECT_FALSE(buildFrame(out, 1, big.data(), 255, 0, true));
    EXPECT_FALSE(buildFrame(out, 1, big.data(), big.size(), 0, false));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(buildFrame(out, 1, big.data(), 65530, 0, false));
    EXPECT_EQ(out.size(), kMaxFrameSize);
}

TEST(VtuFrames, GprsScanTakesTheFirstGoodReply)
{
    const std::string good = frame(0x85, "position", 42);
    std::string badSum = frame(0x85, "broken!!", 41);
    badSum[12] ^= 1;
    const std::string garbage = bytes({0x00, 0x2A, 0x2A, 0x41, 0x2A});

    struct Case {
        const char* name;
        std::string buffer;
        std::size_t before; // bytes in front of the good frame
    };
    const Case cases[] = {
        {"alone", good, 0},
        {"after garbage", garbage + good, garbage.size()},
        {"after a bad checksum", badSum + good, badSum.size()},
        {"after a request (no bit 7)", frame(0x05, "position", 42) + good, 18},
        {"after an empty short frame length", bytes({0x2A, 0x62, 0x00, 0x81, 0x7F}) + good, 5},
        {"after a long length below its header", bytes({0x2A, 0x67, 0x00, 0x03, 0x81, 0, 0, 0, 0, 0}) + good, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string buffer = c.buffer + "tail";
        const FrameScan scan = scanGprs(buffer);
        ASSERT_TRUE(scan.found);
        EXPECT_EQ(scan.frame.command, 0x85);
        EXPECT_EQ(scan.frame.requestId, 42u);
        EXPECT_EQ(payloadOf(scan), "position");
        EXPECT_EQ(scan.consumed, c.before + good.size()); // the frame and all before it, not the tail
    }

    const std::string shortFrame = frame(0x81, "ver_9.4.2", 0, true);
    const FrameScan shortReply = scanGprs(shortFrame);
    ASSERT_TRUE(shortReply.found);
    EXPECT_EQ(shortReply.frame.requestId, kSetupRequestId);
}

TEST(VtuFrames, GprsScanKeepsWhatMayStillBecomeAFrame)
{
    const std::string good = frame(0x85, "position", 42);
    // An unfinished frame is kept from its start; the noise before it goes.
    FrameScan scan = scanGprs("noise" + good.substr(0, 12));
    EXPECT_FALSE(scan.found);
    EXPECT_EQ(scan.consumed, 5u);
    EXPECT_FALSE(scan.clear);
    // A frame start with fewer than 10 bytes behind it waits, even a complete short frame.
    scan = scanGprs("noise" + frame(0x81, "", 0, true));
    EXPECT_FALSE(scan.found);
    EXPECT_EQ(scan.consumed, 5u);
    // Nothing that could start a frame: all goes.
    scan = scanGprs("no frame start in here");
    EXPECT_EQ(scan.consumed, 22u);
    // A full buffer holding only the start of a frame too long for it is cleared, so it never stalls.
    scan = scanGprs(good.substr(0, 12), true);
    EXPECT_TRUE(scan.clear);
    // ... but noise in front of a frame start only makes room.
    scan = scanGprs("xx" + good.substr(0, 12), true);
    EXPECT_FALSE(scan.clear);
    EXPECT_EQ(scan.consumed, 2u);
}

TEST(VtuFrames, SerialReplyScanWantsOneShortReplyCode)
{
    const std::string wanted = frame(0x81, "ver_9.4.2", 0, true);
    const std::string buffer =
        frame(0x01, "ver_1.1.1", 0, true) + frame(0x83, "other", 0, true) + frame(0x81, "ver_1.1.1", 5) + wanted;
    const FrameScan scan = scanFrames(u8(buffer), buffer.size(), false, serialReplyFilter(1));
    ASSERT_TRUE(scan.found);
    EXPECT_EQ(payloadOf(scan), "ver_9.4.2");
    EXPECT_EQ(scan.consumed, buffer.size());
}

TEST(VtuFrames, SerialConfirmation)
{
    struct Case {
        std::string bytes;
        bool anyJ;
        Confirmation result;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"xxJ", true, Confirmation::accepted, 3},
        {"xJ1y", false, Confirmation::accepted, 3},
        {bytes({'x', 0x4A, 0xCF, 'y'}), false, Confirmation::refused, 3},
        {bytes({'x', 0x4A, 0xCE}), false, Confirmation::refused, 3},
        {bytes({'x', 0xB5}), true, Confirmation::refused, 2},
        {"xxJ", false, Confirmation::pending, 2},   // a lone J waits for its partner
        {"JJJ1", false, Confirmation::accepted, 4}, // "JJ" is a pair; the next J has its '1'
        {"JJJ", false, Confirmation::pending, 2},
        {"", false, Confirmation::pending, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const ConfirmationScan scan = scanConfirmation(u8(c.bytes), c.bytes.size(), c.anyJ);
        EXPECT_EQ(scan.result, c.result);
        EXPECT_EQ(scan.consumed, c.consumed);
    }
}

TEST(VtuFrames, UnitAddressFromTheSerialNumber)
{
    const auto address = unitAddress(L"12-345-6789-ABCD");
    ASSERT_TRUE(address);
    EXPECT_EQ(std::string(address->begin(), address->end()), bytes({0x0C, 0x59, 0x1A, 0x85, 0x41, 0x42, 0x43, 0x44}));

    const auto shortText = unitAddress(L"1-2-3-AB");
    ASSERT_TRUE(shortText);
    EXPECT_EQ(std::string(shortText->begin(), shortText->end()), bytes({1, 2, 0, 3, 'A', 'B', 0, 0}));

    // A text part as long as you like is cut to four characters and never overruns.
    EXPECT_TRUE(unitAddress(L"1-2-3-" + std::wstring(10000, L'Z')));
    EXPECT_TRUE(unitAddress(L" 1- 2-3- XY")); // blanks before a field are skipped
    for (const wchar_t* refused : {L"12-34-5", L"", L"12-34-5-", L"12-34-5-  ", L"a-1-2-X", L"1 -2-3-X"})
        EXPECT_FALSE(unitAddress(refused)) << std::wstring(refused).size();
}

TEST(VtuFrames, VersionText)
{
    const std::string text = "ver_9.4.2 build 7";
    EXPECT_EQ(parseVersionText(u8(text), text.size()), velm::Version(9, 4, 2));
    // The payload is not terminated: only its length counts.
    EXPECT_FALSE(parseVersionText(u8(text), 8).valid());
    // Blanks and a plus sign before a number are read as the unit reads them.
    for (const char* good : {"ver_ 1.2.3", "ver_+1.2.3", "ver_1.\t2.+3"})
        EXPECT_EQ(parseVersionText(u8(good), std::strlen(good)), velm::Version(1, 2, 3)) << good;
    for (const char* bad : {"ver_9.4", "ver_", "version 9.4.2", "ver_9.x.2", "ver_99999999999.1.1", "ver_-1.2.3",
                            "ver_1 .2.3", "ver_+ 1.2.3"})
        EXPECT_FALSE(parseVersionText(u8(bad), std::strlen(bad)).valid()) << bad;
}

TEST(VtuFrames, PositionRecords)
{
    // 2026-03-04 13:14:15, latitude 50°, longitude 14.5°, 88 km/h.
    const std::string base = bytes({26, 3, 4, 0x00, 0xBA, 0x27, 0x0A, 0xBA, 0x95, 0x00, 0x03, 0x1C, 0x82, 0x40, 88});
    vhl::VhlData data;
    ASSERT_TRUE(decodePositionRecord(u8(base), base.size(), data));
    EXPECT_EQ(data.date(), velm::Date(2026, 3, 4));
    EXPECT_EQ(data.time(), velm::Time(13, 14, 15));
    EXPECT_EQ(data.latitude(), 180000000);
    EXPECT_EQ(data.longitude(), 52200000);
    EXPECT_EQ(data.speed(), 88);
    EXPECT_EQ(data.fixState(), gps::GpsData::FixValid);
    EXPECT_FALSE(data.satellitesValid());
    EXPECT_EQ(data.status(), 255);
    EXPECT_FALSE(data.altitudeValid());

    // All valid, inputs 1 and 2 on and the unit's bit 4 set, altitude -2 m.
    const std::string full = base + bytes({0x3F, 0x13, 0xFF, 0xFE, 0x99});
    ASSERT_TRUE(decodePositionRecord(u8(full), full.size(), data));
    EXPECT_TRUE(data.coordinateValid());
    EXPECT_EQ(data.speed(), 88);
    EXPECT_EQ(data.status(), 0xC0 | 0x01 | 0x04 | 0x10);
    EXPECT_EQ(data.altitude(), -2);

    // Nothing valid: coordinate, speed, date and time are unknown.
    const std::string invalid = base + bytes({0x1C});
    ASSERT_TRUE(decodePositionRecord(u8(invalid), invalid.size(), data));
    EXPECT_FALSE(data.coordinateValid());
    EXPECT_FALSE(data.speedValid());
    EXPECT_FALSE(data.dateValid());
    EXPECT_FALSE(data.timeValid());

    EXPECT_FALSE(decodePositionRecord(u8(base), 14, data));
}

TEST(VtuFrames, HistoryReplies)
{
    const std::string record = bytes({26, 3, 4, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 9, 0x3F, 0, 0, 5});
    auto records = decodeHistoryReply(u8(bytes({0, 2}) + record + record), 2 + 2 * record.size());
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1].altitude(), 5);

    records = decodeHistoryReply(u8(bytes({0, 0})), 2);
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());

    // Counts that do not fit the bytes are refused rather than read past the records.
    const std::string zeroWithBody = bytes({0, 0}) + record;
    EXPECT_FALSE(decodeHistoryReply(u8(zeroWithBody), zeroWithBody.size()));
    const std::string tooMany = bytes({0, 2}) + record;
    EXPECT_FALSE(decodeHistoryReply(u8(tooMany), tooMany.size()));
    EXPECT_FALSE(decodeHistoryReply(u8(record), 1));
}

TEST(VtuFrames, RemoteCommandAndNewsReplies)
{
    const std::string answer = bytes({3, 26, 5, 6, 7, 8, 9}) + "OK 42";
    const RemoteCommandReply reply = decodeRemoteCommandReply(u8(answer), answer.size());
    EXPECT_EQ(reply.kind, RemoteCommandReply::answer);
    EXPECT_EQ(reply.time.date(), velm::Date(2026, 5, 6));
    EXPECT_EQ(reply.time.time(), velm::Time(7, 8, 9));
    EXPECT_EQ(reply.text, "OK 42");
    EXPECT_EQ(decodeRemoteCommandReply(u8(bytes({2})), 1).stage, 2u);
    EXPECT_EQ(decodeRemoteCommandReply(u8(bytes({4})), 1).kind, RemoteCommandReply::ended);
    // An answer too short for its time, an unknown kind, nothing at all.
    for (const std::string& bad : {bytes({3, 26, 5, 6, 7, 8, 9}), bytes({9}), std::string()})
        EXPECT_EQ(decodeRemoteCommandReply(u8(bad), bad.size()).kind, RemoteCommandReply::unacceptable);

    const std::string news = bytes({0, 0, 1, 2, 'H', 0, 0x5B, 0x01, 0x3D, 0xD8, 0x00, 0xDE, '!'}); // odd byte left
    const auto decoded = decodeNewsReply(u8(news), news.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id, 258u);
    EXPECT_EQ(decoded->text, L"H\u015B\U0001F600");
    EXPECT_FALSE(decodeNewsReply(u8(news), 4));
}
