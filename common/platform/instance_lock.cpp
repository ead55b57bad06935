#include "common/platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

namespace {

bool ownPrivateFolder(const std::string& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0;
}

// The lock must be the user's own: a lock file that every user shares would let another user's
// run stop this user's start. The runtime folder is private by definition; without one, a folder
// named after the user id in the temporary folder that only the user can enter, else the home.
std::string lockFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbisk-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    if (ownPrivateFolder(folder))
        return folder;
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    return folder;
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
