/*
 * Does calendar arithmetic by turning packed fields into a count of days or seconds since
 * 1970-01-01, adding there and unpacking the sum. Date works through the two civil-day helpers,
 * and DateTime adds the seconds of the day on top. Conversion between UTC and local time depends
 * on the shared m_timeLocal2UtcSeconds: under kSystemRules the platform and C library calls
 * decide, otherwise the shift is simply added or subtracted.
 */
#include "common/date_time.h"

#include "common/platform/clock.h"
#include "common/platform/wformat.h"

#include <ctime>

namespace velm {

std::int32_t DateTime::m_timeLocal2UtcSeconds = DateTime::kSystemRules;

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. 1970-01-01 becomes year 1969, era 4, year of era 369, day 306: 584388 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far in the era, so that dividing by 365 gives the right
    // year even on a leap day.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Division truncates toward zero, so a negative inexact quotient is lowered by one. For -1 /
    // 86400 this gives -1, and fromSerialSeconds(-1) yields 1969-12-31 23:59:59.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

DateTime fromTm(const std::tm& tm)
{
    DateTime result;
    // tm counts years from 1900 and months from 0; a leap second, 60, is folded into 59.
    result.init(static_cast<unsigned>(tm.tm_year + 1900), static_cast<unsigned>(tm.tm_mon + 1),
                static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                static_cast<unsigned>(tm.tm_sec > 59 ? 59 : tm.tm_sec));
    return result;
}

} // namespace

bool Date::valid(bool checkYear) const
{
    if (m_value == kInvalid)
        return false;
    if (checkYear) {
        const DateTime now = DateTime::currentUtcDateTime();
        if (year() > now.date().year() + 1)
            return false;
    }
    return true;
}

std::int64_t Date::serialDay() const { return daysFromCivil(year(), month(), day()); }

Date Date::fromSerialDay(std::int64_t days)
{
    std::int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civilFromDays(days, y, m, d);
    return Date(static_cast<unsigned>(y), m, d);
}

// Going through the day count carries over month ends and leap days: 2024-02-28 plus 2 gives
// 2024-03-01.
Date Date::operator+(int days) const { return fromSerialDay(serialDay() + days); }

std::int64_t DateTime::serialSeconds() const { return m_date.serialDay() * 86400 + m_time.secondsOfDay(); }

DateTime DateTime::fromSerialSeconds(std::int64_t seconds)
{
    const std::int64_t days = floorDiv(seconds, 86400);
    const auto rest = static_cast<unsigned>(seconds - days * 86400);
    return DateTime(Date::fromSerialDay(days), Time(rest / 3600, (rest / 60) % 60, rest % 60));
}

DateTime DateTime::currentUtcDateTime()
{
    std::tm tm {};
    platform::utcTime(std::time(nullptr), tm);
    return fromTm(tm);
}

DateTime DateTime::currentLocalDateTime()
{
    // The platform's local time knows nothing of a fixed shift, so that case starts from UTC.
    if (m_timeLocal2UtcSeconds != kSystemRules)
        return currentUtcDateTime().toLocal();
    std::tm tm {};
    platform::localTime(std::time(nullptr), tm);
    return fromTm(tm);
}

unsigned DateTime::clockMiliseconds() { return platform::tickCount(); }

void DateTime::init(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second)
{
    m_date.init(year, month, day);
    m_time.init(hour, minute, second);
}

// Leaves the time as it was, which in a default object is the invalid time.
void DateTime::initDate(unsigned year, unsigned month, unsigned day) { m_date.init(year, month, day); }

DateTime DateTime::operator+(int seconds) const { return fromSerialSeconds(serialSeconds() + seconds); }

int DateTime::operator-(const DateTime& other) const
{
    return static_cast<int>(serialSeconds() - other.serialSeconds());
}

DateTime DateTime::toLocal() const
{
    if (m_timeLocal2UtcSeconds != kSystemRules)
        return *this + m_timeLocal2UtcSeconds;
    std::tm tm {};
    // serialSeconds() reads the fields as UTC, as this call needs; on failure the moment comes
    // back unconverted.
    if (!platform::localTime(static_cast<std::time_t>(serialSeconds()), tm))
        return *this;
    return fromTm(tm);
}

DateTime DateTime::toUtc() const
{
    if (m_timeLocal2UtcSeconds != kSystemRules)
        return *this + (-m_timeLocal2UtcSeconds);
    std::tm tm {};
    tm.tm_year = static_cast<int>(m_date.year()) - 1900;
    tm.tm_mon = static_cast<int>(m_date.month()) - 1;
    tm.tm_mday = static_cast<int>(m_date.day());
    tm.tm_hour = static_cast<int>(m_time.hour());
    tm.tm_min = static_cast<int>(m_time.minute());
    tm.tm_sec = static_cast<int>(m_time.second());
    // A negative value makes mktime work out whether daylight saving time applies at that moment.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return *this;
    std::tm utc {};
    if (!platform::utcTime(t, utc))
        return *this;
    return fromTm(utc);
}

DateTime::WeekDay DateTime::weekDay() const
{
    // 1970-01-01 was a Thursday.
    const std::int64_t days = m_date.serialDay();
    // The remainder is negative for days before 1970, so 7 is added along with Thursday's 4: day
    // -1 gives (-1 + 7 + 4) % 7 = 3, Wednesday.
    return static_cast<WeekDay>(((days % 7) + 7 + 4) % 7);
}

std::wstring DateTime::text() const
{
    return platform::formatWide(L"%04u/%02u/%02u %02u:%02u:%02u", m_date.year(), m_date.month(), m_date.day(),
                                m_time.hour(), m_time.minute(), m_time.second());
}

} // namespace velm
