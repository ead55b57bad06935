#pragma once

// A data call through a modem on a serial port, dialled with AT commands. connect checks that the
// modem answers, dials and waits for the outcome, which it leaves as a result code in the
// parameters (AModemDevice). Another thread stops a dial under way with disconnect: the dialling
// connect notices it within a tenth of a second, stops the modem and returns with code 1, and the
// disconnect then closes the line. A call that the far end ends leaves the device connected until
// disconnect; reads and writes return 0 from then on, and the disconnect timeout closes it.

#include "device/a_modem_device.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace device {

class SerialLine;

class ROVENNA_EXPORT ModemDevice : public AModemDevice {
public:
    static constexpr unsigned kDefaultDialTimeout = 120000;

    ModemDevice();
    ~ModemDevice() override;

    // The serial ports a modem can be attached to.
    std::vector<std::wstring> modems() const override;

    bool connect(DeviceIoParams* params) override;
    bool connected() override;
    using ADevice::disconnect;
    // Hangs up and closes the line; a second disconnect while one is under way returns at once.
    void disconnect() override;
    using ADevice::read;
    unsigned read(char* buffer, unsigned size, DeviceIoParams* params) override;
    using ADevice::write;
    unsigned write(const char* data, unsigned length, DeviceIoParams* params) override;

    // Milliseconds a dial may take before it counts as failed.
    void setDialTimeout(unsigned milliseconds);

private:
    std::uint32_t dial(const ModemIoParams& params);
    // Sends a command and waits for OK; a stoppable wait ends when a disconnect is asked for.
    bool command(std::string_view text, unsigned timeout, bool stoppable);
    std::optional<std::string> nextLine(unsigned timeout, bool stoppable);
    std::optional<std::string> takeLine();
    void send(std::string_view text);
    bool callEnded();
    void hangUp();
    void closeLine();

    std::unique_ptr<SerialLine> m_line;
    bool m_callUp = false;
    bool m_callEnded = false;
    bool m_watchCarrier = false;
    // Answers not yet read as lines; after CONNECT, the first data of the call.
    std::string m_received;
    std::chrono::steady_clock::time_point m_lastSent;
    unsigned m_dialTimeout = kDefaultDialTimeout;
    std::atomic<bool> m_disconnecting{false};
};

} // namespace device
