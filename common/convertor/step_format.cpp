/*
 * Writes the state's longitude and latitude as two texts and parses such texts back into radians.
 * Both directions use the form fixed at construction. Writing rounds to a whole count of the
 * form's smallest unit before splitting it (form 3 leaves rounding to the formatter), while
 * reading reduces a text to digits and blanks and adds up its parts.
 */
#include "common/convertor/step_format.h"

#include "common/platform/wformat.h"

#include <cmath>
#include <cstdint>

namespace convertor_private {

namespace {

constexpr double kSecondsPerRadian = 206264.80624709636;
constexpr double kMinutesPerRadian = 3437.746770784939;
constexpr double kDegreesPerRadian = 57.29577951308232;

// floor(value + 0.5) when it fits 64 bits comfortably.
bool roundHalfUp(double value, std::int64_t& result)
{
    const double rounded = std::floor(value + 0.5);
    // The negated comparison also refuses NaN. Below this limit a double still holds each whole
    // number exactly.
    if (!(std::fabs(rounded) < 9.0e15))
        return false;
    result = static_cast<std::int64_t>(rounded);
    return true;
}

} // namespace

StepFormat::StepFormat(ConversionState& state, const std::vector<double>& values) : Step(state)
{
    std::int64_t form = 0;
    // A value outside int keeps form 0, but an unknown form such as 7 is stored: forward then
    // gives empty texts.
    if (values.size() == 1 && roundHalfUp(values[0], form) && form >= INT32_MIN && form <= INT32_MAX)
        m_form = static_cast<int>(form);
}

std::wstring StepFormat::angleText(double radians, int form, bool decorated)
{
    using velm::platform::formatWide;
    const wchar_t* sign = radians < 0.0 ? L"-" : L"";
    const double magnitude = std::fabs(radians);
    std::int64_t units = 0;
    switch (form) {
    case 0:
        // The sign stays in the number here, and the count must fit an int: 180 degrees is
        // 648000000.
        if (!roundHalfUp(radians * kMillisecondsPerRadian, units) || units < INT32_MIN || units > INT32_MAX)
            return {};
        return formatWide(L"%d", static_cast<int>(units));
    case 1: {
        // Split whole tenths of a second, so that rounding never shows 60 seconds.
        if (!roundHalfUp(magnitude * kSecondsPerRadian * 10.0, units) || units / 36000 > INT32_MAX)
            return {};
        const int degrees = static_cast<int>(units / 36000);
        const int minutes = static_cast<int>(units % 36000 / 600);
        const double seconds = static_cast<double>(units % 600) / 10.0;
        return decorated ? formatWide(L"%ls%d\u00B0%02d'%04.1lf\"", sign, degrees, minutes, seconds)
                         : formatWide(L"%ls%d %02d %04.1lf", sign, degrees, minutes, seconds);
    }
    case 2: {
        if (!roundHalfUp(magnitude * kMinutesPerRadian * 10000.0, units) || units / 600000 > INT32_MAX)
            return {};
        // Units are ten-thousandths of a minute: 50.08625 degrees give 30051750, that is 50
        // degrees and a rest of 51750, or 5.1750 minutes.
        const int degrees = static_cast<int>(units / 600000);
        const double minutes = static_cast<double>(units % 600000) / 10000.0;
        return decorated ? formatWide(L"%ls%d\u00B0%07.4lf'", sign, degrees, minutes)
                         : formatWide(L"%ls%d %07.4lf", sign, degrees, minutes);
    }
    case 3:
        // No whole count is made in this form, so infinity and NaN have to be refused separately.
        if (!std::isfinite(magnitude))
            return {};
        return decorated ? formatWide(L"%ls%.6lf\u00B0", sign, magnitude * kDegreesPerRadian)
                         : formatWide(L"%ls%.6lf", sign, magnitude * kDegreesPerRadian);
    default:
        return {};
    }
}

double StepFormat::readAngle(const std::wstring& text, int form)
{
    std::string digits;
    bool negative = false;
    for (std::size_t i = 0; i < text.size() && i < ConversionState::kTextLength; ++i) {
        const wchar_t c = text[i];
        if (c == L'-')
            negative = true;
        // Marks become blanks that separate the numbers. The minus is kept apart, since on zero
        // degrees it would vanish in the sum: "-0 30 00.0" adds up to 0.5 and is negated at the
        // end.
        digits.push_back(c == L',' ? '.' : (c >= L'0' && c <= L'9') || c == L'.' ? static_cast<char>(c) : ' ');
    }
    const char* cursor = digits.c_str();
    double value = 0.0;
    if (form == 0) {
        double milliseconds = 0.0;
        if (readNumber(cursor, milliseconds))
            value = milliseconds * kRadiansPerMillisecond;
    } else {
        double part = 0.0, degrees = 0.0;
        for (const double divisor : {1.0, 60.0, 3600.0}) {
            // The first missing part ends the reading, so "50.5" alone counts as degrees.
            if (!readNumber(cursor, part))
                break;
            degrees += part / divisor;
        }
        value = degrees * kRadiansPerDegree;
    }
    return negative ? -value : value;
}

void StepFormat::forward()
{
    const bool decorated = state().textForm() != 16;
    state().text[0] = angleText(state().x, m_form, decorated);
    state().text[1] = angleText(state().y, m_form, decorated);
}

void StepFormat::backward()
{
    // An unknown form leaves the working values untouched.
    if (m_form < 0 || m_form > 3)
        return;
    state().x = readAngle(state().text[0], m_form);
    state().y = readAngle(state().text[1], m_form);
}

} // namespace convertor_private
