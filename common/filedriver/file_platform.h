#pragma once

// A file of the operating system behind a FileDriver, without a buffer of its own.

#include "common/filedriver/a_file_core.h"
#include "common/filedriver/file_path.h"
#include "common/platform/file.h"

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
};

} // namespace filedriver
