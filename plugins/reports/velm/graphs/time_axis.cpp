/*
 * Places moments on the axis by their local date and time of day, while ticks advance by elapsed
 * milliseconds. The cursor is therefore held twice: as milliseconds since the epoch for stepping,
 * and as date and time for labels, level tests and positions. reset and moveCursor set both forms
 * together, and any other change to the cursor must do the same.
 */
#include "velm/graphs/time_axis.h"

#include "common/platform/clock.h"

#include <QLocale>
#include <QObject>

#include <cstdint>
#include <ctime>
#include <limits>

namespace reporter_velm {

namespace {

// The moment's date and time of day as seconds, without a time zone's rules (which the system
// would look up on every call).
qint64 fieldSeconds(const QDate& date, const QTime& time)
{
    // Milliseconds are dropped, so moments within one second share a position.
    return date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
}

qint64 fieldSeconds(const QDateTime& t)
{
    return fieldSeconds(t.date(), t.time());
}

} // namespace

// m_total is worked out from m_fromSeconds, which must stay declared before it, as members are
// initialised in the order of their declaration.
TimeAxis::TimeAxis(int length, int minSpacing, const QDateTime& from, const QDateTime& to)
    : m_length(length), m_minSpacing(minSpacing), m_from(from), m_to(to), m_fromMSecs(from.toMSecsSinceEpoch()),
      m_fromSeconds(fieldSeconds(from)), m_total(fieldSeconds(to) - m_fromSeconds)
{
    // Hours read as times and days with their date, so that a label stands on its own.
    m_levels = {{1, 1, QStringLiteral("ss"), false},          {60, 2, QStringLiteral("mm"), false},
                {5, 2, QStringLiteral("hh:mm"), false},       {2, 2, QStringLiteral("hh:mm"), false},
                {3, 2, QStringLiteral("hh:mm"), false},       {2, 3, QStringLiteral("hh:mm"), false},
                {2, 3, QStringLiteral("hh:mm"), false},       {2, 3, QStringLiteral("hh:mm"), false},
                {2, 3, QStringLiteral("hh:mm"), false},       {3, 4, QStringLiteral("ddd d.M."), true},
                {7, 4, QStringLiteral("ddd d.M."), true}};
    reset();
}

void TimeAxis::reset()
{
    m_cursorMSecs = m_fromMSecs;
    m_cursorDate = m_from.date();
    m_cursorTime = m_from.time();
}

void TimeAxis::moveCursor(qint64 msecsSinceEpoch)
{
    m_cursorMSecs = msecsSinceEpoch;
    // Qt reads the system's local time for moments from 1970 to 2038 and works out the others itself.
    const qint64 seconds = msecsSinceEpoch / 1000;
    std::tm local{};
    // Qt does the conversion when the start is not in local time, the moment lies outside the
    // system lookup's range, or that lookup fails.
    if (m_from.timeSpec() != Qt::LocalTime || msecsSinceEpoch < 0 ||
        seconds > std::numeric_limits<std::int32_t>::max() ||
        !velm::platform::localTime(static_cast<std::time_t>(seconds), local)) {
        const QDateTime moment = m_from.addMSecs(msecsSinceEpoch - m_fromMSecs);
        m_cursorDate = moment.date();
        m_cursorTime = moment.time();
        return;
    }
    // tm_year counts from 1900 and tm_mon from 0. The remainder cannot be negative, as moments
    // before 1970 took the branch above.
    m_cursorDate = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    m_cursorTime = QTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(msecsSinceEpoch % 1000));
}

// Where clocks go forward from 2:00 to 3:00, one hour's step from 1:00 moves the cursor two hours
// along the axis.
int TimeAxis::cursorPosition() const
{
    return positionOf(fieldSeconds(m_cursorDate, m_cursorTime));
}

// On 600 pixels for one day, noon of a period starting at midnight lies at 43200 * 600 / 86400 =
// 300. Nothing is clamped: moments before the start come out negative.
int TimeAxis::positionOf(qint64 seconds) const
{
    if (m_total <= 0)
        return 0;
    return static_cast<int>(double(seconds - m_fromSeconds) * m_length / double(m_total));
}

// Each factor counts steps of the level below: level 4 is 1 * 60 * 5 * 2 * 3 = 1800 seconds.
qint64 TimeAxis::step(int level) const
{
    qint64 seconds = 1;
    for (int l = 0; l <= level && l < levelCount(); ++l)
        seconds *= m_levels[static_cast<std::size_t>(l)].factor;
    return seconds;
}

// For one day on 600 pixels with 10 wanted, ten minutes get 4 pixels and half an hour 12, so level
// 4 is chosen.
int TimeAxis::firstLevel() const
{
    int level = 0;
    while (stepPixels(level) < m_minSpacing && level < levelCount() - 1)
        ++level;
    return level;
}

// A cursor exactly on the end is still inside, so the end can carry a tick.
bool TimeAxis::atEnd() const
{
    return m_total <= 0 || fieldSeconds(m_cursorDate, m_cursorTime) - m_fromSeconds > m_total;
}

bool TimeAxis::isOnLevel(int level) const
{
    const QTime& t = m_cursorTime;
    const bool wholeMinute = t.second() == 0 && t.msec() == 0;
    switch (level) {
    case 0:
        return true;
    case 1:
        return wholeMinute;
    case 2:
        return wholeMinute && t.minute() % 5 == 0;
    case 3:
        return wholeMinute && t.minute() % 10 == 0;
    case 4:
        return wholeMinute && t.minute() % 30 == 0;
    case 5:
        return wholeMinute && t.minute() == 0;
    case 6:
    case 7:
    case 8:
        // The shift gives 2, 4 and 8 hours for levels 6, 7 and 8; 12:00 is on levels 6 and 7 but
        // not 8.
        return wholeMinute && t.minute() == 0 && t.hour() % (2 << (level - 6)) == 0;
    case 9:
        return t == QTime(0, 0);
    case 10:
        return t == QTime(0, 0) && m_cursorDate.dayOfWeek() == Qt::Monday;
    default:
        return false;
    }
}

QString TimeAxis::label(int level) const
{
    // The date or the time alone formats as the whole moment would: each format reads only one.
    const Level& l = m_levels[static_cast<std::size_t>(level)];
    return l.date ? QLocale().toString(m_cursorDate, l.format) : QLocale().toString(m_cursorTime, l.format);
}

int TimeAxis::stepPixels(int level) const
{
    if (m_total <= 0)
        return 0;
    return static_cast<int>(double(step(level)) * m_length / double(m_total));
}

int TimeAxis::position(const QDateTime& t) const
{
    return positionOf(fieldSeconds(t));
}

// The offset brings serialDay to the Julian day count fieldSeconds uses, so both overloads give
// the same pixel for the same local moment.
int TimeAxis::position(const velm::DateTime& t) const
{
    return positionOf((t.date().serialDay() + 2440588) * 86400 + t.time().secondsOfDay());
}

QString TimeAxis::title() const
{
    return QObject::tr("date & time");
}

} // namespace reporter_velm
