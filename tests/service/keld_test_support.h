#pragma once

#include "service/json.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFloat16>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <string>

namespace keld_test {

using Header = QPair<QByteArray, QByteArray>;

// One parsed HTTP reply.
struct HttpResponse
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    bool closed = false; // the server closed the connection instead of answering

    QByteArray header(const QByteArray &lowerName) const;
    bool hasHeader(const QByteArray &lowerName) const;
    Json json() const;         // the envelope, or a discarded value when the body is not JSON
    std::string error() const; // the envelope's "error", or "" when absent
    Json data() const;
};

// A plain HTTP/1.1 client over one TCP connection, so tests control every byte (keep-alive,
// truncated bodies, oversized headers) and can leave a request waiting while they do other things.
class HttpConnection final
{
public:
    // Connects from the given loopback address (any of 127.0.0.0/8) when one is given, so a test
    // can stand for clients at several addresses.
    explicit HttpConnection(quint16 port, const QString &from = {});

    bool isConnected() const;
    void sendRaw(const QByteArray &bytes);
    void sendRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                     const QList<QPair<QByteArray, QByteArray>> &headers);
    HttpResponse readResponse(int timeoutMs = 15000);
    // True when the peer closed the connection within the time.
    bool waitClosed(int timeoutMs = 5000);
    // The payload of the next WebSocket frame from the server (unmasked, unfragmented).
    QByteArray readFrame(int *opcode = nullptr, int timeoutMs = 10000);
    qintptr socketDescriptor() const { return m_socket.socketDescriptor(); }

private:
    bool fill(const QDeadlineTimer &deadline);

    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// A device credential: 32-hex id and 64-hex secret.
struct Credential
{
    QByteArray id;
    QByteArray secret;

    static Credential fresh();
    QByteArray authorization() const { return "Keld " + id + ":" + secret; }
};

struct CallOptions
{
    std::optional<Credential> credential;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool versionHeader = true;
};

// The real keld-service binary (path from $KELD_SERVICE) on 127.0.0.1 port 0, with its own
// keep-alive connection for calls. Stopped (SIGTERM, then waited for) by stop() or the destructor.
class ServiceProcess final
{
public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // Starts with --db database --test-control and the extra arguments; false on failure, with
    // the reason in lastError().
    bool start(const QString &database = QStringLiteral(":memory:"), const QStringList &extra = {});
    // Stops with SIGTERM; returns the exit code (or -1 when it did not exit cleanly).
    int stop();

    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    // The process's resident memory and open descriptors, from /proc (0 or -1 when unknown).
    qint64 residentKilobytes() const;
    int openDescriptors() const;
    QString lastError() const { return m_error; }
    QByteArray apiPath(const QByteArray &path) const { return "/api/keld/v1/" + path; }

    // A call on the API ("account", "operations?limit=5").
    HttpResponse call(const QByteArray &method, const QByteArray &path,
                      const std::optional<Json> &body = std::nullopt,
                      const CallOptions &options = {});
    HttpResponse get(const QByteArray &path, const Credential &credential);
    HttpResponse post(const QByteArray &path, const Json &body, const Credential &credential);
    // A call on a test-control route ("counters").
    HttpResponse control(const QByteArray &method, const QByteArray &path,
                         const std::optional<Json> &body = std::nullopt);

    // Bootstraps a fresh credential; returns it with its account id.
    std::pair<Credential, std::string> newAccount();

    std::unique_ptr<HttpConnection> connect() const;

private:
    HttpResponse send(HttpConnection &connection, const QByteArray &method,
                      const QByteArray &target, const QByteArray &body,
                      const QList<QPair<QByteArray, QByteArray>> &headers);

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<HttpConnection> m_connection;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace keld_test
