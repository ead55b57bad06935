// The plug-in's entry points, looked up by name; only the plug-in library holds them.

#include "velm/reporter_velm.h"

#include <new>

extern "C" {
RPT_VELM_EXPORT reporter::AReporter* createReporterClass(const velm::UnitConvertor& units,
                                                         reporter::AddressCallback addressCallback,
                                                         reporter::VehicleDataCallback vehicleDataCallback,
                                                         void* context)
{
    return new (std::nothrow) reporter_velm::ReporterVelm(units, addressCallback, vehicleDataCallback, context);
}

RPT_VELM_EXPORT void destroyReporterClass(reporter::AReporter* reporter)
{
    delete reporter;
}
}
