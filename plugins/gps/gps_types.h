#pragma once

// The GPS fix crosses from the device thread to the GUI thread as a queued signal argument, under
// the name the circuit document spells: "gps::GpsData".

#include "plugins/gps/gps_export.h"

#include "common/gps_data.h"

#include <QMetaType>

Q_DECLARE_METATYPE(gps::GpsData)

namespace gps_qt {

// Registers the fix by its signature name; safe to call more than once.
GPS_EXPORT void registerGpsDataType();

} // namespace gps_qt
