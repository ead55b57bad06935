/*
 * Drives the hardware class through its real COM and modem devices against a scripted unit at the
 * far end of a socat pair or a pseudo-terminal. A handler turns each frame the unit receives into
 * reply bytes, while the test goes through set-up, firmware query and action in that order.
 * Results are read from the action's status, the recorded reports and the frames the unit got.
 * Where no pair or terminal can be had, the test is skipped.
 */
#include "device/com_device.h"
#include "device/modem_device.h"
#include "tests/device/scripted_modem.h"
#include "tests/device/socat_pair.h"
#include "tests/thd_velm/velm_hardware_fixture.h"
#include "tests/tools/fake_vtu_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace thd_velm;
using namespace velm_fixture;

namespace {

// Bit 7 marks a reply, so command 1 is answered as 0x81; the request id is 0 and the last argument
// asks for the short frame form.
std::string shortReply(std::uint8_t command, const std::string& payload)
{
    return frame(static_cast<std::uint8_t>(command | 0x80), payload, 0, true);
}

// The unit: its version for command 1, a lone J for other commands with any confirmation, and
// "J1" for the stop and clear commands, which want the full one; the test adds the replies.
std::string unitAnswer(const PeerFrame& f, const std::string& replies)
{
    if (f.command == commandVersion)
        return "J" + shortReply(commandVersion, "ver_9.5.0");
    if (f.command == commandStopPositions || f.command == commandClearHistory)
        return "J1";
    return "J" + replies;
}

// An empty history reply closes the list, so a count of 60 gives 61 frames and a count of 0 just
// the closing one. The number passed for each record differs: 3600, 3601 and so on.
std::string history(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += shortReply(commandHistory, positionRecord(true, 3600 + i));
    return out + shortReply(commandHistory, "");
}

std::vector<std::wstring> texts(const Reports& r)
{
    std::vector<std::wstring> out;
    for (const auto& line : r.terminal)
        out.push_back(line.text + (line.rewrite ? L" (same line)" : L""));
    return out;
}

// Holds both ends of one serial connection. Members are destroyed in reverse order, so the device
// goes first, then the fake unit, and the pair they talk over last; hw stands before unit because
// unit is built from it. Keep that order when adding members.
struct SerialLink {
    explicit SerialLink(FakeVtuPeer::Handler handler) : hw(quick()), unit(hw)
    {
        reports.attach(hw);
        // Leaving here keeps `connected` false and `fake` null, so a test must check `connected`
        // before it calls run or touches `fake`.
        if (!pair.ready())
            return;
        fake = std::make_unique<FakeSerialUnit>(pair.second(), std::move(handler));
        params.portName = std::wstring(pair.first().begin(), pair.first().end());
        params.baudRate = 9600;
        params.byteSize = 8;
        params.parity = device::ACOMDevice::ParityNone;
        params.stopBits = device::ACOMDevice::StopBitsOne;
        params.readTimeout = 50;
        connected = device.connect(&params);
    }
    // Set-up with the unit's greeting, firmware query, then the action itself.
    void run(thd::VehicleAction& action)
    {
        fake->send("ver_9.5.0 ready\r\n");
        // A failed ASSERT leaves only this function, not the calling test, whose own checks still
        // run.
        ASSERT_TRUE(hw.devicePostConnect(device, &params));
        if (hw.actionPreExecute(action, device))
            hw.actionExecute(action, device);
    }

    SocatPair pair;
    TrackingHardwareVelm hw;
    UnitVehicle unit;
    Reports reports;
    std::unique_ptr<FakeSerialUnit> fake;
    device::ComIoParams params;
    device::COMDevice device;
    bool connected = false;
};

} // namespace

TEST(VelmSerial, HistoryOfSixtyRecordsCountsOnOneLineThenClears)
{
    SerialLink link([](const PeerFrame& f) { return unitAnswer(f, f.command == commandHistory ? history(60) : ""); });
    if (!link.connected)
        GTEST_SKIP() << "no socat pair";
    auto action = link.unit.action(link.hw, "download_history", device::DeviceTypeCom, 0, 1);
    link.run(*action);
    EXPECT_EQ(action->status(), thd::actionFinished);
    // The count shows at each 25 records and once more at the end: 60 records give 25, 50 and 60,
    // the first on a new line and the later ones over it.
    EXPECT_EQ(texts(link.reports),
              (std::vector<std::wstring>{L"VTU firmware version 9.5.0", L"25", L"50 (same line)", L"60 (same line)"}));
    EXPECT_EQ(link.unit.vehicle.firmwareVersion(), velm::Version(9, 5, 0));
    const std::vector<PeerFrame> got = link.fake->received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].command, commandHistory);
    // A start value of 0 goes out as 1 January 2000, 00:00: the year is counted from 2000, and
    // hour and minute end the payload.
    EXPECT_EQ(got[1].payload, bytes({0, 1, 1, 0, 0}));
    EXPECT_EQ(got[2].command, commandClearHistory);
    // The downloaded records wait in the vehicle, marked as downloaded.
    EXPECT_EQ(link.unit.vehicle.vhlDataLast(true).statusField(0), 1u);
}

