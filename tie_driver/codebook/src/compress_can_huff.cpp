/*
 * Loads a code book into tables and uses them to turn text into bits and back. init fills the
 * encoding maps and the two-level decoding table code by code, then derives the short-code table
 * from the latter. encode takes the longest matching symbol at each place and finishes with the
 * end marker. decodeInto and decodeBytes share one loop, decodeWith, and differ in the window that
 * feeds it. Words are in machine order in memory and big-endian in a file: shorten converts after
 * encoding, expand before decodeInto, while decodeBytes reads the file's order directly.
 */
#include "tie_driver/codebook/compress_can_huff.h"

#include "common/byte_order.h"
#include "common/log_file.h"
#include "common/unicode.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tie_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\codebook\\src\\compress_can_huff";
constexpr std::size_t kHeaderSize = 73;
constexpr std::size_t kCountTable = 9;
// Longer than any symbol, and than most texts.
constexpr std::size_t kTextPiece = 256;

// Out of line and cold, so that decodeWith's loop holds just a test and a call, not the building
// of the exception.
[[noreturn, gnu::cold, gnu::noinline]] void failEnded()
{
    TIE_THROW(kUnit, tie::tieError("CompressCanHuff::decode bit stream ends before the end marker"));
}

[[noreturn, gnu::cold, gnu::noinline]] void failUnmatched(std::uint32_t position)
{
    TIE_THROW(kUnit, tie::tieError("CompressCanHuff::decode bits at position %u match no code", position));
}

// The bits of a buffer in word form from a bit position on, at least 32 of them kept ready in
// a 64-bit window, so that the next code is a shift away; words beyond the buffer read as zero.
class BitWindow {
public:
    // Position 40 starts at word 1 and drops its first 8 bits, leaving 24; the second load fills
    // the window to 56. At a multiple of 32 one load is enough.
    BitWindow(const PackedData& buffer, std::uint32_t position)
        : m_bytes(buffer.data()), m_words(buffer.wordCount()), m_next(position / 32)
    {
        load();
        m_window <<= position % 32;
        m_available -= position % 32;
        if (m_available < 32)
            load();
    }

    // The next `length` bits (1 to 31).
    std::uint32_t peek(unsigned length) const { return static_cast<std::uint32_t>(m_window >> (64 - length)); }

    // At least 32 bits are ready before a skip of at most 31, so one or more remain and a single
    // load restores the minimum.
    void skip(unsigned length)
    {
        m_window <<= length;
        m_available -= length;
        if (m_available < 32)
            load();
    }

private:
    void load()
    {
        std::uint32_t word = 0;
        if (m_next < m_words)
            std::memcpy(&word, m_bytes + 4 * m_next, 4);
        ++m_next;
        // The new word goes directly behind the bits still waiting: with 24 available it is
        // shifted up by 8. The shift stays within 0 to 32 because load runs with fewer than 32
        // bits available.
        m_window |= std::uint64_t(word) << (32 - m_available);
        m_available += 32;
    }

    const std::uint8_t* m_bytes;
    std::size_t m_words;
    std::size_t m_next;
    std::uint64_t m_window = 0;
    unsigned m_available = 0;
};

// The same over a byte stream as a file holds it (most significant bit of each byte first), read
// in place: the bits are those expand would give, with the three zero words it adds behind the
// stream's last whole word.
class ByteWindow {
public:
    ByteWindow(const std::uint8_t* bytes, std::size_t count, std::uint32_t position)
        : m_bytes(bytes), m_count(count), m_next(position / 32)
    {
        load();
        m_window <<= position % 32;
        m_available -= position % 32;
        if (m_available < 32)
            load();
    }

    std::uint32_t peek(unsigned length) const { return static_cast<std::uint32_t>(m_window >> (64 - length)); }

    void skip(unsigned length)
    {
        m_window <<= length;
        m_available -= length;
        if (m_available < 32)
            load();
    }

private:
    void load()
    {
        const std::size_t at = 4 * m_next;
        std::uint32_t word = 0;
        // With a count of 10, words 0 and 1 are read whole, word 2 is bytes 8 and 9 followed by
        // two zero bytes, and from word 3 on the window reads zero.
        if (at + 4 <= m_count) {
            std::memcpy(&word, m_bytes + at, 4);
            if constexpr (std::endian::native == std::endian::little)
                word = velm::byteorder::swap32(word);
        } else if (at < m_count) {
            // Copying four bytes here would read past the end of the stream, so the one to three
            // that remain are padded first.
            std::uint8_t tail[4] = {0, 0, 0, 0};
            std::memcpy(tail, m_bytes + at, m_count - at);
            word = velm::byteorder::u32BigEndian(tail);
        }
        ++m_next;
        m_window |= std::uint64_t(word) << (32 - m_available);
        m_available += 32;
    }

