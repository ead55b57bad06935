/*
 * Common base tying a position to its flexible index.
 */
#include "tie_driver/ttr/index/position_flexible.h"

namespace tie_engine {

PositionFlexible::PositionFlexible(IndexFlexible& index) : m_index(index) {}

PositionFlexible::~PositionFlexible() = default;

} // namespace tie_engine
