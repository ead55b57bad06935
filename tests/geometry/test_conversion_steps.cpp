/*
 * Runs recipes of one or two steps on the projector's working values, so results are compared as
 * full doubles instead of rounded texts. It covers the recipe language first, then round trips
 * over grids of positions, then known points and odd inputs for single steps. forward() and
 * backward() convert between degrees and radians around the chain; tests of plane or text input
 * set values() themselves and call the raw runs. The working values stay in the projector between
 * calls, and several tests rely on a backward run starting from what the forward run left.
 */
#include "tests/geometry/exposed_projector.h"

#include "common/convertor/step_tmercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using orbisk::test::ExposedProjector;

// The order is the two semi-axes in metres, the scale, the origin's latitude and longitude, then
// the northing and easting given to the origin. North comes before east in both pairs, so 49 N 2 W
// maps to x = 400000 and y = -100000.
constexpr const char* kBritishTM = "[TMercator(6377563.396,6356256.909,0.9996012717,49,-2,-100000,400000)]";
// The shift's target ellipsoid has to be the one the projection works on, hence the same two
// semi-axes in both steps.
constexpr const char* kIrishGrid = "[Delta(6377340.189,6356034.477,-506.0,122.0,-611.0)]"
                                   "[TMercator(6377340.189,6356034.477,1.000035,53.5,-8,250000,200000)]";

// Gives an empty name when no chain was built, which is how a rejected recipe shows.
std::string firstStepName(const char* recipe)
{
    const ExposedProjector projector(recipe);
    return projector.first() ? projector.first()->name() : "";
}

TEST(RecipeLanguage, NamesMatchByLeadingLettersWithoutCase)
{
    struct Row {
        const char* recipe;
        const char* step;
    };
    // JTSK is the beginning of JTSKD, so with matching by leading letters the longer name has to
    // win or "[JTSKD()]" would make the wrong step. The last row shows that one unknown step
    // rejects the whole recipe, including the good step before it.
    for (const Row& row : {Row{"[Albers()]", "Albers"}, Row{"[ \t\r\ndelta()]", "Delta"}, Row{"[FLATTEN(45)]", "Flatten"},
                           Row{"[Format(1)]", "Format"}, Row{"[JTSKD()]", "JTSKD"}, Row{"[jtsk()]", "JTSK"},
                           Row{"[Linear()]", "Linear"}, Row{"[millerish (0)]", "Miller"}, Row{"[Null()]", "Null"},
                           Row{"[OSGrid()]", "OSGrid"}, Row{"[TMercator()]", "TMercator"},
                           Row{"[Null]  [Miller(0)]", "Null"}, // the "(" of a later step serves
                           Row{"[Nothing()]", ""}, Row{"[Miller]", ""}, Row{"Miller(0)", ""}, Row{"", ""},
                           Row{"[Miller(0)][Bogus()]", ""}}) {
        EXPECT_EQ(firstStepName(row.recipe), row.step) << row.recipe;
    }
}

TEST(RecipeLanguage, ArgumentsCountOnlyInFull)
{
    // " miller ( 10 )" makes a Miller step with the central meridian 10 degrees.
    double x = 10.0, y = 0.0;
    ExposedProjector("[ miller ( 10 )]").forward(x, y);
    EXPECT_DOUBLE_EQ(x, 0.0);
    // Two values for one parameter: the default 0.
    x = 10.0;
    // Taking the first value alone would put the meridian at 1 degree and give about 1002315
    // instead of 1113683.
    ExposedProjector("[Miller(1,2)]").forward(x, y);
    EXPECT_NEAR(x, 10.0 * ExposedProjector::kRadiansPerDegree * 6380935.276, 1e-6);
    // Numbers are read in the C locale, with exponents and signs; a bad value reads as 0.
    x = 0.0;
    // At longitude 0 a meridian of 15 degrees gives about -1670525; a reader that stopped at the
    // exponent would use 1.5 degrees and give a tenth of that.
    ExposedProjector("[Miller(+1.5e1)]").forward(x, y);
    EXPECT_NEAR(x, -15.0 * ExposedProjector::kRadiansPerDegree * 6380935.276, 1e-6);
    x = 0.0;
    ExposedProjector("[Miller(abc)]").forward(x, y);
    EXPECT_DOUBLE_EQ(x, 0.0);
    // A recipe cut off inside the arguments takes the defaults.
    x = 0.0;
    // The 15 has been read up to the end of the text but must not count, because the closing
    // bracket never came.
    ExposedProjector("[Miller(15").forward(x, y);
    EXPECT_DOUBLE_EQ(x, 0.0);
}

