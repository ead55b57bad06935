// The text and CSV readers of the data import over a generated file of 200,000 places (an
// identifier, two coordinates with six decimals and a name of up to 23 letters, some of them
// outside ASCII), each beside a plain reader in the same run.
//
//   TextLines  ours: filedriver::TextReader::readLine with "%d %lf %lf %s" (a buffered file,
//              one line at a time, the name copied into a buffer); the plain reader: the whole
//              file read in one call, memchr for each line end, std::from_chars for the numbers
//              and the name copied into the same buffer.
//   CsvFields  ours: FileDriver::readCSVstringFromUTF8 field after field (a buffered file, each
//              field a std::wstring); the plain reader: the whole file read in one call, memchr
//              for each separator and line end, each field decoded from UTF-8 into a
//              std::wstring the same way. The file holds no quotation marks and no blanks around
//              the fields, so the plain reader need not handle them; ours looks for them.
// Both sides count the bytes of the file; the figures to compare are the times of each pair.
// Before timing, the two sides' lines or fields and a sum over their contents are compared; a
// difference fails the program.
//
// The plain readers are the strongest honest form of the same work: one read of the whole file,
// no system call per line, no locale, from_chars for the numbers.

#include "common/filedriver/file_driver.h"
#include "common/filedriver/text_reader.h"
#include "common/unicode.h"

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int kPlaces = 200000;

struct Files {
    orbisk::bench::TempFolder folder;
    std::string text;
    std::string csv;

    Files()
    {
        static const char* const letters[] = {"a", "e", "o", "r", "n", "s", "t", "ä", "ö", "č", "ř", "é"};
        std::mt19937 random(3);
        std::ofstream textOut(folder.path / "places.txt", std::ios::binary);
        std::ofstream csvOut(folder.path / "places.csv", std::ios::binary);
        for (int i = 0; i < kPlaces; ++i) {
            std::string name = "P";
            for (unsigned n = 3 + random() % 20; n > 0; --n)
                name += letters[random() % 12];
            char numbers[64];
            std::snprintf(numbers, sizeof numbers, "%d %.6f %.6f ", i, (random() % 180000000) / 1e6 - 90,
                          (random() % 360000000) / 1e6 - 180);
            textOut << numbers << name << "\n";
            std::string fields = numbers;
            std::replace(fields.begin(), fields.end(), ' ', ',');
            csvOut << fields << name << "\n";
        }
        text = (folder.path / "places.txt").string();
        csv = (folder.path / "places.csv").string();
    }
};

const Files& files()
{
    static const Files made;
    return made;
}

std::string wholeFile(const std::string& path)
{
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fseek(file, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    return bytes;
}

// The bytes read, and the lines or fields of the last pass: both sides must find the same.
void bytesOf(benchmark::State& state, const std::string& path, std::size_t items)
{
    state.counters["items"] = static_cast<double>(items);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// What a pass finds: its lines or fields, and a sum over their contents (ids, coordinates and first
// letters of the lines; characters of the fields). Both sides must find the same.
struct Answer {
    std::size_t items = 0;
    long long sum = 0;
    bool operator==(const Answer&) const = default;
};

Answer textOurs(const std::string& path)
{
    filedriver::TextReader reader(filedriver::FilePath(velm::unicode::fromUtf8(path)));
    int id = 0;
    double lat = 0;
    double lon = 0;
    char name[64];
    Answer answer;
    while (reader.readLine("%d %lf %lf %s", &id, &lat, &lon, name, unsigned(sizeof name))) {
        answer.sum += id + static_cast<long long>(lat + lon) + name[0];
        ++answer.items;
    }
    return answer;
}

// The plain reader's walk: the whole file in one read, each line found with memchr and handed to
// line (its bytes without the line end), which answers the items it found there.
template <class Line> std::size_t plainLines(const std::string& path, Line&& line)
{
    const std::string bytes = wholeFile(path);
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    std::size_t items = 0;
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (lineEnd == nullptr)
            lineEnd = end;
        items += line(at, lineEnd);
        at = lineEnd + 1;
    }
    return items;
}

Answer textPlain(const std::string& path)
{
    Answer answer;
    char name[64];
    answer.items = plainLines(path, [&](const char* at, const char* lineEnd) {
        int id = 0;
        double lat = 0;
        double lon = 0;
        at = std::from_chars(at, lineEnd, id).ptr + 1;
        at = std::from_chars(at, lineEnd, lat).ptr + 1;
        at = std::from_chars(at, lineEnd, lon).ptr + 1;
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(lineEnd - at), sizeof name - 2);
        std::memcpy(name, at, length);
        name[length] = '\0';
        answer.sum += id + static_cast<long long>(lat + lon) + name[0];
        return std::size_t(1);
    });
    return answer;
}

Answer csvOurs(const std::string& path)
{
    filedriver::FileDriver file(filedriver::FilePath(velm::unicode::fromUtf8(path)), filedriver::fmReadBuffered);
    const int length = file.length();
    Answer answer;
    bool goesOn = false;
    while (file.tell() < length || goesOn) {
        answer.sum += static_cast<long long>(file.readCSVstringFromUTF8(goesOn, ',').size());
        ++answer.items;
    }
    return answer;
}

Answer csvPlain(const std::string& path)
{
    Answer answer;
    answer.items = plainLines(path, [&](const char* at, const char* lineEnd) {
        std::size_t fields = 0;
        for (;;) {
            const char* comma = static_cast<const char*>(std::memchr(at, ',', static_cast<std::size_t>(lineEnd - at)));
            const char* fieldEnd = comma ? comma : lineEnd;
            answer.sum += static_cast<long long>(
                velm::unicode::fromUtf8(std::string_view(at, static_cast<std::size_t>(fieldEnd - at))).size());
            ++fields;
            if (comma == nullptr)
                return fields;
            at = comma + 1;
        }
    });
    return answer;
}

// Times one side's pass over the file; the first side of a pair compares both sides' answers
// before timing, and a difference fails the run.
void timed(benchmark::State& state, const std::string& path, Answer (*pass)(const std::string&),
           Answer (*other)(const std::string&) = nullptr)
{
    if (other != nullptr) {
        const Answer ours = pass(path), theirs = other(path);
        if (!(ours == theirs)) {
            orbisk::bench::answersDiffer(state, path + ": " + std::to_string(ours.items) + " items, sum " +
                                                    std::to_string(ours.sum) + " against " +
                                                    std::to_string(theirs.items) + " items, sum " +
                                                    std::to_string(theirs.sum));
            return;
        }
    }
    Answer answer;
    for (auto _ : state) {
        answer = pass(path);
        benchmark::DoNotOptimize(answer);
    }
    bytesOf(state, path, answer.items);
}

void BM_TextLines_Ours(benchmark::State& state) { timed(state, files().text, textOurs, textPlain); }
void BM_TextLines_Plain(benchmark::State& state) { timed(state, files().text, textPlain); }
void BM_CsvFields_Ours(benchmark::State& state) { timed(state, files().csv, csvOurs, csvPlain); }
void BM_CsvFields_Plain(benchmark::State& state) { timed(state, files().csv, csvPlain); }

} // namespace

BENCHMARK(BM_TextLines_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TextLines_Plain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CsvFields_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CsvFields_Plain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
