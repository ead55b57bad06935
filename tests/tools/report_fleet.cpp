/*
 * Builds the recorded history of three vehicles from a fixed table of trips. Each trip is routed
 * between two named streets by the road network, driven from its start time in UTC, and its
 * records are appended to the entry of its vehicle. An unknown street or a pair without a joining
 * path ends the whole build with the exception that route throws.
 */
#include "tests/tools/report_fleet.h"

namespace vhl_history {

namespace {

// vehicle is a position in the fleet list, not an id: 0 stands for the vehicle with id 1. day is a
// day of June 2025, and hour and minute are local time.
struct Trip {
    std::size_t vehicle;
    unsigned day;
    unsigned hour;
    unsigned minute;
    const char* from;
    const char* to;
    DriveStyle style = {};
};

DriveStyle loaded()
{
    DriveStyle style;
    style.input2 = 1;
    return style;
}

DriveStyle patchySpeed()
{
    DriveStyle style;
    style.unmeasuredSpeedEvery = 7;
    return style;
}

} // namespace

std::vector<FleetVehicle> monacoFleet(const RoadNetwork& roads)
{
    std::vector<FleetVehicle> fleet = {{1, L"Van 1", L"Marie Dubois", L"MC-4711", {}},
                                       {2, L"Truck 2", L"Luca Rossi", L"MC-0815", {}},
                                       {3, L"Car 3", L"", L"", {}}};
    // Keep the trips of one vehicle in time order, because their records are appended without
    // sorting. Each trip starts on the street where that vehicle's previous one ended, so the two
    // routes meet at the same node.
    const Trip trips[] = {
        {0, 4, 7, 55, "Avenue des Papalins", "Boulevard Albert 1er"},
        {0, 4, 8, 30, "Boulevard Albert 1er", "Avenue Princesse Grace"},
        {0, 4, 10, 5, "Avenue Princesse Grace", "Avenue des Citronniers"},
        {0, 4, 10, 21, "Avenue des Citronniers", "Avenue de la Costa"},
        {0, 4, 12, 30, "Avenue de la Costa", "Boulevard du Jardin Exotique", loaded()},
        {0, 4, 14, 10, "Boulevard du Jardin Exotique", "Rue Grimaldi", loaded()},
        {0, 4, 16, 40, "Rue Grimaldi", "Avenue des Papalins"},
        {0, 4, 23, 57, "Avenue des Papalins", "Boulevard du Larvotto"},
        {0, 5, 9, 0, "Boulevard du Larvotto", "Avenue de Monte-Carlo", loaded()},
        {0, 5, 11, 15, "Avenue de Monte-Carlo", "Boulevard de Belgique"},
        {0, 5, 15, 20, "Boulevard de Belgique", "Avenue des Papalins"},
        {1, 4, 6, 40, "Quai Albert 1er", "Boulevard Charles III"},
        {1, 4, 7, 30, "Boulevard Charles III", "Boulevard du Larvotto", patchySpeed()},
        {1, 4, 9, 50, "Boulevard du Larvotto", "Boulevard Rainier III"},
        {1, 4, 13, 5, "Boulevard Rainier III", "Quai Albert 1er"},
        {1, 5, 7, 10, "Quai Albert 1er", "Avenue d'Ostende"},
        {1, 5, 8, 45, "Avenue d'Ostende", "Boulevard du Larvotto"},
        {1, 5, 17, 30, "Boulevard du Larvotto", "Quai Albert 1er"},
        {2, 6, 9, 15, "Avenue Saint-Martin", "Place du Casino"},
        {2, 6, 9, 50, "Place du Casino", "Avenue Saint-Martin"},
    };
    for (const Trip& trip : trips) {
        const velm::DateTime local(velm::Date(2025, 6, trip.day), velm::Time(trip.hour, trip.minute, 0));
        // Adding the negative offset turns local time into UTC: the trip at 7:55 starts at 5:55
        // UTC.
        const std::vector<vhl::VhlData> records =
            drive(roads.route(trip.from, trip.to), local + (-kFleetUtcOffsetSeconds), trip.style);
        auto& all = fleet[trip.vehicle].records;
        all.insert(all.end(), records.begin(), records.end());
    }
    return fleet;
}

} // namespace vhl_history
