/*
 * Defines the constructor and destructor of positionTtr out of line, both defaulted.
 */
#include "tie_driver/position_ttr.h"

namespace tie_engine {

positionTtr::positionTtr() = default;
positionTtr::~positionTtr() = default;

} // namespace tie_engine
