#pragma once

// A communication thread over a modem call.

#include "communication/a_communication_thread.h"

namespace communication {

class ROVENNA_EXPORT ModemCommunicationThread : public virtual ACommunicationThread {
public:
    explicit ModemCommunicationThread(device::ADevice::DeviceIoParams* params);
    ~ModemCommunicationThread() override;

protected:
    device::ADevice* deviceCreate() const override;
};

} // namespace communication
