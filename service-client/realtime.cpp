/*
 * Carries JSON text frames from a WebSocket to a session and tears the socket down when anything
 * goes wrong. Socket signals pass through replaceable handlers into a connection, which limits
 * frame size, buffers frames until the channel is ready and runs a liveness timer. Parsed frames
 * then reach the room layer, which checks version, account and session before the session accepts
 * the snapshot. Failures travel the same way and are reported after the teardown has begun.
 * Generation numbers tie callbacks to one use of a channel, so late ones are ignored, and cleanups
 * run one after another.
 */
#include "service-client/realtime.h"

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/session.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

namespace keld_client {

Q_LOGGING_CATEGORY(lcRealtime, "keld.realtime")

namespace {

// Wraps the code without throwing it, for the paths that hand a failure to a handler rather than
// to a caller.
std::exception_ptr keldError(const char *code)
{
    return std::make_exception_ptr(KeldException(QString::fromLatin1(code)));
}

// True when text is longer than limit bytes in UTF-8 (a lone surrogate counts as the three
// bytes of the replacement character it is written as).
bool utf8LongerThan(const QString &text, qsizetype limit)
{
    // Counts UTF-16 units into UTF-8 lengths without converting the text. For example "é€" counts
    // 2 + 3 = 5, which is longer than a limit of 4 but not longer than a limit of 5.
    qsizetype bytes = 0;
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i].unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size
                   && QChar::isLowSurrogate(data[i + 1].unicode())) {
            bytes += 4;
            // The low half is already part of the 4 bytes; left in place it would be counted again
            // as a lone surrogate, giving 7 for one character.
            ++i;
        } else {
            bytes += 3;
        }
        // Checked inside the loop so that a huge text is given up at the first byte over the
        // limit.
        if (bytes > limit) {
            return true;
        }
    }
    return false;
}

// Deleter for a unique_ptr whose owner may be dropped while the object is still emitting a signal;
// the deletion waits for the event loop.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object) {
            object->deleteLater();
        }
    }
};

// The platform channel over QWebSocket. The socket is deleted later, never inside one of its
// own signals, and is cut off from this object before that.
class SocketChannel final : public KeldChannel
{
public:
    SocketChannel()
        : m_socket(new QWebSocket())
    {
        // Qt's own limit stays above ours, so an oversized frame reaches the client's check
        // ("too_large") instead of ending the socket with a close code.
        m_socket->setMaxAllowedIncomingMessageSize(4 * KeldConnection::frameByteLimit);
        // A message can span several frames and Qt limits the two separately, so both limits have
        // to be raised.
        m_socket->setMaxAllowedIncomingFrameSize(4 * KeldConnection::frameByteLimit);
        QWebSocket *socket = m_socket.get();
        QObject::connect(socket, &QWebSocket::connected, socket, [this] { m_ready.complete(); });
        // Before the channel opened, a close is a failure of ready(); afterwards it is the end of
        // the stream and goes to the end handler. One close is never reported both ways.
        QObject::connect(socket, &QWebSocket::disconnected, socket, [this] {
            m_closed.complete();
            if (!m_ready.isDone()) {
                m_ready.fail(std::make_exception_ptr(NetworkError(
                    NetworkError::Kind::Socket, int(QAbstractSocket::RemoteHostClosedError),
                    QStringLiteral("the channel closed before it opened"))));
            } else if (m_handlers.end) {
                // Runs a copy, because the handler may lead to stopListening(), which would
                // destroy the function object while it executes. The other handlers are copied for
                // the same reason.
                auto end = m_handlers.end;
                end();
            }
        });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         socket, [this, socket](QAbstractSocket::SocketError code) {
                             auto failure = std::make_exception_ptr(NetworkError(
                                 NetworkError::Kind::Socket, int(code), socket->errorString()));
                             // An error during the opening settles ready() with the socket's own
                             // code and text; a disconnected signal that follows finds it done and
                             // does not replace it with the general message.
                             if (!m_ready.isDone()) {
                                 m_ready.fail(failure);
                             } else if (m_handlers.error) {
                                 auto error = m_handlers.error;
                                 error(failure);
                             }
                         });
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [this](const QString &message) {
                             if (m_handlers.text) {
                                 auto text = m_handlers.text;
                                 text(message);
                             }
                         });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                         [this](const QByteArray &message) {
                             if (m_handlers.binary) {
                                 auto binary = m_handlers.binary;
                                 binary(message);
                             }
                         });
    }

    ~SocketChannel() override
    {
        // The order matters: abort() can emit disconnected at once, and the connected lambdas use
        // this object, which is already being destroyed.
        m_socket->disconnect();
        m_socket->abort();
    }

    // Only starts the handshake; its outcome arrives through ready().
    void open(const QUrl &uri, const HttpHeaders &headers)
    {
        QNetworkRequest request(uri);
        for (const auto &header : headers) {
            request.setRawHeader(header.name, header.value);
        }
        m_socket->open(request);
    }

    void listen(Handlers handlers) override { m_handlers = std::move(handlers); }
    void stopListening() override { m_handlers = {}; }
    SharedTask<void> ready() override { return m_ready; }

    SharedTask<void> closeSink() override
    {
        // An unconnected socket emits no further disconnected signal, so the result is completed
        // here; otherwise a waiter would hang. In the other states close() starts the closing
        // handshake and the disconnected signal completes it.
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_closed.complete();
        } else {
            m_socket->close();
        }
        return m_closed;
    }

