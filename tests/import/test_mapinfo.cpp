// MapInfo interchange files and the GIS sources: the coordinate-system clauses and the recipes
// they give (their arithmetic against PROJ), the object reader on small files of our own, every
// MIF/MID pair of the sample data read object by object as GDAL reads it, and the two GIS
// sources walking their pairs of files in step.

#include "common/convertor/coordinator.h"
#include "common/transcoder.h"
#include "import/digger_pages.h"
#include "import/digger_sorcerer.h"
#include "import/gis_connection.h"
#include "import/mapinfo_coordsys.h"
#include "import/prj_reader.h"
#include "common/convertor/conversion_set.h"
#include "import/meat_parser.h"
#include "tests/geometry/exposed_projector.h"
#include "tests/geometry/proj_transform.h"
#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "tests/import/reference_reader.h"
#include "tests/import/wizard_support.h"
#include "tests/support/test_support.h"
#include "widgets/qex_table_widget.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

namespace fs = std::filesystem;
using meatparser::MeatParser;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

// Splits off the leading keyword and hands the rest of the clause to the matching reader of a
// fresh coordinator. Whatever does not start with "Earth " goes to the non-earth reader with its
// first nine characters skipped, so a clause given here must be at least as long as "NonEarth ".
// Whether the clause was taken comes back through accepted, and the recipe is returned in either
// case.
std::string recipeOf(const std::string& clause, bool& accepted)
{
    convertor::Coordinator coordinator;
    const std::string earth = "Earth ", nonEarth = "NonEarth ";
    if (clause.rfind(earth, 0) == 0)
        accepted = meatparser_private::earthRecipe(clause.c_str() + earth.size(), coordinator);
    else
        accepted = meatparser_private::nonEarthRecipe(clause.c_str() + nonEarth.size(), coordinator);
    // The recipe is read after a refusal too. That lets a caller check what a refused clause
    // leaves in the coordinator, which the last check of the next test does with "[Null()]".
    return coordinator.calculateRecipe();
}

// The expected steps turn the clause's numbers round. Its datum shift of 375, -111, 431 to WGS 84
// appears in Delta with the signs reversed, and TMercator takes scale, latitude, longitude, false
// northing and false easting, where the clause gives longitude, latitude, scale, easting and
// northing.
const char* const kBritishGrid =
    "[Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)]"
    "[TMercator(6377563.396,6356256.909,0.9996012717,49,-2,-100000,400000)]";

// Compares recipes as text, so their formatting is part of what is fixed here: three decimals for
// the axes, ten for the scale factor, one for the shifts. A change in how a step prints its
// numbers fails this test even if the arithmetic stays the same.
TEST(MapinfoCoordSys, ClausesGiveTheirRecipes)
{
    // Each row pairs a clause with the exact recipe it must give. The rows with a null recipe
    // cover a projection that is not supported, a datum outside the table, missing parameters, a
    // missing projection number and missing units.
    const struct {
        const char* clause;
        const char* recipe; // null: rejected
    } cases[] = {
        {R"(Earth Projection 8, 79, "m", -2, 49, 0.9996012717, 400000, -100000)", kBritishGrid},
        // The datum of the file's own, with the same ellipsoid and shifts.
        {R"(Earth Projection 8, 999, 9, 375, -111, 431, "m", -2, 49, 0.9996012717, 400000, -100000)", kBritishGrid},
        {"Earth Projection 1, 104", "[Format(3)]"},
        {"Earth Projection 1, 28", "[Delta(6378388.000,6356911.946,87.0,98.0,121.0)][Format(3)]"},
        // Feet, in any case: the false easting of 700000 ft is 213360 m, then the scale to feet.
        {R"(Earth Projection 8, 74, "FT", -111.5, 31, 0.9999, 700000, 0)",
         "[TMercator(6378137.000,6356752.314,0.9999000000,31,-111.5,0,213360)]"
         "[Linear(3.2808398950131235,0.0,0.0,3.2808398950131235,0.0,0.0)]"},
        // Pulkovo 1942: Krassovsky's ellipsoid, shifted some 160 m from WGS 84.
        {R"(Earth Projection 8, 1001, "m", 39, 0, 1, 7500000, 0 Bounds (-749281.5, -10002137.4) (15749281.5, 10002137.4))",
         "[Delta(6378245.000,6356863.019,-28.0,130.0,95.0)]"
         "[TMercator(6378245.000,6356863.019,1.0000000000,0,39,0,7500000)]"},
        // The datums that coincide with WGS 84 need no shift.
        {"Earth Projection 1, 74", "[Format(3)]"},
        {"Earth Projection 1, 0", "[Format(3)]"},
        // A datum outside the table would be placed as WGS 84, hundreds of metres off: refused.
        {"Earth Projection 1, 1000", nullptr},
        {"Earth Projection 1, 160", nullptr},
        // Origins off the whole degree keep their decimals.
        {R"(Earth Projection 24, 28, "m", 12.5, 0.25, 0.9996, 500000, 0)",
         "[Delta(6378388.000,6356911.946,87.0,98.0,121.0)][TMercator(6378388.000,6356911.946,0.9996000000,0.25,12.5,0,"
         "500000)]"},
        {R"(NonEarth Units "m" Bounds (0, 0) (100, 100))", "[Flatten(0.0)]"},
        {R"(NonEarth Units "km")", "[Flatten(0.0)][Linear(0.0010000000000000,0.0,0.0,0.0010000000000000,0.0,0.0)]"},
        {R"(Earth Projection 3, 74, "m", -96, 23, 20, 60, 0, 0)", nullptr}, // Lambert conformal conic
        {R"(Earth Projection 8, 79, "m", -2, 49)", nullptr},
        {R"(Earth Projection 8, 9999, 9, 375, -111, 431, 0, 0, 0, 0, 0, "m", -2, 49, 1, 0, 0)", nullptr},
        {"Earth Projection", nullptr},
        {"Earth Units \"m\"", nullptr},
        {"NonEarth Bounds (0, 0) (1, 1)", nullptr},
    };
    // The recipe is compared only for the clauses that must be accepted. For a refused one the
    // flag alone counts in this loop, so a refusal cannot be mistaken for a wrong recipe.
    for (const auto& c : cases) {
        bool accepted = false;
        const std::string recipe = recipeOf(c.clause, accepted);
        EXPECT_EQ(accepted, c.recipe != nullptr) << c.clause;
        if (c.recipe)
            EXPECT_EQ(recipe, c.recipe) << c.clause;
    }
    // Starts as true so that the value is not the one a refusal would give, though the check below
    // looks at the recipe alone.
    bool accepted = true;
    // A clause without units is refused, and nothing of it may stay behind: the coordinator still
    // gives the recipe of one that was never set.
    EXPECT_EQ(recipeOf("NonEarth Bounds", accepted), "[Null()]");
}

// Checks the two lookup tables behind the clauses directly. unitFactor gives how many of the unit
// make one metre, and datumParameters gives the shift to WGS 84 together with the two axes of the
// ellipsoid.
TEST(MapinfoCoordSys, UnitsAndDatums)
{
    // One variable serves all the calls, so a value left over from the call before would be seen
    // by the check that follows.
    double factor = 0.0;
    EXPECT_TRUE(meatparser_private::unitFactor("FT", factor));
    EXPECT_EQ(factor, 3.2808398950131235);
    EXPECT_TRUE(meatparser_private::unitFactor("Survey Ft", factor));
    // The survey foot needs its own factor. It differs from the international foot in the sixth
    // decimal, 3.280833 against 3.280839, which is about two parts in a million, or a metre over
    // 500 km.
    EXPECT_EQ(factor, 3.2808334366795866);
    EXPECT_TRUE(meatparser_private::unitFactor("ch", factor));
    EXPECT_DOUBLE_EQ(factor, 0.04970998196513773);
    // Metres return false although the unit is a good one, because no scaling step is needed for
    // them. The return value therefore does not tell a metre from an unknown unit, and a caller
    // that must refuse unknown units has to tell the two apart by itself.
    EXPECT_FALSE(meatparser_private::unitFactor("m", factor));
    EXPECT_FALSE(meatparser_private::unitFactor("furlong", factor));
    // The factor is 1.0 again after the two calls that returned false, not the 0.0497 that the
    // chain left in it.
    EXPECT_EQ(factor, 1.0);

    // The shifts stand here as the table holds them, towards WGS 84, so datum 1001 has 28, -130,
    // -95 where its recipe in the test above has Delta with -28.0, 130.0, 95.0. The found flag is
    // the expected return value.
    const struct {
        int datum;
        bool found;
        double dx, dy, dz, a, b;
    } datums[] = {
        {1, true, -166, -15, 204, 6378249.145, 6356514.87},
        {62, true, -8, 160, 176, 6378206.4, 6356583.8},
        {103, true, 0, 8, 10, 6378135, 6356750.52},
        {146, true, 589, 76, 480, 6377397.155, 6356078.963},
        {149, true, -123, -206, 219, 6378249.145, 6356514.87},
        {104, true, 0, 0, 0, 6378137, 6356752.314}, // WGS 84 needs no shift
        {74, true, 0, 0, 0, 6378137, 6356752.314},
        {0, true, 0, 0, 0, 6378137, 6356752.314},
        {1001, true, 28, -130, -95, 6378245, 6356863.019},
        {1000, false, 0, 0, 0, 6378137, 6356752.314},
    };
    // The parameters are checked for the datum that is not found as well. It still yields the axes
    // of WGS 84 and no shift, so a caller that ignored the return value would place its points as
    // if they were on WGS 84.
    for (const auto& d : datums) {
        meatparser_private::DatumParameters p;
        // The numbers are compared exactly, with no tolerance, since they are constants looked up
        // and not results of a calculation.
        EXPECT_EQ(meatparser_private::datumParameters(d.datum, p), d.found) << d.datum;
        EXPECT_EQ(p.dx, d.dx) << d.datum;
        EXPECT_EQ(p.dy, d.dy) << d.datum;
        EXPECT_EQ(p.dz, d.dz) << d.datum;
        EXPECT_EQ(p.a, d.a) << d.datum;
        EXPECT_EQ(p.b, d.b) << d.datum;
    }
}

// Builds the same transformation twice, once from the MapInfo clause and once as a PROJ pipeline
// written by hand, and keeps the largest distance between them over a grid of places. This checks
// the arithmetic of the recipe steps, where the tests above check only their text and their
// tables.
TEST(MapinfoCoordSys, RecipesAgreeWithProj)
{
    // The beginning of the pipelines that have a datum shift: degrees already turned into radians
    // become geocentric coordinates on WGS 84, and the helmert step is left open for the case to
    // add its +x, +y and +z. Those carry the opposite signs of the clause's shift, because the
    // pipeline runs from WGS 84 to the file's datum.
    const std::string shift = "+step +proj=cart +ellps=WGS84 +step +proj=helmert ";
    // Bounds in metres, from WGS 84 to the file's coordinates and back. The way back through a
    // datum shift ends in the closed-form latitude of the common library's shift step, a few
    // millimetres off the exact one; the import keeps whole thousandths of a second (3 cm) of it.
    const struct {
        // The clause is given whole, with its "Earth " in front, and the PROJ text must describe
        // the same system by its own parameters. The degree ranges cover the area where the system
        // is meant to be used.
        const char* clause;
        std::string proj; // from WGS 84 degrees to the file's coordinates
        double lon0, lon1, lat0, lat1;
        // The two bounds have different units: forward is measured in the file's own units, so the
        // case in feet multiplies its millimetre by 3.28, while backward is in metres on the
        // ground.
        double forward, backward;
    } cases[] = {
        {R"(Earth Projection 8, 79, "m", -2, 49, 0.9996012717, 400000, -100000)",
         shift + "+x=-375 +y=111 +z=-431 +step +inv +proj=cart +a=6377563.396 +b=6356256.909 +step +proj=tmerc "
                 "+lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563.396 +b=6356256.909",
         -6.0, 1.8, 49.9, 58.7, 0.001, 0.003},
        {R"(Earth Projection 24, 28, "m", 12.5, 0.25, 0.9996, 500000, 0)",
         shift + "+x=87 +y=98 +z=121 +step +inv +proj=cart +ellps=intl +step +proj=tmerc +lat_0=0.25 +lon_0=12.5 "
                 "+k=0.9996 +x_0=500000 +y_0=0 +ellps=intl",
         9.5, 15.5, 36.0, 55.0, 0.001, 0.003},
        // Pulkovo 1942 in a Gauss-Kruger zone.
        {R"(Earth Projection 8, 1001, "m", 39, 0, 1, 7500000, 0)",
         shift + "+x=-28 +y=130 +z=95 +step +inv +proj=cart +ellps=krass +step +proj=tmerc +lat_0=0 +lon_0=39 +k=1 "
                 "+x_0=7500000 +y_0=0 +ellps=krass",
         36.0, 42.0, 44.0, 60.0, 0.001, 0.003},
        // Without a datum shift, the projection alone.
        {R"(Earth Projection 24, 74, "m", 12.5, 0.25, 0.9996, 500000, 0)",
         "+step +proj=tmerc +lat_0=0.25 +lon_0=12.5 +k=0.9996 +x_0=500000 +y_0=0 +a=6378137 +b=6356752.314", 9.5,
         15.5, 36.0, 55.0, 0.001, 0.001},
        // Feet: a millimetre is 0.0033 ft.
        {R"(Earth Projection 8, 74, "ft", -111.5, 31, 0.9999, 700000, 0)",
         "+step +proj=tmerc +lat_0=31 +lon_0=-111.5 +k=0.9999 +x_0=213360 +y_0=0 +a=6378137 +b=6356752.314 "
         "+units=ft",
         -114.0, -109.0, 31.0, 37.0, 0.001 * 3.2808398950131235, 0.001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clause);
        // The common first step of all the cases is put in front here, turning the degrees given
        // to PROJ into the radians that its later steps expect.
        const orbisk::test::ProjTransform proj(
            ("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad " + c.proj).c_str(), false);
        ASSERT_TRUE(proj.valid());
        orbisk::test::ExposedProjector ours;
        // Skips the six characters of "Earth ", since the reader takes the clause from the word
        // after it.
        ASSERT_TRUE(meatparser_private::earthRecipe(c.clause + 6, ours));
        double worstForward = 0.0, worstBackward = 0.0;
        // Twelve steps give 13 by 13 places for each case, with the edges of the area among them.
        // In the first case the longitudes run from -6.0 to 1.8 by 0.65 degrees.
        constexpr int kSteps = 12;
        for (int i = 0; i <= kSteps; ++i) {
            for (int j = 0; j <= kSteps; ++j) {
                const double lon = c.lon0 + (c.lon1 - c.lon0) * i / kSteps;
                const double lat = c.lat0 + (c.lat1 - c.lat0) * j / kSteps;
                const PJ_COORD expected = proj.forward(lon, lat);
                // The projector changes its arguments in place, so it gets copies and the degrees
                // stay available for the comparison of the way back.
                double x = lon, y = lat;
                ours.forward(x, y);
                worstForward = std::max(worstForward, std::hypot(x - expected.xy.x, y - expected.xy.y));
                // The way back starts from PROJ's coordinates and not from our own result. Errors
                // of the two directions that cancel each other would otherwise stay hidden.
                double bx = expected.xy.x, by = expected.xy.y;
                ours.backward(bx, by);
                // A degree is turned into metres by one rounded length, with the longitude
                // shortened by the cosine of the latitude. That is exact enough here, because the
                // differences being measured are millimetres.
                const double metresPerDegree = 111320.0;
                worstBackward = std::max(worstBackward, std::hypot((bx - lon) * metresPerDegree * std::cos(lat * M_PI / 180),
                                                                   (by - lat) * metresPerDegree));
            }
        }
        // The bounds are checked once after the whole grid, so a failing case gives its worst
        // distance and not up to 169 separate failures.
        EXPECT_LE(worstForward, c.forward);
        EXPECT_LE(worstBackward, c.backward);
        // The distances reached are written to the test's report also when it passes, so a slow
        // loss of accuracy can be seen before it crosses the bound.
        RecordProperty(std::string(c.clause) + " forward", std::to_string(worstForward));
        RecordProperty(std::string(c.clause) + " backward", std::to_string(worstBackward));
    }
}

