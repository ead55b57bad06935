/*
 * Runs communication threads through starting, connecting, carrying bytes, losing the line and
 * stopping, first over a scripted device and then over loopback TCP, a serial pair and a modem.
 * The thread works beside the test, so most outcomes are polled for with a time limit instead of
 * being checked once. Received bytes arrive as posted events, which is why waits for them go
 * through pumpUntil. Stopping takes two steps in a fixed order: die asks the thread to end and
 * wait joins it. The scripted device reports through a shared state object that can still be read
 * after the device is deleted.
 */
#include "communication/com_communication_thread.h"
#include "communication/modem_communication_thread.h"
#include "communication/no_device_communication_thread.h"
#include "communication/tcp_ip_communication_thread.h"
#include "device/a_com_device.h"
#include "device/a_modem_device.h"
#include "device/a_tcp_ip_device.h"
#include "tests/device/data_receiver.h"
#include "tests/device/fake_ticks.h"
#include "tests/device/loopback.h"
#include "tests/device/scripted_device.h"
#include "tests/device/scripted_modem.h"
#include "tests/device/socat_pair.h"
#include "tests/device/wait_until.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using communication::ACommunicationThread;

// The longest an ordinary stop may take, in milliseconds.
constexpr unsigned long kStopBound = 2000;

// A communication thread whose device is scripted by the test, with a way to hold that device in
// use from outside.
class ScriptedThread : public ACommunicationThread {
public:
    // The base is built before the members, so it receives only the address of parameters that do
    // not exist yet and must not read them in its constructor.
    explicit ScriptedThread(std::shared_ptr<ScriptState> state) : ACommunicationThread(&m_params), m_state(std::move(state))
    {
    }
    // The thread has to be joined here. Once this destructor is over, the members are gone and
    // deviceCreate no longer resolves to this class, while a running thread could still need both.
    ~ScriptedThread() override
    {
        die();
        wait();
    }
    // A counted use of the device from the calling thread, until released.
    void holdDevice(std::promise<void>& taken, std::future<void> release)
    {
        // The use lasts until the function returns. taken is set only after it has begun, so
        // whoever waits on it knows the device is held.
        DeviceUse use(*this);
        taken.set_value();
        release.wait();
    }

protected:
    // The thread owns the new device and deletes it. The state is shared with the test, so counts
    // such as deleted stay readable afterwards.
    device::ADevice* deviceCreate() const override { return new ScriptedDevice(m_state); }

private:
    device::ADevice::DeviceIoParams m_params;
    std::shared_ptr<ScriptState> m_state;
};

// Returns false if the thread is still running when the bound has passed.
bool stopWithin(ACommunicationThread& thread, unsigned long bound = kStopBound)
{
    thread.die();
    return thread.wait(bound);
}

class CommunicationThreadTest : public ::testing::Test {
protected:
    // Declared before the thread because the thread's initializer uses it.
    std::shared_ptr<ScriptState> m_state = std::make_shared<ScriptState>();
    ScriptedThread m_thread{m_state};
};

// A TCP/IP communication thread whose receiver is the test, and the loopback server it connects to.
struct TcpThreadAndServer {
    // The thread already holds the address of params when this body fills them in, so host and
    // port must be set before start is called.
    TcpThreadAndServer()
    {
        params.hostName = "127.0.0.1";
        params.port = server.port();
        thread.addNewDataReceiver(&receiver);
    }
    LoopbackListener server;
    device::TcpIpIoParams params;
    communication::TcpIpCommunicationThread thread{&params};
    DataReceiver receiver;
};

} // namespace

TEST_F(CommunicationThreadTest, ThreadThatNeverConnectedEndsWithoutDevice)
{
    EXPECT_TRUE(m_thread.start(false, 0));
    // Starting a thread that already runs succeeds and changes nothing.
    EXPECT_TRUE(m_thread.start(false, 0));
    EXPECT_TRUE(m_thread.isRunning());
    EXPECT_FALSE(m_thread.connected());
    // Unknown means that there is no device at all. No connection was asked for, so none was
    // created, as the count at the end confirms.
    EXPECT_EQ(m_thread.deviceType(), device::DeviceTypeUnknown);
    EXPECT_EQ(m_thread.disconnectReason(), device::ADevice::DisconnectOrdinary);
    ASSERT_TRUE(stopWithin(m_thread));
    EXPECT_EQ(m_state->get(&ScriptState::created), 0);
}

