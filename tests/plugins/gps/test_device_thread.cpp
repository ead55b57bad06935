// The GPS device thread on its own: replays of journey files paced by the fixes' times, and live
// fixes from a pseudo-terminal fed with a real receiver's log and from a loopback TCP source.
// Its signals are heard in the worker thread itself, so the times are those of the emissions.

#include "plugins/gps/device_thread.h"

#include "device/a_com_device.h"
#include "device/a_tcp_ip_device.h"
#include "device/file_device.h"
#include "protocol/protocol_nmea.h"
#include "tests/bss/bss_test_support.h"
#include "tests/device/loopback.h"
#include "tests/device/memory_device.h"
#include "tests/device/peer_end.h"
#include "tests/device/socat_pair.h"
#include "tests/device/wait_until.h"
#include "tests/plugins/gps/gps_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

namespace gps_thread_tests {

using Clock = std::chrono::steady_clock;
using gps_qt::DeviceThread;
using gps_test::sentence;

// What the thread emitted, and when.
class Emissions {
public:
    // Call this before the thread starts, and keep this object alive until the thread has
    // finished, because the lambdas hold a pointer to it. The direct connection runs them in the
    // emitting thread; a queued one would wait for the event loop of the thread that created the
    // DeviceThread and would record delivery times instead.
    void attach(DeviceThread& thread)
    {
        QObject::connect(
            &thread, &DeviceThread::newGpsData, &thread,
            [this](const gps::GpsData& fix) {
                // One lock covers both appends, so a reader finds a time for each fix.
                const std::lock_guard lock(m_mutex);
                m_fixes.push_back(fix);
                m_times.push_back(Clock::now());
            },
            Qt::DirectConnection);
        QObject::connect(
            &thread, &DeviceThread::allGpsDataReplayed, &thread,
            [this] {
                const std::lock_guard lock(m_mutex);
                m_ended = true;
            },
            Qt::DirectConnection);
    }
    std::size_t count() const
    {
        const std::lock_guard lock(m_mutex);
        return m_fixes.size();
    }
    bool ended() const
    {
        const std::lock_guard lock(m_mutex);
        return m_ended;
    }
    std::vector<gps::GpsData> fixes() const
    {
        // Returns a copy made under the lock, so a test can go through it while the worker adds
        // more.
        const std::lock_guard lock(m_mutex);
        return m_fixes;
    }
    // Milliseconds from emission i - 1 to emission i.
    long long gap(std::size_t i) const
    {
        // The index must be at least 1 and below count(); at() throws otherwise. The duration is
        // cut to whole milliseconds, so 99.9 ms counts as 99.
        const std::lock_guard lock(m_mutex);
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_times.at(i) - m_times.at(i - 1)).count();
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<gps::GpsData> m_fixes;
    std::vector<Clock::time_point> m_times;
    bool m_ended = false;
};

// A valid fix at 50°30' N, 14°15' E on 15 March 2026. Speed is in knots, as RMC has it, so "54.00"
// comes out as 100 km/h (54 × 1.852 = 100.008).
std::string rmc(const std::string& time, const std::string& speed = "10.00")
{
    return sentence("GPRMC," + time + ",A,5030.0000,N,01415.0000,E," + speed + ",90.00,150326,,");
}

// RMC sentences a second apart from 12:00:00 on.
std::string secondsApart(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        char time[16];
        // Index 75 gives "120115.0". The hour is fixed, so the count must stay within 3600.
        std::snprintf(time, sizeof time, "12%02d%02d.0", i / 60, i % 60);
        text += rmc(time);
    }
    return text;
}

