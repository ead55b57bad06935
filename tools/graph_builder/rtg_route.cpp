// rtg-route: one route through the routing engine over a routing map made by graph_builder.
//
//   rtg-route MAP_FOLDER FROM TO [--profile car|truck|pedestrian]
//
// FROM and TO name edges as PARCEL:EDGE (or EDGE, in parcel 0); FROM is driven from its first
// node. Prints one line per joined edge (parcel, edge, direction, metres, milliseconds) and the
// totals; the engine's "Routing: ..." lines go to the log on standard error.

#include "routing/routing_provider.h"
#include "routing/vehicles_profile.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: rtg-route MAP_FOLDER FROM TO [--profile car|truck|pedestrian]\n";
    return 2;
}

bool parseEdge(const std::string& text, std::uint16_t& parcel, std::uint16_t& edge)
{
    const auto colon = text.find(':');
    char* end = nullptr;
    const unsigned long first = std::strtoul(text.c_str(), &end, 10);
    if (colon == std::string::npos) {
        parcel = 0;
        edge = static_cast<std::uint16_t>(first);
        return *end == '\0' && !text.empty() && first <= 0xFFFF;
    }
    const unsigned long second = std::strtoul(text.c_str() + colon + 1, &end, 10);
    parcel = static_cast<std::uint16_t>(first);
    edge = static_cast<std::uint16_t>(second);
    return *end == '\0' && first <= 0xFFFF && second <= 0xFFFF;
}

} // namespace

int main(int argc, char** argv)
{
    std::string positional[3];
    int count = 0;
    routing::ARouting::VehicleType type = routing::ARouting::vtCar;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--profile" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value == "car")
                type = routing::ARouting::vtCar;
            else if (value == "truck")
                type = routing::ARouting::vtTruck;
            else if (value == "pedestrian")
                type = routing::ARouting::vtPedestrian;
            else
                return usage();
        } else if (count < 3) {
            positional[count++] = arg;
        } else {
            return usage();
        }
    }
    std::uint16_t fromParcel = 0, fromEdge = 0, toParcel = 0, toEdge = 0;
    if (count != 3 || !parseEdge(positional[1], fromParcel, fromEdge) || !parseEdge(positional[2], toParcel, toEdge))
        return usage();
    constexpr std::uint16_t kMap = 0;
    const std::filesystem::path hydra = std::filesystem::path(positional[0]) / "hydra_tab.bin";
    routing::RoutingProvider provider;
    if (!std::filesystem::exists(hydra) || !provider.loadRoutingData({{kMap, hydra.wstring()}}, {}, false)) {
        std::cerr << "rtg-route: no routing map in '" << positional[0] << "'\n";
        return 1;
    }
    provider.setVehicleProfile(routing::VehiclesProfile(type));
    std::unique_ptr<std::vector<RtgIdsExInfo>> parts(provider.findRoute(
        RtgIdsEx(kMap, fromParcel, fromEdge, false), 0.0, true, RtgIds(kMap, toParcel, toEdge), 1.0));
    if (!parts || parts->empty()) {
        std::cout << "no route\n";
        return 1;
    }
    unsigned long long metres = 0, miliseconds = 0;
    for (const RtgIdsExInfo& part : *parts) {
        std::cout << part.m_plot << ':' << part.m_entity << (part.m_direction ? " backward " : " forward ")
                  << part.m_meters << " m " << part.m_miliseconds << " ms\n";
        metres += part.m_meters;
        miliseconds += part.m_miliseconds;
    }
    std::cout << parts->size() << " edges, " << metres << " m, " << miliseconds << " ms\n";
    return 0;
}
