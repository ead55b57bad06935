#include "tie_base/collate.h"

#include "tie_base/src/fold_list.h"

#include <algorithm>

namespace tie {

namespace {

constexpr std::size_t kPageSize = 256;

// Appends the entry's bytes at out and moves out past them; out has room for two bytes.
inline void appendEntry(char*& out, std::uint16_t entry)
{
    out[0] = static_cast<char>(entry & 0xFF);
    out[1] = static_cast<char>(entry >> 8);
    out += out[1] != '\0' ? 2 : 1;
}

} // namespace

Collate::Collate() { init(); }

Collate::~Collate() { free(); }

void Collate::init()
{
    m_pTable = std::make_unique<std::uint16_t[]>(detail::kFoldTableSize);
    std::fill_n(m_pTable.get(), detail::kFoldTableSize, detail::kSpaceEntry);
    insertData();
}

void Collate::free() { m_pTable.reset(); }

void Collate::insertData()
{
    detail::forEachFold([this](char16_t unit, char first, char second) { newdata(unit, first, second); });
}

void Collate::newdata(char32_t unit, char first, char second)
{
    m_pTable[highChar(unit) * kPageSize + lowChar(unit)] = detail::makeFoldEntry(toUpper(first), toUpper(second));
}

std::uint8_t Collate::highChar(char32_t unit) { return static_cast<std::uint8_t>(unit >> 8); }

std::uint8_t Collate::lowChar(char32_t unit) { return static_cast<std::uint8_t>(unit & 0xFF); }

char Collate::toUpper(char c) { return detail::toUpperAscii(c); }

Collate::SortKey Collate::getSortKey(const std::wstring& text) const
{
    // Short texts fold into a buffer on the stack, so that the key string is allocated once, at
    // its exact length.
    constexpr std::size_t kStackUnits = 128;
    char stackBuffer[2 * kStackUnits];
    std::unique_ptr<char[]> heapBuffer;
    char* begin = stackBuffer;
    if (text.size() > kStackUnits) {
        heapBuffer = std::make_unique_for_overwrite<char[]>(2 * text.size());
        begin = heapBuffer.get();
    }
    const std::uint16_t* const table = m_pTable.get();
    char* out = begin;
    for (const wchar_t unit : text)
        appendEntry(out, detail::foldEntry(table, static_cast<std::uint32_t>(unit)));
    return SortKey(std::string(begin, out));
}

std::string_view Collate::getSortKey(const std::wstring& text, std::vector<char>& room) const
{
    if (room.size() < 2 * text.size())
        room.resize(2 * text.size());
    const std::uint16_t* const table = m_pTable.get();
    char* const begin = room.data();
    char* out = begin;
    for (const wchar_t unit : text)
        appendEntry(out, detail::foldEntry(table, static_cast<std::uint32_t>(unit)));
    return {begin, static_cast<std::size_t>(out - begin)};
}

std::uint32_t Collate::foldingStamp()
{
    // FNV-1a over every entry of the table, after a version of the rules the table does not hold
    // (units from U+1000 up fold to a space).
    static const std::uint32_t stamp = [] {
        const Collate folding;
        std::uint32_t hash = 2166136261u;
        const auto mix = [&hash](std::uint32_t byte) {
            hash ^= byte;
            hash *= 16777619u;
        };
        mix(1);
        for (std::size_t unit = 0; unit < detail::kFoldTableSize; ++unit) {
            mix(folding.m_pTable[unit] & 0xFFu);
            mix(folding.m_pTable[unit] >> 8);
        }
        return hash;
    }();
    return stamp;
}

Collate::SortKey Collate::getSortKeySafeAndSlow(const std::wstring& text) const
{
    const auto end = std::find_if(text.begin(), text.end(), [](wchar_t unit) {
        return static_cast<std::uint32_t>(unit) >= detail::kFoldTableSize;
    });
    return getSortKey(std::wstring(text.begin(), end));
}

Collate::SortKey Collate::getSortKey(const std::string& text, const _tagCodepageSet* set) const
{
    if (set == nullptr)
        set = codepageSet(0);
    SortKey key;
    key.m_key.resize(text.size() * 2);
    char* const begin = key.m_key.data();
    char* out = begin;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        appendEntry(out, static_cast<std::uint16_t>(set->first[byte] | (set->second[byte] << 8)));
    }
    key.m_key.resize(static_cast<std::size_t>(out - begin));
    return key;
}

std::vector<std::pair<unsigned, unsigned>> Collate::highlight(const std::wstring& text,
                                                              const std::wstring& pattern) const
{
    // The text's key, and for every key byte the position of the code unit it came from; one more
    // position after the last byte holds the text's length.
    std::string key;
    std::vector<unsigned> origin;
    key.reserve(text.size() * 2);
    origin.reserve(text.size() * 2 + 1);
    for (std::size_t position = 0; position < text.size(); ++position) {
        const std::uint16_t folded = detail::foldEntry(m_pTable.get(), static_cast<std::uint32_t>(text[position]));
        key.push_back(static_cast<char>(folded & 0xFF));
        origin.push_back(static_cast<unsigned>(position));
        if ((folded >> 8) != 0) {
            key.push_back(static_cast<char>(folded >> 8));
            origin.push_back(static_cast<unsigned>(position));
        }
    }
    origin.push_back(static_cast<unsigned>(text.size()));

    const std::string wanted = getSortKey(pattern).m_key;
    std::vector<std::pair<unsigned, unsigned>> ranges;
    if (wanted.empty()) {
        ranges.emplace_back(origin.front(), static_cast<unsigned>(text.size()));
        return ranges;
    }
    for (std::size_t at = key.find(wanted); at != std::string::npos; at = key.find(wanted, at + 1)) {
        if (SortKey::isWordStart(key, at))
            ranges.emplace_back(origin[at], origin[at + wanted.size()]);
    }
    return ranges;
}

} // namespace tie
