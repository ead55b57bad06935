// Reading members of a zlib-packed archive through file drivers, against plain zlib inflate of
// the same compressed blocks from memory (baseline), with blocks of 4 KiB and 64 KiB. Members
// are read whole, in archive order (sequential) and in a shuffled order (random); the archives
// hold more than the block cache, so blocks are decoded again as a reader of the archive would.
//
// Also: typed reads (readUint) through the buffered stream, against fread_unlocked of 4 bytes from
// a FILE* with a 4 KiB buffer (baseline: the same buffer size, and no stream lock per call, as our
// stream takes none).
//
// The figures to compare are the bytes per second of each pair.
//
// Both baselines run in their strongest honest setup: inflate straight from blocks held in memory
// (no file read, no cache to miss) and fread_unlocked with the same 4 KiB buffer as our stream
// (no lock per call, which ours takes none of either).

#include "common/filedriver/archive_manager.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/velm_archive.h"
#include "common/log_file.h"
#include "common/unicode.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using filedriver::FileDriver;
using filedriver::FilePath;

namespace {

constexpr std::size_t kDataBytes = 24u << 20;

FilePath wide(const fs::path& path) { return velm::unicode::fromUtf8(path.string()); }

std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Members like map data: records of binary numbers with names between them, of 1 KiB to 256 KiB.
std::vector<std::string> makeMembers()
{
    std::mt19937 random(7);
    std::vector<std::string> members;
    std::size_t total = 0;
    static const char* const words[] = {"Praha", "Brno", "street", "road", "river", "Vltava", "square", "north"};
    while (total < kDataBytes) {
        std::string bytes;
        const std::size_t size = 1024 + random() % (256 * 1024);
        while (bytes.size() < size) {
            for (int i = 0; i < 6; ++i) {
                const std::uint32_t value = random() % 5000000;
                bytes.append(reinterpret_cast<const char*>(&value), 4);
            }
            bytes += words[random() % 8];
            bytes += ' ';
            bytes += words[random() % 8];
            bytes.push_back('\0');
        }
        bytes.resize(size);
        total += size;
        members.push_back(std::move(bytes));
    }
    return members;
}

struct Archive {
    FilePath path;
    std::vector<std::string> compressedBlocks;
    std::uint32_t blockSize = 0;
    std::uint32_t total = 0;
};

struct Data {
    fs::path folder;
    std::vector<FilePath> memberPaths[2];
    Archive archives[2]; // 4 KiB and 64 KiB blocks
    std::vector<std::size_t> sizes;
    FilePath plainFile;

