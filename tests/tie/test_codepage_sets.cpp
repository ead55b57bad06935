// The narrow code-page sets, byte by byte, against the machine's own converter: each byte is the
// character the published mapping of its code page gives, folded by the wide table; bytes that
// the code page leaves undefined fold to a space. A short list of bytes keys differently on
// purpose, and stored keys depend on them.

#include "tie_base/codepage_set.h"
#include "tie_base/collate.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <map>
#include <string>

using namespace tie;

namespace {

// One row per narrow set: its number for codepageSet, the converter's name for the same code page,
// and the bytes whose key is not the one the wide table gives for their character.
struct CodePage {
    std::size_t set;
    const char* iconvName;
    std::map<unsigned, std::string> byteKeys;
};

// An entry replaces the expected key of a single byte: in set 0 the byte 0xD7 must give ".".
// Entries that equal the wide key fail the test, so a byte belongs here only while it really
// differs. Changing a key here means that keys already stored no longer match.
const CodePage kCodePages[] = {
    {0, "ISO-8859-1", {{0xD7, "."}, {0xEB, "IE"}, {0xFF, "YE"}}},
    {1, "ISO-8859-2", {{0xB3, " "}, {0xD0, "D"}, {0xE5, "L"}}},
    {2, "CP1250", {{0x89, "O"}, {0xAC, "N"}, {0xB5, "U"}, {0xBC, " "}, {0xD0, "D"}, {0xE5, "L"}, {0xFF, " S"}}},
    {3, "ISO-8859-7", {{0xB9, "H"}, {0xBE, "Y"}}},
    {4, "ISO-8859-5", {{0xCA, "\""}}},
    {5,
     "ISO-8859-9",
     {{0xCF, "I"},
      {0xEF, "I"},
      {0xD8, "OO"},
      {0xF8, "OO"},
      {0xDD, "Y"},
      {0xFD, "Y"},
      {0xDE, " "},
      {0xFE, " "},
      {0xFF, "YE"}}},
    {6, "ISO-8859-4", {{0xD0, "D"}, {0xF8, "G"}}},
    {7, "ISO-8859-6", {{0xEA, " E"}}},
    {8, "ISO-8859-13", {}},
    {9, "ISO-8859-11", {{0xC7, "W"}, {0xE1, "AE"}}},
    {10, "ISO-8859-3", {{0xB6, "H"}, {0xCF, "I"}, {0xEF, "I"}}},
};

// The character a byte stands for, or nothing when the code page leaves it undefined.
class Decoder {
public:
    // Naming the byte order gives plain four-byte characters without a byte-order mark in front. A
    // failed open is kept and reported by ok().
    explicit Decoder(const char* codePage) : m_handle(iconv_open("UTF-32LE", codePage)) {}
    ~Decoder()
    {
        if (ok())
            iconv_close(m_handle);
    }
    // The destructor closes the handle, so a copy would close it a second time.
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool ok() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    std::wstring decode(unsigned byte)
    {
        // Resets the conversion state, so that a byte that failed before cannot affect this one.
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(byte);
        // Room for two characters, although one is expected: exactly 4 bytes left over then means
        // exactly one character. Anything else, like an error, gives the empty string. For 0xB3 in
        // ISO-8859-2 the bytes are 42 01 00 00, put together as 0x42 | 0x01 << 8 = 0x142.
        unsigned char out[8] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof(out);
        if (iconv(m_handle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || outLeft != 4)
            return std::wstring();
        return std::wstring(1, static_cast<wchar_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24));
    }

private:
    iconv_t m_handle;
};

} // namespace

TEST(CodepageSets, EveryByteFoldsAsItsCharacterApartFromTheListedBytes)
{
    const Collate collation;
    // A code page the converter lacks leaves only that page unchecked.
    std::string unchecked;
    for (const CodePage& page : kCodePages) {
        Decoder decoder(page.iconvName);
        if (!decoder.ok()) {
            unchecked += std::string(" ") + page.iconvName;
            continue;
        }
        const _tagCodepageSet* set = codepageSet(page.set);
        // The counter is wider than a byte; an 8-bit one would wrap at 255 and never end the loop.
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::wstring character = decoder.decode(byte);
            // The expected key takes the long way round, from byte to character to the wide table,
            // while the tested key below comes directly from the narrow set.
            std::string expected = character.empty() ? " " : collation.getSortKey(character).dump();
            if (const auto listed = page.byteKeys.find(byte); listed != page.byteKeys.end()) {
                // Compared before the replacement, while expected still holds the wide table's
                // key; this finds entries that are no longer needed.
                EXPECT_NE(expected, listed->second)
                    << "listed needlessly: " << page.iconvName << " 0x" << std::hex << byte;
                expected = listed->second;
            }
            const std::string folded = collation.getSortKey(std::string(1, static_cast<char>(byte)), set).dump();
            EXPECT_EQ(folded, expected) << page.iconvName << " byte 0x" << std::hex << byte;
        }
    }
    // Skipping waits until all pages have been visited, so those the converter knows are checked
    // in any case.
    if (!unchecked.empty())
        GTEST_SKIP() << "no converter for" << unchecked;
}

TEST(CodepageSets, NamesSelectSetsExactly)
{
    // Each name is known in one all-lower and one all-upper spelling. Mixed case, a trailing space
    // or an unknown name gives 0, which is also the index of Latin 1, so the result does not tell
    // whether a name was recognised.
    const struct {
        const char* name;
        std::size_t set;
    } cases[] = {
        {"iso_latin1", 0},
        {"ISO_LATIN1", 0},
        {"iso-8859-1", 0},
        {"ISO-8859-1", 0},
        {"iso_latin2", 1},
        {"ISO_LATIN2", 1},
        {"iso-8859-2", 1},
        {"ISO-8859-2", 1},
        {"CP1250", 2},
        {"cp1250", 2},
        {"iso-8859-7", 3},
        {"ISO-8859-7", 3},
        {"iso-8859-5", 4},
        {"ISO-8859-5", 4},
        {"iso-8859-9", 5},
        {"ISO-8859-9", 5},
        {"iso-8859-4", 6},
        {"ISO-8859-4", 6},
        {"iso-8859-6", 7},
        {"ISO-8859-6", 7},
        {"iso-8859-13", 8},
        {"ISO-8859-13", 8},
        {"iso-8859-11", 9},
        {"ISO-8859-11", 9},
        {"iso-8859-3", 10},
        {"ISO-8859-3", 10},
        {"Cp1250", 0},
        {"ISO-8859-2 ", 0},
        {"", 0},
        {"UTF-8", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codepageIndex(c.name), c.set) << '"' << c.name << '"';
    // The count is the first number past the last set; it falls back to set 0 instead of reading
    // beyond the table.
    EXPECT_EQ(codepageSet(kCodepageSetCount), codepageSet(0));
    EXPECT_NE(codepageSet(1), codepageSet(0));
}
