// The "ttr" driver: which tables and index files it finds in folders and in the opened sheets of
// an atlas, under which names, and which code book each compressed column gets.

#include "query_fixture.h"
#include "throw_check.h"
#include "ttr_fixture.h"

#include "atlas/atlas_tree.h"
#include "common/data_version.h"
#include "common/filedriver/file_path.h"
#include "common/unicode.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/support/test_support.h"
#include "tie_driver/codebook/a_compress.h"
#include "tie_driver/ttr/relation_ttr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tie;
using namespace tie_test;
using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using tie_engine::driverTtr;

namespace {

// The tables below store the first and the last name, so a reader that mixed up codes could show
// "Praha", which is in the book but in no row.
const std::vector<std::wstring> kNames = {L"Brno", L"Praha", L"Zürich"};

// Gives each index as its full name and its bare file name, so expectations do not depend on the
// temporary folder. An unknown relation gives an empty list, the same as one without indexes.
std::vector<std::pair<std::string, std::string>> indexesOf(const driverTtr& driver, const std::string& relation)
{
    std::vector<std::pair<std::string, std::string>> found;
    const auto entry = driver.relationFiles().find(relation);
    if (entry == driver.relationFiles().end())
        return found;
    for (const driverTtr::_pathPair& index : entry->second.indexes)
        found.emplace_back(index.prefix,
                           velm::unicode::toUtf8(filedriver::FilePath(index.path).extractFileName(false)));
    return found;
}

// Writes a table "name" of one compressed column (code book "names") into the folder.
void writeNamesTable(const std::filesystem::path& folder, const std::string& name)
{
    // Must precede the table, whose column refers to the book by name. The writer is destroyed on
    // return, which leaves finished files for the driver under test.
    writeCodeBook(folder, "names", kNames);
    TtrTables writer(folder);
    writer.db.createRelation("ttr", name, {ttrColumn("NAME", _wstring, 0, "names")}, nullptr);
    insertRows(writer.db, name, {"NAME"}, {atom(kNames[0]), atom(kNames[2])});
}

TEST(TtrDriver, FoldersAreListedAndNothingIsOpenedBeforeItIsAskedFor)
{
    TempDir dir;
    // Not tables at all: nothing reads them until a relation is asked for.
    for (const std::string name : {"roads.ttr", "roads_name.thf", "roads.thn", "misc_key.thn", "notes.txt"})
        writeFile(dir / name, "damaged");
    // The prefix "x/" is put in front of the names found in the folder, so "roads.ttr" becomes
    // "x/roads".
    driverTtr driver({driverTtr::_pathPair{"x/", dir.path().wstring()}}, true, false);
    base db;
    // Capturing starts before the registration, since that is when the folder is searched and the
    // message written.
    testing::internal::CaptureStderr();
    db.registerDriver(&driver);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "driverTtr::setup cannot guess corresponding relation name from index filename 'misc_key.thn'\n");
    ASSERT_EQ(driver.relationFiles().size(), 1u);
    // An index belongs to the table whose name its file name starts with. "misc_key" has no such
    // table, hence the message above.
    EXPECT_EQ(indexesOf(driver, "x/roads"), (std::vector<std::pair<std::string, std::string>>{
                                                {"x/roads", "roads.thn"}, {"x/roads_name", "roads_name.thf"}}));
    // The damaged content matters at this point for the first time. The comparison stops after 60
    // characters because the rest contains the temporary path.
    EXPECT_EQ(failure([&] { db.rel("x/roads"); }).first.substr(0, 60),
              "relationTtr2::relationTtr2 cannot read header block from fil");
    // Without its prefix the table is simply unknown, which gives null and not an exception.
    EXPECT_EQ(db.rel("roads"), nullptr);
    db.unRegisterDriver(&driver);