    const std::uint8_t* m_bytes;
    std::size_t m_count;
    std::size_t m_next;
    std::uint64_t m_window = 0;
    unsigned m_available = 0;
};

// The loader's view of the file's symbols: UTF-16 units up to a zero unit.
class SymbolReader {
public:
    explicit SymbolReader(const std::vector<std::uint8_t>& file, std::size_t start) : m_file(file), m_position(start) {}

    // Gives false when the file ends before a zero unit, leaving symbol and the position as they
    // were. Two adjacent zero units yield an empty symbol, the end marker.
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

// Leaves the codec as if newly constructed; init calls it first, so nothing of an earlier book
// mixes with the new one.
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
    m_pairWidth = 0;
    m_pairs.clear();
}

void CompressCanHuff::init(const std::wstring& fileName, bool decodeOnly)
{
    clear();
    const std::vector<std::uint8_t> file = TieFile::readAll(fileName);
    // Past this check the fixed header offsets can be read freely: the count for length 31 lies at
    // 9 + 62 = 71 and takes the header's last two bytes.
    if (file.size() < kHeaderSize)
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init cannot read header of file '%ls'", fileName.c_str()));
    std::size_t symbolsStart = kHeaderSize;
    const std::uint32_t magic = velm::byteorder::u32(file.data());
    if (magic == kMagic) {
        if (file.size() < kHeaderSize + 4)
            TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init cannot read header of file '%ls'", fileName.c_str()));
        m_identifier = velm::byteorder::u32(file.data() + kHeaderSize);
        symbolsStart += 4;
    } else if (magic != kMagicWithoutId) {
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init version not supported"));
    }

    const unsigned longest = file[4];
    // Codes are handled in 32-bit words and the count table ends at 31 bits, so 32 is refused
    // too; beyond it the message names the word size.
    if (longest > kLongestCode)
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init codetype bit length exceeded! (%u>%u)", longest,
                                       longest > 32 ? 32u : static_cast<unsigned>(kLongestCode)));
    // A length of 0 would lead to shifts by the full word width, such as 32 - m_maxLength in
    // puttodata, which are undefined.
    if (longest == 0)
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init codetype bit length is zero"));
    m_maxLength = static_cast<std::uint8_t>(longest);
    // The widths split an L-bit value into two table indices. For L = 9 the second level takes 4
    // bits and the first 5, giving the masks 0x1FF, 0x00F and 0x1F0.
    m_secondWidth = static_cast<std::uint8_t>(longest / 2);
    m_fullMask = mask(longest);
    m_secondMask = mask(m_secondWidth);
    m_firstMask = m_fullMask & ~m_secondMask;

    std::uint32_t remaining = velm::byteorder::u32(file.data() + 5);
    SymbolReader reader(file, symbolsStart);
    std::wstring symbol;
    std::uint64_t next = 0;
    // next is the next free code, right-aligned at the current length. With two codes of length 3,
    // one of length 2 and one of length 1, it yields 000 and 001, is halved from 2 to 1 for 01,
    // and again from 2 to 1 for the code 1.
    for (unsigned length = longest; length >= 1; --length) {
        const unsigned count = velm::byteorder::u16(file.data() + kCountTable + 2 * length);
        for (unsigned i = 0; i < count; ++i) {
            if (!reader.next(symbol))
                TIE_THROW(kUnit,
                          tie::tieError("CompressCanHuff::init cannot read symbols of file '%ls'", fileName.c_str()));
            if (symbol.size() > kLongestSymbol)
                TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init symbol longer than %u characters",
                                               static_cast<unsigned>(kLongestSymbol)));
            // A code that outgrows its length would collide with the codes of the next length.
            if ((next >> length) != 0)
                TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init code lengths exceed the code space"));
            // Left-aligning lets codes of different lengths index the same tables: for L = 3, the
            // code 01 is kept as 010 and 1 as 100, each with its true length beside it.
            const CodeSpecEnc code{static_cast<std::uint32_t>(next << (longest - length)),
                                   static_cast<std::uint8_t>(length)};
            // With decodeOnly the maps and the end marker stay unset; encode would then skip each
            // character and write no bits.
            if (!decodeOnly) {
                if (symbol.empty()) {
                    if (m_endMarker.length != 0)
                        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init <separator/> tag twice in codebook"));
                    m_endMarker = code;
                } else {
                    if (m_encoding.size() <= symbol.size())
                        m_encoding.resize(symbol.size() + 1);
                    // emplace keeps the first entry, so if a symbol occurs twice, encoding uses
                    // the one read first, whose code is at least as long; decoding knows both
                    // codes.
                    m_encoding[symbol.size()].emplace(symbol, code);
                }
            }
            // The symbol's offset is the present end of m_symbols, so this must come before the
            // characters are appended.
            enterDecoding(code.code, length, static_cast<std::uint32_t>(m_symbols.size()), symbol.size());
            m_symbols += symbol;
            ++next;
            --remaining;
        }
        next >>= 1;
    }
    // More symbols than announced make remaining wrap below zero to a large number, so this
    // catches both too few and too many. The counts add up to at most 31 * 65535, too few to wrap
    // round to zero again.
    if (remaining != 0)
        TIE_THROW(kUnit, tie::tieError("CompressCanHuff::init _total_symbols checksum does not match with number of "
                                       "read symbols"));
    m_symbols.append(2, L'\0');
    // Must come last: it looks codes up through slotOf and copies from m_symbols, so both have to
    // be complete.
    buildPairs();
}

