/*
 * Builds dial commands and interprets a modem's text answers. takeAnswerLine cuts one complete
 * line off the received text, and commandAnswer or dialResult then classifies it. The functions
 * keep no state of their own: unfinished text stays in the caller's string until more arrives.
 * dialCommand inserts the number as given, so isDialable has to be asked first.
 */
#include "device/hayes_commands.h"

#include "device/a_modem_device.h"

#include <algorithm>
#include <utility>

namespace device::hayes {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Text without line ends beyond this is dropped from the front while waiting for an answer.
constexpr std::size_t kMaxAnswerText = 1024;

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Compared with the whole line, unlike CONNECT, which is matched as a prefix.
constexpr std::pair<std::string_view, AModemDevice::ModemResult> kDialResults[] = {
    {"BUSY", AModemDevice::ModemBusy},
    {"NO ANSWER", AModemDevice::ModemNoAnswer},
    // The far end did not answer with a carrier within the modem's waiting time.
    {"NO CARRIER", AModemDevice::ModemNoAnswer},
    {"NO DIALTONE", AModemDevice::ModemNoDialTone},
    {"NO DIAL TONE", AModemDevice::ModemNoDialTone},
    {"BLACKLISTED", AModemDevice::ModemRejected},
    {"DELAYED", AModemDevice::ModemRejected},
    {"ERROR", AModemDevice::ModemCallFailed},
};

} // namespace

Answer commandAnswer(std::string_view line)
{
    if (line == "OK")
        return Answer::Ok;
    if (line == "ERROR")
        return Answer::Error;
    return Answer::Other;
}

bool isDialable(const std::string& number)
{
    // A carriage return is not among these, so a number cannot end the dial command early.
    // Lower-case letters are raised first, so "w" passes as "W".
    static constexpr std::string_view kAllowed = "0123456789*#+,W!PT -()";
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return kAllowed.find(upper) != std::string_view::npos;
    });
}

std::string dialCommand(const std::string& number, bool toneDialing)
{
    // The number 123 with tone dialling gives ATDT123 and a carriage return.
    return std::string("ATD") + (toneDialing ? "T" : "P") + number + "\r";
}

std::optional<std::uint32_t> dialResult(std::string_view line)
{
    // Modems may add details such as the speed, so "CONNECT 9600" counts as connected too.
    if (startsWith(line, "CONNECT"))
        return AModemDevice::ModemConnected;
    for (const auto& [text, result] : kDialResults)
        if (line == text)
            return result;
    return std::nullopt;
}

// The line ends on both sides are required, so the same words inside a line of data do not end the
// call. The position is that of the leading carriage return; everything before it is still data.
std::size_t callEndPosition(std::string_view data) { return data.find("\r\nNO CARRIER\r\n"); }

std::optional<std::string> takeAnswerLine(std::string& received)
{
    for (;;) {
        const std::size_t end = received.find_first_of("\r\n");
        if (end == std::string::npos) {
            // With 1030 characters and no line end, the oldest 6 are dropped.
            if (received.size() > kMaxAnswerText)
                received.erase(0, received.size() - kMaxAnswerText);
            return std::nullopt;
        }
        std::size_t next = end + 1;
        // A line feed that arrives only with the next bytes is left over as an empty line, which
        // the loop skips.
        if (received[end] == '\r' && next < received.size() && received[next] == '\n')
            ++next;
        std::string line = trimmed(received.substr(0, end));
        received.erase(0, next);
        if (!line.empty())
            return line;
    }
}

} // namespace device::hayes
