/*
 * Supplies the default index position, whose restart ignores its arguments and answers false.
 */
#include "tie_driver/ttr/index/position_ttr.h"

namespace tie_engine {

positionTtr::positionTtr() = default;
positionTtr::~positionTtr() = default;

bool positionTtr::restart(const std::vector<const tie::node*>&, const std::vector<tie::attrInfo>&)
{
    return false;
}

} // namespace tie_engine
