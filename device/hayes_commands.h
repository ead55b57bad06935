#pragma once

// The part of the Hayes AT command language the modem device speaks. Commands end with a carriage
// return; the modem answers with result lines ("OK", "CONNECT 9600", "BUSY", ...) between line
// ends. Data calls are made with ATD, a tone or pulse mark and the number; "+++" after a second of
// silence returns a connected modem to command mode, where ATH hangs up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace device::hayes {

inline constexpr std::string_view kAttention = "AT\r";
inline constexpr std::string_view kEscape = "+++";
inline constexpr std::string_view kHangUp = "ATH\r";
// Any character stops a modem that is dialling.
inline constexpr std::string_view kStopDialling = "\r";
// The modem's own silence before and after the escape sequence.
inline constexpr unsigned kEscapeGuardTime = 1000;

enum class Answer { Other, Ok, Error };
Answer commandAnswer(std::string_view line);

// Only what a modem dials: digits, '*', '#', '+', the pause and wait marks ',', 'W', '!',
// the dial modes 'P' and 'T', and blanks, dashes and brackets, which modems skip. Anything else
// (';' above all) would let the number carry commands of its own.
bool isDialable(const std::string& number);
std::string dialCommand(const std::string& number, bool toneDialing);

// The result code of connect that a final answer to a dial command gives (0 for CONNECT);
// nothing for lines that do not end the dialling (the echo, RING, empty lines).
std::optional<std::uint32_t> dialResult(std::string_view line);

// The position of the result the modem sends when a call ends while it carries data, or npos.
std::size_t callEndPosition(std::string_view data);

// Takes the next answer line from the bytes received so far: the text up to a carriage return,
// a line feed or both, without its outer blanks; empty lines are passed over. Nothing while no
// line is complete; the bytes kept then are at most the last 1024, whatever the modem sends.
std::optional<std::string> takeAnswerLine(std::string& received);

} // namespace device::hayes
