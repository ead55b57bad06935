#pragma once

// What every code unit from U+0000 to U+0FFF folds to in a sort key: one or two upper-case ASCII
// bytes, or a space for everything that is neither a letter nor a digit. The wide collation
// builds its table from this list at run time; the narrow code-page sets are built from the same
// list at compile time, so both always agree.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tie::detail {

// An entry holds the first key byte in its low byte and the second key byte (0 for none) in its
// high byte.
using FoldEntry = std::uint16_t;

// 16 pages of 256 code units: U+0000 to U+0FFF.
inline constexpr std::size_t kFoldTableSize = 0x1000;
inline constexpr FoldEntry kSpaceEntry = 0x0020;

constexpr char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr FoldEntry makeFoldEntry(char first, char second)
{
    return static_cast<FoldEntry>(static_cast<unsigned char>(toUpperAscii(first)) |
                                  (static_cast<unsigned char>(toUpperAscii(second)) << 8));
}

// A run of consecutive code units and the key text of each, separated by single blanks.
struct FoldRun {
    char16_t first;
    char16_t last;
    const char* keys;
};

// Latin letters with diacritics, Greek, Cyrillic, Arabic and Thai; umlauts, the Scandinavian ring
// and ligatures expand to two letters, the other scripts are transliterated.
inline constexpr FoldRun kFoldRuns[] = {
    {0x00C0, 0x00D6, "A A A A AE AA AE C E E E EE I I I IE D N O O O O OE"},
    {0x00D8, 0x00DD, "OE U U U UE Y"},
    {0x00DF, 0x00F6, "SS A A A A AE AA AE C E E E EE I I I IE D N O O O O OE"},
    {0x00F8, 0x00FD, "OE U U U UE Y"},
    {0x00FF, 0x0113, "Y A A A A A A C C C C C C C C D D I D E E"},
    {0x0116, 0x0124, "E E E E E E G G G G G G G G H"},
    {0x0126, 0x012B, "H H I I I I"},
    {0x012E, 0x0131, "I I I I"},
    {0x0134, 0x013E, "J J K K K L I L L L L"},
    {0x0141, 0x0148, "L L N N N N N N"},
    {0x014A, 0x014D, "N N O O"},
    {0x0150, 0x0151, "O O"},
    {0x0154, 0x0173, "R R R R R R S S S S S S S S T T T T T T U U U U U U U U U U U U"},
    {0x0179, 0x017E, "Z Z Z Z Z Z"},
    {0x0386, 0x0386, "A"},
    {0x0388, 0x038A, "E I I"},
    {0x038C, 0x038C, "O"},
    {0x038E, 0x03A1, "I O I A V G D E Z I TH I K L M N X O P R"},
    {0x03A3, 0x03CE, "S T I F CH PS O I I A E I I I A V G D E Z I TH I K L M N X O P R S S T I F CH PS O I I O I O"},
    {0x0401, 0x0408, "JO D G E S I I J"},
    {0x040C, 0x040C, "K"},
    {0x040E, 0x0429, "U D A B V G D E ZH Z I J K L M N O P R S T U F KH C CH SH SC"},
    {0x042B, 0x042B, "Y"},
    {0x042D, 0x0449, "EH JU JA A B V G D E ZH Z I J K L M N O P R S T U F KH C CH SH SC"},
    {0x044B, 0x044B, "Y"},
    {0x044D, 0x044F, "EH JU JA"},
    {0x0451, 0x0458, "JO D G E S I I J"},
    {0x045C, 0x045C, "K"},
    {0x045E, 0x045F, "U D"},
    {0x061B, 0x061B, ";"},
    {0x061F, 0x061F, "?"},
    {0x0621, 0x063A, "A AA A W A Y A B H T TH G H KH D DH R Z S SH S D T Z A GH"},
    {0x0640, 0x064A, "- F Q K L M N H W AI YE"},
    {0x0E01, 0x0E2E, "K KH KH KH KH KH NG CH CH CH S CH Y D T TH TH TH N D T TH TH TH N B P PH F PH F PH M Y R VI I L H S S S H I X H"},
    {0x0E30, 0x0E33, "A A A AO"},
    {0x0E3F, 0x0E44, "B E EA O I I"},
    {0x0E50, 0x0E59, "0 1 2 3 4 5 6 7 8 9"},
};

// Calls store(code unit, first byte, second byte or 0) for the digits, the letters of both cases
// and every item of the runs, in that order.
template <class Store>
constexpr void forEachFold(Store&& store)
{
    for (char c = '0'; c <= '9'; ++c)
        store(static_cast<char16_t>(c), c, '\0');
    for (char c = 'A'; c <= 'Z'; ++c) {
        store(static_cast<char16_t>(c), c, '\0');
        store(static_cast<char16_t>(c - 'A' + 'a'), c, '\0');
    }
    for (const FoldRun& run : kFoldRuns) {
        const char* item = run.keys;
        for (char32_t unit = run.first; unit <= run.last; ++unit) {
            const char first = *item++;
            const char second = (*item != ' ' && *item != '\0') ? *item++ : '\0';
            if (*item == ' ')
                ++item;
            store(static_cast<char16_t>(unit), first, second);
        }
    }
}

// Every run has one item of one or two characters per code unit and lies inside the table.
constexpr bool foldRunsAreWellFormed()
{
    for (const FoldRun& run : kFoldRuns) {
        if (run.last < run.first || run.last >= kFoldTableSize)
            return false;
        std::size_t items = 0;
        std::size_t length = 0;
        for (const char* p = run.keys;; ++p) {
            if (*p == ' ' || *p == '\0') {
                if (length == 0 || length > 2)
                    return false;
                ++items;
                length = 0;
                if (*p == '\0')
                    break;
            } else {
                ++length;
            }
        }
        if (items != static_cast<std::size_t>(run.last - run.first + 1))
            return false;
    }
    return true;
}
static_assert(foldRunsAreWellFormed(), "a folding run does not give one key per code unit");

constexpr std::array<FoldEntry, kFoldTableSize> buildFoldTable()
{
    std::array<FoldEntry, kFoldTableSize> table{};
    table.fill(kSpaceEntry);
    forEachFold([&table](char16_t unit, char first, char second) { table[unit] = makeFoldEntry(first, second); });
    return table;
}

// The folded entry of any code unit: a space outside the table. wchar_t holds 32 bits here, so
// every unit from U+1000 up, surrogates and supplementary planes included, lies outside it.
constexpr FoldEntry foldEntry(const FoldEntry* table, char32_t unit)
{
    return unit < kFoldTableSize ? table[unit] : kSpaceEntry;
}

} // namespace tie::detail
