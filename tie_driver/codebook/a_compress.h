#pragma once

// What a string codec of the storage engine offers: a code book loaded from a file, strings
// appended to and read from a PackedData buffer at a running bit position, and the identifier
// that ties stored columns to the code book they were written with.

#include "tie_driver/packed_data.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tie_engine {

class ACompress {
public:
    virtual ~ACompress();

    virtual void init(const std::wstring& fileName, bool decodeOnly) = 0;
    // Appends the codes of text at bitPosition and advances it. Characters the codec cannot
    // store are skipped, each with a warning in the log; the answer is how many were skipped.
    virtual std::size_t encode(PackedData& buffer, const std::wstring& text, std::uint32_t& bitPosition) const = 0;
    // Reads one string from bitPosition and advances it.
    virtual std::wstring decode(const PackedData& buffer, std::uint32_t& bitPosition) const = 0;
    // The code book's identifier; 0 for none.
    virtual std::uint32_t magicUniqId() const = 0;
    // decode into a string whose room is reused, for one record after another.
    virtual void decodeInto(const PackedData& buffer, std::uint32_t& bitPosition, std::wstring& text) const;
    // decodeInto over count bytes of a stream as a file holds them (bitPosition counts from the
    // first of them), with the same result as expanding them into word form first; scratch is
    // the caller's buffer for a codec that needs that form.
    virtual void decodeBytes(const std::uint8_t* bytes, std::size_t count, std::uint32_t& bitPosition,
                             std::wstring& text, PackedData& scratch) const;
};

} // namespace tie_engine
