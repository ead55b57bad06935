// Import styles and the import configuration file "digger_config.xml".

#include "atlas/import_config.h"
#include "tests/common/disk_faults.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

// Wraps the given elements in a complete settings file and reads it, so each test spells out only
// the part it is about.
ImportConfig loaded(const TempDir& dir, const std::string& import)
{
    writeFile(dir / "digger_config.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>" + import + "</settings>");
    ImportConfig config;
    // A value set beforehand shows whether load() clears the object first; if it did not, the
    // comparison with a fresh configuration would fail on the name.
    config.m_name = L"left over";
    config.load((dir / "digger_config.xml").wstring());
    return config;
}

TEST(ImportStyle, TypesAndParameters)
{
    const ImportStyle none;
    EXPECT_EQ(none.type(), ImportStyle::ObjectNone);
    EXPECT_EQ(none.value(ImportStyle::ParamFileCopied), L"");
    EXPECT_EQ(none.maxScale(), ImportStyle::RecommendedMaximumScale);
    // A number outside the known object types is turned into ObjectNone instead of being kept.
    EXPECT_EQ(ImportStyle(static_cast<ImportStyle::ObjectType>(5), 0, 10).type(), ImportStyle::ObjectNone);
    EXPECT_EQ(ImportStyle(ImportStyle::ObjectArea, L"shop", 2).type(), ImportStyle::ObjectArea);

    ImportStyle capital;
    capital.set(ImportStyle::ParamObjectType, L"Icon");
    EXPECT_EQ(capital.type(), ImportStyle::ObjectNone) << "texts compare exactly";

    ImportStyle empty;
    // Whether a parameter was set is part of a style's value, so comparing styles has to look at
    // presence as well as text.
    empty.set(ImportStyle::ParamFileOriginal, L"");
    EXPECT_FALSE(empty == ImportStyle()) << "a parameter set to empty differs from an absent one";
}

TEST(ImportConfig, MissingPartsTakeTheirDefaults)
{
    TempDir dir;
    EXPECT_EQ(loaded(dir, "<other/>"), ImportConfig()) << "no import element: as cleared";
    EXPECT_EQ(ImportConfig().m_purpose, IdMapGenerator::PurposeImport);
    EXPECT_EQ(ImportConfig().m_version, 1000);

    // In the list of meanings the empty entry, z and icons are not recognised and are skipped,
    // leaving x and y.
    const ImportConfig bare = loaded(dir, "<import><icon_default/><column><name>Town</name>"
                                          "<meaning>x,,y,z,icons</meaning></column></import>");
    // A present but empty import element differs from a missing one: purpose and version become
    // none and 0, not the import purpose and 1000 of a cleared configuration.
    EXPECT_EQ(bare.m_purpose, IdMapGenerator::PurposeNone);
    EXPECT_EQ(bare.m_version, 0);
    EXPECT_TRUE(bare.m_packed) << "missing packed";
    EXPECT_EQ(bare.m_firstRow, ImportConfig::FirstRowGuessed);
    EXPECT_EQ(bare.m_defaultStyle.minScale(), 0);
    // The upper scale limit also depends on the source: a style read without one is unlimited,
    // while a newly made style has the recommended maximum.
    EXPECT_EQ(bare.m_defaultStyle.maxScale(), INT_MAX);
    ASSERT_EQ(bare.m_columns.size(), 1u);
    // A column without a display name shows its plain name.
    EXPECT_EQ(bare.m_columns[0].displayName, L"Town");
    EXPECT_FALSE(bare.m_columns[0].visibleOnMap);
    EXPECT_EQ(bare.m_columns[0].meaning, ImportColumn::MeaningX | ImportColumn::MeaningY);

    // The word true is not accepted as a yes. Given as a text it switches packing off, although
    // leaving the element out switches it on.
    EXPECT_FALSE(loaded(dir, "<import><packed>true</packed></import>").m_packed);
    // A copied picture is a bare name among the data set's files.
    const ImportConfig crafted = loaded(dir, "<import><icon_default><file_copied>..\\..\\x.png</file_copied>"
                                             "</icon_default><icon_styled><value>a</value><file_copied>../../y.png"
                                             "</file_copied></icon_styled></import>");
    // Both kinds of separator are cut on every platform, so ..\..\x.png is reduced to x.png just
    // as ../../y.png is to y.png.
    EXPECT_EQ(crafted.m_defaultStyle.value(ImportStyle::ParamFileCopied), L"x.png");
    EXPECT_EQ(crafted.m_styles.at(0).value(ImportStyle::ParamFileCopied), L"y.png");
    EXPECT_EQ(crafted.m_styles.at(0).idxModel(), 1);
}

