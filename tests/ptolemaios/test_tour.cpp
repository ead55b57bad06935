// Vehicle tours: the quadrilateral clipper, the ring buffer of positions, display parameters by
// name, the trail, head, shadow and label drawn over a view, and trails kept between frames.

#include "ptolemaios/tour.h"

#include "golden.h"
#include "magma/view_base.h"
#include "ptolemaios/album.h"
#include "ptolemaios/canvas_qt.h"
#include "ptolemaios/eclipse.h"
#include "tests/support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <numbers>

namespace {

using ptolemaios::AccessorTour;
using ptolemaios::Pixmap;
using ptolemaios::Position;
using ptolemaios::Tour;
using ptolemaios::TourList;
using velm::Colour;
using P = TmPoint<int>;
using TrackClipper = QuadClipper<Position>;

const Colour kGround(236, 232, 214);

Position at(int x, int y, ptolemaios::PositionType type = ptolemaios::ptOrdinary)
{
    Position p;
    p.point = P(x, y);
    p.type = type;
    return p;
}

// The square 0..100 in the corner order of a view: south-west, north-west, north-east, south-east.
TrackClipper square()
{
    TrackClipper clipper;
    const P corners[4] = {P(0, 0), P(0, 100), P(100, 100), P(100, 0)};
    clipper.setCorners(corners, 0);
    return clipper;
}

std::vector<P> fed(TrackClipper& clipper, const std::vector<P>& track)
{
    clipper.reset();
    for (const P& p : track)
        clipper.feed(at(p.x, p.y));
    std::vector<P> out;
    for (int i = 0; i < clipper.count(); ++i)
        out.push_back(clipper[i].point);
    return out;
}

} // namespace

TEST(QuadClipper, MarginMovesEveryCornerAwayFromTheOpposite)
{
    TrackClipper clipper;
    EXPECT_FALSE(clipper.hasCorners());
    const P corners[4] = {P(0, 0), P(0, 100), P(100, 100), P(100, 0)};
    clipper.setCorners(corners, 3);
    EXPECT_EQ(clipper.corner(0), P(-3, -3));
    EXPECT_EQ(clipper.corner(1), P(-3, 103));
    EXPECT_EQ(clipper.corner(2), P(103, 103));
    EXPECT_EQ(clipper.corner(3), P(103, -3));
}

TEST(QuadClipper, WedgesFaceTheirEdges)
{
    const TrackClipper clipper = square();
    EXPECT_EQ(clipper.wedgeCode(P(50, 50)), 0);
    EXPECT_EQ(clipper.wedgeCode(P(0, 0)), 0); // the lower left corner counts as inside
    EXPECT_EQ(clipper.wedgeCode(P(150, 50)), 5);
    EXPECT_EQ(clipper.wedgeCode(P(50, 150)), 6);
    EXPECT_EQ(clipper.wedgeCode(P(50, -50)), 9);
    EXPECT_EQ(clipper.wedgeCode(P(-50, 50)), 10);
    // Far beyond 32-bit products.
    EXPECT_EQ(clipper.wedgeCode(P(2147483647, 5)), 5);
    EXPECT_EQ(clipper.wedgeCode(P(5, -2147483647)), 9);
}

