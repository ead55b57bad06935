#pragma once

// How the program tells the user and the log about failures: the exception callback of the
// system's catch sites, the Qt message handler, and the questions the common library asks.

#include "common/exception.h"

#include <QString>
#include <QtGlobal>

#include <exception>

namespace tavila {

// Breaks a long text at blanks, scanning from its end, so that the message boxes stay narrow:
// a text of up to 50 characters is left alone, the first 51 characters are never broken and a
// run without blanks stays whole.
QString wrapLines(const QString& text);

// The text of the error box: the message, the version, the Qt version, the log file to send, and
// the question (or, when fatal, the notice that the program ends).
QString exceptionReportText(const QString& message, bool fatal, const QString& version, const QString& logFile);

// The exception callback: records the exception for the shutdown and asks the user whether to
// quit. From a thread other than the GUI thread the question is posted to the GUI thread.
void exceptionCallback(const wchar_t* text, int fatal);

// What a start without a reachable display says, on the standard error stream.
inline constexpr const char* kNoDisplayText =
    "Orbisk needs a graphical display: neither DISPLAY nor WAYLAND_DISPLAY reaches one.";

// Qt warnings go to the log; a fatal message shows the log's error box, then ends the process.
// Before the Qt application object is whole a fatal message means that its windowing back end
// could not start: that is said plainly and the process ends with 1.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Installs the callback, the Qt message handler and the box for the common library's questions.
void installReporting();

// Boxes can be shown only while the Qt application object is whole: before that (a display that
// cannot be reached fails inside its constructor) reports go to the log alone.
void setBoxesAvailable(bool available);

// Runs the step as a catch site: an exception that leaves it is logged and reported (not fatal)
// and the result is false.
template <typename Step> bool runReported(Step&& step)
{
    try {
        step();
        return true;
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    return false;
}

} // namespace tavila
