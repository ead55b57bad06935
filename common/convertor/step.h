#pragma once

// One conversion step of a projector's chain. A recipe such as
//   [Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)][TMercator(...)][OSGrid()]
// holds one bracketed step after another: a name (matched by its leading letters without regard
// to case, blanks allowed after the "[") and its arguments between "(" and ")", separated by
// commas, as decimal numbers in the C locale. A step takes its arguments only when their number is
// its parameter count, and its defaults otherwise.
//
// Steps convert the state's working values in place: forward toward the target system, backward
// toward WGS84. Geographic values are radians (x the longitude, y the latitude).

#include "common/basis_export.h"
#include "common/convertor/conversion_state.h"
#include "common/convertor/convertor_types.h"

#include <vector>

namespace convertor_private {

class BASIS_EXPORT Step {
public:
    explicit Step(ConversionState& state) : m_pState(&state) {}
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    // Frees the steps after this one too, so that freeing the first frees the chain.
    virtual ~Step();

    virtual int inputKind() const = 0;
    virtual int outputKind() const = 0;
    virtual const char* name() const = 0;
    virtual void forward() = 0;
    virtual void backward() = 0;

    Step* next() const { return m_pNext; }
    Step* previous() const { return m_pPrevious; }
    // Appends the step behind this one.
    void link(Step* next)
    {
        m_pNext = next;
        next->m_pPrevious = this;
    }

protected:
    ConversionState& state() const { return *m_pState; }

private:
    Step* m_pNext = nullptr;
    Step* m_pPrevious = nullptr;
    ConversionState* m_pState;
};

// The step that the text (starting at a "[") names, bound to the state; null when the text names
// no step or has no "(" after the name.
Step* makeStep(ConversionState& state, const char* text);

// Reads a decimal number in the C locale after optional blanks and a sign; on success the text
// moves behind it.
bool readNumber(const char*& text, double& value);
// The same for a whole wide text: false unless it holds one number and blanks only.
bool readWholeNumber(const wchar_t* text, double& value);

} // namespace convertor_private
