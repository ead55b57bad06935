// The files that join routing maps, of arbitrary bytes: parcel counts, tie points, partner pairs
// and the basic-to-transit map (in memory and through the page pool). A damaged file must be
// refused or answer within what it holds, never read outside it or size anything by a count the
// file cannot hold.

#include "fuzz/tie/fuzz_input.h"

#include "routing/basic_to_transit.h"
#include "routing/multi_graph.h"

#include "common/unicode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = orbisk::fuzz::scratchFolder("fuzz_map_files") + "input.bin";
    orbisk::fuzz::writeInput(path, data, size);
    const std::wstring wide = velm::unicode::fromUtf8(path);
    const std::uint32_t probe = size >= 4 ? data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t(data[3]) << 24 : 0;

    routing::RtgParcConvertor convertor;
    if (convertor.load(11, wide, false)) {
        convertor.toIds(probe);
        convertor.toEngine(
            RtgIdsEx(11, static_cast<std::uint16_t>(probe), static_cast<std::uint16_t>(probe >> 16), true));
    }

    routing::GraphBinding binding;
    if (binding.load(wide)) {
        routing::TiePoint point;
        std::uint32_t list[routing::AbstractGraphQuery::kListSize];
        if (binding.tiePoint(probe, point))
            binding.edgesAt(point, list);
    }

    routing::DynamicAtlasIDs ids;
    ids.add(11);
    ids.add(12);
    routing::MultiGraphData graph(nullptr, true);
    graph.loadPartners({wide}, ids);

    routing::MemPool2 pool(4096, 2);
    for (routing::AMemPool* withPool :
         {static_cast<routing::AMemPool*>(nullptr), static_cast<routing::AMemPool*>(&pool)}) {
        routing::BasicToTransitPacked map;
        map.setPool(withPool);
        if (!map.load(0, wide))
            continue;
        map.toTransit(probe & 0x1FFFFFF);
        for (std::uint32_t t = 0; t < 8; ++t)
            map.toBasic(t);
    }
    return 0;
}
