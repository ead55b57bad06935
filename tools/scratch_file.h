#pragma once

// A temporary file for what a build would otherwise hold in memory: unnamed (gone with the
// process however it ends), written in order and read back mapped. The pages read are given back
// to the system on request; they stay in its cache, but each giving back takes the mapping's
// pages from the process's page tables at once, and every page read after it faults in again.

#include <cstddef>
#include <filesystem>
#include <string>

namespace sheetgen {

// The bytes a reader of scratch files reads (or counts as read) between two givings back of its
// pages. A giving back costs far more than its own call on a loaded machine, above all a virtual
// one: it flushes the process's mappings, and every page read after it faults in again.
constexpr std::size_t kScratchBytesPerRelease = std::size_t(256) << 20;

class ScratchFile {
public:
    // what: what the file keeps, for the messages. Throws std::runtime_error when the file
    // cannot be made in the folder.
    ScratchFile(std::string what, const std::filesystem::path& folder = std::filesystem::temp_directory_path());
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Adds the bytes at the end (any mapping goes); throws std::runtime_error when they cannot
    // be written.
    void append(const void* data, std::size_t bytes);
    std::size_t size() const { return m_size; }
    int descriptor() const { return m_fd; }
    // The bytes written, mapped for reading until the next append; null when none.
    const char* map();
    // Gives back the pages of the mapping read so far.
    void release() const;

private:
    void unmap();
    std::runtime_error failure(const char* doing) const;

    std::string m_what;
    std::filesystem::path m_folder;
    int m_fd = -1;
    std::size_t m_size = 0;
    const char* m_mapped = nullptr;
};

} // namespace sheetgen
