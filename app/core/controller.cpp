/*
 * Keeps the client's screen, profile and match state in step with the service. User actions pass
 * through run(), which admits one at a time and turns a failure into a banner code, while model
 * notifications enter through keldUpdated() and may change the same fields between two awaits of
 * an action. Coroutines that use the controller after an await therefore hold a shared pointer to
 * it, and the restoring ones compare the identity again before they use a reply. create() builds
 * the controller, initialize() then loads settings and texts and connects, and dispose() silences
 * it for good.
 */
#include "app/core/controller.h"

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "platform/preferences.h"
#include "service-client/account.h"
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/game.h"
#include "service-client/session.h"

#include <QRandomGenerator>
#include <QTimer>

using api::ApiError;
using keld_client::captured;
using keld_client::Json;
using keld_client::KeldGameStatus;
using keld_client::toQString;
using keld_client::toStd;

using fields::isTrue;
using fields::member;

namespace {

// Both conditions must hold: a finished match whose state does not yet say it is saved is treated
// like a match still to be shown.
bool savedResult(const Json &state)
{
    return fields::text(state, "status") == QLatin1String("finished") && isTrue(state, "saved");
}

// Stopping at once and deleting from the event loop lets a timer be dropped even inside its own
// timeout handler. release() empties the pointer, so the timer is not deleted twice and a second
// call does nothing.
void deleteTimerLater(std::unique_ptr<QTimer> &timer)
{
    if (timer) {
        timer->stop();
        timer.release()->deleteLater();
    }
}

} // namespace

