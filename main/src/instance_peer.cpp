#include "main/instance_peer.h"

#include "common/log_file.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace tavila {

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");
constexpr int kWaitMs = 2000;

} // namespace

InstancePeer::InstancePeer(const QString& path, QObject* parent) : QObject(parent), m_pServer(new QLocalServer(this))
{
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_pServer->listen(path)) {
        // Only a socket that nobody answers on is left over from an earlier run.
        QLocalServer::removeServer(path);
        if (!m_pServer->listen(path))
            g_log.warning(false, L"a second start cannot reach this instance: %ls",
                          m_pServer->errorString().toStdWString().c_str());
    }
    connect(m_pServer, &QLocalServer::newConnection, this, &InstancePeer::readRequest);
}

bool InstancePeer::isListening() const
{
    return m_pServer->isListening();
}

void InstancePeer::readRequest()
{
    while (QLocalSocket* client = m_pServer->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // A request is one short line; anything longer or else is dropped with the client.
            if (client->bytesAvailable() < kRaise.size())
                return;
            if (client->read(kRaise.size()) == kRaise) {
                emit raiseRequested();
                // The answer comes once the window's raise has reached the display, so that what
                // the second start shows next lies above it.
                client->write(kRaised);
                client->flush();
            }
            client->disconnectFromServer();
        });
    }
}

bool InstancePeer::askToRaise(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(kWaitMs))
        return false;
    // An instance of an older build closes without an answer: it has raised its window all the same.
    while (socket.bytesAvailable() < kRaised.size() && socket.waitForReadyRead(kWaitMs)) {
    }
    return true;
}

} // namespace tavila
