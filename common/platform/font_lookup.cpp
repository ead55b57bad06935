/*
 * Asks fontconfig for its ranked list of faces for one character and returns the first that really
 * holds it and is not marked unscalable. Smart pointers own the fontconfig objects, so every
 * return frees them.
 */
#include "common/platform/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace velm::platform {

std::optional<InstalledFace> faceWithCharacter(char32_t character)
{
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
    const std::unique_ptr<FcCharSet, decltype(&FcCharSetDestroy)> wanted(FcCharSetCreate(), &FcCharSetDestroy);
    if (!pattern || !wanted || !FcCharSetAddChar(wanted.get(), character))
        return std::nullopt;
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Configuration rules and defaults must be in the pattern before it is sorted.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so faces that add no coverage to earlier ones stay in the list.
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> sorted(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result), &FcFontSetDestroy);
    if (!sorted)
        return std::nullopt;
    // The ranking weighs coverage first but still lists faces without the character: each
    // candidate's own coverage decides.
    for (int i = 0; i < sorted->nfont; ++i) {
        const FcPattern* font = sorted->fonts[i];
        FcCharSet* coverage = nullptr;
        FcChar8* file = nullptr;
        FcBool scalable = FcFalse;
        int index = 0;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &coverage) != FcResultMatch ||
            !FcCharSetHasChar(coverage, character) ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        // A face that does not state whether it is scalable is accepted.
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
            continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        // The file text belongs to the sorted set, so it is copied into the result before the set
        // is freed.
        return InstalledFace{reinterpret_cast<const char*>(file), index};
    }
    return std::nullopt;
}

} // namespace velm::platform