// Every step, forward then backward over a grid of positions, gives the position back.
TEST(ConversionSteps, EveryStepGoesBackWhereItCameFrom)
{
    struct Row {
        const char* recipe;
        double lon0, lon1, lat0, lat1;
        double tolerance; // degrees
    };
    // One degree of latitude is about 111 km, so 1e-9 is a tenth of a millimetre, 1e-7 a
    // centimetre and 3e-4 some 33 m. The text steps lose what their last digit cannot hold: tenths
    // of a second allow an error of 0.05 seconds, which is the 0.05 / 3600 of Format(1). The last
    // row has two steps, so its way back must undo them in reverse order.
    const Row rows[] = {
        {"[Null()]", -180, 180, -90, 90, 1e-9},
        {"[Miller(12.5)]", -170, 170, -85, 85, 1e-9},
        {"[Flatten(49.5)]", -20, 20, -60, 60, 1e-9},
        {"[Albers(6371000,20,60,-96)]", -130, -60, 20, 55, 1e-9},
        {"[Albers()]", -10, 30, 35, 65, 1e-9},
        // Heights are taken as 0 both ways, which the shift's own height turns into a millimetre.
        {"[Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)]", -10, 5, 48, 62, 1e-7},
        {kBritishTM, -8, 2, 49, 61, 1e-7}, // the series leave millimetres six degrees off the meridian
        {kIrishGrid, -10.5, -5.5, 51.3, 55.5, 1e-7},
        {"[TMercator()]", -11, -5, 51, 56, 1e-7},
        {"[JTSK()]", 12, 19, 48.5, 51.1, 1e-8},
        {"[JTSKD()]", 12.5, 18.5, 48.8, 50.9, 3e-4}, // two separate polynomial fits
        {"[Format(0)]", -180, 180, -90, 90, 1e-6},
        {"[Format(1)]", -180, 180, -90, 90, 0.05 / 3600},
        {"[Format(2)]", -180, 180, -90, 90, 0.0001 / 60},
        {"[Format(3)]", -180, 180, -90, 90, 1e-6},
        {"[Linear(2,0.5,-1,3,100,-50)][Format(3)]", -10, 10, -10, 10, 1e-6},
    };
    for (const Row& row : rows) {
        const ExposedProjector projector(row.recipe);
        // A chain that does nothing also brings a position back, so a rejected recipe could pass
        // the round trip unnoticed without this check.
        ASSERT_NE(projector.status(), convertor::StatusNone) << row.recipe;
        // Nine positions per axis include both ends of the range. Multiplying the double range by
        // i before dividing by 8 keeps the division out of integer arithmetic.
        for (int i = 0; i <= 8; ++i) {
            for (int j = 0; j <= 8; ++j) {
                const double lon = row.lon0 + (row.lon1 - row.lon0) * i / 8;
                const double lat = row.lat0 + (row.lat1 - row.lat0) * j / 8;
                double x = lon, y = lat;
                // Both directions must use the same projector: the Format steps pass their result
                // on as text in its working values, not through x and y.
                projector.forward(x, y);
                projector.backward(x, y);
                EXPECT_NEAR(x, lon, row.tolerance) << row.recipe << " at " << lon << "," << lat;
                EXPECT_NEAR(y, lat, row.tolerance) << row.recipe << " at " << lon << "," << lat;
            }
        }
    }
}

