/*
 * Runs the program under test step by step and turns each step's outcome into a test result. The
 * constructor prepares output folder, atlas, window manager and keyboard, or notes why the journey
 * cannot run, which travel() reads before any step. step() runs a body, then checkHealthy(), and
 * chooses between success, a noted known fault and JourneyStopped, which travel() catches. The
 * steps share the log offset already judged and two permissions, for logged errors and for the
 * program's end, both withdrawn as each step begins. start() has to come before quit(), kill() and
 * the steps that expect a running program.
 */
#include "tests/journeys/journey.h"

#include "tests/journeys/known_faults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

namespace orbisk::journeys {

namespace {

// Two minutes: the limit for the program's start, for its end after File > Exit, and for the
// process to go once its closing is logged.
constexpr int kStartMs = 120000;

// Null for an id that the list lacks, which step() treats like no id: a failure there then fails
// the journey.
const KnownFault* knownFault(std::string_view id)
{
    for (const KnownFault& fault : kKnownFaults)
        if (fault.id == id)
            return &fault;
    return nullptr;
}

// Makes a file name: "File > Exit" becomes "file___exit". Names alike in their first 60 characters
// give the same result.
QString slug(const QString& text)
{
    QString s;
    for (const QChar c : text)
        s += c.isLetterOrNumber() ? c.toLower() : QLatin1Char('_');
    return s.left(60);
}

std::string text(const QString& s)
{
    return s.toStdString();
}

// The application errors of the log from the offset on: its "ERR" lines.
QStringList loggedErrors(const std::string& log, std::size_t from)
{
    // The offset is held to the log's length because substr throws beyond the end, and a log begun
    // anew can be shorter than the offset.
    QStringList errors;
    for (const QString& line : QString::fromStdString(log.substr(std::min(from, log.size()))).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("ERR ")))
            errors << line;
    return errors;
}

} // namespace

// Members are built in the order the class declares them, so the screen spells out the probe's
// path: m_probe comes after it and does not exist yet. The display must come before the screen
// that refers to it.
Journey::Journey(const QString& name)
    : m_name(name),
      m_display(std::make_unique<test::VirtualDisplay>()),
      m_screen(*m_display, QString::fromStdString((m_installation.home() / "probe").string())),
      m_output(std::filesystem::path(ORBISK_JOURNEY_OUTPUT) / name.toStdString()),
      m_probe(m_installation.home() / "probe")
{
    QElapsedTimer clock;
    clock.start();
    // What the folder holds afterwards stems from this run, even when the journey turns out to be
    // unavailable below. Two journeys of one name would wipe each other's evidence.
    std::filesystem::remove_all(m_output);
    std::filesystem::create_directories(m_output);
    if (!test::VirtualDisplay::toolsPresent()) {
        m_unavailable = QStringLiteral("Xvfb, xdotool or xdpyinfo is missing (\"./setup.sh test\" installs them)");
        return;
    }
    if (!std::filesystem::exists(std::filesystem::path(ORBISK_SAMPLE_ATLAS) / "atlas.xml")) {
        m_unavailable = QStringLiteral("the sample atlas was not built (the fixture sample_atlas)");
        return;
    }
    if (!m_display->ok()) {
        m_unavailable = QStringLiteral("the virtual display did not start");
        return;
    }
    test::installSampleAtlas(m_installation);
    // A window manager frames the windows as a desktop does; where none is installed the windows
    // go unframed.
    if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        m_windowManager = std::make_unique<QProcess>();
        m_windowManager->setProcessEnvironment(environment());
        m_windowManager->setStandardOutputFile(QProcess::nullDevice());
        m_windowManager->setStandardErrorFile(QProcess::nullDevice());
        m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        m_windowManager->waitForStarted();
        // It manages the screen once it names itself on the root window.
        Screen::waitUntil([this] {
            // Each look runs xprop afresh. The second condition ends the wait early when openbox
            // has died; the wait's result is not used, so the journey goes on either way.
            QProcess property;
            property.setProcessEnvironment(environment());
            property.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            property.waitForFinished();
            return property.readAllStandardOutput().contains("window id") || m_windowManager->state() != QProcess::Running;
        });
    }
    // The letters the journeys type have keys before the program reads the keyboard.
    m_screen.setUpKeyboard();
    std::cout << "[ prepared ] " << name.toStdString() << " (" << clock.elapsed() / 1000.0 << " s)" << std::endl;
}

