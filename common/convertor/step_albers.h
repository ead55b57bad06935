#pragma once

// Albers: the conic equal-area projection on a sphere. Parameters: the radius (metres), the two
// standard parallels and the central meridian (degrees); defaults: the steps' sphere, 42.05,
// 55.55 and 10.15. The origin's latitude lies midway between the standard parallels. Parallels
// that make no cone (symmetric about the equator) count as wrong arguments.

#include "common/convertor/step.h"

namespace convertor_private {

class StepAlbers : public Step {
public:
    StepAlbers(ConversionState& state, const std::vector<double>& values);

    int inputKind() const override { return KindGeographic; }
    int outputKind() const override { return KindPlanar; }
    const char* name() const override { return "Albers"; }
    void forward() override;
    void backward() override;

private:
    void setUp(double radius, double phi1, double phi2, double lambda0);

    double m_radius, m_lambda0;
    double m_n, m_c, m_rho0;
};

} // namespace convertor_private
