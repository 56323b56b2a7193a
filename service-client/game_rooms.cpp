// Session commands, room admission, settlement and leaving: the operations of the room
// controller that act on a room rather than keep its channel.

#include "service-client/game.h"

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/identity_steps.h"
#include "service-client/operations.h"

#include <QElapsedTimer>

#include <algorithm>

namespace keld_client {

namespace {

// Gives a null QString for an entry that is no object and for a member that is absent or no text,
// so callers can compare the result directly; an absent member and an empty text cannot be told
// apart here.
QString textMember(const Json &entry, const char *key)
{
    if (!entry.is_object()) {
        return {};
    }
    const auto member = entry.find(key);
    return member != entry.end() && member->is_string()
               ? toQString(member->get_ref<const std::string &>())
               : QString();
}

// Wraps a reply that is already there as a task, so that match can hand it to admit in the place
// of a network request.
QCoro::Task<std::optional<Json>> readyReply(Json reply)
{
    co_return reply;
}

} // namespace

// --- session commands -------------------------------------------------------------------------

QString KeldGameController::commandKey() const
{
    // Needs a signed-in account, because the pointer is dereferenced unchecked; callers test
    // account() first. The prefix gives each account its own entry, so a command journalled under
    // one account is not picked up under another.
    return accountKeyPrefix(m_client->account()->accountId()) + QStringLiteral("session_command");
}

// Picks up a command left in the journal for the room now held and sends it through sendCommand.
// Without an account or a snapshot, or with a send already running, it does nothing.
QCoro::Task<> KeldGameController::recoverCommand()
{
    const auto self = shared_from_this();
    if (m_commandInFlight || !m_client->account() || !m_session->snapshot()) {
        co_return;
    }
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    auto reading = identity_steps::readEntry(m_client, commandKey(), identityGeneration);
    const std::optional<Json> entry = co_await std::move(reading);
    guard(generation, identityGeneration);
    // Tested again because a send may have started during the journal read; that send deals with
    // the entry itself.
    if (m_commandInFlight) {
        co_return;
    }
    // No entry, or one written for another room, means that nothing is pending here. Only the
    // in-memory copy is cleared; the journal entry stays as it is.
    if (!entry || textMember(*entry, "session_id") != m_session->sessionId().value_or(QString())) {
        m_pendingCommand.reset();
        notify();
        co_return;
    }
    // The failure comes back as a value instead of being thrown, so the code below can tell a
    // settled refusal from one the caller must hear about.
    const std::exception_ptr failure = (co_await captured(sendCommand())).failure;
    if (!failure) {
        co_return;
    }
    if (const auto keld = keldException(failure)) {
        guard(generation, identityGeneration);
        // The service refused the command and the entry is gone: nothing is left to recover.
        if (!m_pendingCommand
            && (keld->code == QLatin1String("revision_conflict")
                || keld->code == QLatin1String("conflict")
                || keld->code == QLatin1String("invalid_action"))) {
            co_return;
        }
    }
    std::rethrow_exception(failure);
}

// Sends the command that the caller has already journalled; it takes no command itself, and
// doSendCommand raises "not_found" when the entry is missing. The checks run before any state
// changes, so a refused call leaves the controller untouched.
QCoro::Task<> KeldGameController::sendCommand()
{
    const auto self = shared_from_this();
    if (m_status == KeldGameStatus::Closed || m_status == KeldGameStatus::Suspended
        || !m_session->snapshot()) {
        throw KeldException(QStringLiteral("inactive_session"));
    }
    if (m_commandInFlight || m_busy || m_admissionPending) {
        throw KeldException(QStringLiteral("command_busy"));
    }
    if (!m_client->account() || !roomSelected()) {
        throw KeldException(QStringLiteral("account_required"));
    }
    SharedTask<void> task;
    // The slot is filled before doSendCommand is called, since a QCoro task starts running at the
    // call. Filled afterwards, a send that ended without waiting would find no slot to clear and
    // the controller would stay busy.
    m_commandInFlight = task;
    task.drive(doSendCommand(m_generation, m_client->identityGeneration(), m_session->generation(),
                             *m_session->sessionId(), commandKey(), task));
    co_await task;
}

// Drops a settled command from the journal and then from memory. The entry goes only if its "id"
// is still this command's, so a newer entry under the same key survives. Parameters are taken by
// value because the coroutine outlives the caller's expressions.
QCoro::Task<> KeldGameController::forget(KeldCommand command, QString key,
                                         std::function<void()> sendGuard,
                                         quint64 identityGeneration)
{
    const auto self = shared_from_this();
    auto removing = identity_steps::removeEntryIf(m_client, key, "id", jsonString(command.id()),
                                                  identityGeneration);
    co_await std::move(removing);
    // Checked before the pending command is cleared, so a removal that ends after a room change
    // cannot wipe the new room's state, and again after notify, whose listeners may themselves
    // change the room.
    sendGuard();
    m_pendingCommand.reset();
    notify();
    sendGuard();
}

QCoro::Task<> KeldGameController::doSendCommand(quint64 generation, quint64 identityGeneration,
                                                quint64 sessionGeneration, QString roomId,
                                                QString key, SharedTask<void> task)
{
    const auto self = shared_from_this();
    // Extends guard with the session: the send is also stale once the session's generation or room
    // id differs from those at the start. It is repeated after waits and notifications, because
    // either can let the room change.
    const std::function<void()> sendGuard = [this, generation, identityGeneration,
                                             sessionGeneration, roomId] {
        guard(generation, identityGeneration);
        if (m_session->generation() != sessionGeneration || m_session->sessionId() != roomId) {
            throw KeldException(QStringLiteral("cancelled"));
        }
    };
    // Failures are carried out of the handlers in exception_ptr variables because C++ forbids
    // co_await inside a catch block, and the handling below has to wait.
    std::exception_ptr failure;
    try {
        sendGuard();
        auto reading = identity_steps::readEntry(m_client, key, identityGeneration);
        const std::optional<Json> entry = co_await std::move(reading);
        sendGuard();
        // The two cases get different codes: an entry for another room raises "pending_command",
        // no entry raises "not_found".
        if (!entry || textMember(*entry, "session_id") != roomId) {
            m_pendingCommand.reset();
            notify();
            throw KeldException(entry ? QStringLiteral("pending_command")
                                      : QStringLiteral("not_found"));
        }
        const KeldCommand command = KeldCommand::fromEntry(*entry);
        // From here leave refuses with "pending_command" until the command is forgotten or
        // retired.
        m_pendingCommand = command;
        notify();
        sendGuard();
        // A command belongs to one epoch. If it was made for epoch "a" and the room now holds
        // epoch "b", it is dropped without being posted. The revision is not compared here; a
        // stale one comes back from the service as a conflict.
        if (command.epoch() != m_session->snapshot()->epoch()) {
            co_await forget(command, key, sendGuard, identityGeneration);
            throw KeldException(QStringLiteral("session_lost"));
        }

        std::exception_ptr postFailure;
        try {
            auto posting = m_client->command(roomId, command.toJson());
            std::optional<Json> reply = co_await std::move(posting);
            if (!reply) {
                throw JsonTypeError(QStringLiteral("the command reply must be a snapshot"));
            }
            const KeldSnapshot snapshot = KeldSnapshot::fromJson(std::move(*reply));
            sendGuard();
            // The reply must describe the same room and epoch the command was sent to; otherwise
            // it is not accepted as the room's state.
            if (snapshot.sessionId() != roomId || snapshot.epoch() != command.epoch()) {
                throw KeldException(QStringLiteral("invalid_snapshot"));
            }
            // The entry is removed before the snapshot is published. If the removal fails, the
            // snapshot is not accepted and the failure goes through the handling below.
            co_await forget(command, key, sendGuard, identityGeneration);
            m_lastError = nullptr;
            m_session->accept(snapshot);
            sendGuard();
        } catch (...) {
            postFailure = std::current_exception();
        }
        if (postFailure) {
            if (const auto keld = keldException(postFailure)) {
                sendGuard();
                // A refusal settles the command, so its entry goes. After other failures the
                // outcome may be unknown: the entry stays, and recoverCommand can post the same
                // command with the same id again.
                if (isRefusal(postFailure)) {
                    co_await forget(command, key, sendGuard, identityGeneration);
                    if (keld->code == QLatin1String("revision_conflict")
                        || keld->code == QLatin1String("conflict")) {
                        // The caller sees the failure with the room's latest state held.
                        std::exception_ptr readFailure;
                        // Say a command for revision 5 is refused because the room is at 7: the
                        // entry is dropped, the room is read, revision 7 is accepted, and the
                        // caller still receives the conflict.
                        try {
                            auto reading =
                                m_client->request(QStringLiteral("GET"), roomPath(roomId));
                            std::optional<Json> data = co_await std::move(reading);
                            if (!data || !data->is_object()) {
                                throw JsonTypeError(
                                    QStringLiteral("the room must be a JSON object"));
                            }
                            sendGuard();
                            m_session->accept(KeldSnapshot::fromJson(std::move(*data)));
                        } catch (...) {
                            readFailure = std::current_exception();
                        }
                        // When the room cannot be read either, the read failure replaces the
                        // conflict as the error the caller gets, and failed turns it into a
                        // status.
                        if (readFailure) {
                            sendGuard();
                            failed(readFailure);
                            std::rethrow_exception(readFailure);
                        }
                    }
                }
            }
            std::rethrow_exception(postFailure);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // Records the failure only while the send is current. If sendGuard throws, its exception
    // replaces the original one and lastError keeps the value it had.
    if (failure) {
        try {
            sendGuard();
            // With the room gone the command can never be applied, so its entry is retired before
            // failed acts on the loss.
            if (isConfirmedRoomLoss(failure)) {
                co_await retireLostCommand(roomId);
                sendGuard();
                failed(failure);
            }
            m_lastError = failure;
            notify();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The comparison keeps a finishing send from clearing a slot that holds another task. The
    // notification is skipped once the signal is closed.
    if (m_commandInFlight && *m_commandInFlight == task) {
        m_commandInFlight.reset();
        if (!m_signal.isClosed()) {
            notify();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Removes the journalled command of a room that no longer exists. An entry that names another room
// is left alone, but the in-memory command is cleared in both cases.
QCoro::Task<> KeldGameController::retireLostCommand(QString roomId)
{
    const auto self = shared_from_this();
    if (!m_client->account()) {
        co_return;
    }
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    const QString key = commandKey();
    auto reading = identity_steps::readEntry(m_client, key, identityGeneration);
    const std::optional<Json> entry = co_await std::move(reading);
    guard(generation, identityGeneration);
    if (entry && textMember(*entry, "session_id") == roomId) {
        const Json *id = entry->is_object() ? findMember(*entry, "id") : nullptr;
        auto removing = identity_steps::removeEntryIf(m_client, key, "id", id ? *id : Json(),
                                                      identityGeneration);
        co_await std::move(removing);
        guard(generation, identityGeneration);
    }
    m_pendingCommand.reset();
}

// --- admission, settlement and leaving --------------------------------------------------------

QCoro::Task<Json> KeldGameController::afterSettlement(Request request, quint64 generation,
                                                      quint64 identityGeneration)
{
    // Runs the request and repeats it while the service answers status 400 with "pending_result",
    // up to the settlement limit. The request is called anew each round, so it must be callable
    // more than once. Other failures end the loop at once.
    const auto self = shared_from_this();
    const auto limit = m_client->timing().settlementLimit;
    const auto step = m_client->timing().settlementStep;
    QElapsedTimer stopwatch;
    stopwatch.start();
    const auto check = [&] {
        if (!unchanged(generation, identityGeneration) || m_status == KeldGameStatus::Closed) {
            throw KeldException(QStringLiteral("cancelled"));
        }
    };
    std::exception_ptr raised;
    try {
        for (;;) {
            check();
            std::exception_ptr failure;
            Json data;
            try {
                auto pending = request();
                // A reply without data becomes a JSON null, so callers that need an object must
                // check for one.
                data = (co_await std::move(pending)).value_or(Json());
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                if (m_settling && unchanged(generation, identityGeneration)) {
                    m_settling = false;
                    notify();
                }
                co_return data;
            }
            const auto keld = keldException(failure);
            if (!keld) {
                std::rethrow_exception(failure);
            }
            // Staleness is tested before the failure is judged, so an outdated operation ends as
            // "cancelled" and not with the service's error.
            check();
            const auto elapsed = std::chrono::milliseconds(stopwatch.elapsed());
            if (keld->status != 400 || keld->code != QLatin1String("pending_result")
                || elapsed >= limit) {
                std::rethrow_exception(failure);
            }
            if (!m_settling) {
                m_settling = true;
                notify();
            }
            check();
            const auto left = limit - std::chrono::milliseconds(stopwatch.elapsed());
            if (left.count() <= 0) {
                std::rethrow_exception(failure);
            }
            // The last wait is cut to the time left. With a limit of 10 s and a step of 3 s, a
            // round that fails at 9 s sleeps 1 s, then the limit is reached and the last failure
            // is rethrown without another request.
            co_await sleepFor(std::min(step, left));
            check();
            if (std::chrono::milliseconds(stopwatch.elapsed()) >= limit) {
                std::rethrow_exception(failure);
            }
        }
    } catch (...) {
        raised = std::current_exception();
    }
    // Each failing exit passes here, so the flag does not stay set. After a detach or an identity
    // change it is left alone, because it then belongs to newer work.
    if (m_settling && unchanged(generation, identityGeneration)) {
        m_settling = false;
        notify();
    }
    std::rethrow_exception(raised);
}

// The shared gate of the operations that change the room. An admission with an unknown outcome can
// outlast its busy flag, so it is tested separately and its code takes precedence.
void KeldGameController::refuseRoomChange() const
{
    if (m_status == KeldGameStatus::Closed || m_status == KeldGameStatus::Suspended) {
        throw KeldException(QStringLiteral("inactive_session"));
    }
    if (m_busy || m_admissionPending) {
        throw KeldException(m_admissionPending ? QStringLiteral("pending_admission")
                                               : QStringLiteral("session_busy"));
    }
}

QCoro::Task<> KeldGameController::admit(Request request, QString mode)
{
    const auto self = shared_from_this();
    refuseRoomChange();
    // Set with no wait since refuseRoomChange, so two callers cannot both pass the gate.
    m_busy = true;
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    std::exception_ptr failure;
    try {
        if (roomSelected()) {
            throw KeldException(QStringLiteral("already_joined"));
        }
        // Marks the time in which the service may have admitted the device without this side
        // knowing. It is cleared as soon as a reply arrives, so a later failure to connect is not
        // taken for an unknown admission.
        m_admissionPending = true;
        auto settling = afterSettlement(std::move(request), generation, identityGeneration);
        const Json reply = co_await std::move(settling);
        guard(generation, identityGeneration);
        m_admissionPending = false;
        requireObject(reply, "room reply");
        select(reply, mode);
        co_await connectRoom(false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            guard(generation, identityGeneration);
            // A refusal is a definite answer: the device was not admitted, and nothing needs to be
            // looked up.
            if (isRefusal(failure)) {
                m_admissionPending = false;
            }
            if (m_admissionPending) {
                // The outcome never came back: the retry asks the service which room the account
                // is in.
                failed(failure);
            } else {
                m_lastError = failure;
                // Lost and Unauthorized say more than Offline and are kept.
                if (m_status != KeldGameStatus::Lost && m_status != KeldGameStatus::Unauthorized) {
                    m_status = KeldGameStatus::Offline;
                }
                notify();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (unchanged(generation, identityGeneration) && m_busy) {
        m_busy = false;
        notify();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> KeldGameController::create(QString mode)
{
    const auto client = m_client;
    // The client and the mode are captured by value because the request may run again in later
    // settlement rounds.
    Request request = [client, mode] { return client->createRoom(mode); };
    co_await admit(std::move(request), mode);
}

QCoro::Task<> KeldGameController::joinCode(QString code)
{
    // A code that cannot be one is refused before the admission starts: nothing is sent and the
    // room stays as it is (an admission failure would read as an unknown outcome and go offline).
    normalizeCode(code);
    const auto client = m_client;
    Request request = [client, code] { return client->joinCode(code); };
    co_await admit(std::move(request), QString());
}

QCoro::Task<> KeldGameController::joinPublic(QString sessionId)
{
    const auto client = m_client;
    Request request = [client, sessionId] { return client->joinPublic(sessionId); };
    co_await admit(std::move(request), QString());
}

QCoro::Task<Json> KeldGameController::match(QString ticketId)
{
    // Asks for the ticket's result under the busy flag, and passes a "matched" reply on to admit.
    // Replies with another status are returned without touching the room.
    const auto self = shared_from_this();
    refuseRoomChange();
    m_busy = true;
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    const auto client = m_client;
    Request request = [client, ticketId] { return client->match(ticketId); };
    Json reply;
    std::exception_ptr failure;
    try {
        auto settling = afterSettlement(std::move(request), generation, identityGeneration);
        reply = co_await std::move(settling);
        guard(generation, identityGeneration);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (m_generation == generation) {
            m_busy = false;
        }
        std::rethrow_exception(failure);
    }
    // Released before admit, whose gate would otherwise refuse with "session_busy". No wait lies
    // between this and admit taking the flag again.
    m_busy = false;
    if (reply.is_object() && textMember(reply, "status") == QLatin1String("matched")) {
        // admit takes busy again before its first wait.
        Request matched = [reply] { return readyReply(reply); };
        co_await admit(std::move(matched), QStringLiteral("quick"));
    }
    co_return reply;
}

// Posts readiness and accepts the snapshot that comes back. It neither takes the busy flag nor
// waits for settlement.
QCoro::Task<> KeldGameController::ready()
{
    const auto self = shared_from_this();
    if (m_status == KeldGameStatus::Closed || m_status == KeldGameStatus::Suspended
        || !roomSelected()) {
        throw KeldException(QStringLiteral("inactive_session"));
    }
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    RequestOptions options;
    options.body = Json::object();
    auto posting = m_client->request(QStringLiteral("POST"),
                                     roomPath(*m_session->sessionId(), QStringLiteral("/ready")),
                                     std::move(options));
    std::optional<Json> data = co_await std::move(posting);
    if (!data || !data->is_object()) {
        throw JsonTypeError(QStringLiteral("the ready reply must be a JSON object"));
    }
    // A reply that arrives after a detach or an identity change must not be put into the session
    // held by then.
    guard(generation, identityGeneration);
    m_session->accept(KeldSnapshot::fromJson(std::move(*data)));
}

QCoro::Task<> KeldGameController::leave()
{
    const auto self = shared_from_this();
    if (m_status == KeldGameStatus::Closed || m_status == KeldGameStatus::Suspended) {
        throw KeldException(QStringLiteral("inactive_session"));
    }
    // A command that is still unsettled blocks leaving, since its journal entry refers to this
    // room.
    if (m_commandInFlight || m_pendingCommand) {
        throw KeldException(QStringLiteral("pending_command"));
    }
    if (!roomSelected()) {
        co_return;
    }
    refuseRoomChange();
    m_busy = true;
    const quint64 generation = m_generation;
    const quint64 identityGeneration = m_client->identityGeneration();
    const auto client = m_client;
    // Built before the first wait, so repeated requests address the room that was selected when
    // leave was called.
    const QString path = roomPath(*m_session->sessionId(), QStringLiteral("/leave"));
    Request request = [client, path] {
        RequestOptions options;
        options.body = Json::object();
        return client->request(QStringLiteral("POST"), path, std::move(options));
    };
    std::exception_ptr failure;
    try {
        std::exception_ptr leaveFailure;
        try {
            auto settling = afterSettlement(std::move(request), generation, identityGeneration);
            co_await std::move(settling);
        } catch (...) {
            leaveFailure = std::current_exception();
        }
        // A room the service already ended counts as left.
        if (leaveFailure && !isConfirmedRoomLoss(leaveFailure)) {
            std::rethrow_exception(leaveFailure);
        }
        // The guard must come before detach, because detach raises the generation and the check
        // against the old one would then fail.
        guard(generation, identityGeneration);
        detach();
        releaseRoom();
        m_connectionReplaced = false;
        m_lastError = nullptr;
        m_status = KeldGameStatus::Idle;
        notify();
        // Runs after the room is released and Idle is announced, so a failure here reaches the
        // caller although the device has already left.
        co_await KeldOperations::recoverOperations(m_client);
    } catch (...) {
        failure = std::current_exception();
    }
    if (unchanged(generation, identityGeneration) && m_busy) {
        m_busy = false;
        notify();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace keld_client
