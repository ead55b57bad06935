#include "common/convertor/step_delta.h"

#include <cmath>

namespace convertor_private {

namespace {

constexpr double kWgsA = 6378137.0;
constexpr double kWgsB = 6356752.314;
constexpr double kWgsE2 = 0.006694380066764705;
constexpr double kWgsDifference = 272331609224.64063; // a^2 - b^2

const StepDelta::Ellipsoid kWgs84{kWgsA, kWgsB, kWgsE2, kWgsDifference / kWgsB, kWgsDifference / kWgsA};

// Geographic position on one ellipsoid, shifted by (dx, dy, dz) in geocentric space, to the
// geographic position on the other.
void shift(double& lon, double& lat, double aFrom, double e2From, double dx, double dy, double dz,
           const StepDelta::Ellipsoid& to)
{
    const double sinLat = std::sin(lat), cosLat = std::cos(lat);
    const double sinLon = std::sin(lon), cosLon = std::cos(lon);
    const double nu = aFrom / std::sqrt(1.0 - e2From * sinLat * sinLat);
    const double x = nu * cosLat * cosLon + dx;
    const double y = nu * cosLat * sinLon + dy;
    const double z = nu * (1.0 - e2From) * sinLat + dz;
    const double p = std::sqrt(x * x + y * y);
    // theta = atan2(a z, b p), taken through its sine and cosine.
    const double az = to.a * z, bp = to.b * p;
    const double h = std::sqrt(az * az + bp * bp);
    const double sinTheta = h > 0.0 ? az / h : 0.0;
    const double cosTheta = h > 0.0 ? bp / h : 1.0;
    lat = std::atan2(z + to.differenceByB * sinTheta * sinTheta * sinTheta,
                     p - to.differenceByA * cosTheta * cosTheta * cosTheta);
    lon = std::atan2(y, x);
}

} // namespace

StepDelta::StepDelta(ConversionState& state, const std::vector<double>& values) : Step(state), m_target(kWgs84)
{
    if (values.size() != 5)
        return;
    const double a = values[0], b = values[1];
    const double difference = a * a - b * b;
    m_target = Ellipsoid{a, b, difference / (a * a), difference / b, difference / a};
    m_dx = values[2];
    m_dy = values[3];
    m_dz = values[4];
}

void StepDelta::forward()
{
    shift(state().x, state().y, kWgsA, kWgsE2, m_dx, m_dy, m_dz, m_target);
}

void StepDelta::backward()
{
    shift(state().x, state().y, m_target.a, m_target.e2, -m_dx, -m_dy, -m_dz, kWgs84);
}

} // namespace convertor_private
