// TTH tables and compact offsets come with the map data: any bytes must open or be refused
// cleanly, and lookups must stay inside the file and its blocks.

#include "fuzz_input.h"

#include "common/exception.h"
#include "common/log_file.h"
#include "tie_driver/tth/tth_offset.h"
#include "tie_driver/tth/tth_table.h"

#include <cstddef>
#include <cstdint>

using namespace tie_engine;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log.initFile(L"/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring path = orbisk::fuzz::inputFile(data, size, "table");
    std::vector<std::uint32_t> probes = {0, 1, 2, 3, 4, 5, 10, 12, 100, 0xFFFFFFFF};
    // Up to six probes come from the input, low byte first, so 01 02 03 04 gives 0x04030201; 33
    // bytes yield two, at offsets 0 and 29.
    for (std::size_t i = 0; i + 4 <= size && probes.size() < 16; i += 29)
        probes.push_back(std::uint32_t(data[i] | data[i + 1] << 8 | data[i + 2] << 16 | data[i + 3] << 24));
    try {
        TthTable table(path);
        for (const std::uint32_t key : probes) {
            // A throw from find skips findOne for this key only.
            try {
                table.find(key);
                table.findOne(key);
            } catch (const velm::exception&) {
            }
        }
    } catch (const velm::exception&) {
    }
    // The same file is read again as offsets, even when the table refused it.
    TthOffset offsets;
    try {
        offsets.init(path);
    } catch (const velm::exception&) {
        return 0;
    }
    for (const std::uint32_t value : probes) {
        try {
            offsets.pair2Compact(offsets.compact2Pair(value));
        } catch (const velm::exception&) {
        }
        // A separate try, so this pair is tried even if the round trip above threw. It need not
        // come from the file: 5 gives {5, 2}.
        try {
            offsets.pair2Compact({value, value / 2});
        } catch (const velm::exception&) {
        }
    }
    return 0;
}
