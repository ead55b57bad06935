/*
 * Rescales both coordinates by one constant without rounding, so one degree, 0.0174533 radians,
 * becomes 3600000.
 */
#include "common/convertor/step_null.h"

namespace convertor_private {

namespace {
constexpr double kUnit = 4.84813681109536e-9;
}

void StepNull::forward()
{
    state().x /= kUnit;
    state().y /= kUnit;
}

void StepNull::backward()
{
    state().x *= kUnit;
    state().y *= kUnit;
}

} // namespace convertor_private
