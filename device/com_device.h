#pragma once

// A serial port. connect opens the named port exclusively, applies the line settings the
// parameters give (keeping the port's own for those they leave open), switches DTR and RTS on and
// CTS flow control off; reads wait up to the read time-out for the first byte.

#include "device/a_com_device.h"

#include <memory>

namespace device {

class SerialLine;

class ROVENNA_EXPORT COMDevice : public ACOMDevice {
public:
    COMDevice();
    ~COMDevice() override;

    bool connect(DeviceIoParams* params) override;
    // False once the port is closed or its device went away.
    bool connected() override;
    using ADevice::disconnect;
    void disconnect() override;
    using ADevice::read;
    unsigned read(char* buffer, unsigned size, DeviceIoParams* params) override;
    using ADevice::write;
    unsigned write(const char* data, unsigned length, DeviceIoParams* params) override;

    // This device's open port first, then every other port that can be opened now.
    std::vector<std::wstring> availableCOMPorts() override;
    const std::wstring& portName() override;
    // The open port's settings; 0, 0, 255 and 255 while no port is open.
    unsigned baudRate() override;
    unsigned byteSize() override;
    TParity parity() override;
    TStopBits stopBits() override;

private:
    std::unique_ptr<SerialLine> m_line;
    std::wstring m_portName;
    unsigned m_readTimeout = 0;
};

} // namespace device
