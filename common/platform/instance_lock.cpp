#include "common/platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velm::platform {

namespace {

std::string lockFolder()
{
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        if (const char* value = std::getenv(name); value && *value)
            return value;
    }
    return "/tmp";
}

// The mutex name becomes one file name: separators cannot reach another folder.
std::string fileNameFor(const std::string& name)
{
    std::string file;
    for (char c : name)
        file.push_back((c == '/' || c == '\\') ? '_' : c);
    if (file.empty() || file == "." || file == "..")
        file = "_" + file;
    return file + ".lock";
}

} // namespace

InstanceLock::InstanceLock(const std::string& name) : m_path(lockFolder() + "/" + fileNameFor(name))
{
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        m_acquired = true;
    else
        m_heldElsewhere = (errno == EWOULDBLOCK);
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace velm::platform
