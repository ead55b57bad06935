#pragma once

// Message boxes asked for by the common library. The GUI program installs a handler that shows
// the question; without one (tests, tools, the import library) every question is answered No.

#include "common/basis_export.h"

namespace velm::platform {

enum class MessageAnswer { Yes, No };

using MessageBoxHandler = MessageAnswer (*)(const wchar_t* caption, const wchar_t* text);

BASIS_EXPORT void setMessageBoxHandler(MessageBoxHandler handler);
BASIS_EXPORT MessageAnswer askYesNo(const wchar_t* caption, const wchar_t* text);

} // namespace velm::platform
