#pragma once

// The command server: with "-tcpserver" the program listens for commands from another program on
// the same machine (or on the address given). One command is understood, a destination by
// latitude and longitude, one command per line:
//   destination=50.08;14.42
// which the server passes on as the signal navigateDest("50.08", "14.42"); whoever owns the server
// connects to it, so the server knows nothing of its owner. A line longer than kMaxLine
// bytes drops its client; coordinates that are not numbers within +-90 and +-180 are ignored.
// A client that sends nothing for the idle limit is closed, and so is one that takes longer than
// the line limit over one line (however it spaces its bytes). The number of clients is capped,
// so that connections cannot use up the process's descriptors; a new client at the cap takes the
// slot of the client that has gone longest without completing a line, so that clients that hold
// their slots without sending commands cannot lock out those that do; what the clients have sent
// is read first, so a client whose line has come is served rather than closed. Closed clients
// are logged at most once a minute, with their counts, so that a flood of connections cannot fill
// the log.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

// One connection: reads the client's lines and hands each on.
class ClientSocket : public QTcpSocket {
    Q_OBJECT

public:
    static constexpr qint64 kMaxLine = 1024;

    // idleMs: how long the client may send nothing before it is closed; lineMs: how long it may
    // take over one line, from the line's first byte (0: no limit).
    explicit ClientSocket(QObject* parent, int idleMs = 0, int lineMs = 0);

    // Why a client is closed.
    enum class Closing { AtCap, Idle, SlowLine, LongLine };
    Q_ENUM(Closing)
    static constexpr int kClosingCount = 4;

    // How long since the client connected or last completed a line.
    qint64 waitingMs() const { return m_waiting.elapsed(); }
    // Takes in what the system holds for the client now and hands on its whole lines, as the
    // next turn of the event loop would.
    void readWaiting();
    // Closes the connection at once, telling why (closing()).
    void closeFor(Closing why);

signals:
    void newData(QString text);
    void closing(ClientSocket::Closing why);

private slots:
    void readClient();

private:
    QTimer m_idle;
    QTimer m_line;
    QElapsedTimer m_waiting;
};

class TCPServer : public QTcpServer {
    Q_OBJECT

public:
    static constexpr quint16 kDefaultPort = 4242;
    static constexpr int kDefaultIdleSeconds = 60;
    static constexpr int kDefaultMaxClients = 16;
    static constexpr int kDefaultLineSeconds = 5;
    // The least time between two log lines about closed clients.
    static constexpr int kCloseReportSeconds = 60;

    // Without an address the server listens on the loopback address only.
    explicit TCPServer(QObject* parent);
    TCPServer(quint16 port, QObject* parent);
    TCPServer(const QHostAddress& address, quint16 port, QObject* parent);
    // Logs the clients closed since the last report.
    ~TCPServer() override;

    // Where the value of a "-tcpserver" argument (the text after "=") asks to listen:
    //   "" or ":"         loopback, port 4242
    //   "4243"            loopback, port 4243 (a lone value is the port)
    //   "0.0.0.0:4243"    that address and port
    //   ":4243"           no server, nor for an address that does not parse
    // A port that is not a number is 0, for which the system chooses a free port.
    struct Endpoint {
        QHostAddress address;
        quint16 port = kDefaultPort;
    };
    static std::optional<Endpoint> endpointOf(const QString& value);
    // The latitude and longitude texts of a destination command; nothing for any other text.
    static std::optional<std::pair<QString, QString>> destinationOf(const QString& text);

    // The idle limit of a client in seconds (0: none), the number of clients served at once, and
    // the time a client may take over one line in seconds (0: none); the limits of time apply to
    // connections made from then on.
    void setClientLimits(int idleSeconds, int maxClients, int lineSeconds = kDefaultLineSeconds);
    // The clients connected.
    int clientCount() const;

signals:
    void navigateDest(QString lat, QString lon);
    void newConnect(ClientSocket* socket);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private slots:
    void newData(QString text);

private:
    void startListening(const QHostAddress& address, quint16 port);
    void noteClosed(ClientSocket::Closing why);
    void reportClosed();

    int m_idleSeconds = kDefaultIdleSeconds;
    int m_maxClients = kDefaultMaxClients;
    int m_lineSeconds = kDefaultLineSeconds;
    QList<ClientSocket*> m_clients; // until each is destroyed; a closed one waits for its deletion
    // The clients closed since the last report, by ClientSocket::Closing.
    int m_closed[ClientSocket::kClosingCount] = {};
    // Runs from one report to the earliest time of the next.
    QTimer m_closedReport;
};