private:
    std::unique_ptr<QWebSocket, DeleteLater> m_socket;
    Handlers m_handlers;
    SharedTask<void> m_ready;
    SharedTask<void> m_closed;
};

} // namespace

// Returns while the socket is still connecting. Handlers should be set before control goes back to
// the event loop, since messages that arrive with no text handler are dropped.
std::shared_ptr<KeldChannel> connectSocket(QUrl uri, HttpHeaders headers)
{
    auto channel = std::make_shared<SocketChannel>();
    channel->open(uri, headers);
    return channel;
}

// --- KeldConnection ---------------------------------------------------------------------------

KeldConnection::KeldConnection(KeldTiming timing)
    : m_timing(timing)
    , m_livenessTimer(std::make_unique<QTimer>())
{
    // There is no earlier cleanup yet. The first disconnect() makes its cleanup wait for
    // m_closing, which would never finish if it were not completed here.
    m_closing.complete();
    m_livenessTimer->setSingleShot(true);
    // A coarse timer may fire up to 5% early; a protocol limit must never run out before its time.
    m_livenessTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_livenessTimer.get(), &QTimer::timeout, m_livenessTimer.get(), [this] {
        // The owner may drop this connection while it hears of the failure.
        const auto self = shared_from_this();
        terminate(keldError("timeout"));
    });
}

KeldConnection::~KeldConnection()
{
    // Never delete the timer inside its own timeout signal.
    m_livenessTimer->stop();
    m_livenessTimer.release()->deleteLater();
    if (m_channel) {
        m_channel->stopListening();
    }
}

// Tells whether a callback still belongs to the running use. If a handler was made for generation
// 3 and disconnect() has moved the counter to 4, its late frame gets false and is dropped.
bool KeldConnection::current(quint64 generation) const noexcept
{
    return !m_closed && m_generation == generation;
}

// Starts a new use of the connection with this channel. The result is true once the channel is
// ready and the frames buffered until then are delivered, and false when the use ended first; the
// reason for a failure goes to onFailure, not to the caller. Only a closed connection throws here.
QCoro::Task<bool> KeldConnection::connect(std::shared_ptr<KeldChannel> channel, LivenessTest isLive,
                                          FailureHandler onFailure, MessageHandler onMessage)
{
    const auto self = shared_from_this();
    if (m_closed) {
        throw KeldException(QStringLiteral("closed"));
    }
    // Ends the earlier use silently, its failure handler is not called, and its waiting connect()
    // gets false. The generation is read afterwards because this call advances it.
    disconnect();
    const quint64 generation = m_generation;
    m_channel = channel;
    m_onFailure = std::move(onFailure);
    m_onMessage = std::move(onMessage);
    m_isLive = std::move(isLive);
    // The local is kept for the co_await below, since disconnect() resets the member and may run
    // before that line is reached.
    SharedTask<bool> readyResult;
    m_readyResult = readyResult;
    m_buffer.clear();
    try {
        // The channel stores these handlers and this connection owns the channel, so a strong
        // pointer here would keep both alive in a cycle.
        const std::weak_ptr<KeldConnection> weak = self;
        KeldChannel::Handlers handlers;
        handlers.text = [weak, generation](QString text) {
            if (auto connection = weak.lock()) {
                connection->onText(generation, std::move(text));
            }
        };
        // Only text frames are accepted. A binary message of whatever size ends the use.
        handlers.binary = [weak, generation](QByteArray) {
            if (auto connection = weak.lock(); connection && connection->current(generation)) {
                connection->terminate(keldError("too_large"));
            }
        };
        handlers.error = [weak, generation](std::exception_ptr error) {
            if (auto connection = weak.lock(); connection && connection->current(generation)) {
                connection->terminate(std::move(error));
            }
        };
        handlers.end = [weak, generation]() {
            if (auto connection = weak.lock(); connection && connection->current(generation)) {
                connection->terminate(keldError("disconnected"));
            }
        };
        // Listening starts before the wait for readiness, so early frames land in m_buffer instead
        // of being lost.
        channel->listen(std::move(handlers));
        // Not awaited: the coroutine runs on its own and reports through m_readyResult or
        // terminate().
        waitReady(generation, channel->ready());
    } catch (...) {
        if (current(generation)) {
            terminate(std::current_exception());
        }
    }
    co_return co_await readyResult;
}

