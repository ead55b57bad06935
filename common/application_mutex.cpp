/*
 * Makes one attempt at the platform lock, under the name converted to UTF-8, and turns a missing
 * folder or a lock that cannot be made into a logged warning. The constructor does not pass either
 * failure on, so a caller that asks alreadyRunning learns only whether another process holds the
 * lock.
 */
#include "common/application_mutex.h"

#include "common/log_file.h"
#include "common/platform/instance_lock.h"
#include "common/platform/message_box.h"
#include "common/unicode.h"

namespace synchronisation {

ApplicationMutex::ApplicationMutex(const std::wstring& name)
    : m_lock(std::make_unique<velm::platform::InstanceLock>(velm::unicode::toUtf8(name)))
{
    if (m_lock->noFolder()) {
        g_log.warning(false, L"no folder of the user's own for the application lock (XDG_RUNTIME_DIR, the "
                             L"temporary folder and HOME are missing or open to others): a second instance is not "
                             L"kept from starting");
    } else if (!m_lock->acquired() && !m_lock->heldElsewhere()) {
        const std::wstring path = velm::unicode::fromUtf8(m_lock->path());
        g_log.warning(false, L"the application lock '%ls' cannot be made", path.c_str());
    }
}

// Defined here, where InstanceLock is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
ApplicationMutex::~ApplicationMutex() = default;

bool ApplicationMutex::alreadyRunning(bool tell, const std::wstring& caption, const std::wstring& text) const
{
    // Asked once, so the question to the user and the returned value rest on the same reading.
    const bool running = m_lock->heldElsewhere();
    if (running && tell && !text.empty())
        velm::platform::askYesNo(caption.c_str(), text.c_str());
    return running;
}

const std::string& ApplicationMutex::path() const
{
    return m_lock->path();
}

} // namespace synchronisation
