/*
 * Keeps one room connection going for an account and reports its state. start() restores the
 * account, finishes journalled work and reads the room list; doRecoverRoom then selects the room,
 * and doConnect reads it over HTTP before opening the channel. Snapshots and channel failures come
 * back through onSnapshot and failed(), which set m_status and, for passing faults, schedule a
 * retry. detach() raises m_generation, so a coroutine that captured the older number stops at its
 * next guard. The model at the end merges account and game changes into one signal and maps the
 * app's life cycle to suspend and resume.
 */
#include "service-client/game.h"

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/identity.h"
#include "service-client/identity_steps.h"
#include "service-client/operations.h"
#include "service-client/vault.h"

#include <QLoggingCategory>
#include <QTimer>

namespace keld_client {

Q_LOGGING_CATEGORY(lcGame, "keld.game")

namespace {

void deleteTimerLater(std::unique_ptr<QTimer> &timer)
{
    if (timer) {
        timer->stop();
        // release() comes first so that the unique_ptr does not delete the timer itself;
        // deleteLater waits until control is back in the event loop, which makes the call possible
        // from inside the timer's own slot.
        timer.release()->deleteLater();
    }
}

class PreciseRetryTimer final : public KeldRetryTimer
{
public:
    ~PreciseRetryTimer() override { deleteTimerLater(m_timer); }

    void start(std::chrono::milliseconds delay, std::function<void()> timeout) override
    {
        // Never deleted at once: this may run inside the previous timer's own timeout.
        deleteTimerLater(m_timer);
        // A new QTimer per start drops the old connection with the old timer, so at most one
        // timeout is pending.
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The timer is also the context object, so the callback is disconnected when the timer is
        // destroyed.
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), std::move(timeout));
        m_timer->start(delay);
    }
    void stop() override
    {
        if (m_timer) {
            m_timer->stop();
        }
    }
    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    std::unique_ptr<QTimer> m_timer;
};

