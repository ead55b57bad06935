// Categories of a map: read from the map description and imported data sets, zoom bands, user
// categories made and removed at run time.

#include "magma/category_set.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/common/log_capture.h"

#include <gtest/gtest.h>

namespace {

// Writes map.xml into the given directory and opens it, with the category elements placed in the
// order given. The name is fixed, so a second call with the same directory overwrites the file of
// the first.
beacon::XPathNode description(const orbisk::test::TempDir& dir, const std::string& categories)
{
    const auto file = dir / "map.xml";
    orbisk::test::writeFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map><grinder><ordered_categories>" +
                                      categories + "</ordered_categories></grinder></map>\n");
    return beacon::XPathNode(file.wstring().c_str(), beacon::XPathNode::FromFile);
}

} // namespace

TEST(CategorySet, ReadsTheDescriptionByAttributePositionWithZoomsCacheAndModels)
{
    const atlas_fixture::FixtureAtlas fixture;
    const auto atlas = fixture.open();
    const orbisk::test::TempDir dir;
    LogCapture log;
    magma::CategorySet set;
    set.configure(*atlas,
                  description(dir, "<category id=\"7\" meaning=\"line\"><zooms>0.5,2,10</zooms><cache>4,8192</cache>"
                                   "<model/><model/><model/></category>"
                                   "<category meaning=\"area\" id=\"9\"/>"
                                   "<category id=\"11\" meaning=\"icon\"><zooms>1,2,3,4,5,6,7,8,9</zooms>"
                                   "<cache>-2,100</cache></category>"),
                  false);
    const auto* roads = set.category(7);
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(roads->origin, magma::doMap);
    // Zooms are kept in thousandths: 0.5, 2 and 10 become 500, 2000 and 10000, and the unused
    // places hold -1. Read as unsigned, -1 is larger than any zoom asked for here.
    EXPECT_EQ(roads->meaning, dmLine);
    EXPECT_EQ(roads->models, 3);
    EXPECT_EQ(std::vector<int>(roads->zooms, roads->zooms + 8),
              (std::vector<int>{500, 2000, 10000, -1, -1, -1, -1, -1}));
    EXPECT_EQ(roads->cacheCount, 4);
    EXPECT_EQ(roads->cacheSize, 8192);
    // Zoom bands: thresholds below the zoom, unsigned, so an empty place ends the count.
    EXPECT_EQ(roads->band(1500), 1);
    // A threshold equal to the zoom is not yet passed. At 2000 only 500 lies below, so the band is
    // still 1.
    EXPECT_EQ(roads->band(2000), 1);
    EXPECT_EQ(roads->band(20000), 3);
    EXPECT_EQ(roads->band(0), 0);

    // Attributes are taken by position: "area" is read as the id, "9" as the meaning.
    EXPECT_EQ(set.category(9), nullptr);
    // The category is not dropped: "area" is no number and gives id 0, and "9" is no known
    // meaning, so it is registered as dmNone.
    ASSERT_NE(set.category(0), nullptr);
    EXPECT_EQ(set.meaning(0), dmNone);

    const auto* nine = set.category(11);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->zooms[7], 8000) << "the ninth number is ignored";
    // With all eight places filled there is no -1 to end the count, so it has to stop at the end
    // of the array.
    EXPECT_EQ(nine->band(9000000), 8);
    EXPECT_EQ(nine->cacheCount, 0) << "a negative cache count gives no cache";
    EXPECT_EQ(nine->cacheSize, 0);
    // Only the category number is looked for, so this does not tell whether the ninth zoom or the
    // negative cache count was reported.
    EXPECT_NE(log.text().find("category 11"), std::string::npos);
}

// The description passed in is empty, so the category found can only come from the imported data
// set. Its id is the infoIndex that the atlas gave the import.
TEST(CategorySet, ImportedIconDataSetsWithADriverBecomeIconCategories)
{
    const atlas_fixture::FixtureAtlas fixture;
    ImportConfig config;
    config.m_name = L"Shops";
    config.m_driver = "VELM_CSV";
    config.m_defaultStyle = ImportStyle(ImportStyle::ObjectIcon, 0, 100);
    config.m_styles = {ImportStyle(ImportStyle::ObjectIcon, L"a", 1), ImportStyle(ImportStyle::ObjectIcon, L"b", 2)};
    // The configuration has to be on disk before fixture.open(), because the atlas is asked for
    // its imports right after opening.
    config.save((fixture.dir() / "imports" / "shops" / "digger_config.xml").wstring());
    const auto atlas = fixture.open();
    const auto& imports = AtlasCategoriser::cat(*atlas).additionalConfig();
    ASSERT_EQ(imports.size(), 1u);
    const orbisk::test::TempDir dir;
    magma::CategorySet set;
    set.configure(*atlas, description(dir, ""), true);
    const auto* shops = set.category(imports[0].infoIndex);
    ASSERT_NE(shops, nullptr);
    EXPECT_EQ(shops->meaning, dmIcon);
    // The import has a default style and two listed ones, and three models are expected for them.
    EXPECT_EQ(shops->models, 3);
    EXPECT_EQ(shops->origin, magma::doMap);
}

TEST(CategorySet, UserCategoriesComeAndGoAndSurviveAReconfigure)
{
    const atlas_fixture::FixtureAtlas fixture;
    const auto atlas = fixture.open();
    const orbisk::test::TempDir dir;
    const auto doc = description(dir, "<category id=\"5\" meaning=\"area\"/>");
    magma::CategorySet set;
    set.configure(*atlas, doc, false);

    // User ids start at 4096, however few ids the map itself uses. Once 4096 and 4097 are taken,
    // the next free one is 4098.
    EXPECT_EQ(set.unusedId(), 4096);
    EXPECT_EQ(set.createCategory(4096, dmIcon, 2), magma::csDone);
    EXPECT_EQ(set.createCategory(4097, dmLine, 1), magma::csDone);
    EXPECT_EQ(set.unusedId(), 4098);
    // Repeating a creation with the same meaning and model count is harmless and answers csExists.
    // The same id with another meaning is refused.
    EXPECT_EQ(set.createCategory(4096, dmIcon, 2), magma::csExists);
    EXPECT_EQ(set.createCategory(4096, dmLine, 2), magma::csRefused);
    EXPECT_EQ(set.createCategory(5, dmArea, 1), magma::csRefused) << "a map category is not a user one";

    EXPECT_EQ(set.destroyCategory(5), magma::csRefused);
    EXPECT_NE(set.category(5), nullptr);
    EXPECT_EQ(set.destroyCategory(4097), magma::csDone);
    // For a destruction csExists means that there was nothing left to remove.
    EXPECT_EQ(set.destroyCategory(4097), magma::csExists);

    // The last argument decides what happens to user categories: false keeps them while the map's
    // own are replaced, true starts from nothing. 4096 is the one still there, as 4097 was
    // destroyed above.
    set.configure(*atlas, description(dir, "<category id=\"6\" meaning=\"text\"/>"), false);
    EXPECT_EQ(set.origin(4096), magma::doUser);
    EXPECT_EQ(set.category(5), nullptr) << "map categories are read again";
    EXPECT_EQ(set.meaning(6), dmText);
    set.configure(*atlas, doc, true);
    EXPECT_EQ(set.category(4096), nullptr) << "a reset drops user categories too";
}
