#pragma once

// Small helpers over the document cursors shared by the configuration readers.

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "common/exception.h"
#include "common/transcoder.h"

#include <string>

namespace tie_deps {

inline std::string narrow(const std::wstring& text)
{
    return velm::Transcoder::codepage(text);
}
inline std::wstring widen(const std::string& text)
{
    return velm::Transcoder::unicode(text);
}

// Calls visit with a cursor on each node that path selects below the parent's node, in
// document order.
template <class Visit> void forEachChild(const beacon::ROperator& parent, const wchar_t* path, Visit visit)
{
    if (!parent.isValid())
        return;
    beacon::ROperator cursor(parent, path);
    // A path that selects nothing leaves the cursor invalid.
    for (bool more = cursor.isValid(); more; more = cursor.next())
        visit(static_cast<const beacon::ROperator&>(cursor));
}

// The same over the nodes an absolute path selects in a document.
template <class Visit> void forEachNode(beacon::Doc& doc, const wchar_t* path, Visit visit)
{
    beacon::ROperator cursor(&doc, path);
    for (bool more = cursor.isValid(); more; more = cursor.next())
        visit(static_cast<const beacon::ROperator&>(cursor));
}

// The text of the first node an absolute path selects; "Can't read." as the cursors say it when
// the node is missing or empty.
inline std::wstring readRequired(beacon::Doc& doc, const wchar_t* path)
{
    const beacon::ROperator cursor(&doc, path);
    const std::wstring text = cursor.isValid() ? cursor.read(std::nothrow) : std::wstring();
    if (text.empty())
        VELM_THROW(velm::exception("Can't read."));
    return text;
}

// Whether one of the nodes at path holds text; an empty one fails with "Can't read.".
inline bool hasText(const beacon::ROperator& parent, const wchar_t* path, const std::wstring& text)
{
    bool found = false;
    forEachChild(parent, path, [&](const beacon::ROperator& node) { found = found || node.read() == text; });
    return found;
}

} // namespace tie_deps
