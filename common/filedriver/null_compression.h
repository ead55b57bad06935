#pragma once

// Blocks stored as they are (compression type 0).

#include "common/filedriver/a_block_compression.h"

namespace filedriver {

class BASIS_EXPORT NullCompression : public ABlockCompression {
public:
    Bytes compress(const Bytes& input) override;
    bool decompress(const Bytes& input, Bytes& output) override;
    std::uint64_t largestDecoded(std::uint32_t encodedSize) const override { return encodedSize; }
};

} // namespace filedriver
