#pragma once

// Turns a Huffman code book written as XML (symbols grouped by code length, longest codes first)
// into the ".tcb" code-book file that the canonical Huffman codec reads.

#include "common/rovenna_export.h"

#include <string>

namespace tie_deps {

class ROVENNA_EXPORT Hcb2Tcb {
public:
    // Throws on failure and then leaves no file behind; an existing file of that name stays as
    // it was.
    static void convert(const std::wstring& xmlPath, const std::wstring& tcbPath);
};

} // namespace tie_deps
