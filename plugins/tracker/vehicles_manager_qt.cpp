/*
 * Makes the vehicles of a tree as VehicleQt objects bound to one tracker subsystem, through an
 * override of the base manager's creation hook.
 */
#include "plugins/tracker/vehicles_manager_qt.h"

#include "plugins/tracker/vehicle_qt.h"

namespace tracker {

// The subsystem is held by reference and must outlive the manager. It is bound only after the base
// constructor has run, and calls to createVehicle made during that constructor would not reach
// this override.
VehiclesManagerQt::VehiclesManagerQt(const std::wstring& defaultVehiclesFile, const std::wstring& vehiclesFile,
                                     const std::wstring& historyRoot, TrackerSubsystem& subsystem, bool readUserFile)
    : vehicles::VehiclesManager(defaultVehiclesFile, vehiclesFile, historyRoot, readUserFile), m_subsystem(subsystem)
{
}

VehiclesManagerQt::~VehiclesManagerQt() = default;

vehicles::Vehicle* VehiclesManagerQt::createVehicle(vehicles::VehiclesGroup* group, const std::wstring& name,
                                                    const std::wstring& groupName, beacon::Doc* doc,
                                                    const std::wstring& vhlFilesRootPath,
                                                    const std::list<vehicles::VehiclePropertyDefinition>& definitions,
                                                    std::uint32_t id) const
{
    // Passes the arguments on unchanged, adding only the subsystem.
    return new VehicleQt(m_subsystem, group, name, groupName, doc, vhlFilesRootPath, definitions, id);
}

} // namespace tracker
