/*
 * Keeps one process-wide clock function; while it is null, reportNow gives the system's local
 * time.
 */
#include "velm/report_clock.h"

namespace reporter_velm {

namespace {

ReportClock g_clock = nullptr;

} // namespace

QDateTime reportNow()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void setReportClock(ReportClock clock)
{
    g_clock = clock;
}

} // namespace reporter_velm