TEST(QuadClipper, KeepsTheInsideAndLeadsTheOutsideAroundByCorners)
{
    TrackClipper clipper = square();
    struct Case {
        const char* what;
        std::vector<P> track;
        std::vector<P> kept;
    };
    const Case cases[] = {
        {"inside only", {P(10, 10), P(20, 30)}, {P(10, 10), P(20, 30)}},
        {"a repeated point is ignored", {P(10, 10), P(10, 10), P(20, 30)}, {P(10, 10), P(20, 30)}},
        {"entry adds the crossing first", {P(-50, 50), P(50, 50)}, {P(0, 50), P(50, 50)}},
        {"exit adds the crossing", {P(50, 50), P(50, 151)}, {P(50, 50), P(50, 100)}},
        // Wedges 5 and 6, the segment missing the square: the corner between.
        {"past a corner", {P(160, 60), P(60, 160)}, {P(100, 100)}},
        // Wedges 10 and 5 through the square: both crossings, the entry first; a third position
        // in the same wedge adds nothing.
        {"straight through", {P(-50, 50), P(150, 50), P(180, 40)}, {P(0, 50), P(100, 50)}},
        // Entering from wedge 5 over the top edge: the corner c2 comes before the crossing.
        {"entry over a neighbour edge", {P(120, 110), P(50, 90)}, {P(100, 100), P(85, 100), P(50, 90)}},
        // Leaving over a neighbour edge: the corner after the crossing.
        {"exit over a neighbour edge", {P(50, 90), P(120, 110)}, {P(50, 90), P(85, 100), P(100, 100)}},
        // Opposite wedges 5 and 10 passing south of the square: c3 then c0.
        {"around the south", {P(300, -150), P(-300, -150)}, {P(100, 0), P(0, 0)}},
        {"around the north", {P(300, 250), P(-300, 250)}, {P(100, 100), P(0, 100)}},
        {"north to south around the east", {P(180, 400), P(180, -300)}, {P(100, 100), P(100, 0)}},
        {"south to north around the west", {P(-180, -300), P(-180, 400)}, {P(0, 0), P(0, 100)}},
        {"outside in one wedge", {P(150, 50), P(160, 40)}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fed(clipper, c.track), c.kept) << c.what;
}

TEST(QuadClipper, FinishJudgesTheKeptPointsByKind)
{
    TrackClipper clipper = square();
    fed(clipper, {P(10, 10)});
    EXPECT_TRUE(clipper.finish(dmIcon));
    EXPECT_TRUE(clipper.finish(dmText));
    EXPECT_FALSE(clipper.finish(dmLine));
    fed(clipper, {P(10, 10), P(20, 20)});
    EXPECT_TRUE(clipper.finish(dmLine));
    EXPECT_FALSE(clipper.finish(dmIcon));
    EXPECT_FALSE(clipper.finish(dmNone));
    // An area is closed: three points and the first again.
    fed(clipper, {P(10, 10), P(20, 20), P(30, 10)});
    EXPECT_TRUE(clipper.finish(dmArea));
    EXPECT_EQ(clipper.count(), 4);
    EXPECT_EQ(clipper[3].point, P(10, 10));
    fed(clipper, {P(10, 10), P(20, 20)});
    EXPECT_FALSE(clipper.finish(dmArea));
    clipper.reset();
    EXPECT_FALSE(clipper.result());
    EXPECT_EQ(clipper.count(), 0);
}

TEST(QuadClipper, TrackAlongAnEdgeStaysOnIt)
{
    TrackClipper clipper = square();
    // Along the bottom edge from outside to inside the span, then leaving it along the same line.
    EXPECT_EQ(fed(clipper, {P(-50, 0), P(50, 0)}), (std::vector<P>{P(0, 0), P(50, 0)}));
    // Added points carry value 0, tag 0 and type 1.
    clipper.reset();
    Position far = at(-50, 50, ptolemaios::PositionType(5));
    far.value = 9;
    clipper.feed(far);
    clipper.feed(at(50, 50));
    EXPECT_EQ(clipper[0].value, 0u);
    EXPECT_EQ(clipper[0].type, ptolemaios::ptOrdinary);
}

// ---- Tours ----

namespace {

class View : public magma::ViewBase {
public:
    View(int width, int height)
    {
        setMapProjection("[Null()]", TmRect<int>(-648000000, -306000000, 648000000, 306000000));
        resize(width, height);
        TmPoint<int> centre(0, 0);
        int zoom = 100000;
        double rotation = 0, tilt = 0;
        setView(&centre, &zoom, &rotation, &tilt);
        m_processLevel = magma::ProcessDraw;
    }
    bool pickup() override { return true; }
    void setLevel(int level) { m_processLevel = level; }
    // The earth point shown at a pixel.
    P earth(int x, int y) const
    {
        P point(x, y);
        convertCoord(point, magma::ScreenToEarth);
        return point;
    }
};

const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

struct TourScene : ::testing::Test {
    orbisk::test::TempDir dir;
    std::unique_ptr<ptolemaios::Album> album;
    std::unique_ptr<TourList> list;
    std::unique_ptr<View> view;
    canvas::CanvasQt canvas;
    magma::Tracer tracer;
    std::unique_ptr<ptolemaios::Eclipse> eclipse;

    void SetUp() override
    {
        album = std::make_unique<ptolemaios::Album>((dir / "no_style.xml").wstring());
        album->setPicturePath((dir.path().wstring() + L"/").c_str());
        if (std::filesystem::exists(kDejaVu))
            album->addFontPath(kDejaVu.wstring());
        album->poluteFonts();
        list = std::make_unique<TourList>(*album);
        open(120, 100);
    }
    void open(int width, int height)
    {
        view = std::make_unique<View>(width, height);
        canvas.startDraw(TmSize<int>(width, height));
        canvas.setColourBackground(kGround);
        eclipse = std::make_unique<ptolemaios::Eclipse>(*album, canvas, tracer);
        eclipse->init(true);
    }
    bool hasFonts() const { return album->availableFontFiles() > 0; }
    Colour pixel(int x, int y) const { return eclipse->pixel(x, y); }
    bool ground(int x, int y) const { return pixel(x, y) == kGround; }
    // A tour of bare marks (no head, no label) in blue.
    Tour& trail(unsigned id)
    {
        list->addTour(id, Tour::unlimitedTour);
        list->setParam(id, "tourheadfile", L"");
        list->setParam(id, "tourtailcolour", L"#2040C0");
        return *(*list)[id];
    }
    void draw()
    {
        AccessorTour accessor(*list);
        accessor.draw(*eclipse, *view);
    }
    void headsAndLabelsFrames(bool overLast);
};

} // namespace

TEST_F(TourScene, RingBufferKeepsTheNewestPositions)
{
    list->addTour(1, 3);
    Tour& tour = *(*list)[1];
    // An empty tour has no position.
    EXPECT_EQ(tour.position(0).point, P::invalid());
    for (int i = 1; i <= 5; ++i)
        tour.appendPosition(P(i, i), static_cast<unsigned>(i), 0, ptolemaios::ptOrdinary);
    EXPECT_EQ(tour.numPositions(), 3);
    EXPECT_EQ(tour.position(0).value, 5u);
    EXPECT_EQ(tour.position(1).value, 4u);
    EXPECT_EQ(tour.position(7).value, 3u);

    // Unlimited: grows from a few slots past 1024 without losing any, also when it is told
    // again on the way that it is unlimited.
    list->addTour(2, Tour::unlimitedTour);
    Tour& long_ = *(*list)[2];
    for (int i = 1; i <= 2000; ++i) {
        long_.appendPosition(P(i, 0), static_cast<unsigned>(i), 0, ptolemaios::ptOrdinary);
        if (i == 20 || i == 1024)
            list->setParam(2, "TourMaxPositions", L"INFINITE");
    }
    EXPECT_EQ(long_.numPositions(), 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(long_.position(i).value, static_cast<unsigned>(2000 - i)) << i;
    // A smaller limit keeps the newest, in order.
    long_.setMaxPositions(2);
    EXPECT_EQ(long_.numPositions(), 2);
    EXPECT_EQ(long_.position(0).value, 2000u);
    EXPECT_EQ(long_.position(1).value, 1999u);
    long_.appendPosition(P(0, 0), 2001, 0, ptolemaios::ptOrdinary);
    EXPECT_EQ(long_.position(1).value, 2000u);

    // The limit by name: a negative one is ignored, "INFINITE" is unlimited.
    list->setParam(2, "tourmaxpositions", L"-4");
    EXPECT_EQ(long_.maxPositions(), 2);
    list->setParam(2, "PositionBuffer", L"INFINITE");
    EXPECT_EQ(long_.maxPositions(), Tour::unlimitedTour);
    EXPECT_EQ(long_.numPositions(), 2);
    tour.resetPositions();
    EXPECT_EQ(tour.numPositions(), 0);
    EXPECT_EQ(tour.position(0).point, P::invalid());
}

TEST_F(TourScene, ParametersByNameWithTheirLimits)
{
    list->addTour(4, 1);
    list->addTour(4, 1);
    list->addTour(5, 1);
    Tour& tour = *(*list)[4];
    EXPECT_EQ(Tour::variableKey("TourHeadAngle"), Tour::vkTourHeadAngle);
    EXPECT_EQ(Tour::variableKey("traildotcolor"), Tour::vkTourTailColour);
    EXPECT_EQ(Tour::variableKey("speed"), Tour::vkNone);

    list->setParam(4, "tourheadangle", L"-90");
    EXPECT_NEAR(tour.headAngle(), 1.5 * std::numbers::pi, 1e-9);
    list->setParam(4, "tourheadangle", L"450");
    EXPECT_NEAR(tour.headAngle(), 0.5 * std::numbers::pi, 1e-9);
    list->setParam(4, "tourheadopacity", L"300");
    EXPECT_EQ(tour.headOpacity(), 255);
    list->setParam(4, "tourheadopacity", L"-5");
    EXPECT_EQ(tour.headOpacity(), 0);
    list->setParam(4, "tourlabeldifferencex", L"-7");
    list->setParam(4, "LabelDifferenceY", L"9");
    EXPECT_EQ(tour.labelDifference(), P(-7, 9));
    list->setParam(4, "iconcolor", L"#FF0000");
    EXPECT_EQ(tour.headColour(), Colour(255, 0, 0));
    list->setParam(4, "iconcolor", L"NOCOLOR");
    EXPECT_EQ(tour.headColour(), Colour());
    // The tours of the id, and no other.
    list->setParam(4, "tourtailopacity", L"77");
    EXPECT_EQ(tour.tailOpacity(), 77);
    EXPECT_EQ(list->tours().back()->tailOpacity(), 255);
    const Tour& second = **std::next(list->tours().begin());
    EXPECT_EQ(second.id(), 4u);
    EXPECT_EQ(second.tailOpacity(), 77);

    // The spacing belongs to the list; one that cannot divide a trail is refused.
    list->setParam(99, "traildifference", L"20");
    EXPECT_EQ(list->symbolDifference(), 20);
    list->setParam(99, "traildifference", L"0");
    EXPECT_EQ(list->symbolDifference(), 20);

    // Heads: the built-in one by default, an empty picture for an empty name or a missing file.
    EXPECT_EQ(tour.heads().count(), 2);
    EXPECT_EQ(tour.heads()[0].size(), TmSize<int>(31, 29));
    EXPECT_EQ(tour.heads()[0].hotSpot(), P(16, 15));
    list->setParam(4, "tourheadfile", L"missing.png");
    EXPECT_TRUE(tour.heads()[0].isNull());
    list->setParam(4, "tourheadfile", L"default");
    EXPECT_FALSE(tour.heads()[0].isNull());

    // Deleting an id takes all its tours; one made again under it is found anew.
    list->deleteTour(4);
    EXPECT_EQ((*list)[4], nullptr);
    EXPECT_EQ(list->count(), 1);
    list->setParam(4, "tourtailopacity", L"10");
    EXPECT_EQ((*list)[5]->tailOpacity(), 255);
    list->addTour(4, 1);
    ASSERT_NE((*list)[4], nullptr);
    EXPECT_EQ((*list)[4], list->tours().back().get());
}

TEST_F(TourScene, DotSymbolFromAFileChangesEveryTour)
{
    list->addTour(1, 1);
    list->addTour(2, 1);
    QImage square(6, 6, QImage::Format_ARGB32);
    square.fill(QColor(128, 128, 128));
    ASSERT_TRUE(square.save(QString::fromStdWString((dir / "dot.png").wstring()), "PNG"));
    list->setParam(1, "bufferdotfile", (dir / "dot.png").wstring());
    EXPECT_EQ(list->pixmapData(0).size(), TmSize<int>(6, 6));
    EXPECT_EQ((*list)[2]->marks()[0].size(), TmSize<int>(6, 6));
    // A bare name is looked for in "sign.mca" of the picture folder; missing: the built-in dot.
    list->setParam(1, "traildotfile", L"dot.png");
    EXPECT_EQ(list->pixmapData(0).size(), TmSize<int>(4, 4));
    EXPECT_EQ((*list)[1]->marks()[0].size(), TmSize<int>(4, 4));
}

TEST_F(TourScene, ToursOfOneColourShareTheirTintsAndEachFollowsItsOwnChanges)
{
    const Colour blue(32, 64, 192), red(208, 48, 32);
    const auto tintedSymbol = [&](int i, const Colour& tint) { return Pixmap(list->pixmapData(i), tint, 128); };
    list->addTour(1, 1);
    list->addTour(2, 1);
    for (unsigned id : {1u, 2u}) {
        list->setParam(id, "tourtailcolour", L"#2040C0");
        list->setParam(id, "tourheadcolour", L"#2040C0");
    }
    Tour& a = *(*list)[1];
    Tour& b = *(*list)[2];
    // One set of marks and heads for both, tinted once.
    EXPECT_EQ(&a.marks(), &b.marks());
    EXPECT_EQ(&a.heads(), &b.heads());
    EXPECT_EQ(a.marks()[1], tintedSymbol(1, blue));

    // A colour changed on one tour leaves the other's pictures as they were.
    list->setParam(1, "tourtailcolour", L"#D03020");
    list->setParam(1, "tourheadcolour", L"#D03020");
    EXPECT_EQ(a.marks()[1], tintedSymbol(1, red));
    EXPECT_EQ(b.marks()[1], tintedSymbol(1, blue));
    Pixmap head;
    TourList::builtInHead(head);
    EXPECT_EQ(a.heads()[0], Pixmap(head, red, 128));
    EXPECT_EQ(b.heads()[0], Pixmap(head, blue, 128));
    EXPECT_EQ(a.heads()[1], head);

    // A new position symbol reaches every tour in its own colour, and a tour made afterwards in a
    // colour tinted before.
    QImage square(6, 6, QImage::Format_ARGB32);
    square.fill(QColor(128, 128, 128));
    ASSERT_TRUE(square.save(QString::fromStdWString((dir / "pos.png").wstring()), "PNG"));
    list->setParam(1, "bufferpositionfile", (dir / "pos.png").wstring());
    ASSERT_EQ(list->pixmapData(1).size(), TmSize<int>(6, 6));
    EXPECT_EQ(a.marks()[1], tintedSymbol(1, red));
    EXPECT_EQ(b.marks()[1], tintedSymbol(1, blue));
    list->addTour(3, 1);
    list->setParam(3, "tourtailcolour", L"#2040C0");
    EXPECT_EQ((*list)[3]->marks()[1], tintedSymbol(1, blue));

    // A head file read again follows what it holds now; the same pictures stay shared.
    const QString file = QString::fromStdWString((dir / "head.png").wstring());
    QImage picture(5, 5, QImage::Format_ARGB32);
    picture.fill(QColor(200, 200, 200));
    ASSERT_TRUE(picture.save(file, "PNG"));
    list->setParam(2, "tourheadfile", file.toStdWString());
    list->setParam(3, "tourheadcolour", L"#2040C0");
    list->setParam(3, "tourheadfile", file.toStdWString());
    EXPECT_EQ(b.heads()[1].size(), TmSize<int>(5, 5));
    EXPECT_EQ(&b.heads(), &(*list)[3]->heads());
    picture = QImage(7, 3, QImage::Format_ARGB32);
    picture.fill(QColor(200, 200, 200));
    ASSERT_TRUE(picture.save(file, "PNG"));
    list->setParam(2, "tourheadfile", file.toStdWString());
    EXPECT_EQ(b.heads()[1].size(), TmSize<int>(7, 3));
    EXPECT_EQ((*list)[3]->heads()[1].size(), TmSize<int>(5, 5));
}

TEST_F(TourScene, DotsDivideTheTrailAndCloseOrdinaryPositionsAreSkipped)
{
    Tour& tour = trail(1);
    // 30 pixels apart: n = (30 + 6) / 12 = 3, two dots at a third and two thirds of the way.
    tour.appendPosition(view->earth(20, 50), 0, 0, ptolemaios::ptOrdinary);
    tour.appendPosition(view->earth(50, 50), 0, 0, ptolemaios::ptOrdinary);
    draw();
    EXPECT_FALSE(ground(20, 50)); // the oldest, drawn as a dot
    EXPECT_FALSE(ground(30, 50));
    EXPECT_FALSE(ground(40, 50));
    EXPECT_TRUE(ground(35, 50));
    EXPECT_TRUE(ground(25, 50));
    EXPECT_FALSE(ground(50, 50)); // the position mark
    EXPECT_FALSE(ground(54, 50)); // its tip, turned along the way east
    EXPECT_TRUE(ground(50, 44));

    // 5 pixels apart: the second gets no mark and no dots.
    eclipse->init(true);
    tour.resetPositions();
    tour.appendPosition(view->earth(20, 50), 0, 0, ptolemaios::ptOrdinary);
    tour.appendPosition(view->earth(25, 50), 0, 0, ptolemaios::ptOrdinary);
    draw();
    EXPECT_FALSE(ground(20, 50));
    EXPECT_TRUE(ground(25, 50));
    EXPECT_TRUE(ground(28, 50));
    // An event mark is drawn however close it lies.
    tour.appendPosition(view->earth(27, 50), 0, 0, ptolemaios::PositionType(2));
    draw();
    EXPECT_FALSE(ground(27, 50));
}

TEST_F(TourScene, HeadReplacesTheNewestMarkAndLabelFacesIntoTheView)
{
    list->addTour(3, 1);
    list->setParam(3, "tourlabel", L"Van 3");
    Tour& tour = *(*list)[3];
    ASSERT_EQ(tour.label()[0].isNull(), !hasFonts());
    // A single position near the right edge: head there, label to its left.
    tour.appendPosition(view->earth(100, 30), 7, 8, ptolemaios::ptOrdinary);
    draw();
    EXPECT_FALSE(ground(100, 30));
    EXPECT_FALSE(ground(100, 20)); // the head's tip, pointing north
    if (hasFonts()) {
        const int labelRight = 100 - 16 - 1;
        EXPECT_FALSE(ground(labelRight, 46));
        EXPECT_TRUE(ground(labelRight + 3, 46));
    }
    // A click on the head finds the position; beside it nothing.
    const auto hits = list->find(P(100, 30), *view);
    ASSERT_EQ(hits.count(), 1);
    EXPECT_EQ(hits[0].tour, 3u);
    EXPECT_EQ(hits[0].value, 7u);
    EXPECT_EQ(hits[0].tag, 8u);
    EXPECT_EQ(list->find(P(60, 80), *view).count(), 0);

    // Off the view: nothing drawn, nothing found.
    eclipse->init(true);
    tour.appendPosition(view->earth(400, 30), 0, 0, ptolemaios::ptOrdinary);
    draw();
    EXPECT_TRUE(ground(100, 30));
    EXPECT_EQ(list->find(P(100, 30), *view).count(), 0);

    // Hidden, or an empty list: the accessor draws nothing.
    list->deleteTour(3);
    EXPECT_TRUE(list->isEmpty());
    AccessorTour accessor(*list);
    EXPECT_FALSE(accessor.draw(*eclipse, *view));
}

TEST_F(TourScene, TourWithHeadShadowLabelAndTrailMatchesItsPicture)
{
    if (!hasFonts())
        GTEST_SKIP() << "DejaVu fonts are not installed";
    open(200, 150);
    list->addTour(7, 1);
    list->setParam(7, "tourmaxpositions", L"20");
    list->setParam(7, "tourheadcolour", L"#D03020");
    list->setParam(7, "tourtailcolour", L"#2050B0");
    list->setParam(7, "tourheadangle", L"303");
    list->setParam(7, "tourheadshadowdifferencex", L"4");
    list->setParam(7, "tourheadshadowdifferencey", L"4");
    list->setParam(7, "tourheadshadowopacity", L"110");
    list->setParam(7, "tourlabel", L"Truck 7");
    const struct {
        int x, y, type;
    } track[] = {{60, 140, 1},  {90, 135, 1}, {93, 133, 1}, {120, 128, 1}, {140, 115, 2},
                 {160, 110, 1}, {178, 95, 5}, {182, 75, 1}, {170, 58, 1},  {150, 45, 1}};
    for (const auto& p : track)
        list->appendPosition(7, view->earth(p.x, p.y), 0, 0, ptolemaios::PositionType(p.type));
    draw();
    EXPECT_EQ(orbisk::test::compareWithGolden(*canvas.image(), "tour"), "");
}

namespace {

// A bare trail (no head) as one pass over its whole track draws it: the track clipped from its
// newest position, then from the oldest kept point the dots of each segment and the marks, an
// ordinary one turned towards the next kept point and left out when it lies closer than the
// spacing.
void drawTrailInOnePass(const Tour& tour, const TourList& list, const magma::ViewBase& view,
                        ptolemaios::PixmapData& target)
{
    TrackClipper clipper;
    TourList::viewQuad(view, clipper);
    for (int i = 0; i < tour.numPositions(); ++i) {
        Position p = tour.position(i);
        view.convertCoord(p.point, magma::EarthToPlanar);
        if (p.point != P::invalid())
            clipper.feed(p);
    }
    const auto screen = [&](int k) {
        P point = clipper[k].point;
        view.convertCoord(point, magma::PlanarToScreen);
        return point;
    };
    const int spacing = list.symbolDifference();
    bool havePrevious = false;
    P previous;
    for (int k = clipper.count() - 1; k >= 0; --k) {
        const Position& p = clipper[k];
        const P at = screen(k);
        bool dots = false;
        if (havePrevious) {
            const int d = static_cast<int>(velm::pythagorasNorm(at.x - previous.x, at.y - previous.y));
            const int n = (d + spacing / 2) / spacing;
            dots = d >= spacing;
            for (int j = 1; dots && j < n; ++j)
                tour.marks()[0].copyTo(target,
                                       P(previous.x + velm::mulDiv(j, at.x - previous.x, n),
                                         previous.y + velm::mulDiv(j, at.y - previous.y, n)),
                                       tour.tailOpacity());
        }
        if (havePrevious && !dots && p.type == ptolemaios::ptOrdinary)
            continue;
        int image = p.type;
        P direction(0, 0);
        if (p.type == ptolemaios::ptOrdinary) {
            if (!havePrevious)
                image = ptolemaios::ptDot;
            else
                direction = (k > 0 ? screen(k - 1) : at) - previous;
        }
        tour.marks()[image].copyTo(target, at, tour.tailOpacity(), P(direction.x, -direction.y).azimuth(), false);
        previous = at;
        havePrevious = true;
    }
}

// Repeatable pseudo-random numbers below n.
struct Draws {
    std::uint32_t seed;
    int operator()(int n)
    {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
    }
};

// The next position of a vehicle on a small view: one in five stands still (the same point
// again), a few hop closer than the spacing, most drive on, out of the view and back.
P wandered(Draws& random, const P& p)
{
    const int kind = random(10);
    if (kind < 2)
        return p;
    const int reach = kind == 2 ? 5 : 45;
    return P(std::clamp(p.x + random(2 * reach + 1) - reach, -80, 260),
             std::clamp(p.y + random(2 * reach + 1) - reach, -80, 210));
}

// Mostly ordinary positions, some with event marks.
ptolemaios::PositionType someMark(Draws& random)
{
    return ptolemaios::PositionType(random(4) == 0 ? 2 + random(4) : 1);
}

// A tours' layer drawing frames over a plain map, as the view gives it: the snapshot of the map
// below the tours, then the overlay-only redraw; or, over the last frame, only its changes
// (the snapshot and a whole draw when the layer cannot go on from it).
struct LayerFrames {
    TourList& list;
    View& view;
    bool overLast;
    Pixmap map;
    Pixmap frame;
    ptolemaios::TourLayer layer;

    LayerFrames(TourList& tours, View& shown, bool overLastFrame = false)
        : list(tours), view(shown), overLast(overLastFrame), layer(tours)
    {
        map.resize(view.screenSize(), kGround);
        frame.resize(map.size(), kGround);
    }
    void redraw()
    {
        view.setLevel(magma::ProcessOverlays);
        if (overLast && layer.drawChanges(frame, view))
            return;
        frame.copyFrom(map, 0, 0);
        layer.draw(frame, view);
    }
    Pixmap drawnWhole() const
    {
        Pixmap whole;
        whole.resize(map.size(), kGround);
        whole.copyFrom(map, 0, 0);
        ptolemaios::TourLayer(list).drawWhole(whole, view);
        return whole;
    }
};

} // namespace

TEST_F(TourScene, TrailDrawnPositionByPositionEqualsOnePassOverTheWholeTrack)
{
    // A track that leaves the view on every side and comes back, stands still (the same point
    // again, with another mark), hops closer than the spacing and carries event marks.
    open(160, 120);
    Tour& tour = trail(1);
    list->setParam(1, "tourtailopacity", L"170");
    ptolemaios::TourLayer layer(*list);
    Pixmap map;
    map.resize(TmSize<int>(160, 120), kGround);
    Pixmap frame;
    frame.resize(map.size(), kGround);
    Draws random{777};
    P p(80, 60);
    for (int step = 0; step < 300; ++step) {
        p = wandered(random, p);
        tour.appendPosition(view->earth(p.x, p.y), 0, 0, someMark(random));
        frame.copyFrom(map, 0, 0);
        view->setLevel(magma::ProcessOverlays);
        layer.draw(frame, *view);
        Pixmap onePass;
        onePass.resize(map.size(), kGround);
        drawTrailInOnePass(tour, *list, *view, onePass);
        ASSERT_TRUE(frame == onePass) << "position " << step;
    }
    EXPECT_EQ(layer.rebuilds(), 1);
}

TEST_F(TourScene, TrailsGrownFrameByFrameMatchEveryTrailDrawnWhole)
{
    open(200, 150);
    LayerFrames frames(*list, *view);
    Pixmap& map = frames.map;
    Pixmap& frame = frames.frame;
    ptolemaios::TourLayer& layer = frames.layer;
    const auto drawnWhole = [&] { return frames.drawnWhole(); };
    // A van with its head and label, a bare trail blended into what lies below, and a third tour
    // crossing both; their tracks leave the view and come back.
    list->addTour(1, Tour::unlimitedTour);
    list->setParam(1, "tourlabel", L"Van 1");
    list->setParam(1, "tourtailcolour", L"#2050B0");
    trail(2);
    list->setParam(2, "tourtailopacity", L"150");
    list->addTour(3, Tour::unlimitedTour);
    list->setParam(3, "tourtailcolour", L"#C02020");

    Draws random{12345};
    P walker[3] = {P(100, 75), P(40, 40), P(160, 110)};
    for (int step = 0; step < 240; ++step) {
        // One to four positions a frame, from any of the tours.
        for (int n = random(4); n >= 0; --n) {
            const int t = random(3);
            P& p = walker[t];
            p = wandered(random, p);
            list->appendPosition(static_cast<unsigned>(t + 1), view->earth(p.x, p.y), 0, 0, someMark(random));
        }
        frames.redraw();
        if (step % 20 == 19)
            ASSERT_TRUE(frame == drawnWhole()) << "frame " << step;
    }
    EXPECT_TRUE(frame != map);
    EXPECT_EQ(layer.rebuilds(), 1);

    // A trail cut by its limit, a cleared one, a redraw of the map: every trail anew, the same.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { list->setParam(3, "tourmaxpositions", L"30"); },
             [&] { list->appendPosition(3, view->earth(90, 90), 0, 0, ptolemaios::ptOrdinary); },
             [&] { list->resetPositions(2); },
             [&] { list->setShow(1, false); },
             [&] { view->setLevel(magma::ProcessDraw); }}) {
        const int before = layer.rebuilds();
        change();
        frame.copyFrom(map, 0, 0);
        if (view->processMode() < magma::ProcessDraw)
            view->setLevel(magma::ProcessOverlays);
        layer.draw(frame, *view);
        EXPECT_EQ(layer.rebuilds(), before + 1);
        EXPECT_TRUE(frame == drawnWhole());
    }

    // A new vehicle's tour, tinted before its first position, joins the kept trails.
    const int before = layer.rebuilds();
    list->addTour(4, Tour::unlimitedTour);
    list->setParam(4, "tourtailcolour", L"#20A040");
    list->setParam(4, "tourtailopacity", L"200");
    list->appendPosition(4, view->earth(30, 120), 0, 0, ptolemaios::ptOrdinary);
    list->appendPosition(4, view->earth(90, 100), 0, 0, ptolemaios::ptOrdinary);
    frames.redraw();
    EXPECT_EQ(layer.rebuilds(), before);
    EXPECT_TRUE(frame == drawnWhole());
}

