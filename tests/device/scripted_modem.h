#pragma once

// A modem on the far side of a pseudo-terminal that answers AT commands as a test scripts it:
// "AT" with OK, a dial with the scripted answer ("CONNECT 9600", "BUSY", ... or silence), ATH with
// OK. After CONNECT it takes data until it sees the escape "+++"; the test can send data to the
// device and end the call from the far side.

#include "tests/device/peer_end.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedModem {
public:
    ScriptedModem();
    ~ScriptedModem();
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

    bool ready() const { return m_master.ready(); }
    // The terminal the device opens.
    const std::string& path() const { return m_path; }

    // What follows "\r\n" after a dial command; empty: no answer at all.
    void setDialAnswer(const std::string& answer);
    // Answers nothing, not even "AT".
    void setMute(bool mute);
    void sendData(const std::string& bytes);
    // The far end hangs up: NO CARRIER, back to command mode.
    void endCall();

    std::vector<std::string> commands() const;
    std::string data() const;
    int escapes() const;
    int hangUps() const;
    bool dialled() const;

private:
    void run();
    void handle(const char* bytes, std::size_t count);
    void command(const std::string& line);
    void reply(const std::string& text);

    PeerEnd m_master;
    // Kept open, so that the line stays when the device closes it.
    PeerEnd m_slave;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex;
    std::string m_dialAnswer = "CONNECT 9600";
    bool m_mute = false;
    bool m_dataMode = false;
    std::string m_line;
    std::vector<std::string> m_commands;
    std::string m_data;
    int m_escapes = 0;
    int m_hangUps = 0;
};
