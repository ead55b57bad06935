#include "communication/com_communication_thread.h"

#include "device/com_device.h"

namespace communication {

ComCommunicationThread::ComCommunicationThread(device::ADevice::DeviceIoParams* params) : ACommunicationThread(params) {}

ComCommunicationThread::~ComCommunicationThread() = default;

device::ADevice* ComCommunicationThread::deviceCreate() const { return new device::COMDevice(); }

} // namespace communication
