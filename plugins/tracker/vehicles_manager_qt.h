#pragma once

// The tracker's vehicles tree: the tracking core's manager, making every vehicle it reads or
// adds as a tracker::VehicleQt of the subsystem.

#include "vehicles/vehicles_manager.h"

namespace tracker {

class TrackerSubsystem;

class VehiclesManagerQt : public vehicles::VehiclesManager {
public:
    VehiclesManagerQt(const std::wstring& defaultVehiclesFile, const std::wstring& vehiclesFile,
                      const std::wstring& historyRoot, TrackerSubsystem& subsystem, bool readUserFile = true);
    ~VehiclesManagerQt() override;

    vehicles::Vehicle* createVehicle(vehicles::VehiclesGroup* group, const std::wstring& name,
                                     const std::wstring& groupName, beacon::Doc* doc,
                                     const std::wstring& vhlFilesRootPath,
                                     const std::list<vehicles::VehiclePropertyDefinition>& definitions,
                                     std::uint32_t id) const override;

private:
    TrackerSubsystem& m_subsystem;
};

} // namespace tracker
