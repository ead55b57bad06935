/*
 * Takes an flock on a descriptor opened just for it, so closing that descriptor gives the lock up.
 */
#include "common/platform/file_lock.h"

#include "common/platform/path_lookup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velm::platform {

FileLock::~FileLock() { unlock(); }

bool FileLock::lock(std::wstring_view path, bool exclusive)
{
    // Otherwise our own shared lock would refuse an exclusive one on the same file.
    unlock();
    const std::string native = lookupPath(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void FileLock::unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // A repeated unlock must not close a reused descriptor number.
        m_fd = -1;
    }
}

} // namespace velm::platform
