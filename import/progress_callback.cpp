/*
 * Formats a printf-style wide message into one finished line and hands it, with its level, to the
 * report override.
 */
#include "import/progress_callback.h"

#include "common/platform/wformat.h"

#include <cstdarg>

namespace import {

void ProgressCallback::message(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring text = velm::platform::vformatWide(format, args);
    va_end(args);
    report(level, text);
}

} // namespace import
