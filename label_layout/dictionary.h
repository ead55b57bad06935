#pragma once

// Built-in table of street-name words with their customary short forms (English, Spanish,
// French, Italian, German, Czech, Swedish), and the shortening of a label by replacing its last
// word that has one. Words match whole and with their exact letters.

#include "common/rovenna_export.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace laytext_engine {

class ROVENNA_EXPORT dictionary {
public:
    dictionary();
    virtual ~dictionary();
    dictionary(const dictionary&) = delete;
    dictionary& operator=(const dictionary&) = delete;

    // The short form of the word; empty when the table has none.
    std::wstring abbrev(const std::wstring& word) const;
    // The text with its last word (words separated by single spaces) that has a short form
    // replaced by it; the text unchanged when no word has one.
    std::wstring shorten(const std::wstring& text) const;

    std::size_t size() const { return m_table.size(); }

private:
    // Looked up whole, also by views into a text; the order of the words plays no part.
    struct wordHash {
        using is_transparent = void;
        std::size_t operator()(std::wstring_view word) const { return std::hash<std::wstring_view>()(word); }
    };
    const std::wstring* find(std::wstring_view word) const;

    std::unordered_map<std::wstring, std::wstring, wordHash, std::equal_to<>> m_table;
};

} // namespace laytext_engine
