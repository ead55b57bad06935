#pragma once

// The named mutex that keeps a second instance of the program from starting. It is held from
// construction for the life of the object (and released by the system when the process ends).

#include "common/basis_export.h"

#include <memory>
#include <string>

namespace velm::platform {
class InstanceLock;
}

namespace synchronisation {

class BASIS_EXPORT ApplicationMutex {
public:
    explicit ApplicationMutex(const std::wstring& name);
    ~ApplicationMutex();
    ApplicationMutex(const ApplicationMutex&) = delete;
    ApplicationMutex& operator=(const ApplicationMutex&) = delete;

    // True when another process holds the mutex. With tell, the user is also shown text under
    // caption (both must be given).
    bool alreadyRunning(bool tell, const std::wstring& caption, const std::wstring& text) const;
    // The file of the lock (UTF-8); a peer of the holder (a socket through which a second instance
    // reaches the first) belongs beside it. Empty when there is no folder of the user's own for
    // it: there is then no lock and no place for a peer.
    const std::string& path() const;

private:
    std::unique_ptr<velm::platform::InstanceLock> m_lock;
};

} // namespace synchronisation
