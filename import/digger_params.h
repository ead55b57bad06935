#pragma once

// The parameter block the program hands to the import library's runDigger. Both sides compile
// this one header. The strings are UTF-16 (384 units, the last one kept for the terminating NUL);
// argv is carried as a native pointer, so the block is 2320 bytes on 64-bit Linux (a 4-byte
// pointer made it 2316 where the layout began).

#include "common/unicode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

struct DiggerParams {
    static constexpr int kPathUnits = 384;

    // 1: new import or edit, chosen on the first page; 2: new import only; 3: edit the import
    // named by importPath; 4: run that import again without questions.
    std::int32_t mode = 0;
    // Used only when the library has to create the application object itself.
    std::int32_t argc = 0;
    char** argv = nullptr;
    char16_t atlasPath[kPathUnits] = {};
    // The "default_" copy of the atlas's settings document.
    char16_t settingsPath[kPathUnits] = {};
    // Modes 1 and 2: the folder of all imports; 3 and 4: that folder + name + "\digger_config.xml".
    char16_t importPath[kPathUnits] = {};

    // Copies at most 383 units of the text; false when it had to be cut.
    static bool setPath(char16_t (&target)[kPathUnits], const std::wstring& text)
    {
        const std::u16string units = velm::unicode::toUtf16(text);
        const std::size_t kept = std::min<std::size_t>(units.size(), kPathUnits - 1);
        units.copy(target, kept);
        target[kept] = 0;
        return kept == units.size();
    }

    // The text up to the first NUL, or the whole field when it holds none.
    static std::wstring path(const char16_t (&source)[kPathUnits])
    {
        std::size_t length = 0;
        while (length < kPathUnits && source[length])
            ++length;
        return velm::unicode::fromUtf16(std::u16string_view(source, length));
    }
};

static_assert(offsetof(DiggerParams, argv) == 8);
static_assert(offsetof(DiggerParams, atlasPath) == 8 + sizeof(char**));
static_assert(offsetof(DiggerParams, settingsPath) == offsetof(DiggerParams, atlasPath) + 768);
static_assert(offsetof(DiggerParams, importPath) == offsetof(DiggerParams, settingsPath) + 768);
static_assert(sizeof(DiggerParams) == 2320 || sizeof(char**) != 8);

extern "C" {
// The data version of everything the library writes.
typedef std::int32_t (*DiggerDataVersionFunction)();
// Runs the import wizard to its end; -1 without an application object and argc 0.
typedef std::int32_t (*RunDiggerFunction)(DiggerParams* params);
}
