#pragma once

// JTSKD: a direct cubic polynomial from WGS84 latitude and longitude to the Czech grid and back,
// both grid coordinates negated as in JTSK. No parameters.

#include "common/convertor/step.h"

namespace convertor_private {

class StepJTSKD : public Step {
public:
    StepJTSKD(ConversionState& state, const std::vector<double>&) : Step(state) {}

    int inputKind() const override { return KindGeographic; }
    int outputKind() const override { return KindPlanar; }
    const char* name() const override { return "JTSKD"; }
    void forward() override;
    void backward() override;
};

} // namespace convertor_private
