#pragma once

// A lock that one process at a time can hold, named like the Windows named mutex it stands for:
// an exclusive flock on "<name>.lock" in $XDG_RUNTIME_DIR, else in "orbisk-<uid>" of $TMPDIR (or
// /tmp) made for the user alone, else in the home folder: each user has a lock of their own. A
// folder is taken only when it belongs to the user and no one else may write in it; without such
// a folder there is no lock. The operating system releases it when the holder ends, however it
// ends.

#include "common/basis_export.h"

#include <string>

namespace velm::platform {

class BASIS_EXPORT InstanceLock {
public:
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool acquired() const { return m_acquired; }
    // True when another process holds the lock (not when the lock file could not be made).
    bool heldElsewhere() const { return m_heldElsewhere; }
    // True when no folder of the user's own was found for the lock (the path is then empty).
    bool noFolder() const { return m_noFolder; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_acquired = false;
    bool m_heldElsewhere = false;
    bool m_noFolder = false;
};

} // namespace velm::platform
