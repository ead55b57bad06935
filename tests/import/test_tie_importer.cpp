// The table "import" and its two lookup files, read back through the packed-table driver and the
// lookup-table reader; what a dropped importer leaves behind.

#include "common/exception.h"
#include "import/tie_importer.h"
#include "tests/support/test_support.h"
#include "tie_base/base.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_driver/tth/tth_file_int.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace {

using import::ImportedEntity;
using Values = std::vector<unsigned>;

// Test input for one row. The object's place in the vector is the row number the tests expect
// under ID, plot and entity are the last two numbers of its identifiers, and the notes come back
// joined by ", " as one NOTE.
struct Object {
    std::uint16_t plot, entity;
    std::vector<std::wstring> notes;
    std::wstring name;
};

// The first number, 255, is the largest an 8-bit category holds, so each import here runs at the
// edge of the lookup column. The 3 is not part of the lookup keys checked below.
ImportedEntity entityOf(const Object& object)
{
    ImportedEntity entity;
    entity.ids = MpvIds(255, 3, object.plot, object.entity);
    return entity;
}

// Walks the objects twice in the same order: all keys go in between begin and beginTables, then
// the records follow. It leaves finish to the caller, so that a test can drop the importer with
// its records written but not finished.
void importObjects(import::ATieImporter& importer, const std::filesystem::path& folder,
                   const std::vector<Object>& objects)
{
    importer.begin(folder.wstring() + L"/", static_cast<std::uint32_t>(objects.size()));
    for (const Object& object : objects)
        importer.addKeys(entityOf(object));
    importer.beginTables();
    for (const Object& object : objects) {
        importer.beginRecord(entityOf(object));
        for (const std::wstring& note : object.notes)
            importer.addNote(note);
        if (!object.name.empty())
            importer.setName(object.name);
        importer.endRecord();
    }
}

// Every row of the table "import" in the folder, "ID|NAME|NOTE".
std::vector<std::wstring> tableRows(const std::filesystem::path& folder)
{
    // The driver is declared after the base and so is destroyed before it; it has to be
    // unregistered by then. The inner block ends the query first, while its driver is still
    // registered.
    tie::base db;
    tie_engine::driverTtr driver(folder.wstring(), true, true);
    db.registerDriver(&driver);
    std::vector<tie::projItem> outputs;
    for (const char* column : {"ID", "NAME", "NOTE"})
        outputs.emplace_back(tie::reference("import", column));
    std::vector<std::wstring> rows;
    {
        tie::query q(&db, tie::scheme(tie::_select, {tie::relItem("import", "")}, outputs, {},
                                      tie::predItem(tie::trueNode(), {}), tie::_cross));
        // A fatal ASSERT_TRUE would not compile here, since it returns without a value; a failed
        // query is reported and the loop goes on.
        EXPECT_TRUE(q.exec());
        while (q.fetch()) {
            const auto& row = q.output();
            rows.push_back(std::to_wstring(row[0].getInt()) + L"|" + row[1].getWstring() + L"|" + row[2].getWstring());
        }
    }
    db.unRegisterDriver(&driver);
    return rows;
}

