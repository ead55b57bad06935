// A vehicle tour over the sample atlas of Monaco: the view core draws the tour's accessor above
// the map layers and labels, first over the snapshot taken below it (the overlay-only redraw a
// new position causes), then in a full redraw; both give the golden picture.

#include "ptolemaios/accessor.h"
#include "ptolemaios/tour.h"
#include "tests/crust/open_map.h"
#include "tests/ptolemaios/golden.h"
#include "tests/support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class TourOverMonaco : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (const auto extract = orbisk::test::sharedData("osm/monaco.osm.pbf")) {
            s_dir = std::make_unique<orbisk::test::TempDir>();
            s_report = std::make_unique<atlasgen::AtlasReport>(atlasgen::buildAtlas(*extract, s_dir->path()));
        }
    }
    static void TearDownTestSuite()
    {
        s_report.reset();
        s_dir.reset();
    }
    static inline std::unique_ptr<orbisk::test::TempDir> s_dir;
    static inline std::unique_ptr<atlasgen::AtlasReport> s_report;
};

// Keeps an accessor in the view's pool for one scope.
class Registered {
public:
    Registered(crust::ViewCore& view, ptolemaios::Accessor& accessor) : m_view(view), m_accessor(accessor)
    {
        m_view.registerAccessor(m_accessor);
    }
    ~Registered() { m_view.unregisterAccessor(m_accessor); }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;

private:
    crust::ViewCore& m_view;
    ptolemaios::Accessor& m_accessor;
};

// Monte-Carlo, as the street golden pictures show it.
const TmPoint<int> kCentre(static_cast<int>(std::lround(7.4266 * 3600000)),
                           static_cast<int>(std::lround(43.7390 * 3600000)));

// The atlas builder puts roads into category 1; models 4 and up are tertiary roads and larger.
constexpr std::uint16_t kRoads = 1;
constexpr int kTertiary = 4;

// A van down Boulevard des Moulins, Avenue Princesse Alice and east along Boulevard du Larvotto:
// points on the roads' centre lines, in milliarcseconds from the centre, oldest first, with the
// mark type of each (2 a stop, 5 a door opened).
struct TrackPoint {
    int dx, dy, type;
};
const TrackPoint kTrack[] = {{-2706, 6614, 1}, {-3466, 5451, 1}, {-4227, 4190, 1}, {-4809, 3252, 1}, {-2885, 1216, 2},
                             {-1766, -465, 1}, {-290, -1305, 1}, {695, -1887, 1},  {1276, -2922, 5}, {1053, -3374, 1},
                             {3200, -4667, 1}, {4543, -4150, 1}, {6198, -3213, 2}, {7943, -2210, 1}, {9196, -1111, 1},
                             {11344, -530, 1}, {12104, 537, 1}};

TmPoint<int> earth(const TrackPoint& p)
{
    return TmPoint<int>(kCentre.x + p.dx, kCentre.y + p.dy);
}

bool onRoad(const crust::ViewCore& view, const TmPoint<int>& earthPoint)
{
    TmPoint<int> screen = earthPoint;
    view.convertCoord(screen, magma::EarthToScreen);
    ItemSet<MpvIdsEx, 64> found;
    view.findAffected(screen, found, dmLine);
    for (int i = 0; i < found.count(); ++i)
        if (found[i].m_category == kRoads && found[i].m_model >= kTertiary)
            return true;
    return false;
}

} // namespace

TEST_F(TourOverMonaco, TrailHeadShadowAndLabelOverTheStreetsMatchTheGoldenPicture)
{
    if (!s_report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    crust_test::OpenMap map(*s_report, L"default");
    ptolemaios::TourList tours(*map.album);
    ptolemaios::AccessorTour accessor(tours);
    Registered registered(*map.view, accessor);

    const unsigned van = 12;
    tours.addTour(van, 1);
    tours.setParam(van, "tourmaxpositions", L"50");
    tours.setParam(van, "tourheadcolour", L"#D03020");
    tours.setParam(van, "tourtailcolour", L"#2050B0");
    tours.setParam(van, "tourheadangle", L"27");
    tours.setParam(van, "tourheadshadowdifferencex", L"4");
    tours.setParam(van, "tourheadshadowdifferencey", L"4");
    tours.setParam(van, "tourheadshadowopacity", L"110");
    tours.setParam(van, "tourlabel", L"Van 12");
    // The map alone first, which keeps the snapshot below the tour.
    map.draw(800, 600, kCentre, 1000, 0.0, 0.0);
    for (const TrackPoint& p : kTrack) {
        EXPECT_TRUE(onRoad(*map.view, earth(p))) << p.dx << ", " << p.dy;
        tours.appendPosition(van, earth(p), 0, 0, ptolemaios::PositionType(p.type));
    }

    // A new position redraws only the overlays, over the snapshot.
    map.view->forceProcess(magma::ProcessOverlays);
    map.view->updateCanvas();
    ASSERT_NE(map.canvas.image(), nullptr);
    const QImage overlaid = map.canvas.image()->copy();
    EXPECT_EQ(orbisk::test::compareWithGolden(overlaid, "tour_over_monaco"), "");

    // A full redraw puts the tour in the same place above the same map.
    map.view->forceProcess(magma::ProcessMeat);
    map.view->updateCanvas();
    EXPECT_TRUE(*map.canvas.image() == overlaid);
}
