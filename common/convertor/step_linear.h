#pragma once

// Linear: an affine map of the plane, x' = m11 x + m12 y + tx and y' = m21 x + m22 y + ty, with the
// six values given in the order m11, m21, m12, m22, tx, ty. Without six values, or with a
// determinant of 0, it is the identity both ways.

#include "common/convertor/step.h"

namespace convertor_private {

class StepLinear : public Step {
public:
    StepLinear(ConversionState& state, const std::vector<double>& values);

    int inputKind() const override { return KindPlanar; }
    int outputKind() const override { return KindPlanar; }
    const char* name() const override { return "Linear"; }
    void forward() override;
    void backward() override;

private:
    bool m_identity = true;
    double m_m11 = 1.0, m_m21 = 0.0, m_m12 = 0.0, m_m22 = 1.0, m_tx = 0.0, m_ty = 0.0;
    double m_determinant = 1.0;
};

} // namespace convertor_private
