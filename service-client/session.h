#pragma once

#include "service-client/async.h"
#include "service-client/decimal.h"
#include "service-client/json.h"
#include "service-client/signal.h"

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace keld_client {

class KeldClient;

// One immutable state of a room as the service sent it. Within one epoch the revisions rise; a
// new epoch means the room was replaced. The game state is kept as its compact JSON text so that
// copies stay cheap and nobody holds a reference into another snapshot's document.
class KeldSnapshot final
{
public:
    // Reads a snapshot object. A member of the wrong JSON type raises JsonTypeError; a revision,
    // receipt cursor or last input that is no decimal integer, or a server time that is no
    // ISO-8601 date-time, raises FormatError "invalid_snapshot". Absent and null optional
    // members take their defaults.
    static KeldSnapshot fromJson(const Json &json);
    // As above; the state is moved out of json instead of copied.
    static KeldSnapshot fromJson(Json &&json);

    const QString &sessionId() const noexcept { return m_sessionId; }
    const QString &mode() const noexcept { return m_mode; }
    const QString &code() const noexcept { return m_code; }
    const QString &epoch() const noexcept { return m_epoch; }
    const BigDecimal &revision() const noexcept { return m_revision; }
    // The game state as compact JSON text.
    std::string stateJson() const;
    // A copy of the game state (always an object).
    Json state() const;
    const BigDecimal &receiptCursor() const noexcept { return m_receiptCursor; }
    bool savingBacklog() const noexcept { return m_savingBacklog; }
    const std::optional<QString> &effectError() const noexcept { return m_effectError; }
    // The service clock when the snapshot was made, in UTC (a time without a zone counts as UTC).
    const QDateTime &serverTime() const noexcept { return m_serverTime; }

private:
    KeldSnapshot() = default;

    QString m_sessionId;
    QString m_mode;
    QString m_code;
    QString m_epoch;
    BigDecimal m_revision;
    // Shared and never changed, so copies of a snapshot stay cheap.
    std::shared_ptr<const Json> m_state;
    BigDecimal m_receiptCursor;
    bool m_savingBacklog = false;
    std::optional<QString> m_effectError;
    QDateTime m_serverTime;
};

// Parses an ISO-8601 date-time ("2025-01-02T03:04:05.678Z", an offset, or no zone for UTC);
// an invalid QDateTime for any other text.
QDateTime parseServerTime(const QString &text);

enum class KeldSessionStatus { Idle, Connected, Suspended, Lost, Closed };

// The one room the room controller has selected: its id, the latest accepted snapshot and a
// status. It decides which offered snapshot replaces the held one and publishes each accepted
// snapshot synchronously, so listeners run before accept() returns.
//
// Owned by the room controller through std::shared_ptr; a running poll holds a strong reference.
// Every invalidation (select, suspend, identity change, a new epoch, dispose) raises the
// generation, which ends the running poll and tells every realtime channel to re-check itself.
class KeldSession final : public std::enable_shared_from_this<KeldSession>
{
public:
    explicit KeldSession(std::shared_ptr<KeldClient> client);
    ~KeldSession();
    KeldSession(const KeldSession &) = delete;
    KeldSession &operator=(const KeldSession &) = delete;

    const std::shared_ptr<KeldClient> &client() const noexcept { return m_client; }
    KeldStream<KeldSnapshot> &snapshots() noexcept { return m_snapshots; }
    // One event (the new generation) per invalidation.
    KeldStream<quint64> &invalidations() noexcept { return m_invalidations; }

    KeldSessionStatus status() const noexcept { return m_status; }
    // Written by the room controller where its state machine decides it.
    void setStatus(KeldSessionStatus status) noexcept { m_status = status; }
    const std::optional<KeldSnapshot> &snapshot() const noexcept { return m_snapshot; }
    const std::optional<QString> &sessionId() const noexcept { return m_sessionId; }
    void clearSessionId() noexcept { m_sessionId.reset(); }
    quint64 generation() const noexcept { return m_generation; }
    bool polling() const noexcept { return m_pollTask.has_value(); }

    // Selects a room (the empty text releases it): invalidates, drops the held snapshot and sets
    // the status idle. "closed" once disposed.
    void select(QString roomId);
    // Offers a snapshot; see the rules in session.cpp. Raises "session_lost" on a new epoch.
    void accept(const KeldSnapshot &snapshot);
    // Asks the service for the room's next snapshot and accepts it. Concurrent calls share one
    // request. "inactive_session" with no open selected room.
    QCoro::Task<> poll();

    void suspend();
    void resume();
    void dispose();

private:
    void invalidate();
    void onIdentityChanged();
    QCoro::Task<> doPoll(QString roomId, quint64 generation, quint64 identityGeneration,
                         CancelToken cancel);

    std::shared_ptr<KeldClient> m_client;
    KeldStream<KeldSnapshot> m_snapshots;
    KeldSessionStatus m_status = KeldSessionStatus::Idle;
    std::optional<KeldSnapshot> m_snapshot;
    std::optional<QString> m_sessionId;
    quint64 m_generation = 0;
    std::optional<SharedTask<void>> m_pollTask;
    std::optional<CancelToken> m_pollCancel;
    KeldStream<quint64> m_invalidations;
    KeldSignal::Subscription m_identitySubscription;
};

} // namespace keld_client
