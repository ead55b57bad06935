#pragma once

// The state a projector's chain of steps works on: the two working values, the two texts, and
// what the chain is. Steps share it; the projector owns it.

#include "common/geometry/border.h"

#include <string>

namespace convertor_private {

class Step;

struct ConversionState {
    // Texts hold at most this many characters.
    static constexpr std::size_t kTextLength = 63;

    // Positions that text conversions produce are accepted within it (an empty border accepts all).
    geometry::Border boundary;
    Step* pFirst = nullptr;
    Step* pLast = nullptr;
    int inputKind = 0;
    int outputKind = 0;
    unsigned mode = 32;
    double x = 0.0;
    double y = 0.0;
    std::wstring text[2];

    unsigned textForm() const { return mode & 48u; }
};

} // namespace convertor_private
