#pragma once

// What the graph report hands to the report graphs besides the journeys: horizontal speed marks
// and the timelines of one digital input.

#include "common/date_time.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <vector>

namespace reporter_velm {

struct SpeedMark {
    // km/h, read as an integer.
    QVariant value;
    QColor colour;
    QString label;
};

struct InputTimeline {
    // The state at the first change time (true: on).
    bool initialState = false;
    // The first entry is where the timeline begins; every later one but the last is a moment the
    // state flips, and the last ends the timeline. Local dates and times as the positions hold them,
    // placed on the time axis by their fields as the speed curve is.
    std::vector<velm::DateTime> changeTimes;
};

} // namespace reporter_velm
