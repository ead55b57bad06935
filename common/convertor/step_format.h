#pragma once

// Format: geographic values to the state's two texts and back; the longitude goes to the first
// text, the latitude to the second. Parameter: the form (rounded half up; default 0):
//   0  thousandths of a second of arc, signed ("%d")
//   1  degrees, minutes and seconds with a tenth ("-0 30 00.0", decorated -0°30'00.0")
//   2  degrees and minutes with four decimals ("50 05.1750", decorated 50°05.1750')
//   3  degrees with six decimals ("50.086250", decorated 50.086250°)
// Texts are decorated with the degree, minute and second marks unless the text form is bare
// numbers (16). Reading back takes every digit and "." of a text (a "," counts as "."), one to
// three numbers as degrees, minutes and seconds, and a "-" anywhere as a negative value.

#include "common/convertor/step.h"

#include <string>

namespace convertor_private {

class StepFormat : public Step {
public:
    StepFormat(ConversionState& state, const std::vector<double>& values);

    int inputKind() const override { return KindGeographic; }
    int outputKind() const override { return KindText; }
    const char* name() const override { return "Format"; }
    void forward() override;
    void backward() override;

    // The text of an angle (radians) in the form; empty for another form or a value that has no
    // text.
    static std::wstring angleText(double radians, int form, bool decorated);
    // The angle (radians) that a text of the form holds; 0 without a number.
    static double readAngle(const std::wstring& text, int form);

private:
    int m_form = 0;
};

} // namespace convertor_private