// A MIF file (and its MID) written into the folder; the path without extension.
std::wstring writePair(const TempDir& dir, const std::string& name, const std::string& mif, const std::string& mid)
{
    writeFile(dir / (name + ".mif"), mif);
    // With an empty text no attribute file is written at all, which is how the tests get a MIF
    // without its MID. A MID written earlier under the same name in the folder would stay, so such
    // a test needs a name of its own.
    if (!mid.empty())
        writeFile(dir / (name + ".mid"), mid);
    // The path has no extension because the sources are opened by this common base. The tests that
    // use a parser directly add ".mif" themselves.
    return (dir / name).wstring();
}

// A header for two columns, so each MID row that goes with it needs a name and a number separated
// by a comma. It ends after the Data line and a blank line, and the objects are appended to it
// directly. It names no coordinate system, so coordinates are read as degrees.
const std::string kHeader = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 2\n  Name Char(20)\n"
                            "  Size Integer\nData\n\n";

// Uses EXPECT and not ASSERT because a fatal gtest check can stand only in a function that returns
// nothing. The parser is handed back even when opening failed, with the failure already recorded
// along with the parser's own error.
std::unique_ptr<MeatParser> openMif(const std::wstring& path)
{
    auto parser = meatparser::createParser(meatparser::ParserMif);
    EXPECT_TRUE(parser->open(path + L".mif")) << parser->m_error;
    return parser;
}

// The kind of the object last read, as the parser names it: icon, line, area, text or unsupported.
// The lookup by brackets adds an empty entry where there is none, so the parser cannot be const
// here.
std::wstring meaningOf(MeatParser& parser)
{
    return parser.m_attributes[meatparser::AttributeMeaning];
}

// Follows one header through its columns and recipe, then one with the loosest spelling that is
// still accepted, then the headers that must be refused together with the reason that is reported
// for each.
TEST(MifParser, HeaderColumnsAndRefusals)
{
    TempDir dir;
    auto parser = openMif(writePair(dir, "a", kHeader + "Point 1 2\n", ""));
    // The header's keys are stored in upper case whatever the file writes, and the value comes
    // without its quotation marks. The MapInfo tests further down look the delimiter up by this
    // key to split the MID.
    EXPECT_EQ(parser->m_header[L"DELIMITER"], L",");
    ASSERT_EQ(parser->m_columns.size(), 2u);
    EXPECT_EQ(parser->m_columns[0].name, L"Name");
    EXPECT_EQ(parser->m_columns[0].type, meatparser::ColumnInfo::Text);
    EXPECT_EQ(parser->m_columns[0].width, 20);
    EXPECT_EQ(parser->m_columns[1].type, meatparser::ColumnInfo::Integer);
    // The header of a MIF says nothing of how many objects follow, so the parser gives -1 after
    // opening. The number is known only after a walk through the file.
    EXPECT_EQ(parser->m_recordCount, -1);
    // Without a coordinate system the objects are longitude and latitude.
    EXPECT_EQ(parser->property(meatparser::PropertyRecipe), "[Format(3)]");
    parser->close();
    // Closing takes the coordinate system away again, so a parser that is used for a second file
    // cannot apply the recipe of the first.
    EXPECT_EQ(parser->property(meatparser::PropertyRecipe), "[Null()]");

    // Keywords in lower case, a quoted column name with blanks in it and no Delimiter line, for
    // which a tab is taken.
    auto tabbed = openMif(writePair(dir, "b", "Version 300\ncolumns 1\n  \"Long name that goes on past the limit\" "
                                              "decimal(10, 2)\ndata\npoint 1 2\n", ""));
    EXPECT_EQ(tabbed->m_header[L"DELIMITER"], L"\t");
    ASSERT_EQ(tabbed->m_columns.size(), 1u);
    // The name is cut after 31 characters, which here falls just after the word "the" and drops "
    // limit".
    EXPECT_EQ(tabbed->m_columns[0].name, L"Long name that goes on past the");
    EXPECT_EQ(tabbed->m_columns[0].type, meatparser::ColumnInfo::Decimal);
    // For a decimal column the first number in the brackets is the whole width and the second the
    // digits after the point, so decimal(10, 2) must give 10 and 2.
    EXPECT_EQ(tabbed->m_columns[0].width, 10);
    EXPECT_EQ(tabbed->m_columns[0].decimals, 2);

    // Each reason is only the end of the message or a part of it. The parser puts its general
    // sentence and the name of the file before it, and both are checked in the loop.
    const struct {
        const char* mif;
        const char* reason;
    } refused[] = {
        {"Columns 1\n  Flag Logical\nData\nPoint 1 2\n", "the column type 'Logical' of column 1 is not supported"},
        {"CoordSys Earth Projection 3, 74, \"m\", -96, 23, 20, 60, 0, 0\nColumns 0\nData\nPoint 1 2\n",
         "the coordinate system"},
        {"CoordSys Earth Projection 1, 1000\nColumns 0\nData\nPoint 1 2\n",
         "the coordinate system 'CoordSys Earth Projection 1, 1000' is not supported: the datum 1000 is not known"},
        {"Columns 0\nPoint 1 2\n", "there is no Data line"},
        {"Columns 0\nData\n\n", "there is no object after the Data line"},
        {"Columns 2\n  A Char(1)\n", "the file ends within the columns"},
    };
    for (const auto& r : refused) {
        const std::wstring path = writePair(dir, "bad", r.mif, "");
        auto bad = meatparser::createParser(meatparser::ParserMif);
        EXPECT_FALSE(bad->open(path + L".mif")) << r.mif;
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // message begins with the sentence. The same form is used for prefixes throughout these
        // tests.
        EXPECT_EQ(bad->m_error.rfind("Can't parse file header. ", 0), 0u) << bad->m_error;
        // The reason must follow directly after the file's name, which shows that the message
        // names the right file and not just some cause.
        EXPECT_NE(bad->m_error.find(velm::Transcoder::codepage(path) + ".mif: " + r.reason), std::string::npos)
            << bad->m_error;
    }
    auto missing = meatparser::createParser(meatparser::ParserMif);
    EXPECT_FALSE(missing->open((dir / "none.mif").wstring()));
    // A file that cannot be opened has a message of its own, without the sentence about the
    // header, so the user can tell a missing file from a damaged one.
    EXPECT_EQ(missing->m_error, "Can't open file '" + (dir / "none.mif").string() + "'.");
}

// Reads one file with eighteen objects of all the kinds in turn and checks what each leaves in the
// parser. The clauses after an object (Pen, Brush, Symbol, Font, Center and the like) must be read
// past in full, since a line left over would be taken for the start of the next object.
TEST(MifParser, ObjectsAndTheirClauses)
{
    TempDir dir;
    // The keywords vary in case, and some objects have their numbers on the first line and others
    // on the next, as with the two arcs. The collection has a region and a line inside it that
    // must not come out as objects of their own. The order must stay that of the expected table.
    const std::string objects = "Point 1 2\n    Symbol (35,16711680,12)\n"
                                "point 3 4\n"
                                "PLINE MULTIPLE 2\n  3\n0 0\n1 1\n2 2\n  4\n5 5\n6 6\n7 7\n8 8\n  Pen (1,2,0)\n  Smooth\n"
                                "Region 1\n  5\n0 0\n0 10\n10 10\n10 0\n0 0\n    Pen (1,2,0)\n    Brush (2,16777215,16777215)\n"
                                "    Center 5 5\n"
                                "Point 5 6\n    Symbol (\"pins/../../etc/Red Pin.bmp\",0,12,0)\n"
                                "MultiPoint 2\n  0 1\n  2 3\n  Symbol (35,0,12)\n"
                                "Line 0 0 4 4\n  Pen (1,2,0)\n"
                                "Pline\n  2\n  0 1\n  2 3\n"
                                "Rect 0 0 2 4\n  Brush (1,2,3)\n"
                                "RoundRect 0 0 2 4\n  0.5\n"
                                "Ellipse 0 0 4 2\n"
                                "Text \"Hello\"\n  0 1 2 3\n  Font (\"Arial\",0,12,0)\n  Label Line Simple 1 2\n"
                                "Arc 0 0 1 1\n  0 90\n  Pen (1,2,0)\n"
                                "Arc 0 0 1 1 0 90\n"
                                "COLLECTION 2\n  Region 1\n  3\n  0 0\n  1 1\n  1 0\n  Pline 2\n  0 0\n  1 1\n"
                                "None\n"
                                "Curve 1 2 3\n  9 9\n  Pen (1,2,0)\n"
                                "POINT 7 8\n";
    // The coordinate system line is put before the Version line, which the reader accepts. It
    // states longitude and latitude on WGS 84, so the numbers of the file are degrees.
    auto parser = openMif(writePair(dir, "objects", "CoordSys Earth Projection 1, 104\n" + kHeader + objects, ""));
    // Positions are whole thousandths of a second of arc, 3600000 to a degree. Point 1 2 must
    // therefore come out as 3600000, 7200000.
    const int ms = 3600000;
    const struct {
        const wchar_t* meaning;
        // Sizes of the parts as well as their number: the multiple line has to give 3 and 4
        // points. A rectangle gives 5, its four corners and the first again. The ellipse in the
        // box 0 0 4 2 is drawn with 57 points starting at the top of the box, at 2, 2.
        std::vector<std::size_t> parts; // points per part
        TmPoint<int> first;
        const wchar_t* image; // null: none
    } expected[] = {
        {L"icon", {1}, {1 * ms, 2 * ms}, L"UserMapinfoIcon35.png"},
        // A point without a symbol keeps the image of the point before it.
        {L"icon", {1}, {3 * ms, 4 * ms}, L"UserMapinfoIcon35.png"},
        {L"line", {3, 4}, {0, 0}, nullptr},
        // The next object starts after the region's Center line.
        {L"area", {5}, {0, 0}, nullptr},
        // A bitmap names a picture, never where to take it from.
        {L"icon", {1}, {5 * ms, 6 * ms}, L"Red Pin.bmp"},
        // Multipoints are read past, keeping the records after them.
        {L"unsupported", {}, {}, nullptr},
        {L"line", {2}, {0, 0}, nullptr},
        {L"line", {2}, {0, 1 * ms}, nullptr},
        {L"area", {5}, {0, 0}, nullptr},
        {L"area", {5}, {0, 0}, nullptr},
        {L"area", {57}, {2 * ms, 2 * ms}, nullptr},
        {L"text", {2}, {0, 1 * ms}, nullptr},
        {L"unsupported", {}, {}, nullptr},
        {L"unsupported", {}, {}, nullptr},
        {L"unsupported", {}, {}, nullptr}, // collection
        {L"unsupported", {}, {}, nullptr}, // none
        {L"unsupported", {}, {}, nullptr}, // an object this reader does not know
        {L"icon", {1}, {7 * ms, 8 * ms}, nullptr},
    };
    const std::size_t count = std::size(expected);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("object " + std::to_string(i + 1));
        // The return value says whether another object follows, not whether one was read. For the
        // last of the eighteen it is false although the object is there to be used, so a loop that
        // stops on false before looking at the object would lose it.
        EXPECT_EQ(parser->next(), i + 1 < count);
        // Fatal, because after an error the walk is over and all the later objects would fail as
        // well.
        ASSERT_EQ(parser->m_error, "");
        EXPECT_EQ(meaningOf(*parser), expected[i].meaning);
        std::vector<std::size_t> sizes;
        for (const auto& part : parser->m_parts)
            sizes.push_back(part.size());
        EXPECT_EQ(sizes, expected[i].parts);
        // An unsupported object has no parts, so there is no first point to compare.
        if (!parser->m_parts.empty() && !parser->m_parts[0].empty()) {
            EXPECT_EQ(parser->m_parts[0][0].x, expected[i].first.x);
            EXPECT_EQ(parser->m_parts[0][0].y, expected[i].first.y);
        }
        const auto image = parser->m_attributes.find(meatparser::AttributeImage);
        // A non-null image must match exactly, and an object that is not an icon must have no
        // image at all. The last point has neither check: it is an icon whose expected image is
        // left as null, since a point without a symbol may carry the one of an earlier point.
        if (expected[i].image)
            EXPECT_TRUE(image != parser->m_attributes.end() && image->second == expected[i].image);
        else if (std::wstring(expected[i].meaning) != L"icon")
            EXPECT_TRUE(image == parser->m_attributes.end());
    }
    // Asking again after the end stays false and does not start over. Going back to the first
    // object takes a rewind.
    EXPECT_FALSE(parser->next());

    // The rectangle's corners go round; the walk reads again from the first object.
    parser->rewind();
    // The rectangle is the ninth object of the file, so nine calls after the rewind make it the
    // current one.
    for (int i = 0; i < 9; ++i)
        parser->next();
    // A copy of the outline, taken with a checked access that throws if the object has no part.
    // Rect 0 0 2 4 must give the corners 0 0, 2 0, 2 4 and 0 4 in this order; crossing over
    // between them would turn the area into a bow tie.
    const std::vector<TmPoint<int>> rect = parser->m_parts.at(0);
    EXPECT_EQ(rect[1].x, 2 * ms);
    EXPECT_EQ(rect[1].y, 0);
    EXPECT_EQ(rect[2].x, 2 * ms);
    EXPECT_EQ(rect[2].y, 4 * ms);
    EXPECT_EQ(rect[3].x, 0);
    EXPECT_EQ(rect[3].y, 4 * ms);
}

