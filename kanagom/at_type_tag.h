#pragma once

// The type tags of attributes and the texts by which effector operation tables name them.

#include "common/rovenna_export.h"

#include <cstdint>
#include <string>

namespace kanagom {

enum atTypeTag : std::int32_t {
    atNull = 0,
    atUint = 1,
    atInt = 2,
    atUshort = 3,
    atShort = 4,
    atBool = 5,
    atDouble = 6,
    atEnum = 7,
    atString = 8,
    atWstring = 9,
    atCoord = 10,
    atObject = 11,
    // A second wide-text tag; profiles use it for file paths. It has no text name.
    atFilePath = 12,
    atUintArray = 13,
    atIntArray = 14,
    atUshortArray = 15,
    atShortArray = 16,
    atBoolArray = 17,
    atDoubleArray = 18,
    atStringArray = 19,
    atWstringArray = 20,
    atCoordArray = 21,
    atObjectArray = 22,
    atMpvIds = 23,
    atRtgIds = 24,
    atDbsIds = 25,
    atMpvIdsEx = 26,
    atMpvIdsArray = 27,
    atRtgIdsArray = 28,
    atDbsIdsArray = 29,
    atMpvIdsExArray = 30,
};

// The tag a type text names ("uint", "coord[]", "coord_array", ...), compared exactly; any other
// text gives atNull.
ROVENNA_EXPORT atTypeTag typeTagByName(const std::string& text);

} // namespace kanagom