QString screenKey(Screen screen)
{
    switch (screen) {
    case Screen::Home:
        return QStringLiteral("home");
    case Screen::Battle:
        return QStringLiteral("battle");
    case Screen::Queue:
        return QStringLiteral("queue");
    case Screen::Friend:
        return QStringLiteral("friend");
    case Screen::Lobbies:
        return QStringLiteral("lobbies");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new screen lacks its key.
    return QStringLiteral("home");
}

std::shared_ptr<GameController>
GameController::create(std::shared_ptr<api::VornApi> api,
                       std::shared_ptr<platform::Preferences> preferences, i18n::Strings strings,
                       QString assetRoot, ControllerTiming timing)
{
    auto controller =
        std::make_shared<GameController>(Private{}, std::move(api), std::move(preferences),
                                         std::move(strings), std::move(assetRoot), timing);
    // The controller owns both the facade and this subscription, so a strong pointer in the
    // callback would keep the controller alive through its own members. A weak pointer exists only
    // once make_shared has returned, which is why the subscription is made here and not in the
    // constructor.
    const std::weak_ptr<GameController> weak = controller;
    controller->m_modelSubscription = controller->m_api->model().changed().subscribe([weak] {
        if (const auto self = weak.lock()) {
            self->keldUpdated();
        }
    });
    return controller;
}

GameController::GameController(Private, std::shared_ptr<api::VornApi> api,
                               std::shared_ptr<platform::Preferences> preferences,
                               i18n::Strings strings, QString assetRoot, ControllerTiming timing)
    : m_api(std::move(api))
    , m_strings(std::move(strings))
    , m_assetRoot(std::move(assetRoot))
    , m_timing(timing)
    , m_settings(std::move(preferences))
{}

GameController::~GameController()
{
    m_modelSubscription.reset();
    deleteTimerLater(m_pollTimer);
    deleteTimerLater(m_ticker);
}

// --- small helpers ------------------------------------------------------------------------------

std::optional<QString> GameController::accountId() const
{
    return m_api->accountId();
}

quint64 GameController::identityGeneration() const
{
    return m_api->keld()->identityGeneration();
}

// Take the guard before an await and pass it to holds() afterwards.
GameController::FlowGuard GameController::guard() const
{
    return FlowGuard{identityGeneration(), accountId()};
}

// The generation catches what the account alone would miss: a guard taken at generation 4 for
// account A fails at generation 5, even if A is signed in again. Disposal fails every guard.
bool GameController::holds(const FlowGuard &guard) const
{
    return !m_disposed && identityGeneration() == guard.generation && accountId() == guard.account;
}

QString GameController::bannerCode(const std::exception_ptr &failure)
{
    return api::VornApi::errorCode(failure);
}

// Does not notify, so a caller can change several fields and then emit a single update.
void GameController::show(Screen screen)
{
    m_screen = screenKey(screen);
}

bool GameController::showing(Screen screen) const
{
    return m_screen == screenKey(screen);
}

// Silent after disposal, so a coroutine that finishes late may still call it.
void GameController::changed()
{
    if (!m_disposed) {
        Q_EMIT updated();
    }
}

QString GameController::t(const QString &key, const i18n::Params &params) const
{
    return m_strings.text(key, params);
}

void GameController::go(const QString &screen)
{
    m_error.reset();
    m_screen = screen;
    changed();
}

// An empty object is accepted and means that no profile is held. A filled one must name the
// account signed in now, so a reply for account A that arrives after a switch to B is dropped and
// the held profile stays.
void GameController::setProfile(Json profile)
{
    if (!profile.is_object()) {
        return;
    }
    if (!profile.empty()) {
        const auto account = accountId();
        if (!account || fields::text(profile, "account_id") != *account) {
            return;
        }
    }
    m_profile = std::move(profile);
}

// A game that is still settling reads as Saving even when its own status is already Idle or
// Online. Other statuses pass through unchanged, so Lost is not hidden by settling.
KeldGameStatus GameController::effectiveStatus() const
{
    const auto &game = m_api->model().game();
    const KeldGameStatus status = game->status();
    if (game->settling() && (status == KeldGameStatus::Idle || status == KeldGameStatus::Online)) {
        return KeldGameStatus::Saving;
    }
    return status;
}

// Looks at the held snapshot and not at m_screen, so it is also true while the player has another
// page open over a running match.
bool GameController::unfinishedOnScreen() const
{
    return m_match.presentation.snapshot && !finished();
}

// --- getters ------------------------------------------------------------------------------------

bool GameController::duelNeedsRetry() const
{
    // The remembered room keeps this true after the facade's own flag has dropped, until
    // keldUpdated() sees the room change or its status recover.
    return m_replacedRoom.has_value() || m_api->connectionReplaced();
}

// The result is an array even before the catalog is loaded, so callers can take its size or
// iterate without checking.
Json GameController::decks() const
{
    const Json *decks = member(m_catalog, "decks");
    return decks && decks->is_array() ? *decks : Json::array();
}

Json GameController::completed() const
{
    const Json *chapters = member(m_profile, "completed_chapters");
    return chapters && chapters->is_array() ? *chapters : Json::array();
}

std::optional<QString> GameController::nickname() const
{
    return fields::text(m_profile, "nickname");
}

bool GameController::nicknameEligible() const
{
    return isTrue(m_profile, "nickname_eligible");
}

// The two tables differ in shape: the Russian one maps an id straight to its text, the English one
// maps it to an object whose englishMember holds the text. An id missing in Russian falls back to
// English, and one missing there too gives an empty string.
QString GameController::narrativeText(const char *section, const QString &id,
                                      const char *englishMember) const
{
    const std::string key = toStd(id);
    if (m_strings.locale() == QLatin1String("ru")) {
        if (const Json *entries = member(m_narrativeRu, section)) {
            if (const auto text = fields::text(*entries, key)) {
                return *text;
            }
        }
    }
    const Json *entries = member(m_narrative, section);
    const Json *entry = entries ? member(*entries, key) : nullptr;
    return entry ? fields::text(*entry, englishMember).value_or(QString()) : QString();
}

QString GameController::characterName(const QString &id) const
{
    return narrativeText("characters", id, "name");
}

QString GameController::lineText(const QString &id) const
{
    return narrativeText("lines", id, "text_en");
}

bool GameController::finished() const
{
    return m_match.finished();
}

Json GameController::hand() const
{
    return m_match.hand();
}

bool GameController::selected() const
{
    return m_match.selected();
}

// The deadline is compared with the local clock shifted by the match's offset: with an offset of
// 2000, a local 12:00:00 counts as 12:00:02.
int GameController::seconds() const
{
    return m_match.presentation.remainingAt(
        QDateTime::currentDateTimeUtc().addMSecs(m_match.clockOffset.count()));
}

std::optional<QString> GameController::acceptedChoiceCardId() const
{
    return m_match.acceptedChoiceCardId(m_stale);
}

// --- life ---------------------------------------------------------------------------------------

QCoro::Task<> GameController::initialize()
{
    const auto self = shared_from_this();
    // Must come before reconnect(), which reads the stored deck, quick ticket and pending
    // analytics choice.
    m_settings.load();
    bool narrativeFailed = false;
    try {
        loadNarrative();
    } catch (const std::exception &error) {
        // The game stays playable without its story texts; the banner tells that something is
        // wrong with the installation.
        qCWarning(lcApp) << "narrative:" << error.what();
        m_narrative = Json::object();
        m_narrativeRu = Json::object();
        narrativeFailed = true;
    }
    // Each tick only emits an update, which lets a view read seconds() again although no state has
    // changed.
    m_ticker = std::make_unique<QTimer>();
    m_ticker->setInterval(m_timing.tick);
    QObject::connect(m_ticker.get(), &QTimer::timeout, this, [this] { changed(); });
    m_ticker->start();
    co_await reconnect();
    // Set only now because run() and connectAndRestore() both clear m_error. An error from the
    // connection takes precedence over the missing texts.
    if (narrativeFailed && !m_error && !m_disposed) {
        m_error = QStringLiteral("SERVICE_UNAVAILABLE");
        changed();
    }
}

void GameController::loadNarrative()
{
    const auto load = [this](const char *path) {
        Json json = keld_client::parseJson(assets::read(m_assetRoot, QLatin1String(path)));
        if (!json.is_object()) {
            throw assets::AssetError(
                QStringLiteral("%1 is not a JSON object").arg(QLatin1String(path)));
        }
        return json;
    };
    // Both files are loaded before either member is assigned, so a failure in the second does not
    // leave a new English table beside an old Russian one.
    Json narrative = load("narrative.json");
    Json narrativeRu = load("narrative.ru.json");
    m_narrative = std::move(narrative);
    m_narrativeRu = std::move(narrativeRu);
}

void GameController::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set before the rest is torn down, so a notification or a resumed coroutine set off by the
    // steps below finds changed() and keldUpdated() inactive.
    m_disposed = true;
    stopPoll();
    deleteTimerLater(m_ticker);
    m_modelSubscription.reset();
    m_api->close();
}

