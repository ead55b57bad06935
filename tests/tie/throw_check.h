#pragma once

// Checks of the engine's failure path: the exact message of the tieError thrown, and the one log
// line naming the raising unit, "..\..\<folder>\src\<unit>(<line>)".

#include <functional>
#include <string>
#include <utility>

namespace tie_test {

// Whether log is exactly one error line naming the unit, e.g. folder "tie_base", unit "node".
bool isThrowLine(const std::string& log, const std::string& unit, const std::string& folder = "tie_base");

// Runs action, which must throw tie::tieError; gives its message and the captured log.
std::pair<std::string, std::string> failure(const std::function<void()>& action);

} // namespace tie_test
