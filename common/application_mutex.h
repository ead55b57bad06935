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

private:
    std::unique_ptr<velm::platform::InstanceLock> m_lock;
};

} // namespace synchronisation
