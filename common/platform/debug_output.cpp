#include "common/platform/debug_output.h"

#include "common/unicode.h"

#include <atomic>
#include <unistd.h>

namespace velm::platform {

namespace {

std::atomic<bool> g_quiet{false};

} // namespace

void setDebugOutputQuiet(bool quiet)
{
    g_quiet.store(quiet);
}

void debugOutput(const wchar_t* text)
{
    if (!text || g_quiet.load(std::memory_order_relaxed))
        return;
    // Written with write(2), not through a FILE*, so no stream orientation is ever fixed on stderr.
    const std::string bytes = unicode::toUtf8(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace velm::platform
