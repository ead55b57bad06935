/*
 * Throws a start problem naming the document and what its check found, unless the check succeeds.
 */
#include "main/document_check.h"

namespace tavila {

void requireDocument(const QString& what, const std::wstring& path)
{
    if (const DocumentCheck check = checkDocument(path); !check.ok())
        VELM_THROW(StartProblem(QStringLiteral("%1 %2 %3.").arg(what, nativePath(path), check.words())));
}

} // namespace tavila
