#include "communication/tcp_ip_communication_thread.h"

#include "device/tcp_ip_device.h"

namespace communication {

TcpIpCommunicationThread::TcpIpCommunicationThread(device::ADevice::DeviceIoParams* params) : ACommunicationThread(params) {}

TcpIpCommunicationThread::~TcpIpCommunicationThread() = default;

device::ADevice* TcpIpCommunicationThread::deviceCreate() const { return new device::TcpIpDevice(); }

} // namespace communication