TEST(ImportConfig, LoadSaveLoadKeepsEverything)
{
    TempDir dir;
    // Values such as packed no and first row data differ from the defaults, so losing one would
    // show in the comparison. The second style and the second column leave parts out, which checks
    // that defaults survive saving too.
    const ImportConfig first = loaded(
        dir, "<import><purpose>import</purpose><version>1000</version><id>shops</id><name>Shops \u010Cesko</name>"
             "<driver>VELMCSV_DRIVER</driver><open_config>/data/shops, 2026.csv</open_config>"
             "<coordinate_recipe>[Null()]</coordinate_recipe><packed>no</packed><first_row>data</first_row>"
             "<icon_default><file_original>/pics/pin.png</file_original><file_copied>pin [default].png</file_copied>"
             "<min_scale>10</min_scale><max_scale>5000</max_scale></icon_default>"
             "<icon_styled><value>shop</value><file_original>/pics/s.png</file_original>"
             "<file_copied>s [style shop].png</file_copied><min_scale>1</min_scale></icon_styled>"
             "<icon_styled><value>bar</value></icon_styled>"
             "<column><name>X</name><display_name>East</display_name><meaning>x</meaning>"
             "<stored_in_table>yes</stored_in_table><visible_on_map>no</visible_on_map>"
             "<original_column>3</original_column></column>"
             "<column><name>Kind</name><display_name>Kind</display_name><meaning>icon,pcd</meaning>"
             "<stored_in_table>no</stored_in_table><visible_on_map>yes</visible_on_map></column></import>");
    EXPECT_EQ(first.m_styles.size(), 2u);
    EXPECT_EQ(first.m_styles[0].maxScale(), INT_MAX);
    EXPECT_EQ(first.m_columns[1].meaning, ImportColumn::MeaningIcon | ImportColumn::MeaningPostcode);
    EXPECT_EQ(first.m_firstRow, ImportConfig::FirstRowData);

    ASSERT_TRUE(first.save((dir / "again.xml").wstring()));
    const std::string text = readFile(dir / "again.xml");
    // Meanings are kept as combined flags, so the order of the text is not preserved: icon,pcd is
    // written as pcd,icon and still reads back equal.
    EXPECT_NE(text.find("<meaning>pcd,icon</meaning>"), std::string::npos);
    ImportConfig second;
    second.load((dir / "again.xml").wstring());
    EXPECT_EQ(second, first);
}

TEST(ImportConfig, NoPasswordIsWritten)
{
    struct Case {
        const char* driver;
        const wchar_t* given;
        const wchar_t* stored;
    };
    // The driver decides where the password is looked for. For QMYSQL it is the fifth of the
    // comma-separated parts. For the ODBC drivers it is the value after PWD or Password in the
    // connection string, with spaces around the equals sign allowed. For a text file the commas
    // belong to the path, and nothing may be removed.
    const Case cases[] = {
        {"QMYSQL", L"shops,sam,db.example,3306,s3cret,points", L"shops,sam,db.example,3306,,points"},
        {"QODBC-MDB", L"DRIVER={Access};Dbq=/d/a.mdb;Uid=Admin;PWD=s3cret;,,,,,t",
         L"DRIVER={Access};Dbq=/d/a.mdb;Uid=Admin;PWD=;,,,,,t"},
        {"QODBC", L"Dsn=x; Password = s3cret,,,,,t", L"Dsn=x; Password =,,,,,t"},
        {"VELMCSV_DRIVER", L"/d/a,b,c,d,e,s3cret.csv", L"/d/a,b,c,d,e,s3cret.csv"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ImportConfig config;
        config.m_driver = c.driver;
        config.m_openConfig = c.given;
        ASSERT_TRUE(config.save((dir / "digger_config.xml").wstring()));
        // Reading into a new object shows what reached the file, not what the saved object still
        // holds.
        ImportConfig back;
        back.load((dir / "digger_config.xml").wstring());
        EXPECT_EQ(back.m_openConfig, c.stored) << c.driver;
    }
}

TEST(ImportConfig, CopiesOfThePicturesGetDistinctNames)
{
    ImportConfig config;
    // The name already carries a suffix from an earlier copy. It has to be replaced, or each
    // further import would make the name longer.
    config.m_defaultStyle.set(ImportStyle::ParamFileOriginal, L"/pics/pin [style shop].png");
    // Neither style has a picture of its own, so both take the default one. The suffix with the
    // style's value is what keeps the copies apart in one folder.
    config.m_styles = {ImportStyle(ImportStyle::ObjectIcon, L"shop", 1),
                       ImportStyle(ImportStyle::ObjectIcon, L"a/b", 2)};
    config.processStyles();
    EXPECT_EQ(config.m_defaultStyle.value(ImportStyle::ParamFileCopied), L"pin [default].png");
    EXPECT_EQ(config.m_styles[0].value(ImportStyle::ParamFileCopied), L"pin [style shop].png");
    // A slash in the value would make the name a path, so a/b becomes a_S_b.
    EXPECT_EQ(config.m_styles[1].value(ImportStyle::ParamFileCopied), L"pin [style a_S_b].png");

    config.m_defaultStyle.set(ImportStyle::ParamFileOriginal, L"pin");
    config.processStyles();
    // The dot is written even when the picture has no extension. Running processStyles() again
    // replaces the copied name of the first run.
    EXPECT_EQ(config.m_defaultStyle.value(ImportStyle::ParamFileCopied), L"pin [default].");

    config.clearStyles();
    EXPECT_TRUE(config.m_styles.empty());
    // Clearing puts the built-in picture back as the default instead of leaving the style without
    // one.
    EXPECT_EQ(config.m_defaultStyle.value(ImportStyle::ParamFileOriginal), ImportConfig::defaultImage());
}

TEST(ImportConfig, AFailedSaveKeepsTheOldFile)
{
    TempDir dir;
    ImportConfig config;
    config.m_name = L"Old";
    ASSERT_TRUE(config.save((dir / "digger_config.xml").wstring()));
    const std::string before = readFile(dir / "digger_config.xml");
    config.m_name = L"New";
    {
        // The fault is confined to this block, so the first save above and the reading below work
        // on an undisturbed disk.
        DiskFaults faults(dir.path().string());
        faults.writeBudget = 20;
        // A failed save is reported by the return value and not by an exception.
        EXPECT_FALSE(config.save((dir / "digger_config.xml").wstring()));
    }
    EXPECT_EQ(readFile(dir / "digger_config.xml"), before);
}

} // namespace
