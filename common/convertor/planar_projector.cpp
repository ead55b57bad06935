/*
 * Builds a chain of steps from a recipe text and runs points, point arrays and rectangle edges
 * through it in either direction. A change of recipe or mode goes through _reset, which frees the
 * old chain, makes a step at each opening bracket and derives the status from the kinds at both
 * ends. A conversion loads the shared working values x and y, lets the steps change them in place
 * and rounds the result back into the point. Positions are thousandths of a second in the points
 * but radians in the working values; planar values are taken as they are.
 */
#include "common/convertor/planar_projector.h"

#include "common/convertor/conversion_state.h"
#include "common/convertor/rounding.h"
#include "common/convertor/step.h"

#include <cstring>

namespace convertor {

using convertor_private::ConversionState;
using convertor_private::Step;

namespace {

// Points of each edge of a rectangle that the envelopes convert.
constexpr int kEnvelopeSteps = 32;

// The point is written only when both values fit, so a failure never leaves it half converted.
bool rounded(double x, double y, double factor, TmPoint<int>& point)
{
    int px = 0, py = 0;
    if (!convertor_private::roundToInt(x * factor, px) || !convertor_private::roundToInt(y * factor, py))
        return false;
    point = TmPoint<int>(px, py);
    return true;
}

// One point through the chain's forward steps into the state, rounded; the invalid point when
// it leaves the integers. Inline: a view projects every point it loads through it.
inline bool forwardPoint(ConversionState& s, TmPoint<int>& point)
{
    s.x = point.x * convertor_private::kRadiansPerMillisecond;
    s.y = point.y * convertor_private::kRadiansPerMillisecond;
    for (Step* step = s.pFirst; step; step = step->next())
        step->forward();
    if (rounded(s.x, s.y, 1.0, point))
        return true;
    point = TmPoint<int>::invalid();
    return false;
}

} // namespace

PlanarProjector::PlanarProjector() : m_pState(std::make_unique<ConversionState>()) {}

PlanarProjector::~PlanarProjector() { freeChain(); }

// Clears both ends and the kinds along with the steps: the run loops then have nothing to do, and
// the conversions recognise the missing chain by the null first step.
void PlanarProjector::freeChain()
{
    delete m_pState->pFirst;
    m_pState->pFirst = nullptr;
    m_pState->pLast = nullptr;
    m_pState->inputKind = 0;
    m_pState->outputKind = 0;
}

Status PlanarProjector::_reset()
{
    freeChain();
    ConversionState& s = *m_pState;
    // Each opening bracket starts a step and makeStep gets the text from there on, so "[A][B]"
    // gives two steps in that order. The search resumes one character after the bracket, or it
    // would find the same one again.
    for (const char* open = std::strchr(m_recipe.c_str(), '['); open; open = std::strchr(open + 1, '[')) {
        Step* step = convertor_private::makeStep(s, open);
        if (!step) {
            // A recipe with a step that cannot be made is not acted upon at all.
            freeChain();
            return StatusNone;
        }
        if (s.pLast)
            s.pLast->link(step);
        else
            s.pFirst = step;
        s.pLast = step;
    }
    if (!s.pFirst)
        return StatusNone;
    s.inputKind = s.pFirst->inputKind();
    s.outputKind = s.pLast->outputKind();
    return s.inputKind == convertor_private::KindGeographic && s.outputKind == convertor_private::KindPlanar
               ? StatusProjection
               : StatusChain;
}

void PlanarProjector::setCalculateRecipe(const char* recipe)
{
    const char* text = recipe ? recipe : "";
    if (m_recipe == text)
        return;
    // The recipe is stored before the rebuild because _reset reads it from the member. The call is
    // virtual, so a derived class renews what it keeps about the chain as well.
    m_recipe = text;
    m_status = _reset();
}

void PlanarProjector::setCalculateMode(CalculateMode mask, CalculateModeValue value)
{
    if ((m_pState->mode & mask) == value)
        return;
    // Bits outside the mask survive and value bits outside it are dropped. With mode 17, mask 48
    // and value 32, the masked 16 differs from 32 and the new mode is 1 | 32 = 33.
    m_pState->mode = (m_pState->mode & ~static_cast<unsigned>(mask)) | (static_cast<unsigned>(value) & mask);
    m_status = _reset();
}

unsigned PlanarProjector::calculateMode() const { return m_pState->mode; }

void PlanarProjector::setBoundary(const TmRect<int>& boundary) { m_pState->boundary = boundary; }

const TmRect<int>& PlanarProjector::boundary() const { return m_pState->boundary.rect(); }

void PlanarProjector::runForward() const
{
    for (Step* step = m_pState->pFirst; step; step = step->next())
        step->forward();
}

void PlanarProjector::runBackward() const
{
    for (Step* step = m_pState->pLast; step; step = step->previous())
        step->backward();
}

bool PlanarProjector::projectedF(TmPoint<int>& point) const
{
    ConversionState& s = *m_pState;
    // Without a chain the point stays as it is and counts as converted.
    return !s.pFirst || forwardPoint(s, point);
}

bool PlanarProjector::projectedB(TmPoint<int>& point) const
{
    ConversionState& s = *m_pState;
    if (!s.pFirst)
        return true;
    s.x = point.x;
    s.y = point.y;
    runBackward();
    if (rounded(s.x, s.y, convertor_private::kMillisecondsPerRadian, point))
        return true;
    point = TmPoint<int>::invalid();
    return false;
}

void PlanarProjector::projectF(TmPoint<int>& point) { projectedF(point); }

void PlanarProjector::projectB(TmPoint<int>& point) { projectedB(point); }

void PlanarProjector::projectF(geometry::PointArray& points, DataMeaning)
{
    // A lone Null step gives every point back as it was (milliseconds to radians and back,
    // rounded): the find subsystem's polygon searches project whole entities through it.
    ConversionState& s = *m_pState;
    if (!s.pFirst || (s.pFirst == s.pLast && std::strcmp(s.pFirst->name(), "Null") == 0))
        return;
    TmPoint<int>* p = points.data();
    for (int i = 0, n = points.count(); i < n; ++i)
        forwardPoint(s, p[i]);
}

void PlanarProjector::projectB(geometry::PointArray& points, DataMeaning)
{
    TmPoint<int>* p = points.data();
    for (int i = 0, n = points.count(); i < n; ++i)
        projectedB(p[i]);
}

// Converts points along all four edges and not just the corners, because a straight edge may
// become a curve that bulges beyond the converted corners. Points that do not convert are left out
// of the border.
TmRect<int> PlanarProjector::envelope(const TmRect<int>& rect, bool forward) const
{
    if (rect.x0 > rect.x1 || rect.y0 > rect.y1)
        return TmRect<int>();
    geometry::Border border;
    const auto take = [&](double x, double y) {
        int ix = 0, iy = 0;
        // The samples lie between integer corners, so the rounding cannot leave the integers.
        convertor_private::roundToInt(x, ix);
        convertor_private::roundToInt(y, iy);
        TmPoint<int> point(ix, iy);
        // These helpers are not virtual: the envelope stays in the chain's coordinates even when a
        // derived class overrides projectF and projectB.
        if (forward ? projectedF(point) : projectedB(point))
            border.enlarge(point);
    };
    // Subtracting as doubles avoids the integer overflow that a very wide rectangle would cause.
    const double width = static_cast<double>(rect.x1) - rect.x0;
    const double height = static_cast<double>(rect.y1) - rect.y0;
    // Both ends are included, which gives 33 samples an edge: a width of 320 is sampled at 0, 10,
    // 20 and so on up to 320.
    for (int i = 0; i <= kEnvelopeSteps; ++i) {
        const double f = static_cast<double>(i) / kEnvelopeSteps;
        take(rect.x0 + f * width, rect.y0);
        take(rect.x0 + f * width, rect.y1);
        take(rect.x0, rect.y0 + f * height);
        take(rect.x1, rect.y0 + f * height);
    }
    return border.rect();
}

TmRect<int> PlanarProjector::envelopeBorderF(const TmRect<int>& rect) const { return envelope(rect, true); }

TmRect<int> PlanarProjector::envelopeBorderB(const TmRect<int>& rect) const { return envelope(rect, false); }

} // namespace convertor
