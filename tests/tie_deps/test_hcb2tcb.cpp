/*
 * Converts small XML code books to binary ones and checks the written bytes against an image built
 * by the test tools. The result is then loaded into CompressCanHuff, which has to give back the
 * texts it encoded. The second test feeds in documents that must be refused and checks both the
 * message and what is left in the folder.
 */
#include "tie_deps/hcb2tcb.h"

#include "tests/tools/tcb_writer.h"
#include "tie_deps_fixture.h"
#include "tie_driver/codebook/compress_can_huff.h"

#include <gtest/gtest.h>

using namespace tie_deps;
using namespace tie_deps_test;
using orbisk::test::TempDir;

namespace {

// A code book document: version, bits and the groups' inner XML.
std::string bookXml(const std::string& version, const std::string& bits, const std::vector<std::string>& groups)
{
    // A group's place in the list sets its code length: with bits 3 the first group gets 3-bit
    // codes, the second 2 and the third 1.
    std::string xml = "<huffman><version>" + version + "</version><bits>" + bits + "</bits>";
    for (const std::string& group : groups)
        xml += "<length>" + group + "</length>";
    return xml + "</huffman>";
}

// a and b get 3-bit codes, c a 2-bit code, the separator 1 bit.
const std::vector<std::string> kExampleGroups{"<sym>a</sym><sym>b</sym>", "<sym>c</sym>", "<separator/>"};

} // namespace

TEST(Hcb2Tcb, CodeBookFileCountsSymbolsByLengthAndDecodes)
{
    TempDir dir;
    const std::wstring tcb = (dir / "book.tcb").wstring();
    Hcb2Tcb::convert(writeXml(dir, "book.xml", bookXml("1", "3", kExampleGroups)), tcb);

    std::string written = orbisk::test::readFile(dir / "book.tcb");
    // The separator is the entry with the empty text. The image is built with identifier 0.
    const std::string expected = orbisk::test::tie::codeBookBytes({3, {{L"a", 3}, {L"b", 3}, {L"c", 2}, {L"", 1}}, 0u});
    // Stops here on a wrong size, before bytes 73 to 76 are indexed.
    ASSERT_EQ(written.size(), expected.size());
    // The identifier is a random number below 32768.
    const std::uint32_t id = static_cast<std::uint8_t>(written[73]) | static_cast<std::uint8_t>(written[74]) << 8 |
                             static_cast<std::uint8_t>(written[75]) << 16 |
                             static_cast<std::uint8_t>(written[76]) << 24;
    EXPECT_LT(id, 32768u);
    // The identifier differs from run to run, so it is zeroed before the comparison with the
    // image.
    written.replace(73, 4, std::string(4, '\0'));
    EXPECT_EQ(written, expected);

    tie_engine::CompressCanHuff codec;
    codec.init(tcb, false);
    EXPECT_EQ(codec.magicUniqId(), id);
    tie_engine::PackedData buffer;
    // All texts go into one buffer, so decoding starts at 0 and follows the same order, with read
    // carrying the position from text to text.
    std::uint32_t bits = 0;
    const std::vector<std::wstring> texts{L"cab", L"", L"bbc"};
    for (const std::wstring& t : texts)
        codec.encode(buffer, t, bits);
    std::uint32_t read = 0;
    for (const std::wstring& t : texts)
        EXPECT_EQ(codec.decode(buffer, read), t);

    // A nested "length" ends its group.
    Hcb2Tcb::convert(writeXml(dir, "nested.xml",
                              bookXml("1", "2", {"<sym>x</sym><length/><sym>lost</sym>", "<sym>y</sym><sym>z</sym>"})),
                     tcb);
    written = orbisk::test::readFile(dir / "book.tcb");
    // Maximum length 2, then the symbol count 3 as four bytes, low byte first: x, y and z, without
    // "lost".
    EXPECT_EQ(written.substr(4, 5), std::string("\x02\x03\0\0\0", 5));
    // Two-byte counts for lengths 0, 1 and 2: none, then y and z, then x. The explicit size keeps
    // the zero bytes in the string.
    EXPECT_EQ(written.substr(9, 6), std::string("\0\0\x02\0\x01\0", 6));
}

TEST(Hcb2Tcb, BadBooksAreRefusedAndLeaveNoFile)
{
    struct Case {
        std::string xml;
        std::string message;
    };
    // Two cases lie just past a limit: 32 bits against 31, and three groups against 2 bits, which
    // would leave length 0 for the last group.
    const Case cases[] = {
        {bookXml("2", "3", kExampleGroups), "Hcb2Tcb::convert version not supported file='%'"},
        {bookXml("1", "0", kExampleGroups), "Hcb2Tcb::convert cannot create with max. codelength == 0 file='%'"},
        {bookXml("1", "32", kExampleGroups), "Hcb2Tcb::convert max. codelength 32 exceeds 31 file='%'"},
        {bookXml("1", "2", kExampleGroups), "Hcb2Tcb::convert 3 code lengths exceed max. codelength 2 file='%'"},
        {"<huffman><version>1</version></huffman>", "Can't read."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::wstring xml = writeXml(dir, "book.xml", c.xml);
        std::string message = c.message;
        // "Can't read." has no placeholder and is compared as it stands.
        if (const std::size_t at = message.find('%'); at != std::string::npos)
            message.replace(at, 1, narrowText(xml));
        EXPECT_EQ(thrown([&] { Hcb2Tcb::convert(xml, (dir / "new.tcb").wstring()); }), message);
        EXPECT_FALSE(std::filesystem::exists(dir / "new.tcb")) << c.xml;

        // A file of that name stays as it was.
        orbisk::test::writeFile(dir / "old.tcb", "previous");
        thrown([&] { Hcb2Tcb::convert(xml, (dir / "old.tcb").wstring()); });
        EXPECT_EQ(orbisk::test::readFile(dir / "old.tcb"), "previous");
        // Just book.xml and old.tcb may remain; a temporary file of the conversion would make it
        // three.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "leftovers";
    }
}