Journey::~Journey()
{
    // The program ends while its window manager and display still exist: the display is a member
    // and goes only after this body. A journey that stopped early may have neither program nor
    // window manager.
    if (running()) {
        m_program->kill();
        m_program->waitForFinished();
    }
    if (m_windowManager) {
        m_windowManager->terminate();
        if (!m_windowManager->waitForFinished(5000)) {
            m_windowManager->kill();
            m_windowManager->waitForFinished();
        }
    }
}

QProcessEnvironment Journey::environment() const
{
    // Built anew at each call, so a variable given to setEnvironment() reaches only processes
    // started afterwards.
    QProcessEnvironment environment = m_display->environment(m_installation.environment());
    // Boxes and dialogs show and wait for the user, as they do for a person.
    environment.remove(QStringLiteral("ORBISK_UNATTENDED"));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(m_installation.home().string()));
    const QString plugins = environment.value(QStringLiteral("QT_PLUGIN_PATH"));
    // The journeys' plug-ins come first and an inherited path stays behind them: "/a" gives
    // "<journey plug-ins>:/a", an empty one adds no colon.
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"),
                       QStringLiteral(ORBISK_JOURNEY_PLUGINS) + (plugins.isEmpty() ? QString() : QLatin1Char(':') + plugins));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("journeyprobe"));
    environment.insert(QStringLiteral("ORBISK_JOURNEY_PROBE"), QString::fromStdString(m_probe.string()));
    // Last, so that a journey's own variables win over all those set above.
    for (const QString& name : m_extra.keys())
        environment.insert(name, m_extra.value(name));
    return environment;
}

std::filesystem::path Journey::temporary() const
{
    // The same folder at each call, so one step finds the files another wrote there.
    const std::filesystem::path folder = m_installation.home() / "journey";
    std::filesystem::create_directories(folder);
    return folder;
}

void Journey::start(const QStringList& arguments, const BoxAnswer& answer)
{
    check(!running(), QStringLiteral("the program runs already"));
    m_program = std::make_unique<QProcess>();
    // Appended, since a journey may start the program several times; the constructor has emptied
    // the folder.
    m_program->setStandardOutputFile(QString::fromStdString((m_output / "program.out").string()), QIODevice::Append);
    m_program->setStandardErrorFile(QString::fromStdString((m_output / "program.err").string()), QIODevice::Append);
    // The program begins its log anew at each start; the last run's is kept beside it.
    namespace fs = std::filesystem;
    if (fs::exists(m_installation.userData() / "log.txt"))
        fs::rename(m_installation.userData() / "log.txt", m_installation.userData() / "log.previous.txt");
    // step() measured its offset in the log just moved away; kept, it would hide the first errors
    // of the new one.
    m_logSeen = 0;
    m_installation.start(*m_program, arguments, environment());
    check(m_program->state() == QProcess::Running, QStringLiteral("the program did not start"));
    // The map is open once the log says so and the window answers with its map view; a box that
    // shows before tells why not.
    std::optional<Widget> box;
    bool answered = false;
    // Ends at the opened map, the program's end or a box nobody answers. The answer is called
    // once, from within the wait, and has to close its box before it returns: a box found at a
    // later look counts as unexpected.
    Screen::waitUntil([&] {
        if (log().find("map opened") != std::string::npos || !running())
            return true;
        box = m_screen.find([](const Widget& w) { return w.window && w.is(QStringLiteral("QMessageBox")); });
        if (box && answer && !answered) {
            answered = true;
            answer(*box);
            box.reset();
        }
        return bool(box);
    }, kStartMs);
    check(!answer || answered, QStringLiteral("no box showed at the start"));
    check(!box, QStringLiteral("a box shows at the start: %1: %2").arg(box ? box->title : QString(), box ? box->text : QString()));
    // Asked again because the wait also ends when the time runs out or the program dies.
    check(running() && log().find("map opened") != std::string::npos,
          QStringLiteral("the map did not open: %1").arg(errorOutputTail()));
    m_screen.waitFor(ofClass(QStringLiteral("WidgetView")), QStringLiteral("the map view"), kStartMs);
    m_screen.waitUntil([&] { return mainWindow().active; });
}

void Journey::startSecond(QProcess& process) const
{
    process.setStandardOutputFile(QString::fromStdString((m_output / "second.out").string()), QIODevice::Append);
    process.setStandardErrorFile(QString::fromStdString((m_output / "second.err").string()), QIODevice::Append);
    QProcessEnvironment second = environment();
    // A probe of its own keeps the two instances apart; second() has to build the same name.
    second.insert(QStringLiteral("ORBISK_JOURNEY_PROBE"), QString::fromStdString(m_probe.string()) + QStringLiteral("-second"));
    process.setProcessEnvironment(second);
    process.start(QStringLiteral(ORBISK_PROGRAM));
    process.waitForStarted();
}

