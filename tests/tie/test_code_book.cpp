/*
 * Checks the two text codecs, one using canonical Huffman code books and one storing plain UTF-16,
 * by encoding, decoding and feeding them damaged input. Books are built in memory, written to a
 * fixture directory and loaded from there, so the file parser is tested along with the codec.
 * Texts are packed back to back into one buffer, and a running bit position, advanced by each
 * call, is the only link between one text and the next. Encoding leaves a word form, which has to
 * be shortened to get the file form and expanded again before the word decoder can read it.
 */
#include "tests/common/log_capture.h"
#include "tests/tools/tcb_writer.h"
#include "tie_files.h"

#include "common/unicode.h"
#include "tie_base/tie_error.h"
#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/codebook/compress_null.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tie_engine;
using orbisk::test::tie::CodeBook;
using orbisk::test::tie::codeBookBytes;
using testing::HasSubstr;

namespace {

// The book of the worked example: a and b get 3-bit codes, c a 2-bit code, the end marker 1 bit.
CodeBook exampleBook()
{
    // The codes follow from the lengths alone. The longest start at zero, a = 000 and b = 001; the
    // next shorter length continues at (0 + 2) / 2 = 1, so c = 01; then (1 + 1) / 2 = 1 gives the
    // end marker 1. An empty symbol is the end marker, and 77 is the id that magicUniqId returns.
    return {3, {{L"a", 3}, {L"b", 3}, {L"c", 2}, {L"", 1}}, 77};
}

class CodeBookTest : public testing::Test {
protected:
    CompressCanHuff load(const CodeBook& book, bool decodeOnly = false)
    {
        CompressCanHuff codec;
        codec.init(m_files.write("book.tcb", codeBookBytes(book)), decodeOnly);
        return codec;
    }
    // An empty answer means that the book was loaded without an exception.
    std::string loadFailure(const std::string& bytes, bool decodeOnly = false)
    {
        const std::wstring path = m_files.write("damaged.tcb", bytes);
        return tie_test::thrownMessage([&] { CompressCanHuff().init(path, decodeOnly); });
    }

    tie_test::FixtureDir m_files;
};

// Encodes the texts one after another and answers the file form of the bits with their count.
std::pair<std::string, std::uint32_t> encoded(const ACompress& codec, const std::vector<std::wstring>& texts)
{
    // The bit count runs on through all texts, so each one starts at the very bit where the
    // previous one ended, without padding between them.
    PackedData buffer;
    std::uint32_t bits = 0;
    for (const std::wstring& text : texts)
        codec.encode(buffer, text, bits);
    // Without this step the bytes would still be in word form. The result keeps only the bytes
    // that hold bits: 9 bits leave 2 bytes.
    CompressCanHuff::shorten(buffer, bits);
    return {std::string(buffer.bytes().begin(), buffer.bytes().end()), bits};
}

// Decodes the stream twice, from its word form and in place from its bytes: both must give the
// same texts and end at the same bit, or fail with the same message (which is then thrown on).
std::vector<std::wstring> decoded(const ACompress& codec, const std::string& stream, std::size_t count)
{
    std::vector<std::wstring> texts;
    std::uint32_t bits = 0;
    // The exception is caught as a message, so that the second decoder still runs and its failure
    // can be compared with this one.
    const std::string failure = tie_test::thrownMessage([&] {
        PackedData buffer(std::vector<std::uint8_t>(stream.begin(), stream.end()));
        CompressCanHuff::expand(buffer);
        for (std::size_t i = 0; i < count; ++i)
            texts.push_back(codec.decode(buffer, bits));
    });
    // Sized beforehand because the loop below writes into existing strings; texts that are not
    // reached stay empty.
    std::vector<std::wstring> inPlace(count);
    std::uint32_t inPlaceBits = 0;
    PackedData scratch;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
    const std::string inPlaceFailure = tie_test::thrownMessage([&] {
        for (std::wstring& text : inPlace)
            codec.decodeBytes(bytes, stream.size(), inPlaceBits, text, scratch);
    });
    EXPECT_EQ(inPlaceFailure, failure);
    // After a failure the partial texts and positions are not compared. The message goes through
    // "%s" so that a percent sign in it is not taken as a format.
    if (!failure.empty())
        throw tie::tieError("%s", failure.c_str());
    EXPECT_EQ(inPlace, texts);
    EXPECT_EQ(inPlaceBits, bits);
    return texts;
}

} // namespace

