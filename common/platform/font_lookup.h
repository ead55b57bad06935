#pragma once

// Where a character is missing from the faces a map names (a Chinese, Japanese or Korean name
// in a Latin face), the installed faces of the machine are asked for one that has it: fontconfig
// knows them and their coverage.

#include "common/basis_export.h"

#include <optional>
#include <string>

namespace velm::platform {

struct InstalledFace {
    // Native path of the font file and the face's index within it (collections hold several).
    std::string path;
    int index = 0;
};

// The scalable installed face that fontconfig ranks first among those holding the character;
// none when no installed face holds it.
BASIS_EXPORT std::optional<InstalledFace> faceWithCharacter(char32_t character);

} // namespace velm::platform
