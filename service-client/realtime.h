#pragma once

#include "service-client/async.h"
#include "service-client/json.h"
#include "service-client/signal.h"
#include "service-client/timing.h"
#include "service-client/transport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QWebSocket;

namespace keld_client {

class KeldSession;

// What the client needs of a WebSocket: incoming messages, a ready completion and a sink that
// can be closed. The client never sends. Handlers are set once before anything can arrive and
// are dropped by stopListening(); no handler runs after that.
class KeldChannel
{
public:
    struct Handlers
    {
        std::function<void(QString)> text;
        std::function<void(QByteArray)> binary;
        std::function<void(std::exception_ptr)> error;
        std::function<void()> end;
    };

    virtual ~KeldChannel() = default;

    virtual void listen(Handlers handlers) = 0;
    virtual void stopListening() = 0;
    // Completes when the channel is open, fails when it could not be opened.
    virtual SharedTask<void> ready() = 0;
    // Closes the channel; completes once it is closed (callers bound the wait).
    virtual SharedTask<void> closeSink() = 0;
};

// Opens a channel to uri with the given request headers.
using KeldConnector = std::function<std::shared_ptr<KeldChannel>(QUrl uri, HttpHeaders headers)>;

// The platform WebSocket channel (QWebSocket). Socket failures arrive as NetworkError of kind
// Socket; a refused handshake is one of them.
std::shared_ptr<KeldChannel> connectSocket(QUrl uri, HttpHeaders headers);

// Owns one WebSocket use at a time: waits for it to become ready, holds back at most
// bufferLimit frames until then, enforces the frame size limits and the liveness deadline, and
// hands each frame as a JSON object to its owner. Every use is identified by a generation, so a
// late frame, timer or ready signal of an ended use does nothing. Owned by KeldRealtime through
// std::shared_ptr; its waits hold a strong reference.
class KeldConnection final : public std::enable_shared_from_this<KeldConnection>
{
public:
    using FailureHandler = std::function<void(std::exception_ptr)>;
    using MessageHandler = std::function<void(Json)>;
    using LivenessTest = std::function<bool(const Json &)>;

    static constexpr qsizetype frameCharacterLimit = 1048576; // UTF-16 code units
    static constexpr qsizetype frameByteLimit = 1048576;      // UTF-8 bytes
    static constexpr int bufferLimit = 32;

    explicit KeldConnection(KeldTiming timing = {});
    ~KeldConnection();
    KeldConnection(const KeldConnection &) = delete;
    KeldConnection &operator=(const KeldConnection &) = delete;

    // Starts a use of channel (ending any earlier one). True once the channel became ready and
    // the frames held back were delivered; false when the use was ended first. "closed" after
    // close().
    QCoro::Task<bool> connect(std::shared_ptr<KeldChannel> channel, LivenessTest isLive,
                              FailureHandler onFailure, MessageHandler onMessage);
    // Ends the current use; the returned task ends when its channel is closed (each step bounded).
    SharedTask<void> disconnect();
    SharedTask<void> close();

    bool isReady() const noexcept { return m_ready; }
    bool isClosed() const noexcept { return m_closed; }

private:
    bool current(quint64 generation) const noexcept;
    QCoro::Task<> waitReady(quint64 generation, SharedTask<void> ready);
    void onText(quint64 generation, QString text);
    void deliver(quint64 generation, const QString &frame);
    void renew();
    void terminate(std::exception_ptr error);
    static QCoro::Task<> cleanup(SharedTask<void> previous, std::shared_ptr<KeldChannel> channel,
                                 KeldTiming timing);

    KeldTiming m_timing;
    quint64 m_generation = 0;
    std::shared_ptr<KeldChannel> m_channel;
    std::optional<SharedTask<bool>> m_readyResult;
    std::unique_ptr<QTimer> m_livenessTimer;
    SharedTask<void> m_closing;
    FailureHandler m_onFailure;
    MessageHandler m_onMessage;
    LivenessTest m_isLive;
    std::deque<QString> m_buffer;
    bool m_closed = false;
    bool m_ready = false;
};

// One realtime channel of the selected room, for one connection attempt of the room controller:
// checks every frame the service pushes and offers good snapshots to the session. Made with its
// channel, started once by connect(), ended once by a failure or close(), never reused.
//
// The channel stays valid only while the session, the client's identity and this realtime are
// what they were at connect(); the session's invalidations make it re-check at once.
class KeldRealtime final : public std::enable_shared_from_this<KeldRealtime>
{
public:
    using FailureHandler = std::function<void(std::exception_ptr)>;
    using ReadyHandler = std::function<void()>;

    KeldRealtime(std::shared_ptr<KeldChannel> channel, std::shared_ptr<KeldSession> session);
    ~KeldRealtime();
    KeldRealtime(const KeldRealtime &) = delete;
    KeldRealtime &operator=(const KeldRealtime &) = delete;

    // Returns once the channel is open and the frames held back were handled. onFailure runs once
    // whenever the channel ends for any reason but close(); onReady once, at the first accepted
    // snapshot. A failure before the channel became ready is also raised here.
    QCoro::Task<> connect(FailureHandler onFailure, ReadyHandler onReady);
    // Ends the channel without notifying; the task ends when it is cleaned up.
    SharedTask<void> close();

    bool valid() const;
    bool isDisconnected() const noexcept { return m_disconnected; }
    const std::optional<QString> &frameGeneration() const noexcept { return m_frameGeneration; }

private:
    enum class Notify { Yes, No };
    void disconnect(std::exception_ptr error, Notify notify = Notify::Yes);
    void handleFrame(Json frame);
    bool isLive(const Json &frame) const;
    // The code a channel that stopped being valid ends with.
    QString invalidCode() const;
    QCoro::Task<> cleanup(bool started);

    std::shared_ptr<KeldChannel> m_channel;
    std::shared_ptr<KeldSession> m_session;
    std::shared_ptr<KeldConnection> m_connection;
    KeldStream<quint64>::Subscription m_invalidationSubscription;
    std::optional<QString> m_frameGeneration;
    std::optional<quint64> m_sessionGeneration;
    std::optional<quint64> m_identityGeneration;
    bool m_started = false;
    bool m_disconnected = false;
    bool m_readyCalled = false;
    std::optional<SharedTask<void>> m_closing;
    std::exception_ptr m_remembered;
    FailureHandler m_onFailure;
    ReadyHandler m_onReady;
};

} // namespace keld_client