// An action that arrives while another is running is dropped, not queued. A failure does not reach
// the caller: it ends up in m_error through handleFailure().
QCoro::Task<> GameController::run(Action action)
{
    const auto self = shared_from_this();
    if (m_busy) {
        co_return;
    }
    m_busy = true;
    m_error.reset();
    changed();
    // captured() hands the exception back as a value, because co_await is not allowed inside a
    // catch block and handleFailure() has to be awaited.
    const std::exception_ptr failure = (co_await captured(action())).failure;
    if (failure) {
        co_await handleFailure(failure);
    }
    m_busy = false;
    changed();
    // A resume() that came in during the action left only these flags. They are cleared before it
    // starts, and m_busy is already false, so its own run() is admitted. It runs detached, so the
    // caller of this action does not wait for it.
    if (m_resumePending && m_foreground && !m_disposed) {
        const bool toBattle = m_resumeToBattle;
        m_resumePending = false;
        m_resumeToBattle = false;
        detached::start(resume(toBattle), "deferred resume");
    }
}

// Runs while m_busy is still set, so follow-up steps must call connectAndRestore() and the like
// directly: reconnect() would go through run() and return without doing anything.
QCoro::Task<> GameController::handleFailure(std::exception_ptr failure)
{
    const QString code = bannerCode(failure);
    m_error = code;
    // A failure of a follow-up step shows as its own code.
    const auto followUpFailed = [this](const std::exception_ptr &error) {
        m_error = bannerCode(error);
        if (m_error == QLatin1String("UNAUTHORIZED")) {
            m_unauthorized = true;
        }
    };
    std::exception_ptr followUp;
    if (code == QLatin1String("UNAUTHORIZED")) {
        m_unauthorized = true;
    } else if (code == QLatin1String("CONNECT_REQUIRED")) {
        // The restore clears the banner by itself once connected. The true argument makes it
        // report a lost lobby when the profile has no active match.
        try {
            co_await connectAndRestore(true);
        } catch (...) {
            followUp = std::current_exception();
        }
    } else if (code == QLatin1String("MATCH_ACTIVE")) {
        try {
            // False leaves MATCH_ACTIVE on the banner, since nothing was reopened.
            if (co_await reopenActiveMatch()) {
                m_error.reset();
                startPoll();
            }
        } catch (...) {
            followUp = std::current_exception();
        }
    } else if (code == QLatin1String("MATCH_INTERRUPTED")
               || code == QLatin1String("MATCH_NOT_FOUND")) {
        // clearMatch() leaves m_error alone, so the banner is set after it. Both codes show the
        // player the same message.
        clearMatch();
        m_error = QStringLiteral("MATCH_INTERRUPTED");
    }
    if (followUp) {
        followUpFailed(followUp);
    }
}