TEST_F(CommunicationThreadTest, ConnectWaitsForTheThreadsAttempt)
{
    // start returns only after the thread has made its first attempt, so the count can be read
    // without polling.
    EXPECT_TRUE(m_thread.start(true, 30));
    EXPECT_EQ(m_state->get(&ScriptState::connects), 1);
    // The line is up already, so this succeeds without a second attempt.
    EXPECT_TRUE(m_thread.connect(30));
    EXPECT_EQ(m_state->get(&ScriptState::connects), 1);
    EXPECT_EQ(m_thread.deviceType(), device::DeviceTypeNone);
    ASSERT_TRUE(stopWithin(m_thread));
    EXPECT_EQ(m_state->get(&ScriptState::deleted), 1);
    EXPECT_FALSE(m_thread.connected());
}

TEST_F(CommunicationThreadTest, RequiredConnectionIsAttemptedAgainAfterEveryLoss)
{
    m_state->set(&ScriptState::connectResult, false);
    // start reports the failed first attempt, yet the thread keeps running. Because the connection
    // is required, it tries again until the device accepts.
    EXPECT_FALSE(m_thread.start(true, 0));
    m_state->set(&ScriptState::connectResult, true);
    EXPECT_TRUE(pumpUntil([&] { return m_thread.connected(); }, 2000));

    m_thread.disconnect(device::ADevice::DisconnectRequested);
    EXPECT_EQ(m_thread.disconnectReason(), device::ADevice::DisconnectRequested);
    const int connects = m_state->get(&ScriptState::connects);
    EXPECT_TRUE(pumpUntil([&] { return m_state->get(&ScriptState::connects) > connects && m_thread.connected(); }, 2000));
}

