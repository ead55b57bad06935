#include "common/platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::platform {

namespace {

// A folder of the user's own whose mode grants none of the forbidden bits: with no one else able
// to write in it, nobody else can put a lock there.
bool ownFolder(const std::string& folder, bool followLink, mode_t forbidden)
{
    struct stat st {};
    const int got = followLink ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
    return got == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & forbidden) == 0;
}

// The lock must be the user's own: a lock file that every user shares, or one in a folder another
// user made, would let another user's run stop this user's start. The runtime folder, else a
// folder named after the user id in the temporary folder that only the user can enter, else the
// home; none of them when it is not the user's alone.
std::optional<std::string> lockFolder()
{
    constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime && ownFolder(runtime, true, kOthersWrite))
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/orbisk-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    if (ownFolder(folder, false, S_IRWXG | S_IRWXO))
        return folder;
    if (const char* home = std::getenv("HOME"); home && *home && ownFolder(home, true, kOthersWrite))
        return home;
    return std::nullopt;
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

InstanceLock::InstanceLock(const std::string& name)
{
    const std::optional<std::string> folder = lockFolder();
    if (!folder) {
        m_noFolder = true;
        return;
    }
    m_path = *folder + "/" + fileNameFor(name);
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
