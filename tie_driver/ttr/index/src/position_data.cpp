/*
 * Looks up a pair of values in a compact hash index and hands out the 64-bit data values stored
 * for it. The constructor reads them all into m_values; current and next then work from memory,
 * taking values from the back of the list until kExhausted is reported.
 */
#include "tie_driver/ttr/index/position_data.h"

#include "tie_driver/ttr/index/src/thn_slot_reader.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\index\\src\\position_data";

constexpr detail::SlotTexts kTexts = {
    "PositionData::PositionData index file '%ls' must be persistently open",
    "PositionData::PositionData cannot seek a value from index file '%ls'",
    "PositionData::PositionData cannot read a value from index file '%ls'",
    "PositionData::PositionData cannot seek a value from index file '%ls'",
    "PositionData::PositionData cannot read a value from index file",
};

} // namespace

PositionData::PositionData(const indexThnTtr& index, std::uint32_t value1, std::uint32_t value2)
{
    // Entries of another width would be read as something they are not.
    if (!index.compact()) {
        TIE_THROW(kUnit, tie::tieError("PositionData::PositionData index file '%ls' holds no compact data values",
                                       index.fileName().c_str()));
    }
    // The two values belong to the first two key items, in that order. thnKey stops at the shorter
    // list, so further key items would contribute nothing to the key.
    detail::readSlot<std::uint64_t>(kUnit, index, thnKey(index.keyItems(), {value1, value2}), kTexts, true, m_values);
}

PositionData::~PositionData() = default;

void PositionData::next()
{
    if (!m_values.empty())
        m_values.pop_back();
}

std::uint64_t PositionData::current() const
{
    return m_values.empty() ? kExhausted : m_values.back();
}

} // namespace tie_engine
