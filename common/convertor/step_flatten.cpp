/*
 * Scales radians to metres and back, with the longitude factor fixed at construction.
 */
#include "common/convertor/step_flatten.h"

#include "common/convertor/sphere.h"

#include <algorithm>
#include <cmath>

namespace convertor_private {

StepFlatten::StepFlatten(ConversionState& state, const std::vector<double>& values) : Step(state)
{
    const double latitude = values.size() == 1 ? values[0] * kRadiansPerDegree : 0.0;
    // The floor keeps backward from dividing by zero when the standard latitude is a pole.
    m_k = std::max(kSphereRadius * std::cos(latitude), 0.001);
}

void StepFlatten::forward()
{
    state().x *= m_k;
    state().y *= kSphereRadius;
}

void StepFlatten::backward()
{
    state().x /= m_k;
    state().y /= kSphereRadius;
}

} // namespace convertor_private