QCoro::Task<> KeldConnection::waitReady(quint64 generation, SharedTask<void> ready)
{
    const std::weak_ptr<KeldConnection> weak = weak_from_this();
    const auto limit = m_timing.channelReadyTimeout;
    const std::exception_ptr failure = (co_await captured(withTimeout(ready, limit))).failure;
    // The wait holds only a weak pointer, so members may be touched only after this lock succeeds.
    // The generation check then drops a result that belongs to a replaced channel.
    const auto self = weak.lock();
    if (!self || !current(generation)) {
        co_return;
    }
    if (failure) {
        terminate(failure);
        co_return;
    }
    try {
        // From here onText() delivers directly, and the liveness timer starts now, so time spent
        // opening the channel does not count against it.
        m_ready = true;
        renew();
        while (current(generation) && !m_buffer.empty()) {
            // Taken out of the buffer before delivery, because the owner may disconnect inside
            // deliver() and that clears the buffer. The loop condition then stops the remaining
            // frames.
            const QString frame = std::move(m_buffer.front());
            m_buffer.pop_front();
            deliver(generation, frame);
        }
        // Completed after the buffered frames, so a frame that ends the use makes connect() return
        // false, not true.
        if (current(generation) && m_readyResult) {
            m_readyResult->complete(true);
        }
    } catch (...) {
        if (current(generation)) {
            terminate(std::current_exception());
        }
    }
}

void KeldConnection::onText(quint64 generation, QString text)
{
    if (!current(generation)) {
        return;
    }
    // The unit count is the cheap test and goes first; the byte count runs only for texts that
    // pass it. Frames that will merely be buffered are checked as well, which bounds the memory
    // the buffer can take.
    if (text.size() > frameCharacterLimit || utf8LongerThan(text, frameByteLimit)) {
        terminate(keldError("too_large"));
        return;
    }
    if (m_ready) {
        deliver(generation, text);
    } else if (m_buffer.size() < std::size_t(bufferLimit)) {
        m_buffer.push_back(std::move(text));
    } else {
        // The buffer holds bufferLimit frames; the next one before readiness ends the use rather
        // than dropping a frame unnoticed.
        terminate(keldError("busy"));
    }
}

// Parses one frame and hands it to the owner. Text that is no JSON object, or an exception from
// the owner's handler, ends the use through terminate() with that exception.
void KeldConnection::deliver(quint64 generation, const QString &frame)
{
    if (!current(generation)) {
        return;
    }
    try {
        Json json = parseJson(frame);
        requireObject(json, "frame");
        // Judged before the owner takes the frame; the owner cannot change the answer without
        // ending this use.
        const LivenessTest isLive = m_isLive;
        // Both callbacks are called through local copies, since the owner may disconnect during
        // the call and disconnect() empties the members.
        const bool live = isLive(json);
        const MessageHandler onMessage = m_onMessage;
        onMessage(std::move(json));
        // A frame that is not live is still delivered but does not extend the timer, so a peer
        // that sends only such frames runs into the timeout.
        if (current(generation) && live) {
            renew();
        }
    } catch (...) {
        if (current(generation)) {
            terminate(std::current_exception());
        }
    }
}

