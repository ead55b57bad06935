/*
 * Checks a projector that is built from a text recipe of bracketed steps and converts points in
 * place, forward with projectF and back with projectB. On the map side coordinates are thousandths
 * of a second of arc, 3600000 to a degree; the Miller plane is in whole metres. A recipe has to be
 * set before points are converted, since without one they stay as they are. The tests go from the
 * status of a recipe and the moments of rebuilding to round trips, results that fit no integer,
 * and envelopes of rectangles.
 */
#include "tests/geometry/exposed_projector.h"

#include "common/convertor/planar_projector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using convertor::PlanarProjector;
using convertor::Status;
using orbisk::test::ExposedProjector;
using P = TmPoint<int>;

constexpr const char* kOSG = "[Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)]"
                             "[TMercator(6377563.396,6356256.909,0.9996012717,49,-2,-100000,400000)][OSGrid()]";

TEST(PlanarProjector, StatusSaysWhatTheChainDoes)
{
    struct Row {
        const char* recipe;
        Status status;
    };
    // One unknown step spoils the whole recipe: Miller alone is a projection, but followed by
    // Unknown it gives StatusNone, just as text without any bracketed step does.
    for (const Row& row : {Row{"[Miller(0.0)]", convertor::StatusProjection}, Row{"[Format(1)]", convertor::StatusChain},
                           Row{kOSG, convertor::StatusChain}, Row{"[Delta()]", convertor::StatusChain},
                           Row{"[Delta()][JTSK()]", convertor::StatusProjection},
                           Row{"[Linear(1,0,0,1,0,0)]", convertor::StatusChain}, Row{"", convertor::StatusNone},
                           Row{"[Miller(0.0)][Unknown()]", convertor::StatusNone}, Row{"no steps", convertor::StatusNone}}) {
        // A new projector for each row keeps the status of one recipe from hiding a failure of the
        // next.
        PlanarProjector projector;
        projector.setCalculateRecipe(row.recipe);
        EXPECT_EQ(projector.status(), row.status) << row.recipe;
        // The text is handed back unchanged even when no chain could be built from it.
        EXPECT_EQ(projector.calculateRecipe(), row.recipe);
    }
    PlanarProjector fresh;
    EXPECT_EQ(fresh.status(), convertor::StatusNone);
    EXPECT_EQ(fresh.calculateMode(), 32u);
    EXPECT_EQ(fresh.boundary(), TmRect<int>());
}

TEST(PlanarProjector, RebuildsOnlyForADifferentRecipeOrMode)
{
    ExposedProjector projector;
    projector.setCalculateRecipe("[Miller(0.0)]");
    EXPECT_EQ(projector.resets(), 1);
    projector.setCalculateRecipe("[Miller(0.0)]");
    EXPECT_EQ(projector.resets(), 1);
    // Recipes are compared as text, not by meaning, so two added blanks are enough for a rebuild.
    projector.setCalculateRecipe("[Miller( 0.0 )]");
    EXPECT_EQ(projector.resets(), 2);
    // This is expected to be the mode already in force on a new projector, so nothing is rebuilt;
    // the other text form below does cause a reset.
    projector.setCalculateMode(convertor::CalculateTextForm, convertor::TextFormShort);
    EXPECT_EQ(projector.resets(), 2);
    projector.setCalculateMode(convertor::CalculateTextForm, convertor::TextFormNumbers);
    EXPECT_EQ(projector.resets(), 3);
    EXPECT_EQ(projector.calculateMode(), 16u);
    // A null recipe ends in the same status as an empty one.
    projector.setCalculateRecipe(nullptr);
    EXPECT_EQ(projector.status(), convertor::StatusNone);
}

TEST(PlanarProjector, MillerGoesThereAndBackWithinHalfAMetre)
{
    PlanarProjector projector;
    projector.setCalculateRecipe("[Miller(0.0)]");
    geometry::PointArray points;
    // The grid has 25 longitudes by 35 latitudes, 875 points, and stops at 85 degrees. The small
    // offsets move the points off whole degrees.
    for (int lon = -180; lon <= 180; lon += 15)
        for (int lat = -85; lat <= 85; lat += 5)
            points.append(P(lon * 3600000 + 123, lat * 3600000 - 77));
    // The conversions overwrite the array, so the comparison needs its own copy.
    const geometry::PointArray original(points);
    projector.projectF(points, dmArea);
    // Without this check a projector that did nothing at all would pass the round trip.
    EXPECT_NE(points[1], original[1]);
    projector.projectB(points, dmArea);
    // Whole metres on the plane: half a metre is 16.2 thousandths of a second on the sphere.
    for (int i = 0; i < points.count(); ++i) {
        // A degree is 111368 metres at the equator, so a metre is 3600000 / 111368 = 32.3 units
        // and half of it 16.2; 17 is the next whole number.
        EXPECT_LE(std::abs(points[i].x - original[i].x), 17) << i;
        EXPECT_LE(std::abs(points[i].y - original[i].y), 17) << i;
    }
    // One point: the central meridian and the equator are the origin.
    P origin(0, 0);
    projector.projectF(origin);
    EXPECT_EQ(origin, P(0, 0));
    P east(3600000, 0); // one degree: R * pi / 180 metres
    projector.projectF(east);
    EXPECT_EQ(east, P(111368, 0));
}

