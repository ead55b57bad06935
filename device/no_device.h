#pragma once

// A device that only pretends to be connected: connect and disconnect switch a flag, and nothing
// is ever read or written. It stands in where a channel needs no line.

#include "device/a_tcp_ip_device.h"

namespace device {

class ROVENNA_EXPORT NoDevice : public ATcpIpDevice {
public:
    NoDevice();
    ~NoDevice() override;

    DeviceType type() const override { return DeviceTypeNone; }
    bool connect(DeviceIoParams* params) override;
    bool connected() override;
    using ADevice::disconnect;
    void disconnect() override;
    using ADevice::read;
    unsigned read(char* buffer, unsigned size, DeviceIoParams* params) override;
    using ADevice::write;
    unsigned write(const char* data, unsigned length, DeviceIoParams* params) override;

    bool startListening(unsigned port, const std::string& address) override;
    bool listening() const override;
    void stopListening() override;
    bool waitForClient(unsigned milliseconds) override;
    bool clientConnected() override;
    void refuseWaitingClients() override;

private:
    bool m_connected = false;
};

} // namespace device
