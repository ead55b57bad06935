#pragma once

// The log file behind the global g_log. Each line:
//   <level> <yyyy>/<mm>/<dd> <hh>:<mm>:<ss> <message>\n
// written as UTF-8 and flushed at once. The message is formatted with the Windows conventions
// (common/platform/wformat.h), cut at 1024 characters and then marked with "...".
// Until initFile names a file the log writes to the standard error stream.

#include "common/basis_export.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace velm {

class BASIS_EXPORT LogFile {
public:
    static constexpr std::size_t kMaxMessage = 1024;

    LogFile();
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Closes the current file (unless it is the standard error stream) and opens the named one,
    // discarding its content. A null name leaves the log without a file; false then, and when
    // the file cannot be opened.
    bool initFile(const wchar_t* fileName);

    bool dump(const wchar_t* format, ...);
    // With showBox, the message is also shown with Yes and No; Yes ends the process (exit code 1).
    bool error(bool showBox, const wchar_t* format, ...);
    bool warning(bool showBox, const wchar_t* format, ...);
    bool info(bool showBox, const wchar_t* format, ...);
    bool debug(bool showBox, const wchar_t* format, ...);

    // The text of one message as the log writes it: formatted, cut and marked, with a line end.
    static std::wstring messageText(const wchar_t* format, va_list args);

private:
    bool write(const wchar_t* level, const wchar_t* format, va_list args);

    std::FILE* m_file;
};

} // namespace velm

BASIS_EXPORT extern velm::LogFile g_log;
