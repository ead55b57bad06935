/*
 * Checks the text conversions: wide strings to and from UTF-8 and UTF-16, the code page functions,
 * fixed UTF-16 buffers, splitting at delimiters and letter case. Most tests compare exact bytes or
 * units, since a round trip alone would hide an error made in both directions. Broken input is
 * expected to give a replacement or to pass through, not to fail.
 */
#include "common/text_case.h"
#include "common/tokenizer.h"
#include "common/transcoder.h"
#include "common/unicode.h"

#include <gtest/gtest.h>

namespace unicode = velm::unicode;

TEST(Unicode, Utf8RoundTripIncludingCharactersBeyondTheBmp)
{
    const std::wstring text = L"Praha Ž € \U0001F697";
    const std::string utf8 = unicode::toUtf8(text);
    EXPECT_EQ(utf8, "Praha \xC5\xBD \xE2\x82\xAC \xF0\x9F\x9A\x97");
    EXPECT_EQ(unicode::fromUtf8(utf8), text);
}

TEST(Unicode, InvalidUtf8BecomesReplacementCharacters)
{
    // The literal is split because "b" is a hex digit and would otherwise become part of the
    // escape.
    EXPECT_EQ(unicode::fromUtf8("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(unicode::fromUtf8("\xC3"), L"\uFFFD");            // truncated sequence
    EXPECT_EQ(unicode::fromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");  // overlong form
    // Three bytes give one replacement character here, whereas each byte of the overlong form
    // gives its own.
    EXPECT_EQ(unicode::fromUtf8("\xED\xA0\x80"), L"\uFFFD");  // encoded surrogate
}

TEST(Unicode, Utf16LittleEndianWithSurrogatePairs)
{
    const std::wstring text = L"A\U0001F697";
    const std::string bytes = unicode::toUtf16LEBytes(text);
    // The length is given because the text holds a zero byte. U+1F697 is the pair D83D DE97, each
    // unit stored low byte first.
    EXPECT_EQ(bytes, std::string("A\0\x3D\xD8\x97\xDE", 6));
    // The second argument counts 16-bit units, not bytes: 6 / 2 = 3.
    EXPECT_EQ(unicode::fromUtf16LEBytes(bytes.data(), bytes.size() / 2), text);
    // A lone surrogate stored on disk survives the round trip.
    const std::u16string lone = {u'x', static_cast<char16_t>(0xD800)};
    EXPECT_EQ(unicode::toUtf16(unicode::fromUtf16(lone)), lone);
}

TEST(Transcoder, CodePageIsUtf8)
{
    EXPECT_EQ(velm::Transcoder::unicode("Br\xC3\xBCnn"), L"Brünn");
    EXPECT_EQ(velm::Transcoder::codepage(L"Brünn"), "Br\xC3\xBCnn");
    EXPECT_EQ(velm::Transcoder::codepage(std::wstring(1, static_cast<wchar_t>(0xDC00))), "?");
}

TEST(WFormater, Utf16Buffers)
{
    unsigned short buffer[6];
    velm::WFormater::wstringToUtf16(L"ab", buffer, 6);
    EXPECT_EQ(velm::WFormater::utf16ToWstring(buffer), L"ab");
    EXPECT_EQ(buffer[2], 0);
    // The array starts uninitialised, so this zero shows that the last unit is written too, not
    // just the one that ends the text.
    EXPECT_EQ(buffer[5], 0);

    // A text that fills all n units gets no terminating zero.
    unsigned short exact[4] = {9, 9, 9, 9};
    velm::WFormater::wstringToUtf16(L"abc", exact, 3);
    EXPECT_EQ(exact[2], 'c');
    EXPECT_EQ(exact[3], 9);

    // A pair is never split at the end of the buffer.
    unsigned short pair[3] = {9, 9, 9};
    // After "ab" one unit is left and the character needs two, so it is dropped and the unit
    // becomes zero.
    velm::WFormater::wstringToUtf16(L"ab\U0001F697", pair, 3);
    EXPECT_EQ(pair[2], 0);

    unsigned short surrogates[] = {'x', 0xD83D, 0xDE97, 0};
    EXPECT_EQ(velm::WFormater::utf16ToWstring(surrogates), L"x\U0001F697");
}

TEST(Tokenizer, EmptyTokensOnlyWhenAsked)
{
    const velm::Tokenizer plain(",a,,b,", ",", false);
    EXPECT_EQ(std::vector<std::string>(plain), (std::vector<std::string>{"a", "b"}));
    const velm::Tokenizer keep(",a,,b,", ",", true);
    EXPECT_EQ(std::vector<std::string>(keep), (std::vector<std::string>{"", "a", "", "b", ""}));
    EXPECT_TRUE(velm::Tokenizer("", ",", false).empty());
    EXPECT_TRUE(velm::Tokenizer(",,,", ",", false).empty());
    // When empty tokens are kept, n delimiters give n + 1 tokens, so an empty text still gives
    // one.
    EXPECT_EQ(velm::Tokenizer("", ",", true).size(), 1u);
    // Every character of the delimiter text separates by itself; it is not matched as a whole.
    const velm::WTokenizer wide(L" a b;c ", L" ;", false);
    EXPECT_EQ(std::vector<std::wstring>(wide), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST(Case, UpperAndLowerOfUtf8Letters)
{
    // The second byte drops by 1 for three of the accented letters but by 0x20 for the last, so
    // changing case needs the decoded character.
    EXPECT_EQ(velm::Case::toUpper(std::string("\xC5\xBE" "lu\xC5\xA5ou\xC4\x8Dk\xC3\xBD")),
              "\xC5\xBD" "LU\xC5\xA4OU\xC4\x8CK\xC3\x9D");
    EXPECT_EQ(velm::Case::toLower(std::string("ABC")), "abc");
    std::string inPlace = "abc";
    // A named string is changed in place, while the calls above take a temporary and use the
    // returned text.
    velm::Case::toUpper(inPlace);
    EXPECT_EQ(inPlace, "ABC");
}
