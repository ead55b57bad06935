#pragma once

// A serial port. The parity and stop-bit codes are the ones stored in settings since the first
// versions (the Windows line-control codes); the port layer maps them to its own values.

#include "device/a_device.h"

#include <string>
#include <vector>

namespace device {

struct ROVENNA_EXPORT ComIoParams : ADevice::DeviceIoParams {
    // "COM<n>", or the name or path of a serial device ("ttyUSB0", "/dev/ttyACM0").
    std::wstring portName;
    // 0 keeps the port's current rate.
    std::uint32_t baudRate = 0;
    // 0 keeps the port's current byte size.
    std::uint32_t byteSize = 0;
    // An ACOMDevice::TParity; 255 keeps.
    std::uint32_t parity = 255;
    // An ACOMDevice::TStopBits; 255 keeps.
    std::uint32_t stopBits = 255;
    // Milliseconds a read waits for the first byte; 0: a read returns at once with what is there.
    std::uint32_t readTimeout = 0;
};

class ROVENNA_EXPORT ACOMDevice : public ADevice {
public:
    enum TParity : unsigned { ParityNone = 0, ParityOdd = 1, ParityEven = 2, ParityMark = 3, ParitySpace = 4, ParityUnknown = 255 };
    enum TStopBits : unsigned { StopBitsOne = 0, StopBitsOneAndHalf = 1, StopBitsTwo = 2, StopBitsUnknown = 255 };

    // Why connect failed, left in the parameters' result (0 when connected).
    enum ComResult : std::uint32_t {
        ComConnected = 0,
        ComWrongParameters = 2000, // not a serial port's parameters
        ComPortNotFound = 2001,    // no serial port of that name
        ComSettingsRefused = 2002, // a byte size, parity or stop-bit code the port cannot take
        ComOpenFailed = 2003,      // the port could not be opened (in use, no access, gone)
    };

    using ADevice::ADevice;

    DeviceType type() const override { return DeviceTypeCom; }

    virtual std::vector<std::wstring> availableCOMPorts() = 0;
    virtual const std::wstring& portName() = 0;
    virtual unsigned baudRate() = 0;
    virtual unsigned byteSize() = 0;
    virtual TParity parity() = 0;
    virtual TStopBits stopBits() = 0;
};

} // namespace device
