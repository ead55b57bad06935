#pragma once

// What the graph report hands to the report graphs besides the journeys: horizontal speed marks
// and the timelines of one digital input.

#include <QColor>
#include <QDateTime>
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
    // state flips, and the last ends the timeline.
    std::vector<QDateTime> changeTimes;
};

} // namespace reporter_velm
