#pragma once

// The common library's packed dates and times to Qt's and back. Milliseconds are dropped on the
// way in and zero on the way out; a velm::DateTime becomes a local QDateTime.

#include "common/rovenna_export.h"
#include "common/date_time.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace velm {

ROVENNA_EXPORT Date dateQt2Velm(const QDate& date);
ROVENNA_EXPORT QDate dateVelm2Qt(const Date& date);
ROVENNA_EXPORT Time timeQt2Velm(const QTime& time);
ROVENNA_EXPORT QTime timeVelm2Qt(const Time& time);
ROVENNA_EXPORT DateTime dateTimeQt2Velm(const QDateTime& dateTime);
ROVENNA_EXPORT QDateTime dateTimeVelm2Qt(const DateTime& dateTime);

} // namespace velm