// Starting a running QTimer restarts it with the full interval, so the timeout counts from the
// latest live frame.
void KeldConnection::renew()
{
    m_livenessTimer->start(m_timing.livenessTimeout);
}

void KeldConnection::terminate(std::exception_ptr error)
{
    // Taken out first because disconnect() clears the handler. By the time the owner hears of the
    // failure the use is over, so it may connect again or close from inside the handler.
    FailureHandler onFailure = std::exchange(m_onFailure, {});
    disconnect();
    if (onFailure) {
        try {
            onFailure(std::move(error));
        } catch (...) {
            // The channel is down either way; the listener's own failure is only reported.
            qCWarning(lcRealtime) << "connection failure handler raised:"
                                  << describe(std::current_exception());
        }
    }
}

// Ends the current use without telling the owner and returns the task of the channel's cleanup.
// Calling it with no channel is allowed: the cleanup then only waits for the one before it.
SharedTask<void> KeldConnection::disconnect()
{
    // Advanced first, so callbacks made for the old use fail current() from here on.
    ++m_generation;
    m_ready = false;
    m_onFailure = {};
    m_onMessage = {};
    m_isLive = {};
    m_buffer.clear();
    m_livenessTimer->stop();
    if (m_readyResult) {
        // Releases a connect() that is still waiting. After a successful opening the result was
        // already completed with true.
        m_readyResult->complete(false);
        m_readyResult.reset();
    }
    std::shared_ptr<KeldChannel> channel = std::move(m_channel);
    m_channel.reset();
    // Each cleanup waits for the previous one. With quick reconnects A, B, C, the socket of B
    // starts closing only once A's cleanup has ended.
    SharedTask<void> previous = m_closing;
    SharedTask<void> closing;
    m_closing = closing;
    closing.drive(cleanup(previous, std::move(channel), m_timing));
    return closing;
}

SharedTask<void> KeldConnection::close()
{
    // Set before the teardown and never cleared: current() stays false and a later connect()
    // throws "closed".
    m_closed = true;
    return disconnect();
}

// Takes what it needs by value and uses no member, so it can finish after the connection itself is
// gone. The channel parameter keeps the socket alive until the close ends or cleanupBound runs
// out.
QCoro::Task<> KeldConnection::cleanup(SharedTask<void> previous,
                                      std::shared_ptr<KeldChannel> channel, KeldTiming timing)
{
    try {
        co_await previous;
    } catch (...) {
        // Only its end matters: the previous cleanup's failure was its own to report.
        qCDebug(lcRealtime) << "previous cleanup failed:" << describe(std::current_exception());
    }
    if (!channel) {
        co_return;
    }
    channel->stopListening();
    try {
        co_await withTimeout(channel->closeSink(), timing.cleanupBound);
    } catch (...) {
        // A stuck socket must not hold up the next attempt; dropping it aborts it.
        qCDebug(lcRealtime) << "socket close failed:" << describe(std::current_exception());
    }
}

// --- KeldRealtime -----------------------------------------------------------------------------

KeldRealtime::KeldRealtime(std::shared_ptr<KeldChannel> channel,
                           std::shared_ptr<KeldSession> session)
    : m_channel(std::move(channel))
    , m_session(std::move(session))
    , m_connection(std::make_shared<KeldConnection>(m_session->client()->timing()))
{}

KeldRealtime::~KeldRealtime() = default;

// True while the channel still belongs to the session and identity it was connected for. The
// generations recorded in connect() must match the present ones, so a change of either makes the
// channel stale even if the same values return later.
bool KeldRealtime::valid() const
{
    if (m_disconnected) {
        return false;
    }
    const auto &client = m_session->client();
    if (client->isClosed() || client->identityChanging() || client->identityPending()) {
        return false;
    }
    if (m_sessionGeneration != m_session->generation()
        || m_identityGeneration != client->identityGeneration()) {
        return false;
    }
    const KeldSessionStatus status = m_session->status();
    return status != KeldSessionStatus::Suspended && status != KeldSessionStatus::Lost
           && status != KeldSessionStatus::Closed;
}

QString KeldRealtime::invalidCode() const
{
    // A lost session is final for this room: report the loss itself, which the room controller
    // does not retry, rather than a stale channel, which it would reconnect forever.
    return m_session->status() == KeldSessionStatus::Lost ? QStringLiteral("session_lost")
                                                          : QStringLiteral("stale_connection");
}

