// The conversions against PROJ, the reference implementation of map projections and datum shifts.
//
// First with the very method each recipe states (the same ellipsoids, the same three-parameter
// shift, the same projection), where only arithmetic can differ: the recipes' series and Bowring's
// latitude against PROJ's exact formulas. Then against the national coordinate systems as PROJ
// knows them by their EPSG codes, with PROJ's own datum transformations: there the recipes' simple
// shifts and the direct Czech polynomial are what the bounds allow for.

#include "tests/geometry/exposed_projector.h"
#include "tests/geometry/proj_transform.h"

#include "common/convertor/conversion_set.h"
#include "common/convertor/planar_projector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using orbisk::test::ExposedProjector;
using orbisk::test::ProjTransform;

// Metres between two geographic positions (degrees), close together.
double groundDistance(double lon1, double lat1, double lon2, double lat2)
{
    const double metresPerDegree = 111320.0;
    return std::hypot((lon1 - lon2) * metresPerDegree * std::cos(lat1 * 0.017453292519943295),
                      (lat1 - lat2) * metresPerDegree);
}

std::string pipeline(const std::string& steps)
{
    return "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad " + steps;
}

const std::string kShiftFromWgs = "+step +proj=cart +ellps=WGS84 +step +proj=helmert ";

struct MethodCase {
    const char* name;
    std::string recipe;
    std::string proj;
    double lon0, lon1, lat0, lat1;
    double bound; // metres, forward and backward, at full precision
};

std::vector<MethodCase> methodCases()
{
    const convertor::ConversionSet systems;
    return {
        {"Gb:BNG", systems.find("Gb:BNG")->recipe(),
         pipeline(kShiftFromWgs + "+x=-375 +y=111 +z=-431 +step +inv +proj=cart +a=6377563.396 +b=6356256.909 "
                                  "+step +proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 "
                                  "+a=6377563.396 +b=6356256.909"),
         -8.66, 1.77, 49.88, 60.86, 0.01},
        {"Ireland:NationalGrid", systems.find("Ireland:NationalGrid")->recipe(),
         pipeline(kShiftFromWgs + "+x=-506 +y=122 +z=-611 +step +inv +proj=cart +a=6377340.189 +b=6356034.477 "
                                  "+step +proj=tmerc +lat_0=53.5 +lon_0=-8 +k=1.000035 +x_0=200000 +y_0=250000 "
                                  "+a=6377340.189 +b=6356034.477"),
         -10.62, -6.0, 51.42, 55.38, 0.01},
        {"Cz:S42", systems.find("Cz:S42")->recipe(),
         pipeline(kShiftFromWgs + "+x=-23 +y=124 +z=84 +step +inv +proj=cart +a=6378245 +b=6356863.019 "
                                  "+step +proj=tmerc +lat_0=0 +lon_0=15 +k=1 +x_0=3500000 +y_0=0 +a=6378245 "
                                  "+b=6356863.019"),
         12.09, 18.86, 48.55, 51.06, 0.01},
        // Seven parameters (DHDN's), the negated shift of the datum to WGS 84 in the
        // position-vector convention: PROJ applies it from the datum and inverts it from WGS 84.
        {"seven-parameter shift",
         "[Delta(6377397.155,6356078.963,-598.1,-73.7,-418.2,-0.202,-0.045,2.455,-6.7)]"
         "[TMercator(6377397.155,6356078.963,1.0,0,9,0,3500000)]",
         pipeline(kShiftFromWgs + "+inv +x=598.1 +y=73.7 +z=418.2 +rx=0.202 +ry=0.045 +rz=-2.455 +s=6.7 "
                                  "+convention=position_vector +step +inv +proj=cart +a=6377397.155 "
                                  "+b=6356078.963 +step +proj=tmerc +lat_0=0 +lon_0=9 +k=1 +x_0=3500000 +y_0=0 "
                                  "+a=6377397.155 +b=6356078.963"),
         5.87, 15.04, 47.27, 55.06, 0.01},
        {"World:Miller", systems.find("World:Miller")->recipe(), pipeline("+step +proj=mill +R=6380935.276"), -179.9,
         179.9, -85, 85, 0.001},
        {"transverse Mercator alone", "[TMercator()]",
         pipeline("+step +proj=tmerc +lat_0=53.5 +lon_0=-8 +k=1.000035 +x_0=200000 +y_0=250000 +a=6377340.189 "
                  "+b=6356034.477"),
         -11, -5, 51, 56, 0.01},
        {"Albers", "[Albers()]",
         pipeline("+step +proj=aea +R=6380935.276 +lat_1=42.05 +lat_2=55.55 +lat_0=48.8 +lon_0=10.15"), -10, 30, 35,
         65, 0.001},
        // The recipes' Krovak reaches the Gauss sphere through a short series whose second-order
        // term is smaller than the exact one: tens of metres at the edges of Czechia.
        {"Krovak", "[JTSK()]",
         pipeline("+step +proj=krovak +lat_0=49.5 +lon_0=24.8333333333333 +alpha=30.2881397527778 +k=0.9999 "
                  "+x_0=0 +y_0=0 +ellps=bessel"),
         12.09, 18.86, 48.55, 51.06, 25.0},
    };
}

