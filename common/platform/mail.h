#pragma once

// The desktop's mail program: a compose window with the subject, the note and the attachments
// filled in, where the user adds the recipients and sends. On Linux this is xdg-email, given
// every text as an argument of its own (never through a shell, since subjects are user text).
// xdg-email hands the message over and returns: the mail program may read the attachments later,
// so they must outlive the call.

#include "common/basis_export.h"

#include <string>
#include <vector>

namespace velm::platform {

// True when the mail program took the message; false when it is missing or refused it.
BASIS_EXPORT bool composeMail(const std::wstring& subject, const std::wstring& body,
                              const std::vector<std::wstring>& attachments);

} // namespace velm::platform
