/*
 * Runs a data call over a serial line: connect opens the line, checks that the modem says OK,
 * dials and reads answer lines until one ends the dialling or the time is up. Answers and call
 * data share one buffer, m_received: dial and command take whole lines out of it, and read hands
 * out what is left after CONNECT before it turns to the line. The calls that touch this state take
 * the device lock, and the private helpers expect it held. Only m_disconnecting is raised outside
 * the lock, so that a disconnect can interrupt a dial.
 */
#include "device/modem_device.h"

#include "common/thread.h"
#include "device/hayes_commands.h"
#include "device/serial_line.h"
#include "device/serial_port_names.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace device {

using synchronisation::MutexLocker;

namespace {

// Time a modem has to answer a command.
constexpr unsigned kAnswerTime = 2000;
// Reads of a silent line return after this; a dial looks for a stop request as often.
constexpr unsigned kReadStep = 100;
// Time the modem is given after CONNECT before data flows.
constexpr unsigned kSettleTime = 1000;
// Clamped to 0 once the deadline has passed, since a negative count cast to unsigned would become
// a huge wait.
unsigned millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<unsigned>(left.count()) : 0;
}

} // namespace

ModemDevice::ModemDevice() : m_line(std::make_unique<SerialLine>()) {}

ModemDevice::~ModemDevice() { disconnect(); }

std::vector<std::wstring> ModemDevice::modems() const { return serialPortNames(); }

bool ModemDevice::connect(DeviceIoParams* params)
{
    MutexLocker locker(m_mutex);
    // Null or parameters of another kind end here, before the hang-up, so a call that is up goes
    // on.
    auto* modemParams = dynamic_cast<ModemIoParams*>(params);
    if (!modemParams)
        return false;
    // The old call is hung up while its line is open, because hangUp does nothing on a closed one.
    hangUp();
    closeLine();
    modemParams->result = dial(*modemParams);
    return modemParams->result == ModemConnected;
}

// Sets m_callUp only on the path that returns ModemConnected, so after a failed or stopped dial
// hangUp sends no escape.
std::uint32_t ModemDevice::dial(const ModemIoParams& params)
{
    const QString location = serialPortLocation(params.modemName);
    if (location.isEmpty() || !QFileInfo::exists(location))
        return ModemNotFound;
    if (!hayes::isDialable(params.phoneNumber))
        return ModemCallFailed;
    // Where the port's own settings cannot be read, the defaults of SerialLineSettings stay in
    // place.
    SerialLineSettings settings;
    currentLineSettings(location, settings);
    if (!m_line->open(location, settings))
        return ModemOpenFailed;
    m_line->setControlLines(true, true);
    // Old bytes go from the port and from m_received, or a stale OK could pass for the answer to
    // AT.
    m_line->discardInput();
    m_received.clear();
    if (!command(hayes::kAttention, kAnswerTime, true)) {
        // command returns false for a stop as well as for silence or an error; the flag tells them
        // apart.
        if (m_disconnecting.load())
            return ModemDialStopped;
        closeLine();
        return ModemNoProtocol;
    }
    send(hayes::dialCommand(params.phoneNumber, params.toneDialing));
    // One deadline covers the whole dial: lines such as RING do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_dialTimeout);
    while (!m_disconnecting.load()) {
        const unsigned left = millisecondsUntil(deadline);
        // Waits in slices: with 250 ms left on a silent line they last 100, 100 and about 50 ms,
        // and the stop flag is looked at between them.
        const std::optional<std::string> line = left > 0 ? nextLine(std::min(left, kReadStep), true) : std::nullopt;
        // A broken line ends the dial at once; the send then does nothing, as writes to a line
        // that is not open return 0.
        if (left == 0 || !m_line->isOpen()) {
            send(hayes::kStopDialling);
            closeLine();
            return ModemCallFailed;
        }
        const std::optional<std::uint32_t> result = line ? hayes::dialResult(*line) : std::nullopt;
        if (!result)
            continue;
        if (*result != ModemConnected) {
            closeLine();
            return *result;
        }
        synchronisation::sleep(kSettleTime);
        m_callUp = true;
        m_callEnded = false;
        // Carrier loss ends a call only on lines that showed the carrier when it came.
        m_watchCarrier = m_line->carrierDetect().value_or(false);
        setLastReadTime();
        return ModemConnected;
    }
    // The disconnect that asked for the stop closes the line.
    send(hayes::kStopDialling);
    return ModemDialStopped;
}

