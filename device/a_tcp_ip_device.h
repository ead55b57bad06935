#pragma once

// A TCP/IP connection, as a client or as a server that accepts one client at a time.
// It also holds the scrambler that turns GPRS-server passwords into the bytes that are stored
// and sent: a table (9 bytes unless configured) combined by exclusive or, repeated over the text.

#include "device/a_device.h"

#include <string>
#include <vector>

namespace device {

struct ROVENNA_EXPORT TcpIpIoParams : ADevice::DeviceIoParams {
    // A dotted IPv4 address or a host name.
    std::string hostName;
    std::uint16_t port = 0;
    // The login of the GPRS server reads these; the device itself uses host and port only.
    std::string userName;
    std::vector<unsigned char> password;
};

class ROVENNA_EXPORT ATcpIpDevice : public ADevice {
public:
    // Why connect failed, left in the parameters' result (0 when connected).
    enum TcpIpResult : std::uint32_t {
        TcpIpConnected = 0,
        TcpIpWrongParameters = 3000, // not TCP/IP parameters
        TcpIpHostUnknown = 3001,     // the host name cannot be resolved
        TcpIpFailed = 3002,          // the peer refused or could not be reached
        TcpIpTimedOut = 3003,        // no answer within the connect time limit
        TcpIpStopped = 3004,         // a disconnect stopped the attempt
    };

    using ADevice::ADevice;

    DeviceType type() const override { return DeviceTypeTcpIp; }

    // address: "any" for all interfaces, else the dotted address of one interface.
    virtual bool startListening(unsigned port, const std::string& address) = 0;
    virtual bool listening() const = 0;
    virtual void stopListening() = 0;
    virtual bool waitForClient(unsigned milliseconds) = 0;
    virtual bool clientConnected() = 0;
    virtual void refuseWaitingClients() = 0;

    static std::vector<unsigned char> scramble(const std::string& text);
    static std::string unscramble(const std::vector<unsigned char>& bytes);
    // The scrambler's table is a setting of the installation, as the server must hold the same
    // one; it starts as the table servers have always held. An empty table is refused.
    static bool setScrambleKey(const std::vector<unsigned char>& key);
    static std::vector<unsigned char> scrambleKey();
};

} // namespace device
