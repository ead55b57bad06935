#pragma once

// The effector of identifier conversion over the map database layer's converter.

#include "kanagom/effector_data_conversion.h"
#include "tie_deps/convert.h"

namespace kanagom {

using effectorDataConversion = effectorDataConversionOf<tie_deps::Convert>;

} // namespace kanagom
