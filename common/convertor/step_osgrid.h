#pragma once

// OSGrid: planar metres of the British national grid to a grid reference and back. A reference is
// the two letters of its 100 km square followed by the easting and the northing within the square,
// with the same number of digits each (forward always five: "TG5140913177"). A position outside
// the lettered squares, west or south of the grid's origin included, has no reference (an empty
// first text). Reading back accepts 2 to 5 digits per coordinate in either letter case; any other
// text leaves the values as they were. The second text is always empty.

#include "common/convertor/step.h"

namespace convertor_private {

class StepOSGrid : public Step {
public:
    StepOSGrid(ConversionState& state, const std::vector<double>&) : Step(state) {}

    int inputKind() const override { return KindPlanar; }
    int outputKind() const override { return KindText; }
    const char* name() const override { return "OSGrid"; }
    void forward() override;
    void backward() override;
};

} // namespace convertor_private
