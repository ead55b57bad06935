/*
 * Runs the NMEA protocol reader on a scripted device and watches both the fixes it returns and the
 * bytes left in the device's buffer. A test feeds text into the shared script state; a read lets
 * the registered decoders look at the buffer, and found messages and finished bytes are then cut
 * out of it. What stays is what a later read starts from, so the order of feeding and reading
 * matters. The remaining tests cover the cutting rule itself, several decoders side by side, and a
 * change of device.
 */
#include "protocol/protocol_nmea.h"
#include "tests/common/log_capture.h"
#include "tests/device/held_bytes.h"
#include "tests/device/scripted_device.h"
#include "tests/protocol/gps_fix_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Ranges = protocol::ProtocolsDecoder::Ranges;

const std::string kGga = sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
// The times of this sentence and its neighbours are one second apart, so a test can tell which of
// them was read.
const std::string kNoPosition = sentence("GPGGA,123520,,,,,0,00,,,M,,M,,");
const std::string kRmc = sentence("GNRMC,123521,A,4807.040,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kGsv = sentence("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45");

// The state is shared with the device, so a test can feed more bytes after connecting. It is
// declared first because the device is built from it.
struct Connected {
    std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
    ScriptedDevice device;

    explicit Connected(unsigned bufferSize = device::ADevice::kDefaultBufferSize) : device(state, bufferSize)
    {
        device.connect(nullptr);
    }
};

// Ranges are inclusive at both ends. They come back last first so that cutting one does not shift
// the positions of those still to be cut.
TEST(ProtocolsDecoder, CutsFoundMessagesAndConsumedBytesLastFirst)
{
    struct Row {
        Ranges found;
        unsigned consumed;
        unsigned used;
        Ranges cut;
    };
    // In the first row, consumed bytes 0 to 19 swallow the message at 10 to 19, leaving one cut.
    // With message 5 to 15 and 10 bytes consumed, the message is clipped to 10 to 15 and 0 to 9 is
    // cut separately. In the last row the range ends at 50, beyond the 30 bytes in use, and is
    // dropped.
    const Row rows[] = {
        {{{10, 19}}, 20, 20, {{0, 19}}},
        {{{10, 19}, {30, 39}}, 20, 45, {{30, 39}, {0, 19}}},
        // Adjacent ranges stay apart, overlapping ones merge, consumed bytes clip what they hold.
        {{{0, 9}, {10, 20}}, 0, 30, {{10, 20}, {0, 9}}},
        {{{5, 6}, {8, 9}, {4, 12}}, 0, 30, {{4, 12}}},
        {{{5, 15}}, 10, 30, {{10, 15}, {0, 9}}},
        // Without a message, the bytes every decoder finished with still go.
        {{}, 12, 30, {{0, 11}}},
        {{}, 0, 30, {}},
        {{{3, 50}}, 0, 30, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(protocol::ProtocolsDecoder::rangesToCut(row.found, row.consumed, row.used), row.cut);
}

TEST(ProtocolNmea, HandsOutTheFixAndEmptiesTheBufferOfWhatItRead)
{
    Connected unit;
    protocol::ProtocolNmea reader(&unit.device, true);
    unit.state->feed(kGsv + kGga + "$GPRMC,1235");
    const auto results = reader.newData();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_NE(protocol::decodedFix(results.at("NMEA")), nullptr);
    EXPECT_EQ(protocol::decodedFix(results.at("NMEA"))->altitude(), 545);
    // The skipped sentence and the decoded one are gone; the unfinished one waits for its
    // remaining bytes.
    EXPECT_EQ(heldBytes(unit.device), "$GPRMC,1235");

    gps::GpsData fix;
    // Nothing new has arrived, so there is no fix, and trying again must not cost the unfinished
    // sentence.
    EXPECT_FALSE(reader.readGPSPosition(fix, nullptr, nullptr, true));
    EXPECT_EQ(heldBytes(unit.device), "$GPRMC,1235");
}

TEST(ProtocolNmea, DrainsABufferOfSentencesThatNeverDecode)
{
    Connected unit(512);
    protocol::ProtocolNmea reader(&unit.device, true);
    std::string wrongSum = kGga;
    wrongSum[wrongSum.size() - 3] = wrongSum[wrongSum.size() - 3] == '0' ? '1' : '0';
    std::string junk;
    // At least 2000 bytes against a buffer of 512: the good sentence behind them is reached only
    // if the junk is cleared several times over.
    while (junk.size() < 2000)
        junk += kGsv + wrongSum + "$GPTXT,01,01,02,antenna ok\n" + "\x01\x7f noise \xff\r\n" + "$PGRME,15.0,M*\n";
    unit.state->feed(junk + kGga);
    gps::GpsData fix;
    int reads = 0;
    // The limit turns a reader that no longer makes progress into a failed test instead of an
    // endless loop.
    while (!reader.readGPSPosition(fix, nullptr, nullptr, true) && ++reads < 100) {
    }
    EXPECT_LT(reads, 100);
    EXPECT_EQ(fix.altitude(), 545);
    EXPECT_TRUE(unit.device.bufferEmpty());
}

TEST(ProtocolNmea, EmptiesAFullBufferThatHoldsNoLineEnd)
{
    Connected unit(256);
    protocol::ProtocolNmea reader(&unit.device, true);
    // The 401 bytes before the line end do not fit into 256, so the buffer fills up without a
    // complete line. Unless it is emptied then, there is no room for the sentence that follows.
    unit.state->feed("$" + std::string(400, 'x') + "\r\n" + kGga);
    gps::GpsData fix;
    int reads = 0;
    while (!reader.readGPSPosition(fix, nullptr, nullptr, true) && ++reads < 10) {
    }
    EXPECT_EQ(fix.satellites(), 8u);
}

TEST(ProtocolNmea, ReadsOneSentenceAtATimeWhenNotAskedForTheMostRecent)
{
    Connected unit;
    protocol::ProtocolNmea reader(&unit.device, true);
    unit.state->feed(kGga + kNoPosition + kRmc);
    gps::GpsData fix;
    gps::GpsData latest;
    gps::GpsData latestValid;
    ASSERT_TRUE(reader.readGPSPosition(fix, &latest, &latestValid, false));
    EXPECT_EQ(fix.time(), velm::Time(12, 35, 19));
    // One sentence was taken, and the two behind it are left untouched for the next reads.
    EXPECT_EQ(heldBytes(unit.device), kNoPosition + kRmc);

    // A sentence without a position: the latest fix shows none, the latest valid values keep it.
    ASSERT_TRUE(reader.readGPSPosition(fix, &latest, &latestValid, false));
    EXPECT_FALSE(latest.coordinateValid());
    EXPECT_EQ(latest.fixState(), 0u);
    EXPECT_TRUE(latestValid.coordinateValid());
    EXPECT_EQ(latestValid.altitude(), 545);
    // The valid values are merged field by field: the time is from the second sentence, while
    // position and altitude remain from the first.
    EXPECT_EQ(latestValid.time(), velm::Time(12, 35, 20));
    EXPECT_EQ(reader.latestGpsData(), latest);
    EXPECT_EQ(reader.latestValidGpsData(), latestValid);

    // Both output pointers may be null when the caller wants just the fix.
    ASSERT_TRUE(reader.readGPSPosition(fix, nullptr, nullptr, false));
    EXPECT_EQ(fix.speed(), 41);
    EXPECT_TRUE(unit.device.bufferEmpty());
    EXPECT_FALSE(reader.readGPSPosition(fix, nullptr, nullptr, false));
    // A read that finds nothing leaves the caller's fix as it was.
    EXPECT_EQ(fix.speed(), 41);
}

// A decoder that finds no message but declares all the bytes finished, or throws instead. It
// counts its calls, failing ones included, as the count goes up before the throw.
class NamedDecoder : public protocol::ADecoder {
public:
    explicit NamedDecoder(const char* name, bool throws = false) : m_name(name), m_throws(throws) {}
    const char* dataTypeName() const override { return m_name; }
    bool recognized() const override { return false; }
    protocol::DecodedData decode(const char*, unsigned length, std::vector<std::pair<unsigned, unsigned>>&,
                                 unsigned& consumed) override
    {
        ++calls;
        if (m_throws)
            throw std::runtime_error("decoder broke");
        consumed = length;
        return {};
    }
    int calls = 0;

private:
    const char* m_name;
    bool m_throws;
};

TEST(ProtocolsDecoder, KeepsTheFirstDecoderOfANameAndRunsAllOfThem)
{
    Connected unit;
    protocol::ProtocolNmea reader(&unit.device, true);
    NamedDecoder second("NMEA");
    NamedDecoder other("OTHER");
    // The reader already has a decoder called "NMEA", so this one is not taken and never runs.
    reader.registerDecoder(&second);
    reader.registerDecoder(&other);
    unit.state->feed(kGga + "$GPRMC,12");
    const auto results = reader.newData();
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(other.calls, 1);
    EXPECT_NE(protocol::decodedFix(results.at("NMEA")), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(results.at("OTHER")));
    // What the NMEA decoder still needs stays although the other decoder was done with it all.
    EXPECT_EQ(heldBytes(unit.device), "$GPRMC,12");
    EXPECT_TRUE(reader.unregisterDecoder("OTHER"));
    // The name is free after the first removal, so there is nothing left to remove.
    EXPECT_FALSE(reader.unregisterDecoder("OTHER"));
}

TEST(ProtocolsDecoder, LogsAFailingDecoderAndReturnsWhatItHas)
{
    LogCapture log;
    Connected unit;
    NamedDecoder broken("BROKEN", true);
    protocol::ProtocolsDecoder decoder(&unit.device);
    decoder.registerDecoder(&broken);
    unit.state->feed(kGga);
    const auto results = decoder.newData();
    // The decoder that threw still has its entry in the results, and the exception does not reach
    // the caller.
    EXPECT_EQ(results.size(), 1u);
    EXPECT_NE(log.text().find("Exception  caught: "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("decoder broke"), std::string::npos) << log.text();
}

TEST(ProtocolsDecoder, SwapsTheDevice)
{
    Connected first;
    Connected second;
    protocol::ProtocolNmea reader(nullptr, true);
    // Without a device a read still returns an entry for the decoder, just with no value in it.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(reader.newData().at("NMEA")));
    // setDevice() hands back the device it replaces, which is null the first time.
    EXPECT_EQ(reader.setDevice(&first.device), nullptr);
    EXPECT_EQ(reader.setDevice(&second.device), &first.device);
    EXPECT_EQ(reader.device(), &second.device);
    // Only the second device gets data, so the fix below shows that reading moved over to it.
    second.state->feed(kRmc);
    gps::GpsData fix;
    EXPECT_TRUE(reader.readGPSPosition(fix, nullptr, nullptr, true));
    EXPECT_EQ(fix.date(), velm::Date(1994, 3, 23));
}

} // namespace
