/*
 * Keeps one process-wide handler in an atomic pointer, so it can be set and called from different
 * threads.
 */
#include "common/platform/message_box.h"

#include <atomic>

namespace velm::platform {

namespace {
std::atomic<MessageBoxHandler> g_handler{nullptr};
}

void setMessageBoxHandler(MessageBoxHandler handler) { g_handler.store(handler); }

MessageAnswer askYesNo(const wchar_t* caption, const wchar_t* text)
{
    // Loaded once, so the pointer tested is the one called.
    if (MessageBoxHandler handler = g_handler.load())
        return handler(caption, text);
    return MessageAnswer::No;
}

} // namespace velm::platform