QCoro::Task<> GameController::reconnect()
{
    const auto self = shared_from_this();
    Action action = [self] { return self->connectAndRestore(false); };
    co_await run(std::move(action));
}

// Compares with the account named in the connect reply, so it also fails when that reply and the
// signed-in account disagree.
bool GameController::restoreCurrent(quint64 generation, const QString &account) const
{
    return !m_disposed && identityGeneration() == generation && accountId() == account;
}

// Tells whether the player has already left this very result, in which case showing it again would
// pull them back. With match m1 held as saved and the home page open, a saved state of m1 gives
// true; on the battle page it gives false unless the player is waiting for another match.
bool GameController::heldSavedResult(const Json &state) const
{
    if (!m_match.presentation.snapshot) {
        return false;
    }
    const Json &held = *m_match.presentation.snapshot;
    const bool sameSaved = savedResult(held) && savedResult(state) && member(held, "match_id")
                           && member(state, "match_id")
                           && *member(held, "match_id") == *member(state, "match_id");
    const bool movedOn = m_waiting || (finished() && !showing(Screen::Battle));
    return sameSaved && movedOn;
}

// Uses no member after its await, and the copied facade pointer keeps the facade alive until the
// reply. An id that is not a string is sent as its JSON text, so 17 becomes "17".
QCoro::Task<Json> GameController::fetchState(Json matchId)
{
    Json query = Json::object();
    query["match_id"] = matchId.is_string() ? matchId : Json(keld_client::compactJson(matchId));
    query["wait_ms"] = "0";
    const auto facade = m_api;
    co_return co_await facade->get(QStringLiteral("match/state"), std::move(query));
}

