#include "common/profiler.h"

#include "common/log_file.h"
#include "common/platform/clock.h"

#include <type_traits>

static_assert(std::is_trivially_default_constructible_v<velm::Profiler>);
velm::Profiler g_profiler;

namespace velm {

void Profiler::profilerStart()
{
    m_stamps[m_level] = platform::tickCount();
    if (m_level + 1 < kDepth)
        ++m_level;
}

unsigned Profiler::profilerElapsedTime()
{
    if (m_level > 0)
        --m_level;
    return platform::tickCount() - m_stamps[m_level];
}

void Profiler::logStep(const char* name)
{
    const unsigned stepLevel = level();
    const unsigned elapsed = profilerElapsedTime();
    g_log.dump(L"PROFILER: <%u> %hs - %.03lf secs", stepLevel, name, elapsed / 1000.0);
}

} // namespace velm