TEST(ConversionSteps, TransverseMercatorOrigins)
{
    // 49N 2W is the British grid's true origin.
    double x = -2.0, y = 49.0;
    ExposedProjector(kBritishTM).forward(x, y);
    EXPECT_NEAR(x, 400000.0, 1e-6);
    EXPECT_NEAR(y, -100000.0, 1e-6);
    // The Ordnance Survey's worked example: 52 39 27.2531 N, 1 43 4.5177 E on the Airy ellipsoid is
    // TG 51409 13177, easting 651409.903 and northing 313177.270.
    x = 1.0 + 43.0 / 60 + 4.5177 / 3600;
    y = 52.0 + 39.0 / 60 + 27.2531 / 3600;
    ExposedProjector(kBritishTM).forward(x, y);
    EXPECT_NEAR(x, 651409.903, 0.001);
    EXPECT_NEAR(y, 313177.270, 0.001);
    // Starts from the unrounded forward result, not from the published figures, which are given to
    // the millimetre; 1e-8 degrees is about that size.
    ExposedProjector(kBritishTM).backward(x, y);
    EXPECT_NEAR(x, 1.0 + 43.0 / 60 + 4.5177 / 3600, 1e-8);
    EXPECT_NEAR(y, 52.0 + 39.0 / 60 + 27.2531 / 3600, 1e-8);
}

TEST(ConversionSteps, TransverseMercatorBackwardRefinesOnBothSidesOfTheOrigin)
{
    // Far south of the origin's latitude (53.5 N) of the Irish grid, where a refinement that
    // looks at one side only stops at its first estimate, hundreds of metres off.
    const ExposedProjector projector("[TMercator()]");
    // The longitude is that of the central meridian, so the latitude is what gets tested, below,
    // at and above the origin. An estimate 100 m off would miss by about 0.0009 degrees, some
    // 90000 times the tolerance.
    for (const double lat : {51.4, 52.0, 53.5, 55.4}) {
        double x = -8.0, y = lat;
        projector.forward(x, y);
        projector.backward(x, y);
        EXPECT_NEAR(y, lat, 1e-8) << lat;
    }
    // A northing that has no latitude ends the refinement after its last step.
    projector.values().x = 0.0;
    // Nothing is compared after this run; that it returns at all is the check, since a refinement
    // without a limit on its steps could go on forever. Not-a-number follows because its
    // comparisons come out false, which can defeat a test for convergence.
    projector.values().y = std::numeric_limits<double>::max();
    projector.runBackwardRaw();
    projector.values().y = std::numeric_limits<double>::quiet_NaN();
    projector.runBackwardRaw();
    EXPECT_TRUE(std::isnan(projector.values().y));
}

TEST(ConversionSteps, DirectCzechPolynomialAtItsCentre)
{
    // At 50 N 15 E only the constant terms remain.
    double x = 15.0, y = 50.0;
    ExposedProjector("[JTSKD()]").forward(x, y);
    // Both values are negative because the grid's own axes count towards the west and south, while
    // the step gives values growing to the east and north.
    EXPECT_NEAR(x, -703011.80672981, 1e-6);
    EXPECT_NEAR(y, -1058147.1808238, 1e-6);
}

TEST(ConversionSteps, FlattenScalesByTheParallel)
{
    double x = 1.0, y = 1.0;
    ExposedProjector("[Flatten(60)]").forward(x, y);
    // The cosine of 60 degrees is 0.5, so a degree of longitude gives about 55684 m while a degree
    // of latitude keeps its full 111368 m.
    EXPECT_NEAR(x, 6380935.276 * 0.5 * ExposedProjector::kRadiansPerDegree, 1e-6);
    EXPECT_NEAR(y, 6380935.276 * ExposedProjector::kRadiansPerDegree, 1e-6);
    // At the pole the parallel's scale stays at least 0.001, so the way back divides by it.
    x = 1.0;
    // The lower limit applies to radius times cosine, so the expected value has no radius in it.
    // Without the limit the product would be about 4e-10 here, from the rounding error of the
    // cosine alone.
    ExposedProjector("[Flatten(90)]").forward(x, y);
    EXPECT_NEAR(x, 0.001 * ExposedProjector::kRadiansPerDegree, 1e-12);
}