    Data()
    {
        g_log.initFile(L"/dev/null");
        std::string pattern = (fs::temp_directory_path() / "orbisk-bench-archive-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        std::vector<FilePath> files;
        std::ofstream plain(folder / "plain.bin", std::ios::binary);
        const std::vector<std::string> members = makeMembers();
        for (std::size_t i = 0; i < members.size(); ++i) {
            std::string name = "m";
            name += std::to_string(i);
            name += ".dat";
            const fs::path file = folder / name;
            std::ofstream(file, std::ios::binary) << members[i];
            plain << members[i];
            files.push_back(wide(file));
            sizes.push_back(members[i].size());
        }
        plainFile = wide(folder / "plain.bin");
        const int blockSizes[2] = {4096, 65536};
        for (int k = 0; k < 2; ++k) {
            Archive& archive = archives[k];
            std::string name = "blocks";
            name += std::to_string(blockSizes[k]);
            name += ".mca";
            archive.path = wide(folder / name);
            filedriver::VelmArchive::pack(archive.path, files, {{"blockSize", blockSizes[k]}}, {});
            for (const FilePath& file : files)
                memberPaths[k].push_back(archive.path + L"\\" + file.extractFileName(false));
            loadBlocks(archive);
        }
    }
    ~Data() { fs::remove_all(folder); }

    // The compressed blocks, as the baseline inflates them.
    static void loadBlocks(Archive& archive)
    {
        std::ifstream in(velm::unicode::toUtf8(archive.path), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        archive.blockSize = le32(bytes, 16);
        archive.total = le32(bytes, 28);
        const std::uint32_t count = le32(bytes, 24);
        std::size_t at = le32(bytes, 52);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t size = le32(bytes, le32(bytes, 48) + 4 * i);
            archive.compressedBlocks.push_back(bytes.substr(at, size));
            at += size;
        }
    }
};

Data& data()
{
    static Data instance;
    return instance;
}

int archiveIndex(const benchmark::State& state) { return state.range(0) == 4096 ? 0 : 1; }

std::int64_t readMembers(const std::vector<FilePath>& members, const std::vector<std::size_t>& order)
{
    std::vector<char> buffer(65536);
    std::int64_t bytes = 0;
    for (const std::size_t i : order) {
        const FileDriver member(members[i], filedriver::fmRead);
        while (const unsigned got = member.read(buffer.data(), static_cast<unsigned>(buffer.size())))
            bytes += got;
    }
    return bytes;
}

void memberReads(benchmark::State& state, bool shuffled)
{
    Data& d = data();
    const int k = archiveIndex(state);
    std::vector<std::size_t> order(d.sizes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
    std::int64_t bytes = 0;
    for (auto _ : state)
        bytes += readMembers(d.memberPaths[k], order);
    state.SetBytesProcessed(bytes);
}

void BM_MemberReadSequential(benchmark::State& state) { memberReads(state, false); }
void BM_MemberReadRandom(benchmark::State& state) { memberReads(state, true); }

void BM_RawInflateBaseline(benchmark::State& state)
{
    const Archive& archive = data().archives[archiveIndex(state)];
    z_stream stream{};
    inflateInit(&stream);
    std::vector<unsigned char> out(archive.blockSize);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& block : archive.compressedBlocks) {
            inflateReset(&stream);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
            stream.avail_in = static_cast<uInt>(block.size());
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            if (inflate(&stream, Z_SYNC_FLUSH) != Z_STREAM_END)
                state.SkipWithError("inflate failed");
            bytes += static_cast<std::int64_t>(out.size() - stream.avail_out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    inflateEnd(&stream);
    state.SetBytesProcessed(bytes);
}

void BM_StreamReadUint(benchmark::State& state)
{
    const FilePath& path = data().plainFile;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const FileDriver file(path, filedriver::fmReadBuffered);
        const int values = file.length() / 4;
        std::uint32_t sum = 0;
        for (int i = 0; i < values; ++i)
            sum += file.readUint();
        benchmark::DoNotOptimize(sum);
        bytes += std::int64_t{values} * 4;
    }
    state.SetBytesProcessed(bytes);
}

void BM_FreadUintBaseline(benchmark::State& state)
{
    const std::string path = velm::unicode::toUtf8(data().plainFile);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::setvbuf(file, nullptr, _IOFBF, 4096);
        unsigned char raw[4];
        std::uint32_t sum = 0;
        while (::fread_unlocked(raw, 4, 1, file) == 1) {
            sum += std::uint32_t(raw[0]) | std::uint32_t(raw[1]) << 8 | std::uint32_t(raw[2]) << 16 |
                   std::uint32_t(raw[3]) << 24;
            bytes += 4;
        }
        benchmark::DoNotOptimize(sum);
        std::fclose(file);
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_RawInflateBaseline)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberReadSequential)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberReadRandom)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadUintBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReadUint)->Unit(benchmark::kMillisecond);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Sequential/4096 vs inflate", "BM_MemberReadSequential/4096",
                            "BM_RawInflateBaseline/4096") &&
    orbisk::bench::addRatio("Sequential/65536 vs inflate", "BM_MemberReadSequential/65536",
                            "BM_RawInflateBaseline/65536") &&
    orbisk::bench::addRatio("Random/4096 vs inflate", "BM_MemberReadRandom/4096", "BM_RawInflateBaseline/4096") &&
    orbisk::bench::addRatio("Random/65536 vs inflate", "BM_MemberReadRandom/65536", "BM_RawInflateBaseline/65536") &&
    orbisk::bench::addRatio("ReadUint vs fread", "BM_StreamReadUint", "BM_FreadUintBaseline");
