#include "communication/modem_communication_thread.h"

#include "device/modem_device.h"

namespace communication {

ModemCommunicationThread::ModemCommunicationThread(device::ADevice::DeviceIoParams* params) : ACommunicationThread(params) {}

ModemCommunicationThread::~ModemCommunicationThread() = default;

device::ADevice* ModemCommunicationThread::deviceCreate() const { return new device::ModemDevice(); }

} // namespace communication
