/*
 * Builds vehicle profiles from built-in tables or from an XML document, and writes, removes and
 * renames them there. Each file operation loads the document anew and finds its sets by their name
 * child; those that change something save the whole document again, so nothing is cached between
 * calls. defaultProfile() also serves the file reader, which takes its road classes when a set
 * lists none. Reading, writing, removing and renaming run inside guarded(), which turns exceptions
 * into a false result; listing the names does not.
 */
#include "routing/vehicles_profile.h"

#include "common/exception.h"
#include "common/log_file.h"
#include "common/number.h"
#include "common/tuple.h"
#include "common/xpath_node.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace routing {

namespace {

using beacon::XPathNode;
using velm::WNumber;

constexpr const wchar_t* kRoot = L"truck_restrictions";
constexpr const wchar_t* kSets = L"/truck_restrictions/set/";
constexpr int kRoadClassCount = 11;

// The member order is that of the braces below. The table is indexed by the numeric value of the
// vehicle type, so its rows must keep the order of that enumeration.
struct ClassDefaults {
    unsigned extraUrban, urban;
    int preference;
};

// Extra-urban speed, urban speed and preference of classes 0 to 10, per vehicle type.
constexpr ClassDefaults kClassDefaults[3][kRoadClassCount] = {
    {{130, 80, 50},
     {90, 50, 50},
     {85, 50, 50},
     {80, 50, 50},
     {60, 50, 50},
     {60, 50, 50},
     {60, 40, 50},
     {60, 40, -1},
     {40, 0, 50},
     {20, 0, 50},
     {40, 30, -1}},
    {{80, 80, 50},
     {80, 50, 50},
     {80, 50, 50},
     {80, 50, 50},
     {60, 50, -1},
     {60, 50, -1},
     {60, 40, -1},
     {60, 40, -1},
     {40, 0, 50},
     {20, 0, 50},
     {40, 30, -1}},
    {{5, 5, -1},
     {5, 5, 50},
     {5, 5, 50},
     {5, 5, 50},
     {5, 5, 50},
     {5, 5, 50},
     {5, 5, 50},
     {5, 5, 50},
     {5, 5, 50},
     {5, 5, 50},
     {5, 5, 50}},
};

// The node may come back uninitialised; sets() then finds no entries and write() starts a new
// document.
XPathNode load(const filedriver::FilePath& file)
{
    return XPathNode(file.c_str(), XPathNode::FromFile);
}

// Takes the first child of that name. No child gives nullopt, which read() replaces by a default;
// a child that is there counts even when its text is empty.
std::optional<std::wstring> childText(const XPathNode& node, const wchar_t* name)
{
    const std::vector<XPathNode> children = node.evaluate(name);
    if (children.empty())
        return std::nullopt;
    return children.front().value();
}

std::vector<XPathNode> sets(const XPathNode& document)
{
    return document.initialized() ? document.evaluate(kSets) : std::vector<XPathNode>{};
}

// The first entry of that name, or the empty node.
XPathNode entryNamed(const XPathNode& document, const std::wstring& name)
{
    for (const XPathNode& set : sets(document)) {
        // A set without a name child is unequal to every text, the empty one included. Of several
        // sets with the name the first wins.
        if (childText(set, L"name") == name)
            return set;
    }
    return XPathNode();
}

void addText(XPathNode& parent, const wchar_t* name, const std::wstring& text)
{
    parent.addChild(name).setValue(text);
}

std::wstring decimal(double value)
{
    return WNumber::toWstring(value, 5);
}

// Exactly "yes" counts; an absent child and any other spelling, such as "Yes", are false.
bool yes(const std::optional<std::wstring>& text)
{
    return text && *text == L"yes";
}

// Runs a file operation and reports what it throws, so the caller sees only true or false. What
// the operation changed before the exception is not undone.
template <class Operation> bool guarded(Operation operation)
{
    try {
        return operation();
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    return false;
}

} // namespace

VehiclesProfile::VehiclesProfile(ARouting::VehicleType type)
{
    *this = defaultProfile(type);
}

VehiclesProfile::VehiclesProfile(const filedriver::FilePath& file, const std::wstring& name)
{
    // An empty file or name reads nothing and keeps the member defaults. The result of read() is
    // dropped: a set that is not found also leaves those defaults, with an empty name.
    if (!file.empty() && !name.empty())
        read(file, name);
}

VehiclesProfile VehiclesProfile::defaultProfile(ARouting::VehicleType type)
{
    VehiclesProfile profile;
    profile.m_type = type;
    // Another type would index outside the table; such a profile keeps its type, the member
    // defaults and no road classes.
    if (type < ARouting::vtCar || type > ARouting::vtPedestrian)
        return profile;
    profile.m_optimization = type == ARouting::vtPedestrian ? ARouting::omShortestTransit : ARouting::omUndefined;
    profile.m_fuel = type == ARouting::vtCar ? ftUnleaded : type == ARouting::vtTruck ? ftDiesel : ftNotSpecified;
    if (type == ARouting::vtTruck) {
        profile.m_truckGrossWeight = 3.5;
        profile.m_truckWeightPerAxle = 3.5;
        profile.m_truckWidth = 2.5;
        profile.m_truckHeight = 4.0;
        profile.m_truckLength = 12.0;
    }
    for (int roadClass = 0; roadClass < kRoadClassCount; ++roadClass) {
        const ClassDefaults& d = kClassDefaults[type][roadClass];
        profile.m_roadClasses[static_cast<RoutingFlags::FunctionalRoadClass>(roadClass)] =
            RoadClassParameters(d.extraUrban, d.urban, true, d.preference);
    }
    return profile;
}

bool VehiclesProfile::read(ARouting::VehicleType type)
{
    *this = defaultProfile(type);
    return true;
}

const RoadClassParameters& VehiclesProfile::roadClassParameters(RoutingFlags::FunctionalRoadClass roadClass) const
{
    // Static because a reference to it is returned, so it has to outlive the call. Its speeds are
    // 1000 and its preference 50, not values of the type's table.
    static const RoadClassParameters kDefault;
    const auto it = m_roadClasses.find(roadClass);
    return it == m_roadClasses.end() ? kDefault : it->second;
}

bool VehiclesProfile::read(const filedriver::FilePath& file, const std::wstring& name)
{
    return guarded([&] {
        const XPathNode set = entryNamed(load(file), name);
        // Tested before the first assignment, so that an unknown name leaves the profile as it
        // was.
        if (!set.initialized())
            return false;
        auto text = [&](const wchar_t* child) { return childText(set, child); };
        m_name = name;
        const auto type = text(L"vehicle_type");
        // The type has to be known before the fuel and the road classes, whose fallbacks depend on
        // it.
        m_type = type ? static_cast<ARouting::VehicleType>(
                            velm::Tuple::parseValue(ARouting::VehicleTypeConverisonTable, *type))
                      : ARouting::vtCar;
        const auto limit = text(L"speed_limit");
        m_speedLimit = limit ? static_cast<unsigned>(WNumber::toUbig(*limit)) : kNoSpeedLimit;
        const auto mode = text(L"optimization");
        m_optimization = mode ? static_cast<ARouting::OptimizationMode>(
                                    velm::Tuple::parseValue(ARouting::OptimizationModeConverisonTable, *mode))
                              : ARouting::omUndefined;
        const auto fuel = text(L"fuel");
        m_fuel = fuel                          ? static_cast<FuelType>(WNumber::toInt(*fuel))
                 : m_type == ARouting::vtTruck ? ftDiesel
                 : m_type == ARouting::vtCar   ? ftUnleaded
                                               : ftNotSpecified;
        // An absent number becomes 0.0, not the type's default: a truck set without gross_weight
        // ends with 0.0, where defaultProfile() gives 3.5.
        auto number = [&](const wchar_t* child) {
            const auto value = text(child);
            return value ? WNumber::toDouble(*value) : 0.0;
        };
        m_consumptionExtraUrban = number(L"consumption_extra_urban");
        m_consumptionUrban = number(L"consumption_urban");
        m_truckGrossWeight = number(L"gross_weight");
        m_truckWeightPerAxle = number(L"weight_per_axle");
        m_truckWidth = number(L"width");
        m_truckHeight = number(L"height");
        m_truckLength = number(L"total_length");

        const std::vector<XPathNode> classes = set.evaluate(L"road_class_parameters");
        // The type's table steps in only when the set lists no class at all; a set that lists just
        // class 3 gets no table values for the others.
        if (classes.empty())
            m_roadClasses = defaultProfile(m_type).m_roadClasses;
        for (const XPathNode& entry : classes) {
            const auto id = childText(entry, L"id");
            // A missing id becomes -1 and fails the range check like a wrong number.
            const int roadClass = id ? WNumber::toInt(*id) : -1;
            // The views keep one slot per class 0 to 10: other ids would write beyond them.
            if (roadClass < 0 || roadClass >= kRoadClassCount) {
                g_log.warning(false, L"VehiclesProfile - road class id '%ls' out of range, ignored",
                              id ? id->c_str() : L"");
                continue;
            }
            // Absent fields fall back to the plain member defaults (1000, 1000, on, 50), not to
            // the vehicle type's row.
            const RoadClassParameters defaults;
            // The number is read as signed, so that a negative preference keeps its meaning.
            auto field = [&](const wchar_t* child, long long fallback) {
                const auto value = childText(entry, child);
                return value ? WNumber::toSbig(*value) : fallback;
            };
            // No element means on, while a text other than "yes" means off.
            const auto restrictions = childText(entry, L"speed_restrictions");
            // A repeated id overwrites the earlier entry, so the last one counts.
            m_roadClasses[static_cast<RoutingFlags::FunctionalRoadClass>(roadClass)] =
                RoadClassParameters(static_cast<unsigned>(field(L"speed_extra_urban", defaults.speedExtraUrban())),
                                    static_cast<unsigned>(field(L"speed_urban", defaults.speedUrban())),
                                    restrictions ? yes(restrictions) : defaults.speedRestrictions(),
                                    static_cast<int>(field(L"preference", defaults.preference())));
        }
        // An absent element opens these roads, also when the profile had them closed before.
        setTollClosed(yes(text(L"toll_closed")));
        setChargeClosed(yes(text(L"charge_closed")));
        setCongestionChargeClosed(yes(text(L"congestion_charge_closed")));
        return true;
    });
}

bool VehiclesProfile::write(const filedriver::FilePath& file, bool clamp)
{
    return guarded([&] {
        if (clamp) {
            // Pedestrians are capped at 20 and the other types at 150: a truck class with the
            // member default of 1000 goes down to 150. This happens before the file is touched, so
            // the values stay lowered even when saving fails. The profile's overall speed limit is
            // not capped.
            const unsigned cap = m_type == ARouting::vtPedestrian ? maxSpeedPedestrian() : maxSpeedCar();
            for (auto& [roadClass, parameters] : m_roadClasses) {
                parameters.setSpeedExtraUrban(std::min(parameters.speedExtraUrban(), cap));
                parameters.setSpeedUrban(std::min(parameters.speedUrban(), cap));
            }
            m_truckGrossWeight = std::min(m_truckGrossWeight, maxTruckGrossWeight());
            m_truckWeightPerAxle = std::min(m_truckWeightPerAxle, maxTruckWeightPerAxle());
            m_truckWidth = std::min(m_truckWidth, maxTruckWidth());
            m_truckHeight = std::min(m_truckHeight, maxTruckHeight());
            m_truckLength = std::min(m_truckLength, maxTruckLength());
        }
        XPathNode document = load(file);
        if (!document.initialized())
            document = XPathNode(kRoot, XPathNode::NewDocument);
        // The loop walks a list collected beforehand, so removing nodes does not disturb it. Every
        // set of the name has to go, or entryNamed() would find an old one before the new one
        // appended below.
        for (XPathNode set : sets(document)) {
            if (childText(set, L"name") == m_name)
                set.remove();
        }
        std::vector<XPathNode> roots = document.evaluate(L"/truck_restrictions");
        // A document without the expected root gets one, so that the new set lands where sets()
        // looks for it.
        XPathNode root = roots.empty() ? document.addChild(kRoot) : roots.front();
        XPathNode set = root.addChild(L"set");
        addText(set, L"name", m_name);
        addText(set, L"vehicle_type", velm::Tuple::printValue(ARouting::VehicleTypeConverisonTable, m_type));
        addText(set, L"speed_limit", WNumber::toWstring(m_speedLimit));
        addText(set, L"optimization",
                velm::Tuple::printValue(ARouting::OptimizationModeConverisonTable, m_optimization));
        addText(set, L"fuel", WNumber::toWstring(static_cast<int>(m_fuel)));
        addText(set, L"consumption_extra_urban", decimal(m_consumptionExtraUrban));
        addText(set, L"consumption_urban", decimal(m_consumptionUrban));
        addText(set, L"gross_weight", decimal(m_truckGrossWeight));
        addText(set, L"weight_per_axle", decimal(m_truckWeightPerAxle));
        addText(set, L"width", decimal(m_truckWidth));
        addText(set, L"height", decimal(m_truckHeight));
        addText(set, L"total_length", decimal(m_truckLength));
        for (const auto& [roadClass, parameters] : m_roadClasses) {
            // setRoadClassParameters() takes any class value; read() would ignore such an id, so
            // it is not stored.
            if (roadClass < 0 || roadClass >= kRoadClassCount)
                continue;
            XPathNode entry = set.addChild(L"road_class_parameters");
            addText(entry, L"id", WNumber::toWstring(static_cast<int>(roadClass)));
            addText(entry, L"speed_extra_urban", WNumber::toWstring(parameters.speedExtraUrban()));
            addText(entry, L"speed_urban", WNumber::toWstring(parameters.speedUrban()));
            addText(entry, L"speed_restrictions", WNumber::toCWstring(parameters.speedRestrictions()));
            addText(entry, L"preference", WNumber::toWstring(parameters.preference()));
        }
        addText(set, L"toll_closed", WNumber::toCWstring(tollClosed()));
        addText(set, L"charge_closed", WNumber::toCWstring(chargeClosed()));
        addText(set, L"congestion_charge_closed", WNumber::toCWstring(congestionChargeClosed()));
        return document.saveDocument(file.c_str());
    });
}

bool VehiclesProfile::remove(const filedriver::FilePath& file, const std::wstring& name)
{
    return guarded([&] {
        const XPathNode document = load(file);
        // Only the first set of that name is removed, whereas write() drops them all.
        XPathNode set = entryNamed(document, name);
        if (!set.initialized())
            return false;
        set.remove();
        document.saveDocument(file.c_str());
        return true;
    });
}

bool VehiclesProfile::rename(const filedriver::FilePath& file, const std::wstring& oldName, const std::wstring& newName)
{
    return guarded([&] {
        const XPathNode document = load(file);
        const XPathNode set = entryNamed(document, oldName);
        if (!set.initialized())
            return false;
        // The list has a first element here, because entryNamed() matched the set by its name
        // child.
        set.evaluate(L"name").front().setValue(newName);
        document.saveDocument(file.c_str());
        return true;
    });
}

// Names come in the order of the document, repeated ones included; sets without a name child are
// skipped. An exception raised while reading goes on to the caller, also through profileExists().
std::vector<std::wstring> VehiclesProfile::profilesNames(const filedriver::FilePath& file)
{
    std::vector<std::wstring> names;
    for (const XPathNode& set : sets(load(file))) {
        if (const auto name = childText(set, L"name"))
            names.push_back(*name);
    }
    return names;
}

bool VehiclesProfile::profileExists(const filedriver::FilePath& file, const std::wstring& name)
{
    const std::vector<std::wstring> names = profilesNames(file);
    return std::find(names.begin(), names.end(), name) != names.end();
}

unsigned VehiclesProfile::maxSpeed() const
{
    unsigned speed = 0;
    // Classes with a negative preference count as well. The car's default profile gives 130, from
    // class 0.
    for (const auto& [roadClass, parameters] : m_roadClasses)
        speed = std::max({speed, parameters.speedExtraUrban(), parameters.speedUrban()});
    return speed;
}

void VehiclesProfile::adjustSpeedToRange(unsigned minimum, unsigned maximum)
{
    for (auto& [roadClass, parameters] : m_roadClasses) {
        // std::clamp is undefined when the upper bound is below the lower one, so the upper is
        // raised to the minimum: with 50 and 40 every speed becomes 50. Zero speeds are raised
        // too, such as the car's default urban speed in class 8.
        parameters.setSpeedExtraUrban(std::clamp(parameters.speedExtraUrban(), minimum, std::max(minimum, maximum)));
        parameters.setSpeedUrban(std::clamp(parameters.speedUrban(), minimum, std::max(minimum, maximum)));
    }
}

} // namespace routing
