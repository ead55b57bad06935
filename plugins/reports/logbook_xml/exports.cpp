// The plug-in's entry points, looked up by name; only the plug-in library holds them.

#include "logbook_xml/reporter_spz2005.h"

#include <new>

extern "C" {
RPT_WRITER_EXPORT reporter::AReporter* createReporterClass(const velm::UnitConvertor& units,
                                                           reporter::AddressCallback addressCallback,
                                                           reporter::VehicleDataCallback vehicleDataCallback,
                                                           void* context)
{
    return new (std::nothrow) reporter_spz2005::ReporterSpz2005(units, addressCallback, vehicleDataCallback, context);
}

RPT_WRITER_EXPORT void destroyReporterClass(reporter::AReporter* reporter)
{
    delete reporter;
}
}
