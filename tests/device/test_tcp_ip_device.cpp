#include "device/tcp_ip_device.h"
#include "common/date_time.h"
#include "tests/device/fake_ticks.h"
#include "tests/device/loopback.h"
#include "tests/device/wait_until.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <fcntl.h>
#include <future>
#include <netinet/in.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

device::TcpIpIoParams clientParams(const std::string& host, std::uint16_t port)
{
    device::TcpIpIoParams params;
    params.hostName = host;
    params.port = port;
    return params;
}

std::string receive(device::ADevice& device, std::size_t count)
{
    std::string bytes;
    QElapsedTimer clock;
    clock.start();
    char chunk[256];
    while (bytes.size() < count && clock.elapsed() < 5000) {
        const unsigned got = device.read(chunk, sizeof(chunk), nullptr);
        bytes.append(chunk, got);
        if (got == 0)
            QThread::msleep(2);
    }
    return bytes;
}

// A client device connected to a loopback listener, and the listener's end of the connection.
struct Connection {
    Connection() : params(clientParams("127.0.0.1", server.port()))
    {
        if (server.ready() && device.connect(&params))
            peer = server.accept(2000);
    }
    bool ready() const { return peer.ready(); }

    LoopbackListener server;
    device::TcpIpDevice device;
    device::TcpIpIoParams params;
    PeerEnd peer;
};

// A listener whose queue is full and that never takes anyone: a further connection attempt gets
// no answer at all, as from a host that is switched off.
class Unanswering {
public:
    Unanswering() : m_listener(0)
    {
        for (int attempt = 0; attempt < 16 && !m_full; ++attempt) {
            PeerEnd filler(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(m_listener.port());
            ::connect(filler.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            pollfd watch{filler.fd(), POLLOUT, 0};
            m_full = ::poll(&watch, 1, 200) == 0;
            m_fillers.push_back(std::move(filler));
        }
    }
    bool ready() const { return m_full; }
    std::uint16_t port() const { return m_listener.port(); }

private:
    LoopbackListener m_listener;
    std::vector<PeerEnd> m_fillers;
    bool m_full = false;
};

// Starts the device listening on a free port of the address; the port, or 0.
std::uint16_t listenOnFreePort(device::TcpIpDevice& device, const std::string& address)
{
    // Another program may take a port between the asking and the binding: try a few.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::uint16_t port = unusedLoopbackPort();
        if (device.startListening(port, address))
            return port;
    }
    return 0;
}

} // namespace

TEST(TcpIpDevice, ClientExchangesBytesAndNoticesTheEnd)
{
    LoopbackListener server;
    ASSERT_TRUE(server.ready());
    device::TcpIpDevice device;
    EXPECT_EQ(device.type(), device::DeviceTypeTcpIp);
    auto params = clientParams("127.0.0.1", server.port());
    ASSERT_TRUE(device.connect(&params));
    EXPECT_TRUE(device.connected());
    PeerEnd peer = server.accept(2000);
    ASSERT_TRUE(peer.ready());

    EXPECT_TRUE(device.writeAll("login\0x", 7, 2000, &params));
    EXPECT_EQ(peer.receive(7, 2000), std::string("login\0x", 7));
    // Bytes the peer sent before it closed are delivered first; then the device notices.
    peer.send("last frame");
    peer.close();
    QThread::msleep(50);
    EXPECT_TRUE(device.connected());
    EXPECT_EQ(receive(device, 10), "last frame");
    char byte = 0;
    EXPECT_EQ(device.read(&byte, 1, &params), 0u);
    EXPECT_FALSE(device.connected());
    EXPECT_EQ(device.write("x", 1, &params), 0u);

    // And connects again.
    ASSERT_TRUE(device.connect(&params));
    PeerEnd again = server.accept(2000);
    ASSERT_TRUE(again.ready());
    again.send("hi");
    EXPECT_EQ(receive(device, 2), "hi");
    device.disconnect();
    EXPECT_FALSE(device.connected());
    EXPECT_TRUE(again.closedByOtherSide(2000));
}

