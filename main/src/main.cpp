// The entry point of Orbisk: one instance at a time, failures reported to the user and the log,
// the start-up sequence, then the event loop.

#include "common/application_mutex.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/platform/end_request.h"
#include "main/instance_peer.h"
#include "main/program_report.h"
#include "main/screen_fit.h"
#include "main/tavila_application.h"
#include "main/tavila_main_window.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace {

// Held from before main until the process ends.
const synchronisation::ApplicationMutex g_applicationMutex(L"Orbisk");

// Closes the main window as the user would, so that the settings are saved, once the program is
// back in its main event loop. A modal dialog (a wizard, a box) or a menu runs a loop of its own
// inside the code that opened it: closing the window from there would take the subsystems down
// under that code, and the quit would wait for the dialog. So each is first closed as its Cancel or
// Escape closes it, and the window follows when the loops have returned; a dialog that comes back
// for ever is given up on after a while, and the window closed all the same.
void closeWhenBackInMainLoop(tavila::TavilaApplication& application, int turnsLeft)
{
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* modal = QApplication::activeModalWidget();
    if ((QThread::currentThread()->loopLevel() > 1 || popup || modal) && turnsLeft > 0) {
        // The next turn is on its way before anything closes: closing a dialog may open another (a
        // question) in a loop of its own, and that turn then runs in it.
        QTimer::singleShot(50, &application,
                           [&application, turnsLeft] { closeWhenBackInMainLoop(application, turnsLeft - 1); });
        if (popup)
            popup->close();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else if (modal)
            modal->close();
        return;
    }
    if (tavila::TavilaMainWindow* window = application.tavilaMainWindow())
        window->close();
    else
        application.quit();
}

// A request to end (the session ending, a service manager) closes the program as the user would.
// The event loop listens for it once the window may be closed.
void closeOnEndRequest(tavila::TavilaApplication& application, int requests)
{
    if (requests < 0)
        return;
    auto* notifier = new QSocketNotifier(requests, QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [&application, notifier, requests] {
        velm::platform::takeEndRequest(requests);
        notifier->setEnabled(false);
        g_log.dump(L"a request to end the program");
        // 200 turns of 50 ms: ten seconds for the dialogs to go.
        closeWhenBackInMainLoop(application, 200);
    });
}

// The socket through which a second start reaches the running instance; none without a lock.
QString peerPath()
{
    const std::string& lock = g_applicationMutex.path();
    return lock.empty() ? QString() : QString::fromStdString(lock) + QStringLiteral(".peer");
}

// Qt's own windowing back ends that need a display server; the others (offscreen, vnc, ...) do not.
bool displayMissing()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool needsDisplay = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    return needsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int alreadyRunning(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The window of the running instance comes forward; the user is told all the same.
    tavila::InstancePeer::askToRaise(peerPath());
    const QString text = QApplication::translate("QApplication", "The application is already running");
    if (!qEnvironmentVariableIsEmpty("ORBISK_UNATTENDED")) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return 0;
    }
    QMessageBox box(QMessageBox::Warning, QApplication::translate("QApplication", "Orbisk"), text, QMessageBox::Ok);
    // The running window has just come forward: the box belongs in front of it, where the user
    // looks, and takes the keyboard.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
    return 0;
}

// Unattended runs (tests, scripts) answer each box so that the program goes on where it can:
// Ignore when offered, else the escape button, else the default button, else the last one; what
// they answered goes to the standard error stream.
int answerUnattended(QMessageBox& box)
{
    QAbstractButton* button = box.button(QMessageBox::Ignore);
    if (!button)
        button = box.escapeButton();
    if (!button)
        button = box.defaultButton();
    if (!button && !box.buttons().isEmpty())
        button = box.buttons().constLast();
    const int code = button ? int(box.standardButton(button)) : int(QMessageBox::NoButton);
    std::fprintf(stderr, "box \"%s\": %s -> %s\n", box.windowTitle().toLocal8Bit().constData(),
                 box.text().toLocal8Bit().constData(), button ? button->text().toLocal8Bit().constData() : "none");
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (displayMissing()) {
        std::fprintf(stderr, "%s\n", tavila::kNoDisplayText);
        return 1;
    }
    if (g_applicationMutex.alreadyRunning(false, std::wstring(), std::wstring()))
        return alreadyRunning(argc, argv);

    tavila::installReporting();
    const int endRequests = velm::platform::watchEndRequests();
    tavila::TavilaApplicationQt qtApplication(argc, argv);
    tavila::TavilaApplication& application = *qtApplication.application();
    // Qt takes the process locale from the environment; numbers keep their decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // Whatever the screen's size and scale, windows open within it.
    tavila::ScreenFit screenFit;
    qtApplication.installEventFilter(&screenFit);
    if (!qEnvironmentVariableIsEmpty("ORBISK_UNATTENDED"))
        bss::AnApplication::setMessageAnswerer(&answerUnattended);

    // Plug-ins come from the program's own folder first; Qt's own stay reachable after it.
    QStringList paths = QCoreApplication::libraryPaths();
    paths.removeAll(QCoreApplication::applicationDirPath());
    paths.prepend(QCoreApplication::applicationDirPath());
    QCoreApplication::setLibraryPaths(paths);

    bool started = false;
    try {
        started = application.init();
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    if (!started)
        return application.failedStartExitCode();
    closeOnEndRequest(application, endRequests);
    if (const QString path = peerPath(); !path.isEmpty()) {
        auto* peer = new tavila::InstancePeer(path, &application);
        QObject::connect(peer, &tavila::InstancePeer::raiseRequested, &application, [&application] {
            if (tavila::TavilaMainWindow* window = application.tavilaMainWindow()) {
                g_log.dump(L"the main window raised at the request of a second start");
                if (window->isMinimized())
                    window->showNormal();
                window->show();
                window->raise();
                window->activateWindow();
                // Before the answer goes out: the second start's box must come after this raise.
                QGuiApplication::sync();
            }
        });
    }
    const int result = QApplication::exec();
    g_log.dump(L"tavila ended.");
    return result;
}
