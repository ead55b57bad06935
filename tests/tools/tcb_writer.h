#pragma once

// Writes code books (".tcb") byte for byte as the code-book reader expects them, so tests and
// benchmarks can make their own and a later code-book writer can be checked against this one.
//
// Layout: u32 magic (0x424220CB with identifier, 0x424200CB without), u8 longest code length L,
// u32 number of symbols, 32 x u16 symbols per code length, [u32 identifier], then the symbols
// longest codes first, each as UTF-16LE units and a zero unit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbisk::test::tie {

struct CodeBookSymbol {
    std::wstring text; // empty: the end marker
    unsigned length;   // code length in bits
};

struct CodeBook {
    unsigned maxLength = 0;
    std::vector<CodeBookSymbol> symbols;
    std::optional<std::uint32_t> identifier;
};

// Symbols of equal length keep their order in the file.
std::string codeBookBytes(const CodeBook& book);

// Code lengths of a complete prefix code over the frequencies, none longer than limit (the
// frequencies are flattened until the code fits). Every symbol gets a code, even a rare one.
std::vector<unsigned> huffmanLengths(const std::vector<std::uint64_t>& frequencies, unsigned limit);

// The file form of texts encoded one after another with the book: each text as its symbols'
// canonical codes (longest match first) and the end marker, bits most significant first, the
// last byte filled with zeros. Characters no symbol covers are left out.
std::string encodedTexts(const CodeBook& book, const std::vector<std::wstring>& texts);

// A code book for a corpus: its characters, its `sequences` most frequent two-character
// sequences and the end marker, coded by how often greedy longest-match encoding uses each.
CodeBook codeBookFor(const std::vector<std::wstring>& corpus, unsigned limit, std::size_t sequences);

} // namespace orbisk::test::tie
