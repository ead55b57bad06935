// Entity lists: identifier order, pools that move under their records, owned copies, and the
// comma-separated entity file.

#include "magma/mpv_entities.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using P = TmPoint<int>;

// Checks the in-memory entity lists and their text file form. Tests build a record over local
// vectors with entity(), hand it to an MpvEntities list or an MpvEntity, and then change or drop
// the source to show that the points and text were copied. Records are found again by identifier,
// which also sets the default order of a list. The last part replaces that order with a caller's
// key and compares the key sort with a comparison sort.
filedriver::FilePath wide(const std::filesystem::path& path)
{
    return filedriver::FilePath(path.wstring());
}

// The record only borrows: points and text point into the caller's storage, which must stay alive
// and unmoved until a list or an MpvEntity has taken its copy. The 9 comes back as m_model, which
// tests use to see whether the model was kept.
magma::MpvData entity(const MpvIds& ids, DataMeaning type, std::vector<P>& points, const wchar_t* text = nullptr)
{
    magma::MpvData data;
    data.ids = MpvIdsEx(ids, 9, 8);
    data.type = type;
    data.points = points.data();
    data.count = static_cast<int>(points.size());
    data.text = text;
    return data;
}

const std::string kHeader = "category,sheet,plot,meat,meaning,lon,lat,ordering,text\n";

} // namespace

TEST(MpvEntities, KeepsIdentifierOrderAndOneRecordPerIdInASortedList)
{
    magma::MpvEntities list;
    std::vector<P> point{P(1, 2)};
    // The arguments are category, sheet, plot and entity index. Plot 0 puts the last id first and
    // plot 2 puts the first id last. The middle two tie on plot 1 and entity 5, so sheet 0 goes
    // before sheet 1 although its category, 2, is the higher one.
    const MpvIds ids[] = {MpvIds(1, 0, 2, 0), MpvIds(2, 0, 1, 5), MpvIds(1, 1, 1, 5), MpvIds(9, 9, 0, 7)};
    for (const MpvIds& id : ids)
        list.addEntity(entity(id, dmIcon, point), true);
    list.addEntity(entity(ids[1], dmIcon, point), true);
    ASSERT_EQ(list.size(), 4);
    // plot, then entity index, then sheet, then category
    EXPECT_EQ(list[0].ids, ids[3]);
    EXPECT_EQ(list[1].ids, ids[1]);
    EXPECT_EQ(list[2].ids, ids[2]);
    EXPECT_EQ(list[3].ids, ids[0]);
    EXPECT_EQ(list.find(ids[2])->ids.m_model, 9);
    EXPECT_EQ(list.find(MpvIds(1, 1, 1, 6)), nullptr);

    // An unsorted list takes a repeated id; deleting removes one record at a time.
    list.addEntity(entity(MpvIds(7, 7, 7, 7), dmIcon, point), false);
    // The id is already in the list, and without sorted insertion it is added again: 4 records
    // plus two make 6. One deletion then leaves its twin to be found.
    list.addEntity(entity(ids[0], dmIcon, point), false);
    EXPECT_EQ(list.size(), 6);
    list.deleteEntity(ids[0]);
    EXPECT_EQ(list.size(), 5);
    EXPECT_NE(list.find(ids[0]), nullptr);
    // Other kinds than texts, icons, lines and areas are not kept.
    list.addEntity(entity(MpvIds(3, 3, 3, 3), dmNone, point), true);
    EXPECT_EQ(list.size(), 5);

    // find returns the list's own record, not a copy, so setting its count to 0 makes it an empty
    // entity for the next call to remove.
    list.find(ids[3])->count = 0;
    list.deleteEmptyEntities();
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list.find(ids[3]), nullptr);
}

TEST(MpvEntities, RecordsFollowTheirPoolsWhenTheyGrow)
{
    magma::MpvEntities list;
    std::vector<std::wstring> texts;
    for (int i = 0; i < 200; ++i) {
        // The point, the line and the text die with each pass of the loop, so the checks further
        // down can only succeed on data held by the list itself.
        std::vector<P> point{P(i, -i)};
        const std::wstring text = L"Straße " + std::to_wstring(i);
        list.addEntity(entity(MpvIds(1, 0, 0, static_cast<std::uint16_t>(i)), dmText, point, text.c_str()), false);
        std::vector<P> line(7, P(i, i));
        list.addEntity(entity(MpvIds(2, 0, 0, static_cast<std::uint16_t>(i)), dmLine, line), false);
        texts.push_back(text);
    }
    // An entity of the list itself added again (its pools move while it is copied).
    list.addEntity(list[1], false);
    list.sort();
    // 200 texts, 200 lines and the one record that was added again.
    ASSERT_EQ(list.size(), 401);
    for (int i = 0; i < 200; ++i) {
        const magma::MpvData* text = list.find(MpvIds(1, 0, 0, static_cast<std::uint16_t>(i)));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring(text->text), texts[static_cast<std::size_t>(i)]);
        EXPECT_EQ(text->points[0], P(i, -i));
        const magma::MpvData* line = list.find(MpvIds(2, 0, 0, static_cast<std::uint16_t>(i)));
        ASSERT_EQ(line->count, 7);
        EXPECT_EQ(line->points[6], P(i, i));
    }
    const std::size_t before = list.weight();
    list.clear(true);
    EXPECT_EQ(list.size(), 0);
    EXPECT_LT(list.weight(), before);
}

