#pragma once

// What the tests of the built-in unit's hardware share: a vehicle with a unit serial number, an
// action on it, and the hardware's reports collected.

#include "tests/support/test_support.h"
#include "tests/thd_velm/frame_bytes.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "thd_velm/tracking_hardware_velm.h"
#include "thd_velm/tracking_hardware_velm_settings.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace velm_fixture {

// Polls without pauses and keeps waits short, so that a missing reply ends a test quickly.
inline thd_velm::VtuTimings quick()
{
    thd_velm::VtuTimings t;
    t.gprsPollMs = 1;
    t.confirmationPollMs = 1;
    t.serialReplyPollMs = 1;
    t.gprsReplyLimitMs = 2000;
    t.serialReplyLimitMs = 3000;
    t.greetingPollMs = 10;
    t.greetingSettleMs = 0;
    t.positionsPauseMs = 0;
    t.historyPauseMs = 0;
    t.confirmationLimitSeconds = 2;
    return t;
}

// A position record of 19 bytes: 2024-05-31 at the given second of the day; an invalid one has
// no valid coordinate.
inline std::string positionRecord(bool valid, unsigned second = 43200)
{
    return bytes({24, 5, 31, int(second >> 16 & 0xFF), int(second >> 8 & 0xFF), int(second & 0xFF), 0x02, 0xFA, 0xF0,
                  0x80, 0x00, 0xC3, 0x50, 0x00, 40, valid ? 0x3F : 0x03, 0, 0, 100});
}

struct Reports {
    struct Line {
        std::wstring text;
        bool rewrite;
    };
    std::vector<Line> terminal;
    std::vector<std::wstring> errors;
    std::vector<std::pair<std::wstring, bool>> messages;
    std::vector<unsigned> positionCounts;
    std::vector<std::wstring> questions;
    bool answer = true;

    void attach(thd::ATrackingHardware& hw)
    {
        hw.setConnectionTerminalMessageFn(
            [](const thd::VehicleAction&, const std::wstring& t, bool r, void* c) {
                static_cast<Reports*>(c)->terminal.push_back({t, r});
            },
            this);
        hw.setConnectionTerminalErrorFn([](const thd::VehicleAction&, const std::wstring& t,
                                           void* c) { static_cast<Reports*>(c)->errors.push_back(t); },
                                        this);
        hw.setMessageFn(
            [](const std::wstring& t, bool w, void* c) {
                static_cast<Reports*>(c)->messages.push_back({t, w});
            },
            this);
        hw.setNewVhlDataFn([](vehicles::Vehicle&, const vhl::VhlData&, unsigned count, bool,
                              void* c) { static_cast<Reports*>(c)->positionCounts.push_back(count); },
                           this);
        hw.setQuestionUserFn(
            [](const std::wstring& q, bool, void* c) {
                auto* r = static_cast<Reports*>(c);
                r->questions.push_back(q);
                return r->answer;
            },
            this);
    }
};

// A vehicle driven by the hardware, with its unit's serial number and settings.
struct UnitVehicle {
    explicit UnitVehicle(thd_velm::TrackingHardwareVelm& hw, const std::wstring& unitId = L"12-345-67890-abcd")
        : definitions(hw.hardwareVehiclePropertiesDefinitions()), vehicle(1, (dir.path() / "").wstring(), definitions)
    {
        vehicle.propertySetValue(L"__UNIT_ID", unitId);
        vehicle.setHardwareSettings(hw.createHardwareSettings());
    }
    // A run of the hardware's action with that id, on this vehicle.
    std::unique_ptr<thd::VehicleAction> action(const thd_velm::TrackingHardwareVelm& hw, const std::string& id,
                                               device::DeviceType type, std::uint64_t ubig = 0, std::uint32_t uint = 0,
                                               const std::string& text = "")
    {
        const thd::TrackingHardwareActionDefinition* def = hw.actionDefinition(id);
        thd::TrackingHardwareActionDefinition unknown(id, L"", false, true, false, false, false, {}, {});
        thd::TrackingHardwareAction run(def ? *def : unknown, thd::TrackingHardwareAction::uniqueId(), ubig, uint,
                                        text);
        auto made = std::make_unique<thd::VehicleAction>(run, vehicle, type, false);
        made->setStatus(thd::actionExecuting);
        return made;
    }
    // The unit's settings as the vehicle holds them.
    thd_velm::TrackingHardwareVelmSettings& settings()
    {
        return dynamic_cast<thd_velm::TrackingHardwareVelmSettings&>(*vehicle.hardwareSettings());
    }
    orbisk::test::TempDir dir;
    // The vehicle's properties point into the list.
    std::list<vehicles::VehiclePropertyDefinition> definitions;
    vehicle_fixture::TestVehicle vehicle;
};

} // namespace velm_fixture
