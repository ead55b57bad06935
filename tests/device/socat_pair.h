#pragma once

// Two linked pseudo-terminals made by "socat": what one end writes the other reads, as over a
// null-modem cable.

#include "tests/support/test_support.h"

#include <sys/types.h>

#include <string>

class SocatPair {
public:
    SocatPair();
    ~SocatPair();
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;

    // False when socat is missing or its terminals did not appear.
    bool ready() const { return m_ready; }
    const std::string& first() const { return m_first; }
    const std::string& second() const { return m_second; }
    // Ends socat: both terminals go away under their users.
    void stop();

private:
    orbisk::test::TempDir m_dir;
    std::string m_first = (m_dir / "first").string();
    std::string m_second = (m_dir / "second").string();
    pid_t m_pid = -1;
    bool m_ready = false;
};
