#pragma once

// Dates and times packed into 32-bit words, so that numeric order is chronological order:
//   Date: year in bits 16-31, month (1-12) in bits 8-15, day (1-31) in bits 0-7
//   Time: hour in bits 16-23, minute in bits 8-15, second in bits 0-7
// 0xFFFFFFFF is the invalid date and the invalid time. The calendar is the proleptic Gregorian.

#include "common/basis_export.h"

#include <cstdint>
#include <string>

namespace velm {

class BASIS_EXPORT Date {
public:
    static constexpr std::uint32_t kInvalid = 0xFFFFFFFF;

    Date() = default;
    Date(unsigned year, unsigned month, unsigned day) { init(year, month, day); }
    explicit Date(std::uint32_t value) : m_value(value) {}

    void init(unsigned year, unsigned month, unsigned day)
    {
        m_value = (static_cast<std::uint32_t>(year) << 16) | ((month & 0xFF) << 8) | (day & 0xFF);
    }
    unsigned year() const { return m_value >> 16; }
    unsigned month() const { return (m_value >> 8) & 0xFF; }
    unsigned day() const { return m_value & 0xFF; }
    std::uint32_t value() const { return m_value; }
    void setValue(std::uint32_t value) { m_value = value; }

    // False for the invalid date; with checkYear also when the year lies beyond next year (UTC).
    bool valid(bool checkYear) const;

    Date operator+(int days) const;
    bool operator==(const Date&) const = default;
    auto operator<=>(const Date& other) const { return m_value <=> other.m_value; }

    // Days since 1970-01-01 of this date, and back.
    std::int64_t serialDay() const;
    static Date fromSerialDay(std::int64_t days);

private:
    std::uint32_t m_value = kInvalid;
};

class BASIS_EXPORT Time {
public:
    static constexpr std::uint32_t kInvalid = 0xFFFFFFFF;

    Time() = default;
    Time(unsigned hour, unsigned minute, unsigned second) { init(hour, minute, second); }
    explicit Time(std::uint32_t value) : m_value(value) {}

    void init(unsigned hour, unsigned minute, unsigned second)
    {
        m_value = ((hour & 0xFF) << 16) | ((minute & 0xFF) << 8) | (second & 0xFF);
    }
    unsigned hour() const { return (m_value >> 16) & 0xFF; }
    unsigned minute() const { return (m_value >> 8) & 0xFF; }
    unsigned second() const { return m_value & 0xFF; }
    std::uint32_t value() const { return m_value; }
    void setValue(std::uint32_t value) { m_value = value; }
    bool valid() const { return m_value != kInvalid; }

    int secondsOfDay() const { return static_cast<int>(hour() * 3600 + minute() * 60 + second()); }
    // The difference in seconds.
    int operator-(const Time& other) const { return secondsOfDay() - other.secondsOfDay(); }
    bool operator==(const Time&) const = default;
    auto operator<=>(const Time& other) const { return m_value <=> other.m_value; }

private:
    std::uint32_t m_value = kInvalid;
};

class BASIS_EXPORT DateTime {
public:
    enum WeekDay { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

    // local time = UTC + this shift, in seconds; kSystemRules: the operating system's time zone.
    static constexpr std::int32_t kSystemRules = 2147483647;
    static std::int32_t m_timeLocal2UtcSeconds;

    DateTime() = default;
    DateTime(const Date& date, const Time& time) : m_date(date), m_time(time) {}

    static DateTime currentLocalDateTime();
    static DateTime currentUtcDateTime();
    // Milliseconds of a monotonic clock, wrapping at 2^32; only differences mean anything.
    static unsigned clockMiliseconds();

    void init(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second);
    void initDate(unsigned year, unsigned month, unsigned day);

    const Date& date() const { return m_date; }
    const Time& time() const { return m_time; }
    Date& date() { return m_date; }
    Time& time() { return m_time; }
    bool valid() const { return m_date.value() != Date::kInvalid || m_time.value() != Time::kInvalid; }

    DateTime operator+(int seconds) const;
    // Seconds from other to this.
    int operator-(const DateTime& other) const;
    bool operator==(const DateTime& other) const = default;
    bool operator<(const DateTime& other) const { return key() < other.key(); }
    bool operator<=(const DateTime& other) const { return key() <= other.key(); }
    bool operator>(const DateTime& other) const { return key() > other.key(); }
    bool operator>=(const DateTime& other) const { return key() >= other.key(); }

    // This moment, taken as UTC, in local time; and taken as local time, in UTC.
    DateTime toLocal() const;
    DateTime toUtc() const;
    WeekDay weekDay() const;
    // "yyyy/mm/dd hh:mm:ss", as the log writes its moments.
    std::wstring text() const;

    // Seconds since 1970-01-01 00:00:00 of the fields as they stand (no time zone applied).
    std::int64_t serialSeconds() const;
    static DateTime fromSerialSeconds(std::int64_t seconds);

private:
    std::uint64_t key() const { return (static_cast<std::uint64_t>(m_date.value()) << 32) | m_time.value(); }

    Date m_date;
    Time m_time;
};

} // namespace velm