// A damaged object must stop the reading with an error that says which object it is and why. Each
// case has a header that opens without complaint, so the damage shows only when the walk reaches
// the object.
TEST(MifParser, DamagedObjectsEndTheWalkNamingTheObject)
{
    TempDir dir;
    // The cases are a file cut short within a line, a point with one number, a region whose second
    // ring is missing, a negative count, a count of 2147483647 with a single point behind it and a
    // letter among the numbers. The huge count must end in a message like any other short file.
    const struct {
        const char* objects;
        int good; // objects read before the damaged one
        const char* reason;
    } cases[] = {
        {"Point 1 2\nPline 5\n0 0\n1 1\n", 1, "the file ends within the object"},
        {"Point 1 2\nPoint 3\n", 1, "the line 'Point 3' does not belong to the object"},
        {"Region 2\n  3\n0 0\n1 1\n2 2\n  Pen (1,2,3)\n", 0, "the line 'Pen (1,2,3)' does not belong to the object"},
        {"Pline -4\n0 0\n", 0, "does not belong to the object"},
        {"Region 1\n  2147483647\n0 0\n", 0, "the file ends within the object"},
        {"Point 1 2\nLine 0 0 x 1\n", 1, "does not belong to the object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects);
        const std::wstring path = writePair(dir, "damaged", kHeader + c.objects, "");
        auto parser = openMif(path);
        // The sound objects before the damage are delivered normally, and true is returned for
        // each because one more object follows it, damaged or not.
        for (int i = 0; i < c.good; ++i) {
            EXPECT_TRUE(parser->next());
            EXPECT_EQ(parser->m_error, "");
        }
        EXPECT_FALSE(parser->next());
        // Objects are numbered from 1 in the message, so with one good object before it the
        // damaged one is object 2.
        const std::string prefix = "Can't read object " + std::to_string(c.good + 1) + " of file '" +
                                   velm::Transcoder::codepage(path) + ".mif': ";
        EXPECT_EQ(parser->m_error.rfind(prefix, 0), 0u) << parser->m_error;
        EXPECT_NE(parser->m_error.find(c.reason), std::string::npos) << parser->m_error;
        // The point read before must not still be described as the current object. If its meaning
        // stayed, a caller that looked at the object before the error would take the same point
        // twice.
        EXPECT_NE(meaningOf(*parser), L"icon");
        // The walk does not try to go on behind the damage. Where the next object would start is
        // not known, and the attribute rows after it could no longer be matched to their objects.
        EXPECT_FALSE(parser->next());
    }
}

// The GIS sources over MapInfo pairs.
class MapinfoSource : public ::testing::Test {
protected:
    // The path is the common base of the pair without an extension. An opening that fails is
    // recorded with the connection's own error, but the connection is still returned.
    std::unique_ptr<import::ImportDataConnection> open(const std::wstring& path)
    {
        // The driver hands out a plain pointer that the caller owns, so it is put into a
        // unique_ptr at once.
        std::unique_ptr<import::ImportDataConnection> connection(driver.createConnection(digger::GisDriver::kMapinfo));
        EXPECT_TRUE(connection->open(path)) << connection->lastError();
        return connection;
    }

    TempDir dir;
    // A member of the fixture, and therefore still alive while the connections held by the test
    // bodies are used and released.
    digger::GisDriver driver;
};

// Of six objects three are points, and those three alone may come out, each with the row of the
// MID that stands at its own place in the file. A source that took the rows one after another for
// the points would give the first point the name "area".
TEST_F(MapinfoSource, OnlyPointsAreDeliveredWithTheirOwnAttributes)
{
    // A region stands before the points and a line and a region after them, so the first point
    // belongs to the second row. That row holds a comma within quotation marks, which must not
    // split it.
    const std::string mif = kHeader + "Region 1\n  3\n0 0\n1 1\n1 0\nPoint 1 2\n  Symbol (35,0,12)\n"
                                      "Point 3 4\n  Symbol (7,0,12)\nPoint 5 6\nLine 0 0 1 1\nRegion 1\n  3\n0 0\n1 1\n1 0\n";
    auto connection = open(writePair(dir, "layer", mif, "area,1\n\"first, point\",2\nsecond,3\nthird,4\nline,5\nlast,6\n"));
    EXPECT_EQ(connection->coordinateKind(), 0);
    EXPECT_EQ(connection->iconStyleKind(), 2);
    EXPECT_EQ(connection->columnNames(), (std::vector<std::wstring>{L"Name", L"Size"}));
    // Counts the points and not the six objects of the file, so that it agrees with the number of
    // records the walk will deliver.
    EXPECT_EQ(connection->recordCount(), 3);
    EXPECT_EQ(connection->contents(), L"The layer holds 3 point object(s) and 3 line(s), area(s) or text(s), which are not imported.");

    bool complete = false;
    // The second argument limits how many styles are collected. The third point has no symbol and
    // adds no style of its own, so two are found under the limit of ten and the list is complete.
    const std::vector<ImportStyle> styles = connection->iconStyles(L"", 10, complete);
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_TRUE(complete);
    EXPECT_EQ(styles[0].distinctStyle(), L"UserMapinfoIcon35.png");
    EXPECT_EQ(styles[0].value(ImportStyle::ParamFileOriginal), L"UserMapinfoIcon35.png");
    // The number of the symbol is filled up to two digits, so symbol 7 asks for the picture 07.
    EXPECT_EQ(styles[1].distinctStyle(), L"UserMapinfoIcon07.png");
    EXPECT_EQ(styles[0].idxModel(), 1);
    EXPECT_EQ(styles[1].idxModel(), 2);
    // With a limit of one the second style no longer fits, and the flag reports that there are
    // more than the list shows.
    connection->iconStyles(L"", 1, complete);
    EXPECT_FALSE(complete);
    // The values are collected from the rows of the points alone: "area", "line" and "last" do not
    // appear. Neither this pass nor the one for the styles may move the walk, which still starts
    // at the first point below.
    EXPECT_EQ(connection->distinctValues(L"Name", 10), (std::set<std::wstring>{L"first, point", L"second", L"third"}));

    // Only the rule for symbol 7 is given. The first point, with symbol 35, then has no icon,
    // while the third, which has no symbol, takes over that of the second and matches the rule.
    connection->setIconRules({styles[1]}, L"");
    const struct {
        const wchar_t* name;
        int x;
        const wchar_t* icon;
    } records[] = {{L"first, point", 1, nullptr}, {L"second", 3, L"UserMapinfoIcon07.png"}, {L"third", 5, L"UserMapinfoIcon07.png"}};
    for (const auto& r : records) {
        ASSERT_TRUE(connection->nextRecord());
        EXPECT_EQ(connection->values().at(0), r.name);
        TmPoint<int> position;
        ASSERT_TRUE(connection->position(position));
        // The x of each point is a whole number of degrees in the file, so the expected position
        // is that number times the 3600000 thousandths of a second in a degree.
        EXPECT_EQ(position.x, r.x * 3600000);
        const ImportStyle* icon = connection->iconStyle();
        // A record without a matching rule returns a null pointer, which is written as "none" here
        // so that both sides can be compared as text.
        EXPECT_EQ(icon ? icon->distinctStyle() : std::wstring(L"none"), r.icon ? r.icon : L"none");
    }
    // The walk ends with the last point although a line and a region follow it.
    EXPECT_FALSE(connection->nextRecord());
    // The end of the data and a failure both return false from nextRecord. An empty error is what
    // tells them apart, and an import has to ask for it before it calls itself finished.
    EXPECT_EQ(connection->lastError(), "");
}

// The MID has no header of its own, so the separator has to be carried over from the MIF. With the
// semicolon in force the commas are ordinary characters: "a,1;b" gives "a,1" and "b".
TEST_F(MapinfoSource, TheHeadersDelimiterSplitsTheAttributes)
{
    const std::string mif = "Version 300\nDelimiter \";\"\nColumns 2\n  A Char(5)\n  B Char(5)\nData\nPoint 1 2\nPoint 3 4\n";
    auto connection = open(writePair(dir, "semi", mif, "a,1;b\nc;d,2\n"));
    ASSERT_TRUE(connection->nextRecord());
    EXPECT_EQ(connection->values(), (std::vector<std::wstring>{L"a,1", L"b"}));
    ASSERT_TRUE(connection->nextRecord());
    EXPECT_EQ(connection->values(), (std::vector<std::wstring>{L"c", L"d,2"}));
}

// The charset named in the MIF also has to be applied to the bytes of the MID, which does not say
// how it is written. The same word is given in different code pages to show that the name of the
// charset decides and not the look of the bytes.
TEST_F(MapinfoSource, TheHeadersCharsetDecodesTheAttributes)
{
    // "Москва" and "Ижевск" in each code page, and a name of the Latin set beside them.
    const struct {
        const char* charset;
        // Raw bytes as they stand in the file. The Latin 2 entry is written as two literals
        // because a hexadecimal escape takes in all the hexadecimal digits that follow it, and the
        // letter d would be read as one of them.
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"WindowsCyrillic", "\xCC\xEE\xF1\xEA\xE2\xE0", L"\u041C\u043E\u0441\u043A\u0432\u0430"},
        {"CodePage866", "\x88\xA6\xA5\xA2\xE1\xAA", L"\u0418\u0436\u0435\u0432\u0441\u043A"},
        {"ISO8859_5", "\xBC\xDE\xE1\xDA\xD2\xD0", L"\u041C\u043E\u0441\u043A\u0432\u0430"},
        {"WindowsLatin2", "\xA3\xF3" "d\x9F", L"\u0141\u00F3d\u017A"},
        {"Neutral", "K\xC3\xB6ln", L"K\u00F6ln"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        const std::string mif = std::string("Version 300\nCharset \"") + c.charset +
                                "\"\nDelimiter \",\"\nColumns 2\n  Name Char(20)\n  Size Integer\nData\nPoint 1 2\n";
        // The name is written in quotation marks with a number after it, so decoding must leave
        // the marks and the delimiter intact as well. The number comes back as the text "7".
        auto connection = open(writePair(dir, "charset", mif, "\"" + c.bytes + "\",7\n"));
        ASSERT_TRUE(connection->nextRecord()) << connection->lastError();
        EXPECT_EQ(connection->values(), (std::vector<std::wstring>{c.text, L"7"}));
    }
}

// One connection is used for all the openings, which also shows that a refused file leaves it fit
// for the next one.
TEST_F(MapinfoSource, MissingAndShortFilesAreErrors)
{
    std::unique_ptr<import::ImportDataConnection> connection(driver.createConnection(digger::GisDriver::kMapinfo));
    const std::wstring noMid = writePair(dir, "nomid", kHeader + "Point 1 2\n", "");
    EXPECT_FALSE(connection->open(noMid));
    EXPECT_EQ(connection->lastError(), "Can't open file '" + velm::Transcoder::codepage(noMid) + ".mid'.");
    EXPECT_FALSE(connection->open((dir / "absent").wstring()));
    // With both files missing the message has two lines, the MIF first and the MID after it. The
    // second file is therefore tried although the first has already failed.
    EXPECT_NE(connection->lastError().find("absent.mif'.\nCan't open file '"), std::string::npos)
        << connection->lastError();

    // A damaged object is refused at the opening, not found halfway through the import.
    EXPECT_FALSE(connection->open(writePair(dir, "cut", kHeader + "Point 1 2\nPline 3\n0 0\n", "a,1\nb,2\n")));
    // The parser itself would report this object only on reaching it. The source finds it while
    // opening, and gives the parser's message with the number of the object.
    EXPECT_NE(connection->lastError().find("Can't read object 2"), std::string::npos);

    // An attribute file that ends early would give the points after it no attributes.
    ASSERT_TRUE(connection->open(writePair(dir, "short", kHeader + "Point 1 2\nPoint 3 4\nPoint 5 6\n", "a,1\n")));
    EXPECT_TRUE(connection->nextRecord());
    // Returns false as it would at the end of the data, with two points still to come. The error
    // checked next is the one sign that the import is not complete.
    EXPECT_FALSE(connection->nextRecord());
    EXPECT_NE(connection->lastError().find("holds no record for record 2"), std::string::npos)
        << connection->lastError();
}

// A point shapefile with its table, written through shapelib.
void writePoints(const fs::path& base, const std::vector<std::pair<double, double>>& points,
                 const std::vector<std::string>& names)
{
    // The base has no extension: shapelib makes the ".shp" with its ".shx" index from this call
    // and the ".dbf" from the next. There must be at least as many names as points, since they are
    // taken by the same index.
    SHPHandle shp = SHPCreate(base.string().c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(base.string().c_str());
    // A fatal failure here leaves this helper but not the test that called it, which goes on
    // without the files.
    ASSERT_TRUE(shp && dbf);
    DBFAddField(dbf, "NAME", FTString, 20, 0);
    DBFAddField(dbf, "KIND", FTInteger, 5, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        double x = points[i].first, y = points[i].second;
        SHPObject* object = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        // The -1 appends the shape as a new record. The table rows are written with the index i,
        // so shape and row stay in step. The object belongs to the caller and has to be destroyed
        // after each write.
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(dbf, static_cast<int>(i), 0, names[i].c_str());
        // The second column alternates between 0 and 1, which gives the tests two distinct values
        // to assign icons by.
        DBFWriteIntegerAttribute(dbf, static_cast<int>(i), 1, static_cast<int>(i % 2));
    }
    // Both files have to be closed before they are read, as shapelib completes their headers at
    // that point.
    SHPClose(shp);
    DBFClose(dbf);
}

// Walks a small shapefile with its table and then damages one of its files at a time. Each file is
// put back before the next is taken away, so that each refusal has one cause.
TEST(ArcinfoSource, PointsWithTheirTableRecords)
{
    TempDir dir;
    writePoints(dir / "towns", {{7.42, 43.73}, {7.43, 43.74}, {7.44, 43.75}}, {"Monaco", "Fontvieille", "Larvotto"});
    digger::GisDriver driver;
    std::unique_ptr<import::ImportDataConnection> connection(driver.createConnection(digger::GisDriver::kArcinfo));
    ASSERT_TRUE(connection->open((dir / "towns").wstring())) << connection->lastError();
    EXPECT_EQ(connection->coordinateKind(), 2);
    EXPECT_EQ(connection->columnNames(), (std::vector<std::wstring>{L"NAME", L"KIND"}));
    EXPECT_EQ(connection->recordCount(), 3);
    bool complete = false;
    // The icons are chosen by the values of a column here, not by a symbol of the object as with
    // MapInfo. The column holds 0 and 1, so two styles come back, below the limit of five.
    const std::vector<ImportStyle> styles = connection->iconStyles(L"KIND", 5, complete);
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_TRUE(complete);

    // The recipe tells the source how to read the numbers of the shapes, here as degrees. It is
    // set before the walk because the positions are calculated from it.
    connection->setPositionColumns("[Format(3)]", {});
    // The column is named in lower case although the table has it as "KIND". The records below
    // still find their icons, so the column names are matched without regard to case.
    connection->setIconRules(styles, L"kind");
    const wchar_t* const names[] = {L"Monaco", L"Fontvieille", L"Larvotto"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(connection->nextRecord());
        EXPECT_EQ(connection->values(), (std::vector<std::wstring>{names[i], std::to_wstring(i % 2)}));
        TmPoint<int> position;
        ASSERT_TRUE(connection->position(position));
        // The degrees become whole thousandths of a second by rounding and not by cutting off:
        // 7.42 times 3600000 is 26712000, and a product a hair below that must not lose a unit.
        EXPECT_EQ(position.x, std::lround((7.42 + 0.01 * i) * 3600000));
        EXPECT_EQ(position.y, std::lround((43.73 + 0.01 * i) * 3600000));
        ASSERT_TRUE(connection->iconStyle());
        EXPECT_EQ(connection->iconStyle()->distinctStyle(), std::to_wstring(i % 2));
    }
    EXPECT_FALSE(connection->nextRecord());
    EXPECT_EQ(connection->lastError(), "");

    // Refusals name the file that is wrong, and why.
    const std::string shp = orbisk::test::readFile(dir / "towns.shp");
    // 200 bytes are more than the 100 of a shapefile's header, so the file is refused for what it
    // holds and not for being too short.
    writeFile(dir / "towns.shp", std::string(200, 'x'));
    EXPECT_FALSE(connection->open((dir / "towns").wstring()));
    EXPECT_EQ(connection->lastError(), "Can't read file '" + (dir / "towns.shp").string() +
                                           "': its header is not a shapefile's, or its index is not its own.");
    writeFile(dir / "towns.shp", shp);
    // Renamed rather than deleted, to be put back below. The message has to name both the file
    // that was asked for and the index that is missing.
    fs::rename(dir / "towns.shx", dir / "towns.idx");
    EXPECT_FALSE(connection->open((dir / "towns").wstring()));
    EXPECT_EQ(connection->lastError(), "Can't open file '" + (dir / "towns.shp").string() + "': its index '" +
                                           (dir / "towns.shx").string() + "' is missing.");
    fs::rename(dir / "towns.idx", dir / "towns.shx");

    // With shapes and index in order again, the missing table is the one obstacle left, and the
    // message names it.
    fs::remove(dir / "towns.dbf");
    EXPECT_FALSE(connection->open((dir / "towns").wstring()));
    EXPECT_EQ(connection->lastError(), "Can't open file '" + (dir / "towns.dbf").string() + "'.");
}

// One shape with several points gives several records, all with the attributes of the one table
// row that belongs to the shape. The walk therefore must not move on in the table with each point.
TEST(ArcinfoSource, EveryPointOfAMultipointIsAnEntityWithTheRecordsAttributes)
{
    TempDir dir;
    const fs::path base = dir / "wells";
    // The variant with heights is used, so the third coordinate has to be passed over without
    // disturbing the other two.
    SHPHandle shp = SHPCreate(base.string().c_str(), SHPT_MULTIPOINTZ);
    DBFHandle dbf = DBFCreate(base.string().c_str());
    ASSERT_TRUE(shp && dbf);
    DBFAddField(dbf, "NAME", FTString, 20, 0);
    // Three shapes with 3, 1 and 2 points. The shape with a single point in the middle shows a
    // change of row right after the first point.
    const std::vector<std::vector<std::pair<double, double>>> records = {
        {{7.41, 43.72}, {7.42, 43.73}, {7.43, 43.74}}, {{7.5, 43.8}}, {{7.6, 43.9}, {7.7, 44.0}}};
    for (std::size_t r = 0; r < records.size(); ++r) {
        std::vector<double> x, y, z;
        for (const auto& [px, py] : records[r]) {
            x.push_back(px);
            y.push_back(py);
            z.push_back(1.0);
        }
        SHPObject* object =
            SHPCreateSimpleObject(SHPT_MULTIPOINTZ, static_cast<int>(x.size()), x.data(), y.data(), z.data());
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(dbf, static_cast<int>(r), 0, ("group " + std::to_string(r + 1)).c_str());
    }
    SHPClose(shp);
    DBFClose(dbf);

    digger::GisDriver driver;
    std::unique_ptr<import::ImportDataConnection> connection(driver.createConnection(digger::GisDriver::kArcinfo));
    ASSERT_TRUE(connection->open(base.wstring())) << connection->lastError();
    // Six points and not three shapes are counted, which must agree with how often the walk below
    // succeeds.
    EXPECT_EQ(connection->recordCount(), 6);
    connection->setPositionColumns("[Format(3)]", {});
    // The points come in the order of the file, shape by shape and point by point, each pair of
    // coordinates with the name of its group.
    for (std::size_t r = 0; r < records.size(); ++r) {
        for (const auto& [px, py] : records[r]) {
            ASSERT_TRUE(connection->nextRecord()) << "group " << r + 1;
            EXPECT_EQ(connection->values(), (std::vector<std::wstring>{L"group " + std::to_wstring(r + 1)}));
            TmPoint<int> position;
            ASSERT_TRUE(connection->position(position));
            EXPECT_EQ(position.x, std::lround(px * 3600000));
            EXPECT_EQ(position.y, std::lround(py * 3600000));
        }
    }
    EXPECT_FALSE(connection->nextRecord());
    EXPECT_EQ(connection->lastError(), "");
}

// A layer of lines or areas has nothing the import takes: refused where the user chooses it,
// naming what it holds, rather than after a run that imports nothing.
TEST(GisSources, ALayerWithoutPointsIsRefusedNamingWhatItHolds)
{
    TempDir dir;
    // Lines and polygons are tried separately, each in files of their own, because a shapefile
    // holds shapes of a single type.
    for (const int type : {SHPT_ARC, SHPT_POLYGON}) {
        SCOPED_TRACE(type);
        const fs::path base = dir / ("layer" + std::to_string(type));
        SHPHandle shp = SHPCreate(base.string().c_str(), type);
        DBFHandle dbf = DBFCreate(base.string().c_str());
        ASSERT_TRUE(shp && dbf);
        DBFAddField(dbf, "NAME", FTString, 20, 0);
        for (int r = 0; r < 2; ++r) {
            // The last point repeats the first, so the same four points serve as a line and as the
            // closed ring that a polygon needs.
            double x[] = {7.4, 7.41, 7.42, 7.4}, y[] = {43.7, 43.71, 43.7, 43.7};
            SHPObject* object = SHPCreateSimpleObject(type, 4, x, y, nullptr);
            SHPWriteObject(shp, -1, object);
            SHPDestroyObject(object);
            DBFWriteStringAttribute(dbf, r, 0, "road");
        }
        SHPClose(shp);
        DBFClose(dbf);
        digger::GisDriver driver;
        std::unique_ptr<import::ImportDataConnection> connection(driver.createConnection(digger::GisDriver::kArcinfo));
        EXPECT_FALSE(connection->open(base.wstring()));
        // A refused layer must not count as open, or a later step could start a walk that delivers
        // nothing and ends without an error.
        EXPECT_FALSE(connection->isOpen());
        EXPECT_EQ(connection->lastError(), "The layer holds no point objects, only 2 lines, areas or texts, which are "
                                           "not imported: there is nothing to import.");
    }

    digger::GisDriver driver;
    std::unique_ptr<import::ImportDataConnection> connection(driver.createConnection(digger::GisDriver::kMapinfo));
    // The same refusal for MapInfo, where the kinds can be mixed in a file and the objects have to
    // be looked through before it is certain that no point is among them.
    EXPECT_FALSE(connection->open(writePair(dir, "lines", kHeader + "Line 0 0 1 1\nPline 2\n0 0\n1 1\n", "a,1\nb,2\n")));
    EXPECT_NE(connection->lastError().find("no point objects, only 2 lines"), std::string::npos) << connection->lastError();
    // Points beside lines: the count of each is named.
    ASSERT_TRUE(connection->open(writePair(dir, "mixed", kHeader + "Point 1 2\nLine 0 0 1 1\n", "a,1\nb,2\n")));
    EXPECT_EQ(connection->contents(), L"The layer holds 1 point object(s) and 1 line(s), area(s) or text(s), which are not imported.");
    writePoints(dir / "points", {{7.42, 43.73}}, {"one"});
    std::unique_ptr<import::ImportDataConnection> points(driver.createConnection(digger::GisDriver::kArcinfo));
    ASSERT_TRUE(points->open((dir / "points").wstring()));
    // The shapefile's sentence gives no number of lines and areas, in contrast to the one for
    // MapInfo above, since its layer cannot hold them beside the points.
    EXPECT_EQ(points->contents(), L"The layer holds 1 point object(s); lines and areas are not imported.");
}

// The well-known text of a transverse Mercator system on WGS 84.
std::string utmPrj(int zone)
{
    // The central meridian follows from the zone: 32 times 6 less 183 is 9 degrees east. It is
    // written as a whole number, and tests further down replace parts of this text literally, so
    // its spelling must not be changed without them.
    return "PROJCS[\"WGS_1984_UTM_Zone_" + std::to_string(zone) +
           "N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
           "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
           "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\"," +
           std::to_string(zone * 6 - 183) +
           "],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
}

// A shapefile's ".prj" names its coordinate system: the source declares the matching recipe, or
// opens naming the system it cannot convert, for the user to choose one.
TEST(ArcinfoSource, TheProjectionFileGivesTheCoordinateSystem)
{
    // Writes points in metres of UTM zone 32, lets the source read the declared system and checks
    // that the points return to their degrees. After that the ".prj" alone is exchanged to see
    // what is declared for other texts.
    TempDir dir;
    const std::vector<std::pair<double, double>> degrees = {{7.42, 43.73}, {9.19, 45.46}, {11.25, 43.77}};
    const orbisk::test::ProjTransform utm("EPSG:32632", true);
    ASSERT_TRUE(utm.valid());
    std::vector<std::pair<double, double>> metres;
    for (const auto& [lon, lat] : degrees) {
        const PJ_COORD xy = utm.forward(lon, lat);
        metres.emplace_back(xy.xy.x, xy.xy.y);
    }
    writePoints(dir / "utm", metres, {"a", "b", "c"});
    writeFile(dir / "utm.prj", utmPrj(32));
    digger::GisDriver driver;
    std::unique_ptr<import::ImportDataConnection> connection(driver.createConnection(digger::GisDriver::kArcinfo));
    ASSERT_TRUE(connection->open((dir / "utm").wstring())) << connection->lastError();
    std::wstring name;
    // Returns the recipe and puts the system's name from the file into the argument. It only
    // declares: the recipe takes effect once it is handed to setPositionColumns below, as the
    // wizard's user could also choose another.
    const std::string recipe = connection->declaredRecipe(name);
    EXPECT_EQ(name, L"WGS_1984_UTM_Zone_32N");
    // The file gives the ellipsoid by its axis and inverse flattening, while the recipe needs both
    // axes. With 6378137 and 298.257223563 the shorter one is 6356752.314. There is no Delta step,
    // as the datum is WGS 84 itself.
    EXPECT_EQ(recipe, "[TMercator(6378137.000,6356752.314,0.9996000000,0,9,0,500000)]");
    connection->setPositionColumns(recipe, {});
    for (const auto& [lon, lat] : degrees) {
        ASSERT_TRUE(connection->nextRecord());
        TmPoint<int> position;
        ASSERT_TRUE(connection->position(position));
        // A millionth of a degree is about 11 cm on the ground, well above the 3 cm of the stored
        // unit.
        EXPECT_NEAR(position.x / 3600000.0, lon, 1e-6);
        EXPECT_NEAR(position.y / 3600000.0, lat, 1e-6);
    }

    // Each case has either a recipe or a part of the refusal, never both. The seven values of the
    // British datum end in four zeros, so its shift fits the three-parameter step with the signs
    // turned round.
    const struct {
        std::string prj;
        std::string recipe;  // empty: refused
        std::string refusal; // a part of the refusal
    } cases[] = {
        // Geographic coordinates on WGS 84 and on a datum that coincides with it.
        {"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
         "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]",
         "[Format(3)]", ""},
        {"GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\",SPHEROID[\"GRS_1980\",6378137.0,"
         "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]",
         "[Format(3)]", ""},
        // A datum with its shift to WGS 84.
        {"GEOGCS[\"OSGB 1936\",DATUM[\"OSGB_1936\",SPHEROID[\"Airy 1830\",6377563.396,299.3249646],"
         "TOWGS84[375,-111,431,0,0,0,0]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]",
         "[Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)][Format(3)]", ""},
        {"PROJCS[\"NAD_1983_StatePlane_California_III_FIPS_0403_Feet\",GEOGCS[\"GCS_North_American_1983\","
         "DATUM[\"D_North_American_1983\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],"
         "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Lambert_Conformal_Conic\"],UNIT[\"Foot_US\",0.3048]]",
         "", "declares the projection 'NAD_1983_StatePlane_California_III_FIPS_0403_Feet' (Lambert_Conformal_Conic), "
             "which the import cannot convert."},
        {"GEOGCS[\"GCS_ED_1950\",DATUM[\"D_European_1950\",SPHEROID[\"International_1924\",6378388.0,297.0]],"
         "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]",
         "", "on the datum 'D_European_1950', whose shift to WGS 84 the file does not give"},
        {"not a coordinate system", "", "not written as GEOGCS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prj);
        writeFile(dir / "utm.prj", c.prj);
        // The layer opens whatever the ".prj" says. A system that cannot be converted is no reason
        // to refuse the points, since another can still be chosen.
        ASSERT_TRUE(connection->open((dir / "utm").wstring())) << connection->lastError();
        EXPECT_EQ(connection->declaredRecipe(name), c.recipe);
        const std::string refusal = connection->declaredRefusal();
        // Exactly one of the two is filled: a recipe goes without a refusal, and a missing recipe
        // always has its reason.
        EXPECT_EQ(refusal.empty(), !c.recipe.empty()) << refusal;
        if (refusal.empty())
            continue;
        EXPECT_EQ(refusal.rfind("The file '" + (dir / "utm.prj").string() + "' declares ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        // The source page says it beside the layer's contents.
        EXPECT_NE(connection->contents().find(velm::Transcoder::unicode(refusal)), std::wstring::npos);
    }
    // Without a ".prj" the source declares nothing.
    fs::remove(dir / "utm.prj");
    // Opened again because the declaration is read with the layer. The name and recipe of the file
    // before must not survive into a layer that has none.
    ASSERT_TRUE(connection->open((dir / "utm").wstring()));
    EXPECT_EQ(connection->declaredRecipe(name), "");
}

// Well-known texts as GDAL writes them: the OGC form ("gdalsrsinfo -o wkt1", its TOWGS84 where it
// knows a single shift), the ESRI form ("-o wkt_esri") and PROJ strings of seven-parameter datums
// written by "-o wkt1".
const char* const kWgs84Ogc =
    R"wkt(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AXIS["Latitude",NORTH],AXIS["Longitude",EAST],AUTHORITY["EPSG","4326"]])wkt";
const char* const kUtm32Ogc =
    R"wkt(PROJCS["WGS 84 / UTM zone 32N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4326"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",9],PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH],AUTHORITY["EPSG","32632"]])wkt";
// A system with a shift of seven values, so rotations and a scale come in besides the three
// distances. Its axes are listed with northing first, while shapes keep easting first.
const char* const kDhdnGk3Ogc =
    R"wkt(PROJCS["DHDN / 3-degree Gauss-Kruger zone 3",GEOGCS["DHDN",DATUM["Deutsches_Hauptdreiecksnetz",SPHEROID["Bessel 1841",6377397.155,299.1528128,AUTHORITY["EPSG","7004"]],TOWGS84[598.1,73.7,418.2,0.202,0.045,-2.455,6.7],AUTHORITY["EPSG","6314"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4314"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",9],PARAMETER["scale_factor",1],PARAMETER["false_easting",3500000],PARAMETER["false_northing",0],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Northing",NORTH],AXIS["Easting",EAST],AUTHORITY["EPSG","31467"]])wkt";
