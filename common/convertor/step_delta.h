#pragma once

// Delta: a datum shift by geocentric translation between WGS84 and a target ellipsoid, heights
// taken as 0. Parameters: the target's semi-major and semi-minor axes in metres and the shift
// (dx, dy, dz) from WGS84 to it (defaults: WGS84 itself, no shift). Geographic both ways; the
// geocentric position is turned back into latitude with Bowring's formula.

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
};

} // namespace convertor_private