TEST(ConversionSteps, LinearMapsThePlaneAndFallsBackToTheIdentity)
{
    struct Row {
        const char* recipe;
        double x, y;
    };
    // m11 = 2, m21 = 0.5, m12 = -1, m22 = 3, tx = 100, ty = -50 takes (10, 20) to (100, 15).
    for (const Row& row : {Row{"[Linear(2,0.5,-1,3,100,-50)]", 100.0, 15.0}, Row{"[Linear(2,0.5,-1,3,100)]", 10.0, 20.0},
                           Row{"[Linear(1,2,2,4,5,5)]", 10.0, 20.0}}) {
        // Five numbers are one too few, and 1,2,2,4 has the determinant 1 * 4 - 2 * 2 = 0 and so
        // no way back; both recipes must leave the point as it is.
        ExposedProjector projector(row.recipe);
        projector.values().x = 10.0;
        projector.values().y = 20.0;
        projector.runForwardRaw();
        // The matrix is given column by column: x = 2 * 10 - 1 * 20 + 100 = 100 and y = 0.5 * 10 +
        // 3 * 20 - 50 = 15.
        EXPECT_DOUBLE_EQ(projector.values().x, row.x) << row.recipe;
        EXPECT_DOUBLE_EQ(projector.values().y, row.y) << row.recipe;
        projector.runBackwardRaw();
        EXPECT_NEAR(projector.values().x, 10.0, 1e-12) << row.recipe;
        EXPECT_NEAR(projector.values().y, 20.0, 1e-12) << row.recipe;
    }
}

TEST(ConversionSteps, AlbersBackwardClampsOutsideTheProjection)
{
    ExposedProjector projector("[Albers()]");
    // 100000 km lies far outside the map, where the inverse sine has no value. The raw run leaves
    // radians, so a clamped latitude is half of pi; the sign is left open.
    for (const double far : {1e8, -1e8}) {
        projector.values().x = 0.0;
        projector.values().y = far;
        projector.runBackwardRaw();
        EXPECT_DOUBLE_EQ(std::fabs(projector.values().y), 1.5707963267948966) << far;
    }
    // Standard parallels that make no cone take the defaults.
    double x = 10.15, y = 48.8;
    // Parallels at -30 and 30 degrees make the cone constant (sin -30 + sin 30) / 2 = 0, which the
    // projection would have to divide by.
    ExposedProjector("[Albers(6380935.276,-30,30,10.15)]").forward(x, y);
    double dx = 10.15, dy = 48.8;
    ExposedProjector("[Albers()]").forward(dx, dy);
    EXPECT_DOUBLE_EQ(x, dx);
    EXPECT_DOUBLE_EQ(y, dy);
}

TEST(ConversionSteps, OSGridReferences)
{
    ExposedProjector projector("[OSGrid()]");
    struct Row {
        double east, north;
        const wchar_t* reference;
    };
    // The values are rounded to whole metres before the square is chosen: 313176.5 becomes 313177,
    // and -0.4 becomes 0 and stays inside while -1 falls out. For 651409 and 313177 the square is
    // the seventh to the east and the fourth to the north, TG, with 51409 and 13177 left over. An
    // empty result also covers squares without letters inside the area, and 1e20, which no int
    // could hold.
    for (const Row& row : {Row{651409.4, 313176.5, L"TG5140913177"}, Row{0, 0, L"SV0000000000"},
                           Row{499999.4, 1299999.4, L"HP9999999999"}, Row{700000, 0, L""}, Row{-0.4, 5, L"SV0000000005"},
                           Row{-1, 5, L""}, Row{5, -100, L""}, Row{150000, 450000, L""}, Row{1e20, 5, L""}}) {
        projector.values().x = row.east;
        projector.values().y = row.north;
        // A reference is a single text, so the step has to clear the second one, or the text of an
        // earlier run would stay.
        projector.values().text[1] = L"stale";
        projector.runForwardRaw();
        EXPECT_EQ(projector.values().text[0], row.reference) << row.east << "," << row.north;
        EXPECT_EQ(projector.values().text[1], L"");
    }

    struct Back {
        const wchar_t* reference;
        double east, north; // -1 when the values stay
    };
    // The digits split evenly between east and north, and fewer digits mean a coarser unit:
    // "514131" is 514 and 131 hundreds of metres, giving 51400 and 13100 within TG. One digit per
    // axis, an odd count, blanks, unknown letters and stray characters are refused.
    for (const Back& row : {Back{L"tg514131", 651400, 313100}, Back{L"TG5113", 651000, 313000}, Back{L"TG51", -1, -1},
                            Back{L"Tg5140913177", 651409, 313177}, Back{L"SV0000000000", 0, 0},
                            Back{L"TG 51409 13177", -1, -1}, Back{L"TG514", -1, -1}, Back{L"XX1234", -1, -1},
                            Back{L"TG51a131", -1, -1}, Back{L"", -1, -1}}) {
        // Presetting -1 rather than 0 tells a refused reference from the valid SV0000000000, whose
        // position is 0, 0.
        projector.values().x = projector.values().y = -1;
        projector.values().text[0] = row.reference;
        projector.runBackwardRaw();
        EXPECT_EQ(projector.values().x, row.east) << std::wstring(row.reference).size();
        EXPECT_EQ(projector.values().y, row.north) << std::wstring(row.reference).size();
    }
}

