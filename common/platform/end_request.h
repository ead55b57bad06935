#pragma once

// A request to end the process (SIGTERM when the session ends or a service manager stops it,
// SIGINT from a terminal) as a byte on a descriptor that an event loop can watch: the handler only
// writes the byte, which is all a signal handler may safely do, and the loop does the ending.

#include "common/basis_export.h"

namespace velm::platform {

// Installs the handlers of both signals; the descriptor that becomes readable at a request, or -1
// when none could be made (the signals then end the process as by default).
BASIS_EXPORT int watchEndRequests();
// Takes the byte of one request off that descriptor.
BASIS_EXPORT void takeEndRequest(int descriptor);

} // namespace velm::platform
