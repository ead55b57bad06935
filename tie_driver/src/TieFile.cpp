/*
 * Reads and writes a file in fread-style items on a POSIX descriptor. The constructor either ends
 * with an open descriptor or throws, so the other methods use it unchecked. The place in the file
 * is m_position, not the kernel's offset: seek only changes that number, and transfer passes it to
 * pread or pwrite and moves it on.
 */
#include "tie_driver/TieFile.h"

#include "common/exception.h"
#include "common/platform/native_path.h"
#include "tie_base/tie_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\src\\TieFile";

// Only create makes a missing file, and it empties an existing one; readWrite needs the file to
// exist.
int openFlags(TieFile::Mode mode)
{
    switch (mode) {
    case TieFile::readOnly:
        return O_RDONLY;
    case TieFile::readWrite:
        return O_RDWR;
    case TieFile::create:
        return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

} // namespace

TieFile::TieFile(const std::wstring& path, Mode mode) : m_path(path)
{
    const std::string native = velm::platform::nativePath(path);
    do {
        m_descriptor = ::open(native.c_str(), openFlags(mode) | O_CLOEXEC, 0644);
    } while (m_descriptor < 0 && errno == EINTR);
    struct stat status {};
    // open succeeds on a directory with O_RDONLY, so directories are refused here. The descriptor
    // must be closed by hand, because the destructor does not run when a constructor throws.
    if (m_descriptor >= 0 && (::fstat(m_descriptor, &status) != 0 || S_ISDIR(status.st_mode))) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    if (m_descriptor < 0)
        TIE_THROW(kUnit, velm::exception("TieFile::TieFile cannot open file '%ls'", path.c_str()));
}

TieFile::~TieFile() { ::close(m_descriptor); }

std::size_t TieFile::read(void* buffer, std::size_t itemSize, std::size_t count)
{
    return transfer(buffer, itemSize, count, [](int descriptor, void* bytes, std::size_t size, off_t offset) {
        return ::pread(descriptor, bytes, size, offset);
    });
}

std::size_t TieFile::write(const void* buffer, std::size_t itemSize, std::size_t count)
{
    // The cast only fits transfer's shared signature; pwrite does not change the buffer.
    return transfer(const_cast<void*>(buffer), itemSize, count,
                    [](int descriptor, void* bytes, std::size_t size, off_t offset) {
                        return ::pwrite(descriptor, bytes, size, offset);
                    });
}

template <class Operation>
std::size_t TieFile::transfer(void* buffer, std::size_t itemSize, std::size_t count, Operation operation)
{
    // Also keeps the division at the end from dividing by zero.
    if (itemSize == 0 || count == 0)
        return 0;
    const std::size_t wanted = itemSize * count;
    std::size_t done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // One call may move fewer bytes than asked, so the loop goes on until all are done, the file
    // ends or an error occurs. The last two look alike to the caller: a short count.
    while (done < wanted) {
        const ssize_t n = operation(m_descriptor, bytes + done, wanted - done, static_cast<off_t>(m_position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // Like a buffered stream: a partial item is passed but not counted.
    m_position += done;
    // With 10 bytes left, reading 3 items of 4 bytes moves the position by 10 and returns 2.
    return done / itemSize;
}

std::int64_t TieFile::seek(std::int64_t offset, Origin origin)
{
    std::int64_t base = 0;
    if (origin == current)
        base = static_cast<std::int64_t>(m_position);
    else if (origin == end)
        base = static_cast<std::int64_t>(length());
    const std::int64_t target = base + offset;
    // A refused seek leaves the position as it was: in a file of 100 bytes, -20 from the end gives
    // 80, but -120 gives -1. Targets past the end are accepted.
    if (target < 0)
        return -1;
    m_position = static_cast<std::uint64_t>(target);
    return target;
}

std::uint64_t TieFile::length() const
{
    struct stat status {};
    // A failed fstat gives the same 0 as an empty file.
    if (::fstat(m_descriptor, &status) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

std::vector<std::uint8_t> TieFile::readAll(const std::wstring& path)
{
    TieFile file(path, readOnly);
    std::vector<std::uint8_t> bytes(file.length());
    // The item size of 1 makes the result a byte count, so the vector shrinks to what was really
    // read if the file ends early.
    bytes.resize(file.read(bytes.data(), 1, bytes.size()));
    return bytes;
}

} // namespace tie_engine
