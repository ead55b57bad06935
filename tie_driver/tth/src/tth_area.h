#pragma once

// The bytes of a file that the lookup-table writer reads and writes at random places: the
// slot and chain areas of the new file, and the per-slot items of its temporary file. The area
// is mapped into memory where the system allows it, so that a record costs no system call and
// no heap; otherwise every access goes through the file.

#include "common/platform/file.h"
#include "common/platform/file_map.h"

#include <cstddef>
#include <cstdint>

namespace tie_engine {

class TthArea {
public:
    // The file must be open for reading and writing and outlive the area.
    explicit TthArea(velm::platform::File& file) : m_file(file) {}
    TthArea(const TthArea&) = delete;
    TthArea& operator=(const TthArea&) = delete;

    // Makes the file, which ends at start, size bytes long with zeros and maps all of it where
    // possible. False when the file cannot be grown.
    bool reserve(std::uint64_t start, std::uint64_t size);
    // Ends the mapping; what was stored stays in the file.
    void release() { m_map.unmap(); }
    std::uint64_t size() const { return m_size; }

    // False when the bytes lie outside the area or the file refuses them.
    bool read(std::uint64_t offset, void* buffer, std::size_t bytes);
    bool write(std::uint64_t offset, const void* buffer, std::size_t bytes);
    // Direct access to mapped bytes [offset, offset + bytes), or null when unmapped or outside.
    unsigned char* mapped(std::uint64_t offset, std::size_t bytes) const;

private:
    velm::platform::File& m_file;
    velm::platform::FileWriteMap m_map;
    std::uint64_t m_size = 0;
};

} // namespace tie_engine
