// Sort keys per second over real place names in many scripts: every "name", "name:xx" and
// similar tag value of the OpenStreetMap extracts in the sample data (Latin with diacritics,
// Greek, Cyrillic, Arabic, Thai and more) and every name of the place-name table of
// bench_support.h (over 170,000 places of the world), each distinct name once: far more keys than
// the caches hold.
//
// Ours: tie::Collate::getSortKey, which folds case, accents and script with one table lookup per
// code unit. Baseline: ICU's ucol_getSortKey on the same names as UTF-16, with the root collator
// at primary strength (which also ignores case and accents) and, for reference, at its default
// strength. ICU writes into a buffer made once; ours builds a new key string per name.
//
// ICU runs in its strongest honest setup: the collator opened once before timing, a key buffer made
// once, the names given in UTF-16 (its own form, converted before timing) and primary strength, the
// same work as ours; its default strength is shown for reference only.

#include "common/unicode.h"
#include "ratio_reporter.h"
#include "tie_base/collate.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <unicode/ucol.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The whole file, unpacked when it is gzip-compressed.
std::string readMaybeGzip(const std::filesystem::path& path)
{
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char buffer[1 << 16];
    int got = 0;
    while ((got = gzread(file, buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    gzclose(file);
    return text;
}

void appendCodePoint(std::string& out, unsigned long value)
{
    velm::unicode::appendUtf8(out, static_cast<char32_t>(value));
}

// XML attribute text with its entity and character references resolved.
std::string unescape(const std::string& raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out.push_back(raw[i]);
            continue;
        }
        const std::size_t end = raw.find(';', i);
        if (end == std::string::npos) {
            out.append(raw, i, std::string::npos);
            break;
        }
        const std::string entity = raw.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out.push_back('&');
        else if (entity == "lt")
            out.push_back('<');
        else if (entity == "gt")
            out.push_back('>');
        else if (entity == "quot")
            out.push_back('"');
        else if (entity == "apos")
            out.push_back('\'');
        else if (entity.size() > 2 && entity[0] == '#' && (entity[1] == 'x' || entity[1] == 'X'))
            appendCodePoint(out, std::strtoul(entity.c_str() + 2, nullptr, 16));
        else if (entity.size() > 1 && entity[0] == '#')
            appendCodePoint(out, std::strtoul(entity.c_str() + 1, nullptr, 10));
        i = end;
    }
    return out;
}

// The values of the tags whose key begins with "name" (k="name..." v="..."), either quote style.
void collectNames(const std::string& xml, std::set<std::string>& names)
{
    for (std::size_t at = xml.find("k="); at != std::string::npos; at = xml.find("k=", at + 2)) {
        const char quote = xml[at + 2];
        if ((quote != '"' && quote != '\'') || xml.compare(at + 3, 4, "name") != 0)
            continue;
        const std::size_t keyEnd = xml.find(quote, at + 3);
        const std::size_t value = xml.find("v=", keyEnd);
        if (keyEnd == std::string::npos || value == std::string::npos || value > keyEnd + 3)
            continue;
        const char valueQuote = xml[value + 2];
        const std::size_t valueEnd = xml.find(valueQuote, value + 3);
        if (valueEnd == std::string::npos)
            break;
        names.insert(unescape(xml.substr(value + 3, valueEnd - value - 3)));
    }
}

struct Names {
    std::vector<std::wstring> wide;
    std::vector<std::u16string> utf16;
    std::size_t codeUnits = 0;
};

const Names& names()
{
    static const Names loaded = [] {
        Names result;
        const std::filesystem::path folder = orbisk::bench::sharedData() / "osm";
        std::error_code error;
        std::set<std::string> utf8;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string file = entry.path().filename().string();
            if (file.ends_with(".osm") || file.ends_with(".osm.gz"))
                collectNames(readMaybeGzip(entry.path()), utf8);
        }
        if (const std::filesystem::path table = orbisk::bench::placeNamesFile(); std::filesystem::exists(table)) {
            for (const orbisk::bench::Place& place : orbisk::bench::readPlaces(table))
                utf8.insert(velm::unicode::toUtf8(place.name));
        }
        for (const std::string& name : utf8) {
            result.wide.push_back(velm::unicode::fromUtf8(name));
            result.utf16.push_back(velm::unicode::toUtf16(result.wide.back()));
            result.codeUnits += result.utf16.back().size();
        }
        return result;
    }();
    return loaded;
}

bool haveNames(benchmark::State& state)
{
    if (!names().wide.empty())
        return true;
    state.SkipWithError("sample data not found: osm/ of ORBISK_SHARED_DATA");
    return false;
}

void countNames(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names().wide.size()));
    state.counters["names"] = static_cast<double>(names().wide.size());
    state.counters["units/name"] = static_cast<double>(names().codeUnits) / static_cast<double>(names().wide.size());
}

void BM_CollateSortKey(benchmark::State& state)
{
    if (!haveNames(state))
        return;
    const tie::Collate collation;
    for (auto _ : state) {
        for (const std::wstring& name : names().wide) {
            tie::Collate::SortKey key = collation.getSortKey(name);
            benchmark::DoNotOptimize(key);
        }
    }
    countNames(state);
}
BENCHMARK(BM_CollateSortKey);

void icuSortKeys(benchmark::State& state, UColAttributeValue strength)
{
    if (!haveNames(state))
        return;
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("", &status);
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU root collator unavailable");
        return;
    }
    ucol_setStrength(collator, strength);
    std::vector<uint8_t> buffer(4096);
    for (auto _ : state) {
        for (const std::u16string& name : names().utf16) {
            const int32_t length = ucol_getSortKey(collator, name.data(), static_cast<int32_t>(name.size()),
                                                   buffer.data(), static_cast<int32_t>(buffer.size()));
            benchmark::DoNotOptimize(length);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    ucol_close(collator);
    countNames(state);
}

void BM_IcuSortKeyPrimary(benchmark::State& state) { icuSortKeys(state, UCOL_PRIMARY); }
BENCHMARK(BM_IcuSortKeyPrimary);

void BM_IcuSortKeyDefault(benchmark::State& state) { icuSortKeys(state, UCOL_DEFAULT); }
BENCHMARK(BM_IcuSortKeyDefault);

} // namespace

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("SortKey vs ICU primary", "BM_CollateSortKey", "BM_IcuSortKeyPrimary") &&
    orbisk::bench::addRatio("SortKey vs ICU default", "BM_CollateSortKey", "BM_IcuSortKeyDefault");
