/*
 * Supplies the fallbacks for a codec that overrides just decode: decodeBytes expands the stream
 * into scratch and passes it to decodeInto, which assigns what decode returns.
 */
#include "tie_driver/codebook/a_compress.h"

#include "tie_driver/codebook/compress_can_huff.h"

namespace tie_engine {

ACompress::~ACompress() = default;

void ACompress::decodeInto(const PackedData& buffer, std::uint32_t& bitPosition, std::wstring& text) const
{
    text = decode(buffer, bitPosition);
}

void ACompress::decodeBytes(const std::uint8_t* bytes, std::size_t count, std::uint32_t& bitPosition,
                             std::wstring& text, PackedData& scratch) const
{
    CompressCanHuff::expand(scratch, bytes, count);
    decodeInto(scratch, bitPosition, text);
}

} // namespace tie_engine