// Echoes and other lines count as Other and do not extend the time. Silence, a broken line or a
// stop request make nextLine return nothing, which ends the loop with false.
bool ModemDevice::command(std::string_view text, unsigned timeout, bool stoppable)
{
    send(text);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (const std::optional<std::string> line = nextLine(millisecondsUntil(deadline), stoppable)) {
        switch (hayes::commandAnswer(*line)) {
        case hayes::Answer::Ok:
            return true;
        case hayes::Answer::Error:
            return false;
        case hayes::Answer::Other:
            break;
        }
    }
    return false;
}

// Looks into the buffer before the clock, so even a timeout of 0 returns a line that has already
// arrived.
std::optional<std::string> ModemDevice::nextLine(unsigned timeout, bool stoppable)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        if (std::optional<std::string> line = takeLine())
            return line;
        const unsigned left = millisecondsUntil(deadline);
        if (left == 0 || (stoppable && m_disconnecting.load()) || !m_line->isOpen())
            return std::nullopt;
        char chunk[256];
        const unsigned count = m_line->read(chunk, sizeof(chunk), std::min(left, kReadStep));
        m_received.append(chunk, count);
    }
}

std::optional<std::string> ModemDevice::takeLine()
{
    return hayes::takeAnswerLine(m_received);
}

void ModemDevice::send(std::string_view text)
{
    m_line->write(text.data(), static_cast<unsigned>(text.size()),
                  SerialLine::slowestWriteTime(static_cast<unsigned>(text.size())));
    // Taken after the write has returned, because hangUp counts the modem's silence from the last
    // byte sent.
    m_lastSent = std::chrono::steady_clock::now();
}

bool ModemDevice::connected()
{
    MutexLocker locker(m_mutex);
    return m_callUp && m_line->isOpen();
}

// Once true, the answer stays true until the line is closed. A carrier that cannot be read counts
// as present.
bool ModemDevice::callEnded()
{
    if (!m_callEnded && m_watchCarrier && !m_line->carrierDetect().value_or(true))
        m_callEnded = true;
    return m_callEnded;
}

void ModemDevice::disconnect()
{
    // Raised before the device lock is taken: a dialling connect holds the lock and looks at it.
    if (m_disconnecting.exchange(true))
        return;
    {
        MutexLocker locker(m_mutex);
        hangUp();
        closeLine();
    }
    // Lowered only after the lock was held, so a dial under way cannot miss it; left raised, it
    // would stop later dials.
    m_disconnecting.store(false);
}

void ModemDevice::hangUp()
{
    if (!m_callUp || !m_line->isOpen())
        return;
    // Unread call data would otherwise be searched for the modem's answers.
    m_received.clear();
    if (!callEnded()) {
        // The escape counts only after a second of silence, and is answered after another.
        const auto quietFrom = m_lastSent + std::chrono::milliseconds(hayes::kEscapeGuardTime);
        // With the last write 300 ms ago this sleeps about 700 ms; after a second or more it does
        // not sleep.
        synchronisation::sleep(millisecondsUntil(quietFrom));
        // Not stoppable, because disconnect has raised the flag itself and the wait would give up
        // at once.
        command(hayes::kEscape, hayes::kEscapeGuardTime + kAnswerTime, false);
    }
    command(hayes::kHangUp, kAnswerTime, false);
    m_line->setControlLines(false, false);
}

void ModemDevice::closeLine()
{
    m_line->close();
    m_callUp = false;
    m_callEnded = false;
    m_watchCarrier = false;
    m_received.clear();
}

unsigned ModemDevice::read(char* buffer, unsigned size, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    if (!m_callUp || callEnded() || size == 0)
        return 0;
    unsigned count = 0;
    // Bytes that came in behind the CONNECT line are older than those in the port, so they go out
    // first.
    if (!m_received.empty()) {
        count = static_cast<unsigned>(std::min<std::size_t>(size, m_received.size()));
        std::memcpy(buffer, m_received.data(), count);
        m_received.erase(0, count);
    } else {
        count = m_line->read(buffer, size, kReadStep);
    }
    const std::size_t end = hayes::callEndPosition(std::string_view(buffer, count));
    if (end != std::string_view::npos) {
        m_callEnded = true;
        // Cuts off the modem's own text: with 40 bytes read and the result at position 30, the
        // caller gets 30.
        count = static_cast<unsigned>(end);
    }
    if (count > 0)
        setLastReadTime();
    else
        disconnectTimeouted();
    return count;
}

unsigned ModemDevice::write(const char* data, unsigned length, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    if (!m_callUp || callEnded())
        return 0;
    const unsigned count = m_line->write(data, length, SerialLine::slowestWriteTime(length));
    m_lastSent = std::chrono::steady_clock::now();
    return count;
}

// Waits for a dial under way to finish, so a new value counts from the next dial.
void ModemDevice::setDialTimeout(unsigned milliseconds)
{
    MutexLocker locker(m_mutex);
    m_dialTimeout = milliseconds;
}

} // namespace device