// The same text as above without its TOWGS84 part. The pair shows that the shift alone decides
// between placing the points and refusing them.
const char* const kDhdnGk3OgcWithoutShift =
    R"wkt(PROJCS["DHDN / 3-degree Gauss-Kruger zone 3",GEOGCS["DHDN",DATUM["Deutsches_Hauptdreiecksnetz",SPHEROID["Bessel 1841",6377397.155,299.1528128,AUTHORITY["EPSG","7004"]],AUTHORITY["EPSG","6314"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4314"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",9],PARAMETER["scale_factor",1],PARAMETER["false_easting",3500000],PARAMETER["false_northing",0],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Northing",NORTH],AXIS["Easting",EAST],AUTHORITY["EPSG","31467"]])wkt";
// The central meridian lies at a third of a degree and the false northing is negative, so neither
// may be rounded to whole degrees or taken as positive.
const char* const kMgiM28Ogc =
    R"wkt(PROJCS["MGI / Austria GK M28",GEOGCS["MGI",DATUM["Militar-Geographische_Institut",SPHEROID["Bessel 1841",6377397.155,299.1528128,AUTHORITY["EPSG","7004"]],TOWGS84[577.326,90.129,463.919,5.137,1.474,5.297,2.4232],AUTHORITY["EPSG","6312"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4312"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",10.3333333333333],PARAMETER["scale_factor",1],PARAMETER["false_easting",150000],PARAMETER["false_northing",-5000000],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Northing",NORTH],AXIS["Easting",EAST],AUTHORITY["EPSG","31257"]])wkt";
