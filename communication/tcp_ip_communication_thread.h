#pragma once

// A communication thread over a TCP/IP connection.

#include "communication/a_communication_thread.h"

namespace communication {

class ROVENNA_EXPORT TcpIpCommunicationThread : public virtual ACommunicationThread {
public:
    explicit TcpIpCommunicationThread(device::ADevice::DeviceIoParams* params);
    ~TcpIpCommunicationThread() override;

protected:
    device::ADevice* deviceCreate() const override;
};

} // namespace communication
