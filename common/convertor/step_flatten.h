#pragma once

// Flatten: a local plane in metres around a standard latitude (in degrees, default 0): the
// longitude scaled by the parallel's radius, the latitude by the sphere's.

#include "common/convertor/step.h"

namespace convertor_private {

class StepFlatten : public Step {
public:
    StepFlatten(ConversionState& state, const std::vector<double>& values);

    int inputKind() const override { return KindGeographic; }
    int outputKind() const override { return KindPlanar; }
    const char* name() const override { return "Flatten"; }
    void forward() override;
    void backward() override;

private:
    double m_k; // metres per radian of longitude, at least 0.001
};

} // namespace convertor_private
