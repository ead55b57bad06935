#pragma once

// shapelib reports what it cannot read through a hook; the parsers keep the last report so that
// their own error names the file, the record and shapelib's reason. Paths are UTF-8.

#include <shapefil.h>

#include <string>

namespace meatparser_private {

// Hooks that keep shapelib's reports in lastShapelibError instead of writing them to stderr.
SAHooks* shapelibHooks();
// The last report of shapelib in this thread, and clears it.
std::string takeShapelibError();

// The file of a set that shapelib opens for a path: the path without its extension, with the
// extension in lower case, else in upper case (".shx", ".SHX").
std::string setMember(const std::string& path, const std::string& lowerExtension);

} // namespace meatparser_private