// Expects exactly L bits, with the code at the upper end and whatever follows it below. The
// first-level table reaches only as far as the highest code entered, hence the bounds check.
const CompressCanHuff::Slot* CompressCanHuff::slotOf(std::uint32_t bits) const
{
    const std::uint32_t firstIndex = bits >> m_secondWidth;
    if (firstIndex >= m_firstLevel.size())
        return nullptr;
    const FirstLevel& entry = m_firstLevel[firstIndex];
    if (entry.single.codeLength != 0)
        return &entry.single;
    // An entry no code has reached still holds kUnsetShift; masking keeps the shift defined, and
    // its count of 0 then gives null.
    const std::uint32_t secondIndex = (bits & m_secondMask) >> (entry.shift & 31);
    if (secondIndex >= entry.count || m_slots[entry.offset + secondIndex].codeLength == 0)
        return nullptr;
    return &m_slots[entry.offset + secondIndex];
}

// Fills the table by playing out the decoding of each possible bit pattern. Take the codes 000,
// 001, 01 and 1, with one character each for the last two: pattern 101 takes 1, moves on to 010
// and takes 01, then stops with no bits left. Its entry holds two characters, a count of 2 and 3
// bits.
void CompressCanHuff::buildPairs()
{
    m_pairWidth = std::min<unsigned>(kPairWidth, m_maxLength);
    m_pairs.assign(std::size_t(1) << m_pairWidth, Pair{});
    // slotOf wants L bits, so the known ones are moved to the top and the unknown ones below read
    // as zero.
    const unsigned pad = m_maxLength - m_pairWidth;
    for (std::uint32_t next = 0; next < m_pairs.size(); ++next) {
        Pair& pair = m_pairs[next];
        unsigned taken = 0;
        while (!pair.end) {
            // The codes that end inside the known bits are the same whatever follows them.
            const std::uint32_t rest = (next << taken) & mask(m_pairWidth);
            const Slot* slot = slotOf(rest << pad);
            // Stops at the first code that does not fit as a whole, in bits or in characters. If
            // that is the very first one, count stays 0 and decodeWith looks it up through slotOf.
            if (!slot || taken + slot->codeLength > m_pairWidth || pair.length + slot->symbolLength > Pair::kUnits)
                break;
            const wchar_t* characters = m_symbols.data() + slot->symbol;
            if (std::any_of(characters, characters + slot->symbolLength,
                            [](wchar_t c) { return static_cast<std::uint32_t>(c) > 0xFFFF; }))
                break;
            for (std::size_t i = 0; i < slot->symbolLength; ++i)
                pair.units[pair.length + i] = static_cast<std::uint16_t>(characters[i]);
            pair.length = static_cast<std::uint8_t>(pair.length + slot->symbolLength);
            ++pair.count;
            taken += slot->codeLength;
            // The empty symbol ends the string, so no code after it may be taken: those bits
            // belong to whatever is stored next.
            pair.end = slot->symbolLength == 0;
        }
        pair.bits = static_cast<std::uint8_t>(taken);
    }
}

