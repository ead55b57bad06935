/*
 * Turns exceptions, Qt's messages and yes/no questions into message boxes, log lines or the end of
 * the process. installReporting hooks the handlers in, and setBoxesAvailable says when boxes may
 * be shown; before that, a question is answered No and a report that is not fatal shows nothing.
 * Exception boxes are shown in the GUI thread, directly or through its event queue.
 */
#include "main/program_report.h"

#include "bss/an_application.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/platform/message_box.h"
#include "main/tavila_application.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tavila {

namespace {

constexpr int kLineWidth = 50;

// Atomic because the handlers may read it from whichever thread raises a message.
std::atomic<bool> g_boxesAvailable{false};

bool inGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A question that cannot be shown gets No at once, so a worker thread never waits here for an
// answer.
velm::platform::MessageAnswer askYesNo(const wchar_t* caption, const wchar_t* text)
{
    if (!g_boxesAvailable || !inGuiThread())
        return velm::platform::MessageAnswer::No;
    const int answer = bss::AnApplication::messageQuestion(
        QString::fromWCharArray(caption), QString::fromWCharArray(text), QMessageBox::Yes, QMessageBox::No);
    return answer == QMessageBox::Yes ? velm::platform::MessageAnswer::Yes : velm::platform::MessageAnswer::No;
}

void reportInGuiThread(const QString& message, bool fatal)
{
    if (!g_boxesAvailable) {
        if (fatal)
            std::abort();
        return;
    }
    // The arrow replaces a wait cursor that may be set while the box is open. Only the path that
    // goes on restores it; the others abort.
    QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    const TavilaApplication* application = TavilaApplication::instance();
    const QString version = application ? application->version() : QString();
    const QString logFile =
        application && !application->logFile().isEmpty() ? application->logFile() : QObject::tr("(no log file yet)");
    const QString text = exceptionReportText(message, fatal, version, logFile);
    const QString caption = QObject::tr("Application error");
    if (fatal) {
        bss::AnApplication::messageCritical(caption, text, QMessageBox::Ok);
        std::abort();
    }
    if (bss::AnApplication::messageWarning(caption, text, QMessageBox::Abort, QMessageBox::Ignore) ==
        QMessageBox::Abort)
        std::abort();
    QApplication::restoreOverrideCursor();
}

} // namespace

// Works from the end, so that a two-character break moves only text already passed. With 120
// characters and blanks at 110 and 72, passed reaches 51 at i = 69, and the blank at 72, the last
// one met, becomes the break. The 18 positions left are too few for another. A word without blanks
// is not cut: the break waits for the next blank to its left.
QString wrapLines(const QString& text)
{
    QString wrapped = text;
    if (wrapped.size() <= kLineWidth)
        return wrapped;
    int passed = 0;
    int blank = -1;
    for (int i = int(wrapped.size()) - 1; i > kLineWidth; --i) {
        ++passed;
        if (wrapped.at(i) == QLatin1Char(' '))
            blank = i;
        if (passed > kLineWidth && blank >= 0) {
            wrapped.replace(blank, 1, QStringLiteral("\r\n"));
            passed = 0;
            blank = -1;
        }
    }
    return wrapped;
}

// Only the message is wrapped. The last sentence must match the buttons reportInGuiThread offers:
// a notice for Ok, a question for Abort or Ignore.
QString exceptionReportText(const QString& message, bool fatal, const QString& version, const QString& logFile)
{
    return QObject::tr("Application encountered errors, please contact technical support") + QLatin1Char('\n') +
           QObject::tr("and report following message:") + QStringLiteral("\n\n") + wrapLines(message) +
           QLatin1Char('\n') + QObject::tr("version:") + QLatin1Char(' ') + version + QStringLiteral(" qt: ") +
           QString::fromLatin1(qVersion()) + QStringLiteral("\n\n") +
           QObject::tr("Do not forget to include the diagnostic file:") + QLatin1Char('\n') + logFile +
           QStringLiteral("\n\n") +
           (fatal ? QObject::tr("The application will be terminated now.")
                  : QObject::tr("Do you want to quit the application now (recommended)?"));
}

// The handler's flag is set first, whatever becomes of the box. Without an application object no
// thread counts as the GUI thread, so a fatal report aborts and another leaves only the flag.
void exceptionCallback(const wchar_t* text, int fatal)
{
    velm::g_exceptionHandler.setException(true);
    const QString message = QString::fromWCharArray(text ? text : L"");
    if (inGuiThread()) {
        reportInGuiThread(message, fatal != 0);
        return;
    }
    // Boxes belong to the GUI thread: a worker's report waits there while the worker goes on.
    if (fatal != 0)
        std::abort();
    // The message is captured by value, as the queued call runs after this function has returned.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [message] { reportInGuiThread(message, false); }, Qt::QueuedConnection);
}

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const std::wstring text = wrapLines(message).toStdWString();
    switch (type) {
    case QtWarningMsg:
        g_log.warning(true, L"qWarning: %ls", text.c_str());
        break;
    case QtFatalMsg:
        // Before boxes are available, a fatal message is taken as Qt failing to start on a
        // display: same text and exit code 1 as main gives when it finds none.
        if (!g_boxesAvailable) {
            g_log.error(false, L"qFatal: %ls", text.c_str());
            std::fprintf(stderr, "%s\n", kNoDisplayText);
            std::exit(1);
        }
        g_log.error(true, L"qFatal: %ls", text.c_str());
        std::abort();
    default:
        break;
    }
}

void setBoxesAvailable(bool available)
{
    g_boxesAvailable = available;
}

// main calls this before it builds the application object, so that a fatal message during that
// construction already reaches messageHandler.
void installReporting()
{
    velm::g_exceptionHandler.m_callback = &exceptionCallback;
    qInstallMessageHandler(&messageHandler);
    velm::platform::setMessageBoxHandler(&askYesNo);
}

} // namespace tavila
