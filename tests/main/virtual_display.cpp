/*
 * Starts a private X server as a child process, learns from its output which display number it
 * took, and probes it until a client can connect. Only then does the constructor report success,
 * so callers check ok() before they rely on the display. Screen queries and input go through
 * short-lived external tools that are pointed at the display by the stored name, and their printed
 * text or written file is turned into Qt values. A tool that fails shows up as empty text, which
 * becomes an empty list, no value or a null image. The destructor ends the server.
 */
#include "tests/main/virtual_display.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace orbisk::test {

namespace {

// In milliseconds. It limits the server's start, a single tool run and the server's orderly end.
constexpr int kToolMs = 20000;

// Blocks until the tool ends. A tool that cannot be started or runs too long gives the same empty
// text as one that printed nothing; the exit code is not looked at.
QString run(const QString& program, const QStringList& arguments, const QString& display)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(kToolMs)) {
        process.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while its
        // child still runs.
        process.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

} // namespace

bool VirtualDisplay::toolsPresent()
{
    for (const char* tool : {"Xvfb", "xdotool", "xdpyinfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

VirtualDisplay::VirtualDisplay(const QString& size)
{
    // This and the later early returns leave m_ok false; a server already started is still ended
    // by the destructor.
    if (!toolsPresent())
        return;
    // The server takes the first display number that no other holds and writes it out: tests
    // that start at the same moment never share a display. It keeps its state (the keyboard's
    // layouts above all) when its last client leaves, as between two starts of the program.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), size, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                            QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(kToolMs))
        return;
    QElapsedTimer clock;
    clock.start();
    QByteArray number;
    // The number may arrive in pieces, and only the newline proves it complete: without it the "1"
    // of "12\n" could pass for display 1. The short waits let the loop notice a server that has
    // exited.
    while (!number.contains('\n') && clock.elapsed() < kToolMs && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return;
    m_name = QStringLiteral(":%1").arg(number.trimmed().toInt());
    // The display counts as usable only once xdpyinfo has connected and left with 0. The clock
    // goes on from the wait for the number, so both loops share one limit.
    while (clock.elapsed() < kToolMs && m_server.state() == QProcess::Running) {
        QProcess probe;
        probe.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), m_name});
        if (probe.waitForFinished(kToolMs) && probe.exitCode() == 0) {
            m_ok = true;
            break;
        }
        QThread::msleep(50);
    }
}

VirtualDisplay::~VirtualDisplay()
{
    // Asked to terminate, an X server can remove its lock file and socket; it is killed only if it
    // does not end in time.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(kToolMs)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

QProcessEnvironment VirtualDisplay::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), m_name);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Left in place, this variable could lead a library to open windows on the desktop session the
    // tests are run from.
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The desktop libraries that the X back end loads keep memory to the end; the sanitizer of
    // the program under test is told to leave them out.
    base.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" ORBISK_XCB_LEAKS));
    return base;
}

QString VirtualDisplay::xdotool(const QStringList& arguments) const
{
    return run(QStringLiteral("xdotool"), arguments, m_name);
}

void VirtualDisplay::keyboardLayouts(const QStringList& layouts) const
{
    // "us(altgr-intl)" is the layout "us" in its variant "altgr-intl".
    QStringList names, variants;
    // Both lists get one entry per layout, since setxkbmap pairs them by position: "us", "ru",
    // "us(altgr-intl)" become "us,ru,us" and ",,altgr-intl".
    for (const QString& layout : layouts) {
        const qsizetype open = layout.indexOf(QLatin1Char('('));
        names << (open < 0 ? layout : layout.left(open));
        variants << (open < 0 ? QString() : layout.mid(open + 1).chopped(1));
    }
    run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), names.join(QLatin1Char(',')), QStringLiteral("-variant"),
                                      variants.join(QLatin1Char(','))}, m_name);
}

QString VirtualDisplay::keymap() const
{
    return run(QStringLiteral("xkbcomp"), {QStringLiteral("-xkb"), m_name, QStringLiteral("-")}, m_name);
}

// Without a match the output is empty, and skipping empty parts makes that an empty list, not a
// list with one empty id.
QStringList VirtualDisplay::windows(const QString& namePattern) const
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::optional<QRect> VirtualDisplay::geometry(const QString& window) const
{
    const QString text = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    // A size of -1 means that the line was not found, as for a window that is gone. The position
    // is no such sign, because a window may lie at negative coordinates.
    int x = 0, y = 0, width = -1, height = -1;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X=")))
            x = value.toInt();
        else if (line.startsWith(QLatin1String("Y=")))
            y = value.toInt();
        else if (line.startsWith(QLatin1String("WIDTH=")))
            width = value.toInt();
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            height = value.toInt();
    }
    if (width < 0 || height < 0)
        return std::nullopt;
    return QRect(x, y, width, height);
}

std::optional<QString> VirtualDisplay::waitForWindow(const QString& namePattern, int milliseconds) const
{
    QElapsedTimer clock;
    clock.start();
    // At least one search is made for a positive limit, none for zero. The clock is read between
    // searches, so a slow one can overrun the limit.
    while (clock.elapsed() < milliseconds) {
        const QStringList found = windows(namePattern);
        if (!found.isEmpty())
            return found.last();
        QThread::msleep(100);
    }
    return std::nullopt;
}

QImage VirtualDisplay::grab() const
{
    // The directory and the picture in it vanish on return; the image is loaded before that. If
    // the grabber wrote no file, the image is null.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screen.png"));
    run(QStringLiteral(ORBISK_GRAB_SCREEN), {file}, m_name);
    return QImage(file);
}

} // namespace orbisk::test
