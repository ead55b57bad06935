#pragma once

// What the import engine reports through while it runs: the progress of each step (the Runner's
// count and position; increment answering false asks the engine to stop), one line per heading,
// warning or error, and the records it could not take as they were.

#include "common/runner.h"

#include <string>

namespace import {

class ProgressCallback : public velm::Runner {
public:
    enum Level { Plain = 1, Heading = 2, Warning = 3, Error = 4 };

    // One report line from a wide format in the system's convention (%ls a wide text, %hs a
    // narrow one). Texts from outside (file names, a source's errors) go in as arguments, never
    // as the format.
    void message(int level, const wchar_t* format, ...);

    // The record (counted from 0) has no usable position and is not imported.
    virtual void wrongCoordinates(int record) = 0;
    // No icon rule matched the record; it is imported with the default icon.
    virtual void wrongIcon(int record) = 0;
    // A text of the record was cut to fit.
    virtual void longText(int record, const char* fieldName) = 0;

protected:
    // The formatted line of message.
    virtual void report(int level, const std::wstring& text) = 0;
};

} // namespace import
