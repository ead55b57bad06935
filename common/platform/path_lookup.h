#pragma once

// Atlases, documents and settings name files in any letter case, as the file systems they were
// made on ignore it. A path is therefore used exactly as written when that names something, and
// only otherwise looked up component by component, each matched without regard to case (the
// system's own case rules) against the entries of its folder; among several matches the first in
// name order wins. A component that matches nothing ends the lookup and the path stays as written
// from there on: the operating system then reports the missing file itself, and a file about to
// be created keeps the name it was given (while an existing one in other letters is reused, as a
// save on the original systems replaced "Settings.xml" when it named "settings.xml").

#include "common/basis_export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velm::platform {

// The native path ('/', UTF-8) of a system path, with its components found as described above.
BASIS_EXPORT std::string lookupPath(std::wstring_view path);
// The same for a native path that was just found missing as written.
BASIS_EXPORT std::string lookupMissingPath(const std::string& native);

// How many folder listings lookups have read so far. A folder's listing is read once and kept
// in step with the folder's changes where the system reports them, rather than at each lookup.
BASIS_EXPORT std::uint64_t folderListingsRead();

} // namespace velm::platform
