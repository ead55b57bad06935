#pragma once

// A device for tests: raw reads hand out the bytes fed to it, raw writes take at most a set number
// of bytes each, connect answers as told. Its state outlives it, so a test can look at it after a
// thread has deleted the device.

#include "device/a_device.h"

#include <memory>
#include <mutex>
#include <string>

struct ScriptState {
    std::mutex mutex;
    bool connectResult = true;
    // Raw reads give this many bytes of "x" each, endlessly, when not 0.
    unsigned flood = 0;
    unsigned acceptPerWrite = 1u << 30;
    std::string toRead;
    std::string written;
    int connects = 0;
    int writeCalls = 0;
    int created = 0;
    int deleted = 0;
    bool connected = false;

    void feed(const std::string& bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        toRead += bytes;
    }
    template <class T>
    T get(T ScriptState::*member)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return this->*member;
    }
    template <class T>
    void set(T ScriptState::*member, T value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        this->*member = value;
    }
};

class ScriptedDevice : public device::ADevice {
public:
    explicit ScriptedDevice(std::shared_ptr<ScriptState> state, unsigned bufferSize = kDefaultBufferSize)
        : ADevice(bufferSize), m_state(std::move(state))
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->created;
    }
    ~ScriptedDevice() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->deleted;
    }

    device::DeviceType type() const override { return device::DeviceTypeNone; }
    bool connect(DeviceIoParams*) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->connects;
        m_state->connected = m_state->connectResult;
        return m_state->connected;
    }
    bool connected() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->connected;
    }
    using ADevice::disconnect;
    void disconnect() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->connected = false;
    }
    using ADevice::read;
    unsigned read(char* buffer, unsigned size, DeviceIoParams*) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (!m_state->connected)
            return 0;
        if (m_state->flood > 0) {
            const unsigned count = std::min(size, m_state->flood);
            std::fill(buffer, buffer + count, 'x');
            return count;
        }
        const auto count = static_cast<unsigned>(std::min<std::size_t>(size, m_state->toRead.size()));
        m_state->toRead.copy(buffer, count);
        m_state->toRead.erase(0, count);
        return count;
    }
    using ADevice::write;
    unsigned write(const char* data, unsigned length, DeviceIoParams*) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->writeCalls;
        if (!m_state->connected)
            return 0;
        const unsigned count = std::min(length, m_state->acceptPerWrite);
        m_state->written.append(data, count);
        return count;
    }

private:
    std::shared_ptr<ScriptState> m_state;
};
