// The framed binary unit: the frames of the wire layer byte for byte, the receive buffer's
// unstuffing and frame search over damaged input, and the driver's actions against a simulated
// unit on a pseudo-terminal and on a loopback socket.

#include "thdFixbox/fixbox_protocol.h"
#include "thdFixbox/tracking_hardware_fixbox.h"

#include "device/com_device.h"
#include "device/modem_device.h"
#include "device/tcp_ip_device.h"
#include "tests/device/loopback.h"
#include "tests/device/scripted_modem.h"
#include "tests/device/socat_pair.h"
#include "tests/device/wait_until.h"
#include "tests/plugins/tracking_units/fixbox_simulator.h"
#include "tests/support/test_support.h"
#include "tests/vehicles/vehicle_fixture.h"

#include <gtest/gtest.h>

#include <QLibrary>
#include <QCoreApplication>

#include <list>
#include <memory>

namespace fixbox_tests {

using thd_fixbox::FixboxProtocol;
using thd_fixbox::TrackingHardwareFixbox;

// A cell holds a space, two digits and the terminating zero, hence 4 bytes. The first byte gets no
// space, so the text compares directly with the expected strings.
std::string hex(const std::vector<unsigned char>& bytes)
{
    std::string text;
    char cell[4];
    for (unsigned char byte : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X", text.empty() ? "" : " ", byte);
        text += cell;
    }
    return text;
}

// Frames a raw message without a request header, so that a test can choose the bytes to be
// stuffed. The buffer has room for every byte doubled, and constructDataToSend returns the length
// really used.
std::vector<unsigned char> frameOf(const std::vector<unsigned char>& message)
{
    std::vector<unsigned char> frame(2 * message.size() + 4);
    frame.resize(FixboxProtocol::constructDataToSend(message.data(), static_cast<unsigned>(message.size()), frame.data()));
    return frame;
}

void feed(FixboxProtocol& wire, const std::string& bytes)
{
    // The length goes along explicitly because frames contain zero bytes.
    wire.receive(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

TEST(FixboxFrames, RequestsAndStuffedBytesGoOnTheLineAsTheUnitExpects)
{
    // The byte before 0A makes the sum of the message zero modulo 256: 80 + 39 + 2A + FF = 1E2,
    // and E2 + 1E = 100.
    EXPECT_EQ(hex(FixboxProtocol::request(thd_fixbox::CommandPosition)), "05 80 39 2A FF 1E 0A");
    EXPECT_EQ(hex(FixboxProtocol::request(thd_fixbox::CommandHistory, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})),
              "05 80 69 2A FF 00 00 00 00 FF FF FF FF F2 0A");
    EXPECT_EQ(hex(FixboxProtocol::request(thd_fixbox::CommandClearHistory, {0xFF, 0xFF, 0xFF, 0xFF})),
              "05 80 6B 2A FF FF FF FF FF F0 0A");
    // Each of the three framing values becomes 09 and the value plus 20. The checksum is taken
    // before stuffing: 05 + 09 + 0A = 18, and 100 - 18 = E8.
    EXPECT_EQ(hex(frameOf({0x05, 0x09, 0x0A})), "05 09 25 09 29 09 2A E8 0A");
    EXPECT_EQ(FixboxProtocol::switchEndian(std::uint16_t{0x0BB8}), 0xB80B);
    EXPECT_EQ(FixboxProtocol::switchEndian(std::uint32_t{0x40B00000}), 0x0000B040u);
}

TEST(FixboxFrames, AStuffedPairSplitBetweenReadsIsOneDataByte)
{
    FixboxProtocol wire;
    // The first read ends on the stuffing mark 09, the tenth byte. The explicit length keeps the
    // zeros, which would otherwise end the string.
    feed(wire, std::string("\x05\xA0\x39\x00\x00\x00\x00\x00\x00\x09", 10));
    EXPECT_EQ(wire.controlFlags()[wire.usedBufferBytes() - 1], FixboxProtocol::FlagPendingStuff);
    feed(wire, "\x25");
    // Still 10 bytes: the unstuffed byte takes the slot that the pending mark held, so no trace of
    // the pair is left in the buffer.
    ASSERT_EQ(wire.usedBufferBytes(), 10u);
    EXPECT_EQ(wire.buffer()[9], 0x05);
    // The flags alone tell this data byte 05 from the frame start at index 0, which has the same
    // value.
    EXPECT_EQ(wire.controlFlags()[9], FixboxProtocol::FlagData);
    EXPECT_EQ(wire.controlFlags()[0], FixboxProtocol::FlagBoundary);
}

TEST(FixboxFrames, AConfirmationIsFoundWithAStuffedEndByteInItsPayloadAndLaterOnesAreKept)
{
    FixboxProtocol wire;
    // The payload has both an end byte and a start byte as data. A search for raw 0A or 05 in the
    // unstuffed buffer would cut this frame, so the search has to go by the control flags.
    const std::string wanted = FixboxSimulator::confirmation(0x6B, 7, {0x0A, 0x41, 0x05});
    const std::string other = FixboxSimulator::confirmation(0x21, 0, {});
    feed(wire, "garbage" + wanted + other);
    unsigned char payload[16];
    unsigned length = 0;
    // Asked for another command first: the wanted frame is passed over and kept.
    EXPECT_EQ(wire.decodeConfirmation(0x39, payload, &length), thd_fixbox::kNoConfirmation);
    // The return value is the status byte of the frame, here 7, so a refusal also counts as a
    // confirmation found.
    EXPECT_EQ(wire.decodeConfirmation(0x6B, payload, &length), 7);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(hex({payload, payload + 3}), "0A 41 05");
    // The frame starts the buffer now; the caller cuts it and the next one is found.
    EXPECT_EQ(wire.buffer()[2], 0x6B);
    // Decoding leaves the frame in the buffer. The caller removes it by its unstuffed size, the
    // payload and the fixed overhead, or the same frame would still be at the front.
    wire.cutBuffersStart(length + thd_fixbox::kConfirmationOverhead);
    // A null payload pointer is allowed when only the status and the length matter.
    EXPECT_EQ(wire.decodeConfirmation(0x21, nullptr, &length), 0);
    EXPECT_EQ(length, 0u);
}

TEST(FixboxFrames, AnIncompleteFrameWaitsAndBytesWithoutAFrameStartGo)
{
    FixboxProtocol wire;
    // 12 bytes of noise and the first 5 bytes of a frame, 17 in all.
    feed(wire, std::string("0123456789ab\x05\xA0\x39\x00\x00", 17));
    EXPECT_EQ(wire.decodeConfirmation(0x39, nullptr, nullptr), thd_fixbox::kNoConfirmation);
    // Fewer than 8 bytes after the start: the bytes before it went, the start stays.
    EXPECT_EQ(wire.usedBufferBytes(), 5u);
    FixboxProtocol noise;
    // Without a frame start nothing here can become a frame, so all 40 bytes go and noise cannot
    // fill the buffer.
    feed(noise, std::string(40, 'x'));
    EXPECT_EQ(noise.decodeConfirmation(0x39, nullptr, nullptr), thd_fixbox::kNoConfirmation);
    EXPECT_EQ(noise.usedBufferBytes(), 0u);
}

// Puts one damaged frame before a good one with the same command, four times over. The decoder has
// to pass the damage in a single call and return the good frame's payload of 3 bytes.
TEST(FixboxFrames, DamagedFramesAreDroppedAndTheNextGoodOneIsFound)
{
    const std::string good = FixboxSimulator::confirmation(0x39, 0, {1, 2, 3});
    std::string badChecksum = good;
    // The checksum is the last byte but one. A0 + 39 + 1 + 2 + 3 = DF gives 21, and the flipped
    // bit makes it 20, which is no framing value, so the frame keeps its shape.
    badChecksum[badChecksum.size() - 2] ^= 0x01;
    // Between start and end lie 8 bytes, but the header takes 8 and the checksum one more.
    const std::string shorterThanItsHeader = std::string("\x05\xA0\x39\x00\x00\x00\x00\x00\x00\x0A", 10);
    // Without its last data byte, checksum and end, this frame runs straight into the start byte
    // of the good one.
    const std::string cutByTheNextFrame = good.substr(0, good.size() - 3);
    const std::vector<unsigned char> big(5000, 0x41);
    // A valid frame whose 5000 payload bytes do not fit the 4096 that the test offers below.
    const std::string oversize = FixboxSimulator::confirmation(0x39, 0, big);
    for (const auto& [damage, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"checksum", badChecksum}, {"short", shorterThanItsHeader}, {"cut", cutByTheNextFrame}, {"oversize", oversize}}) {
        FixboxProtocol wire;
        // The oversize frame is 5011 bytes long. With 12000 the buffer holds it and the good frame
        // together, so the case tests the payload limit and not a full buffer.
        wire.enlargeBuffers(12000);
        feed(wire, bytes + good);
        unsigned char payload[4096];
        unsigned length = 0;
        EXPECT_EQ(wire.decodeConfirmation(0x39, payload, &length, sizeof payload), 0) << damage;
        EXPECT_EQ(length, 3u) << damage;
        // No byte of the good frame needs stuffing, so its 14 bytes on the line are also 14 in the
        // buffer. Anything more would be damage left behind.
        EXPECT_EQ(wire.usedBufferBytes(), good.size() - 0u) << damage; // the good frame, unstuffed alike
    }
}

TEST(FixboxFrames, ABufferFilledWithoutAFrameEndIsResynchronised)
{
    FixboxProtocol wire;
    // A frame start followed by more bytes than the buffer holds, then a good frame.
    feed(wire, "\x05\xA0\x39" + std::string(5000, 'x') + FixboxSimulator::confirmation(0x39, 0, {9}));
    unsigned length = 0;
    EXPECT_EQ(wire.decodeConfirmation(0x39, nullptr, &length), 0);
    EXPECT_EQ(length, 1u);
}

TEST(FixboxRecords, APositionRecordDecodesToTheFixItDescribes)
{
    gps::GpsData fix;
    const std::vector<unsigned char> record = FixboxSimulator::samplePosition();
    FixboxProtocol::decodeGPSPosition(record.data(), fix);
    // Coordinates are in thousandths of an arc second: 50 * 3600000 + 5.5 * 60000 = 180330000. The
    // longitude is 14 * 3600000 + 10 * 60000 = 51000000.
    EXPECT_EQ(fix.latitude(), 180330000);
    EXPECT_EQ(fix.longitude(), 51000000);
    // 3000 hundredths of a knot are 30 knots or 55.56 km/h, and the fraction is cut off, not
    // rounded.
    EXPECT_EQ(fix.speed(), 55);
    EXPECT_EQ(fix.course(), 90);
    EXPECT_EQ(fix.satellites(), 7u);
    EXPECT_EQ(fix.altitude(), 250);
    EXPECT_EQ(fix.fixState(), unsigned(gps::GpsData::FixValid));
    EXPECT_EQ(fix.time(), velm::Time(12, 34, 56));
    EXPECT_EQ(fix.date(), velm::Date(2026, 3, 15));

    // Minutes no receiver writes leave no coordinate; an altitude beyond 16 bits none.
    std::vector<unsigned char> odd = record;
    // Byte 6 is the top byte of the latitude minutes. 40 B0 00 00 becomes 7F B0 00 00, a NaN in
    // IEEE 754, for which every ordered comparison is false; a range check has to be written so
    // that it rejects this too.
    odd[6] = 0x7F; // a huge float
    // Byte 21 is the top byte of the altitude: 7F 7A 00 00 is about 3.3e38, far outside a 16-bit
    // integer.
    odd[21] = 0x7F;
    FixboxProtocol::decodeGPSPosition(odd.data(), fix);
    EXPECT_FALSE(fix.coordinateValid());
    EXPECT_FALSE(fix.altitudeValid());

    const std::vector<unsigned char> log = FixboxSimulator::positionLogRecord(56);
    gps::GpsData logged;
    // The pointer is to the length byte, so the type is at index 1, and the length passed on is
    // the 46 that the record states.
    EXPECT_TRUE(FixboxProtocol::decodeLogPosition(log.data(), log[0], logged));
    EXPECT_EQ(logged.latitude(), 180330000);
    std::vector<unsigned char> otherType = log;
    otherType[1] = 0x0F;
    gps::GpsData untouched;
    EXPECT_FALSE(FixboxProtocol::decodeLogPosition(otherType.data(), otherType[0], untouched));
    // A position record cut short by its own length is not read past it.
    EXPECT_FALSE(FixboxProtocol::decodeLogPosition(log.data(), 20, untouched));
    // Both refusals must leave the caller's fix as it was, since the same object went through the
    // two calls.
    EXPECT_EQ(untouched, gps::GpsData());
}

// --- the driver against the simulator ---------------------------------------------------------

struct Reports {
    // positions and counts grow together, so the same index in both belongs to one report.
    std::vector<vhl::VhlData> positions;
    std::vector<unsigned> counts;
    std::vector<std::pair<std::wstring, bool>> terminal;
    std::vector<std::wstring> errors;

