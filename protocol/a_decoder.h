#pragma once

// A decoder of one kind of message in the bytes that arrive from a communication device. The
// protocols decoder runs every registered decoder over the same receive buffer and removes from
// it what the decoders report as used or no longer needed.

#include "bss/rovenna_export.h"

#include <utility>
#include <vector>

namespace protocol {

class ROVENNA_EXPORT ADecoder {
public:
    virtual ~ADecoder();

    // The name under which the decoder is registered.
    virtual const char* dataTypeName() const = 0;
    virtual bool recognized() const = 0;
    // Decodes what it can from the front of data. Returns its result (valid until its next
    // decode) or null; appends to found one (first, last) pair of byte offsets, both inclusive,
    // for every message it used; sets consumed to the number of leading bytes it will never need
    // again.
    virtual const void* decode(const char* data, unsigned length, std::vector<std::pair<unsigned, unsigned>>& found,
                               unsigned& consumed) = 0;
};

} // namespace protocol
