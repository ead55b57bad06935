#pragma once

// A vehicle that can be made without the vehicles file, and records of the history.

#include "tests/vhl/vhl_fixtures.h"
#include "vehicles/vehicle.h"
#include "vhl/vhl_data.h"

#include <list>
#include <string>

namespace vehicle_fixture {

class TestVehicle : public vehicles::Vehicle {
public:
    TestVehicle(std::uint32_t id, const std::wstring& root = L"",
                const std::list<vehicles::VehiclePropertyDefinition>& definitions = {})
        : Vehicle(nullptr, L"V" + std::to_wstring(id), L"/", nullptr, root, definitions, id)
    {
    }
    using Vehicle::createVhlFilesList;
};

using vhl_fixtures::record;

} // namespace vehicle_fixture
