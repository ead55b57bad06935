#pragma once

// The running instance's door for a second start: a local socket beside the single-instance lock,
// open to the same user only. A second start sends "raise"; the running instance brings its window
// forward and answers "raised", and the second start ends. Nothing else is read from the socket.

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

    // Asks the instance listening at the path to raise its window and waits (two seconds at most)
    // until it has; false when none listens.
    static bool askToRaise(const QString& path);

signals:
    void raiseRequested();

private:
    void readRequest();

    QLocalServer* m_pServer;
};

} // namespace tavila
