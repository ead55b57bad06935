// A modem's answers come from whatever is attached to the serial port: any bytes, arriving in any
// pieces, must give answer lines of bounded length that the command and dial steps classify, and
// any number a user types must either be refused or make exactly one command.
//
// Input: one byte that sets the size of the pieces, then the bytes the modem sends.

#include "device/hayes_commands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string received;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string_view chunk = bytes.substr(at, piece);
        const std::size_t end = device::hayes::callEndPosition(chunk);
        check(end == std::string_view::npos || end < chunk.size());
        received.append(chunk);
        while (const std::optional<std::string> line = device::hayes::takeAnswerLine(received)) {
            check(!line->empty() && line->find_first_of("\r\n") == std::string::npos);
            check(line->front() != ' ' && line->back() != ' ');
            device::hayes::commandAnswer(*line);
            device::hayes::dialResult(*line);
        }
        check(received.size() <= std::max<std::size_t>(1024, piece));
    }

    const std::string number(bytes.substr(0, bytes.find('\n')));
    if (device::hayes::isDialable(number)) {
        const std::string command = device::hayes::dialCommand(number, true);
        check(std::count(command.begin(), command.end(), '\r') == 1 && command.back() == '\r' &&
              command.find(';') == std::string::npos);
    }
    return 0;
}
