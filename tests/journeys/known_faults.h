#pragma once

// The faults of the program that journeys meet today and that are being mended. A step of a
// journey names the fault it runs into; while the fault is listed here, the step's failure is
// noted and the journey goes on (or stops with a message naming it), so that CI stays green. Whoever
// mends a fault deletes its entry in the same change: from then on the step must pass, and a
// listed fault whose step passes fails the journey until its entry goes.

#include <string_view>

namespace orbisk::journeys {

struct KnownFault {
    std::string_view id;
    std::string_view seen;      // what the user meets
    std::string_view mendedBy;  // the work that mends it
    bool intermittent = false;  // met in some runs only: a passing step then says so and fails nothing
};

inline constexpr KnownFault kKnownFaults[] = {
};

} // namespace orbisk::journeys
