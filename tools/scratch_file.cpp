/*
 * Gathers bytes in a temporary file and hands them back through one read-only mapping, made when
 * it is first asked for. Appending drops that mapping, so a pointer from map() holds until the
 * next append or the end of the object; release() leaves it valid, since only the pages go.
 */
#include "tools/scratch_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sheetgen {

ScratchFile::ScratchFile(std::string what, const std::filesystem::path& folder)
    : m_what(std::move(what)), m_folder(folder)
{
    m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = (folder / "orbisk-scratch-XXXXXX").string();
        // mkstemp puts the real name into the string in place, and unlink needs it; the open
        // descriptor keeps the file alive.
        m_fd = ::mkstemp(name.data());
        if (m_fd < 0)
            throw failure("keep");
        ::unlink(name.c_str());
    }
}

ScratchFile::~ScratchFile()
{
    unmap();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::runtime_error ScratchFile::failure(const char* doing) const
{
    return std::runtime_error("can't " + std::string(doing) + " " + m_what + " in a temporary file in " +
                              m_folder.string() + ": " + std::strerror(errno));
}

void ScratchFile::append(const void* data, std::size_t bytes)
{
    unmap();
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t written = ::pwrite(m_fd, at, bytes, static_cast<off_t>(m_size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw failure("write");
        // A write may take only a part: of 100 bytes with 60 written, the next turn writes 40 at
        // the new end.
        at += written;
        bytes -= static_cast<std::size_t>(written);
        m_size += static_cast<std::size_t>(written);
    }
}

const char* ScratchFile::map()
{
    // mmap refuses a length of zero, so an empty file gives null.
    if (!m_mapped && m_size > 0) {
        void* mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, m_fd, 0);
        if (mapped == MAP_FAILED)
            throw failure("read");
        m_mapped = static_cast<const char*>(mapped);
    }
    return m_mapped;
}

void ScratchFile::release() const
{
    if (m_mapped)
        ::madvise(const_cast<char*>(m_mapped), m_size, MADV_DONTNEED);
}

void ScratchFile::unmap()
{
    if (m_mapped)
        ::munmap(const_cast<char*>(m_mapped), m_size);
    m_mapped = nullptr;
}

} // namespace sheetgen