// Seven values are given but the last four are 0, which comes down to a plain shift by three
// distances.
const char* const kCh1903Ogc =
    R"wkt(GEOGCS["CH1903",DATUM["CH1903",SPHEROID["Bessel 1841",6377397.155,299.1528128,AUTHORITY["EPSG","7004"]],TOWGS84[674.374,15.056,405.346,0,0,0,0],AUTHORITY["EPSG","6149"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AXIS["Latitude",NORTH],AXIS["Longitude",EAST],AUTHORITY["EPSG","4149"]])wkt";
// The shift is given and is zero throughout. That differs from a missing one, which for an unknown
// datum leads to a refusal.
const char* const kCs92Ogc =
    R"wkt(PROJCS["ETRF2000-PL / CS92",GEOGCS["ETRF2000-PL",DATUM["ETRF2000_Poland",SPHEROID["GRS 1980",6378137,298.257222101,AUTHORITY["EPSG","7019"]],TOWGS84[0,0,0,0,0,0,0],AUTHORITY["EPSG","1305"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","9702"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",19],PARAMETER["scale_factor",0.9993],PARAMETER["false_easting",500000],PARAMETER["false_northing",-5300000],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Northing",NORTH],AXIS["Easting",EAST],AUTHORITY["EPSG","2180"]])wkt";
const char* const kOsgbSevenOgc =
    R"wkt(GEOGCS["unknown",DATUM["Unknown based on Airy 1830 ellipsoid using towgs84=446.448,-125.157,542.06,0.15,0.247,0.842,-20.489",SPHEROID["Airy 1830",6377563.396,299.3249646],TOWGS84[446.448,-125.157,542.06,0.15,0.247,0.842,-20.489]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AXIS["Longitude",EAST],AXIS["Latitude",NORTH]])wkt";
const char* const kBelge72Ogc =
    R"wkt(GEOGCS["unknown",DATUM["Unknown based on International 1924 (Hayford 1909, 1910) ellipsoid using towgs84=-106.8686,52.2978,-103.7239,0.3366,-0.457,1.8422,-1.2747",SPHEROID["International 1924 (Hayford 1909, 1910)",6378388,297],TOWGS84[-106.8686,52.2978,-103.7239,0.3366,-0.457,1.8422,-1.2747]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AXIS["Longitude",EAST],AXIS["Latitude",NORTH]])wkt";
const char* const kEd50Utm31Ogc =
    R"wkt(PROJCS["unknown",GEOGCS["unknown",DATUM["Unknown based on International 1924 (Hayford 1909, 1910) ellipsoid using towgs84=-87,-98,-121,0,0,0,0",SPHEROID["International 1924 (Hayford 1909, 1910)",6378388,297],TOWGS84[-87,-98,-121,0,0,0,0]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",3],PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH]])wkt";
// Neither this form nor the next one gives a shift to WGS 84. They can be placed because the
// wizard's own list has the grid together with its shift.
const char* const kBritishGridEsri =
    R"wkt(PROJCS["British_National_Grid",GEOGCS["GCS_OSGB_1936",DATUM["D_OSGB_1936",SPHEROID["Airy_1830",6377563.396,299.3249646]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",400000.0],PARAMETER["False_Northing",-100000.0],PARAMETER["Central_Meridian",-2.0],PARAMETER["Scale_Factor",0.9996012717],PARAMETER["Latitude_Of_Origin",49.0],UNIT["Meter",1.0]])wkt";
const char* const kBritishGridOgc =
    R"wkt(PROJCS["OSGB36 / British National Grid",GEOGCS["OSGB36",DATUM["Ordnance_Survey_of_Great_Britain_1936",SPHEROID["Airy 1830",6377563.396,299.3249646,AUTHORITY["EPSG","7001"]],AUTHORITY["EPSG","6277"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4277"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",49],PARAMETER["central_meridian",-2],PARAMETER["scale_factor",0.9996012717],PARAMETER["false_easting",400000],PARAMETER["false_northing",-100000],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH],AUTHORITY["EPSG","27700"]])wkt";
