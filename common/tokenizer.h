#pragma once

// Splitting a text at delimiter characters. Without keepEmpty the tokens are the maximal runs of
// non-delimiters; with it the text is cut at every delimiter, so n delimiters give n + 1 tokens.

#include "common/basis_export.h"

#include <string>
#include <vector>

namespace velm {

class BASIS_EXPORT Tokenizer : public std::vector<std::string> {
public:
    Tokenizer(const std::string& text, const std::string& delimiters, bool keepEmpty);
};

class BASIS_EXPORT WTokenizer : public std::vector<std::wstring> {
public:
    WTokenizer(const std::wstring& text, const std::wstring& delimiters, bool keepEmpty);
};

} // namespace velm
