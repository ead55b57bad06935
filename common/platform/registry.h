#pragma once

// The registry values of the configuration sets, kept in a small INI-style file:
//
//   ; comment
//   [SOFTWARE\Velmora\Set\Orbisk 8]
//   Atlas=/usr/share/orbisk/atlas
//   major_ver=8
//
// One section per key path (backslashes as written), one "name=value" line per string value.
// Key paths and value names match without regard to ASCII letter case, as the registry does.
// Blanks around names and values are dropped; a value in double quotes keeps its blanks.
// A UTF-8 byte-order mark at the start is skipped. The file is read on every query: the values
// are few and read rarely, and an edited file takes effect at once.
//
// The file: $ORBISK_REGISTRY when set, else $XDG_CONFIG_HOME/velmora/registry.ini (default
// ~/.config) when it exists, else /etc/xdg/velmora/registry.ini.

#include "common/basis_export.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velm::platform {

enum class RegistryStatus { Found, NoStore, NoKey, NoValue, TooLong };

struct RegistryRead {
    RegistryStatus status = RegistryStatus::NoStore;
    std::string value;                   // UTF-8, when found
    std::string storePath;               // the file that was read (or looked for)
    std::vector<std::string> malformed;  // lines that were neither a section nor a value: "line N: text"
};

BASIS_EXPORT std::string registryStorePath();

// Reads one string value; a value of capacity bytes or more (with its terminating zero it would
// not fit a buffer of that size) reads as TooLong.
BASIS_EXPORT RegistryRead readRegistryValue(std::string_view keyPath, std::string_view valueName,
                                            std::size_t capacity);

// The same over the text of a store (storePath is left empty).
BASIS_EXPORT RegistryRead parseRegistryText(std::string_view text, std::string_view keyPath,
                                            std::string_view valueName, std::size_t capacity);

} // namespace velm::platform
