// Whole route requests over a routing map one of whose files is arbitrary bytes: the first input
// byte chooses the file (graph, truck file, parcel counts, tie points, transit graph, basic-to-
// transit map) and the vehicle, the rest replaces it. The map around it is whole: a grid of
// streets with a major road through it, written here once. The engine must check the files,
// route several pairs in a plain and a two-level mode and answer, or name the damaged file;
// nothing may crash, hang or read outside a file.

#include "fuzz/tie/fuzz_input.h"

#include "graph_writer.h"
#include "map_files.h"
#include "routing/routing_flags.h"
#include "routing/routing_provider.h"
#include "routing/vehicles_profile.h"
#include "transit_level.h"

#include "common/unicode.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using routing::RoutingFlags;

constexpr const char* kFiles[] = {"graph.bin", "graph_truck.bin", "hydra_tab.bin",
                                  "maptie.bin", "transit.bin",     "bas2tra.bin"};
constexpr unsigned kSide = 6;

std::uint32_t flagsOf(unsigned roadClass, unsigned direction)
{
    RoutingFlags flags(RoutingFlags::speedIndexOf(roadClass, 7, false) << RoutingFlags::kSpeedIndexShift);
    flags.setDirectionCode(direction);
    return flags.value();
}

// The whole map's files, written once into the scratch folder; each input rewrites one of them
// and puts it back afterwards.
struct Map {
    std::string folder;
    std::string files[6];

    Map() : folder(orbisk::fuzz::scratchFolder("fuzz_route"))
    {
        graph_builder::GraphFile graph;
        std::vector<std::uint64_t> firsts, lasts;
        std::vector<routing::TruckRestrictions::Entry> truck;
        for (unsigned y = 0; y < kSide; ++y) {
            for (unsigned x = 0; x < kSide; ++x) {
                const std::uint64_t node = y * kSide + x;
                if (x + 1 < kSide) {
                    const unsigned roadClass = y == 2 ? RoutingFlags::frcOtherMajorRoad : RoutingFlags::frcLocalRoad;
                    graph.records.push_back({800, flagsOf(roadClass, RoutingFlags::dcBoth), 0, 0});
                    firsts.push_back(node);
                    lasts.push_back(node + 1);
                }
                if (y + 1 < kSide) {
                    const bool oneWay = x == 3;
                    std::uint32_t flags = flagsOf(RoutingFlags::frcLocalRoad, oneWay ? RoutingFlags::dcForward
                                                                                    : RoutingFlags::dcBoth);
                    if (x == 1) {
                        flags |= RoutingFlags::bitTruckRecord;
                        truck.push_back({static_cast<std::uint32_t>(graph.records.size()), routing::tlHeight, 32});
                    }
                    graph.records.push_back({600, flags, 0, 0});
                    firsts.push_back(node);
                    lasts.push_back(node + kSide);
                }
            }
        }
        graph_builder::linkRings(graph.records, firsts, lasts);
        for (unsigned i = 0; i < 256; ++i)
            graph.speeds[i] = 50;
        graph.prohibitedTurns.push_back({0, 2});
        graph.records[0].flags |= RoutingFlags::bitTurnRestrictions;
        const graph_builder::TransitLevel transit = graph_builder::buildTransitLevel(graph, firsts, lasts);
        files[0] = graph_builder::encodeGraph(graph, 7);
        files[1] = graph_builder::encodeTruck(truck, 3);
        files[2] = graph_builder::encodeHydraTab(graph_builder::parcelCounts(static_cast<std::uint32_t>(firsts.size())));
        files[3] = graph_builder::encodeTies({});
        files[4] = graph_builder::encodeGraph(transit.graph, 7);
        files[5] = graph_builder::encodeBasicToTransit(transit.lists, 3);
        for (unsigned k = 0; k < 6; ++k)
            graph_builder::writeSealed(folder + kFiles[k], files[k]);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Map map;
    if (size < 1)
        return 0;
    const unsigned file = data[0] % 6;
    const auto vehicle = static_cast<routing::ARouting::VehicleType>((data[0] / 6) % 3);
    orbisk::fuzz::writeInput(map.folder + kFiles[file], data + 1, size - 1);

    routing::RoutingProvider provider;
    provider.loadRoutingData({{0, velm::unicode::fromUtf8(map.folder + "hydra_tab.bin")}}, {}, false);
    provider.damagedFiles(true);
    for (const auto mode : {routing::ARouting::omFastest, routing::ARouting::omShortestTransit}) {
        routing::VehiclesProfile profile(vehicle);
        profile.setOptimization(mode);
        provider.setVehicleProfile(profile);
        for (std::uint16_t from = 0; from < 60; from += 13) {
            std::unique_ptr<std::vector<RtgIdsExInfo>> route(
                provider.findRoute(RtgIdsEx(0, 0, from, false), 0.25, true, RtgIds(0, 0, (from * 7 + 11) % 60), 0.5));
        }
    }
    graph_builder::writeSealed(map.folder + kFiles[file], map.files[file]);
    return 0;
}
