#pragma once

// Rounding of converted values into map integers: floor(value + 0.5), and whether it fits.

namespace convertor_private {

inline bool roundToInt(double value, int& result)
{
    const double shifted = value + 0.5;
    if (!(shifted >= -2147483648.0 && shifted < 2147483648.0))
        return false; // out of range, or not a number
    int truncated = static_cast<int>(shifted);
    if (truncated > shifted)
        --truncated;
    result = truncated;
    return true;
}

} // namespace convertor_private
