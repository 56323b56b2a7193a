// The match flows, the match intake and the settings of the game controller.

#include "app/core/api.h"
#include "app/core/json_fields.h"
#include "app/core/controller.h"
#include "platform/preferences.h"
#include "service-client/client.h"
#include "service-client/session.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

using api::ApiError;
using keld_client::Json;
using keld_client::toQString;
using keld_client::toStd;

using fields::isTrue;
using fields::member;

namespace {

QString requireText(const Json &reply, std::string_view key)
{
    const auto text = fields::text(reply, key);
    if (!text) {
        throw keld_client::JsonTypeError(
            QStringLiteral("\"%1\" must be a text")
                .arg(QLatin1String(key.data(), qsizetype(key.size()))));
    }
    return *text;
}

QCoro::Task<> sendQuietly(std::shared_ptr<api::VornApi> facade, Json body)
{
    try {
        co_await facade->post(QStringLiteral("telemetry"), std::move(body));
    } catch (...) {
        // Analytics never disturb the game.
    }
}

} // namespace

// --- intake -------------------------------------------------------------------------------------

void GameController::accept(const Json &state, bool reconnect)
{
    const auto account = accountId();
    const Json *self = member(state, "self");
    if (!account || !self || fields::text(*self, "account_id") != *account) {
        return;
    }
    const QDateTime serverTime = parseStateTime(fields::value(state, "server_time"));
    const std::optional<Json> held = m_presentation.snapshot;
    const Json heldRound = held ? fields::value(*held, "round") : Json();
    // A finished match of the same room waiting for its result to be stored.
    const bool heldUnsaved = held &&
                             fields::value(*held, "match_id") == fields::value(state, "match_id") &&
                             fields::text(*held, "status") == QLatin1String("finished") &&
                             fields::value(*held, "saved") != Json(true);
    if (!m_presentation.accept(state, reconnect)) {
        return;
    }
    if (reconnect) {
        m_acceptedChoice.reset();
    }
    if (serverTime.isValid()) {
        m_clockOffset =
            std::chrono::milliseconds(QDateTime::currentDateTimeUtc().msecsTo(serverTime));
    }
    if (fields::value(state, "round") != heldRound) {
        m_selectedIndex = 0;
    }
    changed();
    // The result is reported when its reveal ends; when it is stored only after the reveal was
    // done, report it now (once per match, see resultViewed). This holds for a reconnect intake
    // too: the save may arrive while the app is in the background, and no reveal follows it.
    if (heldUnsaved && fields::value(state, "saved") == Json(true) && finished() &&
        !m_presentation.lastRound) {
        resultViewed();
    }
}

// --- match flows --------------------------------------------------------------------------------