    // With the second argument false the same folder is not searched at registration, so the
    // driver starts without relations.
    driverTtr quiet({driverTtr::_pathPair{"x/", dir.path().wstring()}}, false, false);
    base other;
    other.registerDriver(&quiet);
    EXPECT_TRUE(quiet.relationFiles().empty());
    EXPECT_EQ(other.rel("x/roads"), nullptr);
    other.unRegisterDriver(&quiet);
}

TEST(TtrDriver, RelationsAreCreatedDroppedAndFoundAgain)
{
    TempDir dir;
    writeNamesTable(dir.path(), "poi");
    TtrTables tables(dir.path());
    // Written with capitals to show that both the folder made from the prefix and the file name
    // are lowered.
    tables.db.createRelation("ttr", "Sheet/Roads", {ttrColumn("ID", _int)}, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir / "sheet" / "roads.ttr"))
        << "a prefix makes a folder, names are lower case";
    // The table came from files found at start, not from this session, and still blocks its name.
    EXPECT_EQ(failure([&] { tables.db.createRelation("ttr", "poi", {ttrColumn("ID", _int)}, nullptr); }).first,
              "driverTtr::createRelation relation relname poi already exists.");
    // Refused are parent steps, absolute paths, backslashes, empty or dot pieces, and a name
    // ending in a slash or empty. "x/../y" would stay inside the folder and is refused all the
    // same.
    for (const std::string name : {"../escape", "/abs", "a\\b", "x//y", "x/../y", "x/./y", "x/", ""}) {
        EXPECT_EQ(failure([&] { tables.db.createRelation("ttr", name, {ttrColumn("ID", _int)}, nullptr); }).first,
                  "driverTtr::createRelation relation name '" + name + "' cannot name a table file");
    }
    // Opens the table before it is dropped, so the drop is tried on a relation in use by the
    // database and not just on a listed file.
    ASSERT_NE(tables.db.rel("poi"), nullptr);
    tables.driver.dropRelation("poi");
    EXPECT_EQ(tables.db.rel("poi"), nullptr) << "unknown until the next discovery";
    EXPECT_TRUE(std::filesystem::exists(dir / "poi.ttr"));
    EXPECT_EQ(failure([&] { tables.driver.dropRelation("poi"); }).first,
              "driverTtr::dropRelation relation 'poi' not found.");
    // The code book file does exist, so the refusal comes from the extension alone.
    EXPECT_EQ(failure([&] { tables.driver.loadRelation("poi2", (dir / "names.tcb").wstring()); }).first,
              "driverTtr::loadRelation relation cannot support tcb file extension");
    // Brings the relation back directly from its path, without a new search of the folder. Loading
    // it a second time collides with the entry just made.
    tables.driver.loadRelation("poi", (dir / "poi.ttr").wstring());
    EXPECT_EQ(failure([&] { tables.driver.loadRelation("poi", (dir / "poi.ttr").wstring()); }).first,
              "driverTtr::loadRelation relation filename " + (dir / "poi.ttr").string() + " already exists.");
    EXPECT_EQ(selectAll(tables.db, "poi", {"NAME"}), (std::vector<atom>{atom(kNames[0]), atom(kNames[2])}));
}

TEST(TtrDriver, NewRelationsGoToTheFolderOfTheirPrefix)
{
    // The driver is never registered and the folders need not exist: both lookups work on the list
    // of prefixes alone.
    const driverTtr driver({{"ab", L"/one"}, {"", L"/two"}, {"cd/", L"/three"}, {"", L"/four"}}, false, false);
    // The name "ab" equals the first prefix, so the empty prefix serves it. Of the two folders
    // with that prefix the later one is used.
    EXPECT_EQ(driver.pathByPrefix("ab"), L"/four") << "a prefix must be shorter than the name";
    // Here "ab" is shorter than the name and wins over the empty prefix, although that one also
    // fits and is listed later.
    EXPECT_EQ(driver.pathByPrefix("abc"), L"/one");
    EXPECT_EQ(driver.pathByPrefix("cd/x"), L"/three");
    EXPECT_EQ(driver.dirByPrefix("cd/"), L"/three");
    // This lookup wants the exact prefix, so the folders listed under the empty one are no
    // fallback.
    EXPECT_EQ(driver.dirByPrefix("zz"), L"");
    // Without an empty prefix in the list, a name that fits nothing gets an empty path.
    EXPECT_EQ(driverTtr({{"ab", L"/one"}}, false, false).pathByPrefix("xy"), L"");
}

