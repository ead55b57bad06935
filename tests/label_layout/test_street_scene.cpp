// Labels of a real street scene: every street name and named point of an OpenStreetMap extract
// placed through the paver; no two accepted labels may overlap, and the picture is written for a
// person to judge.

#include "tests/label_layout/fixed_style.h"
#include "tests/label_layout/scene_check.h"
#include "tests/label_layout/street_scene.h"
#include "tests/support/test_support.h"

#include "label_layout/paver.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using label_test::fixedStyle;
using label_test::streetScene;

namespace {

// Lays a scene as the label layer does: street names along their lines, then the points.
void placeScene(laytext::paver& p, const streetScene& scene, laytext::category* streets, laytext::category* points)
{
    // Set on each call, since the same paver may be laid out more than once and the result must
    // rest on this setting both times.
    p.paramSet(laytext::paver::straightPieces, 1);
    // Starts from an empty scene. Labels left from an earlier call would otherwise hold their
    // places and keep the same names out.
    p.initScene(scene.screen);
    for (const auto& street : scene.streets) {
        // All lines of one street go into one set and one call, so the name is placed for the
        // street as a whole and not once for each of its lines.
        laytext::lineSet set;
        for (const auto& line : street.lines)
            set.emplace_back(line.data(), static_cast<unsigned>(line.size()));
        p.placeAlongLine(streets, street.name, set);
    }
    // Points come last: a point's name is left out where a street name already holds the place, so
    // swapping the two loops would change which labels survive.
    for (const auto& place : scene.places)
        p.placeAlongPoint(points, place.name, place.at);
}

// Compares every pair of placed pieces once and returns how many overlap; 400 pieces make 79,800
// pairs. The texts of the first pair found go into first, which stays as it was when there is
// none.
std::size_t overlaps(const laytext::paver& p, std::string& first)
{
    const auto pieces = label_test::placedPieces(p);
    std::size_t found = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        for (std::size_t j = i + 1; j < pieces.size(); ++j) {
            // Neighbouring pieces of one label meet where the line bends, which is no overlap
            // between labels.
            if (pieces[i].label == pieces[j].label)
                continue;
            // Touching and the rounding of corners to whole pixels are not overlaps.
            if (label_test::penetration(pieces[i], pieces[j]) > 1.0) {
                if (!found++)
                    first = std::string(pieces[i].text.begin(), pieces[i].text.end()) + " / " +
                            std::string(pieces[j].text.begin(), pieces[j].text.end());
            }
        }
    return found;
}

void drawPicture(const laytext::paver& p, const streetScene& scene, const std::filesystem::path& file)
{
    // The scene's far edges are part of it, so the image needs one more pixel than x1 and y1.
    QImage image(scene.screen.x1 + 1, scene.screen.y1 + 1, QImage::Format_RGB32);
    image.fill(QColor(246, 244, 238));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(190, 190, 200), 3));
    for (const auto& street : scene.streets)
        for (const auto& line : street.lines)
            for (std::size_t i = 1; i < line.size(); ++i)
                painter.drawLine(line[i - 1].x, line[i - 1].y, line[i].x, line[i].y);
    // Without this the 3 pixel street pen would also outline the dots and swell their 1.5 pixel
    // radius.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 60, 60));
    for (const auto& place : scene.places)
        painter.drawEllipse(QPointF(place.at.x, place.at.y), 1.5, 1.5);
    QFont font("DejaVu Sans");
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (const auto& piece : label_test::placedPieces(p)) {
        QPolygonF quad;
        for (const auto& c : piece.corners)
            quad << QPointF(c[0], c[1]);
        painter.setPen(QPen(QColor(120, 150, 220, 160), 1));
        painter.setBrush(QColor(255, 255, 255, 150));
        // Corners 0 and 3 lie at the piece's begin, 1 and 2 at its end; the midpoints of these two
        // sides give the centre line.
        painter.drawPolygon(quad);
        // The text stretched over its piece, from begin to end.
        const QPointF b((quad[0].x() + quad[3].x()) / 2, (quad[0].y() + quad[3].y()) / 2);
        const QPointF e((quad[1].x() + quad[2].x()) / 2, (quad[1].y() + quad[2].y()) / 2);
        const double len = std::hypot(e.x() - b.x(), e.y() - b.y());
        const QString text = QString::fromStdWString(piece.text);
        const double w = metrics.horizontalAdvance(text);
        // A piece this short has no usable direction, and a zero width would be divided by below.
        if (len < 1 || w <= 0)
            continue;
        painter.save();
        painter.translate(b);
        // Both atan2 here and the painter work with y growing downwards, so the angle needs no
        // change of sign, only degrees for radians.
        painter.rotate(std::atan2(e.y() - b.y(), e.x() - b.x()) * 180 / M_PI);
        // Stretches only along the text: 50 pixels of text on a piece of 70 are scaled by 1.4, at
        // unchanged height. Coming after the rotation, the scale acts along the turned text and
        // doesn't slant it.
        painter.scale(len / w, 1.0);
        painter.setPen(QColor(20, 20, 40));
        painter.drawText(QPointF(0, metrics.ascent() / 2 - 1), text);
        painter.restore();
    }
    painter.setPen(QColor(80, 80, 80));
    painter.drawText(QPointF(6, scene.screen.y1 - 6), QString::fromUtf8("© OpenStreetMap contributors"));
    // Painting has to be finished before the image is saved.
    painter.end();
    image.save(QString::fromStdString(file.string()));
}

} // namespace

