#pragma once

// A WebSocket server on 127.0.0.1 for realtime channel tests: it accepts every upgrade, records
// the request each connection arrived with, and lets the test push text frames and close or cut
// connections. The client under test never sends, so nothing is read. Header-only.

#include <QHostAddress>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>

namespace vorn_test {

class FakeStreamServer final : public QObject
{
public:
    FakeStreamServer()
        : m_server(QStringLiteral("fake-stream"), QWebSocketServer::NonSecureMode)
    {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, this, [this]() {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                m_sockets.append(socket);
                m_requests.append(socket->request());
                if (m_onConnection) {
                    m_onConnection(socket);
                }
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    ~FakeStreamServer() override
    {
        for (const auto &socket : m_sockets) {
            if (socket) {
                socket->abort();
            }
        }
    }

    quint16 port() const { return m_server.serverPort(); }
    // The base address of an HTTP client pointed at this server's API prefix.
    QUrl baseUrl() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/api/keld/v1/").arg(port()));
    }
    QUrl streamUrl(const QString &query = {}) const
    {
        QUrl url(QStringLiteral("ws://127.0.0.1:%1/api/keld/v1/stream").arg(port()));
        if (!query.isEmpty()) {
            url.setQuery(query);
        }
        return url;
    }

    // Runs for each accepted connection (push the first frame from here).
    void onConnection(std::function<void(QWebSocket *)> handler)
    {
        m_onConnection = std::move(handler);
    }

    int connections() const { return m_sockets.size(); }
    const QList<QNetworkRequest> &requests() const { return m_requests; }
    QWebSocket *socket(int index = -1) const
    {
        if (m_sockets.isEmpty()) {
            return nullptr;
        }
        return m_sockets.value(index < 0 ? m_sockets.size() - 1 : index);
    }

    void send(const QString &text, int index = -1)
    {
        if (auto *target = socket(index)) {
            target->sendTextMessage(text);
            target->flush();
        }
    }
    void sendBinary(const QByteArray &bytes, int index = -1)
    {
        if (auto *target = socket(index)) {
            target->sendBinaryMessage(bytes);
            target->flush();
        }
    }
    // A clean close handshake from the server.
    void closeConnection(int index = -1)
    {
        if (auto *target = socket(index)) {
            target->close();
        }
    }

private:
    QWebSocketServer m_server;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<QNetworkRequest> m_requests;
    std::function<void(QWebSocket *)> m_onConnection;
};

} // namespace vorn_test
