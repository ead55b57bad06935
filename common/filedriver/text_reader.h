#pragma once

// Reads a text file line by line, for the text formats of the data import, and picks values out
// of a line with a small scanf-like format:
//   "%s"         a token, copied into a char buffer: takes two arguments, the buffer (char*;
//                null skips the token) and its capacity (unsigned), and copies at most
//                capacity - 2 characters
//   "%d"         an int (int*)
//   "%f", "%lf"  a float (float*) or a double (double*)
//   "%c"         the first character of a token (char*)
//   "(" and ")"  move past the next "(" or ")" of the line
// Other characters of the format match nothing and are passed over. After a conversion the format
// goes on with "(", ")", a comma, a blank, a tab or its end. Tokens are those of line_tokens.h.

#include "common/basis_export.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_path.h"

#include <cstdarg>

namespace filedriver {

class BASIS_EXPORT TextReader {
public:
    static constexpr unsigned kLineSize = 4096;

    // Opens the file for buffered reading; throws as FileDriver does.
    explicit TextReader(const FilePath& path);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    int seek(int offset, FileSeek origin) { return m_file.seek(offset, origin); }
    int tell() const { return m_file.tell(); }

    // Whether the line begins with the keyword, ignoring ASCII letter case.
    bool lineStartsWith(const char* keyword) const;
    // Skips blanks and line ends, then takes the next line (at most 4095 bytes, up to a carriage
    // return or line feed) and leaves the file at its end. False at the end of the data; with a
    // format, the result of scanLine over the new line.
    bool readLine(const char* format = nullptr, ...);
    // False when a token or a "(" or ")" the format wants is missing, or the format goes on
    // wrongly after a conversion.
    bool scanLine(const char* format, ...);
    // The current line, zero-terminated.
    const char* line() const { return m_line; }

private:
    bool scanWith(const char* format, va_list* args) const;

    FileDriver m_file;
    char m_line[kLineSize] = {};
};

} // namespace filedriver
