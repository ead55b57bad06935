/*
 * Passes blocks through unchanged, so that stored data can take the same calls as compressed data.
 */
#include "common/filedriver/null_compression.h"

namespace filedriver {

Bytes NullCompression::compress(const Bytes& input) { return input; }

bool NullCompression::decompress(const Bytes& input, Bytes& output)
{
    // The size output has on entry is the limit; on success it shrinks to the input's size, which
    // the caller can compare.
    if (input.size() > output.size())
        return false;
    output.assign(input.begin(), input.end());
    return true;
}

} // namespace filedriver
