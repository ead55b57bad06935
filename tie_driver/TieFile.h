#pragma once

// The storage engine's one door to the file system. Every reader and writer of the engine's own
// formats opens, reads, writes and seeks through this class and nothing else, so the engine can
// be moved onto another file layer by changing this class alone.
//
// The operations follow the file-driver conventions the engine is written against: `read` and
// `write` count whole items, `seek` answers the new position or -1, origins are 0 the current
// position, 1 the start and 2 the end of the file. Paths are wide texts with '\' or '/' as
// separators; they reach the operating system as UTF-8.

#include "bss/rovenna_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tie_engine {

class ROVENNA_EXPORT TieFile {
public:
    enum Mode {
        readOnly,   // an existing file, for reading
        readWrite,  // an existing file, for reading and writing
        create      // a new or truncated file, for reading and writing
    };
    enum Origin { current = 0, begin = 1, end = 2 };

    // Throws velm::exception "TieFile::TieFile cannot open file '%ls'" when the file cannot be
    // opened or created.
    TieFile(const std::wstring& path, Mode mode);
    ~TieFile();
    TieFile(const TieFile&) = delete;
    TieFile& operator=(const TieFile&) = delete;

    // Up to count items of itemSize bytes at the current position; answers the whole items read
    // (fewer at the end of the file) and moves past them.
    std::size_t read(void* buffer, std::size_t itemSize, std::size_t count);
    std::size_t write(const void* buffer, std::size_t itemSize, std::size_t count);
    // The new position, or -1 when it would lie before the start of the file.
    std::int64_t seek(std::int64_t offset, Origin origin);
    std::uint64_t tell() const { return m_position; }
    std::uint64_t length() const;
    const std::wstring& path() const { return m_path; }

    // The whole file at once, for formats that are parsed in memory.
    static std::vector<std::uint8_t> readAll(const std::wstring& path);

private:
    // Reads or writes whole items at the current position, past interruptions.
    template <class Operation>
    std::size_t transfer(void* buffer, std::size_t itemSize, std::size_t count, Operation operation);

    std::wstring m_path;
    int m_descriptor;
    std::uint64_t m_position = 0;
};

} // namespace tie_engine
