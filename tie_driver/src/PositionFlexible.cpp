/*
 * Starts a position on the index it is given, held in m_index.
 */
#include "tie_driver/PositionFlexible.h"

namespace tie_engine {

PositionFlexible::PositionFlexible(IndexFlexible& index) : m_index(index) {}

PositionFlexible::~PositionFlexible() = default;

} // namespace tie_engine
