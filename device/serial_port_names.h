#pragma once

// Names of serial ports as settings store them. Settings written on Windows name ports "COM<n>";
// here "COM<n>" is the n-th standard serial port (/dev/ttyS<n-1>). Any other name is a device
// under /dev ("ttyUSB0") or, when it begins with '/', a path ("/dev/serial/by-id/...").

#include "common/rovenna_export.h"

#include <QString>

#include <string>
#include <vector>

namespace device {

// The path of the device node the name stands for; empty for an empty name.
QString serialPortLocation(const std::wstring& portName);

// The serial ports the system knows of, by their setting names: "COM<n>" in ascending order first,
// then the others by name.
std::vector<std::wstring> serialPortNames();

// Whether the port could be opened now: one the system does not enumerate (a pseudo-terminal
// named by its path) is still usable when this holds.
ROVENNA_EXPORT bool serialPortCanOpen(const std::wstring& portName);

} // namespace device
