/*
 * Exercises Coordinator from end to end: a WGS84 position in thousandths of a second of arc is
 * checked against the boundary, run through the chain and written as text, and texts or numbers
 * are turned back into such positions. SystemCoordinator takes recipe and boundary from a built-in
 * system, while the plain Coordinator objects show what happens without a boundary, text form or
 * recipe. A failing conversion returns false and leaves empty texts. The words used in texts are
 * shared by all coordinators, so the test that changes one puts it back.
 */
#include "common/convertor/conversion_set.h"
#include "common/convertor/coordinator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using convertor::Coordinator;
using convertor::ConvertorCommon;
using P = TmPoint<int>;

constexpr convertor::CalculateModeValue kNumbers = convertor::TextFormNumbers;
constexpr convertor::CalculateModeValue kShort = convertor::TextFormShort;
constexpr convertor::CalculateModeValue kLong = convertor::TextFormLong;

// A coordinator set to a built-in system and a text form.
class SystemCoordinator : public Coordinator {
public:
    // The identifier must be that of a built-in system, because find() gives null for others and
    // the result is used at once. The set ends with the constructor, so the pointer into it is not
    // kept.
    SystemCoordinator(const char* id, convertor::CalculateModeValue form)
    {
        const convertor::ConversionSet systems;
        const convertor::OneConversion* system = systems.find(id);
        setCalculateRecipe(system->recipe().c_str());
        setBoundary(system->boundary());
        setCalculateMode(convertor::CalculateTextForm, form);
    }
};

// Caister water tower in WGS84, thousandths of a second of arc (TG 51409 13177 on the national grid,
// about 100 m away through the three-parameter shift).
const double kCaisterLon = (1.0 + 43.0 / 60 + 0.0 / 3600) * 3600000 + 1000;
// With 3600000 units to the degree this comes to 189568000, and the longitude above to 6181000.
const double kCaisterLat = (52.0 + 39.0 / 60 + 28.0 / 3600) * 3600000;
// Prague.
const double kPragueLon = 14.42 * 3600000, kPragueLat = 50.08 * 3600000;

TEST(Coordinator, TextsOfEachKindOfSystem)
{
    struct Row {
        const char* id;
        convertor::CalculateModeValue form;
        double lon, lat;
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* joined;
    };
    // The two separate texts are longitude then latitude, but the joined text of an angle system
    // puts latitude first; plane systems keep x before y. One degree on the Miller map is
    // 6380935.276 * pi / 180, or 111368.3.
    const Row rows[] = {
        {"Format:dms", kNumbers, -0.5 * 3600000, 50.5 * 3600000, L"-0 30 00.0", L"50 30 00.0", L"50 30 00.0, -0 30 00.0"},
        {"Format:dms", kShort, -0.5 * 3600000, 50.5 * 3600000, L"0\u00B030'00.0\"W", L"50\u00B030'00.0\"N",
         L"50\u00B030'00.0\"N, 0\u00B030'00.0\"W"},
        {"Format:ddd", kLong, 14.25 * 3600000, -33.5 * 3600000, L"14.250000\u00B0 east", L"33.500000\u00B0 south",
         L"33.500000\u00B0 south, 14.250000\u00B0 east"},
        {"Format:msec", kNumbers, -1234, 5678, L"-1234", L"5678", L"5678, -1234"},
        {"World:Miller", kNumbers, 3600000, 0, L"111368.3", L"0.0", L"111368.3, 0.0"},
        {"World:Miller", kLong, 3600000, 0, L"x = 111368.3", L"y = 0.0", L"x = 111368.3, y = 0.0"},
    };
    for (const Row& row : rows) {
        const SystemCoordinator coordinator(row.id, row.form);
        std::wstring first, second, joined;
        ASSERT_TRUE(coordinator.recalculateF(row.lon, row.lat, first, second)) << row.id;
        EXPECT_EQ(first, row.first) << row.id;
        EXPECT_EQ(second, row.second) << row.id;
        ASSERT_TRUE(coordinator.recalculateF(row.lon, row.lat, joined)) << row.id;
        EXPECT_EQ(joined, row.joined) << row.id;
    }
}

