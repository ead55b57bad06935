/*
 * Cuts the byte stream of a unit's link into frames and runs the peers that answer them.
 * FakeVtuPeer's thread waits for the derived open to give a link, then reads, records each frame,
 * calls the handler and sends its reply. m_mutex guards the received frames and the hand-over of
 * m_end, while waiting and the handler run outside it.
 */
#include "tests/tools/fake_vtu_peer.h"

#include <cerrno>
#include <cstddef>
#include <sys/socket.h>
#include <unistd.h>

bool takePeerFrame(std::string& bytes, PeerFrame& frame)
{
    for (;;) {
        const std::size_t start = bytes.find('*');
        if (start == std::string::npos) {
            bytes.clear();
            return false;
        }
        bytes.erase(0, start);
        // Four bytes are enough to read either length field, and the shortest valid frame has
        // five.
        if (bytes.size() < 4)
            return false;
        const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        const bool shortFrame = bytes[1] == 'b';
        if (!shortFrame && bytes[1] != 'g') {
            // Only the '*' is dropped, because the real start of a frame may lie among the bytes
            // right after it.
            bytes.erase(0, 1);
            continue;
        }
        const std::size_t lengthBytes = shortFrame ? 1 : 2;
        const std::size_t length = shortFrame ? at(2) : (at(2) << 8 | at(3));
        const std::size_t total = 2 + lengthBytes + length + 1;
        if (bytes.size() < total)
            return false;
        // The bytes from the length field to the checksum must add up to 0 modulo 256. For a short
        // frame with length 1 and command 5 the checksum is 0xFA, as 1 + 5 + 250 = 256. The length
        // counts the command and, in long frames, the four id bytes, hence the minimum of 1 or 5.
        unsigned sum = 0;
        for (std::size_t i = 2; i < total; ++i)
            sum += at(i);
        if (length < (shortFrame ? 1u : 5u) || (sum & 0xFF) != 0) {
            bytes.erase(0, 1);
            continue;
        }
        const std::size_t body = 2 + lengthBytes;
        frame.shortFrame = shortFrame;
        frame.command = at(body);
        // Set for each frame, since callers reuse one PeerFrame and a short frame carries no id.
        frame.requestId = 0xFFFFFFFFu;
        std::size_t payload = body + 1;
        if (!shortFrame) {
            frame.requestId =
                static_cast<std::uint32_t>(at(body + 1)) << 24 | at(body + 2) << 16 | at(body + 3) << 8 | at(body + 4);
            payload += 4;
        }
        frame.payload = bytes.substr(payload, total - 1 - payload);
        bytes.erase(0, total);
        return true;
    }
}

FakeVtuPeer::~FakeVtuPeer()
{
    finish();
}

void FakeVtuPeer::finish()
{
    m_stop = true;
    // Runs twice, from the derived destructor and again from the base one; after the first join
    // the thread is no longer joinable.
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<PeerFrame> FakeVtuPeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void FakeVtuPeer::send(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_end.ready())
        return;
    // A client that has gone must not take the test down with SIGPIPE.
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::send(m_end.fd(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // send works on sockets only; a terminal reports ENOTSOCK and is written with write.
        if (count < 0 && errno == ENOTSOCK)
            count = ::write(m_end.fd(), bytes.data() + done, bytes.size() - done);
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

void FakeVtuPeer::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shut down rather than closed, because the thread may be inside receive, which uses the
    // descriptor without the lock.
    if (m_end.ready())
        ::shutdown(m_end.fd(), SHUT_RDWR);
}

void FakeVtuPeer::start(Handler handler)
{
    m_handler = std::move(handler);
    m_thread = std::thread([this] { run(); });
}

void FakeVtuPeer::run()
{
    // Up to a minute in all, whatever the client does.
    for (int tries = 0; !m_stop && !open(); ++tries) {
        if (tries > 600)
            return;
    }
    std::string pending;
    // Counts empty reads in a row; any bytes start the count again.
    for (int idle = 0; !m_stop && idle < 600;) {
        std::string bytes;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_end.ready())
                return;
        }
        bytes = m_end.receive(1, 100);
        if (bytes.empty()) {
            ++idle;
            continue;
        }
        idle = 0;
        pending += bytes;
        PeerFrame frame;
        while (takePeerFrame(pending, frame)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Recorded before the reply goes out, so a test that has seen the reply also finds
                // the frame in received(). The lock is released before the handler, which may thus
                // call send or received itself.
                m_received.push_back(frame);
            }
            const std::string reply = m_handler(frame);
            if (!reply.empty())
                send(reply);
        }
    }
}

FakeGprsServer::FakeGprsServer(Handler handler)
{
    // Started from the derived constructor, when m_listener exists and the virtual open already
    // leads to this class.
    start(std::move(handler));
}

FakeGprsServer::~FakeGprsServer()
{
    // Shutting the link down first lets a waiting read end early, so the join in finish is short.
    close();
    finish();
}

bool FakeGprsServer::open()
{
    // Waits without the lock and for a limited time, so run can look at m_stop between tries.
    PeerEnd client = m_listener.accept(100);
    if (!client.ready())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_end = std::move(client);
    return true;
}

FakeSerialUnit::FakeSerialUnit(const std::string& path, Handler handler)
{
    // m_end is set before the thread starts and so needs no lock; open merely checks it.
    m_end = PeerEnd::terminal(path);
    start(std::move(handler));
}

FakeSerialUnit::~FakeSerialUnit()
{
    finish();
}
