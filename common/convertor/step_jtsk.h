#pragma once

// JTSK: Krovak's oblique conformal conic projection of the Czech and Slovak grid, from latitude and
// longitude through the Gauss sphere and the oblique cone; both grid coordinates come out negated
// (x = -Y, y = -X of the grid). No parameters.

#include "common/convertor/step.h"

namespace convertor_private {

class StepJTSK : public Step {
public:
    StepJTSK(ConversionState& state, const std::vector<double>&) : Step(state) {}

    int inputKind() const override { return KindGeographic; }
    int outputKind() const override { return KindPlanar; }
    const char* name() const override { return "JTSK"; }
    void forward() override;
    void backward() override;
};

} // namespace convertor_private