const char* const kIrishGridEsri =
    R"wkt(PROJCS["TM65_Irish_Grid",GEOGCS["GCS_TM65",DATUM["D_TM65",SPHEROID["Airy_Modified",6377340.189,299.3249646]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",200000.0],PARAMETER["False_Northing",250000.0],PARAMETER["Central_Meridian",-8.0],PARAMETER["Scale_Factor",1.000035],PARAMETER["Latitude_Of_Origin",53.5],UNIT["Meter",1.0]])wkt";
// The false easting is in the unit of the projection: 700000 feet of 0.3048 m are 213360 m.
// Reading it as metres would move the points by almost 500 km.
const char* const kArizonaFeetEsri =
    R"wkt(PROJCS["NAD_1983_StatePlane_Arizona_Central_FIPS_0202_Feet_Intl",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",700000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",-111.916666666667],PARAMETER["Scale_Factor",0.9999],PARAMETER["Latitude_Of_Origin",31.0],UNIT["foot",0.3048]])wkt";
const char* const kArizonaFeetOgc =
    R"wkt(PROJCS["NAD83 / Arizona Central (ft)",GEOGCS["NAD83",DATUM["North_American_Datum_1983",SPHEROID["GRS 1980",6378137,298.257222101,AUTHORITY["EPSG","7019"]],AUTHORITY["EPSG","6269"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4269"]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",31],PARAMETER["central_meridian",-111.916666666667],PARAMETER["scale_factor",0.9999],PARAMETER["false_easting",700000],PARAMETER["false_northing",0],UNIT["foot",0.3048,AUTHORITY["EPSG","9002"]],AXIS["Easting",EAST],AXIS["Northing",NORTH],AUTHORITY["EPSG","2223"]])wkt";
const char* const kLambert93Esri =
    R"wkt(PROJCS["RGF_1993_Lambert_93",GEOGCS["GCS_RGF_1993",DATUM["D_RGF_1993",SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Lambert_Conformal_Conic"],PARAMETER["False_Easting",700000.0],PARAMETER["False_Northing",6600000.0],PARAMETER["Central_Meridian",3.0],PARAMETER["Standard_Parallel_1",49.0],PARAMETER["Standard_Parallel_2",44.0],PARAMETER["Latitude_Of_Origin",46.5],UNIT["Meter",1.0]])wkt";
// The projection has another name here than in the ESRI form, and the refusal has to quote the one
// that the file uses.
const char* const kLambert93Ogc =
    R"wkt(PROJCS["RGF93 v1 / Lambert-93",GEOGCS["RGF93 v1",DATUM["Reseau_Geodesique_Francais_1993_v1",SPHEROID["GRS 1980",6378137,298.257222101,AUTHORITY["EPSG","7019"]],AUTHORITY["EPSG","6171"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4171"]],PROJECTION["Lambert_Conformal_Conic_2SP"],PARAMETER["latitude_of_origin",46.5],PARAMETER["central_meridian",3],PARAMETER["standard_parallel_1",49],PARAMETER["standard_parallel_2",44],PARAMETER["false_easting",700000],PARAMETER["false_northing",6600000],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH],AUTHORITY["EPSG","2154"]])wkt";
const char* const kRdNewEsri =
    R"wkt(PROJCS["RD_New",GEOGCS["GCS_Amersfoort",DATUM["D_Amersfoort",SPHEROID["Bessel_1841",6377397.155,299.1528128]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Double_Stereographic"],PARAMETER["False_Easting",155000.0],PARAMETER["False_Northing",463000.0],PARAMETER["Central_Meridian",5.38763888888889],PARAMETER["Scale_Factor",0.9999079],PARAMETER["Latitude_Of_Origin",52.1561605555556],UNIT["Meter",1.0]])wkt";

// The text with its first occurrence of one part replaced.
std::string with(std::string text, const std::string& part, const std::string& replacement)
{
    const std::size_t at = text.find(part);
    // A part that is not found fails the test. Without this the text would come back unchanged,
    // and a case meant to be damaged would quietly test the sound one.
    EXPECT_NE(at, std::string::npos) << part;
    return at == std::string::npos ? text : text.replace(at, part.size(), replacement);
}

// Metres between two geographic positions (degrees), close together.
double metresApart(double lon1, double lat1, double lon2, double lat2)
{
    // Treats the neighbourhood of the two positions as flat and shortens the longitude by the
    // cosine of the first latitude. That holds for the metres compared here, not for long
    // distances.
    return std::hypot((lon1 - lon2) * 111320.0 * std::cos(lat1 * 0.017453292519943295), (lat1 - lat2) * 111320.0);
}

struct Place {
    const char* name;
    double lon, lat;
};

// Each form of each system places its points where PROJ places them through the same text (its
// own transformation where the text gives no shift), or is refused naming what cannot be
// converted: the projection before the datum, an absurd value by its name.
TEST(ProjectionFile, EveryFormPlacesItsPointsAsProjDoesOrNamesItsObstacle)
{
    // The places lie within the area of the system they are used with, because a projection far
    // outside its zone would add errors of its own.
    const std::vector<Place> monaco = {{"Monaco", 7.42, 43.73}, {"Milan", 9.19, 45.46}};
    const std::vector<Place> germany = {{"Frankfurt", 8.68, 50.11}, {"Hamburg", 9.99, 53.55}, {"Munich", 11.58, 48.14}};
    const std::vector<Place> austria = {{"Innsbruck", 11.40, 47.27}, {"Bregenz", 9.75, 47.50}};
    const std::vector<Place> britain = {{"London", -0.1276, 51.5072}, {"Edinburgh", -3.1883, 55.9533},
                                        {"Plymouth", -4.1427, 50.3755}};
    // A row without places must be refused and needs the text of the refusal. The others need a
    // bound in metres: 0.05 where the text itself gives the whole transformation, 10 where a shift
    // had to be supplied from elsewhere.
    const struct {
        const char* label;
        std::string prj;
        std::vector<Place> places; // empty: refused
        double bound;              // metres from PROJ's placement
        std::string refusal;       // the reason's text
    } cases[] = {
        {"WGS 84, OGC", kWgs84Ogc, monaco, 0.05, ""},
        {"UTM 32N, OGC", kUtm32Ogc, monaco, 0.05, ""},
        {"UTM 32N, ESRI", utmPrj(32), monaco, 0.05, ""},
        {"US feet, ESRI", kArizonaFeetEsri, {{"Phoenix", -112.07, 33.45}, {"Flagstaff", -111.65, 35.20}}, 0.05, ""},
        {"US feet, OGC", kArizonaFeetOgc, {{"Phoenix", -112.07, 33.45}}, 0.05, ""},
        // Three parameters.
        {"CH1903, OGC", kCh1903Ogc, {{"Bern", 7.44, 46.95}, {"Zurich", 8.54, 47.37}}, 0.05, ""},
        {"ED50 UTM 31N, OGC", kEd50Utm31Ogc, {{"Barcelona", 2.17, 41.39}, {"Paris", 2.35, 48.86}}, 0.05, ""},
        {"ETRF2000-PL CS92, OGC", kCs92Ogc, {{"Warsaw", 21.01, 52.23}, {"Krakow", 19.94, 50.06}}, 0.05, ""},
        // Seven parameters: the rotations and the scale move the points by tens of metres.
        {"DHDN Gauss-Kruger 3, OGC", kDhdnGk3Ogc, germany, 0.05, ""},
        {"MGI Austria M28, OGC", kMgiM28Ogc, austria, 0.05, ""},
        {"OSGB 1936, seven parameters", kOsgbSevenOgc, britain, 0.05, ""},
        {"Belge 1972, seven parameters", kBelge72Ogc, {{"Brussels", 4.35, 50.85}, {"Liege", 5.57, 50.63}}, 0.05, ""},
        // Datums without their shift that the wizard's own national grids place: within the few
        // metres of their three-parameter shift of PROJ's own transformation.
        {"British National Grid, ESRI", kBritishGridEsri, britain, 10.0, ""},
        {"British National Grid, OGC", kBritishGridOgc, britain, 10.0, ""},
        {"Irish Grid, ESRI", kIrishGridEsri, {{"Dublin", -6.2603, 53.3498}, {"Galway", -9.0568, 53.2707}}, 10.0, ""},
        // Refused, naming the obstacle.
        {"Lambert-93, ESRI", kLambert93Esri, {}, 0,
         "the projection 'RGF_1993_Lambert_93' (Lambert_Conformal_Conic)"},
        {"Lambert-93, OGC", kLambert93Ogc, {}, 0, "the projection 'RGF93 v1 / Lambert-93' (Lambert_Conformal_Conic_2SP)"},
        {"RD New, ESRI", kRdNewEsri, {}, 0, "the projection 'RD_New' (Double_Stereographic)"},
        {"DHDN without its shift", kDhdnGk3OgcWithoutShift, {}, 0,
         "the coordinate system 'DHDN / 3-degree Gauss-Kruger zone 3' on the datum 'Deutsches_Hauptdreiecksnetz', "
         "whose shift to WGS 84 the file does not give"},
        {"a central meridian beyond any number", with(utmPrj(32), "\"Central_Meridian\",9", "\"Central_Meridian\",1e999"),
         {}, 0, "the coordinate system 'WGS_1984_UTM_Zone_32N' with its parameter 'Central_Meridian' at 1e999"},
        {"a scale factor of 0", with(utmPrj(32), "0.9996", "0"), {}, 0, "with its parameter 'Scale_Factor' at 0"},
        {"a latitude of origin of 95", with(utmPrj(32), "\"Latitude_Of_Origin\",0.0", "\"Latitude_Of_Origin\",95"),
         {}, 0, "with its parameter 'Latitude_Of_Origin' at 95"},
        {"a false easting that is not a number", with(utmPrj(32), "500000.0", "nan"), {}, 0,
         "with its parameter 'False_Easting' at nan"},
        {"a unit of no length", with(utmPrj(32), "\"Meter\",1.0", "\"Meter\",0"), {}, 0,
         "in the unit 'Meter' of 0 metres"},
        {"an ellipsoid without a flattening", with(kWgs84Ogc, "298.257223563", "inf"), {}, 0,
         "on the ellipsoid 'WGS 84' of the axis 6378137 and the inverse flattening inf"},
        {"a rotation beyond any number", with(kDhdnGk3Ogc, "0.202", "1e999"), {}, 0,
         "on the datum 'Deutsches_Hauptdreiecksnetz' with the rotation x of its shift to WGS 84 (TOWGS84) at 1e999"},
        {"a shift of five values", with(kDhdnGk3Ogc, "598.1,73.7,418.2,0.202,0.045,-2.455,6.7", "598.1,73.7,418.2,0.2,0.1"),
         {}, 0, "with a shift to WGS 84 of 5 values (TOWGS84), not 3 or 7"},
        {"not a coordinate system", "PROJCRS[\"WGS 84 / UTM zone 32N\",BASEGEOGCRS[\"WGS 84\"]]", {}, 0,
         "a coordinate system that is not written as GEOGCS[...] or PROJCS[...]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const meatparser_private::DeclaredSystem declared = meatparser_private::readDeclaredSystem(c.prj);
        if (c.places.empty()) {
            // No recipe may come with a refusal, or a caller that looks at the recipe alone would
            // place the points by half-read parameters.
            EXPECT_EQ(declared.recipe, "");
            EXPECT_NE(declared.refusal.find(c.refusal), std::string::npos) << declared.refusal;
            continue;
        }
        ASSERT_NE(declared.recipe, "") << declared.refusal;
        // PROJ reads the very text that our reader was given, so a mistake in copying parameters
        // by hand cannot make both sides agree.
        const orbisk::test::ProjTransform proj(c.prj.c_str(), true);
        ASSERT_TRUE(proj.valid());
        convertor::Coordinator coordinator;
        // Asks for positions as plain numbers, which come back as texts of whole thousandths of a
        // second. Without this mode the conversions to integers below would not have such numbers
        // to read.
        coordinator.setCalculateMode(convertor::CalculateTextForm, convertor::TextFormNumbers);
        coordinator.setCalculateRecipe(declared.recipe.c_str());
        for (const Place& place : c.places) {
            // PROJ's coordinates of the place in the file's system, read back as the import reads them.
            const PJ_COORD xy = proj.forward(place.lon, place.lat);
            std::wstring lon, lat;
            // The coordinates pass as text with nine decimals, far finer than the result, so the
            // writing adds nothing that could be measured.
            ASSERT_TRUE(coordinator.recalculateB(QString::number(xy.xy.x, 'f', 9).toStdWString().c_str(),
                                                 QString::number(xy.xy.y, 'f', 9).toStdWString().c_str(), lon, lat))
                << place.name;
            // One unit of the stored position is about 3 cm in latitude, which is why the
            // strictest bound is 5 cm and not millimetres as in the test of the projections.
            EXPECT_LE(metresApart(std::stoi(lon) / 3600000.0, std::stoi(lat) / 3600000.0, place.lon, place.lat), c.bound)
                << place.name << " " << declared.recipe;
        }
    }
    // The national grids take the wizard's own systems.
    const convertor::ConversionSet systems;
    // For the British grid the recipe is the same text as that of the wizard's system.
    EXPECT_EQ(meatparser_private::readDeclaredSystem(kBritishGridEsri).recipe, systems.find("Gb:BNG")->recipe());
    // The Irish grid is compared by sameSystem and not as text, so it may be written differently
    // as long as it means the same. The check after it makes sure that the comparison can also say
    // no.
    EXPECT_TRUE(meatparser_private::sameSystem(meatparser_private::readDeclaredSystem(kIrishGridEsri).recipe,
                                               systems.find("Ireland:NationalGrid")->recipe()));
    EXPECT_FALSE(meatparser_private::sameSystem(meatparser_private::readDeclaredSystem(kIrishGridEsri).recipe,
                                                systems.find("Gb:BNG")->recipe()));
}

// The sample shapefiles with a ".prj" (WGS 84 and the datums that coincide with it) open with
// the degrees of WGS 84, or are refused for holding no points.
TEST(ArcinfoSource, SampleProjectionFilesAreRead)
{
    ORBISK_REQUIRE_SHARED_DATA(data, "shp");
    int read = 0;
    for (const auto& entry : fs::directory_iterator(data)) {
        const fs::path& path = entry.path();
        // Projection files without a table beside them are passed over, since the layer could not
        // be opened and would say nothing about the projection.
        if (path.extension() != ".prj" || !fs::exists(fs::path(path).replace_extension(".dbf")))
            continue;
        SCOPED_TRACE(path.string());
        digger::GisDriver driver;
        std::unique_ptr<import::ImportDataConnection> connection(driver.createConnection(digger::GisDriver::kArcinfo));
        std::wstring name;
        // The extension is taken off a copy, as the source wants the base of the files. The path
        // itself stays as it is for the message of the trace.
        if (connection->open(fs::path(path).replace_extension().wstring())) {
            EXPECT_EQ(connection->declaredRecipe(name), "[Format(3)]");
            ++read;
        } else {
            // A sample may be refused for having no points, but not because of its projection
            // file: a refusal of that kind would contain the word "declares".
            EXPECT_EQ(connection->lastError().find("declares"), std::string::npos) << connection->lastError();
        }
    }
    // Without this the test would pass on an empty folder, or if all the samples were refused.
    EXPECT_GE(read, 3);
}

// Skips the test, naming what is missing, when the readers to compare with are not installed.
// GTEST_SKIP returns from the function it stands in, so the macro belongs in the body of a test
// and has to come before the first call of referenceRead.
#define REQUIRE_GDAL()                                                                      \
    if (const QString missing = orbisk::test::referenceReadersMissing(); !missing.isEmpty()) \
    GTEST_SKIP() << missing.toStdString()

// GDAL's coordinates through the file's coordinate system; empty when one of them is outside it.
std::vector<TmPoint<int>> referencePoints(const QJsonArray& coordinates, const convertor::Coordinator& coordinator)
{
    std::vector<TmPoint<int>> points;
    for (const QJsonValue value : coordinates) {
        const QJsonArray pair = value.toArray();
        std::wstring x, y;
        // One position that cannot be converted empties the whole list and does not just drop the
        // point. A shorter list would otherwise be compared as if the object had fewer points.
        if (!coordinator.recalculateB(QString::number(pair[0].toDouble(), 'f', 12).toStdWString().c_str(),
                                      QString::number(pair[1].toDouble(), 'f', 12).toStdWString().c_str(), x, y))
            return {};
        points.emplace_back(std::stoi(x), std::stoi(y));
    }
    return points;
}

void expectSamePoints(const std::vector<TmPoint<int>>& ours, const std::vector<TmPoint<int>>& theirs,
                      const std::string& where, int tolerance = 1)
{
    // Fatal for this helper, so the loop never reads past the shorter list. The calling test goes
    // on with its next object.
    ASSERT_EQ(ours.size(), theirs.size()) << where;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // The tolerance counts stored units, about 3 cm each. One unit allows for the last digit
        // being rounded differently on the two sides.
        EXPECT_LE(std::abs(ours[i].x - theirs[i].x), tolerance) << where << " point " << i;
        EXPECT_LE(std::abs(ours[i].y - theirs[i].y), tolerance) << where << " point " << i;
    }
}

