#include "main/tcp_server.h"

#include "common/log_file.h"
#include "common/platform/file.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <string>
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
        connect(&m_idle, &QTimer::timeout, this, [this] { closeFor(Closing::Idle); });
        m_idle.start();
    }
    m_line.setSingleShot(true);
    m_line.setInterval(lineMs);
    connect(&m_line, &QTimer::timeout, this, [this] { closeFor(Closing::SlowLine); });
}

void ClientSocket::closeFor(Closing why)
{
    emit closing(why);
    abort();
    deleteLater();
}

void ClientSocket::readWaiting()
{
    // Asked only when the system holds bytes: waiting for none would report a time-out.
    if (state() == QAbstractSocket::ConnectedState && velm::platform::bytesWaiting(int(socketDescriptor())) > 0)
        waitForReadyRead(0);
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
            return closeFor(Closing::LongLine);
        completed = true;
        m_waiting.restart();
        emit newData(QString::fromUtf8(line));
        if (state() != QAbstractSocket::ConnectedState)
            return;
    }
    if (bytesAvailable() > kMaxLine)
        return closeFor(Closing::LongLine);
    // Each line has its time from its first byte, whatever bytes come after it: a client that
    // sends a byte now and then keeps the idle limit away, not this one.
    if (m_line.interval() <= 0 || bytesAvailable() == 0)
        m_line.stop();
    else if (completed || !m_line.isActive())
        m_line.start();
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

TCPServer::~TCPServer() { reportClosed(); }

void TCPServer::startListening(const QHostAddress& address, quint16 port)
{
    m_closedReport.setSingleShot(true);
    m_closedReport.setInterval(kCloseReportSeconds * 1000);
    connect(&m_closedReport, &QTimer::timeout, this, &TCPServer::reportClosed);
    listen(address, port);
}

void TCPServer::noteClosed(ClientSocket::Closing why)
{
    ++m_closed[int(why)];
    // The first closing after a quiet interval is told at once, the others when it is over.
    if (!m_closedReport.isActive())
        reportClosed();
}

void TCPServer::reportClosed()
{
    const int total = std::accumulate(std::begin(m_closed), std::end(m_closed), 0);
    if (total == 0)
        return;
    using Closing = ClientSocket::Closing;
    const auto count = [this](Closing why) { return m_closed[int(why)]; };
    std::wstring why;
    const auto add = [&why](int closed, const std::wstring& reason) {
        if (closed > 0)
            why += (why.empty() ? L"" : L", ") + std::to_wstring(closed) + L" " + reason;
    };
    add(count(Closing::AtCap), L"for new clients at the cap of " + std::to_wstring(m_maxClients) + L" clients");
    add(count(Closing::Idle), L"that sent nothing for " + std::to_wstring(m_idleSeconds) + L" s");
    add(count(Closing::SlowLine), L"that took longer than " + std::to_wstring(m_lineSeconds) + L" s over one line");
    add(count(Closing::LongLine),
        L"that sent a line longer than " + std::to_wstring(ClientSocket::kMaxLine) + L" bytes");
    g_log.warning(false, L"TCPServer: %d %ls closed: %ls", total, total == 1 ? L"client" : L"clients", why.c_str());
    std::fill(std::begin(m_closed), std::end(m_closed), 0);
    m_closedReport.start();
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
    if (clientCount() >= m_maxClients) {
        // What the clients sent while the program was busy is read first: a client whose line
        // has come is served, and counts as having just completed it. Its command may run here, so
        // the clients are held by guarded pointers.
        QList<QPointer<ClientSocket>> clients;
        for (ClientSocket* client : std::as_const(m_clients))
            clients.append(client);
        for (const QPointer<ClientSocket>& client : std::as_const(clients))
            if (client)
                client->readWaiting();
    }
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
        longest->closeFor(ClientSocket::Closing::AtCap);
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
    connect(socket, &ClientSocket::closing, this, &TCPServer::noteClosed);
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
