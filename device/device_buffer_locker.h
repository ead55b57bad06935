#pragma once

// Holds a device's receive-buffer lock for the life of a scope, for readers that parse the
// buffer in place.

#include "device/a_device.h"

namespace device {

class DeviceBufferLocker {
public:
    explicit DeviceBufferLocker(const ADevice& device) : m_device(device) { m_device.bufferLock(); }
    virtual ~DeviceBufferLocker() { m_device.bufferUnlock(); }
    DeviceBufferLocker(const DeviceBufferLocker&) = delete;
    DeviceBufferLocker& operator=(const DeviceBufferLocker&) = delete;

private:
    const ADevice& m_device;
};

} // namespace device
