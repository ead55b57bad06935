/*
 * Native file operations built on stat, rename, unlink, mkdir and readdir. Wide paths are first
 * turned into native ones, mostly through lookupPath, which may answer with an existing entry in
 * other letter case. Copying fills a file beside the target and renames it into place, and a move
 * falls back on that copy when the rename would cross file systems. Renames first ask the
 * installed FileFaults, whose error is reported through errno like a real one. moveFile reads
 * errno straight after renameNoReplace, so nothing that changes it may come between them.
 */
#include "common/platform/file_system.h"

#include "common/platform/native_path.h"
#include "common/platform/path_lookup.h"
#include "common/text_case.h"
#include "common/unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

namespace {

// Follows symbolic links, so a link reports what it points to and a dangling one counts as
// missing. Every stat failure leaves the default result, with exists false.
FileInfo nativeInfo(const std::string& native)
{
    FileInfo result;
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0)
        return result;
    result.exists = true;
    result.folder = S_ISDIR(info.st_mode);
    result.size = static_cast<std::uint64_t>(info.st_size);
    // Drops the file type but keeps the set-id and sticky bits: 0100644 becomes 0644.
    result.permissions = info.st_mode & 07777;
    // 2 s and 5 ns give 2000000005.
    result.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    // Device and inode together name a file whatever path led to it; copyFile and moveFile compare
    // them.
    result.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return result;
}

std::wstring folded(std::wstring_view text) { return unicode::fromUtf8(Case::toUpper(unicode::toUtf8(text))); }

int renameFault(const std::string& from, const std::string& to)
{
    FileFaults* faults = fileFaults();
    return faults ? faults->onRename(from, to) : 0;
}

