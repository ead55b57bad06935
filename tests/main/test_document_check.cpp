// What the program says about a damaged file it needs to start.

#include "common/xml_node.h"
#include "main/document_check.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orbisk::test;

namespace {

TEST(DocumentCheck, EachDamageIsNamedInWords)
{
    TempDir dir;
    const std::string settings = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>\n  <APP>\n"
                                 "    <language>en</language>\n    <unitsystem>metric</unitsystem>\n  </APP>\n"
                                 "</settings>\n";
    std::filesystem::create_directories(dir / "folder.xml");
    const struct {
        const char* name;
        std::string bytes; // none: the file is not made
        const char* words;
    } rows[] = {
        {"whole.xml", settings, ""},
        {"missing.xml", "", "is missing"},
        {"folder.xml", "", "cannot be read"},
        {"empty.xml", " \n", "is empty"},
        {"text.xml", "language=en\n", "is not an XML file"},
        {"random.xml", std::string("\x89\x01\xfe\x13garbage", 11), "is not an XML file"},
        {"cut.xml", settings.substr(0, settings.find("<unitsystem>") + 5), "is cut short"},
        {"damaged.xml", "<settings>\n<APP>\n<a></b>\n<c/>\n</APP>\n</settings>\n", "is damaged at line 3"},
        // On the last line, and on the only one, what ends before its end is cut short; the rest is
        // damage.
        {"cut_line.xml", "<settings><APP><language>en</lang", "is cut short"},
        {"damaged_line.xml", "<settings><APP x=\"1\" = /></settings>", "is damaged at line 1"},
        {"damaged_last.xml", "<settings>\n<APP/>\n</settings></APP>\n", "is damaged at line 3"},
    };
    for (const auto& row : rows) {
        const std::filesystem::path path = dir / row.name;
        if (!row.bytes.empty() || std::string(row.name) == "empty.xml")
            writeFile(path, row.bytes);
        const tavila::DocumentCheck check = tavila::checkDocument(path.wstring());
        EXPECT_EQ(check.words().toStdString(), row.words) << row.name;
        EXPECT_EQ(check.ok(), *row.words == '\0') << row.name;
    }
    // A file larger than the memory there is (brought about by a limit) says so.
    writeFile(dir / "large.xml", "<settings a=\"" + std::string(1u << 20, 'v') + "\"/>");
    XMLNode::setParseMemoryLimit(1u << 20);
    const tavila::DocumentCheck large = tavila::checkDocument((dir / "large.xml").wstring());
    XMLNode::setParseMemoryLimit(0);
    EXPECT_EQ(large.words().toStdString(), "is too large to read");
    EXPECT_TRUE(tavila::checkDocument((dir / "large.xml").wstring()).ok());
    // A file far larger than any the program writes is refused at once, unread (a sparse file).
    writeFile(dir / "huge.xml", "<settings a=\"");
    std::filesystem::resize_file(dir / "huge.xml", bss::kLargestDocument + 1);
    EXPECT_EQ(tavila::checkDocument((dir / "huge.xml").wstring()).words().toStdString(), "is too large to read");

    EXPECT_EQ(tavila::nativePath(L"/home/a\\Rovenna8.0\\sfs_settings.xml"),
              QStringLiteral("/home/a/Rovenna8.0/sfs_settings.xml"));
}

} // namespace
