/*
 * Turns WGS84 positions into the coordinate texts of a system and such texts back into positions,
 * both by way of the working values in the projector's state. A forward call checks the position,
 * loads it in radians, runs the chain and lets the formatter chosen by the last step write the
 * texts. A backward call loads numbers or texts according to the chain's output kind;
 * finishBackward then runs the chain in reverse, checks the boundary and writes thousandths of a
 * second. A recipe has to be set first, since the recalculate calls fail with empty texts while
 * there is no formatter.
 */
#include "common/convertor/coordinator.h"

#include "common/convertor/conversion_state.h"
#include "common/convertor/coordinate_formatter.h"
#include "common/convertor/rounding.h"
#include "common/convertor/step.h"
#include "common/platform/wformat.h"

#include <climits>
#include <cmath>
#include <limits>

namespace convertor {

using convertor_private::ConversionState;

Coordinator::Coordinator() = default;

Coordinator::~Coordinator() = default;

Status Coordinator::_reset()
{
    m_pFormatter.reset();
    const Status status = PlanarProjector::_reset();
    if (status == StatusNone)
        return status;
    m_pFormatter = convertor_private::CoordinateFormatter::forStep(state().pLast->name());
    // A chain whose last step has no formatter is reported as StatusNone although its steps stay
    // in place; the null formatter is what makes the text conversions fail.
    return m_pFormatter ? status : StatusNone;
}

bool Coordinator::recalculateF(double x, double y, std::wstring& first, std::wstring& second) const
{
    first.clear();
    second.clear();
    int ix = 0, iy = 0;
    if (!m_pFormatter || !convertor_private::roundToInt(x, ix) || !convertor_private::roundToInt(y, iy))
        return false;
    // INT_MAX is refused before the boundary is asked, so even a boundary that reaches it lets no
    // such position through. The rounded integers serve these checks alone: 1000.4 is tested as
    // 1000 but converted as 1000.4.
    if (ix == INT_MAX || iy == INT_MAX || !state().boundary.isPointIn(ix, iy))
        return false;
    ConversionState& s = state();
    s.x = x * convertor_private::kRadiansPerMillisecond;
    s.y = y * convertor_private::kRadiansPerMillisecond;
    runForward();
    // Local texts keep the outputs empty if the formatter writes one text and then fails.
    std::wstring a, b;
    if (!m_pFormatter->format(s, a, b))
        return false;
    first = std::move(a);
    second = std::move(b);
    return true;
}

bool Coordinator::recalculateF(double x, double y, std::wstring& text) const
{
    text.clear();
    std::wstring first, second;
    if (!recalculateF(x, y, first, second))
        return false;
    if (m_pFormatter->latitudeFirst())
        first.swap(second);
    text = second.empty() ? first : first + L", " + second;
    return true;
}

namespace {

const wchar_t* afterBlanks(const wchar_t* text)
{
    while (*text == L' ' || *text == L'\t')
        ++text;
    return text;
}

} // namespace

bool Coordinator::recalculateB(const wchar_t* first, const wchar_t* second, std::wstring& longitude,
                               std::wstring& latitude) const
{
    longitude.clear();
    latitude.clear();
    if (!m_pFormatter)
        return false;
    ConversionState& s = state();
    // A text step that cannot read the texts leaves the values as they are: make that a failure.
    s.x = s.y = std::numeric_limits<double>::quiet_NaN();
    const wchar_t* texts[2] = {first ? first : L"", second ? second : L""};
    double values[2] = {0.0, 0.0};
    switch (s.outputKind) {
    case convertor_private::KindGeographic:
    case convertor_private::KindPlanar:
        for (int i = 0; i < 2; ++i)
            if (!convertor_private::readWholeNumber(texts[i], values[i]))
                return false;
        return recalculateB(values[0], values[1], longitude, latitude);
    case convertor_private::KindText:
        // Leading blanks go before the cut, so they use up none of the kTextLength characters.
        for (int i = 0; i < 2; ++i)
            s.text[i] = std::wstring(afterBlanks(texts[i])).substr(0, ConversionState::kTextLength);
        return finishBackward(longitude, latitude);
    default:
        return false;
    }
}

bool Coordinator::recalculateB(double first, double second, std::wstring& longitude, std::wstring& latitude) const
{
    longitude.clear();
    latitude.clear();
    if (!m_pFormatter || !std::isfinite(first) || !std::isfinite(second))
        return false;
    ConversionState& s = state();
    s.x = s.y = std::numeric_limits<double>::quiet_NaN();
    switch (s.outputKind) {
    case convertor_private::KindGeographic:
        s.x = first * convertor_private::kRadiansPerMillisecond;
        s.y = second * convertor_private::kRadiansPerMillisecond;
        break;
    case convertor_private::KindPlanar:
        s.x = first;
        s.y = second;
        break;
    case convertor_private::KindText:
        // Fixed notation with ten decimals keeps an exponent out of the text: 12.5 becomes
        // 12.5000000000.
        s.text[0] = velm::platform::formatWide(L"%.10lf", first).substr(0, ConversionState::kTextLength);
        s.text[1] = velm::platform::formatWide(L"%.10lf", second).substr(0, ConversionState::kTextLength);
        break;
    default:
        return false;
    }
    return finishBackward(longitude, latitude);
}

bool Coordinator::finishBackward(std::wstring& longitude, std::wstring& latitude) const
{
    ConversionState& s = state();
    runBackward();
    int lon = 0, lat = 0;
    // The quiet NaN that the callers put into the working values fails this rounding if no step
    // replaced it, which is how an unreadable text ends as false.
    if (!convertor_private::roundToInt(s.x * convertor_private::kMillisecondsPerRadian, lon) ||
        !convertor_private::roundToInt(s.y * convertor_private::kMillisecondsPerRadian, lat))
        return false;
    if (!s.boundary.isPointIn(lon, lat)) {
        s.x = s.y = 0.0;
        return false;
    }
    std::wstring a, b;
    if (!convertor_private::millisecondTexts(lon, lat, s.textForm(), a, b))
        return false;
    longitude = std::move(a);
    latitude = std::move(b);
    return true;
}

} // namespace convertor
