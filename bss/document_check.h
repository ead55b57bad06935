#pragma once

// What is wrong with a document the program needs (its settings, its vehicles), said in words a
// person can act on: missing, unreadable, empty, not an XML file, cut short, damaged at a line, or
// too large to read. Paths are shown with the system's separator.

#include "common/rovenna_export.h"

#include <QString>

#include <cstdint>
#include <string>

namespace bss {

enum class DocumentProblem { None, Missing, Unreadable, Empty, NotXml, CutShort, Damaged, TooLarge };

struct ROVENNA_EXPORT DocumentCheck {
    DocumentProblem problem = DocumentProblem::None;
    // The line of the damage, for Damaged.
    int line = 0;

    bool ok() const { return problem == DocumentProblem::None; }
    // "is cut short", "is not an XML file", ... ; empty when all is well.
    QString words() const;
};

// The program's documents are kilobytes, a fleet's vehicles a few megabytes: a file far beyond
// this is refused as too large at once, before reading it would take minutes and gigabytes.
inline constexpr std::uint64_t kLargestDocument = std::uint64_t{32} << 20;

// Reads the file as the document readers would and tells what stops them.
ROVENNA_EXPORT DocumentCheck checkDocument(const std::wstring& path);

// The path as the system writes it.
ROVENNA_EXPORT QString nativePath(const std::wstring& path);

} // namespace bss
