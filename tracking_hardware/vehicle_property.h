#pragma once

// Properties that vehicles may have (driver, registration number ...) and one vehicle's value of
// one of them.
// They stand beside the tracking-hardware interface, whose hardware defines properties of its own.

#include <string>

namespace vehicles {

struct VehiclePropertyDefinition {
    VehiclePropertyDefinition(const std::wstring& id_, const std::wstring& name_, const std::wstring& type_,
                              bool builtIn_, const std::string& valueMask_, const std::wstring& defaultValue_)
        : id(id_), name(name_), type(type_), builtIn(builtIn_), valueMask(valueMask_), defaultValue(defaultValue_)
    {
    }

    // Ids that begin with "__" are the system's.
    std::wstring id;
    std::wstring name;
    // "__all_vehicles", "__one_vehicle" or the name of a tracking hardware.
    std::wstring type;
    // Made by the system or by hardware: never written to the vehicles file.
    bool builtIn;
    // Empty for free text, "__BOOL" for "yes"/"no", otherwise an input mask.
    std::string valueMask;
    std::wstring defaultValue;
};

struct VehicleProperty {
    // In the manager's list, whose nodes never move; not owned.
    const VehiclePropertyDefinition* definition;
    std::wstring value;
};

} // namespace vehicles
