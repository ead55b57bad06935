#pragma once

// Delta: a datum shift between WGS84 and a target ellipsoid in geocentric space, heights taken as
// 0. Parameters: the target's semi-major and semi-minor axes in metres and the shift (dx, dy, dz)
// from WGS84 to it (defaults: WGS84 itself, no shift). Nine values add the rotations (rx, ry, rz,
// arc-seconds) and the scale (ds, parts per million) to the translation: all seven are the
// negated position-vector shift of the target to WGS84 (what a datum text gives as TOWGS84), which
// backward applies as it stands, in its linearised form, and forward inverts exactly. Geographic
// both ways; the geocentric position is turned back into latitude with Bowring's formula.

#include "common/convertor/step.h"

namespace convertor_private {

class StepDelta : public Step {
public:
    StepDelta(ConversionState& state, const std::vector<double>& values);

    int inputKind() const override { return KindGeographic; }
    int outputKind() const override { return KindGeographic; }
    const char* name() const override { return "Delta"; }
    void forward() override;
    void backward() override;

    // An ellipsoid with what the conversions need of it.
    struct Ellipsoid {
        double a, b;
        double e2;            // first eccentricity squared
        double differenceByB; // (a^2 - b^2) / b
        double differenceByA; // (a^2 - b^2) / a
    };

private:
    Ellipsoid m_target;
    double m_dx = 0.0, m_dy = 0.0, m_dz = 0.0;
    // The position-vector shift from the target to WGS84: (1 + scale) times the rotation matrix;
    // the identity for a translation alone.
    double m_matrix[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    double m_inverse[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

} // namespace convertor_private
