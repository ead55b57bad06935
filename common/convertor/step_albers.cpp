/*
 * Projects longitude and latitude onto a cone unrolled into a plane, and back. The constructor
 * fixes the cone constants that both directions share; with the defaults, longitude 10.15 and
 * latitude 48.8 land on (0, 0).
 */
#include "common/convertor/step_albers.h"

#include "common/convertor/sphere.h"

#include <cmath>

namespace convertor_private {

namespace {
constexpr double kHalfPi = 1.5707963267948966;
}

StepAlbers::StepAlbers(ConversionState& state, const std::vector<double>& values) : Step(state)
{
    setUp(kSphereRadius, 42.05, 55.55, 10.15);
    // Sines that cancel would make m_n zero, which setUp and both directions divide by; the
    // defaults then stay.
    if (values.size() == 4 && std::sin(values[1] * kRadiansPerDegree) + std::sin(values[2] * kRadiansPerDegree) != 0.0)
        setUp(values[0], values[1], values[2], values[3]);
}

void StepAlbers::setUp(double radius, double phi1, double phi2, double lambda0)
{
    const double s1 = std::sin(phi1 * kRadiansPerDegree);
    const double s2 = std::sin(phi2 * kRadiansPerDegree);
    const double middle = std::sin((phi1 + phi2) / 2.0 * kRadiansPerDegree);
    m_radius = radius;
    m_lambda0 = lambda0 * kRadiansPerDegree;
    m_n = (s1 + s2) / 2.0;
    m_c = 1.0 + s1 * s2;
    m_rho0 = radius / m_n * std::sqrt(m_c - 2.0 * m_n * middle);
    if (middle < 0.0)
        m_rho0 = -m_rho0;
}

void StepAlbers::forward()
{
    const double theta = m_n * (state().x - m_lambda0);
    // The root's argument does not fall below zero, apart from rounding: at the north pole it is
    // (1 - s1)(1 - s2).
    const double rho = m_radius / m_n * std::sqrt(m_c - 2.0 * m_n * std::sin(state().y));
    state().x = rho * std::sin(theta);
    state().y = m_rho0 - rho * std::cos(theta);
}

void StepAlbers::backward()
{
    const double x = state().x;
    const double below = m_rho0 - state().y;
    // atan of the quotient, not atan2: the cone's opening stays on the origin's side.
    const double theta = below != 0.0 ? std::atan(x / below) : (x > 0.0 ? kHalfPi : x < 0.0 ? -kHalfPi : 0.0);
    const double s = (m_c - (x * x + below * below) * m_n * m_n / (m_radius * m_radius)) / (2.0 * m_n);
    state().x = theta / m_n + m_lambda0;
    // Rounding or a point off the map can push s beyond ±1, where asin has no value; the pole is
    // taken.
    state().y = s > 1.0 ? kHalfPi : s < -1.0 ? -kHalfPi : std::asin(s);
}

} // namespace convertor_private
