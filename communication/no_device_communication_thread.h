#pragma once

// A communication thread whose device only pretends to be connected.

#include "communication/a_communication_thread.h"

namespace communication {

class ROVENNA_EXPORT NoDeviceCommunicationThread : public virtual ACommunicationThread {
public:
    NoDeviceCommunicationThread();
    ~NoDeviceCommunicationThread() override;

protected:
    device::ADevice* deviceCreate() const override;
};

} // namespace communication
