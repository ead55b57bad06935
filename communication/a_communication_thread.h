#pragma once

// A worker thread that owns one communication device and drives it: it makes the device on the
// first connection attempt, connects it whenever a connection is required, sends the bytes queued
// with write, reads what arrives and posts it to the registered receivers as NewDataEvents, and
// disconnects and deletes the device when the thread ends. The device kinds are bound by the small
// classes derived from this one (as a virtual base, so that a class may combine one of them with
// another derived thread and still have one device).
//
// Callers in other threads use the device only as counted users (DeviceUse); the thread deletes it
// only when no user is left. Stopping: die() ends the loop after its current pass, which never
// waits longer than a raw read or write of the device, or a connection attempt under way.

#include "app/a_thread.h"
#include "device/a_device.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class QObject;

namespace communication {

class ROVENNA_EXPORT ACommunicationThread : public qex::AThread {
public:
    static constexpr unsigned kDefaultDisconnectTimeout = 500;
    // A pass of the loop reads at most this many bytes.
    static constexpr unsigned kReadChunk = 10000;

    // The record is not owned: its owner keeps it alive while the thread may connect.
    explicit ACommunicationThread(device::ADevice::DeviceIoParams* params = nullptr);
    // The thread must have been stopped (die, then wait) before.
    ~ACommunicationThread() override;

    void setConnectionParams(device::ADevice::DeviceIoParams* params);
    device::ADevice::DeviceIoParams* connectionParams() const;
    // Milliseconds the loop rests after each pass.
    void setIdleTime(unsigned milliseconds);
    unsigned idleTime() const;

    // Starts the thread at low priority unless it runs; with connectNow, connects as connect does.
    bool start(bool connectNow, unsigned disconnectTimeout);
    // True at once when connected; otherwise asks for a connection and waits until the thread has
    // answered the request with an attempt (or has ended). Whether the device is then connected.
    // Called within the thread itself, it makes the attempt at once.
    bool connect(unsigned disconnectTimeout);
    bool connected() const;
    void disconnect(device::ADevice::DeviceDisconnectReason reason) const;
    // The device's view of its peer (device::ADevice::stalled); false while there is no device.
    bool stalled(unsigned since, unsigned limit) const;
    // The device's last reason; 0 while there is no device.
    device::ADevice::DeviceDisconnectReason disconnectReason() const;
    // DeviceTypeUnknown while there is no device.
    device::DeviceType deviceType() const;
    // Queues bytes for the loop to send, in order.
    void write(const char* data, unsigned length);
    void addNewDataReceiver(QObject* receiver);
    void removeNewDataReceiver(QObject* receiver);

    // Also wakes the loop from its rest.
    void die() override;

protected:
    // A counted use of the device for the life of a scope; the device may be null.
    class ROVENNA_EXPORT DeviceUse {
    public:
        explicit DeviceUse(const ACommunicationThread& thread);
        ~DeviceUse();
        DeviceUse(const DeviceUse&) = delete;
        DeviceUse& operator=(const DeviceUse&) = delete;
        device::ADevice* device() const { return m_device; }

    private:
        const ACommunicationThread& m_thread;
        device::ADevice* m_device;
    };

    void setConnectRequired(unsigned disconnectTimeout);
    bool isConnectRequired() const;
    // One connection step: nothing when connected (wasConnected true); otherwise an attempt when a
    // connection is required or forced. Answers every connect() waiting at the start of the step.
    bool connectIfRequired(bool force, bool* wasConnected);
    // The number of connect() requests taken so far, and the answer to those up to such a number
    // without an attempt: a loop that has nothing to connect for still releases its callers.
    std::uint64_t connectRequestCount() const;
    void answerConnectRequests(std::uint64_t upTo);
    // One send step and one receive step; the bytes moved.
    unsigned writeData();
    unsigned readData() const;

    void threadExecution() override;
    void threadDying() override;
    virtual device::ADevice* deviceCreate() const = 0;

    // Guarded, with the user count, by m_deviceMutex.
    device::ADevice* m_pDevice = nullptr;
    mutable unsigned m_deviceUsers = 0;
    mutable synchronisation::Mutex m_deviceMutex;

private:
    void rest(unsigned milliseconds);
    void wakeLoop();

    mutable std::mutex m_paramsMutex;
    device::ADevice::DeviceIoParams* m_pParams;

    // Connection requests: each connect() takes a number; a step answers those taken before it.
    mutable std::mutex m_connectMutex;
    std::condition_variable m_connectCondition;
    bool m_connectRequired = false;
    unsigned m_disconnectTimeout = kDefaultDisconnectTimeout;
    std::uint64_t m_connectRequests = 0;
    std::uint64_t m_connectAnswered = 0;

    std::mutex m_writeMutex;
    std::string m_writeQueue;

    mutable std::mutex m_idleMutex;
    unsigned m_idleTime = 0;

    std::mutex m_loopMutex;
    std::condition_variable m_loopCondition;
    bool m_loopWoken = false;

    mutable std::mutex m_receiversMutex;
    std::vector<QObject*> m_receivers;
};

} // namespace communication
