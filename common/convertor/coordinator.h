#pragma once

// A projector that also turns positions into the coordinate texts of its system and texts back
// into positions, for dialogs that show and accept coordinates. The texts' form follows the
// calculation mode (16 bare numbers, 32 short labels, 48 long labels) and the last step of the
// chain (see coordinate_formatter.h).

#include "common/basis_export.h"
#include "common/convertor/convertor_common.h"
#include "common/convertor/planar_projector.h"

#include <memory>
#include <string>

namespace convertor_private {
class CoordinateFormatter;
}

namespace convertor {

class BASIS_EXPORT Coordinator : public PlanarProjector, public ConvertorCommon {
public:
    Coordinator();
    ~Coordinator() override;

    // The WGS84 position (thousandths of a second) as the system's two coordinate texts. False,
    // with empty texts, without a chain, for the invalid position, for a position outside the
    // boundary, or when the system has no text for it.
    bool recalculateF(double x, double y, std::wstring& first, std::wstring& second) const;
    // Both texts as one: "first, second" (latitude first for angle texts), or the first alone when
    // the other is empty.
    bool recalculateF(double x, double y, std::wstring& text) const;
    // Two coordinate texts of the system (numbers, or the texts of a text step) back to the WGS84
    // position as two texts of thousandths of a second in the mode's form ("%d", "lon=%d", ...).
    // False, with empty texts, when the texts cannot be read or the position lies outside the
    // boundary.
    bool recalculateB(const wchar_t* first, const wchar_t* second, std::wstring& longitude,
                      std::wstring& latitude) const;
    // The same from two numbers of the system (thousandths of a second for a geographic one).
    bool recalculateB(double first, double second, std::wstring& longitude, std::wstring& latitude) const;

protected:
    Status _reset() override;

private:
    // Runs the chain backward from the working values and writes the position's texts.
    bool finishBackward(std::wstring& longitude, std::wstring& latitude) const;

    std::unique_ptr<convertor_private::CoordinateFormatter> m_pFormatter;
};

} // namespace convertor
