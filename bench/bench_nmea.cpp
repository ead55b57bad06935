// NMEA decoding of real receiver logs (shared/data/nmea, every log one after another), in the
// 4 KiB pieces a device buffer holds:
//   - NmeaDecoder alone over each piece, merging every sentence (as a live receiver is read);
//   - the same through ProtocolNmea over an in-memory device, which also cuts the buffer;
//   - NmeaDecoder over fix sentences only (GGA, RMC, VTG made by the encoder).
// items_per_second counts sentences (lines that start with "$"); "decoded" counts those that
// gave a fix. Goal: at least 2,000,000 sentences per second on one core. Without the sample
// data the first two report an error and the third still runs.
//
// No outside decoder is measured: the goal is an absolute rate, and the two programs' own routes
// (decoder alone, decoder through the device protocol) show what the protocol layer costs.

#include "protocol/nmea_decoder.h"
#include "protocol/nmea_encoder.h"
#include "protocol/protocol_nmea.h"
#include "tests/device/memory_device.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kPiece = 4096;

using orbisk::bench::sharedData;

// Every log of the folder, in name order; empty when the folder is absent.
std::string realLogs()
{
    std::vector<fs::path> logs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sharedData() / "nmea", error)) {
        if (entry.path().extension() == ".log")
            logs.push_back(entry.path());
    }
    std::sort(logs.begin(), logs.end());
    std::string bytes;
    for (const fs::path& log : logs) {
        std::ifstream in(log, std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!bytes.empty() && bytes.back() != '\n')
            bytes += '\n';
    }
    return bytes;
}

long long sentencesIn(const std::string& bytes)
{
    long long count = bytes.starts_with("$") ? 1 : 0;
    for (std::size_t at = bytes.find("\n$"); at != std::string::npos; at = bytes.find("\n$", at + 1))
        ++count;
    return count;
}

// The bytes cut as a device buffer would hold them: pieces that end after a whole line.
std::vector<std::string> pieces(const std::string& bytes)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = std::min(bytes.size(), start + kPiece);
        if (end < bytes.size())
            end = bytes.rfind('\n', end - 1) + 1;
        out.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return out;
}

void decodePieces(benchmark::State& state, const std::string& bytes)
{
    const std::vector<std::string> all = pieces(bytes);
    protocol::NmeaDecoder decoder;
    std::vector<std::pair<unsigned, unsigned>> found;
    long long decoded = 0;
    for (auto _ : state) {
        for (const std::string& piece : all) {
            found.clear();
            unsigned consumed = 0;
            benchmark::DoNotOptimize(decoder.decode(piece.data(), static_cast<unsigned>(piece.size()), found, consumed));
            decoded += static_cast<long long>(found.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * sentencesIn(bytes));
    state.counters["decoded"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
}

void BM_NmeaDecoder_RealLogs(benchmark::State& state)
{
    static const std::string bytes = realLogs();
    if (bytes.empty()) {
        state.SkipWithError("sample data not found: nmea/");
        return;
    }
    decodePieces(state, bytes);
}
BENCHMARK(BM_NmeaDecoder_RealLogs);

void BM_ProtocolNmea_RealLogs(benchmark::State& state)
{
    static const std::string bytes = realLogs();
    if (bytes.empty()) {
        state.SkipWithError("sample data not found: nmea/");
        return;
    }
    MemoryDevice device(bytes, kPiece);
    protocol::ProtocolNmea reader(&device, true);
    gps::GpsData fix;
    long long decoded = 0;
    for (auto _ : state) {
        device.rewind();
        device.bufferClear();
        while (!device.exhausted() || !device.bufferEmpty()) {
            const unsigned before = device.bufferUsedBytesCount();
            decoded += reader.readGPSPosition(fix, nullptr, nullptr, true);
            if (device.exhausted() && device.bufferUsedBytesCount() == before)
                break;
        }
    }
    state.SetItemsProcessed(state.iterations() * sentencesIn(bytes));
    state.counters["reads with a fix"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProtocolNmea_RealLogs);

void BM_NmeaDecoder_FixSentences(benchmark::State& state)
{
    std::string bytes;
    for (unsigned k = 0; bytes.size() < (1u << 20); ++k) {
        gps::GpsData fix;
        fix.setTime(velm::Time(k / 3600 % 24, k / 60 % 60, k % 60));
        fix.setCoordinate(TmPoint<int>(48000000 + static_cast<int>(k), -180000000 - static_cast<int>(k)));
        fix.setDate(velm::Date(2024, 5, 1));
        fix.setAltitude(static_cast<std::int16_t>(k % 900));
        fix.setSatellites(k % 13);
        fix.setFixState(gps::GpsData::FixValid);
        fix.setSpeed(static_cast<std::uint16_t>(k % 130));
        fix.setCourse(static_cast<std::int16_t>(k % 360));
        bytes += protocol::NmeaEncoder::encode(fix);
        fix.invalidate();
        fix.setSpeed(static_cast<std::uint16_t>(k % 130));
        fix.setCourse(static_cast<std::int16_t>(k % 360));
        bytes += protocol::NmeaEncoder::encode(fix);
    }
    decodePieces(state, bytes);
}
BENCHMARK(BM_NmeaDecoder_FixSentences);

} // namespace
