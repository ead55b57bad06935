/*
 * Supplies the defaults for indexes: no match on whole queries, and not temporary.
 */
#include "tie_driver/ttr/index/index_ttr.h"

namespace tie_engine {

indexTtr::indexTtr() = default;
indexTtr::~indexTtr() = default;

bool indexTtr::match(const tie::query&) const { return false; }

bool indexTtr::isTemporaryIndex() const { return false; }

} // namespace tie_engine
