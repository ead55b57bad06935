// PNG files come from picture folders, imports and users' choices: whatever their bytes, the
// decoder must end with success or a failure number, never a crash, a hang or a read past the
// data, and a failure must leave the caller's output alone.
//
// The first byte picks the way in: 0 the file as it is; 1 the file with every chunk checksum
// made right, so that mutations reach the chunk contents and the compressed data behind them;
// 2 the rest as a bare zlib stream for the inflater.

#include "ptolemaios/png_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::uint32_t readBe32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void putBe32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Rewrites the checksum of every whole chunk after the signature.
void fixChecksums(std::vector<unsigned char>& file)
{
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        const std::uint64_t length = readBe32(&file[pos]);
        if (pos + 12 + length > file.size())
            break;
        putBe32(&file[pos + 8 + length], ptolemaios::pngCrc32(&file[pos + 4], static_cast<std::size_t>(length) + 4));
        pos += 12 + static_cast<std::size_t>(length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned mode = data[0] % 3;
    std::vector<unsigned char> input(data + 1, data + size);
    if (mode == 2) {
        std::vector<unsigned char> output;
        ptolemaios::ZlibInflater inflater(1 << 22);
        inflater.decompress(output, input);
        return 0;
    }
    if (mode == 1)
        fixChecksums(input);

    ptolemaios::PngDecoder decoder;
    std::vector<unsigned char> output{1, 2, 3};
    decoder.decode(output, input.data(), input.size());
    if (decoder.hasError()) {
        check(output == std::vector<unsigned char>{1, 2, 3});
    } else {
        const ptolemaios::PngInfo& info = decoder.info();
        check(output.size() == std::size_t(info.width) * info.height * 4);
        check(info.textKeys.size() == info.textValues.size());
    }
    return 0;
}
