// What the program says about a damaged file it needs to start.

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
    };
    for (const auto& row : rows) {
        const std::filesystem::path path = dir / row.name;
        if (!row.bytes.empty() || std::string(row.name) == "empty.xml")
            writeFile(path, row.bytes);
        const tavila::DocumentCheck check = tavila::checkDocument(path.wstring());
        EXPECT_EQ(check.words().toStdString(), row.words) << row.name;
        EXPECT_EQ(check.ok(), *row.words == '\0') << row.name;
    }
    EXPECT_EQ(tavila::nativePath(L"/home/a\\Rovenna8.0\\sfs_settings.xml"),
              QStringLiteral("/home/a/Rovenna8.0/sfs_settings.xml"));
}

} // namespace