TEST_F(TourScene, HeadsAndLabelsDrawnAgainWhereTheyChangedMatchEverythingDrawnWhole)
{
    for (const bool overLast : {false, true}) {
        SCOPED_TRACE(overLast ? "over the last frame" : "over the map");
        list = std::make_unique<TourList>(*album);
        headsAndLabelsFrames(overLast);
    }
}

void TourScene::headsAndLabelsFrames(bool overLast)
{
    open(200, 150);
    LayerFrames frames(*list, *view, overLast);
    // Six vans crowded together: their heads (some turned, some with shadows), labels and trails
    // overlap one another; the last has no head, so its newest mark lies over the others.
    constexpr int kVans = 6;
    for (unsigned id = 1; id <= kVans; ++id) {
        list->addTour(id, Tour::unlimitedTour);
        list->setParam(id, "tourlabel", L"Van " + std::to_wstring(id));
        list->setParam(id, "tourtailcolour", id % 2 ? L"#2050B0" : L"#C02020");
        if (id % 2) {
            list->setParam(id, "tourheadshadowdifferencex", L"3");
            list->setParam(id, "tourheadshadowdifferencey", L"4");
            list->setParam(id, "tourheadshadowopacity", L"120");
        }
        if (id % 3 == 0)
            list->setParam(id, "tourheadangle", std::to_wstring(40 * id));
    }
    list->setParam(kVans, "tourheadfile", L"");
    // What may change of a van between its positions.
    const std::vector<std::function<void(unsigned)>> looks = {
        [&](unsigned id) { list->setParam(id, "tourlabel", L"Van " + std::to_wstring(id) + L" late"); },
        [&](unsigned id) { list->setParam(id, "tourlabelcolour", L"#00A0A0"); },
        [&](unsigned id) { list->setParam(id, "tourheadcolour", L"#A000A0"); },
        [&](unsigned id) { list->setParam(id, "tourheadangle", L"135"); },
        [&](unsigned id) { list->setParam(id, "tourlabelopacity", L"100"); },
    };
    Draws random{4242};
    P walker[kVans];
    for (int t = 0; t < kVans; ++t)
        walker[t] = P(90 + 8 * t, 70 + 4 * (t % 3));
    for (int step = 0; step < 150; ++step) {
        // None to two positions a frame, mostly small moves within the crowd, some far out and back.
        const int positions = random(3);
        for (int n = 0; n < positions; ++n) {
            const int t = random(kVans);
            P& p = walker[t];
            p = random(5) == 0 ? wandered(random, p)
                               : P(std::clamp(p.x + random(13) - 6, 40, 160), std::clamp(p.y + random(13) - 6, 30, 120));
            list->appendPosition(static_cast<unsigned>(t + 1), view->earth(p.x, p.y), 0, 0, someMark(random));
        }
        const bool restyled = step % 7 == 3;
        if (restyled)
            looks[static_cast<std::size_t>(random(static_cast<int>(looks.size())))](
                static_cast<unsigned>(random(kVans) + 1));
        frames.redraw();
        ASSERT_TRUE(frames.frame == frames.drawnWhole()) << "frame " << step;
        if (step > 0 && positions == 0 && !restyled)
            EXPECT_TRUE(frames.layer.redrawn().empty()) << "frame " << step;
    }
    EXPECT_EQ(frames.layer.rebuilds(), 1);

    // A van hidden, cut by its limit, deleted, shown again, and a new one: the same as drawn whole.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { list->setShow(2, false); },
             [&] { list->setParam(3, "tourmaxpositions", L"5"); },
             [&] { list->deleteTour(4); },
             [&] { list->setShow(2, true); },
             [&] {
                 list->addTour(9, Tour::unlimitedTour);
                 list->setParam(9, "tourlabel", L"Van 9");
                 list->appendPosition(9, view->earth(100, 75), 0, 0, ptolemaios::ptOrdinary);
             },
             [&] { list->appendPosition(9, view->earth(104, 78), 0, 0, ptolemaios::ptOrdinary); }}) {
        change();
        frames.redraw();
        EXPECT_TRUE(frames.frame == frames.drawnWhole());
    }
}

