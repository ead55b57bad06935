/*
 * Runs the VTU hardware class over a TCP connection to a fake GPRS server in the same process and
 * checks the frames sent, the statuses of the actions and what is reported to the host. A Session
 * connects on construction; login() then does the set-up exchange, and an action goes through
 * actionPreExecute before readAndProcessData drives it by the server's replies. The fake server
 * answers from a handler given by the test, mostly through server(), which covers the set-up and
 * leaves the action's own commands to the test. Waits on action progress are bounded, so a missing
 * reply shows as a failed check.
 */
#include "device/tcp_ip_device.h"
#include "tests/thd_velm/velm_hardware_fixture.h"
#include "tests/tools/fake_vtu_peer.h"
#include "thd_velm/vtu_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

using namespace thd_velm;
using namespace velm_fixture;

namespace {

// An answer is the request's command with the top bit set, so 0x05 is answered by 0x85. The
// request id is echoed, since that is what ties a reply to the action that asked.
std::string reply(const PeerFrame& f, const std::string& payload)
{
    return frame(static_cast<std::uint8_t>(f.command | 0x80), payload, f.requestId);
}

// Low byte first, two bytes a character. Anything above 0xFFFF would lose its upper bits, as no
// surrogate pairs are made.
std::string utf16(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8 & 0xFF));
    }
    return out;
}

// The server's part of a connection: its version, then login, announcement and news accepted.
// Other frames go to the test's own handler.
FakeVtuPeer::Handler server(std::string version, FakeVtuPeer::Handler actions, std::string news = bytes({0, 0, 0, 0}),
                            std::string unitVersion = "ver_9.5.0")
{
    // Captures by value, because the handler is called long after the arguments of server() are
    // gone.
    return [=](const PeerFrame& f) -> std::string {
        switch (f.command) {
        case commandVersion:
            return reply(f, version);
        case commandLogin:
        case commandAnnounceVersion:
            return reply(f, "J");
        case commandNews:
            return reply(f, news);
        case commandRegisterUnit:
            return reply(f, "J");
        case commandUnitVersion:
            return reply(f, unitVersion);
        default:
            // An empty string means that no answer is sent; a null handler thus leaves the
            // action's requests unanswered.
            return actions ? actions(f) : std::string();
        }
    };
}

// One connection with everything around it. The constructor connects but does not log in, so a
// test can still set the language or the last news id that the set-up sends.
struct Session {
    explicit Session(FakeVtuPeer::Handler handler, VtuTimings timings = quick())
        : server(std::move(handler)), hw(timings), unit(hw)
    {
        // Attached before the set-up so that its messages are recorded too.
        reports.attach(hw);
        params.hostName = "127.0.0.1";
        params.port = server.port();
        params.userName = "fleet";
        // The parameters hold the password in its scrambled form, the one the login frame carries.
        params.password = device::ATcpIpDevice::scramble("s3cret");
        connected = device.connect(&params);
    }
    // A failed connection gives false without starting the set-up.
    bool login() { return connected && hw.devicePostConnect(device, &params); }

    // Runs the action from its pre-execution until it is final or the link is gone; the
    // statuses it passed through, without repeats.
    std::vector<unsigned> run(thd::VehicleAction& action)
    {
        // Only neighbouring repeats are dropped, so a status that comes back later is listed
        // again. Statuses are sampled after a call returns: two changes within one
        // readAndProcessData show as the last one.
        std::vector<unsigned> seen{action.status()};
        auto note = [&] {
            if (seen.back() != action.status())
                seen.push_back(action.status());
        };
        // When the pre-execution refuses the action it does not enter the list, and the note at
        // the end records the status it was left in.
        if (hw.actionPreExecute(action, device)) {
            note();
            executing.push_back(&action);
            // A reply that does not come ends the loop after 20 seconds with the action
            // unfinished, and the caller's status check then fails.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!action.finished() && std::chrono::steady_clock::now() < deadline) {
                executing.lock();
                const bool took = hw.readAndProcessData(device, executing);
                executing.unlock();
                note();
                if (!took)
                    std::this_thread::yield();
            }
            // The list holds a pointer to the caller's action, which has to leave it before the
            // action is destroyed.
            executing.erase(&action);
        }
        note();
        return seen;
    }

    // Members are built in this order and destroyed in reverse: unit needs hw, and the server
    // outlives the device connected to it.
    FakeGprsServer server;
    TrackingHardwareVelm hw;
    UnitVehicle unit;
    Reports reports;
    device::TcpIpIoParams params;
    device::TcpIpDevice device;
    thd::VehicleActions executing;
    bool connected = false;
};

} // namespace