// rename(2) that leaves an existing target alone.
bool renameNoReplace(const std::string& from, const std::string& to)
{
    if (const int error = renameFault(from, to)) {
        errno = error;
        return false;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Other errors go back with errno untouched: moveFile looks for EXDEV.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: test, then rename.
    if (nativeInfo(to).exists) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Makes a rename in folder last across a power failure.
void syncFolderOf(const std::string& native)
{
    // "a" lies in ".", "/a" in "/", and "/x/y" in "/x".
    const std::size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool copyBytes(File& from, File& to)
{
    char buffer[65536];
    for (;;) {
        const std::size_t n = from.read(buffer, sizeof buffer);
        // Tested before n, so that a failed read does not pass for the end of the file.
        if (from.failed())
            return false;
        if (n == 0)
            return true;
        if (to.write(buffer, n) != n)
            return false;
    }
}

// Both texts already folded.
bool matchesMask(std::wstring_view name, std::wstring_view mask)
{
    // Taken literally, "*.*" would demand a dot in the name.
    if (mask == L"*.*")
        mask = L"*";
    // Greedy matching with one point to return to: the last '*' seen.
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::wstring_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == L'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == L'*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::wstring_view::npos) {
            // Lets the last star take one more character and retries the mask behind it. With
            // "ABCB" and "*B", the first B leaves C unmatched, so the star grows to "ABC" and the
            // last B ends both.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over match nothing: "AB" fits "AB*".
    while (m < mask.size() && mask[m] == L'*')
        ++m;
    return m == mask.size();
}

} // namespace

FileInfo fileInfo(std::wstring_view path)
{
    const std::string native = nativePath(path);
    const FileInfo info = nativeInfo(native);
    if (info.exists)
        return info;
    // Found as written again only when no level matched in other letters: missing as before.
    const std::string found = lookupMissingPath(native);
    return found == native ? info : nativeInfo(found);
}

bool copyFile(std::wstring_view from, std::wstring_view to, bool failIfExists)
{
    File source;
    if (!source.open(from, FileAccess::Read))
        return false;
    const FileInfo sourceInfo = nativeInfo(source.path());
    const FileInfo target = fileInfo(to);
    // Comes before the failIfExists test, so a copy onto itself succeeds even with that flag.
    if (target.exists && target.identity == sourceInfo.identity)
        return true;
    if (target.exists && (failIfExists || target.folder))
        return false;
    // Copies that a killed process left beside the target go first; this copy stays open (and so
    // locked against that clean-up by others) until it is in place or gone.
    removeStaleTemporaries(to);
    File copy;
    if (!copy.createBeside(to, static_cast<int>(sourceInfo.permissions)))
        return false;
    const std::string copyPath = copy.path();
    // The bytes are synced before the rename, so the target's name is not given to data still
    // waiting to be written.
    const bool written = copyBytes(source, copy) && copy.sync();
    // The target may have appeared while the bytes were copied, so failIfExists is enforced again
    // by the rename itself.
    const bool placed = written && (failIfExists ? renameNoReplace(copyPath, lookupPath(to)) : replaceFile(copyPath, to));
    if (!placed)
        removeNativeFile(copyPath);
    // close() stands first so that it runs even when the copy was not placed.
    return copy.close() && placed;
}

bool moveFile(std::wstring_view from, std::wstring_view to)
{
    const std::string source = lookupPath(from);
    const FileInfo sourceInfo = nativeInfo(source);
    if (!sourceInfo.exists)
        return false;
    // Moving Report.txt to REPORT.TXT finds Report.txt again here; the identity check below then
    // brings back the new spelling, without which the rename would meet its own source.
    std::string target = lookupPath(to);
    // A new spelling of the same name (another letter case) renames in place.
    if (const FileInfo existing = nativeInfo(target); existing.exists && existing.identity == sourceInfo.identity)
        target = nativePath(to);
    if (renameNoReplace(source, target))
        return true;
    // Only a file can go on as a copy; a folder on another file system is refused.
    if (errno != EXDEV || sourceInfo.folder)
        return false;
    // The source goes only after the copy is in place. If its removal fails, the result is false
    // and both files remain.
    return copyFile(from, to, true) && removeNativeFile(source);
}

bool replaceFile(const std::string& finished, std::wstring_view target)
{
    // An existing target in other letter case is the one replaced, and it keeps its spelling.
    const std::string native = lookupPath(target);
    if (const int error = renameFault(finished, native)) {
        errno = error;
        return false;
    }
    if (::rename(finished.c_str(), native.c_str()) != 0)
        return false;
    // Must follow the rename, since the changed folder entry is what has to reach the disk.
    syncFolderOf(native);
    return true;
}

bool removeFile(std::wstring_view path) { return removeNativeFile(lookupPath(path)); }

// Takes the path exactly as given, without a lookup; unlink removes a symbolic link itself, not
// its target.
bool removeNativeFile(const std::string& native) { return ::unlink(native.c_str()) == 0; }

bool removeFolder(std::wstring_view path) { return ::rmdir(lookupPath(path).c_str()) == 0; }

// The process umask narrows 0777. An existing folder, also one found in other letter case, makes
// this fail.
bool makeFolder(std::wstring_view path) { return ::mkdir(lookupPath(path).c_str(), 0777) == 0; }

bool makeFolders(std::wstring_view path)
{
    std::string native = lookupPath(path);
    // "a/b/" becomes "a/b", so that the climb below starts at a real level; "/" stays.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native.empty())
        return false;
    if (const FileInfo info = nativeInfo(native); info.exists)
        return info.folder;
    // The missing levels, deepest first; lookupPath left them as written.
    std::vector<std::string> missing{native};
    // Climbs until a level exists: for "/x/y/z" with only "/x" present, missing holds "/x/y/z" and
    // "/x/y". The root is not tried.
    for (std::size_t slash = native.rfind('/'); slash != std::string::npos && slash > 0;
         slash = native.rfind('/', slash - 1)) {
        std::string level = native.substr(0, slash);
        if (nativeInfo(level).exists)
            break;
        missing.push_back(std::move(level));
    }
    // Runs from the end of the list, so each parent is made before its child.
    for (auto level = missing.rbegin(); level != missing.rend(); ++level)
        if (::mkdir(level->c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    // EEXIST may have come from a plain file of that name, so the end result is checked.
    return nativeInfo(native).folder;
}

std::vector<FolderEntry> listFolder(std::wstring_view folder, std::wstring_view mask)
{
    std::vector<FolderEntry> entries;
    const std::string native = lookupPath(folder.empty() ? std::wstring_view(L".") : folder);
    DIR* dir = openFolder(native);
    if (!dir)
        return entries;
    const std::wstring foldedMask = folded(mask);
    std::vector<std::pair<std::wstring, FolderEntry>> found; // keyed by the folded name
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::wstring wide = unicode::fromUtf8(name);
        std::wstring key = folded(wide);
        if (!matchesMask(key, foldedMask))
            continue;
        struct stat info {};
        // Looked up relative to the open folder and through links: a link to a folder lists as a
        // folder. An entry that cannot be examined is still listed, as a non-folder of size 0.
        const bool known = ::fstatat(::dirfd(dir), name.c_str(), &info, 0) == 0;
        found.push_back({std::move(key), {wide, known && S_ISDIR(info.st_mode),
                                          known ? static_cast<std::uint64_t>(info.st_size) : 0}});
    }
    ::closedir(dir);
    // The order a case-blind file system lists its names in, whatever order the disk keeps.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Names equal but for case, such as "A.txt" and "a.txt", share a key; their own spelling
        // then settles the order.
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    for (auto& [key, entry] : found)
        entries.push_back(std::move(entry));
    return entries;
}

} // namespace velm::platform
