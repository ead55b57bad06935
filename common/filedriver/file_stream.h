#pragma once

// A core behind a 4096-byte buffer, so that the typed readers and writers cost a memory copy per
// call instead of a call into the operating system or the archive.
//
// Reading (mode 9): the buffer holds a window of the file starting at m_start; seeks inside the
// window only move within it. Reading past the length gives no bytes, and the typed readers
// (fetch) get zeros there while the position still moves on, so that a reader walking off the
// end sees the position pass the length.
//
// Writing (mode 14): the buffer collects the bytes to be written at m_start and goes to the core
// when full, on a seek and on close. The length starts at 0 and grows with the data written.
// Once a write of the buffer fails the stream is failed: later writes report 0 and close()
// reports false, so a save can tell that the file is incomplete.

#include "common/filedriver/a_file_core.h"
#include "common/filedriver/file_path.h"

#include <memory>

namespace filedriver {

template <class Core>
class FileStream : public AFileCore {
public:
    static constexpr int kBufferSize = 4096;

    // Failures of the core's construction, and of the first fill, pass through.
    FileStream(const FilePath& path, FileMode mode);
    ~FileStream() override;

    int seek(int offset, FileSeek origin) override;
    int tell() const override { return m_start + m_position; }
    int length() const override { return m_length; }
    unsigned read(void* buffer, unsigned bytes) override;
    unsigned write(const void* buffer, unsigned bytes) override;
    const void* fetch(unsigned bytes) override;
    void store(const void* data, unsigned bytes) override;
    bool close() override;

private:
    bool writing() const { return m_mode == fmWriteBuffered; }
    // Reads the window at m_start; false (and a window of zeros) when nothing can be read there.
    bool fill();
    // Writes the collected bytes at m_start and moves m_start past them.
    bool flush();

    Core m_core;
    int m_length = 0;
    int m_start = 0;    // file position of the buffer's first byte
    int m_position = 0; // position within the buffer
    int m_filled = 0;   // bytes of the window that came from the file (reading)
    bool m_failed = false;
    std::unique_ptr<unsigned char[]> m_buffer;
};

} // namespace filedriver