// A set makes the order of the directory listing irrelevant, and comparing the whole set also
// catches a stray or temporary file.
std::set<std::string> folderNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(TieImporter, RowsAndLookupFilesReadBackThroughTheEngine)
{
    orbisk::test::TempDir dir;
    const std::vector<Object> objects{
        {1, 0, {L"Hauptstraße 1", L"10115"}, L"Bäckerei Krume"},
        {1, 1, {}, L"No note"},
        {2, 0, {L"", L"second"}, L""},      // an empty first value adds no separator
        {2, 1, {L"first", L"", L"third"}, L""}, // an empty value after a note keeps its ", "
    };
    {
        import::TieImporter importer;
        // The importer lives in a block of its own, so the files are read only after it is
        // destroyed.
        importObjects(importer, dir.path(), objects);
        importer.finish();
        importer.finish(); // nothing the second time
    }
    EXPECT_EQ(folderNames(dir.path()), (std::set<std::string>{"import.ttr", "tie_2_d2m.tth", "tie_2_m2d.tth"}));
    EXPECT_THAT(tableRows(dir.path()),
                testing::ElementsAre(L"0|Bäckerei Krume|Hauptstraße 1, 10115", L"1|No note|", L"2||second",
                                     L"3||first, , third"));
    // The first file leads from category, plot and entity to the row, the second from row and
    // category back to plot and entity. For the third object, {255, 2, 0} gives {2} and {2, 255}
    // gives {2, 0}.
    tie_engine::TthFileInt mapToRow((dir / "tie_2_m2d.tth").wstring()), rowToMap((dir / "tie_2_d2m.tth").wstring());
    for (std::uint32_t row = 0; row < objects.size(); ++row) {
        EXPECT_EQ(mapToRow.find({255, objects[row].plot, objects[row].entity}), Values{row});
        EXPECT_EQ(rowToMap.find({row, 255}), (Values{objects[row].plot, objects[row].entity}));
    }
    const auto columns = mapToRow.info();
    // Fatal, because the fourth column is read by index next.
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[3].name, "UNILABEL");
    EXPECT_EQ(columns[3].type, tie_engine::tth_3uchar);

    // A second import into another folder numbers its rows from 0 again.
    orbisk::test::TempDir other;
    import::TieImporter second;
    importObjects(second, other.path(), {{7, 0, {L"x"}, L"y"}});
    second.finish();
    EXPECT_THAT(tableRows(other.path()), testing::ElementsAre(L"0|y|x"));
}

TEST(TieImporter, AnImportDroppedBeforeFinishLeavesThePreviousFilesAsTheyWere)
{
    orbisk::test::TempDir dir;
    {
        import::TieImporter first;
        importObjects(first, dir.path(), {{1, 0, {L"old"}, L"Old"}});
        first.finish();
    }
    // The whole contents are kept, so the comparison below notices any changed byte and not just
    // changed rows.
    const std::string table = orbisk::test::readFile(dir / "import.ttr");
    const std::string lookup = orbisk::test::readFile(dir / "tie_2_m2d.tth");
    {
        import::TieImporter dropped;
        // Same folder, but other texts and one row more, so a write into the finished files would
        // show. Every record is ended here; only finish is missing when the block destroys the
        // importer.
        importObjects(dropped, dir.path(), {{1, 0, {L"new"}, L"New"}, {1, 1, {}, L"Newer"}});
    }
    EXPECT_EQ(orbisk::test::readFile(dir / "import.ttr"), table);
    EXPECT_EQ(orbisk::test::readFile(dir / "tie_2_m2d.tth"), lookup);
    EXPECT_EQ(folderNames(dir.path()), (std::set<std::string>{"import.ttr", "tie_2_d2m.tth", "tie_2_m2d.tth"}));
    EXPECT_THAT(tableRows(dir.path()), testing::ElementsAre(L"0|Old|old"));

    // finish before begin does nothing; more rows than a row number holds are refused up front.
    import::TieImporter idle;
    idle.finish();
    EXPECT_THROW(idle.begin(dir.path().wstring() + L"/", import::TieImporter::kMostObjects + 1), velm::exception);
}

TEST(TieImporter, MapIdentifiersBeyondTheLookupColumnsAreRefused)
{
    orbisk::test::TempDir dir;
    import::TieImporter importer;
    importer.begin(dir.path().wstring() + L"/", 1);
    ImportedEntity entity;
    // 256 is one more than 8 bits hold. The refusal comes with the key, before beginTables.
    entity.ids = MpvIds(256, 3, 1, 0);
    EXPECT_THROW(importer.addKeys(entity), velm::exception) << "a category takes 8 bits";
}
