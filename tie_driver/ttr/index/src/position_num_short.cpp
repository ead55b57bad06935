/*
 * Looks up one key in a hashed index with 16-bit slots; the constructor has readSlot fill
 * records() with the slot's values.
 */
#include "tie_driver/ttr/index/position_num_short.h"

#include "tie_driver/ttr/index/src/thn_slot_reader.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\index\\src\\position_num_short";

constexpr detail::SlotTexts kTexts = {
    "PositionNumShort::PositionNumShort cannot open index file '%ls'",
    "PositionNumShort::PositionNumShort cannot seek a value from index file '%ls'",
    "PositionNumShort::PositionNumShort cannot read a value from index file '%ls'",
    "PositionNumShort::PositionNumShort cannot seek a value from index file '%ls'",
    "PositionNumShort::PositionNumShort cannot read a value from index file",
};

} // namespace

PositionNumShort::PositionNumShort(const indexThnTtr& index, std::uint64_t key) : SlotPosition(index)
{
    readKey(key);
}

PositionNumShort::~PositionNumShort() = default;

void PositionNumShort::readKey(std::uint64_t key)
{
    // Passing false lets readSlot open the file for this lookup when the index keeps none open.
    // Bit 15 is the flag, so values stay at or below 0x7FFF.
    detail::readSlot<std::uint16_t>(kUnit, index(), key, kTexts, false, records());
}

} // namespace tie_engine
