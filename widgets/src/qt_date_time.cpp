#include "widgets/qt_date_time.h"

namespace velm {

Date dateQt2Velm(const QDate& date)
{
    return Date(static_cast<unsigned>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
}

QDate dateVelm2Qt(const Date& date)
{
    return QDate(static_cast<int>(date.year()), static_cast<int>(date.month()), static_cast<int>(date.day()));
}

Time timeQt2Velm(const QTime& time)
{
    return Time(static_cast<unsigned>(time.hour()), static_cast<unsigned>(time.minute()),
                static_cast<unsigned>(time.second()));
}

QTime timeVelm2Qt(const Time& time)
{
    return QTime(static_cast<int>(time.hour()), static_cast<int>(time.minute()), static_cast<int>(time.second()), 0);
}

DateTime dateTimeQt2Velm(const QDateTime& dateTime)
{
    return DateTime(dateQt2Velm(dateTime.date()), timeQt2Velm(dateTime.time()));
}

QDateTime dateTimeVelm2Qt(const DateTime& dateTime)
{
    return QDateTime(dateVelm2Qt(dateTime.date()), timeVelm2Qt(dateTime.time()), Qt::LocalTime);
}

} // namespace velm
