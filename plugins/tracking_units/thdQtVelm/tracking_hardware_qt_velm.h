#pragma once

// The built-in unit's hardware with the steps its actions leave to the user: the start of a
// history download is asked before the download is queued, an output is activated only after a
// confirmation, and a unit's settings, once fetched, open in a dialog whose confirmation sends
// them back to the unit. Everything else is the core's hardware unchanged.

#include "thd_velm/tracking_hardware_velm.h"

#include <QObject>

#include <cstdint>

namespace velm {
class DateTime;
}

namespace thdqt_velm {

class TrackingHardwareQtVelm : public QObject, public thd_velm::TrackingHardwareVelm {
    Q_OBJECT

public:
    TrackingHardwareQtVelm();
    ~TrackingHardwareQtVelm() override;

    // True lets the host queue the batch. A question the user declines ends every action of the
    // batch as cancelled.
    bool actionsPrepare(std::vector<thd::VehicleAction*> actions) override;
    // After a successful settings fetch: the settings dialog of the unit's firmware; its
    // confirmation gives the send action as the follow-up.
    const thd::TrackingHardwareActionDefinition* actionFinalize(thd::VehicleAction& action) override;

    // A start moment as the download action carries it: the date word above the time word.
    static std::uint64_t packHistoryStart(const velm::DateTime& start);
};

} // namespace thdqt_velm
