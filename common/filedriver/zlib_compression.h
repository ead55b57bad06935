#pragma once

// Blocks stored as zlib streams (compression type 1): the format of zlib's one-shot compression,
// with its header and checksum, one stream per block.

#include "common/filedriver/a_block_compression.h"

#include <memory>

namespace filedriver {

class BASIS_EXPORT ZlibCompression : public ABlockCompression {
public:
    // level: zlib's 0 to 9, or -1 for its default. Throws when zlib cannot be set up.
    explicit ZlibCompression(int level = -1);
    ~ZlibCompression() override;

    Bytes compress(const Bytes& input) override;
    // A block must be one complete stream whose checksum holds.
    bool decompress(const Bytes& input, Bytes& output) override;
    // Deflate expands a run at most about 1032 times.
    std::uint64_t largestDecoded(std::uint32_t encodedSize) const override { return std::uint64_t{encodedSize} * 1032; }

private:
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
    int m_level;
};

} // namespace filedriver
