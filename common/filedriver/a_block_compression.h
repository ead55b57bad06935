#pragma once

// How the blocks of a packed archive are stored: each block is compressed by itself, so any
// position of the archive is reached by decompressing one block.

#include "common/basis_export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace filedriver {

using Bytes = std::vector<std::uint8_t>;

class BASIS_EXPORT ABlockCompression {
public:
    virtual ~ABlockCompression();
    // Throws velm::exception when the data cannot be compressed.
    virtual Bytes compress(const Bytes& input) = 0;
    // output comes sized to the bytes the block must hold and leaves with the bytes decoded; false
    // when the input is not one whole, undamaged block of at most that size.
    virtual bool decompress(const Bytes& input, Bytes& output) = 0;
    // The most bytes a block stored in encodedSize bytes can decode to; a block said to hold more
    // is damaged, and no buffer is made for it.
    virtual std::uint64_t largestDecoded(std::uint32_t encodedSize) const = 0;
};

// "compressionType" 0 stores blocks as they are, 1 compresses them with zlib at the level
// "compressionLevel" (zlib's default when absent); null for any other type or without the key.
BASIS_EXPORT std::unique_ptr<ABlockCompression> createBlockCompression(const std::map<std::string, int>& options);

} // namespace filedriver
