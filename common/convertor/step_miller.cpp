/*
 * Scales the longitude offset linearly and stretches latitude through the logarithm of a tangent,
 * which backward() inverts with an exponential and an arctangent.
 */
#include "common/convertor/step_miller.h"

#include "common/convertor/sphere.h"

#include <cmath>

namespace convertor_private {

StepMiller::StepMiller(ConversionState& state, const std::vector<double>& values) : Step(state)
{
    if (values.size() == 1)
        m_lambda0 = values[0] * kRadiansPerDegree;
}

void StepMiller::forward()
{
    state().x = (state().x - m_lambda0) * kSphereRadius;
    // The last factor is 1.25 times the sphere's radius. Multiplying by 0.4 keeps y finite even at
    // the pole, where the tangent's angle is 81 degrees.
    state().y = std::log(std::tan(0.4 * state().y + 0.78539816339745)) * 7976169.095;
}

void StepMiller::backward()
{
    state().x = state().x / kSphereRadius + m_lambda0;
    state().y = 2.5 * std::atan(std::exp(0.8 * state().y / kSphereRadius)) - 1.9634954084936;
}

} // namespace convertor_private