TEST(StreetScene, NoTwoPlacedLabelsOverlapOnMonaco)
{
    // The application keeps references to argc and argv, so these locals are declared before it
    // and outlive it.
    int argc = 1;
    char name[] = "test_label_layout";
    char* argv[] = {name, nullptr};
    // Must happen before the application is built, which reads it then. A platform already chosen
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication app(argc, argv); // fonts for the picture
    ORBISK_REQUIRE_SHARED_DATA(pbf, "osm/monaco.osm.pbf");
    // The town itself, about 2.6 by 2 km: some 1.6 m to the pixel.
    const auto scene =
        label_test::loadStreetScene(pbf, 1600, 1200, label_test::lonLatBox{7.408, 43.727, 7.440, 43.746});
    ASSERT_TRUE(scene) << pbf;
    // With hardly any streets the overlap check would pass without testing much.
    ASSERT_GT(scene->streets.size(), 100u);

    fixedStyle streets(7, 10, 0);
    fixedStyle points(7, 10, 1);
    laytext::paver p;
    placeScene(p, *scene, &streets, &points);

    std::size_t placed = 0;
    for (const auto& [style, labels] : p.placed())
        placed += labels.size();
    EXPECT_GT(placed, 200u);
    std::string first;
    EXPECT_EQ(overlaps(p, first), 0u) << first;

    // The same scene again gives the same labels.
    std::vector<std::vector<laytext_engine::fragment>> before;
    // Copies the pieces, because the next placeScene clears the labels they belong to.
    for (const auto& [style, labels] : p.placed())
        for (const auto& l : labels)
            before.push_back(l.best().frags());
    placeScene(p, *scene, &streets, &points);
    std::vector<std::vector<laytext_engine::fragment>> after;
    for (const auto& [style, labels] : p.placed())
        for (const auto& l : labels)
            after.push_back(l.best().frags());
    // Order counts too: the same pieces reached in another sequence would fail.
    EXPECT_EQ(before, after);

    const std::filesystem::path out = std::filesystem::current_path() / "monaco_labels.png";
    drawPicture(p, *scene, out);
    std::cout << "placed " << placed << " labels of " << scene->streets.size() << " streets and "
              << scene->places.size() << " points; picture: " << out << "\n";
}

TEST(StreetScene, NoTwoPlacedLabelsOverlapOnAGrid)
{
    const streetScene scene = label_test::syntheticStreetScene(800, 600);
    fixedStyle streets(7, 10, 0);
    fixedStyle points(7, 10, 1);
    laytext::paver p;
    placeScene(p, scene, &streets, &points);
    std::string first;
    EXPECT_EQ(overlaps(p, first), 0u) << first;
    // Placed labels are grouped by style, so this asks for labels of at least two styles.
    EXPECT_GT(p.placed().size(), 1u);
}
