#pragma once

// What the executors of one relation share: pointer lists over their value rows, and the copying
// of given values onto the atoms their cursors are bound to. Those atoms are bound by address,
// so a row of the wrong width is refused instead of being copied past them.

#include "tie_base/atom.h"

#include <cstddef>
#include <vector>

namespace tie_engine::detail {

std::vector<tie::atom*> pointersTo(std::vector<tie::atom>& atoms);
std::vector<const tie::atom*> constPointersTo(const std::vector<tie::atom>& atoms);

// Copies row onto target. operation names the call in the message ("execInsertSingle::input");
// unit is the raising unit of the log line.
void copyRow(const char* unit, const char* operation, const std::vector<tie::atom>& row,
             std::vector<tie::atom>& target);

// The number of whole groups of target's width in values; fails when there is a remainder or
// the width is 0.
std::size_t groupCount(const char* unit, const char* operation, const std::vector<tie::atom>& values,
                       const std::vector<tie::atom>& target);

// Copies the group-th group of target's width onto target.
void copyGroup(const std::vector<tie::atom>& values, std::size_t group, std::vector<tie::atom>& target);

} // namespace tie_engine::detail
