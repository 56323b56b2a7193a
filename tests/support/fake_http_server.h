/*
 * Bytes from each socket collect in a buffer of their own, and parse() cuts complete requests off
 * its front, appends them to the request list and passes each to the current handler. The handler
 * gets a FakeHttpResponder, which it may use at once or copy and keep for later. Everything runs
 * on the event loop of the owning thread, so a test must let that loop turn before requests show
 * up or replies leave.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for transport and client tests: it records every request
// exactly as it arrived (method, target, headers in order, body) and answers through a handler
// that may reply at once, later, never, or by dropping the connection. Header-only.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace vorn_test {

struct FakeHttpRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Both accessors split at the first '?': "/items?limit=5" gives path "/items" and query
    // "limit=5". Without a '?' the path is the whole target.
    QByteArray path() const
    {
        return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    }
    QByteArray query() const
    {
        const auto mark = target.indexOf('?');
        return mark < 0 ? QByteArray() : target.mid(mark + 1);
    }
    // The first header of that name (case-insensitive), or a null array.
    QByteArray header(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
    bool hasHeader(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
    // Header names in the order they arrived.
    QList<QByteArray> headerNames() const
    {
        QList<QByteArray> names;
        for (const auto &[key, value] : headers) {
            names.append(key);
        }
        return names;
    }
};

// Answers one request. Safe to keep and use after the client went away (it then does nothing).
class FakeHttpResponder
{
public:
    FakeHttpResponder() = default;
    explicit FakeHttpResponder(QTcpSocket *socket)
        : m_socket(socket)
    {}

    // Content-Length is added here from the body size, so a caller's headers should not include
    // one. The connection stays open afterwards and can carry further requests.
    void respond(int status, QByteArray body,
                 QList<std::pair<QByteArray, QByteArray>> headers = {
                     {"Content-Type", "application/json"}})
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
        for (const auto &[name, value] : headers) {
            text += name + ": " + value + "\r\n";
        }
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        text += body;
        writeRaw(text);
    }

    // Writes bytes as they are (a partial reply, a malformed one, a chunk).
    void writeRaw(const QByteArray &bytes)
    {
        if (m_socket) {
            m_socket->write(bytes);
            // Pushes the bytes towards the network now, so a partial reply goes out without
            // waiting for the event loop.
            m_socket->flush();
        }
    }

    void dropConnection()
    {
        if (m_socket) {
            // abort() closes at once and discards bytes still waiting to be written, unlike a
            // graceful disconnect.
            m_socket->abort();
        }
    }

    bool connected() const
    {
        return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    }

private:
    // Becomes null when the socket is deleted, which is why a responder kept by a test can outlive
    // its connection.
    QPointer<QTcpSocket> m_socket;
};

class FakeHttpServer final : public QObject
{
public:
    using Handler = std::function<void(const FakeHttpRequest &, FakeHttpResponder)>;

    FakeHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this]() { accept(); });
        // Port 0 lets the system pick a free port, so servers can run side by side; port() reports
        // the one chosen.
        m_server.listen(QHostAddress::LocalHost, 0);
        // Default: an empty successful envelope.
        m_handler = [](const FakeHttpRequest &, FakeHttpResponder responder) {
            responder.respond(200, R"({"wire_version":1})");
        };
    }

    quint16 port() const { return m_server.serverPort(); }
    QUrl baseUrl(const QString &path = QStringLiteral("/api/keld/v1/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Replies to every request with this status and body.
    void replyWith(int status, QByteArray body,
                   QList<std::pair<QByteArray, QByteArray>> headers = {
                       {"Content-Type", "application/json"}})
    {
        // Captures by value because the handler runs long after the arguments of replyWith() are
        // gone.
        m_handler = [=](const FakeHttpRequest &, FakeHttpResponder responder) {
            responder.respond(status, body, headers);
        };
    }

    const QList<FakeHttpRequest> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

private:
    struct Connection
    {
        QByteArray buffer;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // Owned by the readyRead lambda, so the buffer lives exactly as long as the socket's
            // connection to that lambda.
            auto connection = std::make_shared<Connection>();
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection]() {
                connection->buffer += socket->readAll();
                parse(socket, *connection);
            });
            // Deletion must be deferred: a handler may drop the connection while parse() is still
            // looping over the buffer that goes away with the socket.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void parse(QTcpSocket *socket, Connection &connection)
    {
        // One read may hold several requests or only part of one. The loop takes every complete
        // request and leaves the rest buffered for the next readyRead.
        for (;;) {
            const auto end = connection.buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
            FakeHttpRequest request;
            // value() yields an empty array for a missing part, so a malformed request line gives
            // an empty method or target instead of an out-of-range access.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const auto colon = line.indexOf(':');
                if (colon <= 0) {
                    continue;
                }
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                    // A repeated Content-Length overrides the earlier one, and text that is not a
                    // number counts as 0.
                    length = value.toLongLong();
                }
            }
            // The 4 covers the blank line's "\r\n\r\n". For "POST /a HTTP/1.1", "Content-Length:
            // 5" and body "hello", end is 35, the body starts at 39 and 44 bytes are needed.
            if (connection.buffer.size() < end + 4 + length) {
                return;
            }
            request.body = connection.buffer.mid(end + 4, length);
            connection.buffer.remove(0, end + 4 + length);
            // Recorded before the handler runs, so a handler that looks at requests() finds its
            // own request last.
            m_requests.append(request);
            m_handler(request, FakeHttpResponder(socket));
        }
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<FakeHttpRequest> m_requests;
    int m_connections = 0;
};

} // namespace vorn_test
