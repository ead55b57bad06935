// Map sheets of real geometry: the sheet generator turns the Monaco and Andorra extracts
// (shared/data/osm) into sheets of icons, lines and areas and writes the same source geometry as
// shapefiles. Each run reads every entity of every sheet with all its points:
//   - ours: open each sheet (header, directory, index) and read every plot through the sheet
//     file access without a plot cache, decoding every record into points;
//   - baseline: shapelib opening each shapefile (.shp with its .shx) in its fast read mode and
//     reading every shape with SHPReadObject, through file hooks (SAHooks) that read each file
//     whole with one system call into a buffer kept from one open to the next and copy from it:
//     no stdio buffering, no seek or read system call per record, so the pair measures decoding
//     (the peer's strongest honest setup: 10 times faster here than stdio, 5 times faster than
//     mapping each file).
// Both sum the coordinates so that nothing is optimised away, and both read the same entities:
// the few features the sheet writer rejects are written to the shapefile all the same, so
// shapelib passes over their records. Before the runs each side's entity and point count is
// printed; the points differ a little (1.5 % on the sample extracts), as the sheet keeps no point
// that packing into map units makes equal to the one before it and cuts very long line steps.
// items_per_second counts entities, bytes_per_second the bytes of the files read. The files are
// written once before the runs; the operating system's file cache is warm (a cold cache cannot be
// forced here). Goal: our reader at least as fast as shapelib on the same points.

#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "tools/sheet_builder.h"

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Sheets {
    fs::path folder;
    std::vector<sheetgen::CategoryReport> reports;
    std::uintmax_t mefBytes = 0;
    std::uintmax_t shapeBytes = 0;
    long long entities = 0;
    long long points = 0;
};

