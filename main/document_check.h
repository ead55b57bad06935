#pragma once

// What is wrong with a file the program needs to start, said in words a person can act on:
// missing, unreadable, empty, not an XML file, cut short, damaged at a line, or too large for the
// memory there is. Paths are shown with the system's separator.

#include "common/exception.h"

#include <QString>

#include <string>

namespace tavila {

enum class DocumentProblem { None, Missing, Unreadable, Empty, NotXml, CutShort, Damaged, TooLarge };

struct DocumentCheck {
    DocumentProblem problem = DocumentProblem::None;
    // The line of the damage, for Damaged.
    int line = 0;

    bool ok() const { return problem == DocumentProblem::None; }
    // "is cut short", "is not an XML file", ... ; empty when all is well.
    QString words() const;
};

// Reads the file as the document readers would and tells what stops them.
DocumentCheck checkDocument(const std::wstring& path);

// The path as the system writes it.
QString nativePath(const std::wstring& path);

// A start that cannot go on for a reason the user can put right (a configuration that names no
// atlas, a file of the configuration missing or damaged): its message is those words alone, told
// plainly, not as an unexpected error with its source position.
class StartProblem : public velm::exception {
public:
    explicit StartProblem(const QString& words) : velm::exception(RawMessage{}, words.toUtf8().constData()) {}
};

// Throws the start problem "<what> <path> <what is wrong>." when the document is not sound.
void requireDocument(const QString& what, const std::wstring& path);

} // namespace tavila
