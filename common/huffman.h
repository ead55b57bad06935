#pragma once

// Lengths of the codes of a Huffman code, limited in length, as compressed formats store them.

#include "common/basis_export.h"

#include <cstdint>
#include <vector>

namespace velm {

// The code length of each symbol of a prefix code over the frequencies, none longer than limit: a
// Huffman code, its frequencies flattened (halved, plus one) until it fits. A symbol of frequency
// zero gets no code (length 0); a single symbol in use gets a code of one bit.
BASIS_EXPORT std::vector<unsigned> huffmanLengths(const std::vector<std::uint64_t>& frequencies, unsigned limit);

} // namespace velm