// Connects, then loads catalog and profile, then picks the page to restore: queue, lobby,
// invitation or battle. Every reply is checked against the identity before it is stored, and a
// mismatch ends the restore quietly, leaving the state to whoever changed it.
QCoro::Task<> GameController::connectAndRestore(bool interrupted)
{
    const auto self = shared_from_this();
    const auto facade = m_api;
    // Read before the first await, since keldUpdated() may clear the match while the connection is
    // being made.
    const bool matchOnScreen = unfinishedOnScreen();
    stopPoll();
    const Json connected = co_await facade->connect();
    if (m_disposed) {
        co_return;
    }
    // Taken once connected: the connect itself may sign in another account.
    const FlowGuard flow = guard();
    const quint64 generation = flow.generation;
    const QString account = fields::text(connected, "account_id").value_or(QString());
    m_unauthorized = false;
    m_error.reset();

    // A choice the service has not confirmed yet wins over the value in the connect reply, which
    // would otherwise undo what the player set.
    const std::optional<bool> pending = m_settings.analyticsPending(account);
    m_analyticsPending = pending.has_value();
    if (pending) {
        m_settings.assignFlag(QStringLiteral("analytics"), *pending);
    } else if (const Json *enabled = member(connected, "analytics_enabled");
               enabled && enabled->is_boolean()) {
        m_settings.assignFlag(QStringLiteral("analytics"), enabled->get<bool>());
    }

    Json catalog = co_await facade->get(QStringLiteral("catalog"));
    if (!holds(flow)) {
        co_return;
    }
    m_catalog = std::move(catalog);
    const Json catalogDecks = decks();
    // Picks a random deck only while none is stored. bounded(n) yields 0 to n - 1, so with three
    // decks the index is 0, 1 or 2.
    if (!m_settings.store().contains(QStringLiteral("deck")) && !catalogDecks.empty()) {
        const auto index =
            QRandomGenerator::system()->bounded(static_cast<quint32>(catalogDecks.size()));
        if (const auto id = fields::text(catalogDecks.at(index), "id")) {
            m_settings.adoptDeck(*id);
        }
    }
    Json profile = co_await facade->get(QStringLiteral("profile"));
    if (!restoreCurrent(generation, account)) {
        co_return;
    }
    setProfile(std::move(profile));

    const auto &game = facade->model().game();
    const auto roomId = game->session()->sessionId();
    // A stored ticket has three outcomes: it is cleared when a quick room already exists, resumed
    // as a wait in the queue when the profile has neither a match nor a public lobby, and
    // otherwise left in the store untouched.
    if (const auto ticket = m_settings.quickTicket(account)) {
        if (roomId && game->mode() == QLatin1String("quick")) {
            m_settings.clearQuickTicket(account);
        } else if (!fields::text(m_profile, "active_match_id")
                   && !fields::text(m_profile, "public_lobby_id")) {
            facade->setTicketId(*ticket);
            m_waiting = true;
            show(Screen::Queue);
        }
    }
    // Comes after the ticket so that a room which is really waiting overrides the queue page. Only
    // a public room sets m_lobbyId; a friend room is known by its code alone.
    if (const auto state = facade->current();
        state && fields::text(*state, "status") == QLatin1String("waiting") && roomId) {
        const bool isPublic = game->mode() == QLatin1String("public");
        m_lobbyCode = game->roomCode();
        m_lobbyId = isPublic ? roomId : std::nullopt;
        m_waiting = true;
        show(isPublic ? Screen::Lobbies : Screen::Friend);
    }
    m_ready = true;

    if (m_analyticsPending) {
        // Captured so that a failed push only sets the banner and the restore of the match below
        // still goes on.
        const std::exception_ptr failure = (co_await captured(pushAnalytics())).failure;
        if (failure && restoreCurrent(generation, account)) {
            m_error = bannerCode(failure);
        }
    }
    if (!restoreCurrent(generation, account)) {
        co_return;
    }

    const auto activeMatch = fields::text(m_profile, "active_match_id");
    if (!activeMatch) {
        // A match that was on screen but is no longer active was interrupted. If nothing was on
        // screen, the player was sent here by CONNECT_REQUIRED, and the lobby is what was lost.
        if (matchOnScreen || interrupted) {
            clearMatch();
            m_error = matchOnScreen ? QStringLiteral("MATCH_INTERRUPTED")
                                    : QStringLiteral("LOBBY_UNAVAILABLE");
        } else if (m_waiting) {
            if (!publicLobbyCheck()) {
                startPoll();
            }
        } else if (m_inviteCode) {
            show(Screen::Friend);
        }
        co_return;
    }

    const Json state = co_await fetchState(Json(toStd(*activeMatch)));
    if (!restoreCurrent(generation, account)) {
        co_return;
    }
    // A player waiting in a public lobby whose last match is already saved stays on the lobby
    // page: the result is taken in without showing the battle.
    if (m_waiting && fields::text(m_profile, "public_lobby_id") && savedResult(state)) {
        accept(state, true);
        publicLobbyCheck();
    } else if (!heldSavedResult(state)) {
        // With an invitation open and no match held, an old saved result must not cover the
        // invitation, so the friend page is shown instead of the battle.
        const bool toFriend =
            m_inviteCode && !m_waiting && !m_match.presentation.snapshot && savedResult(state);
        show(toFriend ? Screen::Friend : Screen::Battle);
        accept(state, true);
        m_waiting = false;
        m_lobbyCode.reset();
        m_lobbyId.reset();
    }
    m_stale = false;
    startPoll();
}

