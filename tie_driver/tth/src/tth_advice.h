#pragma once

// The payload-length advice that both string parsers give a producer.

#include "tie_driver/tth/tth.h"

#include <vector>

namespace tie_engine {

// Every column that is not a key must be of dataType, else velm::exception(message) is thrown
// (the log line names unit).
std::uint16_t adviceThreshold(const std::vector<Tth::Info>& columns, const std::vector<std::uint32_t>& histogram,
                              tthColType dataType, const char* unit, const char* message);

} // namespace tie_engine