TEST_F(TourScene, VansMovingFarApartAreDrawnAgainInSmallPartsOfTheirOwn)
{
    open(400, 300);
    LayerFrames frames(*list, *view);
    const P at[3] = {P(40, 40), P(360, 260), P(200, 150)};
    for (unsigned id = 1; id <= 3; ++id) {
        list->addTour(id, Tour::unlimitedTour);
        list->setParam(id, "tourlabel", L"Van " + std::to_wstring(id));
        list->appendPosition(id, view->earth(at[id - 1].x, at[id - 1].y), 0, 0, ptolemaios::ptOrdinary);
    }
    frames.redraw();
    // The two vans in the corners move on; the one in the middle stands, its label sent again.
    list->appendPosition(1, view->earth(52, 44), 0, 0, ptolemaios::ptOrdinary);
    list->appendPosition(2, view->earth(346, 255), 0, 0, ptolemaios::ptOrdinary);
    list->setParam(3, "tourlabel", L"Van 3");
    frames.redraw();
    ASSERT_EQ(frames.layer.redrawn().size(), 2u);
    for (const TmRect<int>& part : frames.layer.redrawn()) {
        EXPECT_LT(static_cast<long>(part.cx()) * part.cy(), 400L * 300 / 8);
        EXPECT_FALSE(part.x0 <= at[2].x && at[2].x < part.x1 && part.y0 <= at[2].y && at[2].y < part.y1);
    }
    const Pixmap whole = frames.drawnWhole();
    EXPECT_TRUE(frames.frame == whole);
    // Nothing new: nothing drawn again, the same picture.
    frames.redraw();
    EXPECT_TRUE(frames.layer.redrawn().empty());
    EXPECT_TRUE(frames.frame == whole);
    EXPECT_EQ(frames.layer.rebuilds(), 1);
}

