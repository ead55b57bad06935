#include "tie_base/codepage_set.h"

#include "tie_base/src/codepage_maps.h"
#include "tie_base/src/fold_list.h"

#include <array>
#include <utility>

namespace tie {

namespace {

using detail::FoldEntry;

struct CodepageTables {
    std::array<std::uint8_t, 256> first;
    std::array<std::uint8_t, 256> second;
};

// The upper halves of the code pages, in set order.
constexpr const char16_t* kUpperHalves[kCodepageSetCount] = {
    detail::kIso8859_1, detail::kIso8859_2, detail::kCp1250,     detail::kIso8859_7,
    detail::kIso8859_5, detail::kIso8859_9, detail::kIso8859_4,  detail::kIso8859_6,
    detail::kIso8859_13, detail::kIso8859_11, detail::kIso8859_3,
};

// Bytes whose key differs from what the wide table gives their character. Stored narrow keys
// depend on these, so they stay as they are. A key of two characters may begin with a space.
struct ByteKey {
    std::size_t set;
    std::uint8_t byte;
    const char* key;
};

constexpr ByteKey kByteKeys[] = {
    {0, 0xD7, "."}, {0, 0xEB, "IE"}, {0, 0xFF, "YE"},
    {1, 0xB3, " "}, {1, 0xD0, "D"}, {1, 0xE5, "L"},
    {2, 0x89, "O"}, {2, 0xAC, "N"}, {2, 0xB5, "U"}, {2, 0xBC, " "}, {2, 0xD0, "D"}, {2, 0xE5, "L"}, {2, 0xFF, " S"},
    {3, 0xB9, "H"}, {3, 0xBE, "Y"},
    {4, 0xCA, "\""},
    {5, 0xCF, "I"}, {5, 0xEF, "I"}, {5, 0xD8, "OO"}, {5, 0xF8, "OO"}, {5, 0xDD, "Y"}, {5, 0xFD, "Y"},
    {5, 0xDE, " "}, {5, 0xFE, " "}, {5, 0xFF, "YE"},
    {6, 0xD0, "D"}, {6, 0xF8, "G"},
    {7, 0xEA, " E"},
    {9, 0xC7, "W"}, {9, 0xE1, "AE"},
    {10, 0xB6, "H"}, {10, 0xCF, "I"}, {10, 0xEF, "I"},
};

constexpr auto kFoldTable = detail::buildFoldTable();

constexpr CodepageTables buildTables(std::size_t set)
{
    CodepageTables tables{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const char32_t unit = byte < 0x80 ? static_cast<char32_t>(byte) : kUpperHalves[set][byte - 0x80];
        const FoldEntry entry = unit == detail::kNone ? detail::kSpaceEntry : detail::foldEntry(kFoldTable.data(), unit);
        tables.first[byte] = static_cast<std::uint8_t>(entry & 0xFF);
        tables.second[byte] = static_cast<std::uint8_t>(entry >> 8);
    }
    for (const ByteKey& key : kByteKeys) {
        if (key.set != set)
            continue;
        tables.first[key.byte] = static_cast<std::uint8_t>(key.key[0]);
        tables.second[key.byte] = static_cast<std::uint8_t>(key.key[1]);
    }
    return tables;
}

template <std::size_t... Sets>
constexpr std::array<CodepageTables, sizeof...(Sets)> buildAllTables(std::index_sequence<Sets...>)
{
    return {buildTables(Sets)...};
}

constexpr std::array<CodepageTables, kCodepageSetCount> kTables =
    buildAllTables(std::make_index_sequence<kCodepageSetCount>());

template <std::size_t... Sets>
constexpr std::array<_tagCodepageSet, sizeof...(Sets)> pointAtTables(std::index_sequence<Sets...>)
{
    return {_tagCodepageSet{kTables[Sets].first.data(), kTables[Sets].second.data()}...};
}

constexpr std::array<_tagCodepageSet, kCodepageSetCount> kSets =
    pointAtTables(std::make_index_sequence<kCodepageSetCount>());

struct CodepageName {
    std::string_view name;
    std::size_t set;
};

constexpr CodepageName kNames[] = {
    {"iso_latin1", 0},  {"ISO_LATIN1", 0},  {"iso-8859-1", 0},  {"ISO-8859-1", 0},
    {"iso_latin2", 1},  {"ISO_LATIN2", 1},  {"iso-8859-2", 1},  {"ISO-8859-2", 1},
    {"CP1250", 2},      {"cp1250", 2},
    {"iso-8859-7", 3},  {"ISO-8859-7", 3},  {"iso-8859-5", 4},  {"ISO-8859-5", 4},
    {"iso-8859-9", 5},  {"ISO-8859-9", 5},  {"iso-8859-4", 6},  {"ISO-8859-4", 6},
    {"iso-8859-6", 7},  {"ISO-8859-6", 7},  {"iso-8859-13", 8}, {"ISO-8859-13", 8},
    {"iso-8859-11", 9}, {"ISO-8859-11", 9}, {"iso-8859-3", 10}, {"ISO-8859-3", 10},
};

} // namespace

const _tagCodepageSet* codepageSet(std::size_t index)
{
    return &kSets[index < kCodepageSetCount ? index : 0];
}

std::size_t codepageIndex(std::string_view name)
{
    for (const CodepageName& entry : kNames) {
        if (entry.name == name)
            return entry.set;
    }
    return 0;
}

} // namespace tie
