#pragma once

#include "service-client/async.h"
#include "service-client/decimal.h"
#include "service-client/json.h"
#include "service-client/realtime.h"
#include "service-client/session.h"
#include "service-client/signal.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace keld_client {

class KeldClient;
class RecordCredentialVault;

// One move of the player in a room, addressed to the epoch and revision of the snapshot it was
// made for. Immutable.
class KeldCommand final
{
public:
    // The action must be a JSON object (JsonTypeError otherwise).
    KeldCommand(QString id, QString epoch, BigDecimal revision, Json action);
    // Reads a journalled command: "id", "epoch", "revision" (decimal text) and "action" (object).
    // A missing or mistyped member raises JsonTypeError, a revision that is no integer
    // FormatError.
    static KeldCommand fromEntry(const Json &entry);

    const QString &id() const noexcept { return m_id; }
    const QString &epoch() const noexcept { return m_epoch; }
    const BigDecimal &revision() const noexcept { return m_revision; }
    const std::string &actionJson() const noexcept { return m_actionJson; }
    Json action() const;

    // {"id", "epoch", "revision" (decimal text), "action"}, in that order.
    Json toJson() const;

private:
    QString m_id;
    QString m_epoch;
    BigDecimal m_revision;
    std::string m_actionJson;
};

// The one-shot timer the room controller's reconnect back-off waits on. The default is a precise
// QTimer, a fresh one per start, so a late timeout of an earlier wait never fires a later one. A
// test passes its own to see each delay and end the wait when it chooses.
class KeldRetryTimer
{
public:
    virtual ~KeldRetryTimer() = default;
    // Starts a wait, replacing any that runs; timeout is called once when it ends.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> timeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

enum class KeldGameStatus {
    Idle,
    Connecting,
    Online,
    Saving,
    Offline,
    Lost,
    Unauthorized,
    Suspended,
    Closed
};

// The device's place in a room: starts the client (identity bootstrap and recovery of unfinished
// work), finds the account's room, keeps its realtime channel open, turns every failure into a
// status and either retries with a back-off or gives the room up, follows suspend and resume,
// and runs the operations that put the device into a room or take it out.
//
// Owned through std::shared_ptr (by KeldGameModel); every running step holds a strong reference
// and re-checks, after each wait, the controller generation (raised by every detach) and the
// client's identity generation it began with. dispose() is final.
class KeldGameController final : public std::enable_shared_from_this<KeldGameController>
{
public:
    KeldGameController(std::shared_ptr<KeldClient> client, KeldConnector connector = {},
                       std::unique_ptr<KeldRetryTimer> retryTimer = {});
    ~KeldGameController();
    KeldGameController(const KeldGameController &) = delete;
    KeldGameController &operator=(const KeldGameController &) = delete;

    // Signs in (a new guest when newGuest and the identity was deleted or refused), recovers
    // unfinished work and the account's room. "closed" after dispose, "cancelled" while
    // suspended.
    QCoro::Task<> start(bool newGuest, std::shared_ptr<RecordCredentialVault> vault);
    // Finds the account's room ("sessions/mine") and connects to it.
    QCoro::Task<> recoverRoom();
    // Reconnects the selected room, also after another connection replaced this one.
    QCoro::Task<> connect();
    void suspend();
    QCoro::Task<> resume();
    void dispose();

    // Room entry and exit.
    QCoro::Task<> create(QString mode);
    QCoro::Task<> joinCode(QString code);
    QCoro::Task<> joinPublic(QString sessionId);
    // The match reply; admits the device when its "status" is "matched".
    QCoro::Task<Json> match(QString ticketId);
    QCoro::Task<> ready();
    QCoro::Task<> leave();

    const std::shared_ptr<KeldClient> &client() const noexcept { return m_client; }
    const std::shared_ptr<KeldSession> &session() const noexcept { return m_session; }
    KeldSignal &signal() noexcept { return m_signal; }
    KeldGameStatus status() const noexcept { return m_status; }
    const QString &roomCode() const noexcept { return m_roomCode; }
    const QString &mode() const noexcept { return m_mode; }
    std::exception_ptr lastError() const noexcept { return m_lastError; }
    bool busy() const noexcept { return m_busy; }
    bool admissionPending() const noexcept { return m_admissionPending; }
    bool settling() const noexcept { return m_settling; }
    bool connectionReplaced() const noexcept { return m_connectionReplaced; }
    bool commandInFlight() const noexcept { return m_commandInFlight.has_value(); }
    const std::optional<KeldCommand> &pendingCommand() const noexcept { return m_pendingCommand; }
    int retryAttempt() const noexcept { return m_retryAttempt; }
    const BigDecimal &receiptCursor() const noexcept { return m_receiptCursor; }
    bool retryScheduled() const;
    bool recoveryRunning() const;

private:
    using Request = std::function<QCoro::Task<std::optional<Json>>()>;