// Enters one code in each slot that an L-bit value starting with it can lead to. For L = 8 both
// levels have 4 bits: a 3-bit code fills two first-level entries, a 7-bit code one or more slots
// of a single entry. Codes must arrive longest first.
void CompressCanHuff::enterDecoding(std::uint32_t code, unsigned length, std::uint32_t symbol, std::size_t symbolLength)
{
    const IndexRange firsts = firstIndices(code, length);
    if (m_firstLevel.size() < std::size_t(firsts.first) + firsts.count)
        m_firstLevel.resize(std::size_t(firsts.first) + firsts.count);
    const Slot slot{symbol, static_cast<std::uint16_t>(symbolLength), static_cast<std::uint8_t>(length)};
    for (std::uint32_t f = firsts.first; f < firsts.first + firsts.count; ++f) {
        FirstLevel& entry = m_firstLevel[f];
        // Codes arrive longest first, so the first code to reach an entry sets its width: its
        // slots are allocated at once, in the one flat slot array.
        if (entry.shift == kUnsetShift) {
            entry.shift = static_cast<std::uint8_t>(m_maxLength - length);
            entry.offset = static_cast<std::uint32_t>(m_slots.size());
            // A code of 7 bits out of 8 gives a shift of 1 and 8 slots. One of 4 bits or fewer is
            // settled by the first level alone and gets a single slot.
            entry.count = entry.shift < m_secondWidth ? std::uint32_t(1) << (m_secondWidth - entry.shift) : 1;
            m_slots.resize(m_slots.size() + entry.count);
        }
        // A shorter code reaching into a longer code's entry (a damaged book) covers what is there.
        const IndexRange seconds = secondIndices(code, length, entry.shift);
        const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t(seconds.first) + seconds.count, entry.count);
        for (std::uint32_t i = seconds.first; i < end; ++i)
            m_slots[entry.offset + i] = slot;
        // Copied after the slot is written, so that slotOf can answer from the entry itself.
        if (entry.count == 1)
            entry.single = m_slots[entry.offset];
    }
}

// A code shorter than the first index leaves some of its bits open and owns all indices they can
// form: with L = 8, the 2-bit code 01 owns the entries 0100 to 0111.
CompressCanHuff::IndexRange CompressCanHuff::firstIndices(std::uint32_t code, unsigned length) const
{
    const unsigned firstWidth = m_maxLength - m_secondWidth;
    const std::uint32_t first = (code & m_firstMask) >> m_secondWidth;
    if (length > firstWidth)
        return {first, 1};
    return {first, std::uint32_t(1) << (firstWidth - length)};
}

// reach is the length of the code that set the entry's width. If that was 8 bits, a 6-bit code in
// the same entry leaves two bits open and takes four slots.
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
    // m_encoding is indexed by length, so its last index is the longest symbol; 0 without maps,
    // which keeps the search below from running.
    const std::size_t longestSymbol = m_encoding.empty() ? 0 : m_encoding.size() - 1;
    std::size_t position = 0;
    while (position < rest.size()) {
        bool found = false;
        // Longest match first: with the symbols a, b and ab, the text "ab" becomes one code. The
        // choice is greedy and is not reconsidered later in the text.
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
    // Written even for an empty text, because decoding finds the end of a string by this code
    // alone.
    puttodata(buffer, bitPosition, m_endMarker);
    return skipped;
}