TEST(ProjAgreement, RecipesAgreeWithTheSameMethodInProj)
{
    for (const MethodCase& c : methodCases()) {
        const ProjTransform proj(c.proj.c_str(), false);
        ASSERT_TRUE(proj.valid()) << c.name;
        const ExposedProjector ours(c.recipe.c_str());
        convertor::PlanarProjector rounded;
        rounded.setCalculateRecipe(c.recipe.c_str());
        double worstForward = 0.0, worstBackward = 0.0, worstRounded = 0.0;
        constexpr int kSteps = 20;
        for (int i = 0; i <= kSteps; ++i) {
            for (int j = 0; j <= kSteps; ++j) {
                const double lon = c.lon0 + (c.lon1 - c.lon0) * i / kSteps;
                const double lat = c.lat0 + (c.lat1 - c.lat0) * j / kSteps;
                const PJ_COORD expected = proj.forward(lon, lat);
                double x = lon, y = lat;
                ours.forward(x, y);
                worstForward = std::max(worstForward, std::hypot(x - expected.xy.x, y - expected.xy.y));

                // Backward from PROJ's own planar coordinates.
                const PJ_COORD back = proj.backward(expected.xy.x, expected.xy.y);
                double bx = expected.xy.x, by = expected.xy.y;
                ours.backward(bx, by);
                worstBackward = std::max(worstBackward, groundDistance(bx, by, back.lp.lam, back.lp.phi));

                // The projector's whole numbers add at most half a unit in each coordinate.
                TmPoint<int> point(static_cast<int>(std::lround(lon * 3600000)), static_cast<int>(std::lround(lat * 3600000)));
                const PJ_COORD atPoint = proj.forward(point.x / 3600000.0, point.y / 3600000.0);
                rounded.projectF(point);
                worstRounded = std::max(worstRounded, std::hypot(point.x - atPoint.xy.x, point.y - atPoint.xy.y));
            }
        }
        EXPECT_LE(worstForward, c.bound) << c.name;
        EXPECT_LE(worstBackward, c.bound) << c.name;
        EXPECT_LE(worstRounded, c.bound + 0.71) << c.name;
        RecordProperty(std::string(c.name) + " metres forward", std::to_string(worstForward));
        RecordProperty(std::string(c.name) + " metres backward", std::to_string(worstBackward));
    }
}

