/*
 * Makes code books, writes them as bytes and encodes texts with them. A book for a corpus is built
 * by choosing symbols, counting how often greedy encoding would use them and turning the counts
 * into code lengths. Only lengths are stored: the codes follow from the lengths and the order of
 * the symbols, so the writer and the encoder must both go through the symbols longest first and in
 * list order.
 */
#include "tests/tools/tcb_writer.h"

#include "common/huffman.h"
#include "common/unicode.h"

#include <algorithm>
#include <functional>
#include <map>

namespace orbisk::test::tie {

namespace {

void put(std::string& out, std::uint32_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string codeBookBytes(const CodeBook& book)
{
    // Lengths must lie in 1 to 31, as the loop below writes only those texts; the remainder merely
    // keeps the index inside the array.
    std::uint16_t counts[32] = {};
    for (const CodeBookSymbol& symbol : book.symbols)
        ++counts[symbol.length % 32];
    std::string out;
    put(out, book.identifier ? 0x424220CB : 0x424200CB, 4);
    put(out, book.maxLength, 1);
    put(out, static_cast<std::uint32_t>(book.symbols.size()), 4);
    for (const std::uint16_t count : counts)
        put(out, count, 2);
    if (book.identifier)
        put(out, *book.identifier, 4);
    for (unsigned length = 31; length >= 1; --length)
        for (const CodeBookSymbol& symbol : book.symbols)
            if (symbol.length == length)
                out += velm::unicode::toUtf16LEBytes(symbol.text) + std::string(2, '\0');
    return out;
}

// Raises a frequency of 0 to 1, so that a symbol the corpus never used still gets a code.
std::vector<unsigned> huffmanLengths(const std::vector<std::uint64_t>& frequencies, unsigned limit)
{
    std::vector<std::uint64_t> used = frequencies;
    for (std::uint64_t& frequency : used)
        frequency = std::max<std::uint64_t>(frequency, 1);
    return velm::huffmanLengths(used, limit);
}

std::string encodedTexts(const CodeBook& book, const std::vector<std::wstring>& texts)
{
    // Canonical codes, longest first: c counts up within a length and is halved between lengths.
    std::map<std::wstring, std::pair<std::uint32_t, unsigned>> codes;
    std::size_t longestSymbol = 0;
    std::uint32_t c = 0;
    // For lengths a 3, b 3, c 2 and end marker 1 this gives a = 000, b = 001, c = 01 and the end
    // marker 1. Symbols longer than maxLength get no code.
    for (unsigned length = 31; length >= 1; --length) {
        if (length <= book.maxLength) {
            for (const CodeBookSymbol& symbol : book.symbols) {
                if (symbol.length != length)
                    continue;
                codes.emplace(symbol.text, std::make_pair(c++, length));
                longestSymbol = std::max(longestSymbol, symbol.text.size());
            }
        }
        if (length <= book.maxLength)
            c >>= 1;
    }
    std::string out;
    std::size_t bits = 0;
    // The bit count runs on across texts, so a text may start in the middle of a byte.
    const auto append = [&](const std::pair<std::uint32_t, unsigned>& code) {
        for (unsigned i = code.second; i-- > 0; ++bits) {
            if (bits % 8 == 0)
                out += '\0';
            if ((code.first >> i) & 1)
                out.back() = static_cast<char>(out.back() | (0x80 >> (bits % 8)));
        }
    };
    for (const std::wstring& text : texts) {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t k = std::min(longestSymbol, text.size() - i);
            // Stops at k = 0 before trying the empty text, so the end marker can't match inside a
            // text.
            while (k > 0 && !codes.count(text.substr(i, k)))
                --k;
            if (k > 0)
                append(codes.at(text.substr(i, k)));
            i += std::max<std::size_t>(k, 1);
        }
        if (codes.count(L""))
            append(codes.at(L""));
    }
    return out;
}

CodeBook codeBookFor(const std::vector<std::wstring>& corpus, unsigned limit, std::size_t sequences)
{
    std::map<std::wstring, std::uint64_t> characters;
    std::map<std::wstring, std::uint64_t> pairs;
    for (const std::wstring& text : corpus) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            ++characters[text.substr(i, 1)];
            if (i + 1 < text.size())
                ++pairs[text.substr(i, 2)];
        }
    }
    std::vector<std::pair<std::uint64_t, std::wstring>> ranked;
    for (const auto& [pair, count] : pairs)
        ranked.emplace_back(count, pair);
    // Equal counts are ordered by the pair's text, which keeps the choice the same on every run.
    std::sort(ranked.begin(), ranked.end(), std::greater<>());
    ranked.resize(std::min(ranked.size(), sequences));

    std::map<std::wstring, std::uint64_t> used;
    for (const auto& [count, pair] : ranked)
        used[pair] = 0;
    // Each single character stays a symbol even where pairs cover it, so any text of the corpus
    // can be encoded.
    for (const auto& [character, count] : characters)
        used[character] = 0;
    used[L""] = corpus.size();
    // The first count let pairs overlap; this one steps as the encoder does. With "abab" and the
    // one pair "ab", it counts "ab" twice and both "a" and "b" zero times.
    for (const std::wstring& text : corpus) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t step = i + 1 < text.size() && used.count(text.substr(i, 2)) ? 2 : 1;
            ++used[text.substr(i, step)];
            i += step;
        }
    }
    std::vector<std::wstring> symbols;
    std::vector<std::uint64_t> frequencies;
    for (const auto& [symbol, count] : used) {
        symbols.push_back(symbol);
        frequencies.push_back(count);
    }
    const std::vector<unsigned> lengths = huffmanLengths(frequencies, limit);
    CodeBook book;
    // The list always holds the end marker, so there is a largest element even for an empty
    // corpus.
    book.maxLength = *std::max_element(lengths.begin(), lengths.end());
    book.identifier = 4242;
    for (std::size_t i = 0; i < symbols.size(); ++i)
        book.symbols.push_back({symbols[i], lengths[i]});
    return book;
}

} // namespace orbisk::test::tie
