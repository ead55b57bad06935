#pragma once

// The collation of text search: every string folds into a sort key, a byte string of upper-case
// ASCII letters, digits and spaces, so that keys compare without regard to case, accents or
// script. A character gives one or two key bytes (Ä gives AE, Ж gives ZH); whatever is neither a
// letter nor a digit gives a space, which separates words.
//
// Wide text folds through a table of the code units U+0000 to U+0FFF, one lookup per code unit;
// units from U+1000 up have no entry and fold to a space, except in getSortKeySafeAndSlow, which
// ends the key there. Narrow text folds through the fixed set of its code page (codepage_set.h).

#include "common/rovenna_export.h"
#include "tie_base/codepage_set.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tie {

class ROVENNA_EXPORT Collate {
public:
    // A folded key. Keys compare as strings of unsigned bytes; a proper prefix sorts first.
    class ROVENNA_EXPORT SortKey {
    public:
        SortKey();
        SortKey(const SortKey& other);
        SortKey(SortKey&& other) noexcept;
        SortKey& operator=(const SortKey& other);
        SortKey& operator=(SortKey&& other) noexcept;
        ~SortKey();

        bool operator==(const SortKey& other) const;
        bool operator!=(const SortKey& other) const;
        bool operator<(const SortKey& other) const;
        bool operator>(const SortKey& other) const;

        // The key bytes.
        const std::string& dump() const;
        std::size_t selectorSize() const;
        // The byte at position; 0 at (and beyond) the end of the key.
        std::uint8_t getSelector(std::size_t position) const;
        // The byte of this key right after a prefix as long as other; 0 when the lengths are equal.
        std::uint8_t getSelectorBeginLike(const SortKey& other) const;
        void appendToSelector(std::uint8_t byte);

        bool beginsWith(const SortKey& other) const;
        bool contains(const SortKey& other) const;
        // Whether other occurs at a word start of this key: at position 0 or right after a space.
        bool wordsBeginWith(const SortKey& other) const;
        // The same three tests on key bytes wherever they lie.
        static bool beginsWith(std::string_view key, std::string_view other);
        static bool contains(std::string_view key, std::string_view other);
        static bool wordsBeginWith(std::string_view key, std::string_view other);
        // The bytes that follow other at the word starts of this key where it occurs, in order,
        // repeats included; for an empty other, the first byte of every word.
        std::vector<std::uint8_t> getSelectorsWordsBegin(const SortKey& other) const;

    private:
        friend class Collate;

        explicit SortKey(std::string key) noexcept : m_key(std::move(key)) {}

        static bool isWordStart(std::string_view key, std::size_t position);

        std::string m_key;
    };

    // Builds the folding table.
    Collate();
    Collate(const Collate&) = delete;
    Collate& operator=(const Collate&) = delete;
    virtual ~Collate();

    // The key of stored values.
    SortKey getSortKey(const std::wstring& text) const;
    // The same bytes written into room, for one value after another: room keeps its size from one
    // value to the next, so nothing is cleared or copied first. The view lies in room.
    std::string_view getSortKey(const std::wstring& text, std::vector<char>& room) const;
    // The key of search patterns: ends at the first code unit from U+1000 up.
    SortKey getSortKeySafeAndSlow(const std::wstring& text) const;
    // The key of narrow text in the code page of set (set 0 when none is given).
    SortKey getSortKey(const std::string& text, const _tagCodepageSet* set) const;

    // Tells this folding from any other: a stored key made under another stamp is no key of this
    // folding and must be made anew.
    static std::uint32_t foldingStamp();

    // Where pattern's key occurs at a word start of text's key: (start, end) code-unit positions
    // in text, end exclusive, one pair per occurrence (occurrences may overlap). An empty pattern
    // key gives the one pair from the first character to the end of the text.
    std::vector<std::pair<unsigned, unsigned>> highlight(const std::wstring& text, const std::wstring& pattern) const;

protected:
    void init();
    void free();
    void insertData();
    void newdata(char32_t unit, char first, char second);
    static std::uint8_t highChar(char32_t unit);
    static std::uint8_t lowChar(char32_t unit);
    static char toUpper(char c);

private:
    // 16 pages of 256 entries, page = high byte of the code unit, index = its low byte.
    std::unique_ptr<std::uint16_t[]> m_pTable;
};

} // namespace tie
