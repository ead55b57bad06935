#include "tie_driver/ttr/index/position_ttr.h"

namespace tie_engine {

positionTtr::positionTtr() = default;
positionTtr::~positionTtr() = default;

} // namespace tie_engine