// Each test writes its journey to a temporary file and gets a thread that is set up but not
// started, which leaves room to pause it first. The thread is a local of the test and so is
// destroyed before the application, the emissions and the directory it uses.
class Replay : public ::testing::Test {
protected:
    std::unique_ptr<DeviceThread> replay(const std::string& journey, double factor, unsigned cap)
    {
        const auto path = m_dir / "journey.nmea";
        orbisk::test::writeFile(path, journey);
        device::FileIoParams params;
        params.fileName = path.wstring();
        auto thread = std::make_unique<DeviceThread>(m_application, device::DeviceTypeFile, params);
        // The factor divides the time between two fixes; the cap then limits the resulting wait in
        // seconds. The stop test passes a cap of 0 to leave a ten-minute wait unshortened.
        thread->setReplayAcceleration(factor);
        thread->setSkipGapsSeconds(cap);
        m_emissions.attach(*thread);
        return thread;
    }
    static void end(DeviceThread& thread)
    {
        // die() asks the thread to stop and wait() blocks until it has; a QThread must not be
        // destroyed while it is still running.
        thread.die();
        thread.wait();
    }

    orbisk::test::TempDir m_dir;
    orbisk::test::TestApplication m_application;
    Emissions m_emissions;
};

TEST_F(Replay, FixesASecondApartComeATenthApartAtFactorTen)
{
    const auto thread = replay(secondsApart(5), 10.0, 60);
    ASSERT_TRUE(thread->startAndConnect());
    // The end signal follows the last fix, so the count below is final.
    ASSERT_TRUE(waitUntil([&] { return m_emissions.ended(); }, kGenerousLimit));
    ASSERT_EQ(m_emissions.count(), 5u);
    for (std::size_t i = 1; i < 5; ++i) {
        // One second at factor 10 is a wait of 100 ms; the bound leaves 5 ms for timer tolerance.
        EXPECT_GE(m_emissions.gap(i), 95) << i;
        // Far below the second the fixes lie apart.
        EXPECT_LT(m_emissions.gap(i), 900) << i;
    }
    end(*thread);
}

TEST_F(Replay, SentencesOfOneSecondFollowAtOnceWithTheirFieldsMerged)
{
    // The GGA brings satellites and altitude but no speed, the first RMC has the same time, and
    // the second RMC lies one second later. The expected waits are therefore none and 100 ms.
    const std::string journey = sentence("GPGGA,120000.0,5030.0000,N,01415.0000,E,1,07,,250.0,M,,,,") +
                                rmc("120000.0", "54.00") + rmc("120001.0");
    const auto thread = replay(journey, 10.0, 60);
    ASSERT_TRUE(thread->startAndConnect());
    ASSERT_TRUE(waitUntil([&] { return m_emissions.ended(); }, kGenerousLimit));
    const auto fixes = m_emissions.fixes();
    ASSERT_EQ(fixes.size(), 3u);
    EXPECT_EQ(fixes[0].satellites(), 7u);
    EXPECT_FALSE(fixes[0].speedValid());
    // The RMC of the same second adds its speed to what the GGA told.
    EXPECT_EQ(fixes[1].satellites(), 7u);
    EXPECT_EQ(fixes[1].altitude(), 250);
    EXPECT_EQ(fixes[1].speed(), 100);
    EXPECT_GE(m_emissions.gap(2), 95);
    // Compared with each other rather than with a fixed bound, so a slow machine does not decide
    // the result.
    EXPECT_LT(m_emissions.gap(1), m_emissions.gap(2));
    end(*thread);
}

TEST_F(Replay, TheCapBoundsAWaitAfterTheFactor)
{
    // Ten minutes at factor 100 would be six seconds; the cap of one second holds.
    const auto thread = replay(rmc("120000.0") + rmc("121000.0"), 100.0, 1);
    ASSERT_TRUE(thread->startAndConnect());
    ASSERT_TRUE(waitUntil([&] { return m_emissions.ended(); }, kGenerousLimit));
    ASSERT_EQ(m_emissions.count(), 2u);
    // The lower bound fails if the cap were applied before the factor, since one second divided by
    // 100 is 10 ms. The upper bound fails if the six seconds were waited out.
    EXPECT_GE(m_emissions.gap(1), 950);
    EXPECT_LT(m_emissions.gap(1), 5000);
    end(*thread);
}

