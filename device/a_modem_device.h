#pragma once

// A data call through a modem. connect leaves a result code in the parameters:
//   0 connected, 1 dialling stopped by disconnect,
//   1000 the call gave no data line, 1001 modem layer not available, 1002 no usable protocol,
//   1003 no modem of that name, 1004 the modem could not be opened, 1005 the call could not be
//   made or ended for another reason, 1006 busy, 1007 no answer, 1008 no dial tone,
//   1009 call rejected, 1010 number unreachable.

#include "device/a_device.h"

#include <string>
#include <vector>

namespace device {

struct ROVENNA_EXPORT ModemIoParams : ADevice::DeviceIoParams {
    // A name as AModemDevice::modems lists it.
    std::wstring modemName;
    // Narrow text in the system code page.
    std::string phoneNumber;
    // Tone ("T") or pulse ("P") dialling.
    bool toneDialing = true;
};

class ROVENNA_EXPORT AModemDevice : public ADevice {
public:
    enum ModemResult : std::uint32_t {
        ModemConnected = 0,
        ModemDialStopped = 1,
        ModemNoDataLine = 1000,
        ModemNotAvailable = 1001,
        ModemNoProtocol = 1002,
        ModemNotFound = 1003,
        ModemOpenFailed = 1004,
        ModemCallFailed = 1005,
        ModemBusy = 1006,
        ModemNoAnswer = 1007,
        ModemNoDialTone = 1008,
        ModemRejected = 1009,
        ModemUnreachable = 1010,
    };

    using ADevice::ADevice;

    DeviceType type() const override { return DeviceTypeModem; }

    virtual std::vector<std::wstring> modems() const = 0;
};

} // namespace device
