/*
 * Keeps one flag, which connect sets and disconnect clears under the device lock, and answers the
 * transfer and listening calls with 0, false or no action. Parameters and buffers are not looked
 * at, so null is accepted for them.
 */
#include "device/no_device.h"

namespace device {

using synchronisation::MutexLocker;

NoDevice::NoDevice() = default;

NoDevice::~NoDevice() = default;

bool NoDevice::connect(DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    m_connected = true;
    return true;
}

bool NoDevice::connected()
{
    MutexLocker locker(m_mutex);
    return m_connected;
}

void NoDevice::disconnect()
{
    MutexLocker locker(m_mutex);
    m_connected = false;
}

// The buffer stays unwritten; only the 0 says so.
unsigned NoDevice::read(char*, unsigned, DeviceIoParams*) { return 0; }

unsigned NoDevice::write(const char*, unsigned, DeviceIoParams*) { return 0; }

bool NoDevice::startListening(unsigned, const std::string&) { return false; }

bool NoDevice::listening() const { return false; }

void NoDevice::stopListening() {}

bool NoDevice::waitForClient(unsigned) { return false; }

bool NoDevice::clientConnected() { return false; }

void NoDevice::refuseWaitingClients() {}

} // namespace device