TEST_F(Replay, TimesGoingBackOrMissingGiveNoWait)
{
    // A new day without dates, then a fix without a time.
    const std::string journey = sentence("GPRMC,235959.0,A,5030.0000,N,01415.0000,E,10.00,90.00,,,") +
                                sentence("GPRMC,000001.0,A,5030.0000,N,01415.0000,E,10.00,90.00,,,") +
                                sentence("GPVTG,90.00,T,,M,10.00,N,,K,");
    // Real-time speed and no cap, so a wait computed from these times would not be shortened by
    // either setting.
    const auto thread = replay(journey, 1.0, 0);
    ASSERT_TRUE(thread->startAndConnect());
    ASSERT_TRUE(waitUntil([&] { return m_emissions.ended(); }, kGenerousLimit));
    EXPECT_EQ(m_emissions.count(), 3u);
    // The sum of both gaps stays below a single second of journey time, so neither step may have
    // waited for one.
    EXPECT_LT(m_emissions.gap(1) + m_emissions.gap(2), 900);
    end(*thread);
}

TEST_F(Replay, PauseHoldsTheFixesAndContinueGoesOnAtOnce)
{
    // Factor 2 makes steps of 500 ms, and 40 fixes last about 20 seconds, so the replay cannot run
    // out during the test.
    const auto thread = replay(secondsApart(40), 2.0, 60);
    ASSERT_TRUE(thread->startAndConnect());
    ASSERT_TRUE(waitUntil([&] { return m_emissions.count() >= 2; }, kGenerousLimit));
    thread->setReplayPaused(true);
    EXPECT_TRUE(thread->replayPaused());
    // A fix already past its wait may still come; then nothing while paused.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::size_t held = m_emissions.count();
    // Longer than one 500 ms step, so a pause that did not hold would let a further fix through.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(m_emissions.count(), held);

    // Taken before the pause is lifted, so the measured time includes the whole reaction of the
    // thread.
    const auto resumed = Clock::now();
    thread->setReplayPaused(false);
    ASSERT_TRUE(waitUntil([&] { return m_emissions.count() > held; }, kGenerousLimit));
    // No wait of the 500 ms step computed across the pause.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - resumed).count(), 400);
    end(*thread);
}

TEST_F(Replay, AStopDuringALongWaitEndsAtOnceAndStillReportsTheEnd)
{
    // The second fix is due ten minutes after the first, so the thread is certainly waiting when
    // die() is called.
    const auto thread = replay(rmc("120000.0") + rmc("121000.0"), 1.0, 0);
    ASSERT_TRUE(thread->startAndConnect());
    ASSERT_TRUE(waitUntil([&] { return m_emissions.count() == 1; }, kGenerousLimit));
    const auto asked = Clock::now();
    thread->die();
    ASSERT_TRUE(thread->wait(kGenerousLimit));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count(), 1000);
    // The end is reported for a replay cut short by request as well, while the fix it was waiting
    // for is dropped.
    EXPECT_TRUE(m_emissions.ended());
    EXPECT_EQ(m_emissions.count(), 1u);
}

TEST_F(Replay, AJumpMovesToThePercentageAndTheReplayGoesOnFromThere)
{
    // These sentences have equal length, so a percentage of the file is the same share of the
    // time: 50 percent of 200 sentences is number 100, at 12:01:40.
    const std::string journey = secondsApart(200);
    const auto thread = replay(journey, 1.0, 60);
    // Held at its first wait, before any fix.
    thread->setReplayPaused(true);
    ASSERT_TRUE(thread->startAndConnect());
    EXPECT_EQ(thread->deviceType(), device::DeviceTypeFile);
    thread->moveReplayFilePointer(50);
    // The jump shows in the percentage at once, even though the replay is still paused.
    EXPECT_EQ(thread->replayPercent(), 50);
    thread->setReplayPaused(false);
    ASSERT_TRUE(waitUntil([&] { return m_emissions.count() >= 1; }, kGenerousLimit));
    const gps::GpsData first = m_emissions.fixes().front();
    // Sentences are cut mid-line by the jump: the first whole one lies past the middle.
    EXPECT_GE(first.time().secondsOfDay() - velm::Time(12, 0, 0).secondsOfDay(), 99);
    // One second of tolerance on either side of 100 allows for the sentence that the jump cuts
    // through.
    EXPECT_LE(first.time().secondsOfDay() - velm::Time(12, 0, 0).secondsOfDay(), 101);
    EXPECT_GT(thread->replayPercent(), 49);
    end(*thread);
}

