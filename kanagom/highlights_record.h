#pragma once

// The record of a highlight profile's entities, shared by the sources of the highlight profiles:
// each entity is a run of words in the object's "highlight_data".

#include "kanagom/attribute.h"

#include <cstddef>
#include <string>

namespace kanagom::highlights {

// Word offsets of an entity record.
enum Word : unsigned {
    wSourceHigh = 0,
    wSourceLow = 1,
    wHighlight = 2,
    wSheet = 3,
    wPlot = 4,
    wEntity = 5,
    wCategory = 6,
    wColourHigh = 7,
    wColourLow = 8,
    wFlags = 9
};
constexpr unsigned short kVisible = 1;
constexpr unsigned short kSelected = 2;
constexpr unsigned kAllModels = 0xFFFF;

inline attribute wide(const std::wstring& text)
{
    return attribute(text.c_str(), atWstring);
}

// Runs handler or test at index of a table of member pointers; null entries count as missing.
template <typename Table> bool present(const Table& table, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < table.size() && table[index] != nullptr;
}

} // namespace kanagom::highlights
