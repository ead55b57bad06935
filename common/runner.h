#pragma once

// A progress counter that long operations report through. The derived class shows the progress
// and answers whether to go on.

#include "common/basis_export.h"

namespace velm {

class BASIS_EXPORT Runner {
public:
    virtual ~Runner();
    // n = -1 jumps to the end and reports it; any other n starts a new run of n steps, unreported.
    virtual void reset(int n);
    virtual bool progress() = 0;

    // One step on (never past count - 1), then reports; false asks the caller to stop.
    bool increment();

    int position() const { return m_position; }
    int count() const { return m_count; }

protected:
    int m_position = 0;
    int m_count = 100;
};

} // namespace velm
