#pragma once

// Miller: the Miller cylindrical projection on a sphere of radius 6380935.276 m. Parameter: the
// central meridian in degrees (default 0).

#include "common/convertor/step.h"

namespace convertor_private {

class StepMiller : public Step {
public:
    StepMiller(ConversionState& state, const std::vector<double>& values);

    int inputKind() const override { return KindGeographic; }
    int outputKind() const override { return KindPlanar; }
    const char* name() const override { return "Miller"; }
    void forward() override;
    void backward() override;

private:
    double m_lambda0 = 0.0; // radians
};

} // namespace convertor_private
