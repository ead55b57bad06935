#pragma once

// The running instance's door for a second start: a local socket beside the single-instance lock,
// open to the same user only. A second start sends "raise" and ends; the running instance then
// brings its window forward. Nothing else is read from the socket.

#include <QObject>
#include <QString>

class QLocalServer;

namespace tavila {

class InstancePeer : public QObject {
    Q_OBJECT

public:
    // Listens at the path (a stale socket left by a crashed instance is replaced).
    InstancePeer(const QString& path, QObject* parent);

    bool isListening() const;

    // Asks the instance listening at the path to raise its window; false when none answers.
    static bool askToRaise(const QString& path);

signals:
    void raiseRequested();

private:
    void readRequest();

    QLocalServer* m_pServer;
};

} // namespace tavila
