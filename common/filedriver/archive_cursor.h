#pragma once

// One member of a packed archive, read like a file: the core behind a FileDriver opened on a
// member path. Members are read-only.

#include "common/filedriver/a_file_core.h"
#include "common/filedriver/file_path.h"

#include <cstddef>
#include <cstdint>

namespace filedriver {

class VelmArchive;

class BASIS_EXPORT ArchiveCursor : public AFileCore {
public:
    // The member is the path's last component, matched exactly. Throws when the archive cannot
    // be opened, and "ArchiveCursor: file '%ls' not found in archive '%ls'".
    ArchiveCursor(const FilePath& memberPath, FileMode mode);
    ~ArchiveCursor() override;

    int seek(int offset, FileSeek origin) override;
    int tell() const override { return static_cast<int>(m_position); }
    int length() const override;
    // Throws "ArchiveCursor.read: integrity failed N" when the archive is damaged.
    unsigned read(void* buffer, unsigned bytes) override;
    unsigned write(const void* buffer, unsigned bytes) override;
    const void* fetch(unsigned bytes) override;
    void store(const void* data, unsigned bytes) override;
    bool close() override { return true; }

private:
    // Copies what the block under the position holds of the bytes wanted.
    unsigned readStep(unsigned char* out, unsigned wanted);
    std::uint32_t memberSize() const;

    unsigned char m_scratch[kScratchSize] = {};
    VelmArchive* m_archive = nullptr;
    std::uint32_t m_position = 0;
    std::size_t m_member = 0;
};

} // namespace filedriver
