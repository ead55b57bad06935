/*
 * Turns recipe text into conversion steps and reads the decimal numbers in it. makeStep matches
 * the name after the bracket against a table, collects the arguments and calls the table's
 * factory, which binds the new step to the caller's conversion state. Each call builds one step
 * that the caller owns and links itself; deleting a step also frees those linked behind it.
 */
#include "common/convertor/step.h"

#include "common/convertor/step_albers.h"
#include "common/convertor/step_delta.h"
#include "common/convertor/step_flatten.h"
#include "common/convertor/step_format.h"
#include "common/convertor/step_jtsk.h"
#include "common/convertor/step_jtskd.h"
#include "common/convertor/step_linear.h"
#include "common/convertor/step_miller.h"
#include "common/convertor/step_null.h"
#include "common/convertor/step_osgrid.h"
#include "common/convertor/step_tmercator.h"

#include <charconv>
#include <cstring>
#include <string>

namespace convertor_private {

Step::~Step()
{
    // Iteratively, so that a chain of any length frees without deep recursion.
    Step* step = m_pNext;
    while (step) {
        Step* following = step->m_pNext;
        // Detached before it is deleted, the step finds no follower in its own destructor, so the
        // nesting stays one level deep.
        step->m_pNext = nullptr;
        delete step;
        step = following;
    }
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Gives each step type the same function signature, so that a table entry can hold its
// construction as a plain pointer.
template <typename StepType> Step* create(ConversionState& state, const std::vector<double>& values)
{
    return new StepType(state, values);
}

struct StepName {
    const char* name;
    Step* (*make)(ConversionState&, const std::vector<double>&);
};

// In the order of matching: "JTSKD" before "JTSK", since a name is matched by its leading letters.
const StepName kSteps[] = {
    {"Albers", create<StepAlbers>},   {"Delta", create<StepDelta>},   {"Flatten", create<StepFlatten>},
    {"Format", create<StepFormat>},   {"JTSKD", create<StepJTSKD>},   {"JTSK", create<StepJTSK>},
    {"Linear", create<StepLinear>},   {"Miller", create<StepMiller>}, {"Null", create<StepNull>},
    {"OSGrid", create<StepOSGrid>},   {"TMercator", create<StepTMercator>},
};

// Ignores ASCII case. A text that ends early differs at its terminating zero, so nothing behind it
// is read. Further letters after the name do not prevent a match.
bool startsWithName(const char* text, const char* name)
{
    for (; *name; ++name, ++text) {
        const char c = *text >= 'a' && *text <= 'z' ? static_cast<char>(*text - 'a' + 'A') : *text;
        const char n = *name >= 'a' && *name <= 'z' ? static_cast<char>(*name - 'a' + 'A') : *name;
        if (c != n)
            return false;
    }
    return true;
}

// The values up to the first ")": each "," or ")" ends one; the end of the text ends the reading.
std::vector<double> readArguments(const char* text)
{
    std::vector<double> values;
    for (;;) {
        const char* end = text + std::strcspn(text, ",)");
        if (!*end)
            return values;
        const std::string field(text, end);
        const char* cursor = field.c_str();
        double value = 0.0;
        // A field without a number still counts, as 0: "(1,,3)" gives 1, 0, 3, and "()" gives a
        // single 0, not an empty list.
        values.push_back(readNumber(cursor, value) ? value : 0.0);
        if (*end == ')')
            return values;
        text = end + 1;
    }
}

} // namespace

Step* makeStep(ConversionState& state, const char* text)
{
    if (!text || *text != '[')
        return nullptr;
    ++text;
    while (isBlank(*text))
        ++text;
    for (const StepName& candidate : kSteps) {
        if (!startsWithName(text, candidate.name))
            continue;
        const char* open = std::strchr(text + std::strlen(candidate.name), '(');
        if (!open)
            return nullptr;
        return candidate.make(state, readArguments(open + 1));
    }
    return nullptr;
}

bool readNumber(const char*& text, double& value)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // from_chars refuses a plus but accepts a minus, so the sign is taken by hand; without this
    // check "+-5" would pass as -5.
    if (*p == '+' || *p == '-')
        return false;
    double read = 0.0;
    const std::from_chars_result result = std::from_chars(p, p + std::strlen(p), read);
    // On failure, also for a number beyond the range of double, both text and value are left as
    // they were.
    if (result.ec != std::errc())
        return false;
    value = negative ? -read : read;
    text = result.ptr;
    return true;
}

bool readWholeNumber(const wchar_t* text, double& value)
{
    if (!text)
        return false;
    std::string narrow;
    for (; *text; ++text) {
        if (*text > 127)
            return false;
        narrow.push_back(static_cast<char>(*text));
    }
    const char* cursor = narrow.c_str();
    if (!readNumber(cursor, value))
        return false;
    while (isBlank(*cursor))
        ++cursor;
    // Anything left over fails the text after value has been written: "12 x" returns false with
    // value already 12.
    return *cursor == '\0';
}

} // namespace convertor_private
