#pragma once

// Names that become parts of paths (table and code-book names taken from files or from callers)
// must stay inside the folder they are joined to.

#include <string_view>

namespace tie_engine::detail {

// Not empty, no "\" and no zero character, and no piece that is empty, "." or "..". With
// subfolders the pieces are separated by "/"; without, a "/" is refused too.
inline bool staysInFolder(std::string_view name, bool subfolders)
{
    if (name.empty() || name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
        return false;
    if (!subfolders && name.find('/') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view piece = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

} // namespace tie_engine::detail
