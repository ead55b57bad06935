/*
 * Reads the system's clocks, with an atomic function pointer that can stand in for the tick
 * counter.
 */
#include "common/platform/clock.h"

#include <atomic>
#include <chrono>

namespace velm::platform {

namespace {
std::atomic<TickSource> g_tickSource{nullptr};
}

std::uint32_t tickCount()
{
    if (TickSource source = g_tickSource.load())
        return source();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Keeps the low 32 bits: 2^32 + 5 milliseconds gives 5. Unsigned differences stay right across
    // one wrap.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void setTickSource(TickSource source) { g_tickSource.store(source); }

bool localTime(std::time_t time, std::tm& out) { return localtime_r(&time, &out) != nullptr; }

bool utcTime(std::time_t time, std::tm& out) { return gmtime_r(&time, &out) != nullptr; }

} // namespace velm::platform
