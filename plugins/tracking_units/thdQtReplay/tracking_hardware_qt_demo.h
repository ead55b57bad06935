#pragma once

// The virtual tracking unit "Demo": for a vehicle of this hardware it plays the positions of an
// NMEA file (the vehicle property "NMEA file") as if the vehicle had sent them. Locate reports
// the file's last complete fix; track replays the file at the pace of its own times until the
// host disconnects the action's device. Each action opens the file afresh and closes it after.
//
// One object serves every vehicle of the hardware, and the host may run actions of several
// vehicles at once, so each action keeps its own file and reader.

#include "tracking_hardware/a_tracking_hardware.h"

#include <QObject>

#include <map>
#include <memory>
#include <mutex>

namespace device {
class FileDevice;
}
namespace protocol {
class ProtocolNmea;
}

namespace thdqt_demo {

class __attribute__((visibility("default"))) TrackingHardwareQtDemo : public QObject, public thd::ATrackingHardware {
    Q_OBJECT

public:
    // The property that names a vehicle's file.
    static constexpr const wchar_t* kNmeaFileProperty = L"__NMEA_FILE";
    // The pacing sleeps in slices of this length, so a stop takes effect within one.
    static constexpr unsigned kSliceMilliseconds = 250;

    TrackingHardwareQtDemo();
    ~TrackingHardwareQtDemo() override;

    // The stored name, the same in every language: vehicles keep it as their hardware.
    std::wstring name() const override;
    bool isVirtualHardware() const override;
    std::list<vehicles::VehiclePropertyDefinition> hardwareVehiclePropertiesDefinitions() const override;
    bool actionPreExecute(thd::VehicleAction& action, device::ADevice& device) override;
    void actionExecute(thd::VehicleAction& action, device::ADevice& device) override;
    void actionPostExecute(thd::VehicleAction& action, device::ADevice& device) override;

protected:
    void locate(thd::VehicleAction& action, device::ADevice& device);
    void track(thd::VehicleAction& action, device::ADevice& device);

private:
    struct Replay {
        std::unique_ptr<device::FileDevice> file;
        std::unique_ptr<protocol::ProtocolNmea> reader;
        ~Replay();
        // The next fix of the file: one sentence, or with mostRecent all of one read merged.
        bool next(gps::GpsData& fix, bool mostRecent);
    };
    // The open file of the action; null when it has none.
    Replay* replay(const thd::VehicleAction& action);
    void report(thd::VehicleAction& action, const gps::GpsData& fix, unsigned count);

    std::mutex m_replaysMutex;
    std::map<const thd::VehicleAction*, std::unique_ptr<Replay>> m_replays;
};

} // namespace thdqt_demo