TEST(Coordinator, GridTextsAgreeWithTheProjection)
{
    SystemCoordinator numbers("Gb:BNG", kNumbers);
    P grid(static_cast<int>(kCaisterLon), static_cast<int>(kCaisterLat));
    // projectF() replaces the position in the point with whole grid metres, and the texts must be
    // rounded the same way to agree with it.
    numbers.projectF(grid);
    std::wstring first, second;
    ASSERT_TRUE(numbers.recalculateF(kCaisterLon, kCaisterLat, first, second));
    EXPECT_EQ(first, std::to_wstring(grid.x));
    EXPECT_EQ(second, std::to_wstring(grid.y));

    const SystemCoordinator labels("Gb:BNG", kLong);
    ASSERT_TRUE(labels.recalculateF(kCaisterLon, kCaisterLat, first, second));
    EXPECT_EQ(first, L"Easting: " + std::to_wstring(grid.x));
    EXPECT_EQ(second, L"Northing: " + std::to_wstring(grid.y));

    const SystemCoordinator reference("Gb:OSG", kShort);
    std::wstring text;
    // Joining the two remainders works because both have five digits here, near 51409 and 13177;
    // std::to_wstring would not add the leading zeros that a smaller one needs.
    ASSERT_TRUE(reference.recalculateF(kCaisterLon, kCaisterLat, text));
    // The square TG is 600 km east and 300 km north of the grid's origin.
    EXPECT_EQ(text, L"TG" + std::to_wstring(grid.x - 600000) + std::to_wstring(grid.y - 300000));

    // The Czech grid's long labels name its own axes, Y and X, which are the values negated.
    SystemCoordinator krovak("Cz:Krovak", kLong);
    P czech(static_cast<int>(kPragueLon), static_cast<int>(kPragueLat));
    krovak.projectF(czech);
    ASSERT_TRUE(krovak.recalculateF(kPragueLon, kPragueLat, first, second));
    ASSERT_EQ(first.substr(0, 4), L"Y = ");
    ASSERT_EQ(second.substr(0, 4), L"X = ");
    // The projected point is rounded to whole metres, which can be 0.5 off; the other 0.05 leaves
    // room for the rounding of a text with one decimal.
    EXPECT_NEAR(std::stod(first.substr(4)), -czech.x, 0.55);
    EXPECT_NEAR(std::stod(second.substr(4)), -czech.y, 0.55);
    EXPECT_GT(std::stod(first.substr(4)), 700000.0);

    // Neither boundary nor text form is set, and the position still converts. The shift's output
    // is geographic, so its labels are lon and lat instead of plane axes.
    Coordinator shift;
    shift.setCalculateRecipe("[Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)]");
    ASSERT_TRUE(shift.recalculateF(0.0, 0.0, first, second));
    EXPECT_EQ(first.substr(0, 4), L"lon=");
    EXPECT_EQ(second.substr(0, 4), L"lat=");
}

