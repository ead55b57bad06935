/*
 * Keeps one line of a file in m_line and picks values out of it. Since readLine copies the line,
 * it can be tested with lineStartsWith and then scanned several times with different formats. Both
 * variadic methods pass their arguments to scanWith, which walks the format and the line side by
 * side and leaves each conversion to convert. Values stored before a scan fails stay stored.
 */
#include "common/filedriver/text_reader.h"

#include "common/filedriver/line_tokens.h"

#include <cstring>

namespace filedriver {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlankOrLineEnd(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads one conversion at format[0] from the line; the position after it or null.
const char* convert(const char*& format, const char* position, va_list* args)
{
    // The l only matters before f; "%ld" still stores an int. On return format stands at the
    // conversion letter, which scanWith steps over.
    const bool wide = *format == 'l';
    if (wide)
        ++format;
    switch (*format) {
    case 'c':
        return nextChar(position, va_arg(*args, char*));
    case 'd':
        return nextInt(position, va_arg(*args, int*));
    case 'f':
        return wide ? nextDouble(position, va_arg(*args, double*)) : nextFloat(position, va_arg(*args, float*));
    case 's': {
        char* out = va_arg(*args, char*);
        const unsigned capacity = va_arg(*args, unsigned);
        // The capacity argument is taken even for a null buffer, so that the arguments after it
        // stay in step. Its value is then replaced, because nextToken refuses a capacity below 2.
        return nextToken(position, out, out ? capacity : TextReader::kLineSize);
    }
    default:
        return nullptr;
    }
}

} // namespace

TextReader::TextReader(const FilePath& path) : m_file(path, fmReadBuffered) {}

TextReader::~TextReader() = default;

bool TextReader::lineStartsWith(const char* keyword) const
{
    if (!keyword)
        return false;
    // A line shorter than the keyword does not match; an empty keyword matches any line.
    for (const char* line = m_line; *keyword; ++line, ++keyword) {
        if (*line == '\0' || asciiLower(*line) != asciiLower(*keyword))
            return false;
    }
    return true;
}

bool TextReader::readLine(const char* format, ...)
{
    unsigned char first;
    do {
        first = m_file.readUbyte();
    } while (isBlankOrLineEnd(first));
    m_line[0] = static_cast<char>(first);
    m_line[1] = '\0';
    // A zero byte where a line should start counts as the end of the data.
    if (first == 0)
        return false;
    // The line end stays in the file, for the next call to skip.
    std::size_t length = 1;
    // Inside a line the end is found by position, so a zero byte there does not stop the loop. Of
    // a line longer than 4095 bytes, the rest is taken by the next call.
    const int end = m_file.length();
    while (length < kLineSize - 1 && m_file.tell() < end) {
        const char c = static_cast<char>(m_file.readUbyte());
        if (c == '\r' || c == '\n') {
            m_file.seek(-1, fsCurrent);
            break;
        }
        m_line[length++] = c;
    }
    m_line[length] = '\0';
    if (!format)
        return true;
    va_list args;
    va_start(args, format);
    const bool scanned = scanWith(format, &args);
    va_end(args);
    return scanned;
}

bool TextReader::scanLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool scanned = scanWith(format, &args);
    va_end(args);
    return scanned;
}

bool TextReader::scanWith(const char* format, va_list* args) const
{
    if (!format)
        return false;
    const char* position = m_line;
    while (*format) {
        if (*format == '(' || *format == ')') {
            // Everything up to the parenthesis is passed over. For the line "ITEM(5)" the format
            // "%s(%d)" takes "ITEM", moves behind "(", reads 5 and moves behind ")".
            position = std::strchr(position, *format);
            if (!position)
                return false;
            ++position;
            ++format;
            continue;
        }
        if (*format++ != '%')
            continue;
        position = convert(format, position, args);
        if (!position || *format == '\0')
            return false;
        ++format;
        // Only the character directly after a conversion is checked, so "%dx" fails even when the
        // number was read and stored.
        if (*format != '\0' && !std::strchr("(), \t", *format))
            return false;
    }
    return true;
}

} // namespace filedriver