    // The driver takes plain function pointers and a context pointer, so the lambdas capture
    // nothing and find this object through c. It must stay at its address while the driver can
    // still report.
    void attach(thd::ATrackingHardware& hw)
    {
        hw.setNewVhlDataFn(
            [](vehicles::Vehicle&, const vhl::VhlData& position, unsigned count, bool, void* c) {
                static_cast<Reports*>(c)->positions.push_back(position);
                static_cast<Reports*>(c)->counts.push_back(count);
            },
            this);
        hw.setConnectionTerminalMessageFn(
            [](const thd::VehicleAction&, const std::wstring& t, bool r, void* c) {
                static_cast<Reports*>(c)->terminal.emplace_back(t, r);
            },
            this);
        hw.setConnectionTerminalErrorFn(
            [](const thd::VehicleAction&, const std::wstring& t, void* c) { static_cast<Reports*>(c)->errors.push_back(t); },
            this);
    }
};

class Unit : public ::testing::Test {
protected:
    // The initialisers rely on the order in which the members are declared: the definitions come
    // from hardware, and the vehicle needs dir and the definitions.
    Unit() : definitions(hardware.hardwareVehiclePropertiesDefinitions()), vehicle(1, (dir.path() / "").wstring(), definitions)
    {
        // Short polling keeps the tests quick, while 1500 ms leaves a loaded machine time to
        // answer. Tests in which the unit stays silent wait for the reply time-out.
        hardware.setPollMilliseconds(5);
        hardware.setReplyTimeout(1500);
        reports.attach(hardware);
        // The same PIN as the simulator's default, so a login succeeds unless a test changes one
        // of the two.
        vehicle.propertySetValue(TrackingHardwareFixbox::kPinProperty, L"1234");
    }
    std::unique_ptr<thd::VehicleAction> action(const std::string& id, std::uint32_t userData = 0)
    {
        const thd::TrackingHardwareActionDefinition* def = hardware.actionDefinition(id);
        // Stands in when the driver does not define the id, so that a test can also hand it an
        // action it does not know.
        thd::TrackingHardwareActionDefinition unknown(id, L"", false, true, false, false, false, {}, {});
        thd::TrackingHardwareAction run(def ? *def : unknown, thd::TrackingHardwareAction::uniqueId(), 0, userData, "");
        auto made = std::make_unique<thd::VehicleAction>(run, vehicle, device::DeviceTypeCom, false);
        // The tests call the driver directly, so the status is set here. The driver then has to
        // change it to finished or timed out.
        made->setStatus(thd::actionExecuting);
        return made;
    }
    // A serial line to a simulated unit; null (skipped) without socat.
    std::unique_ptr<device::COMDevice> serialLine()
    {
        // Null also comes back when the connection fails, and the callers then skip their test in
        // the same way.
        if (!pair.ready())
            return nullptr;
        auto line = std::make_unique<device::COMDevice>();
        device::ComIoParams params;
        params.portName = std::wstring(pair.first().begin(), pair.first().end());
        params.baudRate = 9600;
        if (!line->connect(&params))
            return nullptr;
        // The driver has one end of the pair and the simulator the other. The simulator is created
        // anew for each line, so its logs start empty.
        unit = std::make_unique<FixboxSimulator>(PeerEnd::terminal(pair.second()));
        return line;
    }

