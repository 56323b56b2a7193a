#include "service-client/transport.h"

#include "service-client/errors.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace keld_client {

std::optional<QByteArray> KeldHttpReply::header(QByteArrayView name) const
{
    for (const auto &header : headers) {
        if (header.name.compare(name, Qt::CaseInsensitive) == 0) {
            return header.value;
        }
    }
    return std::nullopt;
}

qsizetype utf16Length(QByteArrayView utf8) noexcept
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

NetworkHttpClient::NetworkHttpClient()
{
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager.setAutoDeleteReplies(false);
}

NetworkHttpClient::~NetworkHttpClient() = default;

QNetworkReply *NetworkHttpClient::send(const KeldHttpRequest &request)
{
    if (m_closed) {
        return nullptr;
    }
    QNetworkRequest networkRequest(request.uri);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto &header : request.headers) {
        networkRequest.setRawHeader(header.name, header.value);
    }
    QNetworkReply *reply =
        request.body ? m_manager.sendCustomRequest(networkRequest, request.method, *request.body)
                     : m_manager.sendCustomRequest(networkRequest, request.method);
    // The manager hands the request to its HTTP thread from a queued call, and that thread asks
    // this one for the body with another: left queued, the first would wait behind the work the
    // caller still does in this pass (a screen repainting after a click), and the second behind
    // the repaint it queued. Made now, the HTTP thread starts while the caller goes on, and its
    // question for the body comes ahead of a repaint already queued (repaints wait behind
    // ordinary events). The start only queues further work; the reply's signals still come from
    // the event loop, after the caller has connected them.
    if (reply) {
        QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    }
    return reply;
}

void NetworkHttpClient::close()
{
    m_closed = true;
    m_manager.clearConnectionCache();
}

// One request in flight. Its outcome is a SharedTask completed exactly once; whatever ends it
// first (reply, failure, time-out, cancel, close) wins and releases the rest.
struct KeldHttpTransport::Exchange
{
    quint64 id = 0;
    std::weak_ptr<State> transport;
    SharedTask<KeldHttpReply> result;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QTimer> timer;
    CancelToken::Subscription cancelSubscription;
    QByteArray body;

    void fail(std::exception_ptr error)
    {
        if (result.isDone()) {
            return;
        }
        // Keep this exchange alive while it leaves the in-flight set.
        auto self = take();
        result.fail(std::move(error));
        release();
    }

    void succeed(KeldHttpReply reply)
    {
        if (result.isDone()) {
            return;
        }
        auto self = take();
        result.complete(std::move(reply));
        release();
    }

    std::shared_ptr<Exchange> take()
    {
        std::shared_ptr<Exchange> self;
        if (auto state = transport.lock()) {
            auto it = state->exchanges.find(id);
            if (it != state->exchanges.end()) {
                self = std::move(it->second);
                state->exchanges.erase(it);
            }
        }
        return self;
    }

    // Stops the timer, drops the cancel subscription and aborts the request when it still
    // runs. Aborting makes Qt emit finished synchronously, so the handlers go first.
    void release()
    {
        if (timer) {
            timer->stop();
            timer.reset();
        }
        cancelSubscription.reset();
        if (QNetworkReply *networkReply = reply.data()) {
            reply.clear();
            QObject::disconnect(networkReply, nullptr, nullptr, nullptr);
            if (networkReply->isRunning()) {
                networkReply->abort();
            }
            networkReply->deleteLater();
        }
    }
};

namespace {

bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Connection and proxy failures, and a broken HTTP stream; content and server errors are
    // how Qt labels 4xx and 5xx replies, which we read as replies.
    return (error >= 1 && error <= 199) || error == QNetworkReply::ProtocolFailure
           || error == QNetworkReply::ProtocolUnknownError;
}

// Moves what the reply has buffered into the exchange, enforcing the reply size limit before
// keeping a chunk.
bool collect(KeldHttpTransport::Exchange &exchange, QNetworkReply &reply)
{
    while (reply.bytesAvailable() > 0) {
        const QByteArray chunk = reply.read(64 * 1024);
        if (chunk.isEmpty()) {
            break;
        }
        if (exchange.body.size() + chunk.size() > KeldHttpTransport::maxReplyBytes) {
            exchange.fail(std::make_exception_ptr(KeldException(QStringLiteral("too_large"))));
            return false;
        }
        exchange.body.append(chunk);
    }
    return true;
}

