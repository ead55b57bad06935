// Routing graph files of arbitrary bytes: the maps come from outside. Each input is written as a
// "graph.bin", loaded, and its edges are walked as a search would: records, rings, costs, speeds,
// passability and turns. A damaged file must be refused at loading or end a query with the
// engine's exception; nothing may read outside the file, loop or overrun a list.

#include "fuzz/tie/fuzz_input.h"

#include "routing/a_routing.h"
#include "routing/graph_data.h"

#include "common/exception.h"
#include "common/unicode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = orbisk::fuzz::scratchFolder("fuzz_graph") + "graph.bin";
    orbisk::fuzz::writeInput(path, data, size);

    routing::MemPool2 pool(16 * 1024, 1);
    routing::GraphData2 graph;
    if (!graph.load(velm::unicode::fromUtf8(path), &pool))
        return 0;
    const routing::TruckLimits truck{{routing::tlHeight, 40}, {routing::tlGrossWeight, 400}};
    graph.setTruckLimits(&truck);
    graph.setUrbanFactor(12.5, 8.1);
    graph.setRoadClassPreference(0, 0.0);

    std::uint32_t list[routing::GraphData2::kListSize + 1];
    list[routing::GraphData2::kListSize] = 0xA5A5A5A5; // must survive every list operation
    std::uint32_t cursor = 0xFFFFFFFF;
    for (int walked = 0; walked < 512 && graph.nextEdge(cursor); ++walked) {
        for (std::uint32_t edge : {2 * cursor, 2 * cursor + 1}) {
            try {
                graph.successors(edge, list);
                for (int cost = routing::ctShortest; cost <= routing::ctCheapestTransit; ++cost)
                    graph.edgeCost(cost, routing::ARouting::vtCar, edge);
                graph.edgeSpeed(routing::ARouting::vtTruck, edge);
                graph.passable(routing::ARouting::vtCar, edge);
                graph.passable(routing::ARouting::vtTruck, edge);
                if (graph.hasTurnRestrictions(edge)) {
                    graph.allowedTurns(edge, list);
                    graph.prohibitedTurns(edge, list);
                }
            } catch (const velm::exception&) {
            }
        }
    }
    if (list[routing::GraphData2::kListSize] != 0xA5A5A5A5)
        __builtin_trap();
    return 0;
}
