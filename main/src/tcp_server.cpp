#include "main/tcp_server.h"

#include "common/log_file.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <unistd.h>

ClientSocket::ClientSocket(QObject* parent, int idleMs) : QTcpSocket(parent)
{
    // A client that never ends its line cannot make the program hold more than this.
    setReadBufferSize(2 * kMaxLine);
    connect(this, &QTcpSocket::readyRead, this, &ClientSocket::readClient);
    connect(this, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    if (idleMs > 0) {
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleMs);
        connect(&m_idle, &QTimer::timeout, this, &ClientSocket::closeIdle);
        m_idle.start();
    }
}

void ClientSocket::closeIdle()
{
    g_log.warning(false, L"TCPServer: a client sent nothing for %d s, closed", int(m_idle.interval() / 1000));
    abort();
    deleteLater();
}

void ClientSocket::readClient()
{
    if (m_idle.interval() > 0)
        m_idle.start();
    while (canReadLine()) {
        QByteArray line = readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.size() > kMaxLine)
            return drop();
        emit newData(QString::fromUtf8(line));
        if (state() != QAbstractSocket::ConnectedState)
            return;
    }
    if (bytesAvailable() > kMaxLine)
        drop();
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

void TCPServer::setClientLimits(int idleSeconds, int maxClients)
{
    m_idleSeconds = std::max(0, idleSeconds);
    m_maxClients = std::max(1, maxClients);
}

void TCPServer::incomingConnection(qintptr socketDescriptor)
{
    if (m_clients >= m_maxClients) {
        if (!m_refusing)
            g_log.warning(false, L"TCPServer: %d clients connected, new clients are refused until one goes",
                          m_clients);
        m_refusing = true;
        QTcpSocket refused;
        if (refused.setSocketDescriptor(socketDescriptor))
            refused.abort();
        else
            ::close(int(socketDescriptor));
        return;
    }
    auto* socket = new ClientSocket(this, m_idleSeconds * 1000);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        ::close(int(socketDescriptor));
        return;
    }
    ++m_clients;
    connect(socket, &QObject::destroyed, this, [this] {
        --m_clients;
        if (m_clients < m_maxClients)
            m_refusing = false;
    });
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
