#pragma once

// Opening the engine's files with its error convention: a file that cannot be opened or created
// is the engine's error, logged at the opening unit and line, whatever the file layer threw.

#include "common/exception.h"
#include "tie_base/tie_error.h"

#include <memory>
#include <string>
#include <utility>

namespace tie_engine::detail {

// A new File made from args; a failure throws tieError(format, path) (a format without "%ls"
// leaves the path out). Called through TIE_OPEN_FILE.
template <class File, class... Args>
std::unique_ptr<File> openFile(const char* unit, int line, const char* format, const std::wstring& path, Args&&... args)
{
    try {
        return std::make_unique<File>(std::forward<Args>(args)...);
    } catch (const velm::exception&) {
        ::velm::logThrowSite(unit, line);
        throw tie::tieError(format, path.c_str());
    }
}

} // namespace tie_engine::detail

#define TIE_OPEN_FILE(File, unit, format, path, ...)                                                                   \
    ::tie_engine::detail::openFile<File>((unit), __LINE__, (format), (path), __VA_ARGS__)
