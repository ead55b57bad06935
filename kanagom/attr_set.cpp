#include "kanagom/attr_set.h"

namespace kanagom {

attrSet::~attrSet() = default;

} // namespace kanagom
