#pragma once

#include "service-client/async.h"
#include "service-client/timing.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <unordered_map>

class QNetworkReply;

namespace keld_client {

struct HttpHeader
{
    QByteArray name;
    QByteArray value;
    friend bool operator==(const HttpHeader &, const HttpHeader &) = default;
};
using HttpHeaders = QList<HttpHeader>; // in the order they are sent or received

// One HTTP request as the transport hands it to the HTTP client.
struct KeldHttpRequest
{
    QByteArray method;
    QUrl uri;
    HttpHeaders headers;
    std::optional<QByteArray> body; // UTF-8
};

// A complete reply: every status, 4xx and 5xx included, is a reply, not a failure.
struct KeldHttpReply
{
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    // The first header whose name matches, case-insensitively.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// The HTTP client under the transport. send() starts a request and returns its reply object,
// which streams the body through its signals; the caller owns the reply (deleteLater) and aborts
// it to stop the request. Redirects are never followed.
class KeldHttpClient
{
public:
    virtual ~KeldHttpClient() = default;
    // Null when the client is closed.
    virtual QNetworkReply *send(const KeldHttpRequest &request) = 0;
    virtual void close() = 0;
};

// The HTTP client over QNetworkAccessManager.
class NetworkHttpClient final : public KeldHttpClient
{
public:
    NetworkHttpClient();
    ~NetworkHttpClient() override;

    QNetworkReply *send(const KeldHttpRequest &request) override;
    void close() override;

private:
    QNetworkAccessManager m_manager;
    bool m_closed = false;
};

// The exchange layer of the service client: sends one request with a whole-exchange deadline,
// size limits both ways, an optional cancel token and a cap on exchanges in flight, and
// completes each exchange exactly once (reply, or failure) however abort, time-out, cancel and
// close interleave. A failed exchange leaves nothing behind: its timer, request and reply are
// released and it leaves the in-flight set. Owned by KeldClient; closing it fails every exchange
// in flight with "closed". It never retries.
class KeldHttpTransport final
{
public:
    static constexpr int maxInFlight = 64;
    static constexpr qsizetype maxRequestCharacters = 65536; // UTF-16 code units
    static constexpr qsizetype maxRequestBytes = 65536;      // UTF-8 bytes
    static constexpr qsizetype maxReplyBytes = 1048576;

    KeldHttpTransport(std::unique_ptr<KeldHttpClient> client, KeldTiming timing = {});
    ~KeldHttpTransport();
    KeldHttpTransport(const KeldHttpTransport &) = delete;
    KeldHttpTransport &operator=(const KeldHttpTransport &) = delete;

    // Fails with KeldException "closed", "busy", "too_large" (before anything is sent),
    // "timeout", "cancelled", "too_large" (reply over the limit), or the HTTP client's own
    // NetworkError.
    QCoro::Task<KeldHttpReply> request(QByteArray method, QUrl uri, std::optional<QByteArray> body,
                                       std::optional<CancelToken> cancel, HttpHeaders headers);

    void close();
    bool isClosed() const noexcept { return m_state->closed; }
    int inFlight() const noexcept { return static_cast<int>(m_state->exchanges.size()); }

    struct Exchange;
    struct State
    {
        bool closed = false;
        quint64 nextId = 1;
        std::unordered_map<quint64, std::shared_ptr<Exchange>> exchanges;
        std::unique_ptr<KeldHttpClient> client;
        KeldTiming timing;
    };

private:
    std::shared_ptr<State> m_state;
};

// Number of UTF-16 code units the UTF-8 text decodes to (a 4-byte sequence counts two).
qsizetype utf16Length(QByteArrayView utf8) noexcept;

} // namespace keld_client