void finish(KeldHttpTransport::Exchange &exchange, QNetworkReply &reply)
{
    if (!collect(exchange, reply)) {
        return;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply.error();
    if (!status.isValid() || isTransportFailure(error)) {
        exchange.fail(std::make_exception_ptr(
            NetworkError(NetworkError::Kind::Http, error, reply.errorString())));
        return;
    }
    KeldHttpReply result;
    result.status = status.toInt();
    for (const auto &[name, value] : reply.rawHeaderPairs()) {
        result.headers.append(HttpHeader{name, value});
    }
    result.body = std::move(exchange.body);
    exchange.succeed(std::move(result));
}

} // namespace

KeldHttpTransport::KeldHttpTransport(std::unique_ptr<KeldHttpClient> client, KeldTiming timing)
    : m_state(std::make_shared<State>())
{
    m_state->client = std::move(client);
    m_state->timing = timing;
}

KeldHttpTransport::~KeldHttpTransport()
{
    close();
}

QCoro::Task<KeldHttpReply> KeldHttpTransport::request(QByteArray method, QUrl uri,
                                                      std::optional<QByteArray> body,
                                                      std::optional<CancelToken> cancel,
                                                      HttpHeaders headers)
{
    const auto state = m_state;
    if (state->closed) {
        throw KeldException(QStringLiteral("closed"));
    }
    if (static_cast<int>(state->exchanges.size()) >= maxInFlight) {
        throw KeldException(QStringLiteral("busy"));
    }
    if (body && (body->size() > maxRequestBytes || utf16Length(*body) > maxRequestCharacters)) {
        throw KeldException(QStringLiteral("too_large"));
    }

    auto exchange = std::make_shared<Exchange>();
    exchange->id = state->nextId++;
    exchange->transport = state;
    state->exchanges.emplace(exchange->id, exchange);
    const SharedTask<KeldHttpReply> result = exchange->result;
    const std::weak_ptr<Exchange> weak = exchange;

    exchange->timer = std::make_unique<QTimer>();
    exchange->timer->setSingleShot(true);
    // A coarse timer may fire up to 5% early; the deadline must never run out before its time.
    exchange->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(exchange->timer.get(), &QTimer::timeout, exchange->timer.get(), [weak]() {
        if (auto self = weak.lock()) {
            self->fail(std::make_exception_ptr(KeldException(QStringLiteral("timeout"))));
        }
    });
    exchange->timer->start(state->timing.exchangeTimeout);

    if (cancel) {
        exchange->cancelSubscription = cancel->onCancel([weak]() {
            if (auto self = weak.lock()) {
                self->fail(std::make_exception_ptr(KeldException(QStringLiteral("cancelled"))));
            }
        });
    }

    if (!result.isDone()) {
        QNetworkReply *reply = nullptr;
        try {
            reply = state->client->send(KeldHttpRequest{method, uri, std::move(headers), body});
        } catch (...) {
            exchange->fail(std::current_exception());
        }
        if (!result.isDone() && !reply) {
            exchange->fail(std::make_exception_ptr(KeldException(QStringLiteral("closed"))));
        }
        if (reply && result.isDone()) {
            reply->abort();
            reply->deleteLater();
        } else if (reply) {
            exchange->reply = reply;
            // Bound the buffer Qt keeps, so an oversized reply is refused chunk by chunk.
            reply->setReadBufferSize(256 * 1024);
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak, reply]() {
                if (auto self = weak.lock()) {
                    collect(*self, *reply);
                }
            });
            QObject::connect(reply, &QNetworkReply::finished, reply, [weak, reply]() {
                if (auto self = weak.lock()) {
                    finish(*self, *reply);
                }
            });
            // A reply that failed inside send() has already announced it.
            if (reply->isFinished()) {
                finish(*exchange, *reply);
            }
        }
    }
    exchange.reset();
    co_return co_await result;
}

void KeldHttpTransport::close()
{
    const auto state = m_state;
    if (state->closed) {
        return;
    }
    state->closed = true;
    while (!state->exchanges.empty()) {
        const auto exchange = state->exchanges.begin()->second;
        exchange->fail(std::make_exception_ptr(KeldException(QStringLiteral("closed"))));
    }
    if (state->client) {
        state->client->close();
    }
}

} // namespace keld_client
