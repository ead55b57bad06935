#include "tie_driver/codebook/compress_null.h"

#include "common/byte_order.h"
#include "common/log_file.h"
#include "common/unicode.h"
#include "tie_base/tie_error.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\codebook\\src\\compress_null";

std::uint32_t toWord(std::uint32_t bitPosition)
{
    return (bitPosition + 31) & ~31u;
}

} // namespace

CompressNull::CompressNull() = default;
CompressNull::~CompressNull() = default;

void CompressNull::init(const std::wstring&, bool) {}

std::size_t CompressNull::encode(PackedData& buffer, const std::wstring& text, std::uint32_t& bitPosition) const
{
    std::size_t skipped = 0;
    std::wstring stored;
    stored.reserve(text.size());
    for (const wchar_t c : text) {
        if (c != 0) {
            stored += c;
            continue;
        }
        g_log.warning(false, L"unseen symbol '%lc' in input='%ls', skipped.\n", static_cast<int>(c), text.c_str());
        ++skipped;
    }
    const std::string units = velm::unicode::toUtf16LEBytes(stored) + std::string(2, '\0');
    const std::size_t start = toWord(bitPosition) / 8;
    const std::uint32_t padded = toWord(static_cast<std::uint32_t>(8 * (start + units.size())));
    if (buffer.size() < padded / 8)
        buffer.resize(padded / 8);
    std::copy(units.begin(), units.end(), buffer.data() + start);
    bitPosition = padded;
    return skipped;
}

std::wstring CompressNull::decode(const PackedData& buffer, std::uint32_t& bitPosition) const
{
    const std::size_t start = toWord(bitPosition) / 8;
    std::size_t end = start;
    while (end + 2 <= buffer.size() && velm::byteorder::u16(buffer.data() + end) != 0)
        end += 2;
    if (end + 2 > buffer.size())
        TIE_THROW(kUnit, tie::tieError("CompressNull::decode string runs past the end of the buffer"));
    std::wstring text = velm::unicode::fromUtf16LEBytes(buffer.data() + start, (end - start) / 2);
    bitPosition = toWord(static_cast<std::uint32_t>(8 * (end + 2)));
    return text;
}

std::uint32_t CompressNull::magicUniqId() const
{
    return 0;
}

} // namespace tie_engine
