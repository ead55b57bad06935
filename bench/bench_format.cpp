// Formatting one log-style message with the Windows-convention formatter, beside glibc's
// swprintf of the equivalent format (baseline). Every log line and exception text pays this.
//
// The two messages are compared before timing; a difference fails the program.
//
// glibc's swprintf into a buffer on the stack, then one string made of it (ours returns a string
// too), is the peer at its strongest: no stream, no locale object, the C library's own formatting.

#include "common/platform/wformat.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

static std::wstring formatOurs()
{
    return velm::platform::formatWide(L"vehicle %ls at %.6lf,%.6lf speed %d", L"TRUCK-17", 50.087451, 14.420671, 87);
}

static std::wstring formatPeer()
{
    wchar_t buffer[256];
    std::swprintf(buffer, 256, L"vehicle %ls at %.6lf,%.6lf speed %d", L"TRUCK-17", 50.087451, 14.420671, 87);
    return std::wstring(buffer);
}

static void BM_FormatWide(benchmark::State& state)
{
    // A faster message that reads otherwise is no result.
    if (formatOurs() != formatPeer()) {
        const std::wstring ours = formatOurs(), peer = formatPeer();
        orbisk::bench::answersDiffer(state, "the messages differ: \"" + std::string(ours.begin(), ours.end()) +
                                                "\" against \"" + std::string(peer.begin(), peer.end()) + "\"");
        return;
    }
    for (auto _ : state) {
        std::wstring text = formatOurs();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatWide);

static void BM_SwprintfBaseline(benchmark::State& state)
{
    wchar_t buffer[256];
    for (auto _ : state) {
        std::swprintf(buffer, 256, L"vehicle %ls at %.6lf,%.6lf speed %d", L"TRUCK-17", 50.087451, 14.420671, 87);
        std::wstring text(buffer);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SwprintfBaseline);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("FormatWide vs swprintf", "BM_FormatWide", "BM_SwprintfBaseline");