TEST_F(CodeBookTest, CanonicalCodesOfTheWorkedExample)
{
    const CompressCanHuff codec = load(exampleBook());
    // Each row: the text, then its bits in the file (codes of its symbols, then the end marker 1).
    const struct {
        std::wstring text;
        std::string bytes;
        std::uint32_t bits;
    } rows[] = {
        {L"a", "\x10", 4},          // 000 1
        {L"b", "\x30", 4},          // 001 1
        {L"c", "\x60", 3},          // 01 1
        {L"", "\x80", 1},           // 1
        {L"cab", "\x41\x80", 9},    // 01 000 001 1
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(velm::unicode::toUtf8(row.text));
        const auto [bytes, bits] = encoded(codec, {row.text});
        EXPECT_EQ(bytes, row.bytes);
        EXPECT_EQ(bits, row.bits);
        EXPECT_EQ(decoded(codec, bytes, 1), std::vector<std::wstring>{row.text});
    }
    EXPECT_EQ(codec.magicUniqId(), 77u);
    EXPECT_EQ(codec.sizeOf(), 424u);

    // The next three bits at each code of "cab" in word form: 01(0), 000, 001, 1(00).
    PackedData words;
    std::uint32_t end = 0;
    codec.encode(words, L"cab", end);
    // A window is as wide as the longest code, so a shorter code is followed by bits of its
    // neighbour, or by zeros past the end. The positions add up the code lengths: 0 + 2 = 2, 2 + 3
    // = 5, 5 + 3 = 8.
    const std::pair<std::uint32_t, std::uint32_t> windows[] = {{0, 0b010}, {2, 0b000}, {5, 0b001}, {8, 0b100}};
    for (const auto& [position, bits] : windows)
        EXPECT_EQ(codec.normalise(position, words), bits) << position;
}

TEST_F(CodeBookTest, LongerSymbolsWinAndValuesFollowOneAnother)
{
    // The lengths give a = 000, b = 001, ab = 01 and the end marker 1. A book without an id
    // reports 0.
    const CompressCanHuff codec = load({3, {{L"ab", 2}, {L"a", 3}, {L"b", 3}, {L"", 1}}, std::nullopt});
    EXPECT_EQ(codec.magicUniqId(), 0u);
    // ab is the one 2-bit symbol 01, then the end marker: 011.
    const auto [single, singleBits] = encoded(codec, {L"ab"});
    EXPECT_EQ(singleBits, 3u);
    EXPECT_EQ(single, "\x60");

    // "abba" becomes ab, b, a and the marker, 2 + 3 + 3 + 1 = 9 bits; the empty text takes 1 bit
    // and "bab" 3 + 2 + 1 = 6, together 16. The odd lengths make the later texts start in the
    // middle of a byte.
    const std::vector<std::wstring> texts = {L"abba", L"", L"bab"};
    const auto [bytes, bits] = encoded(codec, texts);
    EXPECT_EQ(decoded(codec, bytes, texts.size()), texts);

    // Decoding straight from the word form that encoding leaves.
    PackedData words;
    std::uint32_t position = 0;
    for (const std::wstring& text : texts)
        codec.encode(words, text, position);
    // A separate read position has to end exactly where writing ended; otherwise a further text in
    // the buffer would be read from the wrong bit.
    std::uint32_t read = 0;
    for (const std::wstring& text : texts)
        EXPECT_EQ(codec.decode(words, read), text);
    EXPECT_EQ(read, position);
}

// Several short codes decode through one table look-up as long as their characters fit it;
// longer symbols, characters beyond U+FFFF and texts longer than any piece still come out whole.
TEST_F(CodeBookTest, ShortCodesDecodeTogetherAndLongSymbolsAlone)
{
    // The lengths fill the code space exactly: 2/4 + 4/8 = 1. No bit pattern is left without a
    // symbol.
    const CompressCanHuff codec = load(
        {3, {{L"a", 2}, {L"b", 2}, {L"Saint ", 3}, {L"\U0001D11E", 3}, {L"xy", 3}, {L"", 3}}, std::nullopt});
    // Each round takes 2 + 2 + 3 + 3 + 3 = 13 bits, so the text fills 1560 bits plus 3 for the
    // marker and crosses many word borders.
    std::wstring longText;
    for (int i = 0; i < 120; ++i)
        longText += L"abxySaint \U0001D11E";
    const std::vector<std::wstring> texts = {L"ab", L"aSaint b", L"\U0001D11Ea", L"xyxyab", L"", longText, L"bbbbbbbb"};
    const auto [bytes, bits] = encoded(codec, texts);
    EXPECT_EQ(decoded(codec, bytes, texts.size()), texts);
}

