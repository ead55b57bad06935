#pragma once

// The start's words for the documents it needs (bss/document_check.h), and the start problem that
// stops it when one is not sound.

#include "bss/document_check.h"
#include "common/exception.h"

#include <QString>

#include <string>

namespace tavila {

using bss::checkDocument;
using bss::DocumentCheck;
using bss::DocumentProblem;
using bss::nativePath;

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
