#include "tie_deps/pcd2latlon.h"

#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_deps_fixture.h"
#include "tie_driver/mem1/driver_mem1.h"

#include <gtest/gtest.h>

using tie_deps::Pcd2LatLon;

namespace {

// A database with the postcode relation of one sheet in memory.
struct PostcodeDb {
    explicit PostcodeDb(const std::string& relation)
    {
        db.registerDriver(&driver);
        // The memory driver names a relation by the last part of the path.
        db.createRelation("mem1", relation.substr(relation.find('/') + 1),
                          {tie::attrInfo("NAME", tie::_string), tie::attrInfo("PACK2", tie::_short),
                           tie::attrInfo("PACK3", tie::_int)},
                          nullptr);
        // X = 0x12345 and Y = -2 (0xFFFFE) split over the columns; the no-position marker; zeros.
        tie_deps_test::insert(db, relation, {"NAME", "PACK2", "PACK3"},
                              {row("SW1A1AA", 0x1234, 0xFFFF5E), row("AB10", 0, 0), row("NOPOS", 0x47A7, 0x5050E7)});
    }
    ~PostcodeDb() { db.unRegisterDriver(&driver); }
    static std::vector<tie::atom> row(const char* name, int pack2, int pack3)
    {
        return {tie::atom(std::string(name)), tie::atom(pack2, tie::_short), tie::atom(pack3, tie::_int)};
    }
    tie_engine::driverMem1 driver; // outlives the database object
    tie::base db;
};

TEST(Pcd2LatLon, UnpacksTheStoredPosition)
{
    PostcodeDb data("britain_ta_pcd/db_postcode");
    Pcd2LatLon pcd(data.db, "britain_ta_pcd");
    const TmPoint<int> expected((0x12345 - 194000) * 64, (-2 + 3094500) * 64);
    EXPECT_EQ(pcd.convert("SW1A1AA"), expected);
    EXPECT_EQ(pcd.convert("sw1a 1aa"), expected);
    EXPECT_EQ(pcd.convert(" Sw1A 1aA "), expected);
    EXPECT_EQ(pcd.convert("AB10"), TmPoint<int>(-194000 * 64, 3094500 * 64));
    // Unknown, empty and stored without position: the empty point.
    for (const char* code : {"ZZ99", "", "NOPOS"})
        EXPECT_EQ(pcd.convert(code), TmPoint<int>()) << code;
}

TEST(Pcd2LatLon, DetailedSheetsUseTheirOwnRelation)
{
    PostcodeDb data("britain_ta_pcd_detailed/db_postcode_detailed");
    Pcd2LatLon detailed(data.db, "britain_ta_pcd_detailed");
    EXPECT_EQ(detailed.convert("ab10"), TmPoint<int>(-194000 * 64, 3094500 * 64));
    // The plain relation is not in this database: the query engine's error reaches the caller.
    Pcd2LatLon plain(data.db, "britain_ta_pcd");
    EXPECT_ANY_THROW(plain.convert("AB10"));
}

TEST(Pcd2LatLon, CountrySupportIsABeginningOfAKnownRelation)
{
    for (const char* text : {"", "britain", "britain_ta_pcd_detailed", "britain_ta_pcd/db_postcode"})
        EXPECT_TRUE(Pcd2LatLon::isCountrySupported(text)) << text;
    for (const char* text : {"austria", "zealand", "britain_ta_pcd/db_postcode_x"})
        EXPECT_FALSE(Pcd2LatLon::isCountrySupported(text)) << text;
}

} // namespace
