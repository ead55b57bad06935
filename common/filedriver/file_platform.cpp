#include "common/filedriver/file_platform.h"

#include "common/exception.h"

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
}

FilePlatform::~FilePlatform() = default;

int FilePlatform::seek(int offset, FileSeek origin) { return position(m_file.seek(offset, whence(origin))); }

int FilePlatform::tell() const { return position(m_file.seek(0, SEEK_CUR)); }

int FilePlatform::length() const
{
    const std::int64_t size = m_file.size();
    return size < 0 ? 0 : static_cast<int>(static_cast<std::uint32_t>(size));
}

unsigned FilePlatform::read(void* buffer, unsigned bytes)
{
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
    // A temporary file vanishes at close: nothing of it needs to reach the disk.
    const bool synced = (m_mode & 2) == 0 || m_mode == fmTemporary || m_file.sync();
    return m_file.close() && synced;
}

} // namespace filedriver
