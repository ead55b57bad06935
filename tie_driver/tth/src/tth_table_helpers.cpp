/*
 * Reads and writes table entries whose width need not be a whole number of bytes. Entries are
 * stored in pairs: the whole bytes of the even one, those of the odd one, then, if needed, a byte
 * shared by their top nibbles. A read loads one or more pairs into the buffer and decodes the
 * current entry, and nextEntry moves on within that buffer without touching the file. Writing
 * reads the pair, patches one entry and puts the pair back, so the area must already exist in the
 * file.
 */
#include "tie_driver/tth/tth_table_helpers.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\tth\\src\\tth_table_helpers";

std::uint32_t pairSizeOf(unsigned bits)
{
    // Two 20-bit entries take 2 * 2 + 1 = 5 bytes, two 24-bit ones take 6.
    return 2 * (bits / 8) + (bits % 8 != 0 ? 1 : 0);
}

} // namespace

// The 8 bytes of the buffer hold the widest pair, two entries of 32 bits.
TTSlotBase::TTSlotBase(std::uint8_t bits, std::uint32_t area, std::uint32_t count)
    : _buf(8, 0), _pairSize(pairSizeOf(bits)), _nibble(bits % 8 != 0), _area(area), _count(count), _bits(bits)
{
    if (!isWidthSupported(bits))
        TIE_THROW(kUnit, velm::exception("TTSlotBase::TTSlotBase entries of %u bits cannot be stored",
                                         static_cast<unsigned>(bits)));
}

TTSlotBase::~TTSlotBase() = default;

bool TTSlotBase::isWidthSupported(unsigned bits)
{
    // Bits beyond the whole bytes must fit a nibble: 12 and 20 pass, 13 does not because 5 bits
    // are left over.
    return bits >= 1 && bits <= 32 && bits % 8 <= 4;
}

void TTSlotBase::readPairs(TieFile& file, std::uint32_t index, std::size_t bytes)
{
    if (index >= _count)
        TIE_THROW(kUnit, velm::exception("TTSlotBase::readFromIdx entry index exceeds (%u>=%u)", index, _count));
    _cur = 0;
    _odd = (index & 1) != 0;
    _index = index;
    // With 20-bit entries, index 7 is the odd half of pair 3, which starts 15 bytes into the area.
    const std::uint64_t position = _area + std::uint64_t(index / 2) * _pairSize;
    if (file.seek(static_cast<std::int64_t>(position), TieFile::begin) < 0)
        TIE_THROW(kUnit, velm::exception("TTSlotBase::readFromIdx cannot seek main file"));
    _filled = file.read(_buf.data(), 1, bytes);
    // A short read is accepted as long as one pair arrived, since a block read near the end of the
    // file may get less than it asked for.
    if (_filled < _pairSize)
        TIE_THROW(kUnit, velm::exception("TTSlotBase::readFromIdx cannot read from file"));
}

void TTSlotBase::readFromIdx(TieFile& file, std::uint32_t index)
{
    readPairs(file, index, _pairSize);
    decode();
}

bool TTSlotBase::nextEntry()
{
    // The partner of an even entry lies in the same pair; after an odd one the next pair must be
    // in the buffer. On false the current entry stays as it was.
    const std::size_t next = _odd ? _cur + _pairSize : _cur;
    if (_index + 1 >= _count || next + _pairSize > _filled)
        return false;
    _cur = next;
    _odd = !_odd;
    ++_index;
    decode();
    return true;
}

void TTSlotBase::decode()
{
    const std::uint32_t whole = _pairSize / 2;
    const std::uint8_t* pair = _buf.data() + _cur;
    std::uint64_t nibble = 0;
    if (_nibble)
        nibble = _odd ? pair[_pairSize - 1] >> 4 : pair[_pairSize - 1] & 0x0F;
    const std::uint8_t* entry = pair + (_odd ? whole : 0);
    // The nibble is the entry's most significant part.
    _value = static_cast<std::uint32_t>(nibble << (8 * whole) | velm::byteorder::get(entry, whole));
}

