// Code books come with the map data: any bytes must load or be refused cleanly, and a loaded
// book must decode any bit stream without reading outside it or running on.

#include "fuzz_input.h"

#include "common/exception.h"
#include "common/log_file.h"
#include "tie_driver/codebook/compress_can_huff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using tie_engine::CompressCanHuff;
using tie_engine::PackedData;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log.initFile(L"/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring path = orbisk::fuzz::inputFile(data, size, "book.tcb");
    CompressCanHuff codec;
    try {
        codec.init(path, size % 2 == 0);
    } catch (const velm::exception&) {
        return 0;
    }
    // The input's own tail is the likeliest place for a stream behind the book. Each refused
    // stream costs a logged throw, so only a few starting points are tried.
    for (const std::size_t back : {1, 3, 8, 17, 32, 48}) {
        if (back > size)
            break;
        PackedData stream(std::vector<std::uint8_t>(data + size - back, data + size));
        CompressCanHuff::expand(stream);
        std::uint32_t position = 0;
        try {
            for (int i = 0; i < 4; ++i)
                codec.decode(stream, position);
        } catch (const velm::exception&) {
        }
    }
    PackedData buffer;
    std::uint32_t position = 0;
    codec.encode(buffer, L"Sant Julià de Lòria 12a", position);
    CompressCanHuff::shorten(buffer, position);
    CompressCanHuff::expand(buffer);
    position = 0;
    try {
        codec.decode(buffer, position);
    } catch (const velm::exception&) {
    }
    return 0;
}
