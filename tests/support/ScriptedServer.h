#pragma once

// A loopback server that answers with a scripted reply, for tests of what
// the client makes of hostile or broken servers.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

inline // The process's resident memory now, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// How a scripted reply ends once all of it has been sent.
enum class Ending {
    Close,        // a clean close, over TLS with close_notify first
    Reset,        // a TCP reset
    TcpCloseOnly, // over TLS: the TCP connection closed without close_notify
    Hold,         // open until the client hangs up or the server's own time is up
};

// A loopback server, on a thread of its own, plain or over TLS, that answers
// each request with a scripted reply: prefix, then repeat again and again as
// fast as the client's side takes it, until the client hangs up, or the
// server has sent ownEnd bytes or ownTimeMs have passed; then the ending. On
// every write it samples the process's resident memory, also while the test's
// own thread is stalled.
class ScriptedServer : public QObject
{
public:
    QByteArray prefix;
    QByteArray repeat;
    Ending ending = Ending::Close;
    qint64 ownEnd = 256 * 1024 * 1024;
    int ownTimeMs = 20000;
    QString certFile; // over TLS when set, with keyFile
    QString keyFile;
    QList<QByteArray> offeredProtocols; // by ALPN, over TLS
    int repeatEveryMs = 0;              // 0: repeat as fast as the client takes it

    ~ScriptedServer() override
    {
        // The server and its sockets go on their own thread.
        if (m_thread.isRunning())
            QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        else
            delete m_server;
        m_thread.quit();
        m_thread.wait();
    }

    // Set the options first.
    bool start()
    {
        if (certFile.isEmpty()) {
            m_server = new QTcpServer;
        } else {
            QFile cert(certFile);
            QFile key(keyFile);
            if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
                return false;
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setLocalCertificateChain(QSslCertificate::fromData(cert.readAll(), QSsl::Pem));
            tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls.setAllowedNextProtocols(offeredProtocols);
            auto *server = new QSslServer;
            server->setSslConfiguration(tls);
            m_server = server;
        }
        if (!m_server->listen(QHostAddress::LocalHost))
            return false;
        m_port = m_server->serverPort();
        connect(m_server, &QTcpServer::pendingConnectionAvailable, m_server, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        m_server->moveToThread(&m_thread);
        m_thread.start();
        return true;
    }
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/scripted").arg(certFile.isEmpty() ? "http" : "https").arg(m_port);
    }
    quint16 port() const { return m_port; }

    int connections() const { return m_connections; }
    bool done() const { return m_done; }
    // The client closed the connection before the server's own end.
    bool hungUpOn() const { return m_hungUpOn; }
    qint64 bytesSent() const { return m_sent; }
    qint64 peakResident() const { return m_peakResident; }
    // What the last request sent, as it arrived, once the reply has begun.
    QByteArray request() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_request;
    }
    // The protocol agreed by ALPN for the last request (empty: none).
    QByteArray negotiatedProtocol() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_protocol;
    }

private:
    // On the server's thread from here on.
    void serve(QTcpSocket *socket)
    {
        ++m_connections;
        m_done = false;
        m_sent = 0;
        sample();
        auto head = std::make_shared<QByteArray>();
        const auto readRequest = [this, socket, head] {
            if (head->endsWith("\r\n\r\n"))
                return;
            *head += socket->readAll();
            if (!head->endsWith("\r\n\r\n"))
                return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_request = *head;
                if (auto *tls = qobject_cast<QSslSocket *>(socket))
                    m_protocol = tls->sslConfiguration().nextNegotiatedProtocol();
            }
            socket->write(prefix);
            writeMore(socket);
        };
        connect(socket, &QIODevice::readyRead, socket, readRequest);
        // Over TLS the request may have come with the end of the handshake.
        if (socket->bytesAvailable() > 0)
            readRequest();
        connect(socket, &QIODevice::bytesWritten, socket, [this, socket] { writeMore(socket); });
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(tls, &QSslSocket::encryptedBytesWritten, socket, [this, socket] { writeMore(socket); });
        connect(socket, &QAbstractSocket::errorOccurred, socket, [this, socket] { finish(socket, true); });
        connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] { finish(socket, true); });
        QTimer::singleShot(ownTimeMs, socket, [this, socket] { finish(socket, false); });
    }

    static qint64 waitingToGo(QTcpSocket *socket)
    {
        const auto *tls = qobject_cast<QSslSocket *>(socket);
        return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    }

    void writeMore(QTcpSocket *socket)
    {
        sample();
        if (m_done || waitingToGo(socket) > 0)
            return;
        if (repeat.isEmpty() || m_sent >= ownEnd) {
            end(socket);
            return;
        }
        if (repeatEveryMs > 0) {
            if (m_pausing)
                return;
            m_pausing = true;
            QTimer::singleShot(repeatEveryMs, socket, [this, socket] {
                m_pausing = false;
                if (!m_done)
                    send(socket);
            });
            return;
        }
        send(socket);
    }

    void send(QTcpSocket *socket)
    {
        socket->write(repeat);
        m_sent += repeat.size();
    }

    // All of the script has gone out.
    void end(QTcpSocket *socket)
    {
        switch (ending) {
        case Ending::Close:
            finish(socket, false);
            break;
        case Ending::Reset:
        case Ending::TcpCloseOnly:
            m_done = true;
            socket->disconnect(socket);
            // Once the socket's own queued work is done: QSslSocket crashes
            // when that work finds it aborted.
            QTimer::singleShot(0, socket, [this, socket] {
                const int descriptor = int(socket->socketDescriptor());
                if (ending == Ending::Reset) {
                    const linger reset{1, 0};
                    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                } else {
                    ::shutdown(descriptor, SHUT_RDWR);
                }
                socket->abort();
                socket->deleteLater();
            });
            break;
        case Ending::Hold:
            break;
        }
    }

    void finish(QTcpSocket *socket, bool byClient)
    {
        if (m_done)
            return;
        m_hungUpOn = byClient;
        m_done = true;
        socket->disconnect(socket);
        if (byClient) {
            socket->abort();
            socket->deleteLater();
        } else {
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
        }
    }

    void sample() { m_peakResident = std::max<qint64>(m_peakResident, residentBytes()); }

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    QByteArray m_request;
    QByteArray m_protocol;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_done{false};
    bool m_pausing = false;
    std::atomic<bool> m_hungUpOn{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<qint64> m_peakResident{0};
};
