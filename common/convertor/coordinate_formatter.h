#pragma once

// The texts of a coordinate system's coordinates, chosen by the last step of a projector's chain:
// each formatter reads the working values after a forward run (or the texts the last step wrote)
// and writes the two coordinate texts in the state's text form (16 bare numbers, 32 short labels,
// 48 long labels); any other form, or values that have no text, fail.

#include "common/convertor/conversion_state.h"

#include <memory>
#include <string>

namespace convertor_private {

class CoordinateFormatter {
public:
    virtual ~CoordinateFormatter();

    virtual bool format(const ConversionState& state, std::wstring& first, std::wstring& second) const = 0;
    // Whether the two texts, joined into one, take the second first.
    virtual bool latitudeFirst() const { return false; }

    // The formatter for a chain that ends with the named step; null for a name without one.
    static std::unique_ptr<CoordinateFormatter> forStep(const char* stepName);
};

// A WGS84 position in thousandths of a second as two texts: "%d", "lon=%d", "lon=%d msec" by the
// text form (and the same for the latitude).
bool millisecondTexts(int longitude, int latitude, unsigned textForm, std::wstring& first, std::wstring& second);

// A signed angle text without its minus sign and with the word of its hemisphere: the short word
// right behind it, or (text form 48) a blank and the long word.
std::wstring hemisphereText(const std::wstring& text, bool latitude, unsigned textForm);

} // namespace convertor_private