// Returns true only when the match was accepted and the battle page set; the caller then starts
// polling. It is false when there is no active match, the identity changed, or the player has
// already left this result.
QCoro::Task<bool> GameController::reopenActiveMatch()
{
    const auto self = shared_from_this();
    const FlowGuard flow = guard();
    const auto facade = m_api;
    Json profile = co_await facade->get(QStringLiteral("profile"));
    if (!holds(flow)) {
        co_return false;
    }
    setProfile(std::move(profile));
    const auto activeMatch = fields::text(m_profile, "active_match_id");
    if (!activeMatch) {
        co_return false;
    }
    const Json state = co_await fetchState(Json(toStd(*activeMatch)));
    if (!holds(flow) || heldSavedResult(state)) {
        co_return false;
    }
    accept(state, true);
    m_waiting = false;
    m_lobbyCode.reset();
    m_lobbyId.reset();
    m_stale = false;
    show(Screen::Battle);
    co_return true;
}

// Resets everything tied to a match or a wait and returns home, without notifying. The caller sets
// the banner and, where needed, calls changed().
void GameController::clearMatch()
{
    m_replacedRoom.reset();
    stopPoll();
    m_match.clear();
    m_stale = false;
    m_waiting = false;
    m_lobbyCode.reset();
    m_lobbyId.reset();
    if (m_profile.is_object()) {
        // Without this the held profile would go on naming the match that has just been dropped.
        m_profile.erase("active_match_id");
    }
    show(Screen::Home);
}