Screen Journey::second() const
{
    return Screen(*m_display, QString::fromStdString(m_probe.string()) + QStringLiteral("-second"));
}

void Journey::quit()
{
    // Without this, checkHealthy() would fail the step for the very end it asked for.
    allowEnd();
    // A menu left open goes first, as a person would close it.
    if (m_screen.find([](const Widget& w) { return w.window && w.is(QStringLiteral("QMenu")); }))
        m_screen.key(QStringLiteral("Escape"));
    m_screen.menu({QStringLiteral("File"), QStringLiteral("Exit")});
    check(m_program->waitForFinished(kStartMs), QStringLiteral("the program did not end after File > Exit"));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    check(m_program->exitStatus() == QProcess::NormalExit && m_program->exitCode() == 0,
          QStringLiteral("the program ended with %1: %2").arg(m_program->exitCode()).arg(errorOutputTail()));
}

void Journey::kill()
{
    allowEnd();
    m_program->kill();
    m_program->waitForFinished();
}

bool Journey::endsWithin(int milliseconds)
{
    allowEnd();
    return !m_program || m_program->waitForFinished(milliseconds);
}

bool Journey::closesWithin(int milliseconds)
{
    allowEnd();
    // If the line never comes, the answer is false without the long wait for the process.
    const bool closed = Screen::waitUntil([&] { return log().find("tavila ended.") != std::string::npos; }, milliseconds);
    return closed && endsWithin(kStartMs);
}

Widget Journey::mainWindow() const
{
    return m_screen.waitFor(ofClass(QStringLiteral("tavila::TavilaMainWindow")), QStringLiteral("the main window"));
}

Widget Journey::mapView() const
{
    return m_screen.waitFor(ofClass(QStringLiteral("WidgetView")), QStringLiteral("the map view"));
}

QImage Journey::settled(const QRect& area, int milliseconds) const
{
    // Still over three looks in a row: a busy program may pause between the parts it draws.
    QImage last = m_screen.grab().copy(area);
    QElapsedTimer clock;
    clock.start();
    // Each grab is compared with the one before, and a change sets the count back to 0, so at
    // least 900 ms pass. When the time runs out, the last grab is returned without a sign that the
    // area was still changing.
    for (int same = 0; same < 3 && clock.elapsed() < milliseconds;) {
        QThread::msleep(300);
        QImage now = m_screen.grab().copy(area);
        same = now == last ? same + 1 : 0;
        last = std::move(now);
    }
    return last;
}

void Journey::keepScreen(const QString& name) const
{
    // A name used twice replaces the earlier picture; keepEvidence() avoids that by putting the
    // step's number in front.
    m_screen.grab().save(QString::fromStdString((m_output / (slug(name) + QStringLiteral(".png")).toStdString()).string()));
}

QString Journey::errorOutputTail() const
{
    const std::string err = std::filesystem::exists(m_output / "program.err") ? test::readFile(m_output / "program.err") : "";
    // A sanitizer's report is what tells why; else the last lines.
    const std::size_t report = err.find("ERROR: AddressSanitizer");
    // The sizes are unsigned: for 400 characters, 400 - 1500 would wrap to a huge offset, so short
    // output is taken from 0. The file spans all starts of the journey, and the first report in it
    // is the one shown.
    const std::string tail = report != std::string::npos ? err.substr(report, 3000)
                                                         : err.substr(err.size() > 1500 ? err.size() - 1500 : 0);
    return QString::fromStdString(tail);
}

void Journey::checkHealthy()
{
    // A program never started counts as ended, with exit -1, so a journey's first step has to
    // start it or allow the end.
    if (!m_endAllowed)
        check(running(), QStringLiteral("the program ended (exit %1): %2")
                             .arg(m_program ? m_program->exitCode() : -1)
                             .arg(errorOutputTail()));
    const std::string now = log();
    if (!m_errorsAllowed) {
        const QStringList errors = loggedErrors(now, m_logSeen);
        check(errors.isEmpty(), QStringLiteral("the program logged an application error: %1").arg(errors.join(QLatin1Char('\n'))));
    }
    m_logSeen = now.size();
    // The box fails the step even where logged errors are allowed; only a running program can show
    // one.
    if (running()) {
        const std::optional<Widget> box = m_screen.find([](const Widget& w) {
            return w.window && w.title == QLatin1String("Application error");
        });
        check(!box, QStringLiteral("an application error box shows: %1").arg(box ? box->text : QString()));
    }
}

