/*
 * Compares a log text piece by piece with the expected form of a throw line, and runs an action
 * under a log capture to return its message and log together.
 */
#include "throw_check.h"

#include "tests/common/log_capture.h"
#include "tie_base/tie_error.h"

#include <gtest/gtest.h>

#include <cctype>

namespace tie_test {

bool isThrowLine(const std::string& log, const std::string& unit, const std::string& folder)
{
    // Each 0 stands for any digit and every other character must match exactly, so the date and
    // time may vary.
    const std::string shape = "ERR 0000/00/00 00:00:00 ";
    if (log.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(log[i])) != 0;
        if (shape[i] == '0' ? !digit : log[i] != shape[i])
            return false;
    }
    const std::string head = "Exception thrown: ..\\..\\" + folder + "\\src\\" + unit + "(";
    // The 3 leaves room for the shortest tail: one digit, the bracket and the newline.
    if (log.compare(shape.size(), head.size(), head) != 0 || log.size() < shape.size() + head.size() + 3)
        return false;
    const std::string tail = log.substr(shape.size() + head.size());
    const std::size_t digits = tail.find_first_not_of("0123456789");
    // A second log line fails here, because nothing may follow the first newline.
    return digits > 0 && digits != std::string::npos && tail.substr(digits) == ")\n";
}

std::pair<std::string, std::string> failure(const std::function<void()>& action)
{
    LogCapture capture;
    try {
        action();
    } catch (const tie::tieError& error) {
        return {error.what(), capture.text()};
    }
    ADD_FAILURE() << "no tieError thrown";
    return {};
}

} // namespace tie_test