// Works once per object: a second call, or one after a disconnect, throws "closed". An owner that
// wants to reconnect needs a new object.
QCoro::Task<> KeldRealtime::connect(FailureHandler onFailure, ReadyHandler onReady)
{
    const auto self = shared_from_this();
    if (m_disconnected || m_started) {
        throw KeldException(QStringLiteral("closed"));
    }
    const auto client = m_session->client();
    QString refusal;
    if (client->isClosed()) {
        refusal = QStringLiteral("closed");
    } else {
        refusal = client->identityRefusal();
    }
    if (!refusal.isEmpty()) {
        // m_started is still false, so cleanup() closes the channel itself; m_connection was never
        // given it. The caller gets the refusal as an exception, hence no call to the failure
        // handler.
        disconnect(std::make_exception_ptr(KeldException(refusal)), Notify::No);
        co_await close();
        throw KeldException(refusal);
    }
    m_started = true;
    m_onFailure = std::move(onFailure);
    m_onReady = std::move(onReady);
    // The reference values for valid(), taken before the subscription and the first frame can ask
    // for them.
    m_sessionGeneration = m_session->generation();
    m_identityGeneration = client->identityGeneration();

    const std::weak_ptr<KeldRealtime> weak = self;
    // The published number is not used; each notice only prompts a fresh valid() check. The weak
    // pointer keeps the stored subscription from owning this object.
    m_invalidationSubscription = m_session->invalidations().subscribe([weak](const quint64 &) {
        if (auto realtime = weak.lock(); realtime && !realtime->valid()) {
            realtime->disconnect(std::make_exception_ptr(KeldException(realtime->invalidCode())));
        }
    });
    // Handlers built as locals: g++ 12 mishandles temporaries inside a co_await expression.
    KeldConnection::LivenessTest isLive = [weak](const Json &frame) {
        const auto realtime = weak.lock();
        return realtime && realtime->isLive(frame);
    };
    KeldConnection::FailureHandler failed = [weak](std::exception_ptr error) {
        if (auto realtime = weak.lock()) {
            // The connection answers connect() with a bare false, so the cause is kept here for it
            // to rethrow.
            realtime->m_remembered = error;
            realtime->disconnect(error);
        }
    };
    KeldConnection::MessageHandler message = [weak](Json frame) {
        if (auto realtime = weak.lock()) {
            realtime->handleFrame(std::move(frame));
        }
    };
    auto connecting =
        m_connection->connect(m_channel, std::move(isLive), std::move(failed), std::move(message));
    const bool ready = co_await std::move(connecting);
    // When this object ended the channel itself, for example over a refused frame, nothing is
    // remembered and the call ends without an exception; the failure handler receives that cause.
    if (!ready && m_remembered) {
        std::rethrow_exception(m_remembered);
    }
}

// Only a version 1 frame whose data names the selected session renews the timer. With "r1"
// selected, a frame for "r2" or one without a data object returns false, and handleFrame() judges
// it afterwards.
bool KeldRealtime::isLive(const Json &frame) const
{
    const auto version = frame.find("wire_version");
    if (version == frame.end() || !isIntegerEqual(*version, 1)) {
        return false;
    }
    const auto data = frame.find("data");
    if (data == frame.end() || !data->is_object()) {
        return false;
    }
    const auto roomId = data->find("session_id");
    const auto &selected = m_session->sessionId();
    return roomId != data->end() && roomId->is_string() && selected
           && toQString(roomId->get_ref<const std::string &>()) == *selected;
}

