/*
 * Computes the turning angle between the polyline a route arrives on and the one it leaves on, and
 * translates angles to manoeuvres and back. Angles are whole degrees: 180 is straight on, smaller
 * values turn right, larger ones left, and both ends of the scale mean turning almost back.
 * angle() compares planar azimuths on the two sides of the junction, corrects the result for a gap
 * between the lines and settles sharp turns with pointPosition().
 */
#include "rtg/azimuthor.h"

#include "rtg/route_edge_coordinates.h"

#include "common/geometry/vector_find_c.h"

#include <algorithm>
#include <cmath>

namespace rtg {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The last angle of each sector, right to left, and its manoeuvre; the left sectors mirror the
// right ones about 180.
constexpr int kSharpRightLast = Azimuthor::m_angleTurnSharp - 1;                    // 44
constexpr int kRightLast = kSharpRightLast + Azimuthor::m_angleTurn;                  // 139
constexpr int kBearRightLast = kRightLast + Azimuthor::m_angleBear;                   // 154
constexpr int kStraightLast = 180 + Azimuthor::m_halfAngleContinueStraightAhead - 1; // 204
// The sectors must cover 0 to 359 without holes, since angle2manoeuvre() takes an angle that fits
// none for a sharp left turn.
constexpr struct {
    int first;
    int last;
    StandardManoeuvreParameter parameter;
} kSectors[] = {
    {0, kSharpRightLast, TurnSharpRight},
    {kSharpRightLast + 1, kRightLast, TurnRight},
    {kRightLast + 1, kBearRightLast, BearRight},
    {kBearRightLast + 1, kStraightLast, ContinueStraightAhead},
    {kStraightLast + 1, 359 - kRightLast - 1, BearLeft},   // 205 to 219
    {360 - kRightLast - 1, 359 - kSharpRightLast - 1, TurnLeft}, // 220 to 314
    {360 - kSharpRightLast - 1, 359, TurnSharpLeft},         // 315 to 359
};

// The planar length of a polyline's segment in metres.
double segmentMetres(const geometry::VectorC& line, unsigned from)
{
    const TmPoint<int> pair[2] = {line[from], line[from + 1]};
    const geometry::Vector planar = RouteEdgeCoordinates(geometry::VectorC(pair, 2)).planarize();
    return std::hypot(double(planar[1].x) - planar[0].x, double(planar[1].y) - planar[0].y);
}

double metres(const geometry::VectorC& line)
{
    double sum = 0;
    for (unsigned k = 0; k + 1 < line.count(); ++k)
        sum += segmentMetres(line, k);
    return sum;
}

} // namespace

std::uint16_t Azimuthor::normalizeAngle(int degrees)
{
    if (degrees >= 360)
        return static_cast<std::uint16_t>(degrees % 360);
    // The remainder keeps the sign: -370 gives -10, then 350. The second remainder turns the 360
    // that comes from -360 into 0.
    if (degrees < 0)
        return static_cast<std::uint16_t>(((degrees % 360) + 360) % 360);
    return static_cast<std::uint16_t>(degrees);
}

double Azimuthor::normalizeAngle(double radians)
{
    while (radians >= 2 * kPi)
        radians -= 2 * kPi;
    while (radians < 0)
        radians += 2 * kPi;
    return radians;
}

double Azimuthor::averageAngle(double a, double b)
{
    // For 350 and 10 degrees the plain mean is 180, half a turn off; the result is 360. It can
    // thus reach a full turn, which angle() normalises later.
    const double mean = (a + b) / 2;
    return std::fabs(a - b) > kPi ? mean + kPi : mean;
}

std::uint16_t Azimuthor::manoeuvre2angle(StandardManoeuvreParameter parameter)
{
    if (parameter == TurnBack)
        return 0;
    // The middle of the sector, halves rounded up: 155 to 204 gives 360 / 2 = 180.
    for (const auto& sector : kSectors)
        if (sector.parameter == parameter)
            return static_cast<std::uint16_t>((sector.first + sector.last + 1) / 2);
    return 0xFFFF;
}

StandardManoeuvreParameter Azimuthor::angle2manoeuvre(std::uint16_t angle, std::int16_t& deviation)
{
    for (const auto& sector : kSectors) {
        if (angle >= sector.first && angle <= sector.last) {
            // Negative beyond the middle of the sector: 100 is a TurnRight with 92 - 100 = -8.
            deviation = static_cast<std::int16_t>(manoeuvre2angle(sector.parameter) - angle);
            return sector.parameter;
        }
    }
    deviation = static_cast<std::int16_t>(manoeuvre2angle(TurnSharpLeft) - angle);
    return TurnSharpLeft;
}

