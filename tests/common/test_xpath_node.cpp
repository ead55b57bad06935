/*
 * Loads XML text through XPathNode, then checks what path queries, edits and saves give back; a
 * last test covers table-driven number and name conversion. Most document tests write bytes to a
 * temporary file, open it with FromFile and compare strings, names or the saved bytes. Failure
 * shows in two places: an uninitialized node, an empty selection or a false result, and a message
 * in the log. A LogCapture therefore has to exist before the failing call whose message is
 * searched for.
 */
#include "common/tuple.h"
#include "common/unicode.h"
#include "common/xpath_node.h"
#include "tests/common/disk_faults.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using beacon::XPathNode;
using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

namespace {

// The three bytes of the UTF-8 byte-order mark. Saved files are expected to start with it even if
// the input did not.
const std::string kBom = "\xEF\xBB\xBF";

// A settings document as people write them: declaration, document type, comments, indentation,
// a CDATA section, CR LF line ends in one place and text beyond the BMP.
const std::string kSettings =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!DOCTYPE sfs SYSTEM \"sfs.dtd\">\n"
    "<!-- user settings -->\n"
    "<sfs>\n"
    "\t<APP>\n"
    "\t\t<!-- shown at start -->\n"
    "\t\t<openmapatstartup>1</openmapatstartup>\n"
    "\t\t<language>cs</language>\n"
    "\t\t<title>Mapa \xC4\x8C" "esko \xF0\x9F\x97\xBA</title>\r\n"
    "\t\t<style><![CDATA[QWidget { color: <red> }]]></style>\n"
    "\t\t<opened_sheets/>\n"
    "\t</APP>\n"
    "\t<MPV zoom=\"12\" mode=\"fast &amp; rough\">\n"
    "\t\t<gotodialog>\n"
    "\t\t\t<system>WGS84</system>\n"
    "\t\t</gotodialog>\n"
    "\t</MPV>\n"
    "</sfs>\n";

// XPathNode takes wide file names, so the narrow path is decoded as UTF-8 first.
std::wstring wide(const std::filesystem::path& path) { return velm::unicode::fromUtf8(path.string()); }

// Turns a selection into comparable names. The null test comes first because an empty node has no
// name either, and the two markers keep a selection holding one empty node distinct from an empty
// selection.
std::vector<std::wstring> names(const std::vector<XPathNode>& nodes)
{
    std::vector<std::wstring> result;
    for (const XPathNode& node : nodes)
        result.push_back(node.isNull() ? L"(empty)" : node.name() ? node.name() : L"(nameless)");
    return result;
}

// A document read from a file that the call writes and removes again.
XPathNode parseDocument(const std::string& text)
{
    // The directory is gone once the call returns, so a caller can use the result only because the
    // document no longer needs its file.
    const TempDir dir;
    writeFile(dir / "doc.xml", text);
    return XPathNode(wide(dir / "doc.xml").c_str(), XPathNode::FromFile);
}

class XPathDocument : public testing::Test {
protected:
    XPathNode load(const std::string& bytes)
    {
        // Every load in a test overwrites the same doc.xml, so messages about different inputs all
        // carry that name.
        writeFile(m_dir / "doc.xml", bytes);
        return XPathNode(wide(m_dir / "doc.xml").c_str(), XPathNode::FromFile);
    }

