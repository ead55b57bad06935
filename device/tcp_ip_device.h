#pragma once

// A TCP/IP connection. As a client it connects to a host and port within a time limit of its
// own; as a server it listens on a port and takes one client at a time as its connection. Reads
// never wait; a connection the peer closed is noticed by connected() and by reads, once the bytes
// it sent before closing have been read. With a disconnect timeout set, every received byte
// refreshes the last-read time, and a read that finds nothing (or clientConnected) drops a
// connection that has been quiet for longer, with reason DisconnectTimeout.

#include "device/a_tcp_ip_device.h"
#include "device/stream_socket.h"

#include <atomic>

namespace device {

class ROVENNA_EXPORT TcpIpDevice : public ATcpIpDevice {
public:
    static constexpr unsigned kDefaultConnectTimeout = 30000;

    TcpIpDevice();
    ~TcpIpDevice() override;

    bool connect(DeviceIoParams* params) override;
    bool connected() override;
    using ADevice::disconnect;
    // Also stops a connection attempt under way in another thread.
    void disconnect() override;
    using ADevice::read;
    unsigned read(char* buffer, unsigned size, DeviceIoParams* params) override;
    using ADevice::write;
    unsigned write(const char* data, unsigned length, DeviceIoParams* params) override;
    Wakeup::Woken waitForInput(unsigned milliseconds, Wakeup& wakeup) override;
    bool stalled(unsigned since, unsigned limit) override;

    bool startListening(unsigned port, const std::string& address) override;
    bool listening() const override;
    void stopListening() override;
    bool waitForClient(unsigned milliseconds) override;
    bool clientConnected() override;
    void refuseWaitingClients() override;

    // Milliseconds a connection attempt may take.
    void setConnectTimeout(unsigned milliseconds);

private:
    void closeConnection();
    void dropIfIdle();
    // Records what a raw write of the connection placed, for stalled.
    void wrote(std::size_t sent);

    StreamSocket m_connection;
    StreamSocket m_listener;
    std::atomic<bool> m_stopConnecting{false};
    // A wait returned for bytes that no read has taken since.
    bool m_inputAnnounced = false;
    unsigned m_connectTimeout = kDefaultConnectTimeout;
    // What the writes of the connection saw, read by stalled without the device lock: since when
    // the writes have placed nothing; since when bytes written have had no received byte in
    // answer, and when the last bytes were written.
    std::atomic<bool> m_writeBlocked{false};
    std::atomic<unsigned> m_blockedSince{0};
    std::atomic<bool> m_answerOwed{false};
    std::atomic<unsigned> m_owedSince{0};
    std::atomic<unsigned> m_lastWrite{0};
};

} // namespace device