// Folds the model's present state into the controller and may run at any await of an action, so it
// must not rely on m_busy. The order matters: account first, then a replaced connection, then a
// lost room, then the match state, and the profile last.
void GameController::keldUpdated()
{
    if (m_disposed) {
        return;
    }
    const auto &keld = m_api->keld();
    if (!keld->account()) {
        m_replacedRoom.reset();
        m_profile = Json::object();
        m_match.clear();
        m_ready = false;
        // A missing account raises the banner only in these cases; otherwise the state is emptied
        // without an error.
        if (keld->status() == keld_client::KeldAccountStatus::Unauthorized
            || keld->status() == keld_client::KeldAccountStatus::IdentityPending
            || keld->identityPending()) {
            m_unauthorized = true;
            m_error = QStringLiteral("UNAUTHORIZED");
        }
        changed();
        return;
    }

    const KeldGameStatus status = effectiveStatus();
    const auto roomId = m_api->model().game()->session()->sessionId();
    // The replacement is remembered only for the same room and only until that room recovers or is
    // lost: with r7 remembered and r8 current, it is forgotten. The facade's flag is read
    // afterwards, so a replacement that still holds is recorded again at once.
    if (m_replacedRoom != roomId || status == KeldGameStatus::Online
        || status == KeldGameStatus::Saving || status == KeldGameStatus::Lost) {
        m_replacedRoom.reset();
        if (m_error == QLatin1String("CONNECTION_REPLACED")) {
            m_error.reset();
        }
    }
    if (m_api->connectionReplaced()) {
        m_replacedRoom = roomId;
    }
    if (duelNeedsRetry()) {
        m_error = QStringLiteral("CONNECTION_REPLACED");
    }

    // A lost room ends the match once, when the room is lost; later notifications while it stays
    // lost (account refreshes, the recovery timer) leave the player on whatever page they opened.
    const bool enteredLost =
        status == KeldGameStatus::Lost && m_lastEffectiveStatus != KeldGameStatus::Lost;
    // Stored before the early return below, otherwise the next notification would count as
    // entering Lost again.
    m_lastEffectiveStatus = status;
    if (enteredLost) {
        clearMatch();
        m_error = QStringLiteral("MATCH_INTERRUPTED");
        changed();
        return;
    }

    if (status != KeldGameStatus::Lost) {
        if (const auto state = m_api->current();
            state && fields::text(*state, "status") != QLatin1String("waiting")) {
            // The wait ends with the first state that is no longer "waiting"; later states find
            // m_waiting false and leave the page alone.
            if (m_waiting) {
                m_waiting = false;
                m_lobbyCode.reset();
                m_lobbyId.reset();
                m_tutorial = false;
                show(Screen::Battle);
            }
            accept(*state, m_stale || !m_foreground || status == KeldGameStatus::Connecting);
        }
    }

    // The profile follows the account's progress; decisions the player made that the service has
    // not folded into its progress yet stay visible.
    const auto &account = *keld->account();
    Json progress = account.progress();
    if (!progress.is_object()) {
        progress = Json::object();
    }
    if (fields::text(m_profile, "account_id") == account.accountId()) {
        const Json *heldChoices = member(m_profile, "campaign_choices");
        if (heldChoices && heldChoices->is_object()) {
            const Json *ownChoices = member(progress, "campaign_choices");
            const Json progressChoices =
                ownChoices && ownChoices->is_object() ? *ownChoices : Json::object();
            // One held choice that the progress lacks is enough to merge. If the progress has them
            // all, its choices and flags are used as they are.
            bool missing = false;
            for (auto it = heldChoices->begin(); it != heldChoices->end(); ++it) {
                missing = missing || !progressChoices.contains(it.key());
            }
            if (missing) {
                Json choices = *heldChoices;
                // The service's value wins for a key both sides have: held {c1: a, c2: b} with
                // progress {c1: x} gives {c1: x, c2: b}. Flags below are merged the same way.
                choices.update(progressChoices);
                const Json *heldFlags = member(m_profile, "flags");
                const Json *ownFlags = member(progress, "flags");
                Json flags = heldFlags && heldFlags->is_object() ? *heldFlags : Json::object();
                if (ownFlags && ownFlags->is_object()) {
                    flags.update(*ownFlags);
                }
                progress["campaign_choices"] = std::move(choices);
                progress["flags"] = std::move(flags);
            }
        }
    }
    Json profile = m_profile.is_object() ? m_profile : Json::object();
    // Keys the progress does not carry keep their held values.
    profile.update(progress);
    const Json *wins = member(progress, "wins");
    profile["account_id"] = toStd(account.accountId());
    // One win is enough. A missing, zero or non-integer count gives false.
    profile["nickname_eligible"] = wins && keld_client::integerValue(*wins).value_or(0) > 0;
    profile["analytics_enabled"] = account.analyticsEnabled();
    setProfile(std::move(profile));
    changed();
}