// The rings of a polygon or of a multipolygon, each without its closing point.
std::vector<QJsonArray> ringsOf(const QJsonObject& geometry)
{
    // The grouping into polygons is dropped, because a MapInfo region is a plain list of rings.
    // Each ring is passed on point for point as the reader gave it. Any type but "Polygon" is
    // taken as a multipolygon, so the caller has to check the type first.
    std::vector<QJsonArray> rings;
    const auto add = [&rings](const QJsonArray& polygon) {
        for (const QJsonValue ring : polygon)
            rings.push_back(ring.toArray());
    };
    if (geometry["type"] == "Polygon")
        add(geometry["coordinates"].toArray());
    else
        for (const QJsonValue polygon : geometry["coordinates"].toArray())
            add(polygon.toArray());
    return rings;
}

// Walks the MIF, its MID and GDAL's features side by side. What is compared depends on the kind:
// points and lines one by one, areas by envelope and by the set of their points, and the rest by
// the meaning alone.
TEST(MifParser, EveryPairReadsAsGdalReadsIt)
{
    ORBISK_REQUIRE_SHARED_DATA(data, "mif");
    REQUIRE_GDAL();
    QStringList arguments{"mapinfo"};
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(data))
        if (entry.path().extension() == ".mif")
            files.push_back(entry.path());
    // The order of a directory walk is not defined, so the files are sorted to give the same order
    // in each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files)
        arguments << QString::fromStdString(path.string());
    // All the files are read in a single call, and the answer is an object with the path of each
    // file as its key. The paths must be written in the same way in both places.
    const QJsonObject all = orbisk::test::referenceRead(arguments).object();
    int compared = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        const QJsonObject reference = all[QString::fromStdString(path.string())].toObject();
        auto mif = meatparser::createParser(meatparser::ParserMif);
        const bool opened = mif->open(path.wstring());
        if (path.filename() == "all_possible_fields.mif") {
            // Its LargeInt, Time, DateTime and Logical columns have no column type of the import.
            EXPECT_FALSE(opened);
            EXPECT_EQ(mif->m_error.rfind("Can't parse file header.", 0), 0u);
            continue;
        }
        ASSERT_TRUE(opened) << mif->m_error;
        // A file that GDAL could not read shows its error here, and is not taken for one without
        // features.
        ASSERT_TRUE(reference.contains("features")) << reference["error"].toString().toStdString();
        const QJsonArray features = reference["features"].toArray();
        convertor::Coordinator coordinator;
        coordinator.setCalculateMode(convertor::CalculateTextForm, convertor::TextFormNumbers);
        // GDAL's raw coordinates go through the recipe of our own parser. This test is therefore
        // about reading the objects; whether the recipe itself is right is checked against PROJ
        // above.
        coordinator.setCalculateRecipe(mif->property(meatparser::PropertyRecipe).c_str());

        auto mid = meatparser::createParser(meatparser::ParserMid);
        const bool hasMid = mid->open(fs::path(path).replace_extension(".mid").wstring());
        // The separator of the MID is stated only in the header of the MIF and has to be handed
        // over before the first row is read.
        if (hasMid)
            mid->setProperty(meatparser::PropertySeparator,
                             velm::Transcoder::codepage(mif->m_header[L"DELIMITER"]));
        for (int f = 0; f < features.size(); ++f) {
            const std::string where = "object " + std::to_string(f + 1);
            // False is due at the last feature although it has been read, which also shows that
            // both readers count the same number of objects.
            EXPECT_EQ(mif->next(), f + 1 < features.size()) << where;
            ASSERT_EQ(mif->m_error, "") << where;
            const QJsonObject feature = features[f].toObject();
            const QJsonObject geometry = feature["geometry"].toObject();
            const QString type = geometry["type"].toString();
            const std::wstring meaning = meaningOf(*mif);
            // The meaning is asked for together with the type, because GDAL also gives a text as a
            // point. Such an object falls through to the later branch for points, where the
            // meaning must be "text".
            if (type == "Point" && meaning == L"icon") {
                expectSamePoints(mif->m_parts.at(0), referencePoints(QJsonArray{geometry["coordinates"]}, coordinator),
                                 where);
            } else if (type == "LineString" && meaning == L"line") {
                ASSERT_EQ(mif->m_parts.size(), 1u) << where;
                expectSamePoints(mif->m_parts[0], referencePoints(geometry["coordinates"].toArray(), coordinator), where);
            } else if (type == "MultiLineString") {
                EXPECT_EQ(meaning, L"line") << where;
                const QJsonArray lines = geometry["coordinates"].toArray();
                ASSERT_EQ(mif->m_parts.size(), static_cast<std::size_t>(lines.size())) << where;
                for (int l = 0; l < lines.size(); ++l)
                    expectSamePoints(mif->m_parts[l], referencePoints(lines[l].toArray(), coordinator), where);
            } else if (type == "Polygon" || type == "MultiPolygon") {
                EXPECT_EQ(meaning, L"area") << where;
                // GDAL groups the rings into polygons and draws rounded corners and ellipses with
                // points of its own: the envelopes agree, and a region's rings are the file's.
                std::vector<std::vector<TmPoint<int>>> theirs;
                // Starts with the bounds the wrong way round, so the first point sets both
                // corners. The copies for our own side are made from these values before either is
                // changed.
                TmPoint<int> low(INT_MAX, INT_MAX), high(INT_MIN, INT_MIN), ourLow = low, ourHigh = high;
                for (const QJsonArray& ring : ringsOf(geometry)) {
                    theirs.push_back(referencePoints(ring, coordinator));
                    if (theirs.back().empty()) {
                        // Outside the file's coordinate system: the object has no position.
                        EXPECT_TRUE(mif->m_parts.empty()) << where;
                        break;
                    }
                    for (const TmPoint<int>& p : theirs.back()) {
                        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
                        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
                    }
                }
                for (const auto& part : mif->m_parts)
                    for (const TmPoint<int>& p : part) {
                        ourLow = {std::min(ourLow.x, p.x), std::min(ourLow.y, p.y)};
                        ourHigh = {std::max(ourHigh.x, p.x), std::max(ourHigh.y, p.y)};
                    }
                // The object has no position on our side, so there is no envelope to compare.
                if (mif->m_parts.empty())
                    continue;
                // Recognises the outlines that both programs draw in their own way: an ellipse by
                // our 57 points, and a rounded rectangle by a single ring of more than five points
                // on GDAL's side against our five. For these the envelope has to do.
                const bool drawn = mif->m_parts.size() == 1 && (mif->m_parts[0].size() == 57 ||
                                                                 (theirs.size() == 1 && theirs[0].size() > 5 &&
                                                                  mif->m_parts[0].size() == 5));
                // GDAL's ellipse does not quite reach the ends of its axes.
                expectSamePoints({ourLow, ourHigh}, {low, high}, where + " envelope",
                                 drawn ? 1 + (ourHigh.x - ourLow.x) / 1000 : 1);
                if (!drawn) {
                    ASSERT_EQ(mif->m_parts.size(), theirs.size()) << where;
                    // The points are compared as a multiset, since the rings may come in another
                    // order and grouping. A point that occurs twice still has to occur twice on
                    // the other side.
                    const auto key = [](const TmPoint<int>& p) { return std::pair(p.x, p.y); };
                    std::multiset<std::pair<int, int>> a, b;
                    for (const auto& part : mif->m_parts)
                        for (const auto& p : part)
                            a.insert(key(p));
                    for (const auto& ring : theirs)
                        for (const auto& p : ring)
                            b.insert(key(p));
                    // GDAL closes the rings that the file leaves open.
                    for (const auto& part : mif->m_parts)
                        if (!part.empty() && key(part.front()) != key(part.back()))
                            a.insert(key(part.front()));
                    EXPECT_EQ(a, b) << where;
                }
            } else if (type == "Point") {
                EXPECT_EQ(meaning, L"text") << where;
            } else {
                // Arcs, multipoints, collections and objects without geometry.
                EXPECT_EQ(meaning, L"unsupported") << where << " " << type.toStdString();
                // An object the import does not take must leave no points behind, whatever its
                // type, so that nothing of it can be placed.
                EXPECT_TRUE(mif->m_parts.empty()) << where;
            }
            if (!hasMid)
                continue;
            // The last row returns false as the last object does, although its values are there.
            // For the rows before it false would mean that the file ended too early.
            EXPECT_TRUE(mid->next() || f + 1 == features.size()) << where;
            const QJsonObject properties = feature["properties"].toObject();
            // Fatal, because the values are taken by the index of the column below.
            ASSERT_EQ(mid->m_values.size(), mif->m_columns.size()) << where;
            for (std::size_t c = 0; c < mif->m_columns.size(); ++c) {
                const QJsonValue theirs = properties[QString::fromStdWString(mif->m_columns[c].name)];
                const QString ours = QString::fromStdWString(mid->m_values[c]);
                // Numbers are compared as numbers, since "1.50" and 1.5 are the same value. The
                // remaining columns are compared as text.
                if (theirs.isDouble())
                    EXPECT_DOUBLE_EQ(ours.toDouble(), theirs.toDouble()) << where << " column " << c;
                else if (ours != theirs.toString())
                    // GDAL keeps the blanks between a delimiter and an opening quotation mark.
                    EXPECT_EQ(" " + ours.toStdString(), theirs.toString().toStdString()) << where << " column " << c;
            }
        }
        EXPECT_FALSE(mif->next());
        ++compared;
    }
    // A certain number of files must really have been compared, or a folder without samples would
    // look like agreement.
    EXPECT_GE(compared, 6);
}

