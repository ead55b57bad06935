#include "tie_driver/CompressCanHuff.h"

#include "common/log_file.h"
#include "common/unicode.h"
#include "tie_base/tie_error.h"
#include "tie_driver/TieFile.h"
#include "tie_driver/src/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cwchar>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\src\\CompressCanHuff";
constexpr std::size_t kHeaderSize = 73;
constexpr std::size_t kCountTable = 9;

// The loader's view of the file's symbols: UTF-16 units up to a zero unit.
class SymbolReader {
public:
    explicit SymbolReader(const std::vector<std::uint8_t>& file, std::size_t start) : m_file(file), m_position(start) {}

    bool next(std::wstring& symbol)
    {
        std::size_t end = m_position;
        while (end + 2 <= m_file.size() && (m_file[end] != 0 || m_file[end + 1] != 0))
            end += 2;
        if (end + 2 > m_file.size())
            return false;
        symbol = velm::unicode::fromUtf16LEBytes(m_file.data() + m_position, (end - m_position) / 2);
        m_position = end + 2;
        return true;
    }

private:
    const std::vector<std::uint8_t>& m_file;
    std::size_t m_position;
};

} // namespace

CompressCanHuff::CompressCanHuff() = default;
CompressCanHuff::~CompressCanHuff() = default;

void CompressCanHuff::clear()
{
    m_maxLength = 0;
    m_secondWidth = 0;
    m_firstMask = m_secondMask = m_fullMask = 0;
    m_endMarker = CodeSpecEnc{};
    m_encoding.clear();
    m_firstLevel.clear();
    m_slots.clear();
    m_symbols.clear();
    m_identifier = 0;
}

void CompressCanHuff::init(const std::wstring& fileName, bool decodeOnly)
{
    clear();
    const std::vector<std::uint8_t> file = TieFile::readAll(fileName);
    if (file.size() < kHeaderSize)
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init cannot read header of file '%ls'", fileName.c_str()));
    std::size_t symbolsStart = kHeaderSize;
    const std::uint32_t magic = byteorder::u32(file.data());
    if (magic == kMagic) {
        if (file.size() < kHeaderSize + 4)
            TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init cannot read header of file '%ls'", fileName.c_str()));
        m_identifier = byteorder::u32(file.data() + kHeaderSize);
        symbolsStart += 4;
    } else if (magic != kMagicWithoutId) {
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init version not supported"));
    }

    const unsigned longest = file[4];
    // Codes are handled in 32-bit words and the count table ends at 31 bits.
    if (longest > kLongestCode)
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init codetype bit length exceeded! (%u>%u)", longest,
                                       static_cast<unsigned>(kLongestCode)));
    if (longest == 0)
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init codetype bit length is zero"));
    m_maxLength = static_cast<std::uint8_t>(longest);
    m_secondWidth = static_cast<std::uint8_t>(longest / 2);
    m_fullMask = mask(longest);
    m_secondMask = mask(m_secondWidth);
    m_firstMask = m_fullMask & ~m_secondMask;

    std::uint32_t remaining = byteorder::u32(file.data() + 5);
    std::vector<std::vector<Slot>> slots; // per first-level entry, while the tables are built
    SymbolReader reader(file, symbolsStart);
    std::wstring symbol;
    std::uint64_t next = 0;
    for (unsigned length = longest; length >= 1; --length) {
        const unsigned count = byteorder::u16(file.data() + kCountTable + 2 * length);
        for (unsigned i = 0; i < count; ++i) {
            if (!reader.next(symbol))
                TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init cannot read symbols of file '%ls'",
                                               fileName.c_str()));
            if (symbol.size() > kLongestSymbol)
                TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init symbol longer than %u characters",
                                               static_cast<unsigned>(kLongestSymbol)));
            // A code that outgrows its length would collide with the codes of the next length.
            if ((next >> length) != 0)
                TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init code lengths exceed the code space"));
            const CodeSpecEnc code{static_cast<std::uint32_t>(next << (longest - length)),
                                   static_cast<std::uint8_t>(length)};
            if (!decodeOnly) {
                if (symbol.empty()) {
                    if (m_endMarker.length != 0)
                        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init <separator/> tag twice in codebook"));
                    m_endMarker = code;
                } else {
                    if (m_encoding.size() <= symbol.size())
                        m_encoding.resize(symbol.size() + 1);
                    m_encoding[symbol.size()].emplace(symbol, code);
                }
            }
            enterDecoding(slots, code.code, length, static_cast<std::uint32_t>(m_symbols.size()), symbol.size());
            m_symbols += symbol;
            ++next;
            --remaining;
        }
        next >>= 1;
    }
    if (remaining != 0)
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init _total_symbols checksum does not match with number of "
                                       "read symbols"));

    // One flat slot array keeps decoding to two dependent loads per symbol.
    std::size_t total = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        m_firstLevel[i].offset = static_cast<std::uint32_t>(total);
        m_firstLevel[i].count = static_cast<std::uint32_t>(slots[i].size());
        total += slots[i].size();
    }
    m_slots.reserve(total);
    for (const std::vector<Slot>& entry : slots)
        m_slots.insert(m_slots.end(), entry.begin(), entry.end());
}

