#pragma once

// The built-in tracking unit as a tracking hardware. A unit is reached either directly, over a
// serial port or a modem call, where every action is one synchronous exchange in actionExecute,
// or through the GPRS server over TCP/IP: the program logs in once per connection, registers each
// action's unit, and the actions advance side by side in readAndProcessData as the server relays
// the unit's replies.

#include "common/rovenna_export.h"
#include "common/mutex.h"
#include "common/version.h"
#include "thd_velm/vtu_protocol.h"
#include "tracking_hardware/a_tracking_hardware.h"

#include <cstdint>
#include <string>

namespace thd_velm {

class ROVENNA_EXPORT TrackingHardwareVelm : public thd::ATrackingHardware {
public:
    explicit TrackingHardwareVelm(const VtuTimings& timings = VtuTimings());
    TrackingHardwareVelm(const TrackingHardwareVelm& other);
    TrackingHardwareVelm& operator=(const TrackingHardwareVelm&) = delete;
    ~TrackingHardwareVelm() override;

    static std::string actionIdLocate() { return m_actionIdLocate; }
    static std::string actionIdTrack() { return m_actionIdTrack; }
    static std::string actionIdDownloadHistory() { return m_actionIdDownloadHistory; }
    static std::string actionIdDownloadHistoryFrom() { return m_actionIdDownloadHistoryFrom; }
    static std::string actionIdActivateOutput() { return m_actionIdActivateOutput; }
    static std::string actionIdDeactivateOutput() { return m_actionIdDeactivateOutput; }
    static std::string actionIdUnitSettingsFetch() { return m_actionIdUnitSettingsFetch; }
    static std::string actionIdUnitSettingsSend() { return m_actionIdUnitSettingsSend; }
    static std::string actionIdRemoteCommand() { return m_actionIdRemoteCommand; }

    std::wstring name() const override;
    thd::ATrackingHardwareSettings* createHardwareSettings() const override;
    bool isVirtualHardware() const override;
    bool supportsCOMConnection() const override;
    bool supportsModemConnection() const override;
    bool supportsTcpIpConnection() const override;
    std::list<vehicles::VehiclePropertyDefinition> hardwareVehiclePropertiesDefinitions() const override;
    bool devicePostConnect(device::ADevice& device, device::ADevice::DeviceIoParams* params) override;
    void deviceStayOnline(device::ADevice& device) override;
    bool actionPreExecute(thd::VehicleAction& action, device::ADevice& device) override;
    void actionExecute(thd::VehicleAction& action, device::ADevice& device) override;
    bool readAndProcessData(device::ADevice& device, const thd::VehicleActions& executing) override;

    velm::Version softwareVersion() const;
    void setSoftwareVersion(const velm::Version& version);
    velm::Version serverVersion() const;
    unsigned lastNewsId() const;
    void setLastNewsId(unsigned id);

protected:
    // Ok: true and silent. Otherwise the text (timeout, disconnection, or the message) goes to the
    // action's terminal as an error, or without an action to the user as a warning; the action
    // ends with 128, 129 or 132. False.
    bool handleCommunicationResult(CommunicationStatus status, const std::wstring& message, thd::VehicleAction* action);

private:
    static const std::string m_actionIdLocate;
    static const std::string m_actionIdTrack;
    static const std::string m_actionIdDownloadHistory;
    static const std::string m_actionIdDownloadHistoryFrom;
    static const std::string m_actionIdActivateOutput;
    static const std::string m_actionIdDeactivateOutput;
    static const std::string m_actionIdUnitSettingsFetch;
    static const std::string m_actionIdUnitSettingsSend;
    static const std::string m_actionIdRemoteCommand;

    bool gprsPostConnect(device::ADevice& device, device::ADevice::DeviceIoParams* params);
    bool serialPostConnect(device::ADevice& device);
    void gprsStopRequests(device::ADevice& device, const thd::VehicleActions& executing);
    void gprsFrame(device::ADevice& device, thd::VehicleAction& action, std::uint8_t command,
                   const std::uint8_t* payload, std::size_t length);
    void gprsSendRequest(device::ADevice& device, thd::VehicleAction& action);
    // False when the handler rejects the reply.
    bool gprsHandleReply(device::ADevice& device, thd::VehicleAction& action, std::uint8_t command,
                         const std::uint8_t* payload, std::size_t length);
    CommunicationStatus gprsSend(device::ADevice& device, const thd::VehicleAction& action, std::uint8_t command,
                                 const std::uint8_t* data = nullptr, std::size_t length = 0);

    CommunicationStatus serialPositions(thd::VehicleAction& action, device::ADevice& device, unsigned limit);
    CommunicationStatus serialHistory(thd::VehicleAction& action, device::ADevice& device);
    CommunicationStatus serialSettingsFetch(thd::VehicleAction& action, device::ADevice& device);
    CommunicationStatus serialSettingsSend(thd::VehicleAction& action, device::ADevice& device);

    mutable synchronisation::Mutex m_mutex;
    velm::Version m_softwareVersion;
    velm::Version m_serverVersion;
    unsigned m_lastNewsId = 0;
    VtuTimings m_timings;
    VtuProtocol m_vtuProtocol;
    GprsProtocol m_gprsProtocol;
};

} // namespace thd_velm