TEST_F(CodeBookTest, DamagedCodeBooksAreRefused)
{
    std::string good = codeBookBytes(exampleBook());
    // Works on a copy, so each row damages one byte of an otherwise good file. Offset 4 holds the
    // longest code length and offset 5 the total number of symbols, which is 4 in the good book.
    const auto patched = [&](std::size_t offset, std::uint8_t value) {
        std::string bytes = good;
        bytes[offset] = static_cast<char>(value);
        return bytes;
    };
    CodeBook twoMarkers = exampleBook();
    twoMarkers.symbols.push_back({L"", 3});
    // Four 2-bit codes already use up the whole code space; the 1-bit marker brings the sum to 4/4
    // + 1/2 = 3/2.
    CodeBook oversubscribed = {2, {{L"a", 2}, {L"b", 2}, {L"c", 2}, {L"d", 2}, {L"", 1}}, 1};
    // One character above the limit of 255; the longest permitted symbol is loaded further down.
    CodeBook tooLong = {2, {{std::wstring(256, L'x'), 1}, {L"", 1}}, 1};

    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } rows[] = {
        {"magic", patched(0, 0x00), "CompressCanHuff::init version not supported"},
        {"L = 33", patched(4, 33), "CompressCanHuff::init codetype bit length exceeded! (33>32)"},
        {"L = 32", patched(4, 32), "CompressCanHuff::init codetype bit length exceeded! (32>31)"},
        {"L = 0", patched(4, 0), "CompressCanHuff::init codetype bit length is zero"},
        {"total above the counts", patched(5, 5),
         "CompressCanHuff::init _total_symbols checksum does not match with number of read symbols"},
        {"two end markers", codeBookBytes(twoMarkers), "CompressCanHuff::init <separator/> tag twice in codebook"},
        {"more codes than bits", codeBookBytes(oversubscribed),
         "CompressCanHuff::init code lengths exceed the code space"},
        {"a symbol of 256 characters", codeBookBytes(tooLong),
         "CompressCanHuff::init symbol longer than 255 characters"},
        {"cut inside the symbols", good.substr(0, good.size() - 3), "CompressCanHuff::init cannot read symbols"},
        {"cut inside the header", good.substr(0, 40), "CompressCanHuff::init cannot read header"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_THAT(loadFailure(row.bytes), HasSubstr(row.message));
    }
    EXPECT_THAT(tie_test::thrownMessage([&] { CompressCanHuff().init(m_files.path("missing.tcb"), true); }),
                HasSubstr("cannot open file"));

    // Decoding needs no end marker check, and a 255-character symbol is still a symbol.
    EXPECT_EQ(loadFailure(codeBookBytes(twoMarkers), true), "");
    // Both codes are a single bit, so the 510 characters travel as symbol, symbol, marker: three
    // bits in all. The decoder has to put together a text far longer than one symbol.
    const std::wstring longest(255, L'y');
    const CompressCanHuff codec = load({1, {{longest, 1}, {L"", 1}}, 1});
    EXPECT_EQ(decoded(codec, encoded(codec, {longest + longest}).first, 1)[0], longest + longest);
}

TEST_F(CodeBookTest, DamagedBitStreamsAreRefusedAtTheBufferEnd)
{
    // Only the codes 00 and 01 exist: a stream starting with 1 matches nothing.
    const CompressCanHuff incomplete = load({2, {{L"a", 2}, {L"", 2}}, 1});
    EXPECT_THAT(tie_test::thrownMessage([&] { decoded(incomplete, "\xC0", 1); }),
                HasSubstr("CompressCanHuff::decode bits at position 0 match no code"));

    // Sixteen zero bytes are 128 bits: 42 codes of three bits and two bits left over. Without a 1
    // there is no end marker, so only the buffer's size can stop the loop.
    const CompressCanHuff codec = load(exampleBook());
    // Zero bits are a stream of a's that never ends: it stops at the end of the buffer.
    EXPECT_THAT(tie_test::thrownMessage([&] { decoded(codec, std::string(16, '\0'), 1); }),
                HasSubstr("CompressCanHuff::decode bit stream ends before the end marker"));
    PackedData empty;
    std::uint32_t position = 0;
    EXPECT_THAT(tie_test::thrownMessage([&] { codec.decode(empty, position); }), HasSubstr("ends before"));
    EXPECT_THAT(tie_test::thrownMessage([&] { CompressCanHuff().decode(empty, position); }), HasSubstr("ends before"));
    // A codec that was never given a book must fail as well: on an empty buffer it reports the end
    // of the stream, on real bits that no code matches.
    PackedData zeros(std::vector<std::uint8_t>(8, 0));
    EXPECT_THAT(tie_test::thrownMessage([&] { CompressCanHuff().decode(zeros, position); }), HasSubstr("no code"));

    // Cut short anywhere, a stream decodes or fails alike from its words and from its bytes.
    const std::vector<std::wstring> texts = {L"abcabc", L"cab", L"bbbbbbbbbbbbbbbbbbbba"};
    const std::string whole = encoded(codec, texts).first;
    // Runs from the empty stream up to and including the whole one. The returned message is
    // dropped because decoded() itself checks that both ways agree.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        tie_test::thrownMessage([&] { decoded(codec, whole.substr(0, cut), texts.size()); });
    }
}