// Runs a task nobody awaits to its end; its failure has been reported where it arose.
QCoro::Task<> ignoreFailure(QCoro::Task<> task)
{
    // The task lives in this coroutine's frame, which keeps it until it has finished even though
    // the caller drops the returned task.
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

// --- KeldCommand ------------------------------------------------------------------------------

KeldCommand::KeldCommand(QString id, QString epoch, BigDecimal revision, Json action)
    : m_id(std::move(id))
    , m_epoch(std::move(epoch))
    , m_revision(std::move(revision))
{
    requireObject(action, "action");
    // The action is kept as compact text, so later changes to the caller's Json cannot alter the
    // command.
    m_actionJson = compactJson(action);
}

// Reads back what toJson writes. A missing or mistyped field throws, so a damaged entry yields no
// half-filled command.
KeldCommand KeldCommand::fromEntry(const Json &entry)
{
    requireObject(entry, "session command");
    const QString id = requireString(entry, "id");
    const QString epoch = requireString(entry, "epoch");
    const BigDecimal revision = BigDecimal::parse(QStringView(requireString(entry, "revision")));
    const Json *action = findMember(entry, "action");
    if (!action || !action->is_object()) {
        // The member may be missing altogether, and typeName needs a value to look at, hence the
        // separate "absent" text.
        throw JsonTypeError(QStringLiteral("\"action\" must be an object, not %1")
                                .arg(action ? typeName(*action) : QStringLiteral("absent")));
    }
    return KeldCommand(id, epoch, revision, *action);
}

Json KeldCommand::action() const
{
    // Parsed afresh on every call, so the caller owns the result and may change it.
    Json action = parseJson(std::string_view(m_actionJson), storedJsonDepthLimit);
    requireObject(action, "action");
    return action;
}

Json KeldCommand::toJson() const
{
    Json json = Json::object();
    json["id"] = toStd(m_id);
    json["epoch"] = toStd(m_epoch);
    // The revision goes out as a string, which keeps all its digits where a JSON number could be
    // rounded; fromEntry expects a string here.
    json["revision"] = m_revision.toStdString();
    json["action"] = action();
    return json;
}

// --- KeldGameController -----------------------------------------------------------------------

KeldGameController::KeldGameController(std::shared_ptr<KeldClient> client, KeldConnector connector,
                                       std::unique_ptr<KeldRetryTimer> retryTimer)
    : m_client(std::move(client))
    , m_session(std::make_shared<KeldSession>(m_client))
    , m_connector(connector ? std::move(connector) : KeldConnector(connectSocket))
    , m_retryTimer(retryTimer ? std::move(retryTimer) : std::make_unique<PreciseRetryTimer>())
    , m_recoveryTimer(std::make_unique<QTimer>())
{
    // The session subscribed to the identity signal first, so its handler runs before ours.
    m_identitySubscription = m_client->identitySignal().subscribe([this] { onIdentityChanged(); });
    // Both subscriptions and the timer below capture a bare this, so the destructor has to end
    // them before the members they use go away.
    m_snapshotSubscription =
        m_session->snapshots().subscribe([this](const KeldSnapshot &s) { onSnapshot(s); });
    QObject::connect(m_recoveryTimer.get(), &QTimer::timeout, m_recoveryTimer.get(),
                     [this] { startRecover(); });
}

KeldGameController::~KeldGameController()
{
    // The signals are cut first, so that no handler runs against a half-destroyed controller;
    // after that the timers can go.
    m_identitySubscription.reset();
    m_snapshotSubscription.reset();
    m_retryTimer.reset();
    deleteTimerLater(m_recoveryTimer);
}

bool KeldGameController::retryScheduled() const
{
    return m_retryTimer && m_retryTimer->isActive();
}

bool KeldGameController::recoveryRunning() const
{
    return m_recoveryTimer && m_recoveryTimer->isActive();
}

// Stops a coroutine whose world has changed during a wait. A connect that captured generation 4
// gets "cancelled" here once suspend() has called detach() and made it 5. Call it after each
// co_await, before touching shared state.
void KeldGameController::guard(quint64 generation, quint64 identityGeneration) const
{
    if (!unchanged(generation, identityGeneration) || m_status == KeldGameStatus::Closed) {
        throw KeldException(QStringLiteral("cancelled"));
    }
}

bool KeldGameController::unchanged(quint64 generation, quint64 identityGeneration) const
{
    return m_generation == generation && m_client->identityGeneration() == identityGeneration;
}

void KeldGameController::notify()
{
    m_signal.notify();
}

// Cuts off everything in flight. The number goes up first, so callbacks and coroutines holding the
// old one count as stale. Dropping m_connectInFlight makes the next connectRoom start a new
// attempt instead of joining the abandoned one.
void KeldGameController::detach()
{
    ++m_generation;
    m_busy = false;
    m_settling = false;
    m_connectInFlight.reset();
    m_commandInFlight.reset();
    m_retryTimer->stop();
    m_recoveryTimer->stop();
    // The member is emptied before close(), so code that runs during the close finds no current
    // channel.
    if (auto realtime = std::exchange(m_realtime, nullptr)) {
        realtime->close();
    }
}

bool KeldGameController::roomSelected() const
{
    // An empty id counts as no room, just like an unset one.
    const auto &id = m_session->sessionId();
    return id && !id->isEmpty();
}

void KeldGameController::select(const Json &reply, const QString &defaultMode)
{
    const QString id = requireString(reply, "session_id");
    // The same room after its connection was replaced: returning before the flag is cleared keeps
    // the following connectRoom(false) from taking the connection back. Another room clears the
    // flag and connects normally.
    if (m_connectionReplaced && m_session->sessionId() == id) {
        return;
    }
    m_connectionReplaced = false;
    m_session->select(id);
    const auto mode = reply.find("mode");
    m_mode = mode != reply.end() && mode->is_string()
                 ? toQString(mode->get_ref<const std::string &>())
                 : defaultMode;
    const auto code = reply.find("code");
    m_roomCode = code != reply.end() && code->is_string()
                     ? toQString(code->get_ref<const std::string &>())
                     : QString();
    // The new room's receipts are counted from the start, so its first snapshot with a different
    // cursor sets off a recovery.
    m_receiptCursor = BigDecimal();
}

void KeldGameController::releaseRoom()
{
    m_session->select(QString());
    m_session->clearSessionId();
    m_roomCode.clear();
    m_mode.clear();
    m_receiptCursor = BigDecimal();
}

// Saving means the snapshot still reports a backlog or an effect error; without a snapshot the
// answer is Online.
KeldGameStatus KeldGameController::snapshotStatus() const
{
    const auto &snapshot = m_session->snapshot();
    if (snapshot && (snapshot->savingBacklog() || snapshot->effectError())) {
        return KeldGameStatus::Saving;
    }
    return KeldGameStatus::Online;
}

void KeldGameController::onIdentityChanged()
{
    // Comes first so that work begun for the previous identity is stale before its room, command
    // and error are cleared below.
    detach();
    m_session->clearSessionId();
    m_roomCode.clear();
    m_mode.clear();
    m_receiptCursor = BigDecimal();
    m_admissionPending = false;
    m_pendingCommand.reset();
    m_connectionReplaced = false;
    m_lastError = nullptr;
    // Closed is final and Suspended must wait for resume(), so a change of identity leaves both as
    // they are.
    if (m_status != KeldGameStatus::Closed && m_status != KeldGameStatus::Suspended) {
        m_status = KeldGameStatus::Idle;
    }
    notify();
}

void KeldGameController::onSnapshot(const KeldSnapshot &snapshot)
{
    if (m_status == KeldGameStatus::Closed || m_status == KeldGameStatus::Suspended) {
        return;
    }
    if (!snapshot.mode().isEmpty()) {
        m_mode = snapshot.mode();
    }
    if (!snapshot.code().isEmpty()) {
        m_roomCode = snapshot.code();
    }
    // doConnect accepts the room it read over HTTP while m_realtime is still null, so that
    // snapshot does not end Connecting. Once the channel has a frame generation, a snapshot proves
    // it works, which also resets the retry count and the last error.
    if (m_realtime && m_realtime->frameGeneration()) {
        m_status = snapshotStatus();
        m_retryAttempt = 0;
        m_lastError = nullptr;
    }
    // The cursor is stored before the recovery starts, so a repeat does not start another: going
    // from 7 to 8 starts one, a second 8 starts none.
    if (snapshot.receiptCursor() != m_receiptCursor) {
        m_receiptCursor = snapshot.receiptCursor();
        startRecover();
    }
    notify();
}

// Lets one connection attempt run at a time. A caller arriving during an attempt waits for that
// attempt and shares its outcome, failure included.
QCoro::Task<> KeldGameController::connectRoom(bool reclaim)
{
    const auto self = shared_from_this();
    if (m_connectInFlight) {
        // A copy, because doConnect or detach() may reset the member while this caller waits.
        const SharedTask<void> running = *m_connectInFlight;
        co_await running;
        co_return;
    }
    if (!roomSelected() || m_status == KeldGameStatus::Suspended
        || m_status == KeldGameStatus::Closed || m_status == KeldGameStatus::Lost) {
        throw KeldException(QStringLiteral("inactive_session"));
    }
    // An automatic reconnect leaves a replaced connection alone and returns without an error;
    // connect() passes true to reclaim it.
    if (m_connectionReplaced && !reclaim) {
        co_return;
    }
    m_connectionReplaced = false;
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    m_status = KeldGameStatus::Connecting;
    m_retryTimer->stop();
    notify();
    SharedTask<void> task;
    // Stored before doConnect is driven, since doConnect clears it at its end. Were it stored
    // afterwards, an attempt that finished at once would stay in place and later callers would
    // join a finished task.
    m_connectInFlight = task;
    task.drive(doConnect(generation, identityGeneration, task));
    co_await task;
}

QCoro::Task<> KeldGameController::doConnect(quint64 generation, quint64 identityGeneration,
                                            SharedTask<void> task)
{
    const auto self = shared_from_this();
    const QString roomId = m_session->sessionId().value_or(QString());
    std::exception_ptr failure;
    try {
        guard(generation, identityGeneration);
        // The old channel is closed and awaited before the room is read, so two channels of this
        // controller do not feed the session together.
        if (auto previous = std::exchange(m_realtime, nullptr)) {
            co_await previous->close();
        }
        guard(generation, identityGeneration);

        auto reading = m_client->request(QStringLiteral("GET"), roomPath(roomId));
        std::optional<Json> data = co_await std::move(reading);
        if (!data || !data->is_object()) {
            throw JsonTypeError(QStringLiteral("the room must be a JSON object"));
        }
        guard(generation, identityGeneration);
        m_session->accept(KeldSnapshot::fromJson(std::move(*data)));
        guard(generation, identityGeneration);
        // A session lost earlier (a new epoch seen by the facade, a poll or a dropped channel)
        // accepts nothing more; connecting to it again would only loop.
        if (m_session->status() == KeldSessionStatus::Lost) {
            throw KeldException(QStringLiteral("session_lost"));
        }

        // Runs before the channel opens; if it throws, the attempt ends here without a socket.
        co_await recoverCommand();
        guard(generation, identityGeneration);

        QueryItems query{{QStringLiteral("session_id"), roomId}};
        if (const auto &account = m_client->account()) {
            query.append({QStringLiteral("account_id"), account->accountId()});
        }
        QUrl uri = m_client->apiUri(QStringLiteral("stream"), query);
        // The socket scheme follows the base address: "https" or "HTTPS" gives wss, everything
        // else ws.
        uri.setScheme(
            m_client->baseUri().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("wss")
                : QStringLiteral("ws"));
        HttpHeaders headers;
        if (const auto &credential = m_client->credential()) {
            headers.append(HttpHeader{"Authorization", (QStringLiteral("Keld ") + credential->id()
                                                        + QLatin1Char(':') + credential->secret())
                                                           .toUtf8()});
        }
        std::shared_ptr<KeldChannel> channel = m_connector(uri, headers);
        guard(generation, identityGeneration);
        auto realtime = std::make_shared<KeldRealtime>(std::move(channel), m_session);
        // Set before the handshake so that detach() can close a channel that is still connecting,
        // and onSnapshot can see its first frames.
        m_realtime = realtime;

        const std::weak_ptr<KeldGameController> weak = self;
        // The handler holds a weak pointer, so the channel does not keep the controller alive, and
        // a failure from an abandoned attempt is dropped instead of changing the present status.
        KeldRealtime::FailureHandler onFailure = [weak, generation,
                                                  identityGeneration](std::exception_ptr error) {
            if (auto controller = weak.lock();
                controller && controller->unchanged(generation, identityGeneration)) {
                controller->failed(std::move(error));
            }
        };
        KeldRealtime::ReadyHandler onReady = [weak, generation, identityGeneration]() {
            const auto controller = weak.lock();
            if (!controller) {
                throw KeldException(QStringLiteral("cancelled"));
            }
            controller->guard(generation, identityGeneration);
            controller->m_status = controller->snapshotStatus();
            controller->m_retryAttempt = 0;
            controller->m_lastError = nullptr;
            controller->notify();
            // Listeners run inside notify() and may suspend or dispose the controller, so the
            // attempt is checked a second time.
            controller->guard(generation, identityGeneration);
        };
        auto connecting = realtime->connect(std::move(onFailure), std::move(onReady));
        co_await std::move(connecting);
        guard(generation, identityGeneration);
        // This timer repeats, so a reconnect leaves a running one alone instead of pushing its
        // next tick back.
        if (!m_recoveryTimer->isActive()) {
            m_recoveryTimer->start(m_client->timing().recoveryInterval);
        }
    } catch (...) {
        // co_await is not allowed inside a catch block, so the failure is kept and dealt with
        // below.
        failure = std::current_exception();
    }
    // After a detach() a newer attempt may be stored here; clearing it would let a third run
    // beside it.
    if (m_connectInFlight && *m_connectInFlight == task) {
        m_connectInFlight.reset();
    }
    if (!failure) {
        co_return;
    }
    // A stale attempt leaves with "cancelled" at this point, so its failure does not reach
    // failed().
    guard(generation, identityGeneration);
    if (isConfirmedRoomLoss(failure)) {
        co_await retireLostCommand(roomId);
        guard(generation, identityGeneration);
    }
    failed(failure);
    std::rethrow_exception(failure);
}

void KeldGameController::startRecover()
{
    // Nobody awaits the returned task; doRecover catches what its two recovery steps throw and
    // records it in m_lastError.
    doRecover();
}

QCoro::Task<> KeldGameController::doRecover()
{
    const auto self = shared_from_this();
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    std::exception_ptr failure;
    try {
        co_await recoverUnfinishedWork(generation, identityGeneration);
        co_await recoverCommand();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed recovery sets the error but leaves the status and the connection alone; the next
    // timer tick or cursor change tries again. After a replacement it stays silent, so the
    // "connection_replaced" error remains visible.
    if (failure && unchanged(generation, identityGeneration) && m_status != KeldGameStatus::Closed
        && !m_connectionReplaced) {
        qCDebug(lcGame) << "room recovery failed:" << describe(failure);
        m_lastError = failure;
        notify();
    }
}

QCoro::Task<> KeldGameController::recoverUnfinishedWork(quint64 generation,
                                                        quint64 identityGeneration)
{
    const auto self = shared_from_this();
    co_await KeldOperations::recoverOperations(m_client);
    guard(generation, identityGeneration);
    // Without a durable journal there are no pending actions to retry, so the work ends after the
    // operations.
    if (!m_client->journal()->durable()) {
        co_return;
    }
    const std::exception_ptr failure =
        (co_await captured(KeldOperations::retryPendingActions(m_client))).failure;
    // "action_busy" is let through as no failure, so it does not stop a start or a reconnect.
    if (failure && !hasCode(failure, QStringLiteral("action_busy"))) {
        std::rethrow_exception(failure);
    }
    guard(generation, identityGeneration);
}

// The single map from failure to status. Closed, Suspended, Lost and Unauthorized are kept, so a
// late failure cannot turn them into Offline and start retries.
void KeldGameController::failed(std::exception_ptr error)
{
    if (m_status == KeldGameStatus::Closed || m_status == KeldGameStatus::Suspended
        || m_status == KeldGameStatus::Lost || m_status == KeldGameStatus::Unauthorized) {
        return;
    }
    const std::exception_ptr previous = m_lastError;
    m_lastError = error;
    const auto keld = keldException(error);
    const QString code = keld ? keld->code : QString();
    // Tested before isRefusal, because "unauthorized" with status 401 is a refusal too and would
    // otherwise end as Lost.
    if (code == QLatin1String("unauthorized") || code == QLatin1String("selection_changed")) {
        m_status = KeldGameStatus::Unauthorized;
    } else if (code == QLatin1String("connection_replaced")) {
        // Offline without a retry: the flag holds back automatic reconnects until connect() or
        // another room clears it.
        m_connectionReplaced = true;
        m_status = KeldGameStatus::Offline;
    } else if (code == QLatin1String("session_lost") || code == QLatin1String("session_ended")
               || code == QLatin1String("forbidden") || isRefusal(error)) {
        m_status = KeldGameStatus::Lost;
        // The session is marked as well, so that doConnect refuses it even if the controller's own
        // status has moved on.
        m_session->setStatus(KeldSessionStatus::Lost);
    } else {
        // Everything else may pass, such as a NetworkError or status 503, so a retry follows.
        m_status = KeldGameStatus::Offline;
        m_retryTimer->stop();
        // The earlier error is put back, so a later fault does not hide that the connection was
        // replaced, and no retry is scheduled.
        if (m_connectionReplaced) {
            m_lastError = previous;
            notify();
            return;
        }
        scheduleRetry(m_generation, m_client->identityGeneration());
        notify();
        return;
    }
    m_retryTimer->stop();
    notify();
}

void KeldGameController::scheduleRetry(quint64 generation, quint64 identityGeneration)
{
    // The first retry uses attempt 0, the next 1, then 2; a ready channel or a live snapshot sets
    // the count back to 0.
    const int attempt = m_retryAttempt++;
    const std::weak_ptr<KeldGameController> weak = weak_from_this();
    m_retryTimer->start(
        m_client->timing().backoffDelay(attempt), [weak, generation, identityGeneration] {
            const auto controller = weak.lock();
            if (!controller || !controller->unchanged(generation, identityGeneration)) {
                return;
            }
            // Ends by itself; its failures went through the failure map.
            controller->retryConnection();
        });
}

QCoro::Task<> KeldGameController::retryConnection()
{
    const auto self = shared_from_this();
    try {
        // With a room selected only the connection is missing. Otherwise the failure came before a
        // room was known, and the unfinished work and the room list are gone through again.
        if (roomSelected()) {
            co_await connectRoom(false);
            co_return;
        }
        if (m_busy || m_status == KeldGameStatus::Closed || m_status == KeldGameStatus::Suspended) {
            co_return;
        }
        const quint64 generation = m_generation;
        const quint64 identityGeneration = m_client->identityGeneration();
        // Stays set until doRecoverRoom has read the room list, so a suspend in between makes
        // resume() read it again.
        m_admissionPending = true;
        const std::exception_ptr failure =
            (co_await captured(recoverUnfinishedWork(generation, identityGeneration))).failure;
        if (failure) {
            guard(generation, identityGeneration);
            failed(failure);
            std::rethrow_exception(failure);
        }
        co_await recoverRoom();
    } catch (...) {
        // A retry that fails has already gone through the failure map (and scheduled the next).
        qCDebug(lcGame) << "reconnect failed:" << describe(std::current_exception());
    }
}

QCoro::Task<> KeldGameController::recoverRoom()
{
    const auto self = shared_from_this();
    if (m_status == KeldGameStatus::Closed || m_status == KeldGameStatus::Suspended) {
        throw KeldException(QStringLiteral("inactive_session"));
    }
    co_await doRecoverRoom();
}

// Lets the service's room list decide: no room releases the local one, a single room is selected
// and connected, and several are an error. A stored command whose room is not in the list is
// removed first.
QCoro::Task<> KeldGameController::doRecoverRoom()
{
    const auto self = shared_from_this();
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    std::exception_ptr failure;
    try {
        std::optional<Json> stored;
        QString key;
        // The command is read before the list is requested, so it is compared with a list at least
        // as new as itself.
        if (m_client->account()) {
            key = commandKey();
            auto reading = identity_steps::readEntry(m_client, key, identityGeneration);
            stored = co_await std::move(reading);
            guard(generation, identityGeneration);
        }
        auto listing = m_client->request(QStringLiteral("GET"), QStringLiteral("sessions/mine"));
        const std::optional<Json> data = co_await std::move(listing);
        if (!data || !data->is_array()) {
            throw JsonTypeError(QStringLiteral("the account's rooms must be a JSON array"));
        }
        guard(generation, identityGeneration);
        // The list has answered the open admission, whatever it holds, so the flag falls before
        // the cases below.
        m_admissionPending = false;

        if (stored) {
            const Json *room = stored->is_object() ? findMember(*stored, "session_id") : nullptr;
            bool matched = false;
            for (const Json &entry : *data) {
                const auto id = entry.is_object() ? entry.find("session_id") : entry.end();
                if (room && id != entry.end() && *id == *room) {
                    matched = true;
                }
            }
            // An entry that is no object or has no session_id matches nothing and is removed too.
            if (!matched) {
                const Json *id = stored->is_object() ? findMember(*stored, "id") : nullptr;
                auto removing = identity_steps::removeEntryIf(
                    m_client, key, "id", id ? *id : Json(), identityGeneration);
                co_await std::move(removing);
                guard(generation, identityGeneration);
            }
        }
        if (data->size() > 1) {
            // Raised with status 0, so failed() treats it as Offline and not as a refusal.
            throw KeldException(QStringLiteral("session_selection_required"));
        }
        if (data->empty()) {
            // detach() makes this coroutine's own generation stale, so no guard may follow; the
            // status is set directly and the method returns.
            detach();
            releaseRoom();
            m_pendingCommand.reset();
            m_connectionReplaced = false;
            // A stored command shows that the player was in a room which has since gone, so this
            // is Lost; without one there was nothing to lose and the state is Idle.
            if (stored) {
                m_status = KeldGameStatus::Lost;
                m_lastError =
                    std::make_exception_ptr(KeldException(QStringLiteral("session_lost")));
            } else {
                m_status = KeldGameStatus::Idle;
                m_lastError = nullptr;
            }
            notify();
            co_return;
        }
        const Json &room = (*data)[0];
        requireObject(room, "room");
        select(room, QString());
        co_await connectRoom(false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        guard(generation, identityGeneration);
        failed(failure);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> KeldGameController::start(bool newGuest, std::shared_ptr<RecordCredentialVault> vault)
{
    const auto self = shared_from_this();
    if (m_status == KeldGameStatus::Closed) {
        throw KeldException(QStringLiteral("closed"));
    }
    if (m_status == KeldGameStatus::Suspended) {
        throw KeldException(QStringLiteral("cancelled"));
    }
    // The start-up reads are retried only while this start is current.
    auto captured = std::make_shared<std::optional<std::pair<quint64, quint64>>>();
    const std::weak_ptr<KeldGameController> weak = self;
    // Until the generations are filled in below, this check just needs the controller to exist;
    // afterwards it also throws once either number has changed.
    KeldInitialRecovery recovery(
        [weak, captured] {
            const auto controller = weak.lock();
            if (!controller) {
                throw KeldException(QStringLiteral("cancelled"));
            }
            if (*captured) {
                controller->m_client->guard((*captured)->second);
                controller->guard((*captured)->first, (*captured)->second);
            }
        },
        m_client->timing());
    auto bootstrap = SharedTask<Json>::start(KeldIdentity::bootstrapNative(
        m_client, std::move(vault), newGuest ? KeldIdentity::Guest::New : KeldIdentity::Guest::Keep,
        recovery));
    // Read after bootstrapNative has run up to its first wait, so changes it makes by then belong
    // to this start, while later ones cancel it.
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    *captured = std::make_pair(generation, identityGeneration);
    m_status = KeldGameStatus::Connecting;
    notify();

    std::exception_ptr failure;
    try {
        co_await bootstrap;
        guard(generation, identityGeneration);
        // Bootstrap may succeed without an account; that is Idle and not a failure.
        if (!m_client->account()) {
            m_status = KeldGameStatus::Idle;
            notify();
            co_return;
        }
        // Journalled work is settled before the room list is read, so the list can already reflect
        // it.
        co_await recoverUnfinishedWork(generation, identityGeneration);
        co_await recoverRoom();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    guard(generation, identityGeneration);
    // Without an account there is no room to retry, so failed() and its timer are bypassed and the
    // client's own status picks between Unauthorized and Offline.
    if (!m_client->account()) {
        m_lastError = failure;
        m_status = m_client->status() == KeldAccountStatus::Unauthorized
                       ? KeldGameStatus::Unauthorized
                       : KeldGameStatus::Offline;
        notify();
    } else {
        failed(failure);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> KeldGameController::connect()
{
    co_await connectRoom(true);
}

void KeldGameController::suspend()
{
    if (m_status == KeldGameStatus::Closed) {
        return;
    }
    // The selected room and m_admissionPending are not cleared here, because resume() uses them to
    // choose between reconnecting and reading the room list.
    detach();
    m_session->suspend();
    m_status = KeldGameStatus::Suspended;
    notify();
}

QCoro::Task<> KeldGameController::resume()
{
    const auto self = shared_from_this();
    if (m_status != KeldGameStatus::Suspended) {
        co_return;
    }
    m_session->resume();
    // The status must leave Suspended first, or connectRoom would throw "inactive_session". A
    // replaced connection shows Offline, and connectRoom(false) then returns without reclaiming
    // it.
    m_status = m_connectionReplaced ? KeldGameStatus::Offline : KeldGameStatus::Idle;
    notify();
    if (roomSelected()) {
        co_await connectRoom(false);
    } else if (m_admissionPending) {
        // An admission cut short by the suspend may have reached the service; only the account's
        // room list can tell, and until it is read every room change is refused.
        co_await recoverRoom();
    }
    notify();
}

void KeldGameController::dispose()
{
    if (m_status == KeldGameStatus::Closed) {
        return;
    }
    detach();
    // Set before the session is cleared, since the subscriptions are still live then and
    // onSnapshot returns at once when Closed. A second dispose() stops at the test above.
    m_status = KeldGameStatus::Closed;
    m_session->clearSessionId();
    m_identitySubscription.reset();
    m_snapshotSubscription.reset();
    m_session->dispose();
    m_signal.close();
}

// --- KeldGameModel ----------------------------------------------------------------------------

KeldGameModel::KeldGameModel(std::shared_ptr<KeldClient> client, KeldConnector connector)
    : m_client(std::move(client))
    , m_game(std::make_shared<KeldGameController>(m_client, std::move(connector)))
{
    // Account and game changes share one signal, so a listener has to read the state again rather
    // than expect to learn what changed.
    m_accountSubscription = m_client->accountSignal().subscribe([this] {
        if (!m_disposed) {
            m_changed.notify();
        }
    });
    m_gameSubscription = m_game->signal().subscribe([this] {
        if (!m_disposed) {
            m_changed.notify();
        }
    });
}

KeldGameModel::~KeldGameModel()
{
    dispose();
}

void KeldGameModel::didChangeAppLifecycleState(KeldAppLifecycle state)
{
    if (m_disposed) {
        return;
    }
    // Any state other than Resumed suspends the game; resume() does nothing unless the controller
    // is Suspended.
    if (state == KeldAppLifecycle::Resumed) {
        ignoreFailure(m_game->resume());
    } else {
        m_game->suspend();
    }
    m_changed.notify();
}

void KeldGameModel::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set first, so the subscriptions above stay silent during the teardown. The game goes before
    // the client because it still uses it, and m_changed closes last.
    m_disposed = true;
    m_accountSubscription.reset();
    m_gameSubscription.reset();
    m_game->dispose();
    m_client->close();
    m_changed.close();
}

} // namespace keld_client
