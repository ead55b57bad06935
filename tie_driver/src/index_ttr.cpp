/*
 * Gives indexTtr its fixed answers: it matches no query and is not temporary.
 */
#include "tie_driver/index_ttr.h"

namespace tie_engine {

indexTtr::indexTtr() = default;
indexTtr::~indexTtr() = default;

bool indexTtr::match(const tie::query&) const { return false; }

bool indexTtr::isTemporaryIndex() const { return false; }

} // namespace tie_engine
