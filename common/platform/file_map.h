#pragma once

// A read-only file mapped into memory, so that its reads are copies rather than system calls.
//
// Mapping is an optimisation, never a requirement: map() answers false (and the caller keeps
// reading through the file) when the faults injector refuses it, the file is empty or not a plain
// file, or the system cannot map it. A mapped file that is cut short under us would fault on the
// pages it lost; copy() catches that fault and answers false, so a shrunken file reads as a failed
// read rather than ending the process.

#include "common/basis_export.h"
#include "common/platform/file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace velm::platform {

class BASIS_EXPORT FileMap {
public:
    FileMap() = default;
    ~FileMap();
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;

    // Maps the whole of an open file (FileFaults::onMap may refuse); unmaps what was mapped before.
    bool map(const File& file);
    void unmap();
    bool isMapped() const { return m_data != nullptr; }
    // The bytes the file held when it was mapped.
    std::uint64_t size() const { return m_size; }

    // Copies bytes [offset, offset + bytes) that lie inside the mapping; false when the pages are
    // gone because the file shrank (nothing of the copy is to be trusted then).
    bool copy(void* buffer, std::uint64_t offset, std::size_t bytes) const;

private:
    const unsigned char* m_data = nullptr;
    std::uint64_t m_size = 0;
};

// The mapping of a file for reading, shared by the readers of the process and kept after the last
// of them goes: a table that every search reads again is opened and mapped once, not per search.
// It holds while the file stays the one that was mapped; a file replaced, rewritten, grown or cut
// short since (another inode, size, or time of change) is mapped anew at the next call. The
// pages are the file's own (a shared mapping), so what is written in place shows at once. Null
// when the file cannot be opened or mapped, and always while a fault injector is installed, which
// is to see every open and mapping (the caller then opens and maps the file itself).
BASIS_EXPORT std::shared_ptr<const FileMap> sharedFileMap(std::wstring_view path);

// A file mapped for reading and writing, for writers that fill a large area of a new file at
// random places (hash files): the pages are the file's, so the area costs no heap and the system
// writes it back as it needs. The space is reserved on the disk before the file is mapped, so a
// full disk shows as a failed map(), never as a fault on a later store. As with FileMap, the
// faults injector may refuse the mapping; the caller then writes through the file.
class BASIS_EXPORT FileWriteMap {
public:
    FileWriteMap() = default;
    ~FileWriteMap();
    FileWriteMap(const FileWriteMap&) = delete;
    FileWriteMap& operator=(const FileWriteMap&) = delete;

    // Makes the file (open for reading and writing) size bytes long, reserved on the disk, and
    // maps all of it; unmaps what was mapped before. False, with nothing mapped, when the faults
    // injector refuses, the space cannot be had or the system cannot map it.
    bool map(File& file, std::uint64_t size);
    void unmap();
    bool isMapped() const { return m_data != nullptr; }
    std::uint64_t size() const { return m_size; }
    unsigned char* data() const { return m_data; }

private:
    unsigned char* m_data = nullptr;
    std::uint64_t m_size = 0;
};

} // namespace velm::platform