TEST(VelmSerial, StoppedHistoryEndsCancelledWithTheCountReached)
{
    SerialLink link([](const PeerFrame& f) { return unitAnswer(f, f.command == commandHistory ? history(40) : ""); });
    if (!link.connected)
        GTEST_SKIP() << "no socat pair";
    auto action = link.unit.action(link.hw, "download_history", device::DeviceTypeCom);
    // The user stops it when the count first shows.
    link.hw.setConnectionTerminalMessageFn(
        [](const thd::VehicleAction&, const std::wstring& text, bool, void* c) {
            if (text == L"25")
                static_cast<thd::VehicleAction*>(c)->setStatus(thd::actionStopRequested);
        },
        action.get());
    link.run(*action);
    EXPECT_EQ(action->status(), thd::actionCancelled);
    ASSERT_EQ(link.reports.errors.size(), 1u);
    EXPECT_EQ(link.reports.errors[0], L"Communication device disconnected");
}

TEST(VelmSerial, EmptyHistoryAndWhatTheSerialPortCannotDo)
{
    SerialLink link([](const PeerFrame& f) { return unitAnswer(f, shortReply(commandHistory, "")); });
    if (!link.connected)
        GTEST_SKIP() << "no socat pair";
    // The start is packed into one 64-bit value, the date in the upper 32 bits and the time in the
    // lower. The date has to be widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    auto history =
        link.unit.action(link.hw, "download_history_from", device::DeviceTypeCom,
                         std::uint64_t(velm::Date(2024, 3, 9).value()) << 32 | velm::Time(7, 30, 15).value(), 1);
    link.run(*history);
    EXPECT_EQ(history->status(), thd::actionFinished);
    EXPECT_EQ(link.reports.terminal.back().text, L"No history data");
    const std::vector<PeerFrame> got = link.fake->received();
    // Just the version query and the history request: with no records received no clear command
    // follows, though the last argument is the same 1 as in the sixty-record test.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].payload, bytes({24, 3, 9, 7, 30}));

    for (const char* id : {"locate", "remote_command"}) {
        auto action = link.unit.action(link.hw, id, device::DeviceTypeCom);
        link.hw.actionExecute(*action, link.device);
        EXPECT_EQ(action->status(), thd::actionFailed);
        EXPECT_EQ(link.reports.errors.back(), L"Not available when connected using COM");
    }
}

TEST(VelmSerial, SettingsFetchSkipsABlockItCannotReadAndSendGoesOut)
{
    TrackingHardwareVelmSettings unitSide;
    unitSide.m_wakeUpAfter = 120;
    const auto block = TrackingHardwareVelmSettings::buildVtu9SettingsBlock(unitSide, device::DeviceTypeCom);
    ASSERT_TRUE(block);
    const std::string good(block->begin(), block->end());
    // The firmware-9 reader refuses a block over 85 bytes; the next reply is taken instead.
    SerialLink link([&](const PeerFrame& f) {
        // An empty payload is a fetch; a send carries its block and gets just the J. The first
        // reply is 100 bytes, over the limit of 85, and the good one follows it without another
        // request. `good` is captured by reference, so it has to be declared before the link.
        return unitAnswer(f, f.command == commandUnitSettings && f.payload.empty()
                                 ? shortReply(commandUnitSettings, std::string(100, '\x07')) +
                                       shortReply(commandUnitSettings, good)
                                 : "");
    });
    if (!link.connected)
        GTEST_SKIP() << "no socat pair";
    auto fetch = link.unit.action(link.hw, "unit_settings_fetch", device::DeviceTypeCom);
    link.run(*fetch);
    EXPECT_EQ(fetch->status(), thd::actionFinished);
    EXPECT_EQ(link.unit.settings().m_wakeUpAfter, 120u);

    auto send = link.unit.action(link.hw, "unit_settings_send", device::DeviceTypeCom);
    link.hw.actionExecute(*send, link.device);
    EXPECT_EQ(send->status(), thd::actionFinished);
    const std::vector<PeerFrame> got = link.fake->received();
    EXPECT_EQ(got.back().command, commandUnitSettings);
    EXPECT_EQ(got.back().payload, good);
}

TEST(VelmSerial, SilentUnitTimesOutTheFirmwareQuery)
{
    SerialLink link([](const PeerFrame&) { return std::string(); });
    if (!link.connected)
        GTEST_SKIP() << "no socat pair";
    // Locate is not available over COM, but that point is not reached: the version query fails
    // first, in the pre-execute step.
    auto action = link.unit.action(link.hw, "locate", device::DeviceTypeCom);
    // Without the greeting the set-up still goes on after its tries.
    EXPECT_TRUE(link.hw.devicePostConnect(link.device, &link.params));
    EXPECT_FALSE(link.hw.actionPreExecute(*action, link.device));
    EXPECT_EQ(action->status(), thd::actionTimeout);
    ASSERT_EQ(link.reports.messages.size(), 1u);
    EXPECT_EQ(link.reports.messages[0].first, L"Operation timeout");
}

