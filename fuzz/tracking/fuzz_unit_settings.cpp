// Settings blocks come from the unit: any bytes of any length must parse without a read past the
// payload, and whatever they set must build blocks of the right size that parse again to the
// same settings block.

#include "common/log_file.h"
#include "thd_velm/tracking_hardware_velm_settings.h"

#include <cstdint>
#include <cstdlib>

using thd_velm::TrackingHardwareVelmSettings;

namespace {

// Builds each kind of block from the settings and parses it back. The unit block must exist for
// whatever settings arrive here; the other two builders may return nothing, which skips their
// checks.
void checkRebuild(const TrackingHardwareVelmSettings& settings)
{
    const auto older = TrackingHardwareVelmSettings::buildUnitSettingsBlock(settings, device::DeviceTypeTcpIp, {});
    if (!older || older->size() != TrackingHardwareVelmSettings::kOlderBlockSize)
        std::abort();
    TrackingHardwareVelmSettings again;
    TrackingHardwareVelmSettings::parseUnitSettingsBlock(older->data(), older->size(), again);
    // Blocks are compared, not settings: a value may change on its way into the first block, but a
    // second build must then repeat that block exactly.
    if (TrackingHardwareVelmSettings::buildUnitSettingsBlock(again, device::DeviceTypeTcpIp, {}) != older)
        std::abort();

    if (const auto vtu9 = TrackingHardwareVelmSettings::buildVtu9SettingsBlock(settings, device::DeviceTypeCom)) {
        if (vtu9->size() != TrackingHardwareVelmSettings::kVtu9BlockSize ||
            !TrackingHardwareVelmSettings::parseVtu9SettingsBlock(vtu9->data(), vtu9->size(), again))
            std::abort();
    }
    if (const auto gprs = TrackingHardwareVelmSettings::buildGprsSettingsBlock(settings)) {
        if (gprs->size() != TrackingHardwareVelmSettings::kGprsBlockSize)
            std::abort();
        TrackingHardwareVelmSettings::parseGprsSettingsBlock(gprs->data(), gprs->size(), again);
        // Here one field is held against the original settings, so the host address must survive
        // the block unchanged.
        if (again.m_hostServerIp != settings.m_hostServerIp)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log.initFile(L"/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    TrackingHardwareVelmSettings settings;
    const std::uint8_t* payload = data + 1;
    const std::size_t length = size - 1;
    // The first byte picks the parser and is not part of the payload: 7 % 3 = 1 picks the second.
    // A one-byte input hands the parser a length of zero.
    switch (data[0] % 3) {
    case 0:
        TrackingHardwareVelmSettings::parseUnitSettingsBlock(payload, length, settings);
        break;
    case 1:
        // Refusal is accepted only for a payload longer than the block; a shorter or empty one
        // must parse.
        if (!TrackingHardwareVelmSettings::parseVtu9SettingsBlock(payload, length, settings) &&
            length <= TrackingHardwareVelmSettings::kVtu9BlockSize)
            std::abort();
        break;
    default:
        TrackingHardwareVelmSettings::parseGprsSettingsBlock(payload, length, settings);
        break;
    }
    // Runs after a refused parse too, so whatever the parser left in the settings must still
    // build.
    checkRebuild(settings);
    return 0;
}