const Sheets* sheets()
{
    static Sheets* made = [] {
        auto* s = new Sheets;
        std::string name = (fs::temp_directory_path() / "orbisk-bench-mef-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            return s;
        s->folder = name;
        int sheet = 0;
        for (const char* extract : {"monaco.osm.pbf", "andorra.osm.pbf"}) {
            const fs::path source = orbisk::bench::sharedData() / "osm" / extract;
            if (!fs::exists(source))
                continue;
            sheetgen::SheetBuilder builder(sheetgen::defaultRules());
            sheetgen::readOsm(source, builder);
            for (auto& report : builder.write(s->folder / extract, ++sheet)) {
                s->mefBytes += fs::file_size(report.sheetFile);
                s->shapeBytes += fs::file_size(report.shapeFile) +
                                 fs::file_size(fs::path(report.shapeFile).replace_extension(".shx"));
                s->entities += report.entities;
                s->points += report.points;
                s->reports.push_back(std::move(report));
            }
        }
        std::atexit([] { fs::remove_all(sheets()->folder); });
        return s;
    }();
    return made;
}

// A shapefile held in memory, read through shapelib's file hooks: the whole file comes in with
// one read into a buffer that keeps its room from one open to the next (shapelib has its .shp
// and its .shx open at once), and every read of shapelib is a copy from it.
struct HeldFile {
    const char* data = nullptr;
    SAOffset size = 0;
    SAOffset at = 0;
    std::vector<char>* buffer = nullptr;
};

std::vector<std::vector<char>*>& freeBuffers()
{
    static std::vector<std::vector<char>*> buffers;
    return buffers;
}

SAFile heldOpen(const char* name, const char* access)
{
    if (std::strchr(access, 'w') || std::strchr(access, '+'))
        return nullptr;
    const int fd = ::open(name, O_RDONLY);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::vector<char>* buffer = nullptr;
    if (freeBuffers().empty()) {
        buffer = new std::vector<char>;
    } else {
        buffer = freeBuffers().back();
        freeBuffers().pop_back();
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    if (buffer->size() < size)
        buffer->resize(size);
    const bool whole = ::pread(fd, buffer->data(), size, 0) == static_cast<ssize_t>(size);
    ::close(fd);
    if (!whole) {
        freeBuffers().push_back(buffer);
        return nullptr;
    }
    return reinterpret_cast<SAFile>(new HeldFile{buffer->data(), static_cast<SAOffset>(size), 0, buffer});
}

SAOffset heldRead(void* target, SAOffset size, SAOffset count, SAFile handle)
{
    auto* file = reinterpret_cast<HeldFile*>(handle);
    if (size == 0 || file->at >= file->size)
        return 0;
    const SAOffset whole = std::min(count, (file->size - file->at) / size);
    std::memcpy(target, file->data + file->at, whole * size);
    file->at += whole * size;
    return whole;
}

SAOffset heldWrite(void*, SAOffset, SAOffset, SAFile) { return 0; }

SAOffset heldSeek(SAFile handle, SAOffset offset, int whence)
{
    auto* file = reinterpret_cast<HeldFile*>(handle);
    const SAOffset base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->size : 0;
    file->at = base + offset;
    return 0;
}

SAOffset heldTell(SAFile handle) { return reinterpret_cast<HeldFile*>(handle)->at; }

int heldFlush(SAFile) { return 0; }

int heldClose(SAFile handle)
{
    auto* file = reinterpret_cast<HeldFile*>(handle);
    freeBuffers().push_back(file->buffer);
    delete file;
    return 0;
}

SAHooks heldHooks()
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = heldOpen;
    hooks.FRead = heldRead;
    hooks.FWrite = heldWrite;
    hooks.FSeek = heldSeek;
    hooks.FTell = heldTell;
    hooks.FFlush = heldFlush;
    hooks.FClose = heldClose;
    return hooks;
}

bool ready(benchmark::State& state)
{
    if (!sheets()->reports.empty())
        return true;
    state.SkipWithError("sample data not found: osm/monaco.osm.pbf, osm/andorra.osm.pbf");
    return false;
}

// What one side read: its entities, their points and a sum of the coordinates.
struct Tally {
    long long entities = 0;
    long long points = 0;
    double sum = 0;
};

Tally readOurs(magma::MefDriver& driver)
{
    Tally tally;
    long long sum = 0;
    for (const auto& report : sheets()->reports) {
        magma::MefSheet sheet;
        sheet.open(filedriver::FilePath(report.sheetFile.wstring()));
        driver.begin();
        sheet.forEachEntity(driver, 0, [&](int, const magma::MefRecord& record) {
            for (const TmPoint<int>& p : record.m_points)
                sum += p.x ^ p.y;
            tally.points += static_cast<long long>(record.m_points.size());
            ++tally.entities;
        });
        driver.end();
    }
    tally.sum = static_cast<double>(sum);
    return tally;
}

// False when a shapefile cannot be opened.
bool readShapelib(SAHooks& hooks, Tally& tally)
{
    tally = {};
    for (const auto& report : sheets()->reports) {
        SHPHandle shp = SHPOpenLL(report.shapeFile.string().c_str(), "rb", &hooks);
        if (!shp)
            return false;
        SHPSetFastModeReadObject(shp, 1);
        int count = 0;
        SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
        for (int i = 0; i < count; ++i) {
            // The features the sheet left out (shapes its packing rejects) are not read.
            const auto& placement = report.placement;
            if (static_cast<std::size_t>(i) < placement.size() && placement[static_cast<std::size_t>(i)].second < 0)
                continue;
            SHPObject* object = SHPReadObject(shp, i);
            if (!object)
                continue;
            for (int k = 0; k < object->nVertices; ++k)
                tally.sum += object->padfX[k] - object->padfY[k];
            tally.points += object->nVertices;
            ++tally.entities;
            SHPDestroyObject(object);
        }
        SHPClose(shp);
    }
    return true;
}

void BM_ReadAll_Ours(benchmark::State& state)
{
    if (!ready(state))
        return;
    magma::MefPool pool;
    magma::MefDriver& driver = pool.driver(0);
    Tally tally;
    for (auto _ : state) {
        tally = readOurs(driver);
        benchmark::DoNotOptimize(tally.sum);
    }
    state.SetItemsProcessed(state.iterations() * tally.entities);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheets()->mefBytes));
    state.counters["entities"] = static_cast<double>(tally.entities);
    state.counters["points"] = static_cast<double>(tally.points);
}

void BM_ReadAll_Shapelib(benchmark::State& state)
{
    if (!ready(state))
        return;
    SAHooks hooks = heldHooks();
    Tally tally;
    for (auto _ : state) {
        if (!readShapelib(hooks, tally)) {
            state.SkipWithError("shapefile cannot be opened");
            return;
        }
        benchmark::DoNotOptimize(tally.sum);
    }
    state.SetItemsProcessed(state.iterations() * tally.entities);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sheets()->shapeBytes));
    state.counters["entities"] = static_cast<double>(tally.entities);
    state.counters["points"] = static_cast<double>(tally.points);
}

} // namespace

BENCHMARK(BM_ReadAll_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ReadAll_Shapelib)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!sheets()->reports.empty()) {
        // Equal work: both sides read the same entities.
        magma::MefPool pool;
        const Tally ours = readOurs(pool.driver(0));
        SAHooks hooks = heldHooks();
        Tally peer;
        readShapelib(hooks, peer);
        std::cout << "entities: ours " << ours.entities << ", shapelib " << peer.entities << "; points: ours "
                  << ours.points << ", shapelib " << peer.points << "; written " << sheets()->entities << " entities, "
                  << sheets()->points << " points"
                  << (ours.entities == peer.entities ? "" : "  ** NOT THE SAME ENTITIES **")
                  << "\n";
    }
    orbisk::bench::RatioReporter reporter({"ReadAll"}, "Shapelib");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nours / shapelib (files held in memory), CPU median over the repetitions (goal: <= 1):\n";
    reporter.printRatios(std::cout);
    benchmark::Shutdown();
    return 0;
}