// Compares each point layer with what another reader finds in it: the positions with the
// reference, the attributes with a table parser that runs beside the connection and moves on one
// row for each shape.
TEST(ArcinfoSource, EveryPointShapefileGivesItsRecordsInStep)
{
    ORBISK_REQUIRE_SHARED_DATA(data, "shp");
    REQUIRE_GDAL();
    const QJsonObject all = orbisk::test::referenceRead({"shapes", QString::fromStdString(data.string()),
                                                         QString::fromStdString((data / "mexico").string())})
                                .object();
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        const fs::path& path = entry.path();
        const QJsonObject reference = all[QString::fromStdString(path.string())].toObject();
        // A file the reference does not know gives type 0 and is passed over here like the lines
        // and areas. Layers without a table or an index are left out too, as the source refuses
        // them.
        if (path.extension() != ".shp" || reference["type"].toInt() != SHPT_POINT ||
            !fs::exists(fs::path(path).replace_extension(".dbf")) || !fs::exists(fs::path(path).replace_extension(".shx")))
            continue;
        SCOPED_TRACE(path.string());
        digger::GisDriver driver;
        std::unique_ptr<import::ImportDataConnection> connection(driver.createConnection(digger::GisDriver::kArcinfo));
        const std::wstring base = fs::path(path).replace_extension().wstring();
        ASSERT_TRUE(connection->open(base)) << connection->lastError();
        connection->setPositionColumns("[Format(3)]", {});
        auto table = meatparser::createParser(meatparser::ParserDbf);
        ASSERT_TRUE(table->open(fs::path(path).replace_extension(".dbf").wstring()));
        const QJsonArray shapes = reference["shapes"].toArray();
        EXPECT_EQ(connection->recordCount(), shapes.size());
        for (const QJsonValue shape : shapes) {
            ASSERT_TRUE(connection->nextRecord()) << connection->lastError();
            // The return value is not looked at: it is already false for the last row, whose
            // values are still compared.
            table->next();
            EXPECT_EQ(connection->values(), table->m_values);
            const QJsonArray points = shape.toObject()["points"].toArray();
            TmPoint<int> position;
            // A null shape among the points has no position.
            ASSERT_EQ(connection->position(position), !points.isEmpty());
            if (points.isEmpty())
                continue;
            const QJsonArray point = points[0].toArray();
            EXPECT_EQ(position.x, std::lround(point[0].toDouble() * 3600000));
            EXPECT_EQ(position.y, std::lround(point[1].toDouble() * 3600000));
        }
        EXPECT_FALSE(connection->nextRecord());
        EXPECT_EQ(connection->lastError(), "");
        ++compared;
    }
    EXPECT_GE(compared, 3);
}

// A new import of that name, its source the GIS file read by the driver whose entry starts with
// the text.
void chooseGisSource(digger::DiggerSorcerer& wizard, const QString& name, const fs::path& file, const QString& entry)
{
    wizard.p0makeImportEdit->setText(name);
    wizard.next();
    // The answer for the file dialog is prepared first, before the choice of the driver is
    // signalled.
    orbisk::test::wizard::answerFileDialog(file);
    const int driver = wizard.p1driverCombo->findText(entry, Qt::MatchStartsWith);
    // findText gives -1 when no entry starts with the text. The failure ends this helper alone;
    // the calling tests notice it when they check whether the next page can be reached.
    ASSERT_GE(driver, 0);
    wizard.p1driverCombo->setCurrentIndex(driver);
    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user. It is sent by hand so that the page reacts as it would to a click.
    emit wizard.p1driverCombo->activated(driver);
}

// Next on each page as it stands, the run unpacked, and the points of the import it made.
void runToTheEnd(digger::DiggerSorcerer& wizard, const fs::path& import, std::vector<TmPoint<int>>& placed)
{
    // A page that does not let the user on would keep this loop turning for ever, so a disabled
    // button ends it with the number of the page.
    while (wizard.currentIndex() != digger::DiggerSorcerer::PageCreateData) {
        ASSERT_TRUE(wizard.wNext->isEnabled()) << wizard.currentIndex();
        wizard.next();
    }
    // The result is opened as a file in the import's folder below, which a packed import would not
    // leave there.
    wizard.p6packCheckBox->setChecked(false);
    // The run is over when this signal returns, since its success is asked for in the next lines.
    // If it failed, the text of the report page says why.
    emit wizard.p6runImportButton->released();
    auto* run = static_cast<digger::PageCreateData*>(wizard.page(digger::DiggerSorcerer::PageCreateData));
    ASSERT_TRUE(run->succeeded()) << wizard.p6reportTextEdit->toPlainText().toStdString();
    magma::MefSheet sheet;
    ASSERT_TRUE(sheet.open(filedriver::FilePath((import / "import.mef").wstring())));
    magma::MefPool pool;
    sheet.forEachEntity(pool.driver(0), 0, [&](int, const magma::MefRecord& record) {
        // The points are added to what the list already holds, in the order of the sheet, which
        // need not be that of the source.
        placed.insert(placed.end(), record.m_points.begin(), record.m_points.end());
    });
}

// Through the wizard: the source page counts the points, the coordinate page starts with the
// system the .prj declares (the wizard's own where it knows it), and the points land where they
// are.
TEST(WholeImport, ShapefilesLandInPlaceThroughTheirProjectionFiles)
{
    // The first system is taken from the file as declared, the second is one the wizard already
    // has under a name of its own. The expected row of the page shows which of the two happened.
    const struct {
        const char* name;
        std::string prj;
        const char* epsg;
        double lon, lat;
        const char* row;  // the coordinate page's system
        double tolerance; // degrees
    } cases[] = {
        {"Yards", utmPrj(32), "EPSG:32632", 7.4215, 43.739, "WGS_1984_UTM_Zone_32N", 0.00005},
        // The national grid's three-parameter shift: a few metres from PROJ's own transformation.
        {"Parks", kBritishGridEsri, "EPSG:27700", -0.14159, 51.50101, "Great Britain - National Grid", 0.0002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The point's coordinates come from the EPSG code and not from the text of the projection
        // file, so that text is tested against an independent definition.
        const orbisk::test::ProjTransform proj(c.epsg, true);
        ASSERT_TRUE(proj.valid());
        const PJ_COORD xy = proj.forward(c.lon, c.lat);
        writePoints(dir / "points", {{xy.xy.x, xy.xy.y}}, {"Yard East"});
        writeFile(dir / "points.prj", c.prj);

        const fs::path icons = dir / "icons";
        // The wizard is given a folder with one small picture, so that the icon pages have
        // something to offer and let the run go on.
        fs::create_directories(icons);
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        picture.save(QString::fromStdString((icons / "pin.png").string()));

        digger::DiggerSorcerer wizard(L"", L"", (dir / "imports").wstring(), 1);
        wizard.setIconFolder(icons.wstring());
        chooseGisSource(wizard, QString::fromLatin1(c.name), dir / "points.shp", QStringLiteral("ArcInfo"));
        ASSERT_TRUE(wizard.wNext->isEnabled()) << wizard.p1infoStatic->text().toStdString();
        EXPECT_TRUE(wizard.p1infoStatic->text().contains(QStringLiteral("1 point object"))) << wizard.p1infoStatic->text().toStdString();
        wizard.next();
        ASSERT_EQ(wizard.currentIndex(), digger::DiggerSorcerer::PageCoordinate);
        // No row was chosen in this test, so the cell shows the system that the page selected by
        // itself.
        EXPECT_EQ(wizard.p2coordinateTable->tableCellText(-1, 0), QString::fromLatin1(c.row));
        std::vector<TmPoint<int>> placed;
        runToTheEnd(wizard, dir / "imports" / c.name, placed);
        // Fatal, as the next lines read the first point.
        ASSERT_EQ(placed.size(), 1u);
        // The first tolerance is about 5.5 m in latitude and the second about 22 m, the latter to
        // make room for the simpler datum shift.
        EXPECT_NEAR(placed[0].x / 3600000.0, c.lon, c.tolerance);
        EXPECT_NEAR(placed[0].y / 3600000.0, c.lat, c.tolerance);
    }
}

// A .prj the import cannot convert leaves the choice to the user: the source opens, both pages
// name the obstacle, and the coordinate page waits for a system to be chosen.
TEST(WholeImport, AProjectionFileThatCannotBeConvertedLeavesTheChoiceToTheUser)
{
    TempDir dir;
    writePoints(dir / "points", {{652000.0, 6862000.0}}, {"Paris"});
    writeFile(dir / "points.prj", kLambert93Esri);
    digger::DiggerSorcerer wizard(L"", L"", (dir / "imports").wstring(), 1);
    chooseGisSource(wizard, QStringLiteral("Paris"), dir / "points.shp", QStringLiteral("ArcInfo"));
    // Both pages show this same reason and add a different ending, one pointing to the next page
    // and the other to the list.
    const QString reason = QStringLiteral("declares the projection 'RGF_1993_Lambert_93' (Lambert_Conformal_Conic), "
                                          "which the import cannot convert.");
    // The source page lets the user on in spite of the obstacle, because the place to solve it is
    // the page that follows.
    ASSERT_TRUE(wizard.wNext->isEnabled()) << wizard.p1infoStatic->text().toStdString();
    EXPECT_TRUE(wizard.p1infoStatic->text().contains(reason + " Choose the coordinate system of its points on the next page."))
        << wizard.p1infoStatic->text().toStdString();
    wizard.next();
    ASSERT_EQ(wizard.currentIndex(), digger::DiggerSorcerer::PageCoordinate);
    // No system is preselected. A guess here could put the points in the wrong place without
    // anyone having chosen it.
    EXPECT_EQ(wizard.p2coordinateTable->currentRow(), -1);
    EXPECT_FALSE(wizard.wNext->isEnabled());
    // Asks whether the text would be visible if the wizard were, which works without showing the
    // window on a screen.
    EXPECT_TRUE(wizard.p2coordinateSample->isVisibleTo(&wizard));
    EXPECT_TRUE(wizard.p2coordinateSample->text().contains(reason + " Choose the coordinate system of its points in the list."))
        << wizard.p2coordinateSample->text().toStdString();
    // Any system of the list lets the user on.
    QExTableWidget* table = wizard.p2coordinateTable;
    // Looks the system up by its caption and not by a fixed row, so the list may grow or change
    // its order. Were the caption missing, no row would be set and the last check would fail.
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->tableCellText(row, 0) == QStringLiteral("Great Britain - National Grid"))
            table->setCurrentCell(row, 0);
    EXPECT_TRUE(wizard.wNext->isEnabled());
}

TEST(WholeImport, MapinfoPointsInTheBritishGridLandInTheirPlaces)
{
    TempDir dir;
    const fs::path icons = dir / "icons";
    fs::create_directories(icons);
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // The picture's name has to be the one that the MapInfo source makes of symbol 35, so that the
    // wizard finds an icon for the points.
    picture.save(QString::fromStdString((icons / "UserMapinfoIcon35.png").string()));
    // Two points of London in the grid, a street between them, and a third point after it.
    const std::string mif = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                            "CoordSys Earth Projection 8, 79, \"m\", -2, 49, 0.9996012717, 400000, -100000\n"
                            "Columns 1\n  Name Char(30)\nData\n\n"
                            "Point 529090 179645\n    Symbol (35,255,12)\n"
                            "Point 530034 180381\n"
                            "Line 529090 179645 530034 180381\n    Pen (1,2,0)\n"
                            "Point 533500 180500\n    Symbol (35,255,12)\n";
    writeFile(dir / "london.mif", mif);
    // The street has a row of its own as well, so the last row belongs to the third point. The
    // second point has no symbol and goes by that of the first.
    writeFile(dir / "london.mid", "\"St James's Park\"\n\"Trafalgar Square\"\n\"street\"\n\"Tower Hill\"\n");

    digger::DiggerSorcerer wizard(L"", L"", (dir / "imports").wstring(), 1);
    wizard.setIconFolder(icons.wstring());
    chooseGisSource(wizard, QStringLiteral("London"), dir / "london.mif", QStringLiteral("MapInfo"));
    ASSERT_TRUE(wizard.wNext->isEnabled()) << wizard.p1infoStatic->text().toStdString();
    std::vector<TmPoint<int>> placed;
    runToTheEnd(wizard, dir / "imports" / "London", placed);
    // Their WGS 84 positions as PROJ gives them, within the three-parameter shift's few metres.
    const std::vector<std::pair<double, double>> expected = {{-0.14159, 51.50101}, {-0.12772, 51.50741},
                                                             {-0.07777, 51.50767}};
    ASSERT_EQ(placed.size(), expected.size());
    // The sheet may hold the points in another order than the file, so they are sorted by
    // longitude, the order in which the expected places are written.
    std::sort(placed.begin(), placed.end(), [](const TmPoint<int>& a, const TmPoint<int>& b) { return a.x < b.x; });
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // The tolerance is about 35 m in longitude and 56 m in latitude at London, which is enough
        // to tell these places from one another and to notice a missing datum shift.
        EXPECT_NEAR(placed[i].x / 3600000.0, expected[i].first, 0.0005) << i;
        EXPECT_NEAR(placed[i].y / 3600000.0, expected[i].second, 0.0005) << i;
    }
}

} // namespace
