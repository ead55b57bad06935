/*
 * Follows a document through its life: made by the factory, read or created, saved and cleaned,
 * mostly against real files in a temporary folder. Loading goes through init and building through
 * create, and create refuses a document that an earlier init has touched until clean empties it. A
 * save without a path writes to the stored name, while a save with one makes that path the stored
 * name first. Failures come out as exceptions whose exact message is compared through thrown().
 */
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "tests/beacon/beacon_test_support.h"
#include "tests/common/disk_faults.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using beacon::Doc;
using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

namespace {

TEST(Doc, FactoryMakesXmlDocumentsOnly)
{
    std::unique_ptr<Doc> doc(Doc::createDoc(beacon::XmlDocument));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->implementation().isNull());
    EXPECT_EQ(doc->name(), L"");
    // A type the factory has no document for gives a null pointer and no exception.
    EXPECT_EQ(Doc::createDoc(static_cast<beacon::DocumentType>(2)), nullptr);
}

TEST(Doc, ReadsCreatesAndCleans)
{
    TempDir dir;
    const std::wstring missing = wide(dir / "missing.xml");
    LogCapture log;
    Doc doc;
    EXPECT_EQ(thrown([&] { doc.init(missing.c_str()); }),
              "Velmora exception: Can't parse file '" + (dir / "missing.xml").string() + "'");
    EXPECT_NE(log.text().find("Exception thrown: beacon/src/doc.cpp("), std::string::npos) << log.text();
    EXPECT_EQ(doc.name(), missing);
    // The failed init has already stored its path as the name, and create() now refuses although
    // nothing was parsed. The init() of another file below goes ahead without a clean().
    EXPECT_EQ(thrown([&] { doc.create(L"settings"); }), "Velmora exception: Doc already inited.");

    writeFile(dir / "settings.xml", "<?xml version=\"1.0\"?><sfs><APP/></sfs>");
    // What a save killed midway left beside the document goes when it is opened.
    writeFile(dir / "settings_xml-k1ll3d.tmp", "<?xml");
    doc.init(wide(dir / "settings.xml").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir / "settings_xml-k1ll3d.tmp"));
    // The implementation is the node above the root element, so its name is xml and not sfs.
    EXPECT_STREQ(doc.implementation().name(), L"xml");
    EXPECT_EQ(doc.name(), wide(dir / "settings.xml"));

    doc.clean();
    EXPECT_TRUE(doc.implementation().isNull());
    EXPECT_EQ(doc.name(), L"");
    doc.create(L"settings");
    EXPECT_EQ(doc.implementation().toText(), L"<?xml version=\"1.0\" encoding=\"utf-8\"?><settings/>");
}

TEST(Doc, FileWithoutDeclarationIsReadFromItsRootAndWrittenBackAsItWas)
{
    // Hand-written descriptions often lack the declaration; paths from the root must still reach
    // them, and a save must not add anything to the file.
    TempDir dir;
    const std::string text = "<atlas>\n  <data_path>maps/</data_path>\n</atlas>";
    writeFile(dir / "atlas.xml", text);
    Doc doc;
    doc.init(wide(dir / "atlas.xml").c_str());
    // Paths leave out the root element's name: the value is at /data_path, not /atlas/data_path.
    const beacon::ROperator root(&doc, L"/");
    EXPECT_TRUE(root.isValid());
    EXPECT_EQ(beacon::ROperator(&doc, L"/data_path").read(std::nothrow), L"maps/");
    EXPECT_EQ(root.read(L"/data_path"), L"maps/");
    doc.save();
    // The text comes back byte for byte, line breaks included, behind the three bytes of the UTF-8
    // byte order mark that a save puts in front.
    EXPECT_EQ(readFile(dir / "atlas.xml"), "\xEF\xBB\xBF" + text);
}

TEST(Doc, SavesToTheStoredOrGivenPath)
{
    TempDir dir;
    Doc doc;
    doc.save(); // no tree: nothing to do
    doc.save(wide(dir / "none.xml").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir / "none.xml"));

    doc.create(L"settings");
    // A tree without a stored name makes save() throw, while the null path on the next line is
    // passed over without an exception.
    EXPECT_EQ(thrown([&] { doc.save(); }), "Velmora exception: Can't save file ''.");
    doc.save(nullptr);
    const std::wstring path = wide(dir / "settings.xml");
    doc.save(path.c_str());
    EXPECT_EQ(doc.name(), path);
    EXPECT_EQ(readFile(dir / "settings.xml"), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><settings/>");
}

TEST(Doc, APrivateDocumentIsSavedForItsOwnerAlone)
{
    TempDir dir;
    // The mask is fixed so that the modes do not depend on who runs the test: an ordinary 0666
    // file would come out as 0644, never as the 0600 expected below.
    const mode_t oldMask = ::umask(022);
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat st {};
        // A file that cannot be examined gives 0777, which none of the checks expects, so a
        // missing file fails them.
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0777u;
    };
    Doc secret;
    secret.setPrivate(true);
    secret.create(L"settings");
    secret.save(wide(dir / "new.xml").c_str());
    EXPECT_EQ(modeOf(dir / "new.xml"), 0600u);

    // A file saved before with wider permissions is tightened; other documents keep the file's.
    writeFile(dir / "old.xml", "<settings/>");
    std::filesystem::permissions(dir / "old.xml", std::filesystem::perms(0644));
    writeFile(dir / "plain.xml", "<settings/>");
    // 0640 is neither the mask's 0644 nor the private 0600, so finding it after the save shows
    // that the mode came from the existing file.
    std::filesystem::permissions(dir / "plain.xml", std::filesystem::perms(0640));
    secret.save(wide(dir / "old.xml").c_str());
    EXPECT_EQ(modeOf(dir / "old.xml"), 0600u);
    Doc plain;
    plain.create(L"settings");
    plain.save(wide(dir / "plain.xml").c_str());
    EXPECT_EQ(modeOf(dir / "plain.xml"), 0640u);
    ::umask(oldMask);
}

TEST(Doc, FailedSavesThrowAndKeepTheOldFile)
{
    TempDir dir;
    const std::wstring path = wide(dir / "settings.xml");
    writeFile(dir / "settings.xml", "<?xml version=\"1.0\"?><sfs/>");
    Doc doc;
    doc.init(path.c_str());
    // The faults begin only after the file is written and read, so the setup succeeds and just the
    // saves fail.
    DiskFaults disk(dir.path().string());
    disk.writeBudget = 0;
    EXPECT_EQ(thrown([&] { doc.save(); }),
              "Velmora exception: Can't save file '" + (dir / "settings.xml").string() + "'.");
    const std::wstring other = wide(dir / "other.xml");
    EXPECT_EQ(thrown([&] { doc.save(other.c_str()); }), "Velmora exception: Can't save file.");
    // The name changes even though the save failed, so a later save() without a path would go to
    // other.xml.
    EXPECT_EQ(doc.name(), other);
    EXPECT_EQ(readFile(dir / "settings.xml"), "<?xml version=\"1.0\"?><sfs/>");
    EXPECT_FALSE(std::filesystem::exists(dir / "other.xml"));
    EXPECT_EQ(doc.implementation().toText(), L"<?xml version=\"1.0\"?><sfs/>");
}

} // namespace
