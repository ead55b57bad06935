// The test plug-in libraries of the tracker's tests. They are built under names that no plug-in
// mask matches, so the program never loads them from the build's program folder; the tests copy
// them into a folder of their own under "thd..." and "rpt..." names.

#if defined(FAKE_HARDWARE_PLUGIN)
#include "tests/plugins/tracker/fake_hardware.h"

extern "C" thd::ATrackingHardware* createTHDClass()
{
    return new tracker_test::FakeHardware();
}

#elif defined(SMALL_HARDWARE_PLUGIN)
#include "tests/plugins/tracker/fake_hardware.h"

extern "C" thd::ATrackingHardware* createTHDClass()
{
    return new tracker_test::FakeHardware(L"Small", true);
}

#elif defined(BUILT_IN_UNIT_PLUGIN)
#include "thd_velm/tracking_hardware_velm.h"

#include <atomic>
#include <cstddef>

namespace {

std::atomic<std::size_t> g_emptyReads{0};

// Counts the reads that found nothing: what asking a fleet on one server costs.
class CountingBuiltInUnit : public thd_velm::TrackingHardwareVelm {
public:
    using TrackingHardwareVelm::TrackingHardwareVelm;
    bool readAndProcessData(device::ADevice& device, const thd::VehicleActions& executing) override
    {
        const bool read = TrackingHardwareVelm::readAndProcessData(device, executing);
        if (!read)
            ++g_emptyReads;
        return read;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) std::size_t fakeBuiltInUnitEmptyReads()
{
    return g_emptyReads;
}

// The built-in unit with short waits, so that a missing reply ends a test quickly.
extern "C" thd::ATrackingHardware* createTHDClass()
{
    thd_velm::VtuTimings timings;
    timings.gprsPollMs = 1;
    timings.confirmationPollMs = 1;
    timings.serialReplyPollMs = 1;
    timings.gprsReplyLimitMs = 2000;
    timings.serialReplyLimitMs = 3000;
    timings.greetingPollMs = 10;
    timings.greetingSettleMs = 0;
    return new CountingBuiltInUnit(timings);
}

#elif defined(FAKE_REPORTER_PLUGIN)
#include "tests/plugins/tracker/fake_reporter.h"

extern "C" __attribute__((visibility("default"))) reporter::AReporter*
createReporterClass(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                    reporter::VehicleDataCallback vehicleDataCallback, void* context)
{
    return new tracker_test::FakeReporter(units, addressCallback, vehicleDataCallback, context);
}
#endif
