#pragma once

#include "device/a_device.h"

#include <string>

// The bytes a device's receive buffer holds.
inline std::string heldBytes(const device::ADevice& device)
{
    const char* start = device.bufferLock();
    std::string bytes(start, device.bufferUsedBytesCount());
    device.bufferUnlock();
    return bytes;
}
