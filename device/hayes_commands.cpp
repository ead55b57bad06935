#include "device/hayes_commands.h"

#include "device/a_modem_device.h"

#include <algorithm>
#include <utility>

namespace device::hayes {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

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
    static constexpr std::string_view kAllowed = "0123456789*#+,W!PT -()";
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return kAllowed.find(upper) != std::string_view::npos;
    });
}

std::string dialCommand(const std::string& number, bool toneDialing)
{
    return std::string("ATD") + (toneDialing ? "T" : "P") + number + "\r";
}

std::optional<std::uint32_t> dialResult(std::string_view line)
{
    if (startsWith(line, "CONNECT"))
        return AModemDevice::ModemConnected;
    for (const auto& [text, result] : kDialResults)
        if (line == text)
            return result;
    return std::nullopt;
}

std::size_t callEndPosition(std::string_view data) { return data.find("\r\nNO CARRIER\r\n"); }

} // namespace device::hayes