void CompressCanHuff::enterDecoding(std::vector<std::vector<Slot>>& slots, std::uint32_t code, unsigned length,
                                    std::uint32_t symbol, std::size_t symbolLength)
{
    const IndexRange firsts = firstIndices(code, length);
    if (m_firstLevel.size() < std::size_t(firsts.first) + firsts.count) {
        m_firstLevel.resize(std::size_t(firsts.first) + firsts.count);
        slots.resize(m_firstLevel.size());
    }
    const Slot slot{symbol, static_cast<std::uint16_t>(symbolLength), static_cast<std::uint8_t>(length)};
    for (std::uint32_t f = firsts.first; f < firsts.first + firsts.count; ++f) {
        // Codes arrive longest first, so the first code to reach an entry sets its width.
        if (m_firstLevel[f].shift == kUnsetShift)
            m_firstLevel[f].shift = static_cast<std::uint8_t>(m_maxLength - length);
        const IndexRange seconds = secondIndices(code, length, m_firstLevel[f].shift);
        std::vector<Slot>& entry = slots[f];
        if (entry.size() < std::size_t(seconds.first) + seconds.count)
            entry.resize(std::size_t(seconds.first) + seconds.count);
        std::fill_n(entry.begin() + seconds.first, seconds.count, slot);
    }
}

CompressCanHuff::IndexRange CompressCanHuff::firstIndices(std::uint32_t code, unsigned length) const
{
    const unsigned firstWidth = m_maxLength - m_secondWidth;
    const std::uint32_t first = (code & m_firstMask) >> m_secondWidth;
    if (length > firstWidth)
        return {first, 1};
    return {first, std::uint32_t(1) << (firstWidth - length)};
}

CompressCanHuff::IndexRange CompressCanHuff::secondIndices(std::uint32_t code, unsigned length, unsigned shift) const
{
    const std::uint32_t first = (code & m_secondMask) >> shift;
    const unsigned reach = m_maxLength - shift;
    if (length >= reach)
        return {first, 1};
    return {first, std::uint32_t(1) << (reach - length)};
}

std::size_t CompressCanHuff::encode(PackedData& buffer, const std::wstring& text, std::uint32_t& bitPosition) const
{
    std::size_t skipped = 0;
    const std::wstring_view rest(text);
    const std::size_t longestSymbol = m_encoding.empty() ? 0 : m_encoding.size() - 1;
    std::size_t position = 0;
    while (position < rest.size()) {
        bool found = false;
        for (std::size_t k = std::min(rest.size() - position, longestSymbol); k >= 1 && !found; --k) {
            const auto hit = m_encoding[k].find(rest.substr(position, k));
            if (hit != m_encoding[k].end()) {
                puttodata(buffer, bitPosition, hit->second);
                position += k;
                found = true;
            }
        }
        if (!found) {
            // The format has no way to store it; the caller learns how many were lost.
            g_log.warning(false, L"unseen symbol '%lc' in input='%ls', skipped.\n", static_cast<int>(rest[position]),
                          text.c_str());
            ++skipped;
            ++position;
        }
    }
    puttodata(buffer, bitPosition, m_endMarker);
    return skipped;
}

