#pragma once

// A journey: the real program started as a user starts it (the sample atlas with its routing
// graph, a home of its own, every plug-in of the circuit documents, a window manager on a virtual
// display), driven by the keyboard and the mouse, step by step. A step that fails is named, and
// the screen, the log and the program's error output are kept in the journey's output folder;
// a step that runs into a fault listed in known_faults.h is noted instead of failing.

#include "tests/journeys/screen.h"
#include "tests/main/installation.h"
#include "tests/main/virtual_display.h"

#include <QProcess>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orbisk::journeys {

// Thrown when a journey cannot go on; the test ends there (skipped when a known fault stopped it).
struct JourneyStopped {
    bool knownFault = false;
    QString reason;
};

class Journey {
public:
    explicit Journey(const QString& name);
    ~Journey();
    Journey(const Journey&) = delete;
    Journey& operator=(const Journey&) = delete;

    // Why the journey cannot run on this machine; empty when it can.
    const QString& unavailable() const { return m_unavailable; }

    // What to do when a step runs into its known fault.
    enum class OnFault { goOn, stop };
    // Runs a step. A failed check fails the journey there, unless the step names a fault that
    // known_faults.h lists: then the failure is noted and the journey goes on or stops.
    void step(const QString& name, const std::function<void()>& body);
    void step(const QString& name, std::string_view fault, OnFault onFault, const std::function<void()>& body);
    // Inside a step: the program may log errors (a refused input that the step provokes).
    void allowLoggedErrors() { m_errorsAllowed = true; }
    // Inside a step: the program may end (the step quits or kills it).
    void allowEnd() { m_endAllowed = true; }

    // Starts the program with the arguments and waits until its map is drawn. A box that shows
    // before fails the start, unless the step answers it (the box is handed over once).
    using BoxAnswer = std::function<void(const Widget& box)>;
    void start(const QStringList& arguments = {}, const BoxAnswer& answer = {});
    // Starts another instance of the program (a second start) and returns at once; what it shows
    // is told by the screen that second() returns.
    void startSecond(QProcess& process) const;
    Screen second() const;
    // The environment the program runs in; the same with one variable more.
    void setEnvironment(const QString& name, const QString& value) { m_extra.insert(name, value); }
    // Quits through File > Exit and waits until the program has ended cleanly.
    void quit();
    // Ends the program at once (SIGKILL), as a power cut would.
    void kill();
    // Whether the program ends within the time (the step has made it end).
    bool endsWithin(int milliseconds);
    // Whether the program's own closing is done within the time: its last log line, written once
    // the shutdown is over, is there. The process itself must then end within the start limit: a
    // sanitizer build scans its heap for leaks on the way out, which a loaded machine stretches far
    // past what a user of the real program waits.
    bool closesWithin(int milliseconds);
    // Whether the program ended with exit code 0, not by a signal.
    bool endedCleanly() const
    {
        return m_program && m_program->state() == QProcess::NotRunning && m_program->exitStatus() == QProcess::NormalExit &&
               m_program->exitCode() == 0;
    }
    bool running() const { return m_program && m_program->state() == QProcess::Running; }
    qint64 pid() const { return m_program ? m_program->processId() : 0; }

    Screen& screen() { return m_screen; }
    const Screen& screen() const { return m_screen; }
    const test::Installation& installation() const { return m_installation; }
    QProcessEnvironment environment() const;
    std::string log() const { return m_installation.log(); }
    // The main window as shown now.
    Widget mainWindow() const;
    // The map view of the main window (the widget the map is drawn in).
    Widget mapView() const;
    // Waits until the screen inside the rectangle has settled (alike over four grabs).
    QImage settled(const QRect& area, int milliseconds = 10000) const;
    // The journey's output folder (screenshots, log and error output of a failure).
    const std::filesystem::path& output() const { return m_output; }
    // Saves the screen as a picture in the output folder.
    void keepScreen(const QString& name) const;
    // A temporary folder of the journey.
    std::filesystem::path temporary() const;

private:
    void checkHealthy();
    void keepEvidence(const QString& step);
    QString errorOutputTail() const;

    QString m_name;
    QString m_unavailable;
    test::Installation m_installation;
    std::unique_ptr<test::VirtualDisplay> m_display;
    std::unique_ptr<QProcess> m_windowManager;
    Screen m_screen;
    std::unique_ptr<QProcess> m_program;
    std::filesystem::path m_output;
    std::filesystem::path m_probe;
    int m_steps = 0;
    std::size_t m_logSeen = 0;
    bool m_errorsAllowed = false;
    bool m_endAllowed = false;
    QProcessEnvironment m_extra;
};

} // namespace orbisk::journeys

namespace orbisk::journeys {

// Runs a journey's steps: skipped where the journey cannot run on this machine, ended where a step
// stopped it (skipped, naming the fault, when a known fault did).
void travel(Journey& journey, const std::function<void()>& steps);

} // namespace orbisk::journeys