// Code books: the book without codes for an empty reference, one object per name, the identifier
// checked, the common folder as a fallback, and names that stay inside their folders.
TEST(TtrDriver, CodeBooksAreFoundCheckedAndShared)
{
    TempDir dir;
    TempDir common;
    writeCodeBook(dir.path(), "streets", kNames);
    std::filesystem::create_directories(common / "y");
    writeCodeBook(common / "y", "towns", kNames);
    writeCodeBook(common.path(), "z_towns", kNames);
    const std::wstring folder = dir.path().wstring() + L"/";
    // All three prefixes lead to the same folder, so what differs in the lookups below is the
    // prefix and not the files beside the table.
    driverTtr driver({{"", folder}, {"y/", folder}, {"z/", folder}}, true, false);
    base db;
    db.registerDriver(&driver);
    driver.setCommonCodeBookPath(common.path().wstring());

    // An empty reference needs no file, so it works even for "x/", which no folder has; identifier
    // 0 marks the book.
    EXPECT_EQ(driver.codebook("", "x/")->magicUniqId(), 0u);
    EXPECT_EQ(driver.codebook("", ""), driver.codebook("", "y/"));
    tie_engine::ACompress* streets = driver.codebook("streets", "");
    EXPECT_EQ(streets->magicUniqId(), 4242u);
    EXPECT_EQ(driver.codebook("streets:0", ""), streets) << "0 asks for no identifier";
    EXPECT_EQ(driver.codebook("streets:4242", ""), streets);
    // Asked under "y/", which leads to the same file. The book is found there, and its identifier
    // 4242 then fails against the 1234 of the reference.
    EXPECT_EQ(failure([&] { driver.codebook("streets:1234", "y/"); }).first,
              "driverTtr::codebook '" + (dir.path() / "streets.tcb").string() +
                  "' not compatible ttr.magic=1234 cbk.magic=4242");
    // The table's folder has no "towns", so the search goes on in the "y" folder of the common
    // path.
    EXPECT_NE(driver.codebook("towns", "y/"), nullptr) << "the common folder, below the prefix";
    // The file found here is "z_towns" directly in the common folder.
    EXPECT_NE(driver.codebook("z/towns", "z/"), nullptr) << "the common folder, first and last piece joined";
    // "streets" exists under other prefixes, but "w/" names no folder and the common one lacks the
    // book.
    EXPECT_EQ(failure([&] { driver.codebook("streets", "w/"); }).first,
              "driverTtr::codebook cannot find codebook for _prefix='w/' name='streets'");
    // Several of these could reach a real file if joined to a folder as they stand. They are
    // answered with the same message as a book that does not exist.
    for (const std::string name : {"../streets", "a/../../streets", "a\\..\\streets", "/etc/streets", "a//b"}) {
        EXPECT_EQ(failure([&] { driver.codebook(name, ""); }).first,
                  "driverTtr::codebook cannot find codebook for _prefix='' name='" + name + "'");
    }
    db.unRegisterDriver(&driver);
}