namespace {

// The unit behind the scripted modem: it reads what the call carried and answers through it.
class ModemUnit {
public:
    ModemUnit(ScriptedModem& modem, FakeVtuPeer::Handler handler)
        : m_modem(modem), m_handler(std::move(handler)), m_thread([this] { run(); })
    {
    }
    ~ModemUnit()
    {
        // The flag ends the loop and the join waits for it, so the thread is gone before the
        // members it uses.
        m_stop = true;
        m_thread.join();
    }
    std::vector<PeerFrame> received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void run()
    {
        // data() gives everything carried so far, so `seen` marks how much was already taken;
        // `pending` keeps an unfinished frame until its remaining bytes come.
        std::size_t seen = 0;
        std::string pending;
        while (!m_stop) {
            const std::string data = m_modem.data();
            if (data.size() == seen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            pending += data.substr(seen);
            seen = data.size();
            PeerFrame f;
            while (takePeerFrame(pending, f)) {
                {
                    // The lock covers only the push, so the handler and the send run without it.
                    // The frame is recorded before it is answered, so a test that goes on after
                    // the answer finds it in received().
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.push_back(f);
                }
                const std::string answer = m_handler(f);
                if (!answer.empty())
                    m_modem.sendData(answer);
            }
        }
    }

    ScriptedModem& m_modem;
    FakeVtuPeer::Handler m_handler;
    mutable std::mutex m_mutex;
    std::vector<PeerFrame> m_received;
    std::atomic<bool> m_stop{false};
    // Declared last because the constructor's list starts the thread, and run() uses the members
    // above at once.
    std::thread m_thread;
};

} // namespace

TEST(VelmModem, LocateSkipsInvalidFixesWithoutAskingAndTrackAsksOnce)
{
    ScriptedModem modem;
    if (!modem.ready())
        GTEST_SKIP() << "no pseudo-terminal";
    auto positions = [](int invalid) {
        std::string out;
        for (int i = 0; i < invalid; ++i)
            out += shortReply(commandLivePosition, positionRecord(false));
        return out + shortReply(commandLivePosition, positionRecord(true));
    };
    // The locate gets 4 invalid fixes before its valid one, the track 6.
    int asked = 0;
    // The unit's thread uses `asked` and `modem`, so both are declared before the unit and outlive
    // it. `asked` changes in that thread alone: the first position request gets 4 invalid fixes, a
    // later one 6.
    ModemUnit unit(modem, [&](const PeerFrame& f) {
        return unitAnswer(f, f.command == commandLivePosition ? positions(asked++ == 0 ? 4 : 6) : "");
    });
    TrackingHardwareVelm hw(quick());
    UnitVehicle vehicle(hw);
    Reports reports;
    reports.attach(hw);
    device::ModemIoParams params;
    params.modemName = std::wstring(modem.path().begin(), modem.path().end());
    params.phoneNumber = "5550123";
    device::ModemDevice device;
    ASSERT_TRUE(device.connect(&params));
    modem.sendData("ver_9.5.0\r\n");
    ASSERT_TRUE(hw.devicePostConnect(device, &params));

    auto locate = vehicle.action(hw, "locate", device::DeviceTypeModem);
    ASSERT_TRUE(hw.actionPreExecute(*locate, device));
    hw.actionExecute(*locate, device);
    EXPECT_EQ(locate->status(), thd::actionFinished);
    // Only the valid fix is counted; the four invalid ones stay below the fifth, at which the
    // question comes.
    EXPECT_EQ(reports.positionCounts, std::vector<unsigned>{1});
    EXPECT_TRUE(reports.questions.empty());
    EXPECT_EQ(unit.received().back().command, commandStopPositions);

    // The track is told no at the fifth invalid fix, is not asked again at the sixth, and runs
    // on until the user stops it at its first position.
    auto track = vehicle.action(hw, "track", device::DeviceTypeModem);
    reports.answer = false;
    hw.setNewVhlDataFn([](vehicles::Vehicle&, const vhl::VhlData&, unsigned, bool,
                          void* c) { static_cast<thd::VehicleAction*>(c)->setStatus(thd::actionStopRequested); },
                       track.get());
    hw.actionExecute(*track, device);
    EXPECT_EQ(reports.questions.size(), 1u);
    EXPECT_NE(reports.questions[0].find(L"Positions from the unit are not valid"), std::wstring::npos);
    EXPECT_EQ(track->status(), thd::actionCancelled);

    auto remote = vehicle.action(hw, "remote_command", device::DeviceTypeModem);
    hw.actionExecute(*remote, device);
    EXPECT_EQ(remote->status(), thd::actionFailed);
    EXPECT_EQ(reports.errors.back(), L"Not available when connected using modem");
}