TEST_F(Replay, LinesWithoutFixesDoNotEndTheReplay)
{
    // More than a receive buffer of satellite sentences between two fixes.
    std::string journey = rmc("120000.0");
    // Three buffers' worth ensures that at least one read brings no fix at all; taking such a read
    // for the end of the file would lose the second fix.
    while (journey.size() < 3 * device::ADevice::kDefaultBufferSize)
        journey += sentence("GPGSV,3,1,12,17,72,207,32,28,59,095,31,06,35,347,25,01,29,132,23");
    // The same time as the first fix, so no wait lies between them; the other speed makes it a
    // different sentence.
    journey += rmc("120000.0", "20.00");
    const auto thread = replay(journey, 1.0, 60);
    ASSERT_TRUE(thread->startAndConnect());
    ASSERT_TRUE(waitUntil([&] { return m_emissions.ended(); }, kGenerousLimit));
    EXPECT_EQ(m_emissions.count(), 2u);
    end(*thread);
}

TEST_F(Replay, AFileThatCannotBeOpenedOrAnUnservedKindConnectsNothing)
{
    orbisk::test::TestApplication application;
    device::FileIoParams missing;
    missing.fileName = (m_dir / "missing.nmea").wstring();
    // One file that does not exist, then two kinds the thread does not serve, all given the same
    // parameters.
    for (const auto& [kind, params] :
         std::vector<std::pair<device::DeviceType, const device::ADevice::DeviceIoParams*>>{
             {device::DeviceTypeFile, &missing}, {device::DeviceTypeModem, &missing}, {device::DeviceTypeNone, &missing}}) {
        DeviceThread thread(application, kind, *params);
        Emissions emissions;
        emissions.attach(thread);
        EXPECT_FALSE(thread.startAndConnect()) << kind;
        // The thread must have finished before the checks, and before emissions goes out of scope
        // ahead of it.
        ASSERT_TRUE(thread.wait(kGenerousLimit));
        EXPECT_EQ(thread.deviceType(), device::DeviceTypeUnknown);
        EXPECT_EQ(emissions.count(), 0u);
        // Without a connection the latest fix is still a default-constructed one.
        EXPECT_EQ(thread.latestGpsData(), gps::GpsData());
    }
}

// The sentences of a log that the reader decodes, each with the fix it gives alone.
std::vector<std::pair<std::string, gps::GpsData>> decodedLines(const std::filesystem::path& log, std::size_t limit)
{
    std::vector<std::pair<std::string, gps::GpsData>> lines;
    std::ifstream in(log);
    std::string line;
    // The limit is tested first, so no further line is read once enough have been collected.
    while (lines.size() < limit && std::getline(in, line)) {
        if (line.empty() || line[0] != '$')
            continue;
        // getline() removes the line feed but keeps a carriage return. Both endings are brought to
        // CR LF, the line end of NMEA 0183.
        if (line.back() != '\r')
            line += '\r';
        line += '\n';
        MemoryDevice device(line, 4096);
        protocol::ProtocolNmea reader(&device, true);
        gps::GpsData fix;
        // Sentences that give no fix are left out. The live test relies on this, as it waits for
        // one emission per line sent.
        if (reader.readGPSPosition(fix, nullptr, nullptr, true))
            lines.emplace_back(line, fix);
    }
    return lines;
}