void Journey::keepEvidence(const QString& step)
{
    // Step 3, "quit", gives "03_quit", so the pictures sort in the order of the steps. The log
    // beside them is overwritten each time.
    const QString base = QStringLiteral("%1_%2").arg(m_steps, 2, 10, QLatin1Char('0')).arg(slug(step));
    keepScreen(base);
    if (std::filesystem::exists(m_installation.userData() / "log.txt"))
        std::filesystem::copy_file(m_installation.userData() / "log.txt", m_output / "log.txt",
                                   std::filesystem::copy_options::overwrite_existing);
}

void Journey::step(const QString& name, const std::function<void()>& body)
{
    // With no fault id the OnFault value is never read: a failure throws before it matters.
    step(name, {}, OnFault::stop, body);
}

void Journey::step(const QString& name, std::string_view faultId, OnFault onFault, const std::function<void()>& body)
{
    ++m_steps;
    m_errorsAllowed = false;
    m_endAllowed = false;
    // Only errors written from here on count against this step.
    m_logSeen = log().size();
    QString failure;
    std::cout << "[ step ] " << m_name.toStdString() << ": " << name.toStdString() << std::flush;
    QElapsedTimer clock;
    clock.start();
    // A JourneyStopped from a step inside the body has already been reported, so it passes through
    // without a second report.
    try {
        body();
        checkHealthy();
    } catch (const StepFailed& failed) {
        failure = QString::fromStdString(failed.what());
    } catch (const JourneyStopped&) {
        throw;
    } catch (const std::exception& unexpected) {
        failure = QStringLiteral("unexpected exception: %1").arg(QString::fromLocal8Bit(unexpected.what()));
    }
    std::cout << " (" << clock.elapsed() / 1000.0 << " s)" << std::endl;
    const KnownFault* fault = faultId.empty() ? nullptr : knownFault(faultId);
    // A listed fault that no longer shows fails the test, though the journey goes on, so the list
    // cannot go stale. An intermittent one is only noted, as one good run proves nothing.
    if (failure.isEmpty()) {
        if (fault && fault->intermittent)
            std::cout << "[ note ] known intermittent fault \"" << fault->id << "\" not met this run" << std::endl;
        else if (fault)
            ADD_FAILURE() << "step \"" << text(name) << "\" of journey " << text(m_name)
                          << " passes now: delete the known fault \"" << fault->id << "\" from tests/journeys/known_faults.h";
        return;
    }
    // Before any throw: unwinding leads to the destructor, which kills the program and takes its
    // screen away.
    keepEvidence(name);
    const std::string kept = (m_output / "").string();
    if (!fault) {
        ADD_FAILURE() << "journey " << text(m_name) << ", step " << m_steps << " \"" << text(name) << "\" failed: " << text(failure)
                      << "\n  screen, log and error output kept in " << kept;
        throw JourneyStopped{false, failure};
    }
    const std::string note = "known fault \"" + std::string(fault->id) + "\" (" + std::string(fault->seen) + "; mended by " +
                             std::string(fault->mendedBy) + ") at step \"" + text(name) + "\": " + text(failure);
    std::cout << "[ note ] " << m_name.toStdString() << ": " << note << std::endl;
    // Besides the console, the note goes to a file and into the test's properties, where the step
    // number in the key keeps several faults of one journey apart.
    std::ofstream(m_output / "known_faults.txt", std::ios::app) << note << '\n';
    ::testing::Test::RecordProperty("known_fault_" + std::to_string(m_steps), note);
    // With goOn the next step begins in whatever state the failed one left the program.
    if (onFault == OnFault::stop)
        throw JourneyStopped{true, QString::fromStdString(note)};
}

void travel(Journey& journey, const std::function<void()>& steps)
{
    // GTEST_SKIP returns from this function only; the test's own body goes on after travel(), so
    // the steps belong inside the function passed in.
    if (!journey.unavailable().isEmpty())
        GTEST_SKIP() << journey.unavailable().toStdString();
    try {
        steps();
    } catch (const JourneyStopped& stopped) {
        // Any other stop has already been recorded as a failure by step() and needs no more than
        // to end here.
        if (stopped.knownFault)
            GTEST_SKIP() << "the journey stops at a " << stopped.reason.toStdString();
    }
}

} // namespace orbisk::journeys

int main(int argc, char** argv)
{
    // Has to outlive the tests, whose processes rely on it. A core application needs no display,
    // and the virtual one exists only once a Journey is built.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