TEST(PlanarProjector, NullKeepsMapCoordinatesAndNoChainChangesNothing)
{
    PlanarProjector projector;
    P p(-648000000, 306000000);
    projector.projectF(p);
    EXPECT_EQ(p, P(-648000000, 306000000));
    projector.setCalculateRecipe("[Null()]");
    projector.projectF(p);
    EXPECT_EQ(p, P(-648000000, 306000000));
    projector.projectB(p);
    EXPECT_EQ(p, P(-648000000, 306000000));
}

TEST(PlanarProjector, ResultsWithoutAnIntegerGiveTheInvalidPoint)
{
    PlanarProjector projector;
    // The Linear step multiplies x by 1000. 648000000 becomes 6.48e11, far above the largest int,
    // and the point comes back as invalid.
    projector.setCalculateRecipe("[Null()][Linear(1e3,0,0,1,0,0)]");
    P far(648000000, 0);
    projector.projectF(far);
    EXPECT_EQ(far, P::invalid());
    projector.setCalculateRecipe("[Miller(0.0)]");
    P pole(0, 324000000); // tan(pi / 2 * 0.4 + pi / 4) is finite, but back from a huge y is not a latitude
    projector.projectF(pole);
    EXPECT_NE(pole, P::invalid());
    P huge(0, 2000000000);
    projector.projectB(huge);
    // 112.5 degrees is 405000000 units. That lies beyond the pole but fits an int, so it is
    // returned as a number and not as the invalid point.
    EXPECT_EQ(huge.y, 324000000 * 5 / 4); // 2.5 atan(inf) - 5 pi / 8 = 5 pi / 8: 112.5 degrees
}

TEST(PlanarProjector, EnvelopesEncloseTheConvertedEdges)
{
    PlanarProjector projector;
    projector.setCalculateRecipe("[Miller(0.0)]");
    const TmRect<int> area(-36000000, 180000000, 36000000, 216000000); // 10 W to 10 E, 50 N to 60 N
    const TmRect<int> planar = projector.envelopeBorderF(area);
    P low(area.x0, area.y0), high(area.x1, area.y1);
    projector.projectF(low);
    projector.projectF(high);
    // In a Miller projection x depends only on the longitude and y only on the latitude, so two
    // converted corners give the exact envelope.
    EXPECT_EQ(planar, TmRect<int>(low.x, low.y, high.x, high.y));
    const TmRect<int> back = projector.envelopeBorderB(planar);
    EXPECT_LE(std::abs(back.x0 - area.x0), 17); // whole metres, as above
    EXPECT_LE(std::abs(back.y1 - area.y1), 17);
    EXPECT_EQ(projector.envelopeBorderF(TmRect<int>()), TmRect<int>());

    // A transverse Mercator bends the parallels: the southern edge's middle lies farthest south.
    projector.setCalculateRecipe("[TMercator()]");
    // The area runs from 10 W to 6 W and from 50 N to 55 N. Its corners alone would put the
    // southern border too far north, so points along the edges have to count too.
    const TmRect<int> grid = projector.envelopeBorderF(TmRect<int>(-36000000, 180000000, -21600000, 198000000));
    P southMiddle(-28800000, 180000000), southCorner(-36000000, 180000000);
    projector.projectF(southMiddle);
    projector.projectF(southCorner);
    EXPECT_EQ(grid.y0, southMiddle.y);
    // Confirms that the edge really bends; otherwise the check above would also pass with corners
    // alone.
    EXPECT_LT(southMiddle.y, southCorner.y);

    // Corners given in the wrong order are sorted when the boundary is stored.
    projector.setBoundary(TmRect<int>(5, 6, 1, 2));
    EXPECT_EQ(projector.boundary(), TmRect<int>(1, 2, 5, 6));
}

} // namespace
