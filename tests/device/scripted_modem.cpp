/*
 * Plays a modem on the master side of a pseudo-terminal, with a thread that reads what the device
 * writes. Bytes go to handle(), which either stores them as call data or gathers them into lines
 * for command() to record and answer. Settings, counters and the mode are shared with the test's
 * thread under m_mutex, while replies are written after the lock is released. A dial answered with
 * CONNECT enters data mode; the escape or endCall() leaves it.
 */
#include "tests/device/scripted_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

ScriptedModem::ScriptedModem()
{
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    // The raw settings are applied as the pair is made, so nothing is echoed even before a device
    // opens the line. On failure no thread starts and ready() stays false.
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
        return;
    m_master = PeerEnd(master);
    m_slave = PeerEnd(slave);
    m_path = name;
    // Started last, because run() uses m_master at once.
    m_thread = std::thread([this] { run(); });
}

ScriptedModem::~ScriptedModem()
{
    // The thread must have ended before the members it uses are destroyed; it sees the flag within
    // one poll of 20 ms, or after the chunk in hand.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ScriptedModem::setDialAnswer(const std::string& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialAnswer = answer;
}

void ScriptedModem::setMute(bool mute)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mute = mute;
}

void ScriptedModem::sendData(const std::string& bytes) { reply(bytes); }

void ScriptedModem::endCall()
{
    {
        // The mode changes before NO CARRIER goes out, so a command sent in response to it is not
        // taken for data.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dataMode = false;
    }
    reply("\r\nNO CARRIER\r\n");
}

std::vector<std::string> ScriptedModem::commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

std::string ScriptedModem::data() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
}

int ScriptedModem::escapes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_escapes;
}

int ScriptedModem::hangUps() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hangUps;
}

bool ScriptedModem::dialled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& line : m_commands)
        if (line.rfind("ATD", 0) == 0)
            return true;
    return false;
}

void ScriptedModem::run()
{
    while (!m_stop) {
        pollfd watch{m_master.fd(), POLLIN, 0};
        // On a timeout the loop comes round to check m_stop again.
        if (::poll(&watch, 1, 20) <= 0 || !(watch.revents & POLLIN))
            continue;
        char chunk[512];
        const ssize_t count = ::read(m_master.fd(), chunk, sizeof(chunk));
        if (count > 0)
            handle(chunk, static_cast<std::size_t>(count));
    }
}

void ScriptedModem::handle(const char* bytes, std::size_t count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_dataMode) {
        m_data.append(bytes, count);
        const std::string escape = "+++";
        // The end of all stored data is compared, not just this chunk, so a split escape is found:
        // "hi+" and then "++" leave "hi". It counts only when "+++" is the last thing received so
        // far.
        if (m_data.size() >= escape.size() && m_data.compare(m_data.size() - escape.size(), escape.size(), escape) == 0) {
            m_data.resize(m_data.size() - escape.size());
            ++m_escapes;
            m_dataMode = false;
            lock.unlock();
            reply("\r\nOK\r\n");
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n')
            continue;
        if (bytes[i] != '\r') {
            // m_line outlives the call, so a command may arrive in several reads; the carriage
            // return completes it.
            m_line += bytes[i];
            continue;
        }
        const std::string line = m_line;
        m_line.clear();
        if (!line.empty()) {
            // command() takes the same mutex, which is not recursive, so holding it here would
            // deadlock.
            lock.unlock();
            command(line);
            lock.lock();
        }
    }
}

void ScriptedModem::command(const std::string& line)
{
    std::string answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the mute check, so a test can see commands that got no answer.
        m_commands.push_back(line);
        if (m_mute)
            return;
        if (line.rfind("ATD", 0) == 0) {
            if (m_dialAnswer.empty())
                return;
            answer = "\r\n" + m_dialAnswer;
            if (m_dialAnswer.rfind("CONNECT", 0) == 0)
                m_dataMode = true;
            else
                answer += "\r\n";
        } else {
            if (line.rfind("ATH", 0) == 0)
                ++m_hangUps;
            answer = "\r\nOK\r\n";
        }
    }
    // The search starts at 2 to pass over the leading line end. "CONNECT 9600" has no other and
    // gets one; "CONNECT 9600\r\nabc" goes out as it is, with "abc" arriving as the first data of
    // the call.
    if (answer.rfind("\r\nCONNECT", 0) == 0 && answer.find("\r\n", 2) == std::string::npos)
        answer += "\r\n";
    reply(answer);
}

void ScriptedModem::reply(const std::string& text) { m_master.send(text); }
