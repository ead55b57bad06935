#pragma once

// The time axis of a report graph, from one moment to another. Levels: 1 second ("ss"), 1 minute
// ("mm"), 5, 10 and 30 minutes and 1, 2, 4 and 8 hours ("hh:mm"), a day and a week (at Mondays),
// both as the day's name and date ("Wed 4.6."). A period of no length has no ticks and puts every
// moment at the origin.

#include "common/date_time.h"
#include "velm/graphs/a_axis.h"

#include <QDateTime>

#include <vector>

namespace reporter_velm {

class TimeAxis : public AAxis {
public:
    TimeAxis(int length, int minSpacing, const QDateTime& from, const QDateTime& to);

    int firstLevel() const override;
    int levelCount() const override { return static_cast<int>(m_levels.size()); }
    void reset() override;
    bool atEnd() const override;
    bool isOnLevel(int level) const override;
    QString label(int level) const override;
    void advance(int level) override { moveCursor(m_cursorMSecs + step(level) * 1000); }
    int stepPixels(int level) const override;
    int cursorPosition() const override;
    int tickLength(int level) const override { return m_levels[static_cast<std::size_t>(level)].tickLength; }
    QString title() const override;

    // Pixels from the origin to the moment. Moments count by their local date and time of day,
    // as the labels read them.
    int position(const QDateTime& t) const;
    int position(const velm::DateTime& t) const;
    // Seconds of one step of the level.
    qint64 step(int level) const;

private:
    struct Level {
        int factor;
        int tickLength;
        QString format;
        // The label reads the date alone, else the time of day alone.
        bool date;
    };
    // The cursor at that moment since the epoch, in local time: stepped as Qt adds seconds to a
    // local moment, its date and time of day looked up as Qt does, without Qt's calls that read the
    // zone's file again at every step.
    void moveCursor(qint64 msecsSinceEpoch);
    // Pixels to the moment of those seconds of its local date and time of day.
    int positionOf(qint64 fieldSeconds) const;

    int m_length;
    int m_minSpacing;
    std::vector<Level> m_levels;
    QDateTime m_from;
    QDateTime m_to;
    qint64 m_fromMSecs;
    qint64 m_cursorMSecs = 0;
    QDate m_cursorDate;
    QTime m_cursorTime;
    // Seconds of the start's date and time of day, and from the start to the end.
    qint64 m_fromSeconds;
    qint64 m_total;
};

} // namespace reporter_velm
