// Sort keys, word-start selectors and highlighting of arbitrary text: names and search patterns
// come from map data and from the user. The first byte picks a narrow code-page set; the rest is
// split at the first zero byte into a text and a pattern, read as UTF-8 for the wide forms (any
// 32-bit code unit, beyond the folding table too) and as raw bytes for the narrow form.

#include "common/unicode.h"
#include "tie_base/codepage_set.h"
#include "tie_base/collate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Key bytes are upper-case letters, digits, spaces and the few marks the tables name.
void requireKeyBytes(const tie::Collate::SortKey& key)
{
    for (const char c : key.dump()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
        if (!plain && std::string_view(".;?-\"").find(c) == std::string_view::npos)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const tie::Collate collation;
    if (size == 0)
        return 0;
    const tie::_tagCodepageSet* set = tie::codepageSet(data[0]);
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\0');
    const std::string_view textBytes = rest.substr(0, split);
    const std::string_view patternBytes = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

    std::wstring text = velm::unicode::fromUtf8(textBytes);
    const std::wstring pattern = velm::unicode::fromUtf8(patternBytes);
    // Code units no decoder produces: negative and above the last plane.
    if (textBytes.size() >= 4 && textBytes[0] == '\x7F')
        text.push_back(static_cast<wchar_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(textBytes[1])) << 24 |
                                            static_cast<unsigned char>(textBytes[2]) << 8 |
                                            static_cast<unsigned char>(textBytes[3])));

    const tie::Collate::SortKey textKey = collation.getSortKey(text);
    const tie::Collate::SortKey patternKey = collation.getSortKeySafeAndSlow(pattern);
    const tie::Collate::SortKey narrowKey = collation.getSortKey(std::string(textBytes), set);
    requireKeyBytes(textKey);
    requireKeyBytes(patternKey);
    requireKeyBytes(narrowKey);
    if (textKey.selectorSize() > 2 * text.size() || narrowKey.selectorSize() > 2 * textBytes.size())
        std::abort();

    const bool begins = textKey.beginsWith(patternKey);
    if (begins && textKey.getSelectorBeginLike(patternKey) != textKey.getSelector(patternKey.selectorSize()))
        std::abort();
    if (begins && !textKey.wordsBeginWith(patternKey))
        std::abort();
    if (textKey.wordsBeginWith(patternKey) && !textKey.contains(patternKey))
        std::abort();
    const auto selectors = textKey.getSelectorsWordsBegin(patternKey);
    if (selectors.size() > textKey.selectorSize())
        std::abort();

    for (const auto& [start, end] : collation.highlight(text, pattern)) {
        if (start > end || end > text.size())
            std::abort();
    }
    return 0;
}
