#pragma once

// What every coordinate text shares: the process-wide words that label coordinates (hemispheres,
// easting and northing, the text of a position out of range), which the application replaces by
// their translations, and the text of an angle.
//
//   key          word at start
//   west_short   W             east_short   E          south_short  S         north_short  N
//   west_long    west          east_long    east       south_long   south     north_long   north
//   easting      Easting       northing     Northing   out          Out of coordinate range

#include "common/basis_export.h"
#include "common/convertor/convertor_types.h"

#include <string>

namespace convertor {

class BASIS_EXPORT ConvertorCommon {
public:
    // Words keep at most this many characters.
    static constexpr std::size_t kWordLength = 31;

    virtual ~ConvertorCommon();

    // Replaces the word of a key; an unknown key or a null text changes nothing.
    static void localise(const wchar_t* key, const wchar_t* word);
    // The word of a key; empty for an unknown key.
    static std::wstring word(const wchar_t* key);
    // An angle in thousandths of a second of arc as text in the form of the Format step, decorated
    // with the degree, minute and second marks; a longitude or latitude loses its sign and gains the
    // short word of its hemisphere (50°05'10.5"N), a signed angle keeps its sign.
    static std::wstring milisecondsToDegrees(double value, FormatAngle form, FormatLatLon latLon);
};

} // namespace convertor
