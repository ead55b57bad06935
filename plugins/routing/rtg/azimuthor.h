#pragma once

// What the driver must do at the end of a route edge (rtg::Manoeuvre), and the geometry that
// turns two edge polylines into a turn angle and a turn angle into a standard manoeuvre.
//
// A turn angle is a whole number of degrees, 0 to 359, measured at the junction from the
// outgoing direction to the backward direction of the incoming edge: 180 is straight on, below
// 180 a turn to the right (90 a right angle), above 180 to the left.

#include "common/geometry/vector.h"

#include <cstdint>

class AtlasComposer;

namespace rtg {

class RouteEdge;

enum ManoeuvreType : std::int32_t {
    Undecided = 0,
    NoManoeuvre = 1,
    Standard = 2,
    Keep = 3,       // parameter 0 keep left, 1 keep right
    Sliproad = 4,   // parameter 0 on the left, 1 on the right
    Roundabout = 5, // parameter: exit number (bits 0-4), exit angle (5-13), clockwise (14),
                    // simple direction given (15) and that direction (16-18)
};

enum StandardManoeuvreParameter : std::int32_t {
    TurnSharpRight = 1,
    TurnRight = 2,
    BearRight = 3,
    ContinueStraightAhead = 4,
    BearLeft = 5,
    TurnLeft = 6,
    TurnSharpLeft = 7,
    TurnBack = 8,
};

enum ManoeuvreSignificance : std::int32_t {
    Insignificant = 0,
    Minor = 85,
    Major = 170,
    Highest = 255,
};

struct Manoeuvre {
    std::int32_t m_type = Undecided;
    std::int32_t m_parameter = 0;
    std::int32_t m_significance = Insignificant;
    // Metres from the end of the edge to the next edge that matters.
    std::uint16_t m_distance = 0;
    std::uint8_t m_routeEvent : 4 = 0;
    std::uint8_t m_routingPointSide : 4 = 0;

    // Route events (kept in m_routeEvent once asked).
    enum RouteEvent : std::uint8_t {
        reUndetermined = 0,
        reNothing = 1,
        reDestination = 2,
        reRoutingPoint = 3,
        reCountryBorder = 4,
    };
    // What happens at the end of the route edge: the destination or a routing point is reached
    // (with the side of the point), or the road passes into another country; asked once.
    std::uint8_t routeEvent(const AtlasComposer& atlas, const RouteEdge& edge);

    bool operator==(const Manoeuvre& other) const
    {
        return m_type == other.m_type && m_parameter == other.m_parameter &&
               m_significance == other.m_significance && m_distance == other.m_distance;
    }
};

class Azimuthor {
public:
    static std::uint16_t normalizeAngle(int degrees);
    // Into 0 (inclusive) to 2 pi (exclusive).
    static double normalizeAngle(double radians);
    // The bisector of two azimuths in radians; not normalised.
    static double averageAngle(double a, double b);
    // The centre angle of a standard manoeuvre; 0 for TurnBack, 0xFFFF for anything else.
    static std::uint16_t manoeuvre2angle(StandardManoeuvreParameter parameter);
    // The standard manoeuvre of a turn angle, and how far the angle lies from its sector's
    // centre (centre minus angle).
    static StandardManoeuvreParameter angle2manoeuvre(std::uint16_t angle, std::int16_t& deviation);
    // The turn angle from the incoming polyline into the outgoing one (map coordinates, meeting
    // at the last point of the one and the first point of the other, or a gap apart), read
    // `distance` metres along each, or half-way along short ones.
    static std::uint16_t angle(const geometry::VectorC& in, const geometry::VectorC& out, unsigned distance,
                               bool halfWay);
    // The side of the polyline, seen in its direction, on which the point lies: 1 left, 2 right,
    // 0 on it (or a polyline of no length).
    static int pointPosition(const geometry::VectorC& line, const TmPoint<int>& point);

    static constexpr int m_angleTurnSharp = 45;
    static constexpr int m_angleTurn = 95;
    static constexpr int m_angleBear = 15;
    static constexpr int m_halfAngleContinueStraightAhead = 25;
};

} // namespace rtg
