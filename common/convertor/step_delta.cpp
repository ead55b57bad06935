#include "common/convertor/step_delta.h"

#include <cmath>

namespace convertor_private {

namespace {

constexpr double kWgsA = 6378137.0;
constexpr double kWgsB = 6356752.314;
constexpr double kWgsE2 = 0.006694380066764705;
constexpr double kWgsDifference = 272331609224.64063; // a^2 - b^2
constexpr double kRadiansPerArcSecond = 4.84813681109536e-6;

const StepDelta::Ellipsoid kWgs84{kWgsA, kWgsB, kWgsE2, kWgsDifference / kWgsB, kWgsDifference / kWgsA};

using Matrix = double[3][3];

// Geographic position on one ellipsoid, moved in geocentric space by the matrix and then by
// (dx, dy, dz), to the geographic position on the other.
void shift(double& lon, double& lat, double aFrom, double e2From, const Matrix& matrix, double dx, double dy, double dz,
           const StepDelta::Ellipsoid& to)
{
    const double sinLat = std::sin(lat), cosLat = std::cos(lat);
    const double sinLon = std::sin(lon), cosLon = std::cos(lon);
    const double nu = aFrom / std::sqrt(1.0 - e2From * sinLat * sinLat);
    const double x0 = nu * cosLat * cosLon, y0 = nu * cosLat * sinLon, z0 = nu * (1.0 - e2From) * sinLat;
    const double x = matrix[0][0] * x0 + matrix[0][1] * y0 + matrix[0][2] * z0 + dx;
    const double y = matrix[1][0] * x0 + matrix[1][1] * y0 + matrix[1][2] * z0 + dy;
    const double z = matrix[2][0] * x0 + matrix[2][1] * y0 + matrix[2][2] * z0 + dz;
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
    if (values.size() != 5 && values.size() != 9)
        return;
    const double a = values[0], b = values[1];
    const double difference = a * a - b * b;
    m_target = Ellipsoid{a, b, difference / (a * a), difference / b, difference / a};
    m_dx = values[2];
    m_dy = values[3];
    m_dz = values[4];
    if (values.size() == 5)
        return;
    // The datum text's shift to WGS84 is the negation of the values.
    const double rx = -values[5] * kRadiansPerArcSecond, ry = -values[6] * kRadiansPerArcSecond,
                 rz = -values[7] * kRadiansPerArcSecond, m = 1.0 - values[8] * 1e-6;
    const Matrix rotation = {{1.0, -rz, ry}, {rz, 1.0, -rx}, {-ry, rx, 1.0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_matrix[i][j] = m * rotation[i][j];
    // The inverse through the cofactors, so that forward undoes backward to the last digit.
    const Matrix& r = m_matrix;
    const double determinant = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                               r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            m_inverse[i][j] = (r[i1][j1] * r[i2][j2] - r[i1][j2] * r[i2][j1]) / determinant;
        }
}

void StepDelta::forward()
{
    // From WGS84: the shift's translation taken off first, then its matrix undone; the inverse's
    // translation is the matrix's inverse applied to the negated translation.
    const double dx = m_inverse[0][0] * m_dx + m_inverse[0][1] * m_dy + m_inverse[0][2] * m_dz;
    const double dy = m_inverse[1][0] * m_dx + m_inverse[1][1] * m_dy + m_inverse[1][2] * m_dz;
    const double dz = m_inverse[2][0] * m_dx + m_inverse[2][1] * m_dy + m_inverse[2][2] * m_dz;
    shift(state().x, state().y, kWgsA, kWgsE2, m_inverse, dx, dy, dz, m_target);
}

void StepDelta::backward()
{
    shift(state().x, state().y, m_target.a, m_target.e2, m_matrix, -m_dx, -m_dy, -m_dz, kWgs84);
}

} // namespace convertor_private
