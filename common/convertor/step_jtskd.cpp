/*
 * Shifts the coordinates to offsets from a fixed point, then evaluates one cubic in both offsets
 * for each output, with separate coefficients for the two directions, so a change to one is not
 * carried into the other.
 */
#include "common/convertor/step_jtskd.h"

namespace convertor_private {

void StepJTSKD::forward()
{
    const double a = state().y - 0.872664625997165; // 50 degrees
    const double b = state().x - 0.261799387799149; // 15 degrees
    const double a2 = a * a, b2 = b * b, ab = a * b;
    // Both inputs are already held in a and b, so overwriting x cannot disturb the formula for y.
    // At 50 degrees north, 15 degrees east only the constants remain: x = -703011.81, y =
    // -1058147.18.
    state().x = 819970.8298 * a - 703011.80672981 + 4073368.426 * b - 148.6196396 * a2 - 4823419.229 * ab +
                204078.0803 * b2 - 328411.3526 * a2 * a - 278819.6382 * a2 * b + 309705.6767 * a * b2 -
                363194.2184 * b2 * b;
    state().y = 6319441.502 * a - 1058147.1808238 - 528525.6088 * b + 43839.44368 * a2 + 633221.3806 * ab +
                1554573.839 * b2 + 858571.2462 * a2 * a + 819191.8307 * a2 * b - 1676082.124 * a * b2 -
                67979.26987 * b2 * b;
}

void StepJTSKD::backward()
{
    // Undoes the negation and takes off round values near forward()'s constants; the point above
    // gives a = 147.18 and b = 11.81.
    const double a = -state().y - 1058000.0;
    const double b = -state().x - 703000.0;
    const double a2 = a * a, b2 = b * b, ab = a * b;
    state().x = 0.26179760853571 + 3.132696173e-8 * a - 2.414381916e-7 * b - 5.749563645e-15 * a2 +
                4.373811964e-14 * ab + 5.744129536e-15 * b2 + 7.971896239e-22 * a2 * a - 8.454338658e-21 * a2 * b -
                2.063959363e-21 * a * b2 + 2.864273404e-21 * b2 * b;
    state().y = 0.872687753930915 - 1.556210453e-7 * a - 2.019201752e-8 * b - 4.012076054e-16 * a2 +
                3.642810247e-15 * ab - 1.434624822e-14 * b2 + 3.825543299e-22 * a2 * a + 9.259923216e-23 * a2 * b +
                3.072013433e-21 * a * b2 + 1.094431153e-22 * b2 * b;
}

} // namespace convertor_private