TEST(ProjAgreement, OrdnanceSurveyWorkedExample)
{
    // 52 39 27.2531 N, 1 43 4.5177 E on OSGB36 is (651409.903, 313177.270), published as the
    // reference TG 51409 13177, which cuts the metres off; the reference step rounds them half up.
    const double lon = 1.0 + 43.0 / 60 + 4.5177 / 3600, lat = 52.0 + 39.0 / 60 + 27.2531 / 3600;
    const ProjTransform proj(pipeline("+step +proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 "
                                      "+y_0=-100000 +a=6377563.396 +b=6356256.909")
                                 .c_str(),
                             false);
    ASSERT_TRUE(proj.valid());
    const PJ_COORD expected = proj.forward(lon, lat);
    EXPECT_NEAR(expected.xy.x, 651409.903, 0.001);
    EXPECT_NEAR(expected.xy.y, 313177.270, 0.001);

    ExposedProjector ours("[TMercator(6377563.396,6356256.909,0.9996012717,49,-2,-100000,400000)][OSGrid()]");
    double x = lon, y = lat;
    ours.forward(x, y);
    EXPECT_NEAR(x, expected.xy.x, 0.001);
    EXPECT_NEAR(y, expected.xy.y, 0.001);
    EXPECT_EQ(ours.values().text[0], L"TG5141013177");

    // The published reference read back lands on the south-west corner of its metre square.
    ours.values().text[0] = L"TG5140913177";
    ours.runBackwardRaw();
    const PJ_COORD corner = proj.backward(651409.0, 313177.0);
    EXPECT_LE(groundDistance(ours.values().x / ExposedProjector::kRadiansPerDegree,
                             ours.values().y / ExposedProjector::kRadiansPerDegree, corner.lp.lam, corner.lp.phi),
              0.001);
}

struct Place {
    const char* name;
    double lon, lat;
};

struct NationalCase {
    const char* id;
    const char* epsg;
    std::vector<Place> places;
    double bound; // metres
};

TEST(ProjAgreement, NamedSystemsAgreeWithTheirEpsgEquivalents)
{
    const NationalCase cases[] = {
        // A three-parameter shift against PROJ's best transformation for OSGB36: about 5 m in
        // England, 15 m in Shetland (20 m leaves room for PROJ's grid-based shift where installed).
        {"Gb:BNG", "EPSG:27700",
         {{"London", -0.1276, 51.5072}, {"Edinburgh", -3.1883, 55.9533}, {"Cardiff", -3.1791, 51.4816},
          {"Plymouth", -4.1427, 50.3755}, {"Norwich", 1.2974, 52.6309}, {"Inverness", -4.2247, 57.4778},
          {"Stornoway", -6.3874, 58.2094}, {"Lerwick", -1.1449, 60.1550}, {"Carlisle", -2.9344, 54.8925}},
         20.0},
        {"Ireland:NationalGrid", "EPSG:29902",
         {{"Dublin", -6.2603, 53.3498}, {"Cork", -8.4756, 51.8985}, {"Galway", -9.0568, 53.2707},
          {"Belfast", -5.9301, 54.5973}, {"Donegal", -8.1109, 54.6538}, {"Kerry", -9.7026, 52.0599}},
         5.0},
        {"Cz:S42", "EPSG:3835",
         {{"Praha", 14.4378, 50.0755}, {"Brno", 16.6068, 49.1951}, {"Ostrava", 18.2625, 49.8209},
          {"Cheb", 12.3739, 50.0796}, {"Liberec", 15.0543, 50.7663}, {"Ceske Budejovice", 14.4747, 48.9745}},
         5.0},
        // The direct polynomial against S-JTSK through PROJ's seven-parameter shift.
        {"Cz:Krovak", "EPSG:5514",
         {{"Praha", 14.4378, 50.0755}, {"Brno", 16.6068, 49.1951}, {"Ostrava", 18.2625, 49.8209},
          {"Cheb", 12.3739, 50.0796}, {"Liberec", 15.0543, 50.7663}, {"Ceske Budejovice", 14.4747, 48.9745},
          {"Znojmo", 16.0488, 48.8555}, {"Jesenik", 17.2047, 50.2295}},
         1.5},
    };
    const convertor::ConversionSet systems;
    for (const NationalCase& c : cases) {
        const ProjTransform proj(c.epsg, true);
        ASSERT_TRUE(proj.valid()) << c.epsg;
        const ExposedProjector ours(systems.find(c.id)->recipe().c_str());
        for (const Place& place : c.places) {
            const PJ_COORD expected = proj.forward(place.lon, place.lat);
            double x = place.lon, y = place.lat;
            ours.forward(x, y);
            EXPECT_LE(std::hypot(x - expected.xy.x, y - expected.xy.y), c.bound) << c.id << " " << place.name;
        }
    }
}

} // namespace