TEST(Coordinator, PositionsWithoutTextFail)
{
    // Old contents show that a failing call clears both texts instead of leaving them alone.
    std::wstring first = L"old", second = L"old";
    const SystemCoordinator britain("Gb:BNG", kNumbers);
    // Prague's longitude is 51912000, far beyond the British limit of 6368134, although its
    // latitude lies within the limits.
    EXPECT_FALSE(britain.recalculateF(kPragueLon, kPragueLat, first, second)); // outside the boundary
    EXPECT_EQ(first, L"");
    EXPECT_EQ(second, L"");
    const SystemCoordinator world("World:Miller", kNumbers);
    EXPECT_FALSE(world.recalculateF(2147483647.0, 2147483647.0, first, second)); // the invalid point
    EXPECT_FALSE(world.recalculateF(1e300, 0.0, first, second));

    Coordinator unbounded;
    unbounded.setCalculateRecipe("[Miller(0.0)]");
    // With no boundary set, the invalid point has to be refused for its own sake.
    EXPECT_FALSE(unbounded.recalculateF(2147483647.0, 2147483647.0, first, second));
    EXPECT_TRUE(unbounded.recalculateF(5.0, 5.0, first, second));
    // The same position succeeded just before, so the failure comes from the text form alone.
    unbounded.setCalculateMode(convertor::CalculateTextForm, convertor::TextFormNone);
    EXPECT_FALSE(unbounded.recalculateF(5.0, 5.0, first, second));

    Coordinator empty;
    EXPECT_FALSE(empty.recalculateF(5.0, 5.0, first, second));
    EXPECT_FALSE(empty.recalculateB(L"1", L"2", first, second));
}

TEST(Coordinator, OutsideTheLetteredSquaresIsSaidInWords)
{
    Coordinator reference;
    // No boundary is set on purpose: with the system's own, this position would fail before the
    // grid step ran. The temporary set lives until the end of the statement, so the recipe pointer
    // is good for this call.
    reference.setCalculateRecipe(convertor::ConversionSet().find("Gb:OSG")->recipe().c_str());
    std::wstring text;
    ASSERT_TRUE(reference.recalculateF(-30.0 * 3600000, 40.0 * 3600000, text)); // mid Atlantic
    EXPECT_EQ(text, L"Out of coordinate range");
    // The word changes for the existing coordinator too, because the words belong to the class.
    ConvertorCommon::localise(L"out", L"Mimo rozsah sou\u0159adnic, a word longer than thirty-one characters");
    ASSERT_TRUE(reference.recalculateF(-30.0 * 3600000, 40.0 * 3600000, text));
    EXPECT_EQ(text, L"Mimo rozsah sou\u0159adnic, a word l"); // 31 characters
    // The change would outlast this test and reach others that run later in the same process.
    ConvertorCommon::localise(L"out", L"Out of coordinate range");
    // An unknown key is ignored, not added.
    ConvertorCommon::localise(L"no such key", L"x");
    EXPECT_EQ(ConvertorCommon::word(L"no such key"), L"");
}

