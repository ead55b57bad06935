/*
 * Tests connect `TerminalLines` to the senders first, start an action, then call `serveUntil` to
 * run the event loop until the expected line has arrived.
 */
#pragma once

// What the tracker's tests of actions share: serving the GUI thread's events until a condition
// holds, and the connection terminal's lines as texts ("action|status|message|error|finished",
// "-" for an empty text).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace tracker_test {

inline bool serveUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The limit is checked only between rounds of events, so a slow handler can overrun it; a
        // condition that already holds succeeds without serving any event.
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class TerminalLines : public QObject {
    Q_OBJECT

public:
    QStringList lines;
    void listen(QObject* sender)
    {
        // The connection is made by signature text, so any `QObject` with this signal will do, and
        // a mismatch shows only at run time. A failed assertion leaves `listen`, not the calling
        // test.
        ASSERT_TRUE(connect(sender,
                            SIGNAL(showConnectionTerminalMessage(uint, uint, QString, QString, QString, QString, bool,
                                                                 bool, bool)),
                            this, SLOT(line(uint, uint, QString, QString, QString, QString, bool, bool, bool))));
    }
    // Matches a whole line, not a part of one.
    bool has(const QString& line) const { return lines.contains(line); }

public slots:
    void line(uint, uint, QString action, QString, QString status, QString message, bool error, bool, bool finished)
    {
        const auto text = [](const QString& t) { return t.isEmpty() ? QStringLiteral("-") : t; };
        // A successful locate reads "Locate|-|Success|0|0": the flags are written as 0 or 1, and
        // the unnamed arguments are dropped.
        lines.append(QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(text(action), text(status), text(message))
                         .arg(error)
                         .arg(finished));
    }
};

} // namespace tracker_test
