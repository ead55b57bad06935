#pragma once

// The tracking hardware "Fixbox": the framed binary unit on a serial port or a modem call. Before
// every action it logs in with the vehicle's four-character PIN; then it locates the unit, tracks
// it (locates again and again while the line stays up) or downloads the unit's position log,
// clearing it afterwards when the user asked so. Positions reach the host and the vehicle with the
// status byte 252 (locate, track) or 253 (history).
//
// One object serves every vehicle of the hardware, and the serial and modem threads of the host
// may run actions at once: each device has a receive buffer of its own. A unit that stays silent
// for the reply time-out ends the action with 128 and a terminal error.

#include "thdFixbox/fixbox_export.h"
#include "thdFixbox/fixbox_protocol.h"

#include "tracking_hardware/a_tracking_hardware.h"

#include <map>
#include <memory>
#include <mutex>

namespace thd_fixbox {

class FIXBOX_EXPORT TrackingHardwareFixbox : public thd::ATrackingHardware {
public:
    static const char* const m_actionIDLocate;
    static const char* const m_actionIDTrack;
    static const char* const m_actionIDDownloadHistory;
    static constexpr const wchar_t* kPinProperty = L"__PIN";
    static constexpr std::uint8_t kStatusLocated = 252;
    static constexpr std::uint8_t kStatusHistory = 253;
    static constexpr unsigned kDefaultReplyTimeout = 30000;

    TrackingHardwareFixbox();
    ~TrackingHardwareFixbox() override;

    std::wstring name() const override;
    bool supportsCOMConnection() const override;
    bool supportsModemConnection() const override;
    bool supportsTcpIpConnection() const override;
    std::list<vehicles::VehiclePropertyDefinition> hardwareVehiclePropertiesDefinitions() const override;
    bool actionPreExecute(thd::VehicleAction& action, device::ADevice& device) override;
    void actionExecute(thd::VehicleAction& action, device::ADevice& device) override;

    // Milliseconds without a byte after which a wait for the unit gives up; the poll period.
    void setReplyTimeout(unsigned milliseconds) { m_replyTimeout = milliseconds; }
    void setPollMilliseconds(unsigned milliseconds) { m_pollMilliseconds = milliseconds; }

    // The receive buffer of the device (made on first use).
    FixboxProtocol& protocol(device::ADevice& device);

protected:
    void locate(thd::VehicleAction& action, device::ADevice& device);
    void track(thd::VehicleAction& action, device::ADevice& device);
    void downloadHistory(thd::VehicleAction& action, device::ADevice& device);

private:
    enum class Wait { Found, Disconnected, TimedOut };
    // Reads until a confirmation of the command is complete (its status in status, its payload
    // copied), the line goes down or the unit stays silent for the reply time-out.
    Wait waitForConfirmation(FixboxProtocol& wire, device::ADevice& device, std::uint8_t command, ConfType& status,
                             unsigned char* payload, unsigned* payloadLength, unsigned capacity);
    // One locate: true when a position was reported.
    bool locateOnce(thd::VehicleAction& action, device::ADevice& device);
    void send(FixboxProtocol& wire, device::ADevice& device, Command command,
              const std::vector<unsigned char>& arguments = {});
    void report(thd::VehicleAction& action, const gps::GpsData& fix, std::uint8_t status, unsigned count);
    void timedOut(thd::VehicleAction& action);

    std::mutex m_protocolsMutex;
    std::map<const device::ADevice*, std::unique_ptr<FixboxProtocol>> m_protocols;
    unsigned m_replyTimeout = kDefaultReplyTimeout;
    unsigned m_pollMilliseconds = 200;
};

} // namespace thd_fixbox
