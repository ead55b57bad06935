#pragma once

// A tracking hardware for the tracker's tests, header only so that the test programs and the
// test plug-in library that hands it out share it: it lets a test fire each host callback, and
// runs actions by their name, keeping a journal of what the communication thread asked of it:
//   "locate"           finishes at once with success;
//   "track"            keeps running until it is asked to stop (it then ends cancelled);
//   "download_history" stores the positions of userDataUint (count) into the vehicle and ends;
//   "remote_command"   persistent: keeps running like track;
//   "refuse"           is refused before it runs.
// A full one defines the vehicle property "__SERIAL". Tests reach a loaded one by static_cast
// from its interface.

#include "tracking_hardware/a_tracking_hardware.h"
#include "vehicles/vehicle.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace tracker_test {

class FakeHardware : public thd::ATrackingHardware {
public:
    // A small one offers locate and track only.
    explicit FakeHardware(std::wstring name = L"Fake", bool small = false) : m_name(std::move(name))
    {
        const velm::Version any;
        using Definition = thd::TrackingHardwareActionDefinition;
        m_actionsDefinitions = {
            Definition("locate", L"Locate", false, true, false, true, false, any, any),
            Definition("track", L"Track", false, true, false, true, false, any, any),
        };
        if (small)
            return;
        m_actionsDefinitions.insert(m_actionsDefinitions.end(), {
            Definition(Definition::kSeparator, L"", false, true, false, false, false, any, any),
            Definition("download_history", L"Download history", false, true, true, true, false, any, any),
            Definition("remote_command", L"Remote command", false, false, false, false, true, any, any),
            Definition("refuse", L"Refuse", false, true, false, false, false, any, any),
            Definition("lock_unit", L"Lock unit", true, true, false, false, false, any, any),
        });
    }

    std::wstring name() const override { return m_name; }
    // A full one keeps a serial number for each vehicle.
    std::list<vehicles::VehiclePropertyDefinition> hardwareVehiclePropertiesDefinitions() const override
    {
        if (m_actionsDefinitions.size() <= 2)
            return {};
        return {vehicles::VehiclePropertyDefinition(L"__SERIAL", L"Serial", m_name, true, "", L"")};
    }
    bool supportsCOMConnection() const override { return m_lines; }
    bool supportsModemConnection() const override { return m_lines; }
    bool supportsTcpIpConnection() const override { return m_lines; }

    bool devicePostConnect(device::ADevice&, device::ADevice::DeviceIoParams*) override
    {
        note("open");
        return m_acceptConnections;
    }
    bool actionPreExecute(thd::VehicleAction& action, device::ADevice&) override
    {
        if (action.name() != "refuse")
            return true;
        action.setStatus(thd::actionFailed);
        return false;
    }
    void actionExecute(thd::VehicleAction& action, device::ADevice& device) override
    {
        if (action.name() == "remote_command") {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastCommand = action.userDataString();
        }
        note("run " + action.name() + " " + std::to_string(action.executionStartTime().date().value()) + ":" +
             std::to_string(action.executionStartTime().time().value()) + (device.connected() ? "" : " offline"));
        if (action.name() == "locate") {
            action.setStatus(thd::actionFinished);
        } else if (action.name() == "download_history") {
            for (std::uint32_t i = 0; i < action.userDataUint(); ++i)
                action.vehicle().newVhlData(record(i));
            action.setStatus(thd::actionFinished);
        }
    }
    void actionPostExecute(thd::VehicleAction& action, device::ADevice&) override
    {
        note("end " + action.name() + " " + std::to_string(action.status()));
    }
    bool readAndProcessData(device::ADevice& device, const thd::VehicleActions& executing) override
    {
        bool processed = false;
        for (unsigned i = 0; thd::VehicleAction* action = executing.action(i); ++i) {
            if (action->status() == thd::actionStopRequested) {
                // A stop request of the size the test asks for, written whole within 5 s or not at
                // all, as the built-in unit writes its frames.
                if (m_stopBytes > 0) {
                    const std::string request(m_stopBytes, '*');
                    note(device.writeAll(request.data(), static_cast<unsigned>(request.size()), 5000, nullptr)
                             ? "stop sent"
                             : "stop not taken");
                }
                action->setStatus(thd::actionCancelled);
                processed = true;
            }
        }
        return processed;
    }
    bool actionsPrepare(std::vector<thd::VehicleAction*> actions) override
    {
        note("prepare " + std::to_string(actions.size()));
        return m_acceptBatches;
    }
    const thd::TrackingHardwareActionDefinition* actionFinalize(thd::VehicleAction& action) override
    {
        // A locate asked with 7 is followed by a track.
        return action.name() == "locate" && action.userDataUint() == 7 ? actionDefinition("track")->createCopy()
                                                                         : nullptr;
    }

    std::vector<std::string> journal() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_journal;
    }
    std::string lastCommand() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastCommand;
    }
    // A valid position of 1 March 2024, the index-th second after 08:00:00.
    static vhl::VhlData record(unsigned index)
    {
        vhl::VhlData data;
        data.setCoordinate(TmPoint<int>(26700000 + static_cast<int>(index) * 10, 157460000));
        data.setDate(velm::Date(2024, 3, 1));
        data.setTime(velm::Time(8, 0, index % 60));
        data.setSpeed(30);
        data.setStatus(0);
        return data;
    }

    // Whether the hardware needs a line at all, takes connections and prepared batches.
    bool m_lines = true;
    std::atomic<bool> m_acceptConnections{true};
    bool m_acceptBatches = true;
    // The bytes of a stop request (none: stops are not written).
    std::size_t m_stopBytes = 0;

    // The host callbacks, for the tests to fire.
    using thd::ATrackingHardware::actionStatusAdditionalInfoChanged;
    using thd::ATrackingHardware::connectionTerminalError;
    using thd::ATrackingHardware::connectionTerminalMessage;
    using thd::ATrackingHardware::message;
    using thd::ATrackingHardware::newVhlData;
    using thd::ATrackingHardware::questionUser;

private:
    void note(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_journal.push_back(line);
    }

    std::wstring m_name;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_journal;
    std::string m_lastCommand;
};

} // namespace tracker_test