TEST(LiveGps, APseudoTerminalDeliversTheFixesOfARealLogAsTheDecoderReadsThem)
{
    ORBISK_REQUIRE_SHARED_DATA(log, "nmea/bu353s4.log");
    SocatPair pair;
    if (!pair.ready())
        GTEST_SKIP() << "socat is not available";
    const auto lines = decodedLines(log, 12);
    ASSERT_EQ(lines.size(), 12u);

    orbisk::test::TestApplication application;
    device::ComIoParams params;
    params.portName = std::wstring(pair.first().begin(), pair.first().end());
    // 4800 baud with 8 data bits, no parity and one stop bit is the usual NMEA 0183 serial
    // setting.
    params.baudRate = 4800;
    params.byteSize = 8;
    params.parity = device::ACOMDevice::ParityNone;
    params.stopBits = device::ACOMDevice::StopBitsOne;
    DeviceThread thread(application, device::DeviceTypeCom, params);
    Emissions emissions;
    emissions.attach(thread);
    ASSERT_TRUE(thread.startAndConnect());
    EXPECT_EQ(thread.deviceType(), device::DeviceTypeCom);
    PeerEnd receiver = PeerEnd::terminal(pair.second());
    ASSERT_TRUE(receiver.ready());

    std::vector<gps::GpsData> expected;
    for (const auto& [line, fix] : lines) {
        // One sentence is sent at a time and its fix awaited before the next, so a sentence that
        // gives no emission stops the test at that line.
        receiver.send(line);
        expected.push_back(fix);
        ASSERT_TRUE(waitUntil([&] { return emissions.count() == expected.size(); }, kGenerousLimit));
    }
    // Comparing the whole lists also catches a fix that came twice, out of order or with other
    // contents.
    EXPECT_EQ(emissions.fixes(), expected);
    EXPECT_EQ(thread.latestGpsData().time(), expected.back().time());
    thread.die();
    // The thread is finished before the end flag is read, so a late signal could not slip past the
    // check.
    ASSERT_TRUE(thread.wait(kGenerousLimit));
    // A live source reports no end of data.
    EXPECT_FALSE(emissions.ended());
}

TEST(LiveGps, ATcpSourceDeliversFixes)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.ready());
    orbisk::test::TestApplication application;
    device::TcpIpIoParams params;
    params.hostName = "127.0.0.1";
    params.port = listener.port();
    DeviceThread thread(application, device::DeviceTypeTcpIp, params);
    Emissions emissions;
    emissions.attach(thread);
    // The connection can succeed before accept() is called, because the listening socket queues
    // it.
    ASSERT_TRUE(thread.startAndConnect());
    PeerEnd source = listener.accept(kGenerousLimit);
    ASSERT_TRUE(source.ready());
    source.send(sentence("GPRMC,120000.0,A,5030.0000,S,01415.0000,E,54.00,90.00,150326,,"));
    ASSERT_TRUE(waitUntil([&] { return emissions.count() == 1; }, kGenerousLimit));
    const gps::GpsData fix = emissions.fixes().front();
    // Positions are in thousandths of an arc second, with south negative: 50.5 degrees × 3600000 =
    // 181800000, and 14.25 degrees × 3600000 = 51300000.
    EXPECT_EQ(fix.latitude(), -181800000);
    EXPECT_EQ(fix.longitude(), 51300000);
    EXPECT_EQ(fix.speed(), 100);
    thread.die();
    ASSERT_TRUE(thread.wait(kGenerousLimit));

    // Nobody listening: no connection.
    params.port = unusedLoopbackPort();
    // The parameters are reused with the new port, which is changed after the first thread has
    // ended.
    DeviceThread refused(application, device::DeviceTypeTcpIp, params);
    EXPECT_FALSE(refused.startAndConnect());
    ASSERT_TRUE(refused.wait(kGenerousLimit));
}

} // namespace gps_thread_tests
