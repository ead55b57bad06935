/*
 * Applies a 2x2 matrix and a shift to the shared point, and undoes them with the determinant that
 * the constructor stored.
 */
#include "common/convertor/step_linear.h"

namespace convertor_private {

StepLinear::StepLinear(ConversionState& state, const std::vector<double>& values) : Step(state)
{
    if (values.size() != 6)
        return;
    const double determinant = values[0] * values[3] - values[1] * values[2];
    // Returning here leaves m_identity true, so backward() does not divide by zero.
    if (determinant == 0.0)
        return;
    m_m11 = values[0];
    m_m21 = values[1];
    m_m12 = values[2];
    m_m22 = values[3];
    m_tx = values[4];
    m_ty = values[5];
    m_determinant = determinant;
    m_identity = false;
}

void StepLinear::forward()
{
    if (m_identity)
        return;
    const double x = state().x, y = state().y;
    state().x = m_m11 * x + m_m12 * y + m_tx;
    state().y = m_m21 * x + m_m22 * y + m_ty;
}

void StepLinear::backward()
{
    if (m_identity)
        return;
    // Both inputs are copied because x is overwritten before y is computed. With the values 2, 0,
    // 0, 4, 10, 20 the point (1, 1) maps to (12, 24), and here x = (4 * 12 - 10 * 4) / 8 = 1.
    const double x = state().x, y = state().y;
    state().x = (m_m22 * x - m_m12 * y + m_m12 * m_ty - m_tx * m_m22) / m_determinant;
    state().y = (-m_m21 * x + m_m11 * y + m_tx * m_m21 - m_m11 * m_ty) / m_determinant;
}

} // namespace convertor_private