TEST(ConversionSteps, FormatTexts)
{
    struct Row {
        const char* recipe;
        double lon, lat; // degrees
        unsigned mode;
        const wchar_t* first;
        const wchar_t* second;
    };
    // Rounding comes before the split into parts, so 59.99999 seconds carries into the minute as
    // "0 01 00.0". The minus of -0.5 degrees has to be kept apart from the whole degrees, which
    // are 0 and cannot carry it. Mode 16 leaves out the degree and minute signs that 32 and 48
    // add. An unknown form such as 7 gives two empty texts.
    const Row rows[] = {
        {"[Format(1)]", 14.5, -0.5, 16, L"14 30 00.0", L"-0 30 00.0"},
        {"[Format(1)]", 14.5, -0.5, 32, L"14\u00B030'00.0\"", L"-0\u00B030'00.0\""},
        {"[Format(1)]", 59.99999 / 3600, 1.0 - 0.01 / 3600, 16, L"0 01 00.0", L"1 00 00.0"}, // never 60 seconds
        {"[Format(0)]", -1.0, 50.0, 16, L"-3600000", L"180000000"},
        {"[Format(2)]", 14.5, 50.08625, 16, L"14 30.0000", L"50 05.1750"},
        {"[Format(2)]", 14.5, 50.08625, 48, L"14\u00B030.0000'", L"50\u00B005.1750'"},
        {"[Format(3)]", -14.25, 50.08625, 16, L"-14.250000", L"50.086250"},
        {"[Format(3)]", -14.25, 50.08625, 32, L"-14.250000\u00B0", L"50.086250\u00B0"},
        {"[Format(2.6)]", 0, 0, 16, L"0.000000", L"0.000000"}, // the form rounds half up to 3
        {"[Format(7)]", 14.5, 50.0, 16, L"", L""},
    };
    for (const Row& row : rows) {
        ExposedProjector projector(row.recipe);
        projector.setCalculateMode(convertor::CalculateTextForm, static_cast<convertor::CalculateModeValue>(row.mode));
        double x = row.lon, y = row.lat;
        projector.forward(x, y);
        EXPECT_EQ(projector.values().text[0], row.first) << row.recipe << " " << row.lon;
        EXPECT_EQ(projector.values().text[1], row.second) << row.recipe << " " << row.lat;
    }
}

TEST(ConversionSteps, FormatReadsAnyDecoration)
{
    struct Row {
        const char* recipe;
        const wchar_t* text;
        double degrees;
    };
    // A decimal comma works like a point, and the minus in "-0 30" must survive the zero degrees.
    // "S-" makes the angle negative once; letter and sign do not cancel. A text without digits
    // reads as 0.
    const Row rows[] = {
        {"[Format(1)]", L"50\u00B005'10.5\"N", 50.0 + 5.0 / 60 + 10.5 / 3600},
        {"[Format(1)]", L"50 05 10,5 S-", -(50.0 + 5.0 / 60 + 10.5 / 3600)},
        {"[Format(2)]", L"-0 30", -0.5},
        {"[Format(3)]", L"  14.25 E", 14.25},
        {"[Format(0)]", L"-3600000 msec", -1.0},
        {"[Format(1)]", L"north", 0.0},
    };
    for (const Row& row : rows) {
        ExposedProjector projector(row.recipe);
        projector.values().text[0] = row.text;
        // The same text goes into both slots, so longitude and latitude are shown to be read
        // alike.
        projector.values().text[1] = row.text;
        projector.runBackwardRaw();
        EXPECT_NEAR(projector.values().x / ExposedProjector::kRadiansPerDegree, row.degrees, 1e-9) << row.recipe;
        EXPECT_NEAR(projector.values().y / ExposedProjector::kRadiansPerDegree, row.degrees, 1e-9) << row.recipe;
    }
}

} // namespace