// The reverse of decode. For 20 bits, 0x91234 at an even index writes 34 12 to the first two bytes
// and 9 to the low half of the fifth; the odd neighbour's bits are kept.
void TTSlotBase::encode(std::uint32_t value)
{
    const std::uint32_t whole = _pairSize / 2;
    std::uint8_t* pair = _buf.data() + _cur;
    std::uint8_t* entry = pair + (_odd ? whole : 0);
    for (std::uint32_t i = 0; i < whole; ++i)
        entry[i] = static_cast<std::uint8_t>(value >> (8 * i));
    if (_nibble) {
        const auto nibble = static_cast<std::uint8_t>((value >> (8 * whole)) & 0x0F);
        std::uint8_t& shared = pair[_pairSize - 1];
        shared = _odd ? static_cast<std::uint8_t>((shared & 0x0F) | (nibble << 4))
                      : static_cast<std::uint8_t>((shared & 0xF0) | nibble);
    }
    _value = value;
}

void TTSlotBase::write(TieFile& file, std::uint32_t index, std::uint32_t value, bool)
{
    // A value wider than the entry would be cut and read back as another one.
    if (_bits < 32 && (value >> _bits) != 0)
        TIE_THROW(kUnit,
                  velm::exception("TTSlotBase::write value %u exceeds %u bits", value, static_cast<unsigned>(_bits)));
    store(file, index, value);
}

void TTSlotBase::store(TieFile& file, std::uint32_t index, std::uint32_t value)
{
    // The qualified call loads just the one pair even for a chain slot, whose own override would
    // read a whole block.
    TTSlotBase::readFromIdx(file, index);
    encode(value);
    // Reading moved the file position past the pair, so it has to be set back before writing.
    const std::uint64_t position = _area + std::uint64_t(index / 2) * _pairSize;
    if (file.seek(static_cast<std::int64_t>(position), TieFile::begin) < 0)
        TIE_THROW(kUnit, velm::exception("TTSlotBase::write cannot seek main file"));
    if (file.write(_buf.data() + _cur, _pairSize, 1) != 1)
        TIE_THROW(kUnit, velm::exception("TTSlotBase::write cannot cannot read from file"));
}

TTMainSlot::~TTMainSlot() = default;

TTFlagSlotBase::TTFlagSlotBase(std::uint8_t bits, std::uint32_t area, std::uint32_t count)
    : TTSlotBase(bits, area, count), _flagMask(std::uint32_t(1) << ((bits - 1) % 32))
{
}

TTFlagSlotBase::~TTFlagSlotBase() = default;

void TTFlagSlotBase::write(TieFile& file, std::uint32_t index, std::uint32_t value, bool flag)
{
    // The top bit is reserved for the flag, so 20-bit entries hold values up to 0x7FFFF.
    if (value >= _flagMask)
        TIE_THROW(kUnit, velm::exception("TTSlotBase::write value %u exceeds %u bits", value,
                                         static_cast<unsigned>(_bits - 1)));
    store(file, index, flag ? value | _flagMask : value);
}

TTMainFlagSlot::~TTMainFlagSlot() = default;

TTChainFlagSlot::TTChainFlagSlot(std::uint8_t bits, std::uint32_t area, std::uint32_t count, std::uint32_t longestChain,
                                 std::uint64_t blockLimit)
    : TTFlagSlotBase(bits, area, count)
{
    // A list starting at an odd index can touch one pair more than half its length: 4 entries from
    // index 1 lie in pairs 0 to 2, and 4 / 2 + 1 = 3. The file length caps the block, but one pair
    // always fits.
    const std::uint64_t block = (std::uint64_t(longestChain) / 2 + 1) * _pairSize;
    _buf.assign(static_cast<std::size_t>(std::max<std::uint64_t>(std::min(block, blockLimit), _pairSize)), 0);
}

TTChainFlagSlot::~TTChainFlagSlot() = default;

void TTChainFlagSlot::readFromIdx(TieFile& file, std::uint32_t index)
{
    readPairs(file, index, _buf.size());
    decode();
}

} // namespace tie_engine