// Adds one code by OR, so the bits from bitPosition on must be zero beforehand. The code's own
// unused lower bits are zero and leave what follows untouched.
void CompressCanHuff::puttodata(PackedData& buffer, std::uint32_t& bitPosition, const CodeSpecEnc& code) const
{
    // Growth is settled first because a code may spill into the following word;
    // sufficientPackedData covers both.
    const std::size_t needed = sufficientPackedData(bitPosition);
    if (buffer.size() < needed)
        buffer.resize(needed);
    // Length 0 means there is no code, as for an unset end marker. Returning here also avoids a
    // shift by 32 when no book is loaded.
    if (code.length == 0)
        return;
    const std::uint32_t aligned = code.code << (32 - m_maxLength);
    const std::size_t word = bitPosition / 32;
    const unsigned offset = bitPosition % 32;
    buffer.setWord(word, buffer.word(word) | (aligned >> offset));
    // At offset 30 a 3-bit code puts two bits in this word and the third in the next. At offset 0
    // nothing spills, and a shift by 32 would be undefined.
    if (offset != 0)
        buffer.setWord(word + 1, buffer.word(word + 1) | (aligned << (32 - offset)));
    bitPosition += code.length;
}

std::wstring CompressCanHuff::decode(const PackedData& buffer, std::uint32_t& bitPosition) const
{
    std::wstring text;
    decodeInto(buffer, bitPosition, text);
    return text;
}

void CompressCanHuff::decodeInto(const PackedData& buffer, std::uint32_t& bitPosition, std::wstring& result) const
{
    // The cap matches the 32-bit bit position: decodeWith does not advance past bitCount, so its
    // position cannot wrap.
    const std::uint64_t bitCount = std::min<std::uint64_t>(std::uint64_t(buffer.wordCount()) * 32, 0xFFFFFFFFu);
    decodeWith(BitWindow(buffer, bitPosition), bitCount, bitPosition, result);
}

void CompressCanHuff::decodeBytes(const std::uint8_t* bytes, std::size_t count, std::uint32_t& bitPosition,
                                  std::wstring& text, PackedData&) const
{
    // As many bits as the expanded buffer holds: its whole words and the three expand adds.
    const std::uint64_t bitCount = std::min<std::uint64_t>((std::uint64_t(count / 4) + 3) * 32, 0xFFFFFFFFu);
    decodeWith(ByteWindow(bytes, count, bitPosition), bitCount, bitPosition, text);
}

template <class Window>
void CompressCanHuff::decodeWith(Window window, std::uint64_t bitCount, std::uint32_t& bitPosition,
                                 std::wstring& result) const
{
    // Without a book the pair table is empty and its width 0, so the loop's first look-up must not
    // be reached. A position already at the end is left to the loop, which reports that instead.
    if (m_firstLevel.empty() && bitPosition < bitCount)
        failUnmatched(bitPosition);
    const Pair* pairs = m_pairs.data();
    const unsigned pairWidth = m_pairWidth;
    const unsigned longest = m_maxLength;
    const wchar_t* symbols = m_symbols.data();
    std::uint32_t position = bitPosition;
    // Characters gather here and reach the string in pieces: most texts in one.
    wchar_t text[kTextPiece];
    std::size_t used = 0;
    result.clear();
    // Symbols of one or two characters, the most common, are copied without a branch on their
    // length (the symbol table has two spare characters at its end for this).
    const auto add = [&](std::uint32_t symbol, std::size_t length) {
        // The two extra places are for the short copy below, which writes two characters whatever
        // the length. After a flush the longest symbol, 255 characters, still fits the 256.
        if (used + length + 2 > kTextPiece) {
            result.append(text, used);
            used = 0;
        }
        const wchar_t* characters = symbols + symbol;
        if (length <= 2) {
            text[used] = characters[0];
            text[used + 1] = characters[1];
            used += length;
        } else {
            used = static_cast<std::size_t>(std::copy_n(characters, length, text + used) - text);
        }
    };
    for (;;) {
        if (position >= bitCount)
            failEnded();
        const Pair& pair = pairs[window.peek(pairWidth)];
        // An entry whose codes would run past the end is passed over. The single look-up then
        // takes its codes one at a time, and may still find an end marker that lies inside the
        // buffer.
        if (pair.count != 0 && position + std::uint64_t(pair.bits) <= bitCount) {
            if (used + Pair::kUnits > kTextPiece) {
                result.append(text, used);
                used = 0;
            }
            // All four units go across, the length says how many count.
            for (unsigned i = 0; i < Pair::kUnits; ++i)
                text[used + i] = pair.units[i];
            used += pair.length;
            position += pair.bits;
            window.skip(pair.bits);
            if (pair.end)
                break;
            continue;
        }
        // Reached for codes longer than the pair table's width, for symbols that do not fit an
        // entry, and near the end of the buffer.
        const Slot* slot = slotOf(window.peek(longest));
        if (!slot)
            failUnmatched(position);
        // Zero bits read beyond the buffer can complete a code that is not really there; this
        // refuses it.
        if (position + std::uint64_t(slot->codeLength) > bitCount)
            failEnded();
        position += slot->codeLength;
        window.skip(slot->codeLength);
        if (slot->symbolLength == 0)
            break;
        add(slot->symbol, slot->symbolLength);
    }
    // Set only on success: after a throw the caller's position is unchanged, while result may be
    // empty or hold part of the text.
    bitPosition = position;
    result.append(text, used);
}