TEST_F(CommunicationThreadTest, CallersOfConnectAreNeverLeftWaiting)
{
    ASSERT_TRUE(m_thread.start(true, 0));
    // The thread reconnects by itself while another thread asks for a connection, so the two can
    // meet at any point. A hundred rounds give a missed wake-up many chances to show, and the
    // five-second limit exposes it.
    for (int round = 0; round < 100; ++round) {
        m_thread.disconnect(device::ADevice::DisconnectOrdinary);
        auto caller = std::async(std::launch::async, [&] { return m_thread.connect(0); });
        ASSERT_EQ(caller.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "round " << round;
        EXPECT_TRUE(caller.get());
    }
    ASSERT_TRUE(stopWithin(m_thread));
    // No thread, no attempt: the caller is answered at once.
    EXPECT_FALSE(m_thread.connect(0));
}

TEST_F(CommunicationThreadTest, QueuedBytesWaitForAConnectedDeviceAndKeepTheirOrder)
{
    // The device takes at most two bytes per write, so the six bytes need at least three writes
    // and the unsent rest has to keep its place in the queue.
    m_state->set(&ScriptState::acceptPerWrite, 2u);
    ASSERT_TRUE(m_thread.start(false, 0));
    m_thread.write("abc", 3);
    m_thread.write("def", 3);
    // Time in which a running but unconnected thread could wrongly write or drop the queued bytes.
    QThread::msleep(100);
    EXPECT_EQ(m_state->get(&ScriptState::written), "");
    EXPECT_TRUE(m_thread.connect(0));
    EXPECT_TRUE(pumpUntil([&] { return m_state->get(&ScriptState::written) == "abcdef"; }, 2000));
}

TEST_F(CommunicationThreadTest, EachReceiverGetsItsOwnCopyAndQuietLinesPostNothing)
{
    DataReceiver first;
    DataReceiver second;
    m_thread.addNewDataReceiver(&first);
    // Adding the same receiver twice must not deliver twice, or first would end up with
    // hellohello.
    m_thread.addNewDataReceiver(&first);
    m_thread.addNewDataReceiver(&second);
    ASSERT_TRUE(m_thread.start(true, 0));
    m_state->feed("hello");
    ASSERT_TRUE(pumpUntil([&] { return first.bytes == "hello" && second.bytes == "hello"; }, 2000));
    // The addresses differ, so neither receiver can alter or free what the other one reads.
    EXPECT_NE(first.copies.front(), second.copies.front());

    const int events = first.events;
    // The condition is never true, so this just handles events for 200 milliseconds; an event
    // posted without data would raise the count.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(first.events, events);

    m_thread.removeNewDataReceiver(&second);
    m_state->feed("!");
    ASSERT_TRUE(pumpUntil([&] { return first.bytes == "hello!"; }, 2000));
    // The removed receiver keeps what it had and does not get the later byte.
    EXPECT_EQ(second.bytes, "hello");
    ASSERT_TRUE(stopWithin(m_thread));
}

TEST_F(CommunicationThreadTest, StopsPromptlyWhateverTheLineDoes)
{
    DataReceiver receiver;
    m_thread.addNewDataReceiver(&receiver);
    struct Case {
        const char* line;
        unsigned flood, idle;
    };
    // The flooding line has a full chunk ready for each read, the silent one has nothing, and the
    // resting one adds a very long idle time that the stop must cut short. One thread object
    // serves all three, so it must also be startable again after each stop.
    for (const Case& c : {Case{"flooding", ACommunicationThread::kReadChunk, 0}, Case{"silent", 0, 0},
                          Case{"resting", 0, 600000}}) {
        m_state->set(&ScriptState::flood, c.flood);
        m_thread.setIdleTime(c.idle);
        ASSERT_TRUE(m_thread.start(true, 0)) << c.line;
        // Lets the thread get into the state being tested before it is told to stop.
        QThread::msleep(30);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(stopWithin(m_thread)) << c.line;
        EXPECT_LT(clock.elapsed(), kGenerousLimit) << c.line;
        // Lets the posted copies go.
        pumpUntil([] { return false; }, 10);
    }
}

TEST_F(CommunicationThreadTest, EndingThreadDeletesTheDeviceOnlyWhenNobodyUsesIt)
{
    ASSERT_TRUE(m_thread.start(true, 0));
    std::promise<void> taken;
    std::promise<void> release;
    // The device is held from a second thread because holdDevice blocks until released, and this
    // thread has to go on to call die.
    auto holder = std::async(std::launch::async, [&] { m_thread.holdDevice(taken, release.get_future()); });
    taken.get_future().wait();
    m_thread.die();
    // The ending thread disconnects at once but keeps the device while it is in use.
    EXPECT_TRUE(waitUntil([&] { return !m_state->get(&ScriptState::connected); }, 5000));
    // The thread must still be running here: it may end only after deleting the device, and the
    // holder has not let go.
    EXPECT_FALSE(m_thread.wait(300));
    EXPECT_EQ(m_state->get(&ScriptState::deleted), 0);
    release.set_value();
    holder.wait();
    ASSERT_TRUE(m_thread.wait(kStopBound));
    EXPECT_EQ(m_state->get(&ScriptState::deleted), 1);
}

TEST(TcpIpCommunicationThread, ConnectsReconnectsAndDisconnectsCleanly)
{
    TcpThreadAndServer loop;
    LoopbackListener& server = loop.server;
    communication::TcpIpCommunicationThread& thread = loop.thread;
    DataReceiver& receiver = loop.receiver;
    ASSERT_TRUE(thread.start(true, 0));
    EXPECT_EQ(thread.deviceType(), device::DeviceTypeTcpIp);
    // The system completes a TCP connection before the server accepts it, so start can already
    // have returned true by now.
    PeerEnd peer = server.accept(2000);
    ASSERT_TRUE(peer.ready());

    thread.write("hello", 5);
    EXPECT_EQ(peer.receive(5, 2000), "hello");
    peer.send("world");
    EXPECT_TRUE(pumpUntil([&] { return receiver.bytes == "world"; }, 2000));

    // The server drops the connection: the thread connects again by itself.
    peer.close();
    PeerEnd again = server.accept(3000);
    ASSERT_TRUE(again.ready());
    again.send("again");
    EXPECT_TRUE(pumpUntil([&] { return receiver.bytes == "worldagain"; }, 2000));

    ASSERT_TRUE(stopWithin(thread));
    // Stopping closes the socket, which the server sees as the end of the connection, and the
    // device is gone afterwards.
    EXPECT_TRUE(again.closedByOtherSide(2000));
    EXPECT_EQ(thread.deviceType(), device::DeviceTypeUnknown);
}

TEST(TcpIpCommunicationThread, AppliesTheIdleLimit)
{
    // Time for the idle limit moves only when the test advances it. It is declared before the
    // thread, so it is in place when the thread starts and outlasts it.
    FakeTicks ticks;
    TcpThreadAndServer loop;
    LoopbackListener& server = loop.server;
    communication::TcpIpCommunicationThread& thread = loop.thread;
    DataReceiver& receiver = loop.receiver;
    ASSERT_TRUE(thread.start(true, 5));
    PeerEnd peer = server.accept(2000);
    ASSERT_TRUE(peer.ready());

    // A steady sender is kept well past the limit: the thread never cuts and connects again.
    std::string sent;
    // The limit is 5 seconds and each step adds 4, 40 in all, so the line survives only if every
    // received byte restarts the count. Waiting for the byte before the next step matters: two
    // steps without one would make 8 seconds.
    for (int step = 0; step < 10; ++step) {
        ticks.advance(4000);
        peer.send("x");
        sent += "x";
        ASSERT_TRUE(pumpUntil([&] { return receiver.bytes == sent; }, 2000)) << step;
    }
    // No second connection is waiting, so the first was never replaced.
    EXPECT_FALSE(server.accept(0).ready());
    EXPECT_TRUE(thread.connected());

    // A silent one is dropped; the connection is still required, so the thread connects again.
    ticks.advance(5000);
    EXPECT_TRUE(peer.closedByOtherSide(2000));
    EXPECT_TRUE(server.accept(3000).ready());
    ASSERT_TRUE(stopWithin(thread));
}

TEST(ComCommunicationThread, CarriesBytesBothWays)
{
    SocatPair pair;
    if (!pair.ready())
        GTEST_SKIP() << "socat is not available";
    device::ComIoParams params;
    // Widens the name byte by byte, which is correct for an ASCII path.
    params.portName = std::wstring(pair.first().begin(), pair.first().end());
    params.baudRate = 115200;
    params.readTimeout = 50;
    communication::ComCommunicationThread thread(&params);
    DataReceiver receiver;
    thread.addNewDataReceiver(&receiver);
    ASSERT_TRUE(thread.start(true, 0));
    // The pair joins two terminals: the thread has opened one end, and the test plays the device
    // on the other.
    PeerEnd peer = PeerEnd::terminal(pair.second());
    peer.send("$GPRMC,1*00\r\n");
    EXPECT_TRUE(pumpUntil([&] { return receiver.bytes == "$GPRMC,1*00\r\n"; }, 2000));
    thread.write("poll", 4);
    EXPECT_EQ(peer.receive(4, 2000), "poll");
    EXPECT_TRUE(stopWithin(thread));
}

TEST(ModemCommunicationThread, DialsCarriesDataAndHangsUpWhenStopped)
{
    ScriptedModem modem;
    if (!modem.ready())
        GTEST_SKIP() << "no pseudo-terminal";
    device::ModemIoParams params;
    params.modemName = std::wstring(modem.path().begin(), modem.path().end());
    params.phoneNumber = "5550123";
    // A value that is not a result of dialling, so finding ModemConnected below proves that the
    // thread wrote the outcome back into the caller's parameters.
    params.result = 4242;
    communication::ModemCommunicationThread thread(&params);
    DataReceiver receiver;
    thread.addNewDataReceiver(&receiver);
    ASSERT_TRUE(thread.start(true, 0));
    EXPECT_EQ(params.result, device::AModemDevice::ModemConnected);
    modem.sendData("unit data");
    EXPECT_TRUE(pumpUntil([&] { return receiver.bytes == "unit data"; }, 2000));
    // Stopping includes hanging up, so this bound is longer than the usual one. The count below
    // shows that it happened exactly once.
    EXPECT_TRUE(stopWithin(thread, 5000));
    EXPECT_EQ(modem.hangUps(), 1);
}

namespace {

// A loop of its own over the one base, combined with a device kind: still one device. It
// connects from within the thread, which must not wait for itself.
class CountingLoop : public virtual ACommunicationThread {
public:
    // Written by the thread while the test reads them, hence atomic.
    std::atomic<int> passes{0};
    std::atomic<bool> connectedByItself{false};

protected:
    void threadExecution() override
    {
        // Runs on the thread that would have to carry out the attempt, so it must connect
        // directly; waiting for the answer would never end.
        connectedByItself = connect(0);
        // The request to end is looked at about once a millisecond, which keeps the stop quick.
        while (!shouldDie()) {
            connectIfRequired(false, nullptr);
            ++passes;
            QThread::msleep(1);
        }
    }
};

// Both parents share one virtual base, so there is one thread and one device. The loop comes from
// CountingLoop and the device kind from the other parent.
class CombinedThread : public CountingLoop, public communication::NoDeviceCommunicationThread {
public:
    // The most derived class builds a virtual base, so this null is what the base receives,
    // whatever the parents pass. This device needs no parameters.
    CombinedThread() : ACommunicationThread(nullptr) {}
};

} // namespace

TEST(NoDeviceCommunicationThread, CombinesWithAnotherLoopOverOneDevice)
{
    CombinedThread thread;
    ASSERT_TRUE(thread.start(false, 0));
    // More than two passes show that the loop went on after connecting from within.
    EXPECT_TRUE(pumpUntil([&] { return thread.passes > 2; }, 2000));
    EXPECT_TRUE(thread.connectedByItself);
    EXPECT_EQ(thread.deviceType(), device::DeviceTypeNone);
    EXPECT_TRUE(stopWithin(thread));
}
