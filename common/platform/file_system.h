#pragma once

// Operations on named files and folders, for the system's path texts (either separator; letter
// case as path_lookup.h resolves it). Failures are results (false, nothing found), never throws.

#include "common/basis_export.h"
#include "common/platform/file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm::platform {

struct FileInfo {
    bool exists = false;
    bool folder = false;
    std::uint64_t size = 0;
    unsigned permissions = 0;
    std::int64_t modifiedNs = 0; // last change of the content, nanoseconds since 1970
    FileIdentity identity;
};

BASIS_EXPORT FileInfo fileInfo(std::wstring_view path);

// Copies the bytes and permissions of a file. The copy is written beside the target first and
// replaces it only when complete, so a failed copy leaves the target as it was. Copying a file
// onto itself (the same file under any name) succeeds without touching it. With failIfExists an
// existing target makes the copy fail.
BASIS_EXPORT bool copyFile(std::wstring_view from, std::wstring_view to, bool failIfExists);

// Moves a file or folder; fails when something of the target's name exists. A file moves across
// file systems as a copy and a removal.
BASIS_EXPORT bool moveFile(std::wstring_view from, std::wstring_view to);

// Puts a finished file (a native path, as File::createBeside made it) in place of target, in one
// step that readers see whole, and makes the change last on the disk.
BASIS_EXPORT bool replaceFile(const std::string& finished, std::wstring_view target);

BASIS_EXPORT bool removeFile(std::wstring_view path);
BASIS_EXPORT bool removeNativeFile(const std::string& native);
// The folder must be empty.
BASIS_EXPORT bool removeFolder(std::wstring_view path);
// One folder, whose parent exists.
BASIS_EXPORT bool makeFolder(std::wstring_view path);
// The folder and every missing folder above it; true when it is a folder at the end, also when
// another process made it meanwhile. The path's letters are looked up once for all its levels.
BASIS_EXPORT bool makeFolders(std::wstring_view path);

struct FolderEntry {
    std::wstring name;
    bool folder = false;
    std::uint64_t size = 0;
};

// The entries of a folder whose names match a mask ('*' any run of characters, '?' one
// character, letter case ignored; "*.*" matches every name), without "." and "..", in name order
// ignoring case.
BASIS_EXPORT std::vector<FolderEntry> listFolder(std::wstring_view folder, std::wstring_view mask);

} // namespace velm::platform