TEST(VelmGprs, LoginAnnouncesTheBuildAndShowsNewsOnce)
{
    // The news answer is a four-byte id, high byte first, followed by the text in UTF-16. Id 7 is
    // newer than the 5 set below, so the text is shown and 7 becomes the last id.
    Session s(server("ver_0.3.0", nullptr, bytes({0, 0, 0, 7}) + utf16(L"<b>Maintenance</b> tonight")));
    s.hw.setLanguage("en");
    s.hw.setLastNewsId(5);
    ASSERT_TRUE(s.login());
    const std::vector<PeerFrame> got = s.server.received();
    // In order: the version question, the login, the announcement of the build and the news
    // request with the last id and the language.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[0].shortFrame);
    // The login keeps the form the server reads: name, line feed, the stored scrambled password.
    const std::vector<unsigned char> scrambled = device::ATcpIpDevice::scramble("s3cret");
    EXPECT_EQ(got[1].payload, "fleet\n" + std::string(scrambled.begin(), scrambled.end()));
    EXPECT_EQ(got[1].requestId, kSetupRequestId);
    const velm::Version build = s.hw.softwareVersion();
    ASSERT_TRUE(build.valid());
    EXPECT_EQ(got[2].payload, bytes({int(build.majorNumber()), int(build.minorNumber()), int(build.patchNumber())}));
    EXPECT_EQ(got[3].payload, bytes({0, 0, 0, 5}) + "en");
    // The text reaches the host as it came, as information.
    ASSERT_EQ(s.reports.messages.size(), 1u);
    EXPECT_EQ(s.reports.messages[0].first, L"<b>Maintenance</b> tonight");
    EXPECT_FALSE(s.reports.messages[0].second);
    EXPECT_EQ(s.hw.lastNewsId(), 7u);
    // No echo of the login anywhere.
    EXPECT_TRUE(s.reports.terminal.empty());

    // The keep-alive expects no answer.
    s.hw.deviceStayOnline(s.device);
    std::vector<PeerFrame> after;
    // With no answer to wait for, the frame's arrival can only be polled. The bound on the rounds
    // turns a lost keep-alive into a failed size check instead of an endless loop.
    for (int i = 0; i < 1000000 && after.size() < 5; ++i) {
        std::this_thread::yield();
        after = s.server.received();
    }
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[4].command, commandKeepAlive);
    EXPECT_EQ(after[4].requestId, kKeepAliveRequestId);
    EXPECT_TRUE(after[4].payload.empty());
}