TEST(MpvEntities, EntityCopiesOwnTheirPointsAndText)
{
    std::vector<P> points{P(0, 0), P(10, 0), P(10, 10), P(0, 0)};
    magma::MpvEntity area(entity(MpvIds(1, 2, 3, 4), dmArea, points));
    points[1] = P(99, 99);
    EXPECT_EQ(area.core().points[1], P(10, 0));
    EXPECT_EQ(area.core().goodPoint(), area.core().goodPoint());
    magma::MpvEntity copy(area);
    EXPECT_NE(copy.core().points, area.core().points);

    std::vector<P> at{P(5, 6)};
    std::wstring name = L"Monaco-Ville";
    magma::MpvEntity text(entity(MpvIds(), dmText, at, name.c_str()));
    name[0] = L'X';
    copy = text;
    EXPECT_EQ(std::wstring(copy.core().text), L"Monaco-Ville");
    EXPECT_EQ(copy.core().points[0], P(5, 6));
    // The source points into the very buffers being replaced, so the assignment must not release
    // or overwrite them before it has copied from them.
    copy = copy.core(); // from its own data
    EXPECT_EQ(std::wstring(copy.core().text), L"Monaco-Ville");
    copy.clear();
    EXPECT_EQ(copy.core().type, dmNone);
    EXPECT_EQ(copy.core().goodPoint(), P::invalid());

    std::vector<P> line{P(0, 0), P(2, 2), P(4, 4), P(8, 8)};
    EXPECT_EQ(entity(MpvIds(), dmLine, line).goodPoint(), P(4, 4));
}

TEST(MpvEntities, EntityFileRoundTripsEveryKindAndAnyText)
{
    orbisk::test::TempDir dir;
    magma::MpvEntities list;
    std::vector<P> line{P(1, 2), P(3, 4), P(-5, 6)};
    std::vector<P> area{P(0, 0), P(10, 0), P(10, 10), P(0, 0)};
    std::vector<P> at{P(7, -8)};
    // The quotes and the comma would split the field if written bare; the accents test the
    // encoding and the 300 letters a long field.
    const std::wstring awkward = L"\"Quai\", Albert 1er \x00e9t\x00e9 " + std::wstring(300, L'x');
    list.addEntity(entity(MpvIds(4, 1, 0, 0), dmLine, line), false);
    list.addEntity(entity(MpvIds(4, 1, 0, 1), dmLine, line), false);
    list.addEntity(entity(MpvIds(4, 1, 1, 0), dmArea, area), false);
    list.addEntity(entity(MpvIds(5, 1, 2, 0), dmText, at, awkward.c_str()), false);
    list.addEntity(entity(MpvIds(6, 1, 2, 1), dmIcon, at), false);
    list.sort();
    const auto path = dir / "entities.csv";
    ASSERT_TRUE(list.writeToCSV(wide(path)));
    const std::string written = orbisk::test::readFile(path);
    EXPECT_EQ(written.substr(0, kHeader.size()), kHeader);
    // Each point has a row of its own that repeats the identifiers, and the ordering column holds
    // its position from 0.
    EXPECT_NE(written.find("4,1,0,0,3,1,2,0,\"\"\n4,1,0,0,3,3,4,1,\"\"\n4,1,0,0,3,-5,6,2,\"\"\n"), std::string::npos);

    magma::MpvEntities back;
    ASSERT_TRUE(back.readFromCSV(wide(path)));
    ASSERT_EQ(back.size(), list.size());
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].ids, list[i].ids);
        // The file has no column for the model, so the 9 that entity() set is not restored.
        EXPECT_EQ(back[i].ids.m_model, 0);
        EXPECT_EQ(back[i].type, list[i].type);
        ASSERT_EQ(back[i].count, list[i].count);
        for (int k = 0; k < list[i].count; ++k)
            EXPECT_EQ(back[i].points[k], list[i].points[k]);
    }
    EXPECT_EQ(std::wstring(back.find(MpvIds(5, 1, 2, 0))->text), awkward);
}

