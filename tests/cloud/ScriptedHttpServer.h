/*
 * Serves scripted HTTP or HTTPS answers on a loopback port from a dedicated thread. The
 * constructor moves an anchor object onto that thread and runs listen there, waiting for it to
 * finish, so port() and url() are valid once construction ends. Each accepted socket buffers its
 * bytes and splits them into requests by the blank line and Content-Length. For each request it
 * records the request line under a mutex, counts the request and asks the script for an answer.
 * Tests read requestCount and requestLines from their own thread, which is why the count is atomic
 * and the lines are guarded.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

// A tiny HTTP server on loopback, running in its own thread so a test thread may block on a
// request to it. A script decides each answer: raw bytes to send, after an optional delay,
// or nothing at all (the connection is held open).
class ScriptedHttpServer
{
public:
    struct Answer
    {
        // data is written as-is, so it must hold a whole HTTP message unless a test wants a
        // partial or malformed one.
        QByteArray data;  // empty: never answer
        int delayMs = 0;
        // When false the socket stays open after writing, so a client waiting for more body bytes
        // keeps waiting.
        bool close = true;
    };
    using Script = std::function<Answer(const QByteArray &head, const QByteArray &body)>;

    static QByteArray response(int status, const QByteArray &body,
                               const QByteArray &extraHeaders = QByteArray())
    {
        // The reason phrase is always "Status"; each extra header must end with CRLF, and
        // Connection: close tells the client not to reuse the connection.
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders
            + "\r\n" + body;
    }

    // With a certificate and key the server speaks HTTPS.
    explicit ScriptedHttpServer(Script script, const QSslCertificate &certificate = QSslCertificate(),
                                const QSslKey &key = QSslKey())
        : m_script(std::move(script))
        , m_certificate(certificate)
        , m_key(key)
    {
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }

    ~ScriptedHttpServer()
    {
        // The server and its sockets, which are its children, are deleted on the thread that owns
        // them, and before that thread stops.
        QMetaObject::invokeMethod(
            &m_anchor, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_certificate.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
            .arg(m_port);
    }
    int requestCount() const { return m_requests.load(); }
    QList<QByteArray> requestLines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    // Gives the server thread a context object for queued calls.
    struct Anchor : QObject
    {
    };

    // Wraps every accepted connection in TLS when the server has a certificate.
    struct Listener : QTcpServer
    {
        QSslCertificate certificate;
        QSslKey key;
        void incomingConnection(qintptr descriptor) override
        {
            if (certificate.isNull())
                return QTcpServer::incomingConnection(descriptor);
            // The socket is a child of the listener, so deleting the server in the destructor
            // frees it too.
            auto *socket = new QSslSocket(this);
            socket->setSocketDescriptor(descriptor);
            socket->setLocalCertificate(certificate);
            socket->setPrivateKey(key);
            addPendingConnection(socket);
            socket->startServerEncryption();
        }
    };

    void listen()
    {
        auto *listener = new Listener;
        listener->certificate = m_certificate;
        listener->key = m_key;
        m_server = listener;
        // Port 0 lets the system choose a free port, which is read back on the next line.
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        // The server is the context object, so the handler runs on the server thread and is
        // disconnected when the server is deleted.
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
    }

    void serve(QTcpSocket *socket)
    {
        // Shared so the buffer lives as long as the readyRead connection holding it, across
        // partial reads.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Loops because one read may hold several pipelined requests, or the end of one and
            // the start of the next.
            for (;;) {
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                int length = 0;
                for (const QByteArray &line : head.split('\n')) {
                    // 15 is the length of "content-length:"; the match ignores case, and with no
                    // such header the body length stays 0.
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toInt();
                }
                // Example: a head ending at offset 40 with Content-Length 3 needs 47 buffered
                // bytes (40, plus 4 for the blank line, plus 3) before the request is taken.
                if (buffer->size() < end + 4 + length)
                    return;
                const QByteArray body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                {
                    QMutexLocker lock(&m_mutex);
                    m_lines.append(head.left(head.indexOf('\r')));
                }
                // Counted before the script runs, so a request the script never answers still
                // shows in requestCount.
                ++m_requests;
                const Answer answer = m_script(head, body);
                // With no data nothing is written and the socket stays open; parsing goes on with
                // any further buffered request.
                if (answer.data.isEmpty())
                    continue;
                const auto send = [socket, answer] {
                    socket->write(answer.data);
                    if (answer.close)
                        socket->disconnectFromHost();
                };
                // The timer uses the socket as its context, so a delayed answer is dropped if the
                // socket is gone first.
                if (answer.delayMs > 0)
                    QTimer::singleShot(answer.delayMs, socket, send);
                else
                    send();
            }
        });
    }

    Script m_script;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QThread m_thread;
    Anchor m_anchor;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_requests{0};
    mutable QMutex m_mutex;
    QList<QByteArray> m_lines;
};
