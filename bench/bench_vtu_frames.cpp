// Scanning the GPRS server's frames: a 64 KB buffer holding 1,000 long replies (position records,
// history replies and acknowledgements of varying length) with noise between them, some of it
// false frame starts and frames with a wrong checksum:
//   - the scanner over the whole buffer, frame after frame, with one compaction at the end;
//   - the same bytes through GprsProtocol::receiveFrame over an in-memory device with the GPRS
//     buffer, one frame per call, each call cutting the buffer (as the link runs it).
// bytes_per_second counts the buffer's bytes. Goal for the scanner: over 50 MB/s on one core.
// There is no outside implementation of this format to compare with; the device route is the
// baseline.
//
// The device route is the strongest baseline at hand: the same bytes through the link's own code.

#include "ratio_reporter.h"
#include "tests/device/memory_device.h"
#include "thd_velm/vtu_frame.h"
#include "thd_velm/vtu_protocol.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kFrames = 1000;

std::string makeBuffer()
{
    std::mt19937 random(7);
    std::string buffer;
    for (int i = 0; i < kFrames; ++i) {
        // Noise: a few bytes, now and then a false start or a damaged frame.
        const int noise = static_cast<int>(random() % 12);
        for (int k = 0; k < noise; ++k)
            buffer.push_back(static_cast<char>(random() % 3 == 0 ? 0x2A : random() % 256));
        std::vector<std::uint8_t> frame;
        std::vector<std::uint8_t> payload(10 + random() % 40, static_cast<std::uint8_t>(i));
        thd_velm::buildFrame(frame, 0x83, payload.data(), payload.size(), static_cast<std::uint32_t>(i), false);
        if (i % 50 == 0) {
            std::vector<std::uint8_t> damaged = frame;
            damaged[12] ^= 0xFF;
            buffer.append(damaged.begin(), damaged.end());
        }
        buffer.append(frame.begin(), frame.end());
    }
    // Fill to 64 KB with noise free of frame starts.
    while (buffer.size() < kBufferBytes)
        buffer.push_back('n');
    buffer.resize(kBufferBytes);
    return buffer;
}

const std::string& buffer()
{
    static const std::string bytes = makeBuffer();
    return bytes;
}

void BM_ScanWholeBuffer(benchmark::State& state)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer().data());
    const std::size_t size = buffer().size();
    std::size_t frames = 0;
    for (auto _ : state) {
        frames = 0;
        std::size_t offset = 0;
        while (offset < size) {
            const thd_velm::FrameScan scan =
                thd_velm::scanFrames(bytes + offset, size - offset, false, thd_velm::kGprsFilter);
            if (scan.found)
                ++frames;
            if (scan.consumed == 0)
                break;
            offset += scan.consumed;
        }
        benchmark::DoNotOptimize(offset);
    }
    if (frames != kFrames)
        state.SkipWithError("frames lost");
    state.counters["frames"] = static_cast<double>(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ScanWholeBuffer);

void BM_ReceiveThroughDevice(benchmark::State& state)
{
    const thd_velm::GprsProtocol gprs;
    std::vector<std::uint8_t> payload(thd_velm::kMaxLongPayload);
    std::size_t frames = 0;
    for (auto _ : state) {
        MemoryDevice device(buffer(), static_cast<unsigned>(buffer().size()), thd_velm::kGprsBufferSize);
        frames = 0;
        for (;;) {
            std::uint8_t command = 0;
            std::uint32_t id = 0;
            std::size_t capacity = payload.size();
            const auto status = gprs.receiveFrame(device, command, payload.data(), capacity, id);
            if (status == thd_velm::communicationOk)
                ++frames;
            else if (device.exhausted() && device.bufferUsedBytesCount() < 10)
                break;
        }
    }
    if (frames != kFrames)
        state.SkipWithError("frames lost");
    state.counters["frames"] = static_cast<double>(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer().size()));
}
BENCHMARK(BM_ReceiveThroughDevice);

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Scanner vs device route", "BM_ScanWholeBuffer", "BM_ReceiveThroughDevice");