    orbisk::test::TempDir dir;
    TrackingHardwareFixbox hardware;
    std::list<vehicles::VehiclePropertyDefinition> definitions;
    vehicle_fixture::TestVehicle vehicle;
    Reports reports;
    SocatPair pair;
    // Declared last and so destroyed first: the simulator's thread ends before the pair it reads
    // from goes.
    std::unique_ptr<FixboxSimulator> unit;
};

TEST_F(Unit, LocateOverASerialLineLogsInAndReportsThePosition)
{
    auto line = serialLine();
    if (!line)
        GTEST_SKIP() << "socat is not available";
    auto locate = action("locate");
    // The login with command 21 is part of the pre-execute step. Command 39, the position, follows
    // only in actionExecute.
    ASSERT_TRUE(hardware.actionPreExecute(*locate, *line));
    hardware.actionExecute(*locate, *line);
    EXPECT_EQ(locate->status(), thd::actionFinished);
    ASSERT_EQ(reports.positions.size(), 1u);
    const vhl::VhlData& position = reports.positions.front();
    EXPECT_EQ(position.latitude(), 180330000);
    EXPECT_EQ(position.speed(), 55);
    EXPECT_EQ(position.course(), 90);
    EXPECT_EQ(position.status(), TrackingHardwareFixbox::kStatusLocated);
    EXPECT_EQ(reports.counts, std::vector<unsigned>{0});
    EXPECT_EQ(unit->commands(), (std::vector<std::uint8_t>{0x21, 0x39}));
    // The literal is split after FF because a hex escape takes all the hex digits that follow, and
    // 1234 would become part of it. The checksum: 80 + 21 + 2A + FF + 31 + 32 + 33 + 34 = 294, and
    // 100 - 94 = 6C.
    EXPECT_EQ(unit->frames().at(0), std::string("\x05\x80\x21\x2A\xFF" "1234\x6C\x0A", 11));
}

TEST_F(Unit, AWrongOrMissingPinFailsTheLogin)
{
    auto line = serialLine();
    if (!line)
        GTEST_SKIP() << "socat is not available";
    auto locate = action("locate");
    vehicle.propertySetValue(TrackingHardwareFixbox::kPinProperty, L"");
    EXPECT_FALSE(hardware.actionPreExecute(*locate, *line));
    vehicle.propertySetValue(TrackingHardwareFixbox::kPinProperty, L"12345");
    EXPECT_FALSE(hardware.actionPreExecute(*locate, *line));
    // Nothing was sent for a PIN that is not four bytes long.
    EXPECT_TRUE(unit->commands().empty());
    vehicle.propertySetValue(TrackingHardwareFixbox::kPinProperty, L"9999");
    EXPECT_FALSE(hardware.actionPreExecute(*locate, *line));
    // A PIN of the right length does go out and is refused with status 3. The single entry shows
    // that the driver does not try again.
    EXPECT_EQ(unit->commands(), std::vector<std::uint8_t>{0x21});
}

TEST_F(Unit, ASilentUnitEndsTheActionWith128AfterItsTimeOut)
{
    auto line = serialLine();
    if (!line)
        GTEST_SKIP() << "socat is not available";
    auto locate = action("locate");
    ASSERT_TRUE(hardware.actionPreExecute(*locate, *line));
    // Set only after the login, which needs an answer. The position request then runs into the
    // reply time-out.
    unit->silent = true;
    hardware.actionExecute(*locate, *line);
    EXPECT_EQ(locate->status(), thd::actionTimeout);
    EXPECT_EQ(reports.errors, std::vector<std::wstring>{L"The unit did not answer."});
    EXPECT_TRUE(reports.positions.empty());
}

TEST_F(Unit, AHistoryWithARecordSplitBetweenBatchesReportsItOnceAndCountsEveryRecord)
{
    auto line = serialLine();
    if (!line)
        GTEST_SKIP() << "socat is not available";
    // 30 records: positions, with one of another type after the first; the 10th split in two.
    std::vector<unsigned char> records;
    for (unsigned i = 0; i < 30; ++i) {
        // A record of 4 bytes, its length 3 included, that the driver has to step over by its
        // length.
        if (i == 1) {
            const std::vector<unsigned char> other = {3, 0x0F, 0xAA, 0xBB};
            records.insert(records.end(), other.begin(), other.end());
            continue;
        }
        const auto record = FixboxSimulator::positionLogRecord(i);
        records.insert(records.end(), record.begin(), record.end());
    }
    // Records 0 to 8 are eight positions of 47 bytes and the one of 4 bytes, 380 in all. 20 bytes
    // more put the cut at 400, inside the tenth record.
    const std::size_t split = 4 + 8 * 47 + 20;
    // Six bytes precede the records in a batch. The fifth is 08 in the last batch of a download
    // and 00 in the one before it.
    std::vector<unsigned char> first = {0, 0, 0, 0, 0x00, 0};
    first.insert(first.end(), records.begin(), records.begin() + split);
    std::vector<unsigned char> second = {0, 0, 0, 0, 0x08, 0};
    second.insert(second.end(), records.begin() + split, records.end());
    unit->batches = {first, second};

    auto download = action("download_history", 1);
    ASSERT_TRUE(hardware.actionPreExecute(*download, *line));
    hardware.actionExecute(*download, *line);
    EXPECT_EQ(download->status(), thd::actionFinished);
    // 30 records less the one of the other type. A split record dropped or reported twice would
    // change this number.
    ASSERT_EQ(reports.positions.size(), 29u);
    // Counts skip the record of the other type.
    EXPECT_EQ(reports.counts.at(0), 0u);
    // The count is the record's place in the whole download, so it goes from 0 to 2 over the
    // skipped record and ends at 29.
    EXPECT_EQ(reports.counts.at(1), 2u);
    EXPECT_EQ(reports.counts.back(), 29u);
    for (std::size_t i = 1; i < reports.positions.size(); ++i)
        EXPECT_EQ(reports.positions[i].time(), velm::Time(12, 34, static_cast<unsigned>(i + 1))) << i;
    EXPECT_EQ(reports.positions.front().status(), TrackingHardwareFixbox::kStatusHistory);
    EXPECT_EQ(reports.terminal, (std::vector<std::pair<std::wstring, bool>>{{L"25", false}}));
    // The clear request 6B comes after the download, so the unit's log is not erased before the
    // records have been read.
    EXPECT_EQ(unit->commands(), (std::vector<std::uint8_t>{0x21, 0x69, 0x6B}));
    EXPECT_TRUE(reports.errors.empty());
}

TEST_F(Unit, AnUnconfirmedClearKeepsTheDownloadButSaysSo)
{
    auto line = serialLine();
    if (!line)
        GTEST_SKIP() << "socat is not available";
    // The 08 marks this single batch as the last, so the driver does not wait for another one.
    std::vector<unsigned char> batch = {0, 0, 0, 0, 0x08, 0};
    const auto record = FixboxSimulator::positionLogRecord(1);
    batch.insert(batch.end(), record.begin(), record.end());
    unit->batches = {batch};
    unit->confirmClear = false;
    auto download = action("download_history", 1);
    ASSERT_TRUE(hardware.actionPreExecute(*download, *line));
    hardware.actionExecute(*download, *line);
    // The positions were already reported, so a missing confirmation of the clear gives an error
    // text but does not turn the action into a failure.
    EXPECT_EQ(download->status(), thd::actionFinished);
    EXPECT_EQ(reports.positions.size(), 1u);
    EXPECT_EQ(reports.errors, std::vector<std::wstring>{L"The unit's history was not cleared."});
}

TEST_F(Unit, TrackReportsUntilTheLineGoesDownAndUnknownActionsFail)
{
    auto line = serialLine();
    if (!line)
        GTEST_SKIP() << "socat is not available";
    auto track = action("track");
    ASSERT_TRUE(hardware.actionPreExecute(*track, *line));
    // Tracking has no end of its own. actionExecute blocks this thread, so a second one has to
    // take the line down.
    std::thread hangUp([&] {
        waitUntil([&] { return reports.positions.size() >= 3; }, kGenerousLimit);
        line->disconnect();
    });
    hardware.actionExecute(*track, *line);
    hangUp.join();
    EXPECT_GE(reports.positions.size(), 3u);
    EXPECT_EQ(track->status(), thd::actionTimeout);

    auto unknown = action("reboot");
    hardware.actionExecute(*unknown, *line);
    // Only the last error is compared, as the track action before it used the same list.
    EXPECT_EQ(reports.errors.back(), L"Unknown action \"reboot\"");
    EXPECT_EQ(unknown->status(), thd::actionTimeout);
}

TEST_F(Unit, LocateRunsOverATcpConnectionToo)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.ready());
    device::TcpIpDevice line;
    device::TcpIpIoParams params;
    params.hostName = "127.0.0.1";
    params.port = listener.port();
    ASSERT_TRUE(line.connect(&params));
    // The system completes the connection from the listener's queue, so connect above can return
    // before accept is called here.
    unit = std::make_unique<FixboxSimulator>(listener.accept(kGenerousLimit));
    auto locate = action("locate");
    ASSERT_TRUE(hardware.actionPreExecute(*locate, line));
    hardware.actionExecute(*locate, line);
    EXPECT_EQ(locate->status(), thd::actionFinished);
    ASSERT_EQ(reports.positions.size(), 1u);
    EXPECT_EQ(reports.positions.front().latitude(), 180330000);
}

