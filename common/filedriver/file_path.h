#pragma once

// The one type in which the system passes file and folder names. It is the path text itself:
// backslashes and slashes both separate, letter case is kept, and nothing here touches the disk.
// Comparisons are exact, character by character. Only the platform layer turns a path into the
// operating system's form.

#include "common/basis_export.h"

#include <string>

namespace filedriver {

class BASIS_EXPORT FilePath : public std::wstring {
public:
    FilePath() = default;
    FilePath(const FilePath&) = default;
    FilePath(FilePath&&) noexcept = default;
    FilePath(const std::wstring& text) : std::wstring(text) {}
    // A null text gives an empty path.
    FilePath(const wchar_t* text) : std::wstring(text ? text : L"") {}
    virtual ~FilePath();

    FilePath& operator=(const FilePath&) = default;
    FilePath& operator=(FilePath&&) noexcept = default;
    FilePath& operator=(const std::wstring& text);
    FilePath& operator=(const wchar_t* text);

    bool operator==(const FilePath& other) const { return compare(other) == 0; }
    bool operator==(const std::wstring& other) const { return compare(other) == 0; }
    bool operator==(const wchar_t* other) const { return compare(other ? other : L"") == 0; }
    bool operator!=(const wchar_t* other) const { return !(*this == other); }

    // True when the text holds a backslash or a slash.
    bool fileNameContainsPath() const;
    // Without trailing blanks and ending in a separator (a backslash is added when needed);
    // an empty path gives "\".
    FilePath completeDirectoryName() const;
    // Up to and including the last separator; ".\" when there is none.
    FilePath extractFilePath() const;
    // After the last separator; with withoutExtension, cut before the last "." of that name.
    FilePath extractFileName(bool withoutExtension) const;
    // After the last "." of the whole text (a "." in a folder counts when the name has none);
    // empty when there is no ".".
    FilePath extractFileExtension() const;
    // Every slash turned into a backslash.
    FilePath normaliseFilePath() const;
};

} // namespace filedriver
