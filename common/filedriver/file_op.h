#pragma once

// Operations on named files and folders. Paths through a packed archive are answered by the
// archive manager: they exist when the archive has the member, and can be listed and read, but
// not changed. Failures of the file system are results (false, 0, empty); only the operations
// that read an archive or a driver (isAccessAllowed, findFile, append) pass on an exception.

#include "common/basis_export.h"
#include "common/filedriver/file_path.h"

#include <cstdint>
#include <string>
#include <vector>

namespace filedriver {

class FileDriver;

class BASIS_EXPORT FileOp {
public:
    // An existence test: true when the path names a folder (directory true) or a file that is no
    // folder (directory false). A member path exists when its archive has the member; with
    // directory true, a path ending in a separator inside an existing archive exists.
    static bool isAccessAllowed(const FilePath& path, bool directory);
    // Copies source to target, making the target's folders first. Nothing happens (and true)
    // when both name the same file; with failIfExists an existing target makes it fail. The copy
    // replaces the target only once complete.
    static bool fileCopy(const FilePath& target, const FilePath& source, bool failIfExists);
    // Moves a file or folder; false when the target exists.
    static bool fileRename(const FilePath& from, const FilePath& to);
    // Deletes a file, or the (empty) folder when the path ends in a separator.
    static bool fileRemove(const FilePath& path);
    // The low 32 bits of the size of the first entry the path (which may hold '*' and '?')
    // matches; 0 when there is none or it is a folder.
    static std::uint32_t fileSize(const FilePath& path);
    // Makes every missing folder of the path.
    static bool createDirectoryStructure(const FilePath& path);
    // The bare names in a folder (or an archive) that match the mask, without "." and "..", and
    // without folders unless withFolders, in name order ignoring case.
    static std::vector<FilePath> findFile(const FilePath& folder, const FilePath& mask, bool withFolders);
    // Appends the whole source to the target; the target's new length.
    static int append(FileDriver& target, const FileDriver& source);
    // A whole UTF-8 text file (a byte-order mark skipped); empty, with a logged report, when it
    // cannot be read.
    static std::wstring fileReadText(const FilePath& path);
    // Saves a whole UTF-8 text file with a byte-order mark, replacing the file only once the new
    // one is complete; false, with a logged report, when that fails (the old file then stays).
    // permissions: those of the written file (-1: the old file's, else the usual ones).
    static bool fileWriteText(const FilePath& path, const std::wstring& text, int permissions = -1);
    // A file name made of any text: the characters a file name cannot hold, and the underscore
    // that marks the escapes, become "_Y_" ("), "_I_" ('), "_A_" (*), "_S_" (/), "_Q_" (?),
    // "_B_" (\) and "_U_" (_); with escapeOther, codes below 32 or above 128 become "_hhhh_"
    // (per UTF-16 unit). A text made only of dots (".", "..") is written in the "_hhhh_" form, so
    // the name never means a folder.
    static FilePath suggestFileName(const FilePath& text, bool escapeOther);
    // The program's data folder of the user, or of all users: the system's folder for them +
    // "Rovenna" + the major version [+ "." + the minor version] of the configuration set, with a
    // final separator. The fallback when the system names no folder, or when create is asked and
    // the folder cannot be made.
    static FilePath userDataPath(const FilePath& fallback, bool create);
    static FilePath commonDataPath(const FilePath& fallback, bool create);
    // The shipped copy of a data file ("default_" + name beside it) and the working copy in the
    // user's (or, with common, all users') data folder. userFile may be the file itself.
    static void userDataFiles(const FilePath& file, bool common, FilePath* defaultFile, FilePath* userFile);
};

} // namespace filedriver
