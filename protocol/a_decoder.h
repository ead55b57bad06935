#pragma once

// A decoder of one kind of message in the bytes that arrive from a communication device. The
// protocols decoder runs every registered decoder over the same receive buffer and removes from
// it what the decoders report as used or no longer needed.

#include "common/rovenna_export.h"

#include <utility>
#include <variant>
#include <vector>

namespace gps {
class GpsData;
}

namespace protocol {

// What one decode gave: nothing, or what the decoder read (a fix for position messages). It
// points into the decoder and stays valid until the decoder's next decode. Decoders of other
// kinds of message add their result type here.
using DecodedData = std::variant<std::monostate, const gps::GpsData*>;

// The fix in a result, or null.
inline const gps::GpsData* decodedFix(const DecodedData& data)
{
    const auto* fix = std::get_if<const gps::GpsData*>(&data);
    return fix ? *fix : nullptr;
}

class ROVENNA_EXPORT ADecoder {
public:
    virtual ~ADecoder();

    // The name under which the decoder is registered.
    virtual const char* dataTypeName() const = 0;
    virtual bool recognized() const = 0;
    // Decodes what it can from the front of data. Returns its result (valid until its next
    // decode) or nothing; appends to found one (first, last) pair of byte offsets, both inclusive,
    // for every message it used; sets consumed to the number of leading bytes it will never need
    // again.
    virtual DecodedData decode(const char* data, unsigned length, std::vector<std::pair<unsigned, unsigned>>& found,
                               unsigned& consumed) = 0;
};

} // namespace protocol