TEST(Coordinator, TextsBackToPositions)
{
    SystemCoordinator britain("Gb:BNG", kNumbers);
    P grid(static_cast<int>(kCaisterLon), static_cast<int>(kCaisterLat));
    britain.projectF(grid);
    std::wstring lon, lat;
    // Blanks and tabs before a number are skipped, whereas letters after it, as in "12abc" below,
    // make the call fail.
    ASSERT_TRUE(britain.recalculateB(std::to_wstring(grid.x).c_str(), (L" \t" + std::to_wstring(grid.y)).c_str(), lon, lat));
    // Within the metre that the grid's whole numbers allow.
    EXPECT_NEAR(std::stod(lon), kCaisterLon, 60.0);
    // A metre is about 32 units of latitude, and about 53 of longitude at this parallel because
    // the meridians draw together, hence 40 here and 60 above.
    EXPECT_NEAR(std::stod(lat), kCaisterLat, 40.0);
    EXPECT_FALSE(britain.recalculateB(L"12abc", L"5", lon, lat));
    EXPECT_EQ(lon, L"");
    // Both numbers are well formed; it is the position they lead to that is checked against the
    // boundary.
    EXPECT_FALSE(britain.recalculateB(L"400000", L"-5000000", lon, lat)); // far south: outside the boundary
    EXPECT_EQ(lat, L"");

    const SystemCoordinator labelled("Gb:BNG", kShort);
    ASSERT_TRUE(labelled.recalculateB(static_cast<double>(grid.x), static_cast<double>(grid.y), lon, lat));
    EXPECT_EQ(lon.substr(0, 4), L"lon=");
    const SystemCoordinator longLabels("Gb:BNG", kLong);
    ASSERT_TRUE(longLabels.recalculateB(static_cast<double>(grid.x), static_cast<double>(grid.y), lon, lat));
    EXPECT_EQ(lat.substr(lat.size() - 5), L" msec");

    const SystemCoordinator osg("Gb:OSG", kNumbers);
    ASSERT_TRUE(osg.recalculateB(L"tg5140913177", L"", lon, lat));
    std::wstring gridLon, gridLat;
    // Five digits per axis are whole metres, so the reference and the plain numbers must give
    // identical texts.
    ASSERT_TRUE(britain.recalculateB(651409.0, 313177.0, gridLon, gridLat));
    EXPECT_EQ(lon, gridLon);
    EXPECT_EQ(lat, gridLat);
    // Equal texts could still be equally wrong, so the result is also held against the known
    // place, within 0.003 degrees or about 330 m of latitude.
    EXPECT_NEAR(std::stod(lon), 1.7179 * 3600000, 0.003 * 3600000);
    EXPECT_NEAR(std::stod(lat), 52.6576 * 3600000, 0.003 * 3600000);
    // A reference of another form never reads as the previous position.
    EXPECT_FALSE(osg.recalculateB(L"TG 51409 13177", L"", lon, lat));
    // The grid step leaves its values as they were when it refuses a reference, so without a
    // separate sign of failure the position read before would come out again.
    EXPECT_FALSE(osg.recalculateB(L"TG51", L"", lon, lat));

    const SystemCoordinator dms("Format:dms", kNumbers);
    // 14 * 3600000 + 25 * 60000 + 12 * 1000 is 51912000.
    ASSERT_TRUE(dms.recalculateB(L"14\u00B025'12\"E", L"50\u00B005'00\"N", lon, lat));
    EXPECT_EQ(lon, L"51912000");
    EXPECT_EQ(lat, L"180300000");
    const SystemCoordinator degrees("Format:ddd", kNumbers);
    ASSERT_TRUE(degrees.recalculateB(-14.5, 50.25, lon, lat)); // numbers written with ten decimals
    EXPECT_EQ(lon, L"-52200000");
    EXPECT_EQ(lat, L"180900000");
    const SystemCoordinator world("World:Miller", kNumbers);
    // A number can be finite and still lead to no position on the map, which must be reported as a
    // failure.
    EXPECT_FALSE(world.recalculateB(0.0, 1e300, lon, lat));
}

TEST(ConvertorCommon, AnglesInEveryForm)
{
    struct Row {
        double value;
        convertor::FormatAngle form;
        convertor::FormatLatLon latLon;
        const wchar_t* text;
    };
    const double oneAndHalf = 1.5 * 3600000;
    // With a latitude or longitude kind the sign turns into a letter and the minus goes;
    // AngleSigned keeps the minus and adds no letter. The value 9 is no known form and gives an
    // empty text.
    const Row rows[] = {
        {-oneAndHalf, convertor::AngleDms, convertor::AngleLongitude, L"1\u00B030'00.0\"W"},
        {oneAndHalf, convertor::AngleDms, convertor::AngleLatitude, L"1\u00B030'00.0\"N"},
        {-oneAndHalf, convertor::AngleDmm, convertor::AngleLatitude, L"1\u00B030.0000'S"},
        {oneAndHalf, convertor::AngleDegrees, convertor::AngleLongitude, L"1.500000\u00B0E"},
        {-oneAndHalf, convertor::AngleDegrees, convertor::AngleSigned, L"-1.500000\u00B0"},
        {-1234.0, convertor::AngleMilliseconds, convertor::AngleSigned, L"-1234"},
        {1234.0, static_cast<convertor::FormatAngle>(9), convertor::AngleLatitude, L""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ConvertorCommon::milisecondsToDegrees(row.value, row.form, row.latLon), row.text) << row.value;
}

} // namespace
