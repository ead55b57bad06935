#pragma once

// A file of the operating system behind a FileDriver, without a buffer of its own. A file opened
// fmReadMapped is mapped into memory where the system allows (file_map.h): its seeks and reads
// are then no system calls, and a file cut short under us reads as a failed read. Its mapping is
// the one the process shares for the unchanged file (sharedFileMap), so opening a table again
// costs no open, mapping or unmapping.

#include "common/filedriver/a_file_core.h"
#include "common/filedriver/file_path.h"
#include "common/platform/file.h"
#include "common/platform/file_map.h"

#include <cstdint>
#include <memory>

namespace filedriver {

class BASIS_EXPORT FilePlatform : public AFileCore {
public:
    // Throws "can't open file '%ls'", "can't create temporary file" (mode 19, path unused) or
    // "unknown file opening mode".
    FilePlatform(const FilePath& path, FileMode mode);
    ~FilePlatform() override;

    int seek(int offset, FileSeek origin) override;
    int tell() const override;
    int length() const override;
    unsigned read(void* buffer, unsigned bytes) override;
    unsigned write(const void* buffer, unsigned bytes) override;
    const void* fetch(unsigned bytes) override;
    void store(const void* data, unsigned bytes) override;
    bool close() override;

private:
    unsigned char m_scratch[kScratchSize] = {};
    mutable velm::platform::File m_file;
    std::shared_ptr<const velm::platform::FileMap> m_map; // of a file opened fmReadMapped, or null
    std::uint64_t m_position = 0; // of a mapped file
};

} // namespace filedriver