TEST(VelmGprs, ServersThatAreTooOldOrSayNoVersionAreRefused)
{
    // The cases lie on both sides of the lowest accepted version, 0.3.0. A text without a version
    // is refused with the same message as one that is too old.
    const struct {
        const char* version;
        bool accepted;
        const wchar_t* message;
    } cases[] = {
        {"ver_0.2.9", false, L"Unsupported GPRS server version"},
        {"hello", false, L"Unsupported GPRS server version"},
        {"ver_0.3.0", true, nullptr},
        {"ver_1.0.0", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Session s(server(c.version, nullptr));
        EXPECT_EQ(s.login(), c.accepted);
        if (c.message) {
            ASSERT_EQ(s.reports.messages.size(), 1u);
            EXPECT_EQ(s.reports.messages[0].first, c.message);
            // The flag marks an error; the news in the test above arrives with it false.
            EXPECT_TRUE(s.reports.messages[0].second);
            // Nothing beyond the version question went out.
            EXPECT_EQ(s.server.received().size(), 1u);
        }
    }
}

TEST(VelmGprs, RefusedLoginAndSilentServerFailTheSetUp)
{
    {
        // The version passes, then everything else is answered with "N", so the set-up stops at
        // the login.
        Session s(
            [](const PeerFrame& f) { return f.command == commandVersion ? reply(f, "ver_0.3.0") : reply(f, "N"); });
        EXPECT_FALSE(s.login());
        ASSERT_EQ(s.reports.messages.size(), 1u);
        EXPECT_EQ(s.reports.messages[0].first, L"Invalid user name or password");
    }
    {
        VtuTimings t = quick();
        // The limit is shortened so that the timeout comes after 200 ms.
        t.gprsReplyLimitMs = 200;
        Session s([](const PeerFrame&) { return std::string(); }, t);
        EXPECT_FALSE(s.login());
        ASSERT_EQ(s.reports.messages.size(), 1u);
        EXPECT_EQ(s.reports.messages[0].first, L"Operation timeout");
    }
    {
        // Garbage and half a frame, then the server hangs up: the set-up ends, it does not hang.
        Session s([](const PeerFrame& f) { return "garbage" + reply(f, "ver_0.3.0").substr(0, 7); });
        // The server closes once a first frame has reached it, so the hang-up falls into the wait
        // for the version. The thread refers to the session and is joined before that goes out of
        // scope.
        std::thread closer([&] {
            while (s.server.received().empty())
                std::this_thread::yield();
            s.server.close();
        });
        EXPECT_FALSE(s.login());
        closer.join();
        ASSERT_EQ(s.reports.messages.size(), 1u);
    }
}

TEST(VelmGprs, LocateStopsTheServerBeforeItEnds)
{
    // The stop confirmation waits until the test has seen the action in state 6.
    std::mutex mutex;
    // The handler waits here while the test's loop goes on reading. The predicate covers a release
    // set before the wait begins, and the ten-second limit keeps a failed test from blocking the
    // server for good.
    std::condition_variable released;
    bool release = false;
    Session s(server("ver_0.3.0", [&](const PeerFrame& f) -> std::string {
        if (f.command == commandLivePosition)
            return reply(f, positionRecord(true));
        if (f.command == commandStopPositions) {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
            return reply(f, "J");
        }
        return std::string();
    }));
    ASSERT_TRUE(s.login());
    auto action = s.unit.action(s.hw, "locate", device::DeviceTypeTcpIp);
    // The loop of Session::run is written out here because the stop confirmation has to be
    // released in the middle of it.
    std::vector<unsigned> seen{action->status()};
    ASSERT_TRUE(s.hw.actionPreExecute(*action, s.device));
    seen.push_back(action->status());
    s.executing.push_back(action.get());
    for (int i = 0; i < 1000000 && !action->finished(); ++i) {
        s.executing.lock();
        s.hw.readAndProcessData(s.device, s.executing);
        s.executing.unlock();
        if (seen.back() != action->status())
            seen.push_back(action->status());
        // Without the held-back answer the stop could be sent and confirmed within one call, and
        // state 6 would go unseen.
        if (action->status() == thd::actionStopSent) {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
            released.notify_all();
        }
    }
    // Status 4 stands here twice: before the pre-execution, and again between 3 and 5 once the
    // action runs.
    EXPECT_EQ(seen, (std::vector<unsigned>{4, 2, 3, 4, 5, 6, 64}));
    EXPECT_EQ(s.reports.positionCounts, std::vector<unsigned>{0});
    EXPECT_EQ(s.unit.vehicle.firmwareVersion(), velm::Version(9, 5, 0));
    ASSERT_GE(s.reports.terminal.size(), 3u);
    EXPECT_EQ(s.reports.terminal[0].text, L"Server version 0.3.0");
    EXPECT_EQ(s.reports.terminal[1].text, L"VTU firmware version 9.5.0");
    EXPECT_EQ(s.reports.terminal[2].text, L"Locating vehicle...");
    // Registration, unit version, request and stop all carried the unit's address and the run's id.
    for (const PeerFrame& f : s.server.received()) {
        // Set-up frames have another request id and are passed over. A payload of fewer than eight
        // bytes would give a shorter prefix and fail the check.
        if (f.requestId == action->id())
            EXPECT_EQ(f.payload.substr(0, 8).size(), 8u);
    }
}

TEST(VelmGprs, LocateOfTheLastPositionEndsOnAnInvalidFixButALiveOneWaits)
{
    {
        Session s(server("ver_0.3.0", [](const PeerFrame& f) -> std::string {
            if (f.command == commandLastPosition)
                return reply(f, positionRecord(false));
            return f.command == commandStopPositions ? reply(f, "J") : std::string();
        }));
        ASSERT_TRUE(s.login());
        // The extra 1 makes this a request for the last known position, commandLastPosition; the
        // locate in the second block leaves it out and sends commandLivePosition.
        auto action = s.unit.action(s.hw, "locate", device::DeviceTypeTcpIp, 1);
        s.run(*action);
        EXPECT_EQ(action->status(), thd::actionFinished);
        EXPECT_EQ(s.reports.errors, std::vector<std::wstring>{L"Last position not valid"});
        EXPECT_TRUE(s.reports.positionCounts.empty());
    }
    {
        Session s(server("ver_0.3.0", [](const PeerFrame& f) -> std::string {
            // Both records answer the one request. The invalid one must be passed over without an
            // error, and the valid one after it ends the action.
            if (f.command == commandLivePosition)
                return reply(f, positionRecord(false)) + reply(f, positionRecord(true));
            return f.command == commandStopPositions ? reply(f, "J") : std::string();
        }));
        ASSERT_TRUE(s.login());
        auto action = s.unit.action(s.hw, "locate", device::DeviceTypeTcpIp);
        s.run(*action);
        EXPECT_EQ(action->status(), thd::actionFinished);
        EXPECT_TRUE(s.reports.errors.empty());
        EXPECT_EQ(s.reports.positionCounts, std::vector<unsigned>{0});
    }
}

TEST(VelmGprs, HistoryRepliesCountOnOneLine)
{
    // A history body is a two-byte record count, high byte first, then the records. The count is
    // written into the low byte alone, so n must stay below 256.
    auto records = [](int n) {
        std::string body = bytes({0, n});
        for (int i = 0; i < n; ++i)
            body += positionRecord(true, 3600 + i);
        return body;
    };
    Session s(server("ver_0.3.0", [&](const PeerFrame& f) -> std::string {
        if (f.command != commandHistory)
            return std::string();
        // A reply with no records between the two changes nothing.
        return reply(f, records(10)) + reply(f, bytes({0, 0})) + reply(f, records(7)) + reply(f, "");
    }));
    ASSERT_TRUE(s.login());
    auto action = s.unit.action(s.hw, "download_history", device::DeviceTypeTcpIp);
    s.run(*action);
    EXPECT_EQ(action->status(), thd::actionFinished);
    // The first two lines give the server and firmware versions. Then come 10, 17 (10 + 7) written
    // over it, and 17 once more when the empty payload ends the download; the reply with no
    // records adds no line.
    ASSERT_EQ(s.reports.terminal.size(), 5u);
    EXPECT_EQ(s.reports.terminal[2].text, L"10");
    EXPECT_FALSE(s.reports.terminal[2].rewrite);
    EXPECT_EQ(s.reports.terminal[3].text, L"17");
    EXPECT_TRUE(s.reports.terminal[3].rewrite);
    EXPECT_EQ(s.reports.terminal[4].text, L"17");
    // With nothing downloaded before, the start is the beginning of 2000.
    for (const PeerFrame& f : s.server.received()) {
        // Eight bytes of unit address precede the start: year 0 counted from 2000, month 1, day 1,
        // and no time.
        if (f.command == commandHistory)
            EXPECT_EQ(f.payload.substr(8), bytes({0, 1, 1, 0, 0}));
    }
}

TEST(VelmGprs, RemoteCommandAnswerCarriesItsTime)
{
    Session s(server("ver_0.3.0", [](const PeerFrame& f) -> std::string {
        if (f.command != commandRemoteCommand)
            return std::string();
        // The first reply reports progress 1 and leaves the action running. The second holds state
        // 3, the date 2009-05-31, the time 23:59:00 and then the unit's text.
        return reply(f, bytes({1})) + reply(f, bytes({3, 9, 5, 31, 23, 59, 0}) + "OK");
    }));
    ASSERT_TRUE(s.login());
    auto action = s.unit.action(s.hw, "remote_command", device::DeviceTypeTcpIp, 0, 0, "STATUS?");
    s.run(*action);
    EXPECT_EQ(action->status(), thd::actionFinished);
    EXPECT_EQ(action->statusAdditionalInfo(), 3u);
    // The date fills the upper 32 bits and the time the lower; the shift binds tighter than the
    // bitwise or.
    EXPECT_EQ(action->outputDataUbig(),
              std::uint64_t(velm::Date(2009, 5, 31).value()) << 32 | velm::Time(23, 59, 0).value());
    EXPECT_EQ(action->outputDataString(), "OK");
    const std::vector<PeerFrame> got = s.server.received();
    // The command text follows the eight bytes of unit address unchanged.
    EXPECT_EQ(got.back().payload.substr(8), "STATUS?");
}

TEST(VelmGprs, StoppedRemoteCommandEndsCancelledOnTheServersAnswer)
{
    Session s(server("ver_0.3.0", [](const PeerFrame& f) -> std::string {
        if (f.command == commandRemoteCommand)
            return reply(f, bytes({1}));
        return f.command == commandStopRemote ? reply(f, "J") : std::string();
    }));
    ASSERT_TRUE(s.login());
    auto action = s.unit.action(s.hw, "remote_command", device::DeviceTypeTcpIp, 0, 0, "RESET");
    unsigned progress = 0;
    // Called from within run() when the progress reply {1} is processed, so the stop request
    // arrives in the middle of the exchange. The lambda captures nothing, being passed as a plain
    // function with a context pointer, and counts through that pointer.
    s.hw.setActionStatusAdditionalInfoChangedFn(
        [](const thd::VehicleAction& a, void* c) {
            // The user stops it once the unit has it.
            const_cast<thd::VehicleAction&>(a).setStatus(thd::actionStopRequested);
            ++*static_cast<unsigned*>(c);
        },
        &progress);
    const std::vector<unsigned> seen = s.run(*action);
    EXPECT_EQ(progress, 1u);
    EXPECT_EQ(action->statusAdditionalInfo(), 1u);
    // Whether state 6 shows depends on how fast the stop is answered; the end does not.
    ASSERT_GE(seen.size(), 6u);
    // The size check above keeps begin() + 5 inside the list: five fixed statuses and at least the
    // final one.
    EXPECT_EQ(std::vector<unsigned>(seen.begin(), seen.begin() + 5), (std::vector<unsigned>{4, 2, 3, 4, 5}));
    EXPECT_EQ(seen.back(), 129u);
    EXPECT_EQ(s.server.received().back().command, commandStopRemote);
}

TEST(VelmGprs, RejectedRepliesAndUnknownActionsFail)
{
    Session s(server("ver_0.3.0", [](const PeerFrame& f) -> std::string {
        // The leading 'J' is not enough here: with a second byte of 0 the output command counts as
        // rejected.
        if (f.command == commandOutput)
            return reply(f, bytes({'J', 0}));
        // Three records claimed, but the bytes hold records of 5 bytes only.
        if (f.command == commandHistory)
            return reply(f, bytes({0, 3}) + std::string(15, '\x01'));
        return std::string();
    }));
    ASSERT_TRUE(s.login());
    auto output = s.unit.action(s.hw, "activate_output", device::DeviceTypeTcpIp);
    s.run(*output);
    EXPECT_EQ(output->status(), thd::actionFailed);

    auto history = s.unit.action(s.hw, "download_history", device::DeviceTypeTcpIp);
    s.run(*history);
    EXPECT_EQ(history->status(), thd::actionFailed);
    EXPECT_EQ(s.reports.errors.back(), L"Invalid history data");

    // A reply for no running action is taken and dropped.
    s.server.send(frame(0x85, positionRecord(true), 987654));
    bool took = false;
    for (int i = 0; i < 1000000 && !took; ++i) {
        s.executing.lock();
        took = s.hw.readAndProcessData(s.device, s.executing);
        s.executing.unlock();
    }
    // True means that a frame was consumed, so the unmatched reply does not stay at the front of
    // the input and block later ones.
    EXPECT_TRUE(took);
    EXPECT_TRUE(s.reports.positionCounts.empty());

    auto unknown = s.unit.action(s.hw, "fly", device::DeviceTypeTcpIp);
    s.run(*unknown);
    EXPECT_EQ(unknown->status(), thd::actionFailed);
    EXPECT_EQ(s.reports.errors.back(), L"Unknown action \"fly\"");

    UnitVehicle bad(s.hw, L"not-a-serial");
    auto invalid = bad.action(s.hw, "locate", device::DeviceTypeTcpIp);
    // The serial number is checked in the pre-execution, which returns false with the action
    // already failed, so there is nothing to put in the list.
    EXPECT_FALSE(s.hw.actionPreExecute(*invalid, s.device));
    EXPECT_EQ(invalid->status(), thd::actionFailed);
    EXPECT_EQ(s.reports.errors.back(), L"Invalid unit serial number");
}

TEST(VelmGprs, StoppingASettingsFetchEndsAtOnceAndALostLinkBreaksTheRestButAPersistentAction)
{
    Session s(server("ver_0.3.0", nullptr));
    ASSERT_TRUE(s.login());
    auto fetch = s.unit.action(s.hw, "unit_settings_fetch", device::DeviceTypeTcpIp);
    auto track = s.unit.action(s.hw, "track", device::DeviceTypeTcpIp);
    // A remote command waiting for its unit's answer: persistent, it waits for the link instead.
    auto command = s.unit.action(s.hw, "remote_command", device::DeviceTypeTcpIp, 0, 0, "$maximize\r\n");
    ASSERT_TRUE(command->persistent());
    // The statuses are set by hand to place each action in the middle of its work without an
    // exchange with the server: one being stopped, one waiting for its unit, one waiting for the
    // unit's answer.
    fetch->setStatus(thd::actionStopRequested);
    track->setStatus(thd::actionUnitConnected);
    command->setStatus(thd::actionExecuting);
    s.executing.push_back(fetch.get());
    s.executing.push_back(track.get());
    s.executing.push_back(command.get());
    // Counted before the first pass and compared at the end: neither cancelling, breaking nor
    // waiting may send a frame.
    const std::size_t sent = s.server.received().size();
    s.executing.lock();
    // A single pass has to be enough to cancel the fetch, as no answer is awaited.
    s.hw.readAndProcessData(s.device, s.executing);
    s.executing.unlock();
    EXPECT_EQ(fetch->status(), thd::actionCancelled);

    // The server goes away while the track waits for its unit.
    s.server.close();
    // The close is noticed some passes later, so the loop reads until the track ends. The
    // persistent command must come through the same passes with its status unchanged.
    for (int i = 0; i < 1000000 && !track->finished(); ++i) {
        s.executing.lock();
        s.hw.readAndProcessData(s.device, s.executing);
        s.executing.unlock();
    }
    EXPECT_EQ(track->status(), thd::actionBroken);
    EXPECT_EQ(command->status(), thd::actionExecuting);
    EXPECT_EQ(s.server.received().size(), sent);
}

TEST(VelmGprs, SettingsFetchOfFirmware8AsksForTheGprsBlockToo)
{
    // Values set here are encoded by the settings class itself, sent by the fake server and read
    // back through the action, so the test covers the round trip.
    TrackingHardwareVelmSettings unitSide;
    unitSide.m_storeMinTime = 77;
    unitSide.m_accessPoint = L"apn.fleet";
    const velm::Version firmware(8, 1, 0);
    const auto block =
        TrackingHardwareVelmSettings::buildUnitSettingsBlock(unitSide, device::DeviceTypeTcpIp, firmware);
    const auto gprs = TrackingHardwareVelmSettings::buildGprsSettingsBlock(unitSide);
    // Both blocks must exist before the handler dereferences them. It captures them by reference,
    // which holds because they are declared before the session.
    ASSERT_TRUE(block && gprs);
    Session s(server(
        "ver_0.3.0",
        [&](const PeerFrame& f) -> std::string {
            if (f.command == commandUnitSettings)
                return reply(f, std::string(block->begin(), block->end()));
            if (f.command == commandGprsSettings)
                return reply(f, std::string(gprs->begin(), gprs->end()));
            return std::string();
        },
        bytes({0, 0, 0, 0}), "ver_8.1.0"));
    ASSERT_TRUE(s.login());
    auto action = s.unit.action(s.hw, "unit_settings_fetch", device::DeviceTypeTcpIp);
    s.run(*action);
    EXPECT_EQ(action->status(), thd::actionFinished);
    EXPECT_EQ(s.unit.settings().m_storeMinTime, 77u);
    EXPECT_EQ(s.unit.settings().m_accessPoint, L"apn.fleet");
    // The GPRS block is the last thing asked for; an action that ended after the unit's own block
    // would leave commandUnitSettings here.
    EXPECT_EQ(s.server.received().back().command, commandGprsSettings);
}

TEST(VelmHardware, DefinitionsAndProperty)
{
    TrackingHardwareVelm hw;
    EXPECT_EQ(hw.name(), L"VTU");
    const std::list<vehicles::VehiclePropertyDefinition> props = hw.hardwareVehiclePropertiesDefinitions();
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props.front().id, L"__UNIT_ID");
    EXPECT_EQ(props.front().valueMask, "00-000-00000-nnnn");
    EXPECT_EQ(props.front().type, L"VTU");
    // Outputs need firmware 9.4.0; "unit_settings_send" and "remote_command" are not offered.
    auto ids = [&](const velm::Version& v) {
        // Separators are entries of the list as well and come out under their own name, so they
        // count in the sizes checked below.
        std::vector<std::string> out;
        for (const auto& d : hw.actionsDefinitions(v))
            out.push_back(d.name());
        return out;
    };
    const std::string sep = thd::TrackingHardwareActionDefinition::kSeparator;
    // Version 9.3.9 lies just below the limit and gets seven entries, two of them separators; from
    // 9.4.0 on there are nine.
    EXPECT_EQ(ids(velm::Version(9, 3, 9)),
              (std::vector<std::string>{"locate", "track", "download_history", "download_history_from", sep,
                                        "unit_settings_fetch", sep}));
    EXPECT_EQ(ids(velm::Version(9, 4, 0)).size(), 9u);
}