    void guard(quint64 generation, quint64 identityGeneration) const;
    bool unchanged(quint64 generation, quint64 identityGeneration) const;
    void notify();
    void detach();
    void select(const Json &reply, const QString &defaultMode);
    void releaseRoom();
    bool roomSelected() const;
    KeldGameStatus snapshotStatus() const;
    void onIdentityChanged();
    void onSnapshot(const KeldSnapshot &snapshot);
    QCoro::Task<> connectRoom(bool reclaim);
    QCoro::Task<> doConnect(quint64 generation, quint64 identityGeneration, SharedTask<void> task);
    void startRecover();
    QCoro::Task<> doRecover();
    // Recovers the journalled operations, then retries the pending account actions when the
    // journal is durable. "action_busy" counts as done: the action or retry that holds the slot
    // works through the journal itself.
    QCoro::Task<> recoverUnfinishedWork(quint64 generation, quint64 identityGeneration);
    void failed(std::exception_ptr error);
    void scheduleRetry(quint64 generation, quint64 identityGeneration);
    QCoro::Task<> retryConnection();
    QCoro::Task<> doRecoverRoom();

    // Session commands (game_rooms.cpp).
    QString commandKey() const;
    QCoro::Task<> recoverCommand();
    QCoro::Task<> sendCommand();
    QCoro::Task<> doSendCommand(quint64 generation, quint64 identityGeneration,
                                quint64 sessionGeneration, QString roomId, QString key,
                                SharedTask<void> task);
    QCoro::Task<> forget(KeldCommand command, QString key, std::function<void()> sendGuard,
                         quint64 identityGeneration);
    QCoro::Task<> retireLostCommand(QString roomId);

    // Admission, settlement and leaving (game_rooms.cpp).
    QCoro::Task<Json> afterSettlement(Request request, quint64 generation,
                                      quint64 identityGeneration);
    QCoro::Task<> admit(Request request, QString mode);
    void refuseRoomChange() const;

    std::shared_ptr<KeldClient> m_client;
    std::shared_ptr<KeldSession> m_session;
    KeldConnector m_connector;
    KeldSignal m_signal;
    KeldGameStatus m_status = KeldGameStatus::Idle;
    QString m_roomCode;
    QString m_mode;
    std::exception_ptr m_lastError;
    std::shared_ptr<KeldRealtime> m_realtime;
    std::unique_ptr<KeldRetryTimer> m_retryTimer;
    std::unique_ptr<QTimer> m_recoveryTimer;
    quint64 m_generation = 0;
    int m_retryAttempt = 0;
    BigDecimal m_receiptCursor;
    std::optional<SharedTask<void>> m_connectInFlight;
    std::optional<SharedTask<void>> m_commandInFlight;
    std::optional<KeldCommand> m_pendingCommand;
    bool m_busy = false;
    bool m_admissionPending = false;
    bool m_settling = false;
    bool m_connectionReplaced = false;
    KeldSignal::Subscription m_identitySubscription;
    KeldStream<KeldSnapshot>::Subscription m_snapshotSubscription;
};

enum class KeldAppLifecycle { Resumed, Inactive, Hidden, Paused, Detached };

// Binds the room controller to the app: the observable object the app's game controller listens
// to, the receiver of the app's foreground and background changes, and the owner that disposes
// the controller and the client at the end.
class KeldGameModel final
{
public:
    KeldGameModel(std::shared_ptr<KeldClient> client, KeldConnector connector = {});
    ~KeldGameModel();
    KeldGameModel(const KeldGameModel &) = delete;
    KeldGameModel &operator=(const KeldGameModel &) = delete;

    const std::shared_ptr<KeldGameController> &game() const noexcept { return m_game; }
    // Notified on every change of the client's account and of the controller.
    KeldSignal &changed() noexcept { return m_changed; }
    // Resumed resumes the controller; every other state suspends it (and closes its channel).
    void didChangeAppLifecycleState(KeldAppLifecycle state);
    void dispose();
    bool isDisposed() const noexcept { return m_disposed; }

private:
    std::shared_ptr<KeldClient> m_client;
    std::shared_ptr<KeldGameController> m_game;
    KeldSignal m_changed;
    KeldSignal::Subscription m_accountSubscription;
    KeldSignal::Subscription m_gameSubscription;
    bool m_disposed = false;
};

} // namespace keld_client
