#pragma once

// Null: keeps map coordinates as they are (radians to thousandths of a second of arc and back).

#include "common/convertor/step.h"

namespace convertor_private {

class StepNull : public Step {
public:
    StepNull(ConversionState& state, const std::vector<double>&) : Step(state) {}

    int inputKind() const override { return KindGeographic; }
    int outputKind() const override { return KindPlanar; }
    const char* name() const override { return "Null"; }
    void forward() override;
    void backward() override;
};

} // namespace convertor_private
