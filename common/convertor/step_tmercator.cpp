/*
 * Projects latitude and longitude on an ellipsoid to easting and northing by power series around
 * the central meridian, and back. The constructor folds the scale factor into the axes and
 * prepares the coefficients that both directions use through meridianArc(). forward() adds that
 * arc to a series in the longitude offset; backward() first solves the arc for a latitude by
 * iteration, then corrects it for the easting.
 */
#include "common/convertor/step_tmercator.h"

#include <cmath>

namespace convertor_private {

StepTMercator::StepTMercator(ConversionState& state, const std::vector<double>& values) : Step(state)
{
    // Either all seven values are taken or none: any other count selects the whole default set.
    const bool given = values.size() == 7;
    const double a = given ? values[0] : 6377340.189;
    const double b = given ? values[1] : 6356034.477;
    const double k0 = given ? values[2] : 1.000035;
    m_phi0 = (given ? values[3] : 53.5) * kRadiansPerDegree;
    m_lambda0 = (given ? values[4] : -8.0) * kRadiansPerDegree;
    m_n0 = given ? values[5] : 250000.0;
    m_e0 = given ? values[6] : 200000.0;

    m_e2 = 1.0 - (b * b) / (a * a);
    m_aF = a * k0;
    const double bF = b * k0;
    const double n = (a - b) / (a + b);
    const double n2 = n * n, n3 = n2 * n;
    m_arc1 = bF * (1.0 + n + 1.25 * n2 + 1.25 * n3);
    m_arc2 = bF * (3.0 * n + 3.0 * n2 + 21.0 / 8.0 * n3);
    m_arc3 = bF * (15.0 / 8.0 * n2 + 15.0 / 8.0 * n3);
    m_arc4 = bF * (35.0 / 24.0 * n3);
}

double StepTMercator::meridianArc(double phi) const
{
    const double d = phi - m_phi0, s = phi + m_phi0;
    // Multiple angles from one sine and cosine of each.
    const double sd = std::sin(d), cd = std::cos(d);
    const double cs = std::cos(s);
    const double sd2 = 2.0 * sd * cd, cs2 = 2.0 * cs * cs - 1.0;
    const double sd3 = sd * (3.0 - 4.0 * sd * sd), cs3 = cs * (4.0 * cs * cs - 3.0);
    // Each term holds the sine of a multiple of d, so the arc is 0 at m_phi0 and changes sign
    // there.
    return m_arc1 * d - m_arc2 * sd * cs + m_arc3 * sd2 * cs2 - m_arc4 * sd3 * cs3;
}

void StepTMercator::forward()
{
    const double phi = state().y;
    const double p = state().x - m_lambda0;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double t = sinPhi / cosPhi;
    const double t2 = t * t, t4 = t2 * t2;
    const double w = 1.0 - m_e2 * sinPhi * sinPhi;
    const double nu = m_aF / std::sqrt(w);
    const double rho = m_aF * (1.0 - m_e2) / (w * std::sqrt(w));
    // nu and rho are the scaled radii of curvature across and along the meridian; on a sphere they
    // are equal and eta2 is 0.
    const double eta2 = nu / rho - 1.0;
    const double c2 = cosPhi * cosPhi;
    const double c3 = c2 * cosPhi, c5 = c3 * c2;
    const double p2 = p * p;

    const double northing1 = nu / 2.0 * sinPhi * cosPhi;
    const double northing2 = nu / 24.0 * sinPhi * c3 * (5.0 - t2 + 9.0 * eta2);
    const double northing3 = nu / 720.0 * sinPhi * c5 * (61.0 - 58.0 * t2 + t4);
    const double easting1 = nu * cosPhi;
    const double easting2 = nu / 6.0 * c3 * (nu / rho - t2);
    const double easting3 = nu / 120.0 * c5 * (5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * t2 * eta2);

    // The northing is even in p and the easting offset odd, so points equally far east and west of
    // the central meridian share a northing.
    state().y = meridianArc(phi) + m_n0 + p2 * (northing1 + p2 * (northing2 + p2 * northing3));
    state().x = m_e0 + p * (easting1 + p2 * (easting2 + p2 * easting3));
}

void StepTMercator::backward()
{
    const double north = state().y - m_n0;
    double phi = north / m_aF + m_phi0;
    // Refine until the arc matches the northing on either side of the origin.
    double rest = north - meridianArc(phi);
    // The arc grows by nearly m_aF metres per radian, so each pass closes most of the gap. The
    // loop ends within 0.1 mm; fabs is needed because the remainder can have either sign.
    for (int i = 0; i < kMaxIterations && std::fabs(rest) > 0.0001; ++i) {
        phi += rest / m_aF;
        rest = north - meridianArc(phi);
    }

    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double t = sinPhi / cosPhi;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double w = 1.0 - m_e2 * sinPhi * sinPhi;
    const double nu = m_aF / std::sqrt(w);
    const double rho = m_aF * (1.0 - m_e2) / (w * std::sqrt(w));
    const double eta2 = nu / rho - 1.0;
    const double secPhi = 1.0 / cosPhi;
    // With the defaults, easting 200000 and northing 250000 give q = 0 and leave phi at m_phi0, so
    // the result is the true origin, 53.5 and -8 degrees, in radians.
    const double q = (state().x - m_e0) / nu;
    const double q2 = q * q;
    const double k = nu * t / rho;

    state().x = m_lambda0 + q * secPhi *
                                (1.0 - q2 * ((nu / rho + 2.0 * t2) / 6.0 -
                                             q2 * ((5.0 + 28.0 * t2 + 24.0 * t4) / 120.0 -
                                                   q2 * (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t6) / 5040.0)));
    state().y = phi - k * q2 *
                          (0.5 - q2 * ((5.0 + 3.0 * t2 + eta2 - 9.0 * t2 * eta2) / 24.0 -
                                       q2 * (61.0 + 90.0 * t2 + 45.0 * t4) / 720.0));
}

} // namespace convertor_private
