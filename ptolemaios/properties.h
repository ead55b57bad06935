#pragma once

// Default values of drawing styles, shared by the pools, the text pictures and the album.

#include "common/colour.h"

namespace ptolemaios {

class Properties {
public:
    // The stored default face; where a machine lacks it the font pool falls back to its
    // configured face so that texts never vanish.
    static constexpr const wchar_t* DefaultValFontFace = L"Tahoma";
    static constexpr const wchar_t* DefaultValFontStyle = L"Regular";
    static constexpr const wchar_t* DefaultValPattern = L"solid";

    static inline const velm::Colour DefaultColourTinge{208, 80, 32};
    static inline const velm::Colour DefaultColourFill{255, 255, 255};
    static inline const velm::Colour DefaultColourFrame{0, 0, 0};
    static inline const velm::Colour DefaultColourStyle{128, 128, 128};
    static inline const velm::Colour DefaultColourText{0, 0, 0};
    static inline const velm::Colour DefaultColourBackground{106, 181, 255};
    static inline const velm::Colour DefaultColourHorizon{64, 174, 224};
};

} // namespace ptolemaios
