#pragma once

// The table behind atlasID2Index and atlasIndex2ID: the system's own sets ("user", "common",
// "import", "earth"), the map data sets (indexes 10 to 225), the thirty import slots
// "import_29" to "import_0" (index 255 - n) and the extra point-of-interest sets (1024 to 1119).

#include "common/data_version.h"

namespace velm {

constexpr unsigned kAtlasIdRows = 307;
extern const AtlasIdRow kAtlasIdTable[kAtlasIdRows];

} // namespace velm
