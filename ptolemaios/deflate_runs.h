#pragma once

// A fast deflate encoder (RFC 1951) for the rows of pictures the program draws itself: each byte
// that repeats the one before it three or more times goes as a match one byte back, every other
// byte as a literal, in blocks with Huffman codes of their own. It searches no earlier text, so
// it runs at the speed of a scan; for the rows of a graph under PNG's Up filter (runs of zeros and
// few other bytes) its output is about that of zlib's run-length strategy.

#include "common/rovenna_export.h"

#include <cstddef>
#include <vector>

namespace ptolemaios {

// The raw deflate data of the bytes (no zlib header or checksum), the last block marked final.
ROVENNA_EXPORT std::vector<unsigned char> deflateRuns(const unsigned char* data, std::size_t size);

} // namespace ptolemaios
