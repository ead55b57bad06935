// Daily history files with a day of real positions (shared/data/gps-traces, one point per second;
// 75,000 synthetic points when the sample data is absent):
//   - writing: a merge of the whole day into a new day file (sort, one record per time, the
//     rewrite beside the old file and its flush to the disk);
//   - reading: opening the day and loading its records into the shared buffer;
//   - baseline: the same records as comma-separated text (one line per record, numbers in
//     decimal), read whole in one read call into a buffer kept between runs and parsed with
//     std::from_chars into records; both sides open the file each run and fill a kept vector.
// items_per_second counts records. Goal: reading a day faster than the comma-separated baseline.
//
// The comma-separated reader is the strongest honest form of that baseline: one read into a kept
// buffer, no stdio, from_chars for the numbers.

#include "common/unicode.h"
#include "ratio_reporter.h"
#include "vhl/vhl_file.h"

#include "bench/bench_support.h"
#include "bench/vhl_records.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vhl::VhlData;
using vhl::VhlFile;

namespace {

const velm::Date kDay(2024, 5, 1);

using orbisk::bench::sharedData;

VhlData recordAt(unsigned second, double latitude, double longitude)
{
    return orbisk::bench::vhlRecordAt(kDay, second,
                                      TmPoint<int>(static_cast<int>(std::lround(longitude * 3600000)),
                                                   static_cast<int>(std::lround(latitude * 3600000))));
}

const std::vector<VhlData>& dayRecords()
{
    static const std::vector<VhlData> records = [] {
        std::vector<VhlData> out;
        std::ifstream in(sharedData() / "gps-traces" / "berlin_gps_traces.csv");
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line) && out.size() < 86400) {
            const std::size_t first = line.find(',');
            const std::size_t second = line.find(',', first + 1);
            double latitude = 0;
            double longitude = 0;
            std::from_chars(line.data() + first + 1, line.data() + second, latitude);
            std::from_chars(line.data() + second + 1, line.data() + line.size(), longitude);
            out.push_back(recordAt(static_cast<unsigned>(out.size()), latitude, longitude));
        }
        for (unsigned k = static_cast<unsigned>(out.size()); out.empty() && k < 75000; ++k)
            out.push_back(recordAt(k, 52.5 + k * 1e-6, 13.4 - k * 1e-6));
        return out;
    }();
    return records;
}

using Folder = orbisk::bench::TempFolder;

void writeDay(const Folder& folder)
{
    const std::vector<VhlData>& records = dayRecords();
    VhlFile::vhlDataBufferFree();
    fs::remove(folder.path / "20240501.vhl");
    VhlFile file;
    if (!file.open(folder.wide(), kDay, false, true, false) ||
        !file.merge(records.data(), static_cast<unsigned>(records.size())))
        std::abort();
}

void BM_Vhl_WriteDay(benchmark::State& state)
{
    const Folder folder;
    for (auto _ : state)
        writeDay(folder);
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(dayRecords().size()));
}
BENCHMARK(BM_Vhl_WriteDay)->Unit(benchmark::kMillisecond);

void BM_Vhl_ReadDay(benchmark::State& state)
{
    const Folder folder;
    writeDay(folder);
    for (auto _ : state) {
        VhlFile file;
        if (!file.open(folder.wide(), kDay, false, false, false) || !file.bufferFileVhlData(true))
            std::abort();
        benchmark::DoNotOptimize(VhlFile::vhlDataBufferUsed());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(dayRecords().size()));
}
BENCHMARK(BM_Vhl_ReadDay)->Unit(benchmark::kMillisecond);

template <class Number> const char* field(const char* at, const char* end, Number& value)
{
    const auto [next, error] = std::from_chars(at, end, value);
    return next < end ? next + 1 : next;
}

void BM_Csv_ReadDay(benchmark::State& state)
{
    const Folder folder;
    const fs::path csv = folder.path / "20240501.csv";
    {
        std::ofstream out(csv);
        for (const VhlData& r : dayRecords()) {
            out << r.longitude() << ',' << r.latitude() << ',' << r.altitude() << ',' << r.speed() << ',' << r.course()
                << ',' << r.date().value() << ',' << r.time().value() << ',' << r.satellites() << ',' << r.fixState()
                << ',' << static_cast<unsigned>(r.status()) << '\n';
        }
    }
    std::vector<VhlData> records;
    std::string text;
    for (auto _ : state) {
        const int fd = ::open(csv.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            state.SkipWithError("cannot open the comma-separated file");
            break;
        }
        text.resize(static_cast<std::size_t>(info.st_size));
        const ssize_t got = ::read(fd, text.data(), text.size());
        ::close(fd);
        text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        records.clear();
        const char* at = text.data();
        const char* end = text.data() + text.size();
        while (at < end) {
            int longitude = 0, latitude = 0, altitude = 0, course = 0;
            unsigned speed = 0, date = 0, time = 0, satellites = 0, fix = 0, status = 0;
            at = field(at, end, longitude);
            at = field(at, end, latitude);
            at = field(at, end, altitude);
            at = field(at, end, speed);
            at = field(at, end, course);
            at = field(at, end, date);
            at = field(at, end, time);
            at = field(at, end, satellites);
            at = field(at, end, fix);
            at = field(at, end, status);
            VhlData& r = records.emplace_back();
            r.setCoordinate(TmPoint<int>(longitude, latitude));
            r.setAltitude(static_cast<std::int16_t>(altitude));
            r.setSpeed(static_cast<std::uint16_t>(speed));
            r.setCourse(static_cast<std::int16_t>(course));
            r.setDate(velm::Date(date));
            r.setTime(velm::Time(time));
            r.setSatellites(satellites);
            r.setFixState(fix);
            r.setStatus(static_cast<std::uint8_t>(status));
        }
        benchmark::DoNotOptimize(records.data());
    }
    if (records != dayRecords())
        state.SkipWithError("the comma-separated records differ");
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(dayRecords().size()));
}
BENCHMARK(BM_Csv_ReadDay)->Unit(benchmark::kMillisecond);

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios = orbisk::bench::addRatio("ReadDay vs CSV", "BM_Vhl_ReadDay", "BM_Csv_ReadDay");
