// Index files of packed tables of arbitrary bytes: they come with the map data beside their
// tables. The first input byte says the kind (even: hashed ".thn", odd: flexible ".thf"), the rest
// is the file, opened for a table of the instance the file names and looked up for a few keys;
// a file whose fields lead outside it must be refused with the engine's exception.

#include "fuzz_input.h"

#include "common/exception.h"
#include "tie_base/collate.h"
#include "tie_driver/ttr/index/index_flexible.h"
#include "tie_driver/ttr/index/index_thn_ttr.h"
#include "tie_driver/ttr/index/pos_thn_ttr.h"
#include "tie_driver/ttr/index/position_data.h"
#include "tie_driver/ttr/index/position_flexible_chain.h"
#include "tie_driver/ttr/index/position_flexible_chain_of_ranges.h"
#include "tie_driver/ttr/index/position_flexible_range.h"
#include "tie_driver/ttr/index/position_num_short.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A position may claim every record number there is: walking stops here.
constexpr int kSteps = 4096;

template <class Position> void walk(Position& position)
{
    for (int step = 0; step < kSteps && position.current() != Position::kExhausted; ++step)
        position.next();
}

void hashed(const std::wstring& path)
{
    tie_engine::indexThnTtr index("fuzz", path, 0);
    const std::vector<std::uint32_t> keys = {0, 1, 7, 0x80000000u, 0xFFFFFFFFu};
    for (const std::uint32_t key : keys) {
        const std::vector<std::uint32_t> values(index.keyItems().size(), key);
        if (index.compact()) {
            index.frequentUse(true);
            tie_engine::PositionData position(index, key, key + 1);
            walk(position);
            index.frequentUse(false);
        } else if (index.entryWidth() == 2) {
            tie_engine::PositionNumShort position(index, tie_engine::thnKey(index.keyItems(), values));
            walk(position);
        } else {
            tie_engine::posThnTtr position(index, tie_engine::thnKey(index.keyItems(), values));
            walk(position);
        }
    }
}

void flexible(const std::wstring& path, std::uint32_t instance)
{
    tie_engine::IndexFlexible index("fuzz", path, instance);
    const tie::Collate collate;
    for (const wchar_t* text : {L"", L"A", L"SAN", L"SAINT JEAN", L"0", L" X"}) {
        const tie::Collate::SortKey key = collate.getSortKey(std::wstring(text));
        tie_engine::PositionFlexibleRange range(index, key, true);
        walk(range);
        tie_engine::PositionFlexibleChain chain(index, key, index.rootNode());
        walk(chain);
        tie_engine::PositionFlexibleChainOfRanges ranges(index, key, index.rootNode());
        walk(ranges);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::wstring path = orbisk::fuzz::inputFile(data + 1, size - 1, "index");
    try {
        if (data[0] % 2 == 0) {
            hashed(path);
        } else {
            // A flexible index takes only the instance of its own table.
            std::uint32_t instance = 0;
            for (std::size_t i = 0; i < 4 && 5 + i < size; ++i)
                instance |= std::uint32_t(data[5 + i]) << (8 * i);
            flexible(path, instance);
        }
    } catch (const velm::exception&) {
    }
    return 0;
}
