// The storage engine's read paths:
// - decoding real place names, one string after another as a column reads them, with a code
//   book built for them (arguments: longest code in bits, number of two-character symbols),
//   beside zlib inflating the same names in one block in the same run (baseline; the goal is at
//   least half its throughput). Both count the UTF-8 bytes of the names. The names come from the
//   public sample data (OpenStreetMap extracts and a table of cities) and the place-name table of
//   bench_support.h (over 170,000 names, far more than the caches hold); without any of them these
//   two benchmarks are skipped.
// - random lookups in a lookup-table file of 200,000 two-part keys and in a TTH table of 1,000,000
//   keys, 1,000,000 lookups each, with the file in the page cache (goal: a few microseconds).
//
// zlib runs at its strongest for the names: all of them in one block, inflated in one call (a
// string-by-string inflate would be far slower). The lookups have no peer: their goal is a figure.

#include "ratio_reporter.h"
#include "tests/tools/tcb_writer.h"
#include "tests/tools/tth_writer.h"

#include "common/unicode.h"
#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/tth/tth_file_create.h"
#include "tie_driver/tth/tth_file_int.h"
#include "tie_driver/tth/tth_table.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace tie_engine;

using orbisk::bench::placeNamesFile;
using orbisk::bench::sharedData;

std::string readText(const fs::path& path)
{
    if (path.extension() == ".gz") {
        std::string text;
        gzFile file = gzopen(path.c_str(), "rb");
        if (!file)
            return text;
        char buffer[65536];
        int got = 0;
        while ((got = gzread(file, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        gzclose(file);
        return text;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string unescapeXml(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (end == std::string::npos) {
            out += text[i];
            continue;
        }
        const std::string entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#')
            velm::unicode::appendUtf8(out, static_cast<char32_t>(std::strtoul(entity.c_str() + 1, nullptr, 10)));
        i = end;
    }
    return out;
}

// The values of the tags k="<key>" v="<value>" (either quote) whose key names a place.
void collectTagValues(const std::string& text, std::vector<std::string>& found)
{
    const auto quoted = [&](std::size_t at, std::size_t& end) -> std::string {
        if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
            return end = std::string::npos, std::string();
        end = text.find(text[at], at + 1);
        return end == std::string::npos ? std::string() : text.substr(at + 1, end - at - 1);
    };
    for (std::size_t at = text.find("k="); at != std::string::npos; at = text.find("k=", at + 2)) {
        std::size_t end = 0;
        const std::string key = quoted(at + 2, end);
        if (end == std::string::npos || text.compare(end + 1, 3, " v=") != 0)
            continue;
        const bool place = key == "name" || key.rfind("name:", 0) == 0 || key == "addr:street" ||
                           key == "addr:city" || key == "addr:place";
        const std::string value = quoted(end + 4, end);
        if (place && end != std::string::npos && !value.empty())
            found.push_back(unescapeXml(value));
    }
}

// Every name, street and place tag of the OpenStreetMap extracts and every city of the table.
const std::vector<std::string>& placeNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> found;
        const fs::path folder = sharedData();
        for (const char* file : {"osm/andorra.osm.gz", "osm/monaco.osm.gz", "osm/krems.osm.gz",
                                 "osm/berlin-siegessaeule.osm.gz", "osm/bautzen.osm"})
            collectTagValues(readText(folder / file), found);
        std::istringstream cities(readText(folder / "csv/germany-cities.csv"));
        std::string line;
        std::getline(cities, line);
        while (std::getline(cities, line))
            found.push_back(line.substr(line.rfind('\t') + 1));
        if (const fs::path table = placeNamesFile(); fs::exists(table)) {
            for (const orbisk::bench::Place& place : orbisk::bench::readPlaces(table))
                found.push_back(velm::unicode::toUtf8(place.name));
        }
        return found;
    }();
    return names;
}

std::size_t totalBytes(const std::vector<std::string>& names)
{
    std::size_t bytes = 0;
    for (const std::string& name : names)
        bytes += name.size();
    return bytes;
}

class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "orbisk-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~BenchFolder() { fs::remove_all(m_path); }
    std::wstring write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_path / name, std::ios::binary) << bytes;
        return (m_path / name).wstring();
    }

private:
    fs::path m_path;
};