QCoro::Task<> GameController::quickBot()
{
    const auto self = shared_from_this();
    if (unfinishedOnScreen()) {
        co_await resume(true);
        co_return;
    }
    if (m_waiting) {
        co_return;
    }
    Action action = [self] { return self->quickBotBody(); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::quickBotBody()
{
    const auto self = shared_from_this();
    const auto facade = m_api;
    Json body = Json::object();
    body["deck_id"] = toStd(m_deckId);
    const Json reply = co_await facade->post(QStringLiteral("bot/join"), std::move(body));
    m_tutorial = false;
    m_lobbyId.reset();
    m_lobbyCode.reset();
    m_presentation.snapshot.reset();
    accept(reply, true);
    m_screen = QStringLiteral("battle");
    startPoll();
}

QCoro::Task<> GameController::start(int chapter, bool tutorial)
{
    const auto self = shared_from_this();
    if (unfinishedOnScreen()) {
        co_await resume(true);
        co_return;
    }
    Action action = [self, chapter, tutorial] { return self->startBody(chapter, tutorial); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::startBody(int chapter, bool tutorial)
{
    const auto self = shared_from_this();
    const auto facade = m_api;
    Json body = Json::object();
    body["chapter"] = chapter;
    body["locale"] = toStd(m_strings.locale());
    const Json reply = co_await facade->post(QStringLiteral("match/start"), std::move(body));
    // Set only once the story match exists, so a dropped or failed start leaves the flag alone.
    m_tutorial = tutorial;
    m_presentation.snapshot.reset();
    accept(reply, true);
    m_screen = QStringLiteral("battle");
    startPoll();
}

QCoro::Task<> GameController::createInvite()
{
    const auto self = shared_from_this();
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
    const auto facade = m_api;
    Json body = Json::object();
    body["deck_id"] = toStd(m_deckId);
    if (isPublic) {
        body["public"] = true;
    }
    const Json reply = co_await facade->post(QStringLiteral("lobby/create"), std::move(body));
    m_lobbyCode = requireText(reply, "lobby_code");
    if (isPublic) {
        m_lobbyId = requireText(reply, "lobby_id");
    } else {
        m_lobbyId.reset();
    }
    m_tutorial = false;
    m_waiting = true;
    m_screen = isPublic ? QStringLiteral("lobbies") : QStringLiteral("friend");
    startPoll();
}

QCoro::Task<> GameController::joinInvite(QString code)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["deck_id"] = toStd(m_deckId);
    body["lobby_code"] = toStd(code.trimmed().toUpper());
    Action action = [self, body] { return self->joinBody(QStringLiteral("lobby/join"), body); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::joinPublicLobby(QString lobbyId)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["deck_id"] = toStd(m_deckId);
    body["lobby_id"] = toStd(lobbyId);
    Action action = [self, body] {
        return self->joinBody(QStringLiteral("lobby/join-public"), body);
    };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::joinBody(QString path, Json body)
{
    const auto self = shared_from_this();
    const auto facade = m_api;
    const Json reply = co_await facade->post(path, std::move(body));
    m_waiting = false;
    m_lobbyId.reset();
    if (path == QLatin1String("lobby/join-public")) {
        m_lobbyCode.reset();
    }
    m_tutorial = false;
    m_presentation.snapshot.reset();
    accept(reply, true);
    m_screen = QStringLiteral("battle");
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
    const auto account = accountId();
    if (!account) {
        throw ApiError(QStringLiteral("UNAUTHORIZED"));
    }
    const QString key = quickKey(*account);
    QString ticket = m_preferences->string(key).value_or(QString());
    if (ticket.isEmpty()) {
        ticket = keld_client::randomId();
        m_preferences->setString(key, ticket);
    }
    if (accountId() != account) {
        throw ApiError(QStringLiteral("CANCELLED"));
    }
    const auto facade = m_api;
    Json body = Json::object();
    body["deck_id"] = toStd(m_deckId);
    body["ticket_id"] = toStd(ticket);
    const Json reply = co_await facade->post(QStringLiteral("lobby/quick"), std::move(body));
    m_lobbyId.reset();
    if (!member(reply, "match_id")) {
        m_waiting = true;
        m_screen = QStringLiteral("queue");
    } else {
        m_preferences->remove(key);
        m_waiting = false;
        m_tutorial = false;
        m_presentation.snapshot.reset();
        accept(reply, true);
        m_screen = QStringLiteral("battle");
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
    const auto facade = m_api;
    co_await facade->post(QStringLiteral("lobby/cancel"), Json::object());
    if (const auto account = accountId()) {
        m_preferences->remove(quickKey(*account));
    }
    m_waiting = false;
    m_lobbyCode.reset();
    m_lobbyId.reset();
    stopPoll();
    if (co_await reopenActiveMatch()) {
        startPoll();
    } else {
        m_screen = QStringLiteral("home");
    }
}

void GameController::select(int index)
{
    if (m_stale || selected() || m_presentation.lastRound || finished()) {
        return;
    }
    index = std::clamp(index, 0, 1);
    if (const auto pending = m_api->pendingChoiceCardId()) {
        const Json cards = hand();
        if (cards.size() != 2 || fields::text(cards.at(std::size_t(index)), "id") != *pending) {
            return;
        }
    }
    m_selectedIndex = index;
    changed();
}

QCoro::Task<> GameController::choose()
{
    const auto self = shared_from_this();
    const Json cards = hand();
    if (m_stale || duelNeedsRetry() || cards.size() != 2 || selected() ||
        m_presentation.lastRound || finished()) {
        co_return;
    }
    const auto card = fields::text(cards.at(std::size_t(std::clamp(m_selectedIndex, 0, 1))), "id");
    if (!card) {
        co_return;
    }
    if (const auto pending = m_api->pendingChoiceCardId(); pending && *pending != *card) {
        co_return;
    }
    const Json &state = *m_presentation.snapshot;
    const Json round = fields::value(state, "round");
    const Json matchId = fields::value(state, "match_id");
    const Json epoch = fields::value(state, "epoch");
    const QString cardId = *card;
    Action action = [self, round, matchId, epoch, cardId] {
        return self->choiceBody(round, matchId, epoch, cardId);
    };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::choiceBody(Json round, Json matchId, Json epoch, QString cardId)
{
    const auto self = shared_from_this();
    const auto facade = m_api;
    Json body = Json::object();
    body["match_id"] = matchId;
    body["round"] = round;
    body["card_id"] = toStd(cardId);
    Json reply;
    std::exception_ptr failure;
    try {
        reply = co_await facade->post(QStringLiteral("match/choice"), std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const auto code = api::ApiError::codeOf(failure).value_or(QString());
        static const QStringList refetched{
            QStringLiteral("STALE_ROUND"), QStringLiteral("CHOICE_LOCKED"),
            QStringLiteral("ALREADY_SELECTED"), QStringLiteral("OFFLINE")};
        if (!refetched.contains(code)) {
            std::rethrow_exception(failure);
        }
        // The duel goes on from the service's view of the round; no error is shown.
        m_stale = true;
        m_presentation.lastRound.reset();
        changed();
        const Json state = co_await fetchState(matchId);
        accept(state, code == QLatin1String("OFFLINE"));
        m_stale = false;
        co_return;
    }
    const Json *self_ = member(reply, "self");
    const auto account = accountId();
    if (account && self_ && fields::value(reply, "match_id") == matchId &&
        fields::value(reply, "epoch") == epoch && fields::value(reply, "round") == round &&
        fields::value(*self_, "selected") == Json(true) &&
        fields::text(*self_, "account_id") == *account) {
        m_acceptedChoice = AcceptedChoice{cardId, epoch, matchId, round};
    }
    accept(reply, false);
}

void GameController::finishReveal()
{
    m_presentation.lastRound.reset();
    changed();
    if (finished()) {
        resultViewed();
    }
}

QCoro::Task<> GameController::resultViewed()
{
    const auto self = shared_from_this();
    if (!finished() || fields::value(*m_presentation.snapshot, "saved") != Json(true)) {
        co_return;
    }
    const Json &state = *m_presentation.snapshot;
    const QString matchId = fields::text(state, "match_id").value_or(QString());
    if (m_viewedResult == matchId) {
        co_return;
    }
    m_viewedResult = matchId;
    if (m_tutorial) {
        storeBoolean(QStringLiteral("tutorial_complete"), true);
    }
    const Json result = fields::value(state, "result");
    Json properties = Json::object();
    properties["outcome"] = fields::value(result, "outcome");
    properties["reason"] = fields::value(result, "reason");
    telemetry(QStringLiteral("result_viewed"), std::move(properties), matchId);
    const auto facade = m_api;
    try {
        setProfile(co_await facade->get(QStringLiteral("profile")));
    } catch (...) {
        m_error = QStringLiteral("OFFLINE");
    }
    changed();
}

QCoro::Task<> GameController::saveCampaignDecision(int chapter, QString decisionId,
                                                   QString optionId)
{
    const auto self = shared_from_this();
    Action action = [self, chapter, decisionId, optionId] {
        return self->decisionBody(chapter, decisionId, optionId);
    };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::decisionBody(int chapter, QString decisionId, QString optionId)
{
    const auto self = shared_from_this();
    const auto account = accountId();
    if (!account) {
        throw ApiError(QStringLiteral("UNAUTHORIZED"));
    }
    const quint64 generation = identityGeneration();
    const auto facade = m_api;
    Json body = Json::object();
    body["chapter"] = chapter;
    body["decision_id"] = toStd(decisionId);
    body["option_id"] = toStd(optionId);
    const Json reply = co_await facade->post(QStringLiteral("campaign/decision"), std::move(body));
    if (m_disposed || accountId() != account || identityGeneration() != generation) {
        co_return;
    }
    if (fields::text(reply, "decision_id") != decisionId || !fields::text(reply, "option_id") ||
        !fields::text(reply, "flag") || !member(reply, "value")) {
        throw ApiError(QStringLiteral("INVALID_RESPONSE"));
    }
    Json profile = m_profile.is_object() ? m_profile : Json::object();
    profile["account_id"] = toStd(*account);
    if (!profile["campaign_choices"].is_object()) {
        profile["campaign_choices"] = Json::object();
    }
    profile["campaign_choices"][toStd(decisionId)] = reply.at("option_id");
    if (!profile["flags"].is_object()) {
        profile["flags"] = Json::object();
    }
    profile["flags"][reply.at("flag").get<std::string>()] = reply.at("value");
    setProfile(std::move(profile));
}

QCoro::Task<> GameController::saveNickname(QString text)
{
    const auto self = shared_from_this();
    if (!nicknameEligible()) {
        co_return;
    }
    Action action = [self, text] { return self->nicknameBody(text); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::nicknameBody(QString text)
{
    const auto self = shared_from_this();
    const auto facade = m_api;
    Json body = Json::object();
    body["nickname"] = toStd(text.trimmed());
    co_await facade->post(QStringLiteral("profile/nickname"), std::move(body));
    setProfile(co_await facade->get(QStringLiteral("profile")));
}

// --- settings -----------------------------------------------------------------------------------

void GameController::loadSettings()
{
    const auto &store = *m_preferences;
    const auto flag = [&store](const char *key, bool fallback) {
        return store.boolean(QLatin1String(key)).value_or(fallback);
    };
    const auto fraction = [&store](const char *key, double fallback) {
        const auto value = store.number(QLatin1String(key));
        return value && std::isfinite(*value) ? std::clamp(*value, 0.0, 1.0) : fallback;
    };
    m_deckId = store.string(QStringLiteral("deck")).value_or(QStringLiteral("fire-earth"));
    m_music = flag("music", true);
    m_musicVolume = fraction("music_volume", 0.3);
    m_sound = flag("sound", true);
    m_haptics = flag("haptics", true);
    m_reducedMotion = flag("reduced_motion", false);
    m_rumble = flag("rumble", true);
    m_rumbleStrength = fraction("rumble_strength", 0.5);
    m_analytics = flag("analytics", true);
}

bool GameController::analyticsOwner(const QString &account, quint64 generation) const
{
    return !m_disposed && accountId() == account && identityGeneration() == generation;
}

bool GameController::analyticsIntent(const QString &account, quint64 generation, bool value) const
{
    return analyticsOwner(account, generation) && m_analytics == value &&
           m_preferences->boolean(QStringLiteral("analytics_pending:") + account) == value;
}

QCoro::Task<> GameController::setting(QString name, bool value)
{
    const auto self = shared_from_this();
    const auto account = accountId();
    const quint64 generation = identityGeneration();
    const bool analytics = name == QLatin1String("analytics");
    if (analytics && (!m_ready || !account)) {
        co_return;
    }
    if (name == QLatin1String("music")) {
        m_music = value;
    } else if (name == QLatin1String("sound")) {
        m_sound = value;
    } else if (name == QLatin1String("haptics")) {
        m_haptics = value;
    } else if (name == QLatin1String("rumble")) {
        m_rumble = value;
    } else if (name == QLatin1String("reduced_motion")) {
        m_reducedMotion = value;
    } else if (analytics) {
        m_analytics = value;
    } else {
        co_return;
    }
    if (analytics) {
        storeBoolean(QStringLiteral("analytics_pending:") + *account, value);
        if (!analyticsIntent(*account, generation, value)) {
            co_return;
        }
    }
    storeBoolean(name, value);
    if (analytics) {
        if (!analyticsIntent(*account, generation, value)) {
            co_return;
        }
        m_analyticsPending = true;
    }
    changed();
    if (analytics && m_ready) {
        const QString owner = *account;
        Action action = [self, owner, generation, value] {
            return self->pushAnalytics(owner, generation, value);
        };
        co_await run(std::move(action));
    }
}

QCoro::Task<> GameController::pushAnalytics(std::optional<QString> account,
                                            std::optional<quint64> generation,
                                            std::optional<bool> value)
{
    const auto self = shared_from_this();
    const auto owner = account ? account : accountId();
    if (!owner) {
        co_return;
    }
    const quint64 ownGeneration = generation.value_or(identityGeneration());
    const bool wanted = value.value_or(m_analytics);
    if (!analyticsIntent(*owner, ownGeneration, wanted)) {
        co_return;
    }
    const auto facade = m_api;
    Json body = Json::object();
    body["analytics_enabled"] = wanted;
    Json reply;
    std::exception_ptr failure;
    try {
        reply = co_await facade->post(QStringLiteral("preferences"), std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (analyticsOwner(*owner, ownGeneration)) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    if (!analyticsOwner(*owner, ownGeneration)) {
        co_return;
    }
    if (fields::value(reply, "analytics_enabled") != Json(wanted)) {
        throw ApiError(QStringLiteral("INVALID_RESPONSE"));
    }
    const QString key = QStringLiteral("analytics_pending:") + *owner;
    if (m_preferences->boolean(key) == wanted && m_analytics == wanted) {
        m_preferences->remove(key);
        if (analyticsOwner(*owner, ownGeneration)) {
            m_analyticsPending = m_preferences->contains(key);
        }
    }
}

void GameController::setFraction(double &field, const QString &key, double value)
{
    if (!std::isfinite(value)) {
        return;
    }
    field = std::clamp(value, 0.0, 1.0);
    changed();
    writePreference([&](platform::Preferences &store) { store.setNumber(key, field); });
}

void GameController::setMusicVolume(double value)
{
    setFraction(m_musicVolume, QStringLiteral("music_volume"), value);
}

void GameController::setRumbleStrength(double value)
{
    setFraction(m_rumbleStrength, QStringLiteral("rumble_strength"), value);
}

void GameController::chooseDeck(const QString &deckId)
{
    m_deckId = deckId;
    writePreference(
        [&](platform::Preferences &store) { store.setString(QStringLiteral("deck"), deckId); });
    changed();
}

void GameController::locale(const QString &tag)
{
    try {
        m_strings = i18n::Strings::load(i18n::resolveLocale(tag), m_assetRoot);
    } catch (const std::exception &error) {
        // The previous tables stay.
        qWarning("text tables: %s", error.what());
        return;
    }
    writePreference([this](platform::Preferences &store) {
        store.setString(QStringLiteral("locale"), m_strings.locale());
    });
    changed();
}

void GameController::telemetry(const QString &name, Json properties, std::optional<QString> session)
{
    if (!m_analytics || !m_ready) {
        return;
    }
    Json merged = Json::object();
    merged["platform"] = toStd(m_api->platform());
    merged["locale"] = toStd(m_strings.locale());
    merged["app_version"] = api::appVersion;
    if (properties.is_object()) {
        merged.update(properties);
    }
    Json body = Json::object();
    body["event_id"] = toStd(keld_client::randomId());
    body["name"] = toStd(name);
    body["session_id"] = toStd(session.value_or(keld_client::randomId()));
    body["properties"] = std::move(merged);
    sendQuietly(m_api, std::move(body));
}

// --- deck order ---------------------------------------------------------------------------------

const QStringList &roster::deckOrder()
{
    static const QStringList order{
        QStringLiteral("fire-earth"),  QStringLiteral("water-dark"), QStringLiteral("water-air"),
        QStringLiteral("fire-mind"),   QStringLiteral("earth-dark"), QStringLiteral("dark-mind"),
        QStringLiteral("air-mind"),    QStringLiteral("water-mind"), QStringLiteral("air-dark"),
        QStringLiteral("earth-light"), QStringLiteral("fire-dark"),  QStringLiteral("water-light"),
        QStringLiteral("water-earth"), QStringLiteral("air-light"),  QStringLiteral("fire-air"),
        QStringLiteral("earth-mind"),  QStringLiteral("fire-light"), QStringLiteral("light-mind"),
    };
    return order;
}

Json roster::displayedDecks(const Json &decks)
{
    if (!decks.is_array()) {
        return Json::array();
    }
    std::vector<std::pair<qsizetype, const Json *>> ranked;
    ranked.reserve(decks.size());
    for (const Json &deck : decks) {
        const qsizetype position =
            deckOrder().indexOf(fields::text(deck, "id").value_or(QString()));
        ranked.emplace_back(position < 0 ? deckOrder().size() : position, &deck);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    Json ordered = Json::array();
    for (const auto &[position, deck] : ranked) {
        ordered.push_back(*deck);
    }
    return ordered;
}
