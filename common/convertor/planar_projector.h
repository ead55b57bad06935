#pragma once

// Converts map positions (WGS84 longitude x and latitude y in thousandths of a second of arc) into
// the coordinates of another system and back, by running the chain of steps that a recipe text
// describes (see step.h): forward from the first step to the last, backward from the last to the
// first. Results are rounded half up into integers; a result that has no integer (out of range,
// or not a number) makes the point the invalid point.
//
// The status says what the chain is: none (no recipe, or a recipe with a step that cannot be
// made), a chain, or a projection (geographic in, planar out), which is what map display needs.
// Without a chain, conversions change nothing.
//
// A projector is used by one thread at a time: even its const operations work in its state.

#include "common/basis_export.h"
#include "common/convertor/convertor_types.h"
#include "common/data_meaning.h"
#include "common/geometry/point_array.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <memory>
#include <string>

namespace convertor_private {
struct ConversionState;
}

namespace convertor {

class BASIS_EXPORT PlanarProjector {
public:
    PlanarProjector();
    PlanarProjector(const PlanarProjector&) = delete;
    PlanarProjector& operator=(const PlanarProjector&) = delete;
    virtual ~PlanarProjector();

    // Every point of the array; the meaning does not change the result.
    virtual void projectF(geometry::PointArray& points, DataMeaning meaning);
    virtual void projectF(TmPoint<int>& point);
    virtual void projectB(geometry::PointArray& points, DataMeaning meaning);
    virtual void projectB(TmPoint<int>& point);

    // A text that differs from the current recipe replaces it and rebuilds the chain; an equal
    // text changes nothing. Null counts as the empty recipe.
    void setCalculateRecipe(const char* recipe);
    const std::string& calculateRecipe() const { return m_recipe; }
    // Replaces the mode bits under the mask by the value and rebuilds the chain, unless they
    // already hold it.
    void setCalculateMode(CalculateMode mask, CalculateModeValue value);
    unsigned calculateMode() const;
    Status status() const { return m_status; }

    // Positions that text conversions produce are accepted within it (thousandths of a second).
    void setBoundary(const TmRect<int>& boundary);
    const TmRect<int>& boundary() const;

    // The rectangle that encloses the rectangle's edges converted forward, or backward; the empty
    // rectangle for an empty one or when no point of the edges converts.
    TmRect<int> envelopeBorderF(const TmRect<int>& rect) const;
    TmRect<int> envelopeBorderB(const TmRect<int>& rect) const;

protected:
    // Rebuilds the chain from the recipe and gives the new status.
    virtual Status _reset();

    convertor_private::ConversionState& state() const { return *m_pState; }
    // Runs the chain over the working values.
    void runForward() const;
    void runBackward() const;

private:
    void freeChain();
    bool projectedF(TmPoint<int>& point) const;
    bool projectedB(TmPoint<int>& point) const;
    TmRect<int> envelope(const TmRect<int>& rect, bool forward) const;

    std::string m_recipe;
    std::unique_ptr<convertor_private::ConversionState> m_pState;
    Status m_status = StatusNone;
};

} // namespace convertor