int Azimuthor::pointPosition(const geometry::VectorC& line, const TmPoint<int>& point)
{
    if (line.count() < 2)
        return 0;
    int index = 0;
    geometry::VectorFindC(line.points(), line.count()).distance(point, &index, nullptr);
    // A negative index of -3 stands for segment 2. Others are capped at the last segment, because
    // the end point has none after it.
    const unsigned from = index < 0 ? static_cast<unsigned>(-index - 1)
                                    : std::min(static_cast<unsigned>(index), line.count() - 2);
    const TmPoint<int> a = line[from], b = line[from + 1];
    // Computed in double, as int products could overflow. From (0, 0) to (10, 0) the point (5, 3)
    // gives 30 and so side 1.
    const double cross = (double(b.x) - a.x) * (double(point.y) - a.y) - (double(b.y) - a.y) * (double(point.x) - a.x);
    return cross > 0 ? 1 : cross < 0 ? 2 : 0;
}

std::uint16_t Azimuthor::angle(const geometry::VectorC& in, const geometry::VectorC& out, unsigned distance,
                               bool halfWay)
{
    if (in.count() < 2 || out.count() < 2)
        return 180;
    // With distance 0 both gap points are the same, which switches off the gap correction below.
    const TmPoint<int> gapPoints[2] = {in[in.count() - 1], distance != 0 ? out[0] : in[in.count() - 1]};
    const geometry::VectorC gap(gapPoints, 2);

    unsigned inStart = in.count() - 1, outStart = 0, look = distance;
    if (halfWay) {
        look = distance / 2;
        const double inReach = std::min(metres(in) / 2, double(look));
        // Stops at point 1 so that a segment remains before it. With three segments of 10 m and
        // distance 40 the reach is 15 m, and two segments are passed.
        for (double sum = 0; inStart > 1 && sum < inReach; --inStart)
            sum += segmentMetres(in, inStart - 1);
        const double outReach = std::min(metres(out) / 2, double(look));
        for (double sum = 0; outStart + 2 < out.count() && sum < outReach; ++outStart)
            sum += segmentMetres(out, outStart);
    }

    const RouteEdgeCoordinates incoming(in), outgoing(out), across(gap);
    const double inFar = normalizeAngle(incoming.planarAzimuth(inStart, false, look));
    const double inNear = normalizeAngle(incoming.planarAzimuth(inStart, false, 0));
    const double gapAzimuth = across.planarAzimuth(0, true, 0);
    const double outFar = normalizeAngle(outgoing.planarAzimuth(outStart, true, look));
    const double outNear = normalizeAngle(outgoing.planarAzimuth(outStart, true, 0));

    double a = inFar, b = outFar;
    if (!halfWay) {
        // Far and near azimuths in different halves of the circle are averaged: 170 and 200
        // degrees give 185.
        if ((inFar < kPi) != (inNear < kPi))
            a = averageAngle(inFar, inNear);
        if ((outFar < kPi) != (outNear < kPi))
            b = averageAngle(outFar, outNear);
    }
    // A segment of zero length has no direction, so its line is taken as the straight continuation
    // of the other and t starts at 180.
    if (in[in.count() - 1] == in[in.count() - 2])
        a = b + kPi;
    else if (out[0] == out[1])
        b = a + kPi;

    std::uint16_t t = normalizeAngle(static_cast<int>(std::floor((a - b) * kDegreesPerRadian + 0.5)));
    if (gapPoints[0] != gapPoints[1]) {
        // Averages the angle onto the gap with the one onto the outgoing line. It replaces t when
        // t is nearly straight or the two disagree on the side: 130 and 170 give 150, which makes
        // a BearRight of a straight course.
        const std::uint16_t u =
            normalizeAngle(static_cast<int>(std::floor(averageAngle(a - gapAzimuth, a - b) * kDegreesPerRadian + 0.5)));
        if ((t >= 160 && t <= 200) || (t < 180 && u > 180) || (t > 180 && u < 180))
            t = u;
    }

    std::int16_t deviation = 0;
    const StandardManoeuvreParameter kind = angle2manoeuvre(t, deviation);
    // Near a reversal one degree can flip the result between 0 and 359, so the first outgoing
    // point that differs from the start decides the side: 10 becomes 359 when that point has side
    // 1. A point in line with the segment leaves t as it is.
    if (kind == TurnSharpRight || kind == TurnSharpLeft) {
        const TmPoint<int> from = gapPoints[1];
        for (unsigned k = 0; k < out.count(); ++k) {
            if (out[k] == from)
                continue;
            if (out[k] == TmPoint<int>(2147483647, 2147483647))
                break;
            const int side = pointPosition(in, out[k]);
            if (side == 1 && kind == TurnSharpRight)
                t = 359;
            else if (side == 2 && kind == TurnSharpLeft)
                t = 1;
            break;
        }
    }
    return t;
}

} // namespace rtg
