#pragma once

// Small steps on the elements of the settings document that the program's lists share (layouts,
// toolbars, position marks): a child's text read without failing, and a child element appended.

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"

#include <QString>

#include <new>
#include <string>

namespace tavila {

// The text at the path below the cursor; the default when there is none or it is empty.
inline QString readText(const beacon::ROperator& op, const wchar_t* path, const wchar_t* def = L"")
{
    return QString::fromStdWString(op.read(path, std::wstring(def), std::nothrow));
}

// Appends a child element to the cursor's node and writes its text; the cursor stays.
inline void appendChild(const beacon::RWBOperator& parent, const wchar_t* name, const QString& text)
{
    beacon::RWBOperator child(parent);
    child.createNode(L".", name);
    child.write(L".", text.toStdWString());
}

} // namespace tavila
