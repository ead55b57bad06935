#pragma once

// What stands behind a FileDriver: a file of the operating system, a member of a packed archive,
// or either of them behind a buffer. Positions and lengths are signed 32-bit, as in the system's
// file formats.

#include "common/basis_export.h"

namespace filedriver {

// The bits read 1, write 2, create 4, buffered 8 and temporary 16; only these values are used.
enum FileMode : unsigned {
    fmRead = 1,             // an existing file
    fmReadWrite = 3,        // an existing file
    fmWrite = 6,            // created or truncated
    fmReadWriteCreate = 7,  // created or truncated
    fmReadBuffered = 9,     // an existing file, through a 4096-byte buffer
    fmWriteBuffered = 14,   // created or truncated, through a 4096-byte buffer
    fmTemporary = 19,       // a new file in the temporary folder, read and write, gone when closed
    fmReadMapped = 33,     // an existing file nobody writes while it is open, mapped into memory where
                           // the system allows (reads without system calls); an archive member as fmRead
};

enum FileSeek : int {
    fsCurrent = 0,
    fsBegin = 1,
    fsEnd = 2,
};

class BASIS_EXPORT AFileCore {
public:
    explicit AFileCore(FileMode mode) : m_mode(mode) {}
    virtual ~AFileCore();
    AFileCore(const AFileCore&) = delete;
    AFileCore& operator=(const AFileCore&) = delete;

    // The new position, or -1.
    virtual int seek(int offset, FileSeek origin) = 0;
    virtual int tell() const = 0;
    virtual int length() const = 0;
    // The bytes done; 0 on failure.
    virtual unsigned read(void* buffer, unsigned bytes) = 0;
    virtual unsigned write(const void* buffer, unsigned bytes) = 0;
    // The next n bytes (the typed readers ask for at most 4 they keep), held by the core and
    // valid until its next call; past the end of the data they read as zero.
    virtual const void* fetch(unsigned bytes) = 0;
    // Writes n bytes for the typed writers; a failure shows in close().
    virtual void store(const void* data, unsigned bytes) = 0;
    // Writes what is held back, forces it to the disk and closes; false when any write of the
    // core failed. Nothing may be called after it.
    virtual bool close() = 0;

    FileMode mode() const { return m_mode; }

protected:
    static constexpr unsigned kScratchSize = 4;
    // fetch for cores without a buffer of their own: reads what fits the scratch and skips the
    // rest of the bytes asked for.
    const void* fetchByRead(unsigned bytes, unsigned char (&scratch)[kScratchSize]);

    FileMode m_mode;
};

} // namespace filedriver
