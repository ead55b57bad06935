#pragma once

// A wake-up that a worker thread waits on, alone or together with its line: raised from any
// thread, it ends the worker's current wait at once, or its next one when it is not waiting (the
// raises meanwhile count as one). One poll watches both, so a worker that waits for its line's
// bytes is still woken for new work and for its end.

#include "common/rovenna_export.h"

namespace device {

class ROVENNA_EXPORT Wakeup {
public:
    enum class Woken { Raised, Input, TimedOut };

    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void raise();
    // Waits up to milliseconds for a raise, or for bytes (or the end of the connection) to read
    // on the descriptor given (none when negative). A raise found is taken.
    Woken wait(unsigned milliseconds, int descriptor = -1);

private:
    int m_fd = -1;
};

} // namespace device
