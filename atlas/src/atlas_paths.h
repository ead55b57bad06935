#pragma once

// Paths in atlas files written on either system hold '\' or '/'; this system always writes '/'.

#include "common/filedriver/file_path.h"

#include <algorithm>

namespace atlas_paths {

inline filedriver::FilePath withSlashes(const std::wstring& path)
{
    std::wstring result = path;
    std::replace(result.begin(), result.end(), L'\\', L'/');
    return result;
}

// The folder as a directory name: '/' separators, trailing blanks cut, ending in '/'.
inline filedriver::FilePath directoryName(const std::wstring& folder)
{
    std::wstring result = withSlashes(folder);
    while (!result.empty() && result.back() == L' ')
        result.pop_back();
    if (result.empty() || result.back() != L'/')
        result.push_back(L'/');
    return result;
}

} // namespace atlas_paths
