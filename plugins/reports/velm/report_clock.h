#pragma once

// "Now" for the reports (default periods, the generation time in the footer, the age of a last
// position, the report file's name). Tests pin it to a fixed moment.

#include <QDateTime>

namespace reporter_velm {

QDateTime reportNow();

using ReportClock = QDateTime (*)();
// Null restores the system clock.
void setReportClock(ReportClock clock);

} // namespace reporter_velm
