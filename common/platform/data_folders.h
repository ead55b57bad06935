#pragma once

// The folders where programs keep their data for the user and for all users of the machine:
//   user:   $XDG_DATA_HOME, else $HOME/.local/share
//   common: $ORBISK_COMMON_DATA, else the first folder of $XDG_DATA_DIRS (default
//           /usr/local/share:/usr/share) that the process may write to, else the user folder
// Only absolute paths count; an empty result means the folder is not known.

#include "common/basis_export.h"

#include <string>

namespace velm::platform {

BASIS_EXPORT std::wstring userDataFolder();
BASIS_EXPORT std::wstring commonDataFolder();

} // namespace velm::platform
