#include "main/tcp_server.h"

#include "common/log_file.h"
#include "common/platform/file.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

ClientSocket::ClientSocket(QObject* parent, int idleMs, int lineMs) : QTcpSocket(parent)
{
    // A client that never ends its line cannot make the program hold more than this.
    setReadBufferSize(2 * kMaxLine);
    connect(this, &QTcpSocket::readyRead, this, &ClientSocket::readClient);
    connect(this, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_waiting.start();
    if (idleMs > 0) {
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleMs);
        connect(&m_idle, &QTimer::timeout, this, &ClientSocket::closeIdle);
        m_idle.start();
    }
    m_line.setSingleShot(true);
    m_line.setInterval(lineMs);
    connect(&m_line, &QTimer::timeout, this, &ClientSocket::closeSlowLine);
}

void ClientSocket::closeIdle()
{
    g_log.warning(false, L"TCPServer: a client sent nothing for %d s, closed", int(m_idle.interval() / 1000));
    abort();
    deleteLater();
}

void ClientSocket::closeSlowLine()
{
    g_log.warning(false, L"TCPServer: a client took longer than %d s over one line, closed",
                  int(m_line.interval() / 1000));
    abort();
    deleteLater();
}

void ClientSocket::readClient()
{
    if (m_idle.interval() > 0)
        m_idle.start();
    bool completed = false;
    while (canReadLine()) {
        QByteArray line = readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.size() > kMaxLine)
            return drop();
        completed = true;
        m_waiting.restart();
        emit newData(QString::fromUtf8(line));
        if (state() != QAbstractSocket::ConnectedState)
            return;
    }
    if (bytesAvailable() > kMaxLine)
        return drop();
    // Each line has its time from its first byte, whatever bytes come after it: a client that
    // sends a byte now and then keeps the idle limit away, not this one.
    if (m_line.interval() <= 0 || bytesAvailable() == 0)
        m_line.stop();
    else if (completed || !m_line.isActive())
        m_line.start();
}

void ClientSocket::drop()
{
    g_log.warning(false, L"TCPServer: a command line longer than %d bytes, client dropped", int(kMaxLine));
    abort();
    deleteLater();
}

TCPServer::TCPServer(QObject* parent) : QTcpServer(parent)
{
    startListening(QHostAddress(QHostAddress::LocalHost), kDefaultPort);
}

TCPServer::TCPServer(quint16 port, QObject* parent) : QTcpServer(parent)
{
    startListening(QHostAddress(QHostAddress::LocalHost), port);
}

TCPServer::TCPServer(const QHostAddress& address, quint16 port, QObject* parent) : QTcpServer(parent)
{
    startListening(address, port);
}

void TCPServer::startListening(const QHostAddress& address, quint16 port)
{
    listen(address, port);
}

void TCPServer::setClientLimits(int idleSeconds, int maxClients, int lineSeconds)
{
    m_idleSeconds = std::max(0, idleSeconds);
    m_maxClients = std::max(1, maxClients);
    m_lineSeconds = std::max(0, lineSeconds);
}

int TCPServer::clientCount() const
{
    return int(std::count_if(m_clients.begin(), m_clients.end(), [](const ClientSocket* client) {
        return client->state() == QAbstractSocket::ConnectedState;
    }));
}

void TCPServer::incomingConnection(qintptr socketDescriptor)
{
    // At the cap the new client takes the slot of the one that has gone longest without completing
    // a line: clients that hold their slots without sending commands cannot lock out the others.
    for (int connected = clientCount(); connected >= m_maxClients; --connected) {
        ClientSocket* longest = nullptr;
        for (ClientSocket* client : std::as_const(m_clients))
            if (client->state() == QAbstractSocket::ConnectedState &&
                (!longest || client->waitingMs() > longest->waitingMs()))
                longest = client;
        if (!longest)
            break;
        g_log.warning(false, L"TCPServer: %d clients connected; the one without a line for the longest (%d s) closed "
                             L"for a new one",
                      connected, int(longest->waitingMs() / 1000));
        longest->abort();
        longest->deleteLater();
    }
    auto* socket = new ClientSocket(this, m_idleSeconds * 1000, m_lineSeconds * 1000);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        velm::platform::closeDescriptor(int(socketDescriptor));
        return;
    }
    m_clients.append(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_clients.removeOne(socket); });
    connect(socket, &ClientSocket::newData, this, &TCPServer::newData);
    emit newConnect(socket);
}

std::optional<TCPServer::Endpoint> TCPServer::endpointOf(const QString& value)
{
    const QStringList parts = value.split(QLatin1Char(':'));
    const QString addressText = parts.value(0);
    const QString portText = parts.value(1);
    Endpoint endpoint;
    endpoint.address = QHostAddress(QHostAddress::LocalHost);
    if (addressText.isEmpty() && !portText.isEmpty())
        return std::nullopt;
    if (!addressText.isEmpty() && portText.isEmpty()) {
        endpoint.port = addressText.toUShort();
    } else if (!addressText.isEmpty()) {
        if (!endpoint.address.setAddress(addressText))
            return std::nullopt;
        endpoint.port = portText.toUShort();
    }
    return endpoint;
}

std::optional<std::pair<QString, QString>> TCPServer::destinationOf(const QString& text)
{
    // "destination=<latitude>;<longitude>" and nothing more; blanks around the parts are dropped.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0 || text.left(equals).trimmed() != QLatin1String("destination"))
        return std::nullopt;
    const QStringList parts = text.mid(equals + 1).split(QLatin1Char(';'));
    if (parts.size() != 2)
        return std::nullopt;
    const QString latText = parts.at(0).trimmed();
    const QString lonText = parts.at(1).trimmed();
    // Only coordinates on the globe reach the receivers.
    bool latOk = false;
    bool lonOk = false;
    const double lat = latText.toDouble(&latOk);
    const double lon = lonText.toDouble(&lonOk);
    if (!latOk || !lonOk || !std::isfinite(lat) || !std::isfinite(lon) || lat < -90.0 || lat > 90.0 || lon < -180.0 ||
        lon > 180.0)
        return std::nullopt;
    return std::make_pair(latText, lonText);
}

void TCPServer::newData(QString text)
{
    if (const auto destination = destinationOf(text))
        emit navigateDest(destination->first, destination->second);
}
