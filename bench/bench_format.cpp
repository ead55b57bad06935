// Formatting one log-style message with the Windows-convention formatter, beside glibc's
// swprintf of the equivalent format (baseline). Every log line and exception text pays this.
//
// glibc's swprintf into a buffer on the stack, then one string made of it (ours returns a string
// too), is the peer at its strongest: no stream, no locale object, the C library's own formatting.

#include "common/platform/wformat.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cwchar>

static void BM_FormatWide(benchmark::State& state)
{
    for (auto _ : state) {
        std::wstring text = velm::platform::formatWide(L"vehicle %ls at %.6lf,%.6lf speed %d", L"TRUCK-17",
                                                       50.087451, 14.420671, 87);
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