void CompressCanHuff::puttodata(PackedData& buffer, std::uint32_t& bitPosition, const CodeSpecEnc& code) const
{
    const std::size_t needed = sufficientPackedData(bitPosition);
    if (buffer.size() < needed)
        buffer.resize(needed);
    if (code.length == 0)
        return;
    const std::uint32_t aligned = code.code << (32 - m_maxLength);
    const std::size_t word = bitPosition / 32;
    const unsigned offset = bitPosition % 32;
    buffer.setWord(word, buffer.word(word) | (aligned >> offset));
    if (offset != 0)
        buffer.setWord(word + 1, buffer.word(word + 1) | (aligned << (32 - offset)));
    bitPosition += code.length;
}

std::uint32_t CompressCanHuff::normalise(std::uint32_t bitPosition, const PackedData& words) const
{
    const std::size_t word = bitPosition / 32;
    const std::uint64_t low = word + 1 < words.wordCount() ? words.word(word + 1) : 0;
    const std::uint64_t pair = (std::uint64_t(words.word(word)) << 32) | low;
    return static_cast<std::uint32_t>(pair >> (64 - m_maxLength - bitPosition % 32)) & m_fullMask;
}

std::wstring CompressCanHuff::decode(const PackedData& buffer, std::uint32_t& bitPosition) const
{
    std::wstring result;
    const std::uint64_t bitCount = std::min<std::uint64_t>(std::uint64_t(buffer.wordCount()) * 32, 0xFFFFFFFFu);
    const FirstLevel* first = m_firstLevel.data();
    const std::size_t firstCount = m_firstLevel.size();
    const Slot* slots = m_slots.data();
    std::uint32_t position = bitPosition;
    for (;;) {
        if (position >= bitCount)
            TIE_THROW(kUnit, tie::tieError("CompressCanHuff::decode bit stream ends before the end marker"));
        const std::uint32_t bits = firstCount == 0 ? 0 : normalise(position, buffer);
        const std::uint32_t firstIndex = bits >> m_secondWidth;
        const FirstLevel* entry = firstIndex < firstCount ? first + firstIndex : nullptr;
        const std::uint32_t secondIndex = entry ? (bits & m_secondMask) >> (entry->shift & 31) : 0;
        if (!entry || secondIndex >= entry->count || slots[entry->offset + secondIndex].codeLength == 0)
            TIE_THROW(kUnit, tie::tieError("CompressCanHuff::decode bits at position %u match no code", position));
        const Slot& slot = slots[entry->offset + secondIndex];
        if (position + std::uint64_t(slot.codeLength) > bitCount)
            TIE_THROW(kUnit, tie::tieError("CompressCanHuff::decode bit stream ends before the end marker"));
        position += slot.codeLength;
        if (slot.symbolLength == 0)
            break;
        result.append(m_symbols, slot.symbol, slot.symbolLength);
    }
    bitPosition = position;
    return result;
}

std::uint32_t CompressCanHuff::magicUniqId() const { return m_identifier; }

std::size_t CompressCanHuff::sizeOf() const
{
    std::size_t size = 64;
    for (const SymbolMap& symbols : m_encoding)
        for (const auto& [text, code] : symbols)
            size += 36 + 2 * text.size();
    size += 20 * m_firstLevel.size();
    for (const Slot& slot : m_slots)
        size += 32 + 2 * std::size_t(slot.symbolLength);
    return size;
}

std::uint32_t CompressCanHuff::mask(unsigned n) { return n >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << n) - 1; }

std::size_t CompressCanHuff::sufficientPackedData(std::uint32_t bitCount) { return bitCount / 8 + 8; }

void CompressCanHuff::endianSwap(std::uint32_t* words, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        words[i] = byteorder::swap32(words[i]);
}

namespace {

// Between the machine's words and the big-endian words of the byte stream.
void wordsToStream(PackedData& buffer)
{
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t i = 0; i < buffer.wordCount(); ++i)
            buffer.setWord(i, byteorder::swap32(buffer.word(i)));
    }
}

} // namespace

void CompressCanHuff::shorten(PackedData& buffer, std::uint32_t bitPosition)
{
    const std::size_t needed = sufficientPackedData(bitPosition);
    if (buffer.size() < needed)
        buffer.resize(needed);
    wordsToStream(buffer);
    buffer.bytes().resize((std::size_t(bitPosition) + 7) / 8);
}

void CompressCanHuff::expand(PackedData& buffer)
{
    buffer.resize(buffer.size() - buffer.size() % 4 + 12);
    wordsToStream(buffer);
}

} // namespace tie_engine
