/*
 * Looks up a key column's width in bytes; types beyond the table give 0.
 */
#include "tie_driver/tth/tth.h"

namespace tie_engine {

unsigned Tth::keySize(tthColType type)
{
    static constexpr unsigned kWidths[] = {0, 1, 1, 2, 2, 0, 3, 4, 4};
    return type < std::size(kWidths) ? kWidths[type] : 0;
}

} // namespace tie_engine
