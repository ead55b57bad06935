#pragma once

// The codec without a code book: each string is stored as its UTF-16 units, low byte first,
// followed by a zero unit, and then padded with zero bytes to a multiple of 32 bits. A string
// starts on a word boundary: a bit position inside a word is first rounded up to the next word.
// The buffer is in word form (PackedData), so a string that began inside a word would share it
// with the codes of a code book written before it and overwrite them; on its own word it keeps
// the codes before it intact, whatever the codecs of a record's other columns are.

#include "tie_driver/codebook/a_compress.h"

namespace tie_engine {

class CompressNull : public ACompress {
public:
    CompressNull();
    ~CompressNull() override;

    void init(const std::wstring& fileName, bool decodeOnly) override;
    // Writes at the bit position (rounded up to a word), growing the buffer as needed. A zero
    // character would end the string early when it is read back, so it is skipped and counted
    // like any character a codec cannot store.
    std::size_t encode(PackedData& buffer, const std::wstring& text, std::uint32_t& bitPosition) const override;
    // Throws tie::tieError when no zero unit ends the string inside the buffer.
    std::wstring decode(const PackedData& buffer, std::uint32_t& bitPosition) const override;
    std::uint32_t magicUniqId() const override;
};

} // namespace tie_engine