TEST_F(CodeBookTest, UnseenCharactersAreSkippedCountedAndLogged)
{
    const CompressCanHuff codec = load(exampleBook());
    // Has to exist before encode is called, since the warnings are written during that call.
    LogCapture log;
    PackedData buffer;
    std::uint32_t bits = 0;
    // The return value counts the skipped characters. The others are still encoded, so a, b and c
    // come back in order.
    EXPECT_EQ(codec.encode(buffer, L"axbzc", bits), 2u);
    EXPECT_THAT(log.text(), HasSubstr("WRN "));
    EXPECT_THAT(log.text(), HasSubstr("unseen symbol 'x' in input='axbzc', skipped."));
    EXPECT_THAT(log.text(), HasSubstr("unseen symbol 'z' in input='axbzc', skipped."));
    std::uint32_t read = 0;
    EXPECT_EQ(codec.decode(buffer, read), L"abc");
}

TEST_F(CodeBookTest, RealPlaceNamesSurviveARoundTrip)
{
    ORBISK_REQUIRE_SHARED_DATA(cities, "csv/germany-cities.csv");
    std::ifstream in(cities);
    std::vector<std::wstring> names;
    std::string line;
    // Reads the heading line and drops it, so that it does not become a name.
    std::getline(in, line);
    // The name is the last tab-separated field. On a line without a tab, rfind gives npos, and
    // adding 1 wraps to 0, so the whole line is taken.
    while (std::getline(in, line))
        names.push_back(velm::unicode::fromUtf8(line.substr(line.rfind('\t') + 1)));
    // Guards against a short or empty file, with which the round trip would prove little.
    ASSERT_GT(names.size(), 50u);
    const CodeBook book = orbisk::test::tie::codeBookFor(names, 12, 40);
    const CompressCanHuff codec = load(book);
    const std::string stream = encoded(codec, names).first;
    // A round trip alone would miss an error that encoder and decoder share; comparing the bytes
    // with a second encoder shows it.
    EXPECT_EQ(stream, orbisk::test::tie::encodedTexts(book, names)) << "the generator's own encoder agrees";
    EXPECT_EQ(decoded(codec, stream, names.size()), names);
}

TEST(NullCodec, StoresUtf16UnitsPaddedToWords)
{
    const CompressNull codec;
    // Two bytes per UTF-16 unit plus two for the closing zero, rounded up to four: "ab" needs 6
    // and takes 8, the empty text needs 2 and takes 4. The character beyond U+FFFF is a surrogate
    // pair, 4 + 2 = 6, and also takes 8.
    const struct {
        std::wstring text;
        std::size_t bytes;
    } rows[] = {{L"abc", 8}, {L"ab", 8}, {L"", 4}, {L"\U0001D11E", 8}};
    for (const auto& row : rows) {
        PackedData buffer;
        std::uint32_t bits = 0;
        EXPECT_EQ(codec.encode(buffer, row.text, bits), 0u);
        EXPECT_EQ(buffer.size(), row.bytes);
        EXPECT_EQ(bits, 8 * row.bytes);
        std::uint32_t read = 0;
        EXPECT_EQ(codec.decode(buffer, read), row.text);
        // Reading has to step over the padding too, or the next text would start inside it.
        EXPECT_EQ(read, bits);
    }
    PackedData buffer;
    std::uint32_t bits = 0;
    codec.encode(buffer, L"abc", bits);
    // The length is given because the literal contains zeros, at which the usual constructor would
    // stop. Units are stored low byte first.
    EXPECT_EQ(std::string(buffer.bytes().begin(), buffer.bytes().end()), std::string("a\0b\0c\0\0\0", 8));
    codec.encode(buffer, L"Zürich", bits);
    std::uint32_t read = 0;
    EXPECT_EQ(codec.decode(buffer, read), L"abc");
    EXPECT_EQ(codec.decode(buffer, read), L"Zürich");
    EXPECT_EQ(codec.magicUniqId(), 0u);
}

TEST(NullCodec, ZeroCharactersAreSkippedAndUnendedStringsRefused)
{
    const CompressNull codec;
    PackedData buffer;
    std::uint32_t bits = 0;
    // The explicit length keeps the zero inside the text. A zero unit ends a stored string, so it
    // cannot be stored itself; it is left out and counted.
    EXPECT_EQ(codec.encode(buffer, std::wstring(L"a\0b", 3), bits), 1u);
    std::uint32_t read = 0;
    EXPECT_EQ(codec.decode(buffer, read), L"ab");

    // Two units without a closing zero: the search for the end must stop at the buffer's size.
    PackedData unended(std::vector<std::uint8_t>{'a', 0, 'b', 0});
    read = 0;
    EXPECT_THAT(tie_test::thrownMessage([&] { codec.decode(unended, read); }),
                HasSubstr("CompressNull::decode string runs past the end of the buffer"));
}