void BM_HuffmanDecodePlaceNames(benchmark::State& state)
{
    const std::vector<std::string>& names = placeNames();
    if (names.empty()) {
        state.SkipWithError("sample data not found");
        return;
    }
    std::vector<std::wstring> wide;
    for (const std::string& name : names)
        wide.push_back(velm::unicode::fromUtf8(name));
    BenchFolder folder;
    CompressCanHuff codec;
    codec.init(folder.write("names.tcb", orbisk::test::tie::codeBookBytes(
                                             orbisk::test::tie::codeBookFor(wide, static_cast<unsigned>(state.range(0)),
                                                                            static_cast<std::size_t>(state.range(1))))),
               false);
    PackedData stream;
    std::uint32_t bits = 0;
    for (const std::wstring& name : wide)
        codec.encode(stream, name, bits);
    CompressCanHuff::shorten(stream, bits);
    const std::size_t compressed = stream.size();
    CompressCanHuff::expand(stream);

    for (auto _ : state) {
        std::uint32_t position = 0;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            std::wstring name = codec.decode(stream, position);
            benchmark::DoNotOptimize(name);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(names)));
    state.counters["names"] = static_cast<double>(names.size());
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(totalBytes(names));
}
BENCHMARK(BM_HuffmanDecodePlaceNames)->Args({16, 0})->Args({16, 64})->Args({20, 256})->Unit(benchmark::kMicrosecond);

void BM_ZlibInflatePlaceNames(benchmark::State& state)
{
    const std::vector<std::string>& names = placeNames();
    if (names.empty()) {
        state.SkipWithError("sample data not found");
        return;
    }
    std::string plain;
    for (const std::string& name : names)
        plain += name + '\0';
    uLongf packedSize = compressBound(plain.size());
    std::vector<Bytef> packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9);
    std::vector<Bytef> out(plain.size());
    for (auto _ : state) {
        uLongf outSize = out.size();
        uncompress(out.data(), &outSize, packed.data(), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(names)));
    state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(totalBytes(names));
}
BENCHMARK(BM_ZlibInflatePlaceNames)->Unit(benchmark::kMicrosecond);

void BM_TthFileRandomLookup(benchmark::State& state)
{
    constexpr std::uint32_t kKeys = 200000;
    using tie_engine::TthFileIntCreate;
    std::mt19937 random(42);
    std::vector<std::vector<std::uint32_t>> keys;
    for (std::uint32_t i = 0; i < kKeys; ++i)
        keys.push_back({static_cast<std::uint32_t>(random()), i % 7});
    BenchFolder folder;
    const std::wstring path = folder.write("tie_2_m2d.tth", "");
    std::vector<std::pair<std::vector<std::uint32_t>, std::vector<unsigned>>> records;
    for (std::uint32_t i = 0; i < kKeys; ++i)
        records.emplace_back(keys[i], std::vector<unsigned>{i, i & 0xFFFFFF});
    TthFileIntCreate::writeFile(path,
                                {TthFileIntCreate::column("map_id", tie_engine::tth_uint, true),
                                 TthFileIntCreate::column("sheet", tie_engine::tth_uchar, true),
                                 TthFileIntCreate::column("dbs_id", tie_engine::tth_uint, false),
                                 TthFileIntCreate::column("entity", tie_engine::tth_3uchar, false)},
                                records);
    TthFileInt file(path);
    std::vector<std::uint32_t> order(1 << 20);
    for (std::uint32_t& k : order)
        k = random() % kKeys;
    std::size_t next = 0;
    for (auto _ : state) {
        std::vector<unsigned> values = file.find(keys[order[next++ & (order.size() - 1)]]);
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_TthFileRandomLookup)->Iterations(1000000);

void BM_TthTableRandomLookup(benchmark::State& state)
{
    constexpr std::uint32_t kKeys = 1000000;
    orbisk::test::tie::TthTableLayout layout;
    layout.mainBits = 24;
    layout.chainBits = 24;
    layout.nullValue = 0;
    std::mt19937 random(7);
    for (std::uint32_t i = 0; i < kKeys; ++i) {
        if (i % 10 == 0)
            layout.values.push_back({std::uint32_t(random() % 0x7FFFFF), std::uint32_t(random() % 0x7FFFFF),
                                     std::uint32_t(random() % 0x7FFFFF)});
        else
            layout.values.push_back({std::uint32_t(1 + random() % 0x7FFFFE)});
    }
    BenchFolder folder;
    TthTable table(folder.write("tie3dm.tth", orbisk::test::tie::tthTableBytes(layout)));
    std::vector<std::uint32_t> order(1 << 20);
    for (std::uint32_t& k : order)
        k = random() % kKeys;
    std::size_t next = 0;
    for (auto _ : state) {
        std::vector<std::uint32_t> values = table.find(order[next++ & (order.size() - 1)]);
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_TthTableRandomLookup)->Iterations(1000000);

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Huffman/16/0 vs zlib", "BM_HuffmanDecodePlaceNames/16/0", "BM_ZlibInflatePlaceNames") &&
    orbisk::bench::addRatio("Huffman/16/64 vs zlib", "BM_HuffmanDecodePlaceNames/16/64", "BM_ZlibInflatePlaceNames") &&
    orbisk::bench::addRatio("Huffman/20/256 vs zlib", "BM_HuffmanDecodePlaceNames/20/256", "BM_ZlibInflatePlaceNames");
