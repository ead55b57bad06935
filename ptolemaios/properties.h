#pragma once

// The values of one drawing style (a text, icon, line or area of a map category, a category's
// effect, or the map's overall colours) in seven value slots, three colours and one resource id
// of the album's pools, with the defaults of every type. Style documents store a style as one
// line of "|"-separated fields.

#include "common/rovenna_export.h"
#include "common/colour.h"
#include "common/tuple.h"

#include <string>

// The texts of the style values: style types, line joins and ends, and the text effect's
// alignments and surround (already shifted into their bits).
namespace magma {
ROVENNA_EXPORT extern const velm::StrParseTuple PropsType[];
ROVENNA_EXPORT extern const velm::StrParseTuple LineJtype[];
ROVENNA_EXPORT extern const velm::StrParseTuple LineEtype[];
ROVENNA_EXPORT extern const velm::StrParseTuple HorzAlign[];
ROVENNA_EXPORT extern const velm::StrParseTuple VertAlign[];
ROVENNA_EXPORT extern const velm::StrParseTuple TSurround[];
} // namespace magma

namespace ptolemaios {

class Album;

enum PropertiesType { ptNone = 0, ptText = 1, ptIcon = 2, ptLine = 3, ptArea = 4, ptEffect = 5, ptOverall = 6 };

class ROVENNA_EXPORT Properties {
public:
    enum Parameter {
        LineWidthInit = 100,
        LineWidthMin,
        LineWidth,
        Shrink,
        LineJoin,
        LineEnd,
        TextEffect,
        ScaleInit = 107,
        ScaleMin,
        Scale,
        HeightInit = 110,
        HeightMin,
        Height,
        DifferenceX6b,
        DifferenceY6b,
        FrameZoom = 115,
        Opacity,
        Disabled,
        ColourTinge = 201,
        ColourFill,
        ColourFrame,
        ColourStyle,
        ColourText,
        ColourBackground,
        ColourHorizon,
        IdFont = 300,
        IdPicture,
        IdPattern,
        PictureFile = 400,
        PatternText,
        FontFace,
        FontStyle
    };

    static constexpr int DefaultWidthInit = 1;
    static constexpr int DefaultWidthMin = 1;
    static constexpr int DefaultShrink = 50;
    static constexpr int DefaultLineJoin = 0;
    static constexpr int DefaultLineEnd = 0;
    static constexpr int DefaultTextEffect = 150994944;
    static constexpr int DefaultScaleInit = 34;
    static constexpr int DefaultScaleMin = 17;
    static constexpr int DefaultHeightInit = 12;
    static constexpr int DefaultHeightMin = 10;
    static constexpr int DefaultDifferenceX6b = 0;
    static constexpr int DefaultDifferenceY6b = 0;
    static constexpr int DefaultFrameZoom = 0;
    static constexpr int DefaultOpacity = 255;
    static constexpr int DefaultDisabled = 0;
    static constexpr unsigned DefaultAlbumId = 0xFFFFFFFFu;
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

    // A cleaned record: every slot and the id -1, every colour empty.
    static const Properties m_default;
    static const Properties& defaultProperties() { return m_default; }

    Properties() { clean(); }

    int param(Parameter code, int fallback) const;
    velm::Colour param(Parameter code, const velm::Colour& fallback) const;
    unsigned param(Parameter code) const;
    bool setParam(Parameter code, Album& album, int value);
    bool setParam(Parameter code, Album& album, const velm::Colour& colour);
    bool setParam(Parameter code, Album& album, const std::wstring& text);

    // Fields missing from a short line take the type's defaults.
    void init(Album& album, PropertiesType type, const std::wstring& text);
    void init(Album& album, PropertiesType type);

private:
    void clean();
    void resolveFont(Album& album, const wchar_t* face, const wchar_t* style, int size);

    int m_values[7];
    velm::Colour m_colours[3];
    unsigned m_id;
};

} // namespace ptolemaios
