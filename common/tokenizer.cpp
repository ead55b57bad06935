/*
 * Both tokenizers are vectors that fill themselves during construction, through one template
 * shared by narrow and wide text.
 */
#include "common/tokenizer.h"

namespace velm {

namespace {

template <typename String>
void split(const String& text, const String& delimiters, bool keepEmpty, std::vector<String>& tokens)
{
    typename String::size_type start = 0;
    for (;;) {
        const auto end = text.find_first_of(delimiters, start);
        const String token = text.substr(start, end == String::npos ? String::npos : end - start);
        // Cutting "a,,b" at "," gives "a", "", "b" with keepEmpty and "a", "b" without.
        if (keepEmpty || !token.empty())
            tokens.push_back(token);
        if (end == String::npos)
            return;
        // After a trailing delimiter start equals the text's length, which substr still accepts,
        // giving a last empty token.
        start = end + 1;
    }
}

} // namespace

Tokenizer::Tokenizer(const std::string& text, const std::string& delimiters, bool keepEmpty)
{
    split(text, delimiters, keepEmpty, *this);
}

WTokenizer::WTokenizer(const std::wstring& text, const std::wstring& delimiters, bool keepEmpty)
{
    split(text, delimiters, keepEmpty, *this);
}

} // namespace velm