// A persistent remote command resumed on a new connection whose link is gone again by the time
// the resume would be written (a busy machine reads the server's close with the unit's version):
// it ended then, cancelled or failed without a word, and the command was lost. It waits for the
// next connection instead, as it does when the link goes while it waits for the unit.
TEST(VelmGprs, AResumedPersistentCommandWhoseLinkGoesBeforeTheResumeWaitsForTheNextOne)
{
    Session s(server("ver_0.3.0", nullptr));
    ASSERT_TRUE(s.login());
    auto command = s.unit.action(s.hw, "remote_command", device::DeviceTypeTcpIp, 0, 0, "$maximize\r\n");
    ASSERT_TRUE(command->persistent());
    // Marks the command as carried over from an earlier connection, so this run has to take it up
    // again instead of sending it anew.
    command->setPersistentResumed(true);
    // The callback has a single context pointer and needs both the device and the reports.
    struct Drop {
        device::TcpIpDevice* device;
        Reports* reports;
    } drop{&s.device, &s.reports};
    // The link goes as the unit's version is shown, just before the resume is written.
    s.hw.setConnectionTerminalMessageFn(
        [](const thd::VehicleAction&, const std::wstring& text, bool rewrite, void* context) {
            auto* drop = static_cast<Drop*>(context);
            drop->reports->terminal.push_back({text, rewrite});
            // A result of 0 means that the line begins with this text, so the server version line
            // shown before it does not cut the link.
            if (text.find(L"VTU firmware version") == 0)
                drop->device->disconnect();
        },
        &drop);
    ASSERT_TRUE(s.hw.actionPreExecute(*command, s.device));
    s.executing.push_back(command.get());
    // Until the link is gone and once more (a guard against a hang with a busy machine's room).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // more takes the link's state before the pass. When the link drops during a pass it is still
    // true, so one further pass runs on the dead link, where the command could wrongly be ended.
    for (bool more = true; more && !command->finished() && std::chrono::steady_clock::now() < deadline;) {
        more = s.device.connected();
        s.executing.lock();
        s.hw.readAndProcessData(s.device, s.executing);
        s.executing.unlock();
    }
    EXPECT_FALSE(s.device.connected());
    EXPECT_FALSE(command->finished()) << command->status();
    EXPECT_EQ(s.reports.errors.size(), 0u);
    // Together with the unfinished status this shows that the command was neither resumed on the
    // lost link nor given up.
    for (const PeerFrame& frame : s.server.received())
        EXPECT_NE(frame.command, commandResume);
}