QCoro::Task<> GameController::resume(bool returnToBattle)
{
    const auto self = shared_from_this();
    // Set even when busy, because run() starts the deferred resume only while the application is
    // in the foreground.
    m_foreground = true;
    if (m_busy) {
        m_resumePending = true;
        // Several resumes during one action merge into one, and a request to return to the battle
        // is not cancelled by a later one without it.
        m_resumeToBattle = m_resumeToBattle || returnToBattle;
        co_return;
    }
    Action action = [self, returnToBattle] { return self->resumeBody(returnToBattle); };
    co_await run(std::move(action));
    // background() stopped the polling, and a waiting player depends on it again.
    if (m_waiting) {
        startPoll();
    }
}

QCoro::Task<> GameController::resumeBody(bool returnToBattle)
{
    const auto self = shared_from_this();
    const FlowGuard flow = guard();
    const auto facade = m_api;
    co_await facade->resumeRoom();
    if (!holds(flow)) {
        co_return;
    }
    Json profile = co_await facade->get(QStringLiteral("profile"));
    if (!holds(flow)) {
        co_return;
    }
    setProfile(std::move(profile));
    if (const auto state = facade->current();
        state && fields::text(*state, "status") != QLatin1String("waiting")) {
        accept(*state, true);
    }
    // Called while m_stale still has the value background() gave it, so the state is accepted
    // under that flag; clearing it first would change how accept() is called.
    keldUpdated();
    m_stale = false;
    if (returnToBattle && unfinishedOnScreen()) {
        show(Screen::Battle);
    }
}

void GameController::background()
{
    m_foreground = false;
    // A resume still waiting for its turn is withdrawn, as the application has left the foreground
    // again.
    m_resumePending = false;
    m_resumeToBattle = false;
    m_stale = unfinishedOnScreen();
    // A dropped reveal of the last round ends that reveal: the result report must not wait for
    // a reveal that will never finish.
    const bool revealDropped = m_match.endReveal();
    stopPoll();
    changed();
    if (revealDropped && finished()) {
        detached::start(resultViewed(), "result report");
    }
}

// A replaced connection has to be reclaimed. Otherwise a held match is resumed, and without one
// the whole restore is run again.
QCoro::Task<> GameController::retry()
{
    const auto self = shared_from_this();
    if (!m_replacedRoom && !m_api->connectionReplaced()) {
        if (!m_match.presentation.snapshot) {
            co_await reconnect();
        } else {
            co_await resume(true);
        }
        co_return;
    }
    Action action = [self] { return self->reclaimBody(); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::reclaimBody()
{
    const auto self = shared_from_this();
    // Raised for the length of the call, so states that keldUpdated() accepts meanwhile carry the
    // flag. The failure is captured so that the flag is lowered before the error goes on to run().
    m_stale = true;
    m_match.presentation.lastRound.reset();
    const auto facade = m_api;
    const std::exception_ptr failure = (co_await captured(facade->reclaimDuel())).failure;
    m_stale = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void GameController::stopPoll()
{
    deleteTimerLater(m_pollTimer);
}

// Unlike run(), it throws to its caller instead of setting the banner, and refuses with
// MATCH_ACTIVE while an action, a wait or an unfinished match is in the way.
QCoro::Task<> GameController::selectTransferAccount(Action action)
{
    const auto self = shared_from_this();
    if (m_disposed || m_busy || m_waiting || unfinishedOnScreen()) {
        throw ApiError(QStringLiteral("MATCH_ACTIVE"));
    }
    const quint64 generation = identityGeneration();
    m_busy = true;
    changed();
    const std::exception_ptr failure = (co_await captured(action())).failure;
    // Must be lowered before reconnect(), whose run() would otherwise return at once.
    m_busy = false;
    // A new generation without an account is a sign-out, which leaves nothing to restore.
    const bool moved = identityGeneration() != generation && m_api->keld()->account().has_value();
    if (moved && !m_disposed) {
        co_await reconnect();
    } else {
        changed();
    }
    // Rethrown only after the reconnect, since an action may fail after it has already switched
    // the account.
    if (failure) {
        std::rethrow_exception(failure);
    }
}