    TempDir m_dir;
};

TEST_F(XPathDocument, IsWrittenBackByteForByte)
{
    const XPathNode document = load(kBom + kSettings);
    ASSERT_TRUE(document.initialized());
    // With a declaration present, the top node is the declaration itself and the root element is
    // its child.
    EXPECT_STREQ(document.name(), L"xml");
    ASSERT_TRUE(document.saveDocument(wide(m_dir / "saved.xml").c_str()));
    EXPECT_EQ(readFile(m_dir / "saved.xml"), kBom + kSettings);

    // Without a byte-order mark it reads the same and gains one.
    ASSERT_TRUE(load(kSettings).saveDocument(wide(m_dir / "saved.xml").c_str()));
    EXPECT_EQ(readFile(m_dir / "saved.xml"), kBom + kSettings);
}

// A document another program wrote: single-quoted declaration, tab indentation, text beyond
// ASCII and numeric references in attribute values. Saving it changes only the quotes of the
// declaration and the form of the references.
TEST_F(XPathDocument, RealDocumentKeepsItsLayout)
{
    ORBISK_REQUIRE_SHARED_DATA(osm, "osm/bautzen.osm");
    std::string expected = readFile(osm);
    const auto replace = [&expected](const std::string& from, const std::string& to) {
        // The search resumes behind the inserted text, so a replacement that contained the
        // searched text would not be found again and the loop ends.
        for (std::size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size()))
            expected.replace(at, from.size(), to);
    };
    replace("<?xml version='1.0' encoding='UTF-8'?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    replace("&#34;", "&quot;");

    const XPathNode document(wide(osm).c_str(), XPathNode::FromFile);
    ASSERT_TRUE(document.initialized());
    EXPECT_EQ(document.evaluate(L"/osm/node").size(), 781u);
    // Element names match without regard to case: the file's osm and way are found as OSM and WAY.
    EXPECT_EQ(document.evaluate(L"/OSM/WAY").size(), 97u);
    ASSERT_TRUE(document.saveDocument(wide(m_dir / "saved.osm").c_str()));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole documents.
    EXPECT_TRUE(readFile(m_dir / "saved.osm") == kBom + expected) << "the saved document differs";
}

TEST_F(XPathDocument, PathsStartAtTheTopFromAnyNode)
{
    const XPathNode document = load(kSettings);
    // at throws on an empty selection, so a path that finds nothing fails this test instead of
    // reading past the end.
    const XPathNode system = document.evaluate(L"/sfs/mpv/GOTODIALOG/system").at(0);
    EXPECT_EQ(system.value(), L"WGS84");
    EXPECT_EQ(names(system.evaluate(L"/sfs")), std::vector<std::wstring>{L"sfs"});
    EXPECT_EQ(names(document.evaluate(L"sfs")), std::vector<std::wstring>{L"sfs"});
    EXPECT_EQ(document.evaluate(L"/sfs/APP/title").at(0).value(), L"Mapa \u010Cesko \U0001F5FA");
    // Attributes are counted from zero: zoom is 0 and mode is 1. The value comes back with its
    // entity decoded.
    EXPECT_EQ(document.evaluate(L"sfs/MPV").at(0).getAttributeValue(1), std::wstring(L"fast & rough"));
}

TEST_F(XPathDocument, BadFilesGiveTheEmptyNodeAndSayWhy)
{
    LogCapture log;
    EXPECT_FALSE(load("<?xml version=\"1.0\"?>\n<sfs><APP>\n</sfs>").initialized());
    EXPECT_NE(log.text().find("error 1 at line 3, column 1"), std::string::npos) << log.text();
    // Counting from one, the bare ampersand is the seventh character, after the five of the start
    // tag and the R.
    EXPECT_FALSE(load("<sfs>R&D</sfs>").initialized());
    EXPECT_NE(log.text().find("error 12 at line 1, column 7"), std::string::npos) << log.text();
    EXPECT_FALSE(load("<?xml version=\"1.0\" encoding=\"windows-1250\"?><sfs/>").initialized());
    EXPECT_NE(log.text().find("declares an encoding other than UTF-8"), std::string::npos) << log.text();
    EXPECT_TRUE(load("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sfs/>").initialized());
    EXPECT_FALSE(load("").initialized());
    EXPECT_FALSE(XPathNode(wide(m_dir / "missing.xml").c_str(), XPathNode::FromFile).initialized());
    EXPECT_FALSE(XPathNode(L"", XPathNode::FromFile).initialized());
    // A file name is never read as a format.
    writeFile(m_dir / "%s%n%ls.xml", "<a>");
    EXPECT_FALSE(XPathNode(wide(m_dir / "%s%n%ls.xml").c_str(), XPathNode::FromFile).initialized());
    EXPECT_NE(log.text().find("%s%n%ls.xml' is not well formed"), std::string::npos) << log.text();
    // A document larger than the memory there is, brought about by a limit.
    const std::string large = "<sfs a=\"" + std::string(1u << 20, 'v') + "\"/>";
    // The limit is static and outlives this load, so it must be set back to 0 before the next one.
    // The text is 1,048,576 bytes of value plus 11 of markup, just over the limit; loading it
    // again afterwards shows that the limit alone was the cause.
    XMLNode::setParseMemoryLimit(1u << 20);
    EXPECT_FALSE(load(large).initialized());
    XMLNode::setParseMemoryLimit(0);
    EXPECT_NE(log.text().find("doc.xml' is too large to read"), std::string::npos) << log.text();
    EXPECT_TRUE(load(large).initialized());
}

// One path and the names it selects, in order. Repeated names count, so a node reached twice is
// listed twice.
struct PathCase {
    const wchar_t* path;
    std::vector<std::wstring> selected;
};

class XPathEvaluate : public testing::TestWithParam<PathCase> {};

TEST_P(XPathEvaluate, SelectsInDocumentOrder)
{
    // Parsed once and shared by the cases, which only read it. The loose texts t and u are there
    // to show that a star selects elements only.
    static const XPathNode top = parseDocument("<?xml version=\"1.0\"?>\n"
                                               "<r>t<a><b id=\"1\"/></a> <x/>u<A><b id=\"2\"/><c/></A><y/><z/></r>");
    // The document's nodes are reached from the root element below the declaration.
    const XPathNode root = top.evaluate(L"r").at(0);
    EXPECT_EQ(names(root.evaluate(GetParam().path)), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XPathEvaluate,
    testing::Values(PathCase{L"A/b", {L"b", L"b"}},
                    PathCase{L"*", {L"a", L"x", L"A", L"y", L"z"}},
                    PathCase{L"a", {L"a", L"A"}},
                    PathCase{L".", {L"r"}},
                    PathCase{L"./a/../y", {L"y", L"y"}},
                    PathCase{L"..", {L"xml"}},
                    PathCase{L"../..", {L"(empty)"}},
                    PathCase{L"../../x", {}},
                    PathCase{L"/", {L"xml"}},
                    PathCase{L"/r/a/b", {L"b", L"b"}},
                    PathCase{L"a//r/z", {L"z", L"z"}},
                    PathCase{L"y/", {L"y"}},
                    PathCase{L"*/b/../c", {L"c"}},
                    PathCase{L"@id", {}},
                    PathCase{L"a[1]", {}},
                    PathCase{L"", {}}));

TEST(XPathEvaluate, RunawayPathsSelectNothing)
{
    LogCapture log;
    std::string text = "<r>";
    for (int i = 0; i < 64; ++i)
        text += "<c/>";
    const XPathNode root = parseDocument(text + "</r>");
    // The first star gives 64 nodes, the step up gives r 64 times, the second star gives 4,096 and
    // the last step keeps that number.
    EXPECT_EQ(root.evaluate(L"*/../*/..").size(), 64u * 64u);
    // Each further star multiplies by 64, so five of them would reach 1,073,741,824 nodes. The
    // walk is given up and the result is empty, not cut short.
    EXPECT_TRUE(root.evaluate(L"*/../*/../*/../*/../*").empty());
    EXPECT_NE(log.text().find("XPath '*/../*/../*/../*/../*' walks too many nodes"), std::string::npos) << log.text();
    EXPECT_TRUE(XPathNode().evaluate(L"*").empty());
    EXPECT_TRUE(root.evaluate(static_cast<const wchar_t*>(nullptr)).empty());
}

TEST(XPathNodeEdit, SetValueReplacesASingleText)
{
    XPathNode top(L"settings", XPathNode::NewDocument);
    EXPECT_EQ(top.toText(), L"<?xml version=\"1.0\" encoding=\"utf-8\"?><settings/>");
    XPathNode key = top.evaluate(L"settings").at(0).addChild(L"key");
    key.setValue(L"1");
    key.setValue(L"2");
    EXPECT_EQ(key.value(), L"2");
    // The second value took the place of the first instead of adding a second text.
    EXPECT_EQ(key.textCount(), 1);

    XPathNode list = parseDocument("<list>\n  <item/>\n</list>");
    // The list already holds two texts, one on each side of item, so the new one is appended and
    // nothing is replaced. value still returns the first text, the line break and two spaces.
    list.setValue(L"tail");
    EXPECT_EQ(list.toText(), L"<list>\n  <item/>\ntail</list>");
    EXPECT_EQ(list.value(), L"\n  ");
    // An empty node answers value with an empty string but name with a null pointer, so callers
    // must test the name before using it.
    EXPECT_EQ(XPathNode().value(), L"");
    EXPECT_EQ(XPathNode().name(), nullptr);
}

TEST(XPathNodeEdit, RemoveEmptiesEveryHandle)
{
    // Without a declaration the root element is the top node, so the paths below start inside r.
    const XPathNode top = parseDocument("<r><a>1</a><b/></r>");
    XPathNode a = top.evaluate(L"a").at(0);
    const XPathNode other = top.evaluate(L"a").at(0);
    a.remove();
    EXPECT_FALSE(a.initialized());
    // Only the handle that remove was called on becomes uninitialized. Another handle to the same
    // element still reports initialized, and its null name is what shows that the element is gone.
    EXPECT_TRUE(other.initialized());
    EXPECT_EQ(other.name(), nullptr);
    EXPECT_EQ(other.value(), L"");
    EXPECT_EQ(top.toText(), L"<r><b/></r>");
}

TEST(XPathNodeSave, FailuresAreReportedAndKeepTheOldFile)
{
    TempDir dir;
    const std::wstring path = wide(dir / "settings.xml");
    const XPathNode document(L"settings", XPathNode::NewDocument);
    EXPECT_FALSE(XPathNode().saveDocument(path.c_str()));
    EXPECT_FALSE(document.saveDocument(L""));
    EXPECT_FALSE(document.saveDocument(nullptr));

    writeFile(dir / "settings.xml", "old");
    {
        // The first fault stops the write after ten bytes, the second fails the rename. Each lives
        // in its own block so that it has ended before the next save, and after both the old
        // content must be intact.
        DiskFaults disk(dir.path().string());
        disk.writeBudget = 10;
        EXPECT_FALSE(document.saveDocument(path.c_str()));
    }
    {
        DiskFaults disk(dir.path().string());
        disk.failRename = true;
        EXPECT_FALSE(document.saveDocument(path.c_str()));
    }
    EXPECT_EQ(readFile(dir / "settings.xml"), "old");
    EXPECT_TRUE(document.saveDocument(path.c_str()));
    EXPECT_EQ(readFile(dir / "settings.xml"), kBom + "<?xml version=\"1.0\" encoding=\"utf-8\"?><settings/>");
}

TEST(Tuple, ParsesAndPrintsByTable)
{
    // The first entry names the table and holds the number returned for unknown text, here 7; the
    // null name ends the table. Matching respects case, so Imperial gives 7 and not 1. Two names
    // share the number 2, and printing picks the later one, sea.
    static const velm::StrParseTuple kUnits[] = {
        {L"units", 7}, {L"metric", 0}, {L"imperial", 1}, {L"nautical", 2}, {L"sea", 2}, {nullptr, 0}};
    EXPECT_EQ(velm::Tuple::parseValue(kUnits, L"imperial"), 1u);
    EXPECT_EQ(velm::Tuple::parseValue(kUnits, L"Imperial"), 7u);
    EXPECT_EQ(velm::Tuple::parseValue(kUnits, L"units"), 7u);
    EXPECT_EQ(velm::Tuple::printValue(kUnits, 2), L"sea");

    LogCapture log;
    // No entry has the number 9, so the result is empty and a warning names the table by its first
    // entry.
    EXPECT_EQ(velm::Tuple::printValue(kUnits, 9), L"");
    EXPECT_NE(log.text().find("WRN"), std::string::npos);
    EXPECT_NE(log.text().find("Tuple::PrintValue - printing value from 'units' weren't successful"), std::string::npos);
}

} // namespace