// A table whose column names a code book outside every folder is refused when it is opened.
TEST(TtrDriver, ATableCannotNameACodeBookOutsideItsFolders)
{
    TempDir dir;
    writeNamesTable(dir.path(), "t");
    const std::string file = readFile(dir / "t.ttr");
    const std::size_t codec = 288 + 80;
    // Confirms that the reference stands at this offset before the file is patched, so a changed
    // layout fails here and not with a puzzling message later.
    ASSERT_EQ(file.substr(codec, 10), "names:4242");
    // The length 11 is given so that the closing zero byte is part of the text; without it the
    // string would end before that byte. ":0" asks for no identifier, which leaves the name as the
    // sole reason for the refusal.
    writeFile(dir / "t.ttr", patched(file, codec, std::string("../names:0\0", 11)));
    TtrTables tables(dir.path());
    // Setting up the tables just listed the file; the reference is resolved when the relation is
    // opened.
    EXPECT_EQ(failure([&] { tables.db.rel("t"); }).first,
              "driverTtr::codebook cannot find codebook for _prefix='' name='../names'");
}

// An atlas of one earth sheet whose sub-sheets have the given folders, installed, with the sheets
// marked open opened; the data sets of an import folder become opened import sheets.
class FolderAtlas {
public:
    struct Entry {
        std::string id;
        std::filesystem::path folder;
        bool open;
    };

    explicit FolderAtlas(const std::vector<Entry>& sheets, const std::filesystem::path& imports = {})
    {
        std::string xml;
        // The sheets are collected first and then nested in the one earth sheet, whose own folder
        // is not given.
        for (const Entry& entry : sheets)
            xml += atlas_fixture::sheet(entry.id, "", entry.folder);
        atlas_fixture::writeDescription(m_dir / "atlas.xml", atlas_fixture::sheet("earth", xml),
                                        imports.empty() ? ""
                                                        : "<import_digger>" + imports.string() + "</import_digger>");
        m_atlas = std::make_unique<AtlasTree>((m_dir / "atlas.xml").wstring());
        m_atlas->setInstalledSheets(L"allmaps", true);
        // Closes everything first, so the sheets that end up open are those opened below, whatever
        // state loading left them in.
        m_atlas->setSheetState(AtlasComposer::SheetClosed);
        for (const Entry& entry : sheets) {
            if (entry.open)
                open(entry.id);
        }
        if (!imports.empty())
            open("import");
    }
    // Public because a test also opens a sheet after the driver was set up, to see whether an
    // update notices it.
    void open(const std::string& id) { m_atlas->setSheetState(velm::unicode::fromUtf8(id), AtlasComposer::SheetOpen); }
    const AtlasTree& atlas() const { return *m_atlas; }

private:
    // Declared before the tree, so the folder with the description outlives it.
    TempDir m_dir;
    std::unique_ptr<AtlasTree> m_atlas;
};

TEST(TtrDriver, TheOpenedSheetsOfAnAtlasGiveTheirTablesAndIndexes)
{
    TempDir one;
    TempDir two;
    TempDir imports;
    atlas_fixture::writeImport(imports / "shops", L"Shops");
    writeNamesTable(one.path(), "roads");
    // Just the name of an index file counts for the listing; its content is no index at all.
    writeFile(one / "roads_name.thf", "not read");
    writeNamesTable(two.path(), "poi");
    writeFile(two / "poi_name.thn", "not read");
    writeNamesTable(imports / "shops", "IMPORT");
    // The writer lowers file names, so the capitals have to be restored by renaming. The driver
    // must find the table regardless of case.
    std::filesystem::rename(imports / "shops" / "import.ttr", imports / "shops" / "IMPORT.TTR");
    FolderAtlas atlas({{"s1", one.path(), true}, {"s2", two.path(), false}}, imports.path());

    driverTtr driver(atlas.atlas(), true, true);
    base db;
    db.registerDriver(&driver);
    // A sheet's tables get its identifier as prefix, and so do their indexes.
    EXPECT_EQ(indexesOf(driver, "s1/roads"),
              (std::vector<std::pair<std::string, std::string>>{{"s1/roads_name", "roads_name.thf"}}));
    EXPECT_EQ(db.rel("s2/poi"), nullptr) << "a closed sheet gives nothing";
    EXPECT_EQ(selectAll(db, "s1/roads", {"NAME"}), (std::vector<atom>{atom(kNames[0]), atom(kNames[2])}));
    EXPECT_EQ(selectAll(db, "import_0/import_0", {"NAME"}), (std::vector<atom>{atom(kNames[0]), atom(kNames[2])}))
        << "an import table is known by its sheet";

    // Sheets opened later bring their tables and their indexes, each once.
    atlas.open("s2");
    // Sheet s1 was known before and s2 is new. The second call repeats the update with nothing
    // changed and must not add entries again.
    driver.updateByAC(atlas.atlas());
    driver.updateByAC(atlas.atlas());
    EXPECT_EQ(indexesOf(driver, "s2/poi"),
              (std::vector<std::pair<std::string, std::string>>{{"s2/poi_name", "poi_name.thn"}}));
    // The sheet open from the start went through the registration and two updates and still has
    // its single index.
    EXPECT_EQ(indexesOf(driver, "s1/roads").size(), 1u);
    EXPECT_EQ(selectAll(db, "s2/poi", {"NAME"}), (std::vector<atom>{atom(kNames[0]), atom(kNames[2])}));
    db.unRegisterDriver(&driver);
}

