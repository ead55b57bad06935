#include "velm/graphs/time_axis.h"

#include <QLocale>
#include <QObject>

namespace reporter_velm {

namespace {

// The moment's date and time of day as seconds, without a time zone's rules (which the system
// would look up on every call).
qint64 fieldSeconds(const QDateTime& t)
{
    return t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000;
}

} // namespace

TimeAxis::TimeAxis(int length, int minSpacing, const QDateTime& from, const QDateTime& to)
    : m_length(length), m_minSpacing(minSpacing), m_from(from), m_to(to), m_cursor(from),
      m_fromSeconds(fieldSeconds(from)), m_total(fieldSeconds(to) - m_fromSeconds)
{
    // Hours read as times and days with their date, so that a label stands on its own.
    m_levels = {{1, 1, QStringLiteral("ss")},        {60, 2, QStringLiteral("mm")},
                {5, 2, QStringLiteral("hh:mm")},     {2, 2, QStringLiteral("hh:mm")},
                {3, 2, QStringLiteral("hh:mm")},     {2, 3, QStringLiteral("hh:mm")},
                {2, 3, QStringLiteral("hh:mm")},     {2, 3, QStringLiteral("hh:mm")},
                {2, 3, QStringLiteral("hh:mm")},     {3, 4, QStringLiteral("ddd d.M.")},
                {7, 4, QStringLiteral("ddd d.M.")}};
}

qint64 TimeAxis::step(int level) const
{
    qint64 seconds = 1;
    for (int l = 0; l <= level && l < levelCount(); ++l)
        seconds *= m_levels[static_cast<std::size_t>(l)].factor;
    return seconds;
}

int TimeAxis::firstLevel() const
{
    int level = 0;
    while (stepPixels(level) < m_minSpacing && level < levelCount() - 1)
        ++level;
    return level;
}

bool TimeAxis::atEnd() const
{
    return m_total <= 0 || fieldSeconds(m_cursor) - m_fromSeconds > m_total;
}

bool TimeAxis::isOnLevel(int level) const
{
    const QTime t = m_cursor.time();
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
        return wholeMinute && t.minute() == 0 && t.hour() % (2 << (level - 6)) == 0;
    case 9:
        return t == QTime(0, 0);
    case 10:
        return t == QTime(0, 0) && m_cursor.date().dayOfWeek() == Qt::Monday;
    default:
        return false;
    }
}

QString TimeAxis::label(int level) const
{
    return QLocale().toString(m_cursor, m_levels[static_cast<std::size_t>(level)].format);
}

int TimeAxis::stepPixels(int level) const
{
    if (m_total <= 0)
        return 0;
    return static_cast<int>(double(step(level)) * m_length / double(m_total));
}

int TimeAxis::position(const QDateTime& t) const
{
    if (m_total <= 0)
        return 0;
    return static_cast<int>(double(fieldSeconds(t) - m_fromSeconds) * m_length / double(m_total));
}

int TimeAxis::position(const velm::DateTime& t) const
{
    if (m_total <= 0)
        return 0;
    const qint64 seconds = (t.date().serialDay() + 2440588) * 86400 + t.time().secondsOfDay();
    return static_cast<int>(double(seconds - m_fromSeconds) * m_length / double(m_total));
}

QString TimeAxis::title() const
{
    return QObject::tr("date & time");
}

} // namespace reporter_velm
