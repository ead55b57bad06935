#pragma once

// What the three source files of the planner share: the raising unit of its failures, the
// scoring arithmetic and the choice of a description.

#include "tie_base/cur_info.h"
#include "tie_base/node_predicate.h"

#include <cstdint>
#include <vector>

namespace tie_engine::detail {

inline constexpr char kPlannerUnit[] = "..\\..\\tie_base\\src\\planner";

// Signed 32-bit arithmetic that wraps instead of overflowing.
inline std::int32_t wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }
inline std::uint32_t u(std::int32_t value) { return static_cast<std::uint32_t>(value); }

using scoreOf = std::int32_t (*)(const curInfo&);

// readCost × records + openCost: the score of a description that only reads.
std::int32_t readScore(const curInfo& c);

// The description of lowest score × factor, the first of equal scores; null for none.
const curInfo* cheapest(const std::vector<curInfo*>& offered, scoreOf score, std::int32_t factor);

std::vector<const tie::predicate*> constList(const std::vector<tie::predicate*>& predicates);

} // namespace tie_engine::detail
