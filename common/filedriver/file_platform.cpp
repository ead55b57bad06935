/*
 * Serves a file's reads and seeks either from a memory mapping or through the operating system's
 * file. The constructor settles which: only fmReadMapped can set m_map, and seek, tell, length and
 * read look at that pointer on every call. With a mapping the current position is m_position;
 * without one it is the position of m_file itself. Writing goes to m_file in either case.
 */
#include "common/filedriver/file_platform.h"

#include "common/exception.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace filedriver {

namespace {

using velm::platform::FileAccess;

int whence(FileSeek origin)
{
    switch (origin) {
    case fsBegin:
        return SEEK_SET;
    case fsEnd:
        return SEEK_END;
    case fsCurrent:
        break;
    }
    return SEEK_CUR;
}

// The value -1 stands both for a failed seek and for a position that does not fit an int:
// 2147483648 gives -1 instead of wrapping.
int position(std::int64_t value) { return value < 0 || value > INT_MAX ? -1 : static_cast<int>(value); }

} // namespace

FilePlatform::FilePlatform(const FilePath& path, FileMode mode) : AFileCore(mode)
{
    FileAccess access;
    switch (mode) {
    case fmTemporary:
        if (!m_file.openTemporary("qzx"))
            VELM_THROW(velm::exception("can't create temporary file"));
        return;
    case fmRead:
    case fmReadBuffered:
        access = FileAccess::Read;
        break;
    case fmReadMapped:
        // When the shared mapping is there, m_file stays unopened and all reads come from memory.
        if ((m_map = velm::platform::sharedFileMap(path)))
            return;
        access = FileAccess::Read;
        break;
    case fmReadWrite:
        access = FileAccess::ReadWrite;
        break;
    case fmWrite:
    case fmWriteBuffered:
        access = FileAccess::Write;
        break;
    case fmReadWriteCreate:
        access = FileAccess::ReadWriteCreate;
        break;
    default:
        VELM_THROW(velm::exception("unknown file opening mode"));
    }
    if (!m_file.open(path, access))
        VELM_THROW(velm::exception("can't open file '%ls'", path.c_str()));
    // With no shared mapping the opened file is mapped for this object alone. If that fails too,
    // m_map stays null and reads go through m_file.
    if (mode == fmReadMapped) {
        auto own = std::make_shared<velm::platform::FileMap>();
        if (own->map(m_file))
            m_map = std::move(own);
    }
}

FilePlatform::~FilePlatform() = default;

int FilePlatform::seek(int offset, FileSeek origin)
{
    if (!m_map)
        return position(m_file.seek(offset, whence(origin)));
    // As lseek: anywhere from the start on, also past the end (where reads find nothing).
    const std::int64_t base = origin == fsBegin ? 0
                              : origin == fsEnd ? static_cast<std::int64_t>(m_map->size())
                                                : static_cast<std::int64_t>(m_position);
    // The sum is taken in 64 bits so that it cannot wrap. A target below 0 or above INT_MAX
    // returns before m_position is touched.
    const std::int64_t target = base + offset;
    if (position(target) < 0)
        return -1;
    m_position = static_cast<std::uint64_t>(target);
    return static_cast<int>(target);
}

int FilePlatform::tell() const
{
    return m_map ? position(static_cast<std::int64_t>(m_position)) : position(m_file.seek(0, SEEK_CUR));
}

int FilePlatform::length() const
{
    // The low 32 bits of the size are kept: a caller that casts the result back to unsigned gets
    // sizes up to 4 GiB - 1 right.
    if (m_map)
        return static_cast<int>(static_cast<std::uint32_t>(m_map->size()));
    const std::int64_t size = m_file.size();
    return size < 0 ? 0 : static_cast<int>(static_cast<std::uint32_t>(size));
}

unsigned FilePlatform::read(void* buffer, unsigned bytes)
{
    if (m_map) {
        if (!buffer || m_position >= m_map->size())
            return 0;
        // At position 90 of 100 bytes, a request for 64 is cut to 10. The result never exceeds the
        // request, so it fits unsigned.
        const auto count = static_cast<unsigned>(std::min<std::uint64_t>(bytes, m_map->size() - m_position));
        if (!m_map->copy(buffer, m_position, count))
            return 0;
        m_position += count;
        return count;
    }
    return buffer ? static_cast<unsigned>(m_file.read(buffer, bytes)) : 0;
}

unsigned FilePlatform::write(const void* buffer, unsigned bytes)
{
    return buffer ? static_cast<unsigned>(m_file.write(buffer, bytes)) : 0;
}

const void* FilePlatform::fetch(unsigned bytes) { return fetchByRead(bytes, m_scratch); }

void FilePlatform::store(const void* data, unsigned bytes) { m_file.write(data, bytes); }

bool FilePlatform::close()
{
    // Only this object's share is given up; other holders keep the mapping.
    m_map.reset();
    // A temporary file vanishes at close: nothing of it needs to reach the disk.
    const bool synced = (m_mode & 2) == 0 || m_mode == fmTemporary || m_file.sync();
    // The close comes first in the expression, so that the file is closed even when the sync
    // failed.
    return m_file.close() && synced;
}

} // namespace filedriver
