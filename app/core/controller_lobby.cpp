// The lobby and queue flows of the game controller: friend and public rooms, joining by code or
// id, the quick-match queue with its poll, and leaving it.

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "service-client/client.h"

#include <QTimer>

using api::ApiError;
using keld_client::Json;
using keld_client::toStd;

using fields::member;

namespace {

// Reads a reply text the flow cannot go on without. If fields::text yields nothing, the
// JsonTypeError names the key, as in "lobby_code" must be a text, and leaves the flow body before
// it starts waiting or polling.
QString requireText(const Json &reply, std::string_view key)
{
    const auto text = fields::text(reply, key);
    if (!text) {
        // The key is a string_view with no promise of a terminating zero, so its length is passed
        // along.
        throw keld_client::JsonTypeError(
            QStringLiteral("\"%1\" must be a text")
                .arg(QLatin1String(key.data(), qsizetype(key.size()))));
    }
    return *text;
}

} // namespace

QCoro::Task<> GameController::createInvite()
{
    const auto self = shared_from_this();
    // The lambda is a plain function that returns the body's task, not a coroutine itself; the
    // body takes its own strong reference, so it does not depend on the lambda's captures after a
    // suspension.
    Action action = [self] { return self->createInviteBody(false); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::createPublicLobby()
{
    const auto self = shared_from_this();
    Action action = [self] { return self->createInviteBody(true); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::createInviteBody(bool isPublic)
{
    const auto self = shared_from_this();
    // Taken before the post, so the check after it compares against the account that asked for the
    // room.
    const FlowGuard flow = guard();
    const auto facade = m_api;
    Json body = Json::object();
    body["deck_id"] = toStd(deckId());
    if (isPublic) {
        body["public"] = true;
    }
    const Json reply = co_await facade->post(QStringLiteral("lobby/create"), std::move(body));
    if (!holds(flow)) {
        co_return;
    }
    m_lobbyCode = requireText(reply, "lobby_code");
    if (isPublic) {
        m_lobbyId = requireText(reply, "lobby_id");
    } else {
        // A friend room must hold no lobby id: publicLobbyCheck() acts only while one is set and
        // would otherwise treat this room as a public one.
        m_lobbyId.reset();
    }
    m_tutorial = false;
    m_waiting = true;
    show(isPublic ? Screen::Lobbies : Screen::Friend);
    startPoll();
}

QCoro::Task<> GameController::joinInvite(QString code)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["deck_id"] = toStd(deckId());
    // Typed codes are normalised before sending: " ab12 " goes out as "AB12".
    body["lobby_code"] = toStd(code.trimmed().toUpper());
    Action action = [self, body] { return self->joinBody(QStringLiteral("lobby/join"), body); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::joinPublicLobby(QString lobbyId)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["deck_id"] = toStd(deckId());
    body["lobby_id"] = toStd(lobbyId);
    Action action = [self, body] {
        return self->joinBody(QStringLiteral("lobby/join-public"), body);
    };
    co_await run(std::move(action));
}

// Shared by both ways of joining; the path decides which request is sent and whether the lobby
// code survives.
QCoro::Task<> GameController::joinBody(QString path, Json body)
{
    const auto self = shared_from_this();
    const FlowGuard flow = guard();
    const auto facade = m_api;
    const Json reply = co_await facade->post(path, std::move(body));
    if (!holds(flow)) {
        co_return;
    }
    m_waiting = false;
    m_lobbyId.reset();
    // Only a public join drops the code; a join by code leaves m_lobbyCode as it was.
    if (path == QLatin1String("lobby/join-public")) {
        m_lobbyCode.reset();
    }
    m_tutorial = false;
    // The previous match's snapshot goes before the intake, so the reply is not weighed against
    // another match.
    m_match.presentation.snapshot.reset();
    accept(reply, true);
    show(Screen::Battle);
    startPoll();
}

QCoro::Task<> GameController::quick()
{
    const auto self = shared_from_this();
    Action action = [self] { return self->quickBody(); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::quickBody()
{
    const auto self = shared_from_this();
    const FlowGuard flow = guard();
    // The ticket is stored per account, so queueing without one ends here, before any ticket is
    // made.
    if (!flow.account) {
        throw ApiError(QStringLiteral("UNAUTHORIZED"));
    }
    const QString account = *flow.account;
    // The poll calls quick() again and again, so a stored ticket is reused: the first call draws
    // an id, and the repeats send the same one until it is cleared.
    QString ticket = m_settings.quickTicket(account).value_or(QString());
    if (ticket.isEmpty()) {
        ticket = keld_client::randomId();
        m_settings.setQuickTicket(account, ticket);
    }
    // The ticket belongs to the account read at the start; if another is current now, nothing is
    // posted.
    if (accountId() != account) {
        throw ApiError(QStringLiteral("CANCELLED"));
    }
    const auto facade = m_api;
    Json body = Json::object();
    body["deck_id"] = toStd(deckId());
    body["ticket_id"] = toStd(ticket);
    const Json reply = co_await facade->post(QStringLiteral("lobby/quick"), std::move(body));
    if (!holds(flow)) {
        co_return;
    }
    m_lobbyId.reset();
    // Without a match id the player is still queued and the ticket is kept for the next poll. With
    // one, the ticket is spent and cleared, so a later quick() draws a new id.
    if (!member(reply, "match_id")) {
        m_waiting = true;
        show(Screen::Queue);
    } else {
        m_settings.clearQuickTicket(account);
        m_waiting = false;
        m_tutorial = false;
        m_match.presentation.snapshot.reset();
        accept(reply, true);
        show(Screen::Battle);
    }
    startPoll();
}

QCoro::Task<> GameController::leaveQueue()
{
    const auto self = shared_from_this();
    Action action = [self] { return self->leaveQueueBody(); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::leaveQueueBody()
{
    const auto self = shared_from_this();
    const FlowGuard flow = guard();
    const auto facade = m_api;
    // The cancel comes first: if it throws, the ticket, the waiting flag and the poll stay as they
    // were.
    co_await facade->post(QStringLiteral("lobby/cancel"), Json::object());
    if (!holds(flow)) {
        co_return;
    }
    if (flow.account) {
        m_settings.clearQuickTicket(*flow.account);
    }
    m_waiting = false;
    m_lobbyCode.reset();
    m_lobbyId.reset();
    stopPoll();
    // A match may be active despite the cancel, so the screen is chosen only after looking for
    // one. This second wait needs its own guard check below.
    const bool reopened = co_await reopenActiveMatch();
    if (!holds(flow)) {
        co_return;
    }
    if (reopened) {
        startPoll();
    } else {
        show(Screen::Home);
    }
}

bool GameController::publicLobbyCheck()
{
    // Acts only when a public lobby id is held and the game session has no session id. Clearing
    // the id below makes the next call return false, so the error is set once per lobby.
    if (!m_lobbyId || m_api->model().game()->session()->sessionId()) {
        return false;
    }
    m_waiting = false;
    m_lobbyId.reset();
    m_lobbyCode.reset();
    m_error = QStringLiteral("LOBBY_UNAVAILABLE");
    show(Screen::Lobbies);
    changed();
    return true;
}

void GameController::startPoll()
{
    // Runs even when the conditions below start no timer.
    keldUpdated();
    // An existing timer is kept, so the flows can call this after each reply without stacking
    // polls.
    if (!m_api->ticketId() || !m_foreground || m_disposed || m_pollTimer) {
        return;
    }
    m_pollTimer = std::make_unique<QTimer>();
    m_pollTimer->setInterval(m_timing.matchmakingPoll);
    QObject::connect(m_pollTimer.get(), &QTimer::timeout, this, [this] {
        // A tick during another action is skipped, not queued. createInviteBody() sets m_waiting
        // too, so the ticket id is checked as well.
        if (!m_busy && m_waiting && m_api->ticketId() && m_foreground) {
            detached::start(quick(), "matchmaking poll");
        }
    });
    m_pollTimer->start();
}