// A close drops a line whose server has stopped taking or answering what it is sent, instead of
// waiting out its grace for stop requests that can never go; the silence limit is 0 here, so that
// what decides is what the peer did, not how long the test waited.
TEST(TcpIpDevice, APeerThatTakesOrAnswersNothingIsSeenStalled)
{
    Connection line;
    ASSERT_TRUE(line.ready());
    device::TcpIpDevice& device = line.device;
    const unsigned since = velm::DateTime::clockMiliseconds();
    const unsigned later = since + 600000;
    EXPECT_FALSE(device.stalled(since, 0)) << "nothing written, nothing owed";

    ASSERT_EQ(device.write("stop", 4, &line.params), 4u);
    EXPECT_TRUE(device.stalled(since, 0));
    EXPECT_FALSE(device.stalled(since, 600000)) << "not silent for that long";
    EXPECT_FALSE(device.stalled(later, 0)) << "only what is written from then on is owed an answer";
    // An answer that has come is one, read or not yet.
    line.peer.send("J");
    EXPECT_TRUE(waitUntil([&] { return !device.stalled(since, 0); }, kGenerousLimit));
    EXPECT_EQ(receive(device, 1), "J");
    EXPECT_FALSE(device.stalled(since, 0));

    // The peer reads nothing: the writes fill the line until one places nothing. That is seen
    // whenever the bytes were written, and lasts until a write places bytes again.
    const std::string block(65536, 'x');
    bool blocked = false;
    for (int i = 0; i < 2000 && !blocked; ++i)
        blocked = device.write(block.data(), static_cast<unsigned>(block.size()), &line.params) == 0;
    ASSERT_TRUE(blocked);
    EXPECT_TRUE(device.stalled(later, 0));
    EXPECT_FALSE(device.stalled(later, 600000));
    device.disconnect();
    EXPECT_FALSE(device.stalled(since, 0)) << "a line that is gone is not stalled";
}

TEST(TcpIpDevice, HostNamesAreLookedUp)
{
    // The name comes from the machine's own tables (/etc/hosts); a bare root made for a build may
    // have none, and then there is no name to look up without asking the network.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0)
        GTEST_SKIP() << "this machine gives no address for \"localhost\"";
    freeaddrinfo(found);

    LoopbackListener server;
    device::TcpIpDevice device;
    auto params = clientParams("localhost", server.port());
    EXPECT_TRUE(device.connect(&params));
    EXPECT_EQ(params.result, device::ATcpIpDevice::TcpIpConnected);
    // Names that cannot be resolved are not asked of any name server (nothing leaves the machine).
    params.hostName = "";
    EXPECT_FALSE(device.connect(&params));
    EXPECT_EQ(params.result, device::ATcpIpDevice::TcpIpHostUnknown);
    EXPECT_FALSE(device.connected());
}

TEST(TcpIpDevice, RefusedConnectionFailsAtOnce)
{
    device::TcpIpDevice device;
    auto params = clientParams("127.0.0.1", unusedLoopbackPort());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device.connect(&params));
    EXPECT_LT(clock.elapsed(), kGenerousLimit);
    EXPECT_EQ(params.result, device::ATcpIpDevice::TcpIpFailed);
    device::ADevice::DeviceIoParams wrongKind;
    EXPECT_FALSE(device.connect(&wrongKind));
    EXPECT_EQ(wrongKind.result, device::ATcpIpDevice::TcpIpWrongParameters);
}

TEST(TcpIpDevice, ConnectionAttemptHasItsOwnTimeLimit)
{
    Unanswering host;
    if (!host.ready())
        GTEST_SKIP() << "the loopback interface answered every attempt";
    device::TcpIpDevice device;
    device.setConnectTimeout(300);
    auto params = clientParams("127.0.0.1", host.port());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(device.connect(&params));
    EXPECT_EQ(params.result, device::ATcpIpDevice::TcpIpTimedOut);
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), kGenerousLimit);
}

