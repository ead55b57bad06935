#include "communication/no_device_communication_thread.h"

#include "device/no_device.h"

namespace communication {

NoDeviceCommunicationThread::NoDeviceCommunicationThread() : ACommunicationThread(nullptr) {}

NoDeviceCommunicationThread::~NoDeviceCommunicationThread() = default;

device::ADevice* NoDeviceCommunicationThread::deviceCreate() const { return new device::NoDevice(); }

} // namespace communication
