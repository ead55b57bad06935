#pragma once

// TMercator: transverse Mercator with the series of the national grids. Parameters: semi-major and
// semi-minor axes (metres), scale factor on the central meridian, latitude and longitude of the
// true origin (degrees), false northing and false easting (northing first); defaults are those of
// the Irish grid.

#include "common/convertor/step.h"

namespace convertor_private {

class StepTMercator : public Step {
public:
    StepTMercator(ConversionState& state, const std::vector<double>& values);

    int inputKind() const override { return KindGeographic; }
    int outputKind() const override { return KindPlanar; }
    const char* name() const override { return "TMercator"; }
    void forward() override;
    void backward() override;

    // The backward conversion stops refining the latitude after this many steps.
    static constexpr int kMaxIterations = 50;

private:
    // The meridian arc from the origin's latitude to phi, in metres (scaled).
    double meridianArc(double phi) const;

    double m_phi0, m_lambda0; // radians
    double m_n0, m_e0;
    double m_e2;
    double m_aF; // a * k0
    // Coefficients of the meridian arc, bF times each bracket's factor.
    double m_arc1, m_arc2, m_arc3, m_arc4;
};

} // namespace convertor_private
