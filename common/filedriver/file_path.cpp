/*
 * Cuts and joins path texts purely by their characters, taking both kinds of slash as separators.
 * Each extracting method returns a new path and leaves its own object as it was.
 */
#include "common/filedriver/file_path.h"

#include <algorithm>

namespace filedriver {

namespace {

constexpr const wchar_t* kSeparators = L"\\/";

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

} // namespace

FilePath::~FilePath() = default;

FilePath& FilePath::operator=(const std::wstring& text)
{
    std::wstring::operator=(text);
    return *this;
}

FilePath& FilePath::operator=(const wchar_t* text)
{
    std::wstring::operator=(text ? text : L"");
    return *this;
}

bool FilePath::fileNameContainsPath() const { return find_first_of(kSeparators) != npos; }

FilePath FilePath::completeDirectoryName() const
{
    std::wstring result = *this;
    while (!result.empty() && result.back() == L' ')
        result.pop_back();
    if (result.empty() || !isSeparator(result.back()))
        result.push_back(L'\\');
    return result;
}

FilePath FilePath::extractFilePath() const
{
    const size_type last = find_last_of(kSeparators);
    // The separator stays on, so applying this to its own result changes nothing.
    return last == npos ? FilePath(L".\\") : FilePath(substr(0, last + 1));
}

FilePath FilePath::extractFileName(bool withoutExtension) const
{
    const size_type last = find_last_of(kSeparators);
    std::wstring name = last == npos ? std::wstring(*this) : substr(last + 1);
    if (withoutExtension) {
        // A name whose only dot comes first is cut to nothing: ".ini" gives an empty text.
        if (const size_type dot = name.rfind(L'.'); dot != npos)
            name.erase(dot);
    }
    return name;
}

FilePath FilePath::extractFileExtension() const
{
    const size_type dot = rfind(L'.');
    return dot == npos ? FilePath() : FilePath(substr(dot + 1));
}

FilePath FilePath::normaliseFilePath() const
{
    std::wstring result = *this;
    std::replace(result.begin(), result.end(), L'/', L'\\');
    return result;
}

} // namespace filedriver
