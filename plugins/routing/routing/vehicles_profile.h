#pragma once

// A named set of vehicle parameters under which routes are computed: the vehicle type, speed
// limit, preferred criterion, fuel, truck dimensions, the closed kinds of road and the speeds and
// preference of every road class. Defaults exist per vehicle type; user profiles live in an XML
// file with the root "truck_restrictions", one "set" element per profile.

#include "routing/a_routing.h"
#include "routing/routing_flags.h"

#include "common/filedriver/file_path.h"

#include <map>
#include <string>
#include <vector>

namespace routing {

class RoadClassParameters {
public:
    RoadClassParameters() = default;
    RoadClassParameters(unsigned speedExtraUrban, unsigned speedUrban, bool speedRestrictions, int preference)
        : m_speedExtraUrban(speedExtraUrban), m_speedUrban(speedUrban), m_speedRestrictions(speedRestrictions),
          m_preference(preference)
    {
    }

    unsigned speedExtraUrban() const { return m_speedExtraUrban; }
    void setSpeedExtraUrban(unsigned speed) { m_speedExtraUrban = speed; }
    unsigned speedUrban() const { return m_speedUrban; }
    void setSpeedUrban(unsigned speed) { m_speedUrban = speed; }
    bool speedRestrictions() const { return m_speedRestrictions; }
    void setSpeedRestrictions(bool on) { m_speedRestrictions = on; }
    // 0 to 100, 50 neutral; negative: the class is not used.
    int preference() const { return m_preference; }
    void setPreference(int preference) { m_preference = preference; }

    bool operator==(const RoadClassParameters&) const = default;

private:
    unsigned m_speedExtraUrban = 1000;
    unsigned m_speedUrban = 1000;
    bool m_speedRestrictions = true;
    int m_preference = 50;
};

class VehiclesProfile {
public:
    using RoadClasses = std::map<RoutingFlags::FunctionalRoadClass, RoadClassParameters>;
    static constexpr unsigned kNoSpeedLimit = 0xFFFFFFFF;

    VehiclesProfile() = default;
    explicit VehiclesProfile(ARouting::VehicleType type);
    VehiclesProfile(const filedriver::FilePath& file, const std::wstring& name);

    static unsigned maxSpeedCar() { return 150; }
    static unsigned maxSpeedTruck() { return 150; }
    static unsigned maxSpeedPedestrian() { return 20; }
    static double maxTruckGrossWeight() { return 44.0; }
    static double maxTruckWeightPerAxle() { return 19.0; }
    static double maxTruckWidth() { return 2.6; }
    static double maxTruckHeight() { return 5.0; }
    static double maxTruckLength() { return 26.0; }

    static VehiclesProfile defaultProfile(ARouting::VehicleType type);
    // Becomes the default profile of the type, name included; always true.
    bool read(ARouting::VehicleType type);
    // False when the file holds no profile of that name; the profile is then unchanged.
    bool read(const filedriver::FilePath& file, const std::wstring& name);
    // Replaces every entry of the profile's name by one at the end of the file; with `clamp`,
    // speeds and truck values above their caps are first lowered in the profile itself.
    bool write(const filedriver::FilePath& file, bool clamp);
    static bool remove(const filedriver::FilePath& file, const std::wstring& name);
    static bool rename(const filedriver::FilePath& file, const std::wstring& oldName, const std::wstring& newName);
    static std::vector<std::wstring> profilesNames(const filedriver::FilePath& file);
    static bool profileExists(const filedriver::FilePath& file, const std::wstring& name);

    // The highest class speed, urban or extra-urban; 0 without classes.
    unsigned maxSpeed() const;
    void adjustSpeedToRange(unsigned minimum, unsigned maximum);

    const std::wstring& name() const { return m_name; }
    void setName(const std::wstring& name) { m_name = name; }
    ARouting::VehicleType type() const { return m_type; }
    void setType(ARouting::VehicleType type) { m_type = type; }
    unsigned speedLimit() const { return m_speedLimit; }
    void setSpeedLimit(unsigned limit) { m_speedLimit = limit; }
    ARouting::OptimizationMode optimization() const { return m_optimization; }
    void setOptimization(ARouting::OptimizationMode mode) { m_optimization = mode; }
    FuelType fuel() const { return m_fuel; }
    void setFuel(FuelType fuel) { m_fuel = fuel; }
    double consumptionExtraUrban() const { return m_consumptionExtraUrban; }
    void setConsumptionExtraUrban(double value) { m_consumptionExtraUrban = value; }
    double consumptionUrban() const { return m_consumptionUrban; }
    void setConsumptionUrban(double value) { m_consumptionUrban = value; }
    const RoadClasses& roadClassParameters() const { return m_roadClasses; }
    // A class the profile does not hold answers the default parameters.
    const RoadClassParameters& roadClassParameters(RoutingFlags::FunctionalRoadClass roadClass) const;
    void setRoadClassParameters(RoutingFlags::FunctionalRoadClass roadClass, const RoadClassParameters& parameters)
    {
        m_roadClasses[roadClass] = parameters;
    }
    double truckGrossWeight() const { return m_truckGrossWeight; }
    void setTruckGrossWeight(double value) { m_truckGrossWeight = value; }
    double truckWeightPerAxle() const { return m_truckWeightPerAxle; }
    void setTruckWeightPerAxle(double value) { m_truckWeightPerAxle = value; }
    double truckWidth() const { return m_truckWidth; }
    void setTruckWidth(double value) { m_truckWidth = value; }
    double truckHeight() const { return m_truckHeight; }
    void setTruckHeight(double value) { m_truckHeight = value; }
    double truckLength() const { return m_truckLength; }
    void setTruckLength(double value) { m_truckLength = value; }

    bool tollClosed() const { return m_prohibited.has(RoutingFlags::bitToll); }
    void setTollClosed(bool closed) { setBit(RoutingFlags::bitToll, closed); }
    bool chargeClosed() const { return m_prohibited.has(RoutingFlags::bitCharged); }
    void setChargeClosed(bool closed) { setBit(RoutingFlags::bitCharged, closed); }
    bool congestionChargeClosed() const { return m_prohibited.has(RoutingFlags::bitCongestionCharge); }
    void setCongestionChargeClosed(bool closed) { setBit(RoutingFlags::bitCongestionCharge, closed); }
    RoutingFlags prohibitedFlags() const { return m_prohibited; }

    bool operator==(const VehiclesProfile&) const = default;

private:
    void setBit(std::uint32_t bit, bool on)
    {
        m_prohibited.setValue(on ? m_prohibited.value() | bit : m_prohibited.value() & ~bit);
    }

    std::wstring m_name;
    ARouting::VehicleType m_type = ARouting::vtCar;
    unsigned m_speedLimit = kNoSpeedLimit;
    ARouting::OptimizationMode m_optimization = ARouting::omUndefined;
    FuelType m_fuel = ftUnleaded;
    double m_consumptionExtraUrban = 0.0;
    double m_consumptionUrban = 0.0;
    RoadClasses m_roadClasses;
    double m_truckGrossWeight = 0.0;
    double m_truckWeightPerAxle = 0.0;
    double m_truckWidth = 0.0;
    double m_truckHeight = 0.0;
    double m_truckLength = 0.0;
    RoutingFlags m_prohibited;
};

} // namespace routing