// Code books of sheets: from the sheet's folder; a prefix that names no sheet looks in the common
// folder only; sheets of data version 21 and later share one book per name and identifier.
TEST(TtrDriver, AtlasCodeBooksComeFromSheetsOrTheCommonFolder)
{
    TempDir old1;
    TempDir old2;
    TempDir new1;
    TempDir new2;
    TempDir common;
    // All four sheets get the same book with the same identifier, so whether an object is shared
    // can depend on nothing but the data version.
    for (const TempDir* folder : {&old1, &old2, &new1, &new2})
        writeCodeBook(folder->path(), "streets", kNames);
    // The data versions come from the data sets' identifier files.
    atlas_fixture::writeIdMap(old1.path(), 20);
    atlas_fixture::writeIdMap(old2.path(), 20);
    atlas_fixture::writeIdMap(new1.path(), 21);
    atlas_fixture::writeIdMap(new2.path(), 22);
    FolderAtlas atlas(
        {{"o1", old1.path(), true}, {"o2", old2.path(), true}, {"n1", new1.path(), true}, {"n2", new2.path(), true}});
    driverTtr driver(atlas.atlas(), true, false);
    base db;
    db.registerDriver(&driver);

    // Both sheets are of version 20, so each has its own object although name and identifier
    // agree.
    EXPECT_NE(driver.codebook("streets:4242", "o1/"), driver.codebook("streets:4242", "o2/"));
    // Versions 21 and 22 differ, yet both are new enough, and equal name and identifier lead to
    // one object.
    EXPECT_EQ(driver.codebook("streets:4242", "n1/"), driver.codebook("streets:4242", "n2/"));
    // Neither prefix names a sheet, and no common folder is set yet, so there is nowhere to look.
    for (const std::string prefix : {"", "nosuch/"}) {
        EXPECT_EQ(failure([&] { driver.codebook("towns", prefix); }).first,
                  "driverTtr::codebook cannot find codebook for _prefix='" + prefix + "' name='towns'");
    }
    // The same references are asked again after the path is set and the files are written, so an
    // earlier failure must not be remembered.
    driver.setCommonCodeBookPath(common.path().wstring());
    writeCodeBook(common.path(), "towns", kNames);
    std::filesystem::create_directories(common / "nosuch");
    // For a prefix the book lies in the folder of that name below the common one, even though no
    // sheet is called so.
    writeCodeBook(common / "nosuch", "towns", kNames);
    EXPECT_NE(driver.codebook("towns", ""), nullptr);
    EXPECT_NE(driver.codebook("towns", "nosuch/"), nullptr);
    db.unRegisterDriver(&driver);
}

} // namespace
