#pragma once

// The tracking hardware built into dllRovenna, which createTHDClass hands out.

namespace thd {

class ATrackingHardware;

// A new built-in unit object.
ATrackingHardware* createBuiltInHardware();

} // namespace thd
