// Truck side files of arbitrary bytes: a damaged file must leave the restrictions empty, never
// read outside the file or size anything by a count the file cannot hold.

#include "fuzz/tie/fuzz_input.h"

#include "routing/truck_restrictions.h"

#include "common/unicode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = orbisk::fuzz::scratchFolder("fuzz_truck") + "graph_truck.bin";
    orbisk::fuzz::writeInput(path, data, size);

    routing::TruckRestrictions truck;
    if (!truck.load(velm::unicode::fromUtf8(path), false) && !truck.entries().empty())
        __builtin_trap();
    const routing::TruckLimits limits{{1, 400}, {2, 100}, {3, 180}, {4, 25}, {5, 40}};
    truck.setTruckLimits(&limits);
    for (const auto& entry : truck.entries()) {
        truck.limit(2 * entry.edgeIndex, entry.type);
        truck.passable(2 * entry.edgeIndex + 1);
    }
    truck.passable(0);
    return 0;
}
