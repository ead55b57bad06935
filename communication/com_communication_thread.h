#pragma once

// A communication thread over a serial port.

#include "communication/a_communication_thread.h"

namespace communication {

class ROVENNA_EXPORT ComCommunicationThread : public virtual ACommunicationThread {
public:
    explicit ComCommunicationThread(device::ADevice::DeviceIoParams* params);
    ~ComCommunicationThread() override;

protected:
    device::ADevice* deviceCreate() const override;
};

} // namespace communication
