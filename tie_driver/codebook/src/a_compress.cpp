#include "tie_driver/codebook/a_compress.h"

namespace tie_engine {

ACompress::~ACompress() = default;

void ACompress::decodeInto(const PackedData& buffer, std::uint32_t& bitPosition, std::wstring& text) const
{
    text = decode(buffer, bitPosition);
}

} // namespace tie_engine