TEST_F(Unit, LocateRunsOverAModemCall)
{
    ScriptedModem modem;
    if (!modem.ready())
        GTEST_SKIP() << "no pseudo-terminal";
    device::ModemDevice line;
    device::ModemIoParams params;
    params.modemName = std::wstring(modem.path().begin(), modem.path().end());
    params.phoneNumber = "555-0123";
    ASSERT_TRUE(line.connect(&params));
    // The unit behind the modem answers each request frame that the call carried.
    std::atomic<bool> done{false};
    // Plays the unit with a loop of its own, because the request bytes come out of the scripted
    // modem and not from a line that the simulator could read. It confirms any login with status
    // 0, whatever the PIN.
    std::thread unitSide([&] {
        std::size_t seen = 0;
        while (!done) {
            const std::string data = modem.data();
            // A raw 0A is always a frame end and a raw 05 always a start, as data bytes of these
            // values are stuffed. seen marks the end of the last request handled, so none is
            // answered twice.
            const std::size_t end = data.find('\x0A', seen);
            if (end == std::string::npos) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const std::size_t start = data.rfind('\x05', end);
            if (start != std::string::npos && end - start > 3) {
                // After the start byte come 80 and then the command, hence the offset of 2.
                const auto command = static_cast<std::uint8_t>(data[start + 2]);
                modem.sendData(FixboxSimulator::confirmation(
                    command, 0, command == 0x39 ? FixboxSimulator::samplePosition() : std::vector<unsigned char>{}));
            }
            seen = end + 1;
        }
    });
    auto locate = action("locate");
    const bool loggedIn = hardware.actionPreExecute(*locate, line);
    if (loggedIn)
        hardware.actionExecute(*locate, line);
    done = true;
    unitSide.join();
    // Checked only after the join: a failed ASSERT leaves the function, and destroying a thread
    // that can still be joined ends the program.
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(locate->status(), thd::actionFinished);
    ASSERT_EQ(reports.positions.size(), 1u);
    EXPECT_EQ(reports.positions.front().course(), 90);
    line.disconnect();
}

