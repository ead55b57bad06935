#pragma once

// The storage engine's file handle for the readers that address files by 64-bit positions and
// count what they move in whole items: a thin layer over the common library's file driver, so
// that every file the engine opens (also a member of a packed archive) goes through one door.
//
// `read` and `write` count whole items, `seek` answers the new position or -1, origins are 0 the
// current position, 1 the start and 2 the end of the file. The file driver addresses positions
// up to 2^31 - 1; a position beyond that is refused like one before the start of the file.

#include "common/filedriver/file_driver.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {

class TieFile {
public:
    enum Mode {
        readOnly,  // an existing file, for reading
        readWrite, // an existing file, for reading and writing
        create,    // a new or truncated file, for reading and writing
        temporary  // a new file in the temporary folder, for reading and writing, gone when closed
    };
    enum Origin { current = 0, begin = 1, end = 2 };

    // Throws velm::exception "TieFile::TieFile cannot open file '%ls'" when the file cannot be
    // opened or created.
    TieFile(const std::wstring& path, Mode mode);
    ~TieFile();
    TieFile(const TieFile&) = delete;
    TieFile& operator=(const TieFile&) = delete;

    // Up to count items of itemSize bytes at the current position; answers the whole items read
    // (fewer at the end of the file) and moves past what was read.
    std::size_t read(void* buffer, std::size_t itemSize, std::size_t count);
    std::size_t write(const void* buffer, std::size_t itemSize, std::size_t count);
    // The new position, or -1 when it would lie outside what the file driver addresses.
    std::int64_t seek(std::int64_t offset, Origin origin);
    std::uint64_t tell() const;
    std::uint64_t length() const;
    const std::wstring& path() const { return m_path; }

    // The whole file at once, for formats that are parsed in memory.
    static std::vector<std::uint8_t> readAll(const std::wstring& path);

private:
    std::wstring m_path;
    std::unique_ptr<filedriver::FileDriver> m_pDriver;
};

} // namespace tie_engine
