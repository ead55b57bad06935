// The built-in pictures of vehicle tours: the trail dot, the ordinary position mark, eight event
// marks and the vehicle head. They are drawn in grey so that tinting colours them: a grey of 128
// becomes the tint itself, darker greys shade towards black and lighter ones towards white.
// Marks that have a direction (the position mark and the head) point north, so turning them by
// the azimuth of the travel points them along it.

#include "ptolemaios/tour.h"

#include <cmath>
#include <functional>
#include <vector>

namespace ptolemaios {

namespace {

constexpr int kOutline = 40;
constexpr int kBody = 128;
constexpr int kLight = 200;
constexpr int kWhite = 255;

struct Pt {
    double x, y;
};

// Even-odd test of a point against a polygon.
bool inPolygon(const std::vector<Pt>& polygon, double x, double y)
{
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Pt& a = polygon[i];
        const Pt& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

bool inCircle(double cx, double cy, double r, double x, double y)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

using Inside = std::function<bool(double, double)>;
// Grey of an inner pixel by its centre.
using Shade = std::function<int(double, double)>;

// A picture of the shape: pixels whose centres lie inside, with a dark rim where a neighbour lies
// outside, and the shade inside.
// Pictures are filled in place: copying a Pixmap gives an empty one.
void paint(Pixmap& picture, int width, int height, const TmPoint<int>& hotSpot, const Inside& inside,
           const Shade& shade)
{
    picture.init(TmSize<int>(width, height));
    picture.setHotSpot(hotSpot);
    const auto in = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && inside(x + 0.5, y + 0.5);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!in(x, y))
                continue;
            const bool rim = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
            const int grey = rim ? kOutline : shade(x + 0.5, y + 0.5);
            picture.pixel(x, y) = velm::Colour(static_cast<unsigned char>(grey), static_cast<unsigned char>(grey),
                                               static_cast<unsigned char>(grey));
        }
}

Shade plain(int grey)
{
    return [grey](double, double) { return grey; };
}

void dot(Pixmap& out)
{
    paint(
        out, 4, 4, TmPoint<int>(2, 2), [](double x, double y) { return inCircle(2, 2, 2.1, x, y); }, plain(kBody));
}

// A small arrowhead pointing north: its outline, not its inside, shows the direction, so that it
// still reads when turned and resampled at this size.
void positionMark(Pixmap& out)
{
    const std::vector<Pt> arrow = {{5.5, 0.2}, {10.8, 10.8}, {5.5, 7.6}, {0.2, 10.8}};
    paint(
        out, 11, 11, TmPoint<int>(5, 5), [arrow](double x, double y) { return inPolygon(arrow, x, y); },
        [](double x, double) { return x < 5.5 ? kLight : kBody; });
}

// Event marks, 20 × 20 about (10, 10): each a shape of its own so that they tell apart in any tint.
void eventMark(int i, Pixmap& out)
{
    const TmPoint<int> hot(10, 10);
    const auto polygon = [&](std::vector<Pt> points, Shade shade) {
        paint(
            out, 20, 20, hot, [points](double x, double y) { return inPolygon(points, x, y); }, shade);
    };
    // A lighter upper left half, as if lit from there.
    const Shade lit = [](double x, double y) { return x + y < 20 ? kLight - 24 : kBody; };
    switch (i) {
    case 2: // square
        return polygon({{3, 3}, {17, 3}, {17, 17}, {3, 17}}, lit);
    case 3: // diamond
        return polygon({{10, 1}, {19, 10}, {10, 19}, {1, 10}}, lit);
    case 4: // triangle
        return polygon({{10, 1.5}, {19, 18}, {1, 18}}, lit);
    case 5: // target: rings about a white centre
        return paint(
            out, 20, 20, hot, [](double x, double y) { return inCircle(10, 10, 9, x, y); },
            [](double x, double y) {
                const double r = std::hypot(x - 10, y - 10);
                return r < 2.5 ? kWhite : r < 5.5 ? kBody : r < 7 ? kLight : kBody;
            });
    case 6: { // flag on a pole
        const std::vector<Pt> cloth = {{6, 2}, {18, 6}, {6, 11}};
        return paint(
            out, 20, 20, hot,
            [cloth](double x, double y) { return inPolygon(cloth, x, y) || (x >= 4 && x < 7 && y >= 2 && y < 19); },
            [](double x, double) { return x < 6 ? kOutline + 40 : kBody; });
    }
    case 7: // plus
        return polygon({{7, 2},
                        {13, 2},
                        {13, 7},
                        {18, 7},
                        {18, 13},
                        {13, 13},
                        {13, 18},
                        {7, 18},
                        {7, 13},
                        {2, 13},
                        {2, 7},
                        {7, 7}},
                       lit);
    case 8: { // five-pointed star
        std::vector<Pt> star;
        for (int k = 0; k < 10; ++k) {
            const double r = k % 2 ? 4.0 : 9.5;
            const double a = k * 3.14159265358979 / 5;
            star.push_back({10 + r * std::sin(a), 10.5 - r * std::cos(a)});
        }
        return polygon(star, lit);
    }
    default: { // octagon with a white bar: a stop
        std::vector<Pt> octagon;
        for (int k = 0; k < 8; ++k) {
            const double a = (k + 0.5) * 3.14159265358979 / 4;
            octagon.push_back({10 + 9.5 * std::sin(a), 10 - 9.5 * std::cos(a)});
        }
        return polygon(octagon, [](double x, double y) { return y > 8 && y < 12 && x > 4 && x < 16 ? kWhite : kBody; });
    }
    }
}

} // namespace

void TourList::builtInSymbol(int i, Pixmap& out)
{
    if (i <= 0)
        dot(out);
    else if (i == 1)
        positionMark(out);
    else
        eventMark(i, out);
}

// An arrowhead seen from above, pointing north, its left half lit and a light cabin near the tip.
// Every new tour starts with this head, so it is drawn once and copied (a Pixmap is copied by
// assignment only).
void TourList::builtInHead(Pixmap& out)
{
    struct Head {
        Pixmap picture;
        Head()
        {
            const std::vector<Pt> body = {{16, 1}, {29, 27.5}, {16, 21}, {3, 27.5}};
            const std::vector<Pt> cabin = {{16, 7}, {20, 15}, {16, 13.5}, {12, 15}};
            paint(
                picture, 31, 29, TmPoint<int>(16, 15), [body](double x, double y) { return inPolygon(body, x, y); },
                [cabin](double x, double y) {
                    if (inPolygon(cabin, x, y))
                        return kLight + 30;
                    return x < 16 ? kBody + 40 : kBody;
                });
        }
    };
    static const Head drawn;
    out = drawn.picture;
}

} // namespace ptolemaios
