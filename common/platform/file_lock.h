#pragma once

// A lock on one existing file that keeps processes apart: shared for readers, exclusive for a
// writer, never waiting (a lock another process holds is simply not taken). The operating system
// drops it when the holder closes it or ends, however it ends. Two locks of one process on one
// file also exclude each other, as two processes would.

#include "common/basis_export.h"

#include <string_view>

namespace velm::platform {

class BASIS_EXPORT FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the file cannot be opened or another holder keeps the lock; any lock held before
    // is released first.
    bool lock(std::wstring_view path, bool exclusive);
    void unlock();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace velm::platform