TEST(TcpIpDevice, DisconnectStopsAnAttemptUnderWay)
{
    Unanswering host;
    if (!host.ready())
        GTEST_SKIP() << "the loopback interface answered every attempt";
    device::TcpIpDevice device;
    auto params = clientParams("127.0.0.1", host.port());
    auto attempt = std::async(std::launch::async, [&] { return device.connect(&params); });
    QThread::msleep(100);
    QElapsedTimer clock;
    clock.start();
    // Asked again until the attempt ends: on a loaded machine the attempt may begin only after
    // the first request, which then found nothing to stop.
    do
        device.disconnect(device::ADevice::DisconnectRequested);
    while (attempt.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready &&
           clock.elapsed() < kGenerousLimit);
    ASSERT_EQ(attempt.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(attempt.get());
    EXPECT_EQ(params.result, device::ATcpIpDevice::TcpIpStopped);
    EXPECT_LT(clock.elapsed(), kGenerousLimit);
    EXPECT_EQ(device.disconnectReason(), device::ADevice::DisconnectRequested);
}

TEST(TcpIpDevice, ServerTakesOneClientAndRefusesTheRest)
{
    device::TcpIpDevice device;
    EXPECT_FALSE(device.startListening(unusedLoopbackPort(), "nowhere"));
    EXPECT_FALSE(device.listening());
    const std::uint16_t port = listenOnFreePort(device, "127.0.0.1");
    ASSERT_NE(port, 0);
    EXPECT_TRUE(device.listening());

    // Looks once and returns: the quickest of a few calls shows it, however busy the machine.
    qint64 quickest = 1000000;
    for (int call = 0; call < 5; ++call) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(device.waitForClient(0));
        quickest = std::min(quickest, clock.elapsed());
    }
    EXPECT_LT(quickest, 100);
    EXPECT_FALSE(device.clientConnected());

    PeerEnd client = connectLoopback(port);
    ASSERT_TRUE(client.ready());
    ASSERT_TRUE(device.waitForClient(2000));
    EXPECT_TRUE(device.clientConnected());
    client.send("position");
    EXPECT_EQ(receive(device, 8), "position");
    EXPECT_TRUE(device.writeAll("ack", 3, 2000, nullptr));
    EXPECT_EQ(client.receive(3, 2000), "ack");

    device.refuseWaitingClients();
    PeerEnd second = connectLoopback(port);
    ASSERT_TRUE(second.ready());
    // The client waits in the queue once its handshake is done; refused as soon as it is there.
    QElapsedTimer clock;
    clock.start();
    bool refused = false;
    while (!refused && clock.elapsed() < 5000) {
        device.refuseWaitingClients();
        refused = second.closedByOtherSide(20);
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(device.clientConnected());

    device.stopListening();
    EXPECT_FALSE(device.listening());
    EXPECT_FALSE(device.waitForClient(0));
    EXPECT_TRUE(device.clientConnected());
}

TEST(TcpIpDevice, AnyListensOnAllInterfaces)
{
    device::TcpIpDevice device;
    const std::uint16_t port = listenOnFreePort(device, "any");
    ASSERT_NE(port, 0);
    PeerEnd client = connectLoopback(port);
    ASSERT_TRUE(client.ready());
    EXPECT_TRUE(device.waitForClient(2000));
}

TEST(TcpIpDevice, IdleLimitKeepsASteadySenderAndDropsASilentOne)
{
    FakeTicks ticks;
    LoopbackListener server;
    ASSERT_TRUE(server.ready());
    device::TcpIpDevice device;
    auto params = clientParams("127.0.0.1", server.port());
    ASSERT_TRUE(device.connect(&params));
    device.setDisconnectTimeout(5);
    PeerEnd peer = server.accept(2000);
    ASSERT_TRUE(peer.ready());

    // Eight times the limit in all, but never the limit without a byte.
    for (int step = 0; step < 10; ++step) {
        ticks.advance(4000);
        peer.send("x");
        ASSERT_EQ(receive(device, 1), "x") << step;
    }
    EXPECT_TRUE(device.connected());

    char byte = 0;
    ticks.advance(4999);
    EXPECT_EQ(device.read(&byte, 1, nullptr), 0u);
    EXPECT_TRUE(device.connected());
    ticks.advance(1);
    EXPECT_EQ(device.read(&byte, 1, nullptr), 0u);
    EXPECT_FALSE(device.connected());
    EXPECT_EQ(device.disconnectReason(), device::ADevice::DisconnectTimeout);
    EXPECT_TRUE(peer.closedByOtherSide(2000));
}

TEST(TcpIpDevice, ServerLetsASilentClientGoSoTheNextIsServed)
{
    FakeTicks ticks;
    device::TcpIpDevice device;
    const std::uint16_t port = listenOnFreePort(device, "127.0.0.1");
    ASSERT_NE(port, 0);
    device.setDisconnectTimeout(5);
    PeerEnd silent = connectLoopback(port);
    ASSERT_TRUE(silent.ready());
    ASSERT_TRUE(device.waitForClient(2000));
    PeerEnd next = connectLoopback(port);
    ASSERT_TRUE(next.ready());

    ticks.advance(4999);
    EXPECT_TRUE(device.clientConnected());
    ticks.advance(1);
    EXPECT_FALSE(device.clientConnected());
    EXPECT_EQ(device.disconnectReason(), device::ADevice::DisconnectTimeout);
    EXPECT_TRUE(silent.closedByOtherSide(2000));

    ASSERT_TRUE(device.waitForClient(2000));
    next.send("position");
    EXPECT_EQ(receive(device, 8), "position");
    EXPECT_TRUE(device.clientConnected());
}

TEST(TcpIpDevice, AWaitForInputEndsWithNewBytesTheEndOrARaiseButNotForBytesAnnouncedAndUnread)
{
    using Woken = device::Wakeup::Woken;
    // Far beyond any wait the test expects: a wait that ran out would be a failure, not a delay.
    constexpr unsigned kLong = 60000;
    Connection line;
    ASSERT_TRUE(line.ready());
    device::TcpIpDevice& device = line.device;
    PeerEnd& peer = line.peer;
    device::Wakeup wakeup;

    // A raise before the wait is not lost, and one from another thread ends it.
    wakeup.raise();
    wakeup.raise();
    EXPECT_EQ(device.waitForInput(kLong, wakeup), Woken::Raised);
    std::future<void> raising = std::async(std::launch::async, [&] {
        QThread::msleep(20);
        wakeup.raise();
    });
    EXPECT_EQ(device.waitForInput(kLong, wakeup), Woken::Raised);
    raising.get();

    std::future<void> sending = std::async(std::launch::async, [&] {
        QThread::msleep(20);
        peer.send("frame");
    });
    EXPECT_EQ(device.waitForInput(kLong, wakeup), Woken::Input);
    sending.get();
    // Announced and not read yet: the next wait is not ended by them (it would end at once for
    // ever while nobody reads), but still by a raise.
    EXPECT_EQ(device.waitForInput(20, wakeup), Woken::TimedOut);
    wakeup.raise();
    EXPECT_EQ(device.waitForInput(kLong, wakeup), Woken::Raised);
    EXPECT_EQ(receive(device, 5), "frame");
    // Once read, bytes that come end the wait again, part of a frame as much as a whole one.
    peer.send("fr");
    EXPECT_EQ(device.waitForInput(kLong, wakeup), Woken::Input);
    EXPECT_EQ(receive(device, 2), "fr");
    peer.send("ame");
    EXPECT_EQ(device.waitForInput(kLong, wakeup), Woken::Input);
    EXPECT_EQ(receive(device, 3), "ame");

    // The end of the connection ends the wait; a closed device waits for a raise only.
    peer.close();
    EXPECT_EQ(device.waitForInput(kLong, wakeup), Woken::Input);
    char byte = 0;
    EXPECT_EQ(device.read(&byte, 1, &line.params), 0u);
    EXPECT_FALSE(device.connected());
    EXPECT_EQ(device.waitForInput(20, wakeup), Woken::TimedOut);
}
