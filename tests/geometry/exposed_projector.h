#pragma once

// A projector whose chain the tests run on the working values directly, at full precision, and
// that counts how often the chain is rebuilt.

#include "common/convertor/conversion_state.h"
#include "common/convertor/coordinator.h"
#include "common/convertor/step.h"

namespace orbisk::test {

class ExposedProjector : public convertor::Coordinator {
public:
    explicit ExposedProjector(const char* recipe = nullptr)
    {
        if (recipe)
            setCalculateRecipe(recipe);
    }

    // Geographic values in degrees in, the chain's output out (and back).
    void forward(double& x, double& y) const
    {
        state().x = x * kRadiansPerDegree;
        state().y = y * kRadiansPerDegree;
        runForward();
        x = state().x;
        y = state().y;
    }
    void backward(double& x, double& y) const
    {
        state().x = x;
        state().y = y;
        runBackward();
        x = state().x / kRadiansPerDegree;
        y = state().y / kRadiansPerDegree;
    }
    // The raw working values, for steps whose input is not geographic.
    convertor_private::ConversionState& values() const { return state(); }
    const convertor_private::Step* first() const { return state().pFirst; }
    void runForwardRaw() const { runForward(); }
    void runBackwardRaw() const { runBackward(); }

    int resets() const { return m_resets; }

    static constexpr double kRadiansPerDegree = 0.017453292519943295;

protected:
    convertor::Status _reset() override
    {
        ++m_resets;
        return Coordinator::_reset();
    }

private:
    int m_resets = 0;
};

} // namespace orbisk::test