std::uint32_t CompressCanHuff::magicUniqId() const
{
    return m_identifier;
}

std::uint32_t CompressCanHuff::normalise(std::uint32_t bitPosition, const PackedData& words) const
{
    // Without a book there are no bits to take, and peek(0) would shift by 64.
    return m_maxLength == 0 ? 0 : BitWindow(words, bitPosition).peek(m_maxLength);
}

std::size_t CompressCanHuff::sizeOf() const
{
    std::size_t size = 64;
    for (const SymbolMap& symbols : m_encoding)
        for (const auto& [text, code] : symbols)
            size += 36 + 2 * text.size();
    size += 20 * m_firstLevel.size();
    // Symbol text is charged per slot, so a symbol that fills four slots counts four times.
    for (const Slot& slot : m_slots)
        size += 32 + 2 * std::size_t(slot.symbolLength);
    return size;
}

std::uint32_t CompressCanHuff::mask(unsigned n)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    return n >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << n) - 1;
}

std::size_t CompressCanHuff::sufficientPackedData(std::uint32_t bitCount)
{
    // Enough for the word that holds the position and the one after it. At bit 60 those are words
    // 1 and 2, ending at byte 12, and the result is 15.
    return bitCount / 8 + 8;
}

void CompressCanHuff::endianSwap(std::uint32_t* words, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        words[i] = velm::byteorder::swap32(words[i]);
}

namespace {

// Between the machine's words and the big-endian words of the byte stream.
void wordsToStream(PackedData& buffer)
{
    // Swapping is its own inverse, so the same step serves shorten and expand. On a big-endian
    // machine both forms have the same bytes.
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t i = 0; i < buffer.wordCount(); ++i)
            buffer.setWord(i, velm::byteorder::swap32(buffer.word(i)));
    }
}

} // namespace

void CompressCanHuff::shorten(PackedData& buffer, std::uint32_t bitPosition)
{
    const std::size_t needed = sufficientPackedData(bitPosition);
    if (buffer.size() < needed)
        buffer.resize(needed);
    wordsToStream(buffer);
    // The cut must follow the swap: on a little-endian machine a word's first bits lie in its last
    // byte until then. 11 bits leave 2 bytes.
    buffer.bytes().resize((std::size_t(bitPosition) + 7) / 8);
}

void CompressCanHuff::expand(PackedData& buffer)
{
    // Ten bytes become 20: the two left over grow into a full word and two zero words follow. Call
    // it once per stream, as a second call would swap the words back.
    buffer.resize(buffer.size() - buffer.size() % 4 + 12);
    wordsToStream(buffer);
}

void CompressCanHuff::expand(PackedData& buffer, const std::uint8_t* bytes, std::size_t count)
{
    std::vector<std::uint8_t>& words = buffer.bytes();
    const std::size_t whole = count / 4;
    words.resize(4 * whole + 12);
    std::uint8_t* out = words.data();
    for (std::size_t i = 0; i < whole; ++i) {
        std::uint32_t word;
        std::memcpy(&word, bytes + 4 * i, 4);
        if constexpr (std::endian::native == std::endian::little)
            word = velm::byteorder::swap32(word);
        std::memcpy(out + 4 * i, &word, 4);
    }
    // The partial last word and the spare words read as zero bits.
    std::uint8_t tail[4] = {0, 0, 0, 0};
    std::memcpy(tail, bytes + 4 * whole, count % 4);
    std::uint32_t word = velm::byteorder::u32BigEndian(tail);
    std::memcpy(out + 4 * whole, &word, 4);
    // The buffer may hold an earlier record, and resize does not clear bytes that were already
    // there, so the spare words are zeroed explicitly.
    std::memset(out + 4 * whole + 4, 0, 8);
}

} // namespace tie_engine
