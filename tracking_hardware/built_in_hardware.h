#pragma once

// The tracking hardware built into dllRovenna, which createTHDClass hands out.

namespace thd {

class ATrackingHardware;

// A new built-in unit object, or null while this build has none.
ATrackingHardware* createBuiltInHardware();

} // namespace thd
