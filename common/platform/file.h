#pragma once

// One open file of the operating system, and the seam where tests put a failing disk.
//
// Paths are the system's own texts: backslashes and slashes both separate, and a path that does
// not open as written is looked up again without regard to letter case (path_lookup.h). Every
// descriptor is opened close-on-exec: nothing the program starts inherits its files.
//
// Reads and writes loop over partial transfers of the operating system, so a count below the one
// asked for means the end of the file or a failure; a failure is also remembered (failed()).
//
// FileFaults is the fault injector: a test installs one for the whole process and sees every
// open, read, write, seek, sync, rename and mapping of the file layer, and every reading of a
// folder's entries, before it reaches the disk. It can cut a transfer short, fail the call with an
// errno value or change the size a file reports, which shows how the system meets a full disk, a
// damaged medium, a rename that does not happen or a file larger than any test would write.

#include "common/basis_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm::platform {

class BASIS_EXPORT FileFaults {
public:
    virtual ~FileFaults();
    // Each returns 0 to let the call go on (the count may be lowered: a short transfer) or an
    // errno value to fail it. Paths are native ('/', UTF-8).
    virtual int onOpen(const std::string& path, bool writing);
    virtual int onRead(const std::string& path, std::size_t& bytes);
    virtual int onWrite(const std::string& path, std::size_t& bytes);
    virtual int onSeek(const std::string& path);
    // A refused mapping makes the reader fall back to reading the file (file_map.h). Refused unless
    // overridden, so that an injector sees every read of the files opened while it is installed.
    virtual int onMap(const std::string& path);
    virtual int onSync(const std::string& path);
    virtual int onRename(const std::string& from, const std::string& to);
    // Each reading of a folder's entries (a lookup of letter case, a listing, a search for
    // temporaries); an errno value makes the folder unreadable.
    virtual int onReadFolder(const std::string& folder);
    // The size an open file reports (File::size), which the injector may change.
    virtual void onSize(const std::string& path, std::int64_t& size);
};

// Installs the faults for every file call of the process (null removes them); returns the
// faults installed before.
BASIS_EXPORT FileFaults* setFileFaults(FileFaults* faults);
BASIS_EXPORT FileFaults* fileFaults();

enum class FileAccess {
    Read,            // an existing file
    ReadWrite,       // an existing file
    Write,           // created or truncated
    ReadWriteCreate, // created or truncated
};

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class BASIS_EXPORT File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False (with errno set) when the file cannot be opened; any file open before is closed.
    bool open(std::wstring_view path, FileAccess access);
    // A new file in the temporary folder, named by the prefix and a unique ending, read and
    // write. Its name is removed at once, so the file vanishes when it is closed, however the
    // process ends.
    bool openTemporary(const char* prefix);
    // A new file with a unique name beside target (same folder, so a rename can replace target),
    // readable and writable, with the given permissions, else those of target, else the usual ones. The file
    // is locked while this object holds it open, and removeStaleTemporaries spares it.
    bool createBeside(std::wstring_view target, int permissions = -1);

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The native path the file was opened under (empty for a temporary file).
    const std::string& path() const { return m_path; }
    // True once a read, write or sync of this file has failed.
    bool failed() const { return m_failed; }

    std::size_t read(void* buffer, std::size_t bytes);
    std::size_t write(const void* buffer, std::size_t bytes);
    // whence: SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1.
    std::int64_t seek(std::int64_t offset, int whence);
    // -1 when the size cannot be had.
    std::int64_t size() const;
    FileIdentity identity() const;
    // Forces what was written to the disk.
    bool sync();
    // False when closing reports a failure (the last writes may be lost) or sync failed before.
    bool close();

private:
    // Runs a read or write to its end over the partial transfers of the operating system; a
    // transfer of 0 bytes is the end of the file when reading and a failure when writing.
    template <class Fault, class Call>
    std::size_t transfer(std::size_t bytes, bool endFails, Fault fault, Call call);

    int m_fd = -1;
    std::string m_path;
    bool m_failed = false;
};

// Forces everything written to the file system that holds the path (a file or a folder) to the
// disk in one call: one sync for many files written without one each. False when it failed. It
// waits for what every other program wrote too: seconds on a machine busy writing.
BASIS_EXPORT bool syncFileSystem(std::wstring_view path);
// Forces each file or folder of the list to the disk, many at once, so that the file system commits
// them together; one that no longer exists has nothing to sync. False when a sync failed.
BASIS_EXPORT bool syncFiles(const std::vector<std::wstring>& paths);

// Removes the files that createBeside made for target and that nobody holds open any more: the
// leftovers of saves that were killed midway. The number removed.
BASIS_EXPORT unsigned removeStaleTemporaries(std::wstring_view target);
// The same for every file of the folder whose name ends with the extension (".vhl"), for readers
// that open many files of one folder: the folder is listed again only once it has changed since a
// listing found no temporary of them.
BASIS_EXPORT void removeStaleTemporariesOfAll(std::wstring_view folder, std::string_view extension);

// Closes a descriptor that no File holds: one the system handed over (a connection accepted) that
// its taker could not use.
BASIS_EXPORT void closeDescriptor(int descriptor);
// The bytes the system holds for reading on a descriptor (a connection); 0 when none or unknown.
BASIS_EXPORT std::int64_t bytesWaiting(int descriptor);

// The folder for temporary files: $TMPDIR, else /tmp.
BASIS_EXPORT std::string temporaryFolder();

} // namespace velm::platform
