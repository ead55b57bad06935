// The built-in unit as a "thd" plug-in for bench_tracker_gprs, which copies this library into its
// plug-in folder under such a name (built as it is, no plug-in mask matches it).

#include "thd_velm/tracking_hardware_velm.h"

extern "C" thd::ATrackingHardware* createTHDClass()
{
    return new thd_velm::TrackingHardwareVelm();
}