TEST(FixboxPlugin, ExportsTheHardwareWithItsActionsAndPin)
{
    // The plug-in is loaded by path at run time, so the built library has to lie beside the test
    // program.
    QLibrary library(QCoreApplication::applicationDirPath() + "/thdFixbox.so");
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    using Create = thd::ATrackingHardware* (*)();
    using Destroy = void (*)(thd::ATrackingHardware*);
    auto create = reinterpret_cast<Create>(library.resolve("createTHDClass"));
    auto destroy = reinterpret_cast<Destroy>(library.resolve("destroyTHDClass"));
    ASSERT_TRUE(create && destroy);
    thd::ATrackingHardware* hardware = create();
    EXPECT_EQ(hardware->name(), L"Fixbox");
    EXPECT_TRUE(hardware->supportsCOMConnection());
    EXPECT_TRUE(hardware->supportsModemConnection());
    // The driver itself also works over a TCP/IP device, as the test above shows, but the plug-in
    // does not offer that kind of connection.
    EXPECT_FALSE(hardware->supportsTcpIpConnection());
    const auto definitions = hardware->actionsDefinitions(velm::Version());
    ASSERT_EQ(definitions.size(), 3u);
    EXPECT_EQ(definitions[2].name(), "download_history");
    const auto properties = hardware->hardwareVehiclePropertiesDefinitions();
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties.front().id, L"__PIN");
    EXPECT_EQ(properties.front().type, L"Fixbox");
    // The object goes back through the plug-in's own function, which belongs to the code that
    // allocated it. That function has to accept null too.
    destroy(hardware);
    destroy(nullptr);
}

} // namespace fixbox_tests