// Checks a frame in a fixed order and passes its snapshot to the session. Any failure disconnects
// the channel instead of leaving this method as an exception.
void KeldRealtime::handleFrame(Json frame)
{
    const auto self = shared_from_this();
    try {
        if (!valid()) {
            disconnect(std::make_exception_ptr(KeldException(invalidCode())));
            return;
        }
        // A present "error" must be text; null is the wrong type, not an absent error.
        if (const Json *error = findMember(frame, "error")) {
            if (!error->is_string()) {
                throw JsonTypeError(
                    QStringLiteral("\"error\" must be a string, not %1").arg(typeName(*error)));
            }
            throw KeldException(toQString(error->get_ref<const std::string &>()), 0);
        }
        const Json *version = findMember(frame, "wire_version");
        if (!version || !isIntegerEqual(*version, 1)) {
            throw KeldException(QStringLiteral("unsupported_version"));
        }
        // An absent or null account_id is accepted; a present one must be text equal to the
        // current account's id.
        if (const Json *accountId = findMember(frame, "account_id");
            accountId && !accountId->is_null()) {
            const auto &account = m_session->client()->account();
            if (!account || !accountId->is_string()
                || toQString(accountId->get_ref<const std::string &>()) != account->accountId()) {
                throw KeldException(QStringLiteral("selection_changed"));
            }
        }
        const auto data = frame.find("data");
        if (data == frame.end() || !data->is_object()) {
            throw JsonTypeError(
                QStringLiteral("\"data\" must be an object, not %1")
                    .arg(data != frame.end() ? typeName(*data) : QStringLiteral("absent")));
        }
        // Moves the data out of the frame, so only the frame's other members may be read after
        // this.
        const KeldSnapshot snapshot = KeldSnapshot::fromJson(std::move(*data));
        const auto &selected = m_session->sessionId();
        if (!selected || snapshot.sessionId() != *selected) {
            throw KeldException(QStringLiteral("invalid_snapshot"));
        }
        // Read before accept(), so a frame without a text generation is refused before the session
        // takes its snapshot.
        m_frameGeneration = requireString(frame, "generation");
        m_session->accept(snapshot);
        // Checked again because accept() can change the session. The flag is set before the call
        // so that a frame handled during onReady cannot trigger it twice.
        if (valid() && !m_readyCalled) {
            m_readyCalled = true;
            const ReadyHandler onReady = m_onReady;
            if (onReady) {
                onReady();
            }
        }
    } catch (...) {
        disconnect(std::current_exception());
    }
}

// Ends the channel once; later calls do nothing, so the first error is the one reported.
void KeldRealtime::disconnect(std::exception_ptr error, Notify notify)
{
    if (m_disconnected) {
        return;
    }
    // Evaluated before m_disconnected is set, since valid() is false afterwards. Only a channel
    // that was still valid may move the session from Connected to Idle; a stale one must not touch
    // a status that now belongs to a newer connection.
    const bool wasValid = valid();
    m_disconnected = true;
    m_frameGeneration.reset();
    if (wasValid && m_session->status() == KeldSessionStatus::Connected) {
        m_session->setStatus(KeldSessionStatus::Idle);
    }
    SharedTask<void> closing;
    // Stored before the cleanup starts, so a close() made during it finds the task to wait for.
    m_closing = closing;
    closing.drive(cleanup(m_started));
    // Emptied before the call, so the handler can run at most once and what it holds is released.
    FailureHandler onFailure = std::exchange(m_onFailure, {});
    m_onReady = {};
    if (notify == Notify::Yes && onFailure) {
        try {
            onFailure(std::move(error));
        } catch (...) {
            // The channel is down either way; the listener's own failure is only reported.
            qCWarning(lcRealtime) << "channel failure handler raised:"
                                  << describe(std::current_exception());
        }
    }
}

QCoro::Task<> KeldRealtime::cleanup(bool started)
{
    // Keeps this object alive until the cleanup has finished, even if the owner drops it
    // meanwhile.
    const auto self = shared_from_this();
    co_await m_connection->close();
    // A channel that was never started is unknown to m_connection, whose close() therefore leaves
    // its socket open; it is closed here within the same time bound.
    if (!started && m_channel) {
        try {
            co_await withTimeout(m_channel->closeSink(),
                                 m_session->client()->timing().cleanupBound);
        } catch (...) {
            // The channel is dropped either way.
            qCDebug(lcRealtime) << "socket close failed:" << describe(std::current_exception());
        }
    }
    m_invalidationSubscription.reset();
}

SharedTask<void> KeldRealtime::close()
{
    // Does nothing if the channel is already down. Otherwise it ends it without a call to the
    // failure handler, as the owner asked for this itself.
    disconnect(std::make_exception_ptr(KeldException(QStringLiteral("closed"))), Notify::No);
    // Repeated calls return the task of the one cleanup, so each caller can wait for the socket to
    // be closed.
    if (m_closing) {
        return *m_closing;
    }
    SharedTask<void> done;
    done.complete();
    return done;
}

} // namespace keld_client