TEST(MpvEntities, EntityFileRefusesForeignHeadersAndBadOrderings)
{
    orbisk::test::TempDir dir;
    const auto path = dir / "entities.csv";
    magma::MpvEntities list;

    // Only the first two column names are swapped and the row itself is well formed, so the header
    // alone causes the refusal.
    orbisk::test::writeFile(path, "sheet,category,plot,meat,meaning,lon,lat,ordering,text\n1,1,0,0,2,5,5,0,\"\"\n");
    EXPECT_FALSE(list.readFromCSV(wide(path)));
    EXPECT_EQ(list.size(), 0);

    LogCapture log;
    // The line has just two usable rows, at positions 0 and 3, so it ends with 4 points. The
    // negative, huge and short rows add nothing and do not fail the file. The area's last row has
    // a field too many but still counts, giving its 4 points.
    orbisk::test::writeFile(path, kHeader + "1,1,0,0,3,0,0,0,\"\"\n"
                                            "1,1,0,0,3,5,5,3,\"\"\n"  // positions 1 and 2 skipped
                                            "1,1,0,0,3,9,9,-1,\"\"\n" // negative: left out
                                            "1,1,0,0,3,9,9,4000000000,\"\"\n"
                                            "1,1,0,0,3,9,9\n" // cut short
                                            "1,1,0,1,4,0,0,0,\"\"\n"
                                            "1,1,0,1,4,4,0,1,\"\"\n"
                                            "1,1,0,1,4,4,4,2,\"\"\n"
                                            "1,1,0,1,4,0,0,3,\"\",extra\n");
    ASSERT_TRUE(list.readFromCSV(wide(path)));
    ASSERT_EQ(list.size(), 2);
    const magma::MpvData* line = list.find(MpvIds(1, 1, 0, 0));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->count, 4);
    EXPECT_EQ(line->points[1], P(0, 0)) << "a skipped position takes the last point before it";
    EXPECT_EQ(line->points[2], P(0, 0));
    EXPECT_EQ(line->points[3], P(5, 5));
    EXPECT_EQ(list.find(MpvIds(1, 1, 0, 1))->count, 4);
    EXPECT_NE(log.text().find("ordering"), std::string::npos);

    EXPECT_FALSE(list.readFromCSV(wide(dir / "missing.csv")));
    // The writer does not create folders, so a path through absent ones fails.
    EXPECT_FALSE(list.writeToCSV(wide(dir / "no" / "such" / "folder.csv")));
}

namespace {

// A list kept in an order of its own, as the map layers keep theirs.
class OrderedList : public magma::MpvEntities {
public:
    using MpvEntities::sortEntities;
    using MpvEntities::sortEntitiesByKey;

protected:
    // Does nothing, so that the order set by the caller stands. If identifier order were put back
    // on both lists, they would agree whatever the key sort had done.
    void _sort() override {}
};

// Keys over all four bytes (the highest shared by all), many equal.
std::uint32_t mixedKey(const magma::MpvData& data)
{
    // Model 4 and entity 599 give 4 % 3 = 1 and 599 % 300 = 299, so the key is 0x5A01012B.
    // Remainders up to 299 need more than one byte, which brings the second lowest byte into play.
    return std::uint32_t(0x5A) << 24 | std::uint32_t(data.ids.m_model % 3) << 16 | data.ids.m_entity % 300u;
}

} // namespace

TEST(MpvEntities, SortingByAKeyIsTheStableSortOfItsOrder)
{
    // Equal keys keep the order in which they were added, and every record keeps its own points.
    OrderedList byKey, byComparison;
    // The plot number is the order of adding and is not part of the key, so it identifies each
    // record after sorting. At most 3 * 300 = 900 different keys exist for 2000 records, so ties
    // are certain.
    for (int i = 0; i < 2000; ++i) {
        std::vector<P> one{P(i, -i)};
        magma::MpvData data = entity(
            MpvIds(1, 0, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i * 7919 % 1000)), dmIcon, one);
        // Set after entity(), which would otherwise leave model 9 on all records and the third
        // byte of the key constant.
        data.ids.m_model = static_cast<std::uint8_t>(i * 31 % 7);
        byKey.appendEntity(data, false);
        byComparison.appendEntity(data, false);
    }
    byKey.sortEntitiesByKey(mixedKey);
    byComparison.sortEntities(
        [](const magma::MpvData& a, const magma::MpvData& b) { return mixedKey(a) < mixedKey(b); });
    ASSERT_TRUE(byKey.sorted());
    ASSERT_EQ(byKey.size(), 2000);
    for (int i = 0; i < 2000; ++i) {
        // Compares plots and not keys, because keys would still match if two records with equal
        // keys had changed places.
        ASSERT_EQ(byKey[i].ids.m_plot, byComparison[i].ids.m_plot) << i;
        EXPECT_EQ(byKey[i].points[0], P(byKey[i].ids.m_plot, -byKey[i].ids.m_plot));
    }
}