TEST_F(TourScene, AFleetMovingAtOnceHasItsHeadsDrawnAgainAllTogether)
{
    // More vans moving in one frame than parts worth drawing one by one.
    open(200, 150);
    LayerFrames frames(*list, *view);
    constexpr unsigned kVans = 150;
    Draws random{99};
    for (unsigned id = 1; id <= kVans; ++id) {
        list->addTour(id, Tour::unlimitedTour);
        list->appendPosition(id, view->earth(20 + random(160), 20 + random(110)), 0, 0, ptolemaios::ptOrdinary);
    }
    frames.redraw();
    for (unsigned id = 1; id <= kVans; ++id)
        list->appendPosition(id, view->earth(20 + random(160), 20 + random(110)), 0, 0, ptolemaios::ptOrdinary);
    frames.redraw();
    ASSERT_EQ(frames.layer.redrawn().size(), 1u);
    EXPECT_EQ(frames.layer.redrawn()[0], TmRect<int>(0, 0, 200, 150));
    EXPECT_TRUE(frames.frame == frames.drawnWhole());
    EXPECT_EQ(frames.layer.rebuilds(), 1);
}

TEST_F(TourScene, FramesOverTheLastOneWriteOnlyWhatChangedAndMatchEverythingDrawnWhole)
{
    // Two fleets at the two ends of a wide view, the map below them not plain: frames in which
    // a whole fleet moves (every top drawn again), a few vans move, or none does, each drawn over
    // the frame before.
    open(480, 120);
    LayerFrames frames(*list, *view, true);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 480; ++x)
            frames.map.pixel(x, y) = (x / 7 + y / 5) % 3 ? kGround : Colour(200, 190, 150);
    frames.frame.copyFrom(frames.map, 0, 0);
    constexpr unsigned kVans = 80;
    Draws random{2024};
    const auto place = [&](unsigned id) {
        const int x = id % 2 ? 10 + random(90) : 380 + random(90);
        return view->earth(x, 10 + random(100));
    };
    for (unsigned id = 1; id <= kVans; ++id) {
        list->addTour(id, Tour::unlimitedTour);
        list->setParam(id, "tourlabel", L"Van " + std::to_wstring(id));
        list->appendPosition(id, place(id), 0, 0, ptolemaios::ptOrdinary);
    }
    frames.redraw();
    ASSERT_TRUE(frames.frame == frames.drawnWhole());
    for (int step = 0; step < 24; ++step) {
        const unsigned moving = step % 3 == 0 ? kVans : step % 3 == 1 ? 3 : 0;
        for (unsigned n = 0; n < moving; ++n) {
            const unsigned id = moving == kVans ? n + 1 : 1 + static_cast<unsigned>(random(kVans));
            list->appendPosition(id, place(id), 0, 0, someMark(random));
        }
        frames.redraw();
        ASSERT_TRUE(frames.frame == frames.drawnWhole()) << "frame " << step;
    }
    EXPECT_EQ(frames.layer.rebuilds(), 1);

    // Between the fleets nothing is written again: a mark made there stays through a frame in
    // which both fleets move.
    const Colour mark(1, 2, 3);
    frames.frame.pixel(240, 60) = mark;
    for (unsigned id = 1; id <= kVans; ++id)
        list->appendPosition(id, place(id), 0, 0, ptolemaios::ptOrdinary);
    frames.redraw();
    EXPECT_EQ(frames.frame.pixel(240, 60), mark);
    frames.frame.pixel(240, 60) = frames.map.pixel(240, 60);
    EXPECT_TRUE(frames.frame == frames.drawnWhole());

    // A change the layer cannot go on from: drawn anew over the map.
    list->setShow(5, false);
    view->setLevel(magma::ProcessOverlays);
    EXPECT_FALSE(frames.layer.drawChanges(frames.frame, *view));
    frames.redraw();
    EXPECT_TRUE(frames.frame == frames.drawnWhole());
}
