#include "common/convertor/step_jtsk.h"

#include <cmath>

namespace convertor_private {

namespace {

constexpr double kLatitudeOrigin = 0.8639379797372;     // 49.5 degrees
constexpr double kSphereLatitude = 0.863239102664;      // the origin on the Gauss sphere
constexpr double kLongitudeOffset = 0.3083415011845;    // 17 degrees 40 minutes, Ferro to Greenwich
constexpr double kConeAxisLongitude = 0.7422081354325;  // the cone's axis, east of Ferro
constexpr double kAlpha = 1.000597498367;               // longitude factor of the Gauss sphere
constexpr double kSinPole = 0.8634999695344;            // sine and cosine of the cone pole's latitude
constexpr double kCosPole = 0.5043488897718;
constexpr double kConeN = 0.9799247046208;              // the cone's constant
constexpr double kRhoFactor = 1298039.00461;            // rho0 * tan(S0/2 + pi/4)^-n scaled
constexpr double kTanFactor = 9.931008767326;
constexpr double kQuarterPi = 0.7853981633974;

} // namespace

void StepJTSK::forward()
{
    const double a = state().y - kLatitudeOrigin;
    const double u = kSphereLatitude +
                     a * (0.998585979496 + a * (0.00008650351075 + a * (-1.510901e-7 + a * (-1.173673e-8 + a * -1.8e-12))));
    const double v = kConeAxisLongitude - kAlpha * (state().x + kLongitudeOffset);
    const double s = std::asin(kSinPole * std::sin(u) + kCosPole * std::cos(u) * std::cos(v));
    const double d = kConeN * std::asin(std::cos(u) * std::sin(v) / std::cos(s));
    const double rho = kRhoFactor * std::pow(kTanFactor / std::tan(s / 2.0 + kQuarterPi), kConeN);
    state().x = -rho * std::sin(d);
    state().y = -rho * std::cos(d);
}

void StepJTSK::backward()
{
    const double x = state().x, y = state().y;
    const double rho = std::sqrt(x * x + y * y);
    const double s = 2.0 * (std::atan(kTanFactor * std::pow(kRhoFactor / rho, 1.02048656931)) - kQuarterPi);
    const double e = 1.02048656931 * std::atan2(-x, -y);
    const double u = std::asin(kSinPole * std::sin(s) - kCosPole * std::cos(s) * std::cos(e));
    const double v = std::asin(std::cos(s) * std::sin(e) / std::cos(u));
    state().x = (kConeAxisLongitude - v) / kAlpha - kLongitudeOffset;
    const double c = u - kSphereLatitude;
    state().y = kLatitudeOrigin + c * (1.001416022789 + c * (-0.00008687150417 + c * (1.670197e-7 + c * 1.175089e-8)));
}

} // namespace convertor_private
