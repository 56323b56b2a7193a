// The match flows of the game controller: intake, bot and story matches, the choice, the reveal,
// the result report, campaign decisions and the nickname.

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"

#include <algorithm>

using api::ApiError;
using keld_client::Captured;
using keld_client::captured;
using keld_client::Json;
using keld_client::toStd;

using fields::member;

// --- intake -------------------------------------------------------------------------------------

void GameController::accept(const Json &state, bool reconnect)
{
    // Takes in only states whose "self" is the signed-in account. Signed out, or with "self" or
    // its account id missing, the state is dropped without a notification.
    const auto account = accountId();
    const Json *self = member(state, "self");
    if (!account || !self || fields::text(*self, "account_id") != *account) {
        return;
    }
    // The intake may refuse a state; then listeners are not told and no report is started.
    if (!m_match.accept(state, reconnect, QDateTime::currentDateTimeUtc())) {
        return;
    }
    changed();
    reportWhenDue();
}

void GameController::reportWhenDue()
{
    // A stored result is reported once its reveal is over, whatever brought it: the end of the
    // reveal, a save that came later, a reconnect intake (the window restored after the save, a
    // refetch after a lost choice reply) or a restart. resultViewed keeps it to once per match.
    if (m_match.dueReport()) {
        // Started detached because accept() is a plain function and cannot await the report.
        detached::start(resultViewed(), "result report");
    }
}

// --- match flows --------------------------------------------------------------------------------

QCoro::Task<> GameController::quickBot()
{
    const auto self = shared_from_this();
    // An unfinished match on screen is resumed instead of being replaced by a new one.
    if (unfinishedOnScreen()) {
        co_await resume(true);
        co_return;
    }
    // While the player waits in the queue or in a created room, a bot match is not started.
    if (m_waiting) {
        co_return;
    }
    Action action = [self] { return self->quickBotBody(); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::quickBotBody()
{
    const auto self = shared_from_this();
    const FlowGuard flow = guard();
    const auto facade = m_api;
    Json body = Json::object();
    body["deck_id"] = toStd(deckId());
    const Json reply = co_await facade->post(QStringLiteral("bot/join"), std::move(body));
    if (!holds(flow)) {
        co_return;
    }
    // Cleared because resultViewed() marks the tutorial complete when this flag is set, and a bot
    // match must not count.
    m_tutorial = false;
    m_lobbyId.reset();
    m_lobbyCode.reset();
    m_match.presentation.snapshot.reset();
    accept(reply, true);
    show(Screen::Battle);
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
    const FlowGuard flow = guard();
    const auto facade = m_api;
    Json body = Json::object();
    body["chapter"] = chapter;
    body["locale"] = toStd(m_strings.locale());
    const Json reply = co_await facade->post(QStringLiteral("match/start"), std::move(body));
    if (!holds(flow)) {
        co_return;
    }
    // Set only once the story match exists, so a dropped or failed start leaves the flag alone.
    m_tutorial = tutorial;
    m_match.presentation.snapshot.reset();
    accept(reply, true);
    show(Screen::Battle);
    startPoll();
}

void GameController::select(int index)
{
    // The selection is frozen while the state is being refetched, once a card is chosen, while a
    // round's reveal is held and after the end.
    if (m_stale || selected() || m_match.presentation.lastRound || finished()) {
        return;
    }
    // Out-of-range input lands on the nearest card: -3 becomes 0 and 5 becomes 1.
    index = std::clamp(index, 0, 1);
    // While a choice is pending, only its card may be selected. The size is tested before at(), so
    // the clamped index always exists.
    if (const auto pending = m_api->pendingChoiceCardId()) {
        const Json cards = hand();
        if (cards.size() != 2 || fields::text(cards.at(std::size_t(index)), "id") != *pending) {
            return;
        }
    }
    m_match.selectedIndex = index;
    changed();
}

QCoro::Task<> GameController::choose()
{
    const auto self = shared_from_this();
    const Json cards = hand();
    // The same locks as in select(), plus a duel that needs a retry first; refused calls end
    // silently, without an error.
    if (m_stale || duelNeedsRetry() || cards.size() != 2 || selected()
        || m_match.presentation.lastRound || finished()) {
        co_return;
    }
    const auto card =
        fields::text(cards.at(std::size_t(std::clamp(m_match.selectedIndex, 0, 1))), "id");
    if (!card) {
        co_return;
    }
    // A pending choice can be sent again only with the same card.
    if (const auto pending = m_api->pendingChoiceCardId(); pending && *pending != *card) {
        co_return;
    }
    // Copied out before the action runs, so the request names the round the player saw even if a
    // newer snapshot arrives meanwhile.
    const Json &state = *m_match.presentation.snapshot;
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
    const FlowGuard flow = guard();
    const auto facade = m_api;
    Json body = Json::object();
    body["match_id"] = matchId;
    body["round"] = round;
    body["card_id"] = toStd(cardId);
    Json reply;
    // The exception is kept for later because co_await is not allowed inside a catch block. It
    // also lets the guard check come first, so a failure for a former account is dropped.
    std::exception_ptr failure;
    try {
        reply = co_await facade->post(QStringLiteral("match/choice"), std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!holds(flow)) {
        co_return;
    }
    if (failure) {
        const auto code = api::ApiError::codeOf(failure).value_or(QString());
        // These codes say the held round may be out of step with the service, so they lead to a
        // refetch. Any other failure is rethrown to run() for the banner.
        static const QStringList refetched{
            QStringLiteral("STALE_ROUND"), QStringLiteral("CHOICE_LOCKED"),
            QStringLiteral("ALREADY_SELECTED"), QStringLiteral("OFFLINE")};
        if (!refetched.contains(code)) {
            std::rethrow_exception(failure);
        }
        // The duel goes on from the service's view of the round; no error is shown.
        m_stale = true;
        // Besides m_stale, which blocks select() and choose(), the held reveal is dropped, since
        // the fetched state decides what is shown next.
        m_match.presentation.lastRound.reset();
        changed();
        const Json state = co_await fetchState(matchId);
        if (!holds(flow)) {
            co_return;
        }
        // After OFFLINE the choice may or may not have arrived, so the state is taken in as a
        // reconnect; the three refusals use a normal intake.
        accept(state, code == QLatin1String("OFFLINE"));
        m_stale = false;
        co_return;
    }
    const Json *replySelf = member(reply, "self");
    // The choice is recorded only if the reply confirms it for the same match, epoch, round and
    // account. If round 3 was sent and the reply is already at round 4, nothing is recorded, but
    // the reply still goes to accept().
    if (replySelf && fields::value(reply, "match_id") == matchId
        && fields::value(reply, "epoch") == epoch && fields::value(reply, "round") == round
        && fields::value(*replySelf, "selected") == Json(true)
        && fields::text(*replySelf, "account_id") == flow.account) {
        // Set before accept(), so listeners notified there already see the accepted card.
        m_match.acceptedChoice = AcceptedChoice{cardId, epoch, matchId, round};
    }
    accept(reply, false);
}

void GameController::finishReveal()
{
    // The reveal ends before listeners are told. If the result is not stored yet, resultViewed()
    // returns at once and a later accept() starts the report through reportWhenDue().
    m_match.endReveal();
    changed();
    if (finished()) {
        detached::start(resultViewed(), "result report");
    }
}

QCoro::Task<> GameController::resultViewed()
{
    const auto self = shared_from_this();
    const auto matchId = m_match.storedResult();
    // This test and the assignment after it have no await between them, so of two overlapping
    // calls for one match only the first goes on.
    if (!matchId || m_match.viewedResult == matchId) {
        co_return;
    }
    m_match.viewedResult = matchId;
    // Reported in an earlier run already: shown as viewed, not sent again.
    if (m_settings.reportedResult() == matchId) {
        co_return;
    }
    // Written before the telemetry and the profile request, so a failure there does not make a
    // later run report the match again.
    m_settings.setReportedResult(*matchId);
    if (m_tutorial) {
        m_settings.setTutorialComplete();
    }
    // The reference is used only up to the telemetry call; after the await below the snapshot may
    // have been reset or replaced.
    const Json &state = *m_match.presentation.snapshot;
    const Json result = fields::value(state, "result");
    Json properties = Json::object();
    properties["outcome"] = fields::value(result, "outcome");
    properties["reason"] = fields::value(result, "reason");
    telemetry(QStringLiteral("result_viewed"), std::move(properties), *matchId);
    const FlowGuard flow = guard();
    const auto facade = m_api;
    // This can run outside run(), so a failed request is captured as a value. It only sets the
    // banner; the result stays viewed and reported.
    Captured<Json> profile = co_await captured(facade->get(QStringLiteral("profile")));
    if (!holds(flow)) {
        co_return;
    }
    if (profile.failure) {
        m_error = QStringLiteral("OFFLINE");
    } else {
        setProfile(std::move(*profile.value));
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
    const FlowGuard flow = guard();
    if (!flow.account) {
        throw ApiError(QStringLiteral("UNAUTHORIZED"));
    }
    const auto facade = m_api;
    Json body = Json::object();
    body["chapter"] = chapter;
    body["decision_id"] = toStd(decisionId);
    body["option_id"] = toStd(optionId);
    const Json reply = co_await facade->post(QStringLiteral("campaign/decision"), std::move(body));
    if (!holds(flow)) {
        co_return;
    }
    // The whole reply is checked before the profile is touched: it must echo the decision and
    // carry a text option, a text flag and a value. The at() and get() calls below rely on this.
    if (fields::text(reply, "decision_id") != decisionId || !fields::text(reply, "option_id")
        || !fields::text(reply, "flag") || !member(reply, "value")) {
        throw ApiError(QStringLiteral("INVALID_RESPONSE"));
    }
    // Edits a copy and hands it over once complete, so the held profile is never half updated.
    Json profile = m_profile.is_object() ? m_profile : Json::object();
    profile["account_id"] = toStd(*flow.account);
    // A missing or malformed table is replaced by an empty object so that the keyed write works;
    // existing choices are kept.
    if (!profile["campaign_choices"].is_object()) {
        profile["campaign_choices"] = Json::object();
    }
    // The option stored is the one the service answered with, not the one sent.
    profile["campaign_choices"][toStd(decisionId)] = reply.at("option_id");
    if (!profile["flags"].is_object()) {
        profile["flags"] = Json::object();
    }
    // The reply names the flag, and its value is stored with whatever type it has.
    profile["flags"][reply.at("flag").get<std::string>()] = reply.at("value");
    setProfile(std::move(profile));
}

QCoro::Task<> GameController::saveNickname(QString text)
{
    const auto self = shared_from_this();
    // Checked before run(), so an ineligible player gets neither a request nor an error.
    if (!nicknameEligible()) {
        co_return;
    }
    Action action = [self, text] { return self->nicknameBody(text); };
    co_await run(std::move(action));
}

QCoro::Task<> GameController::nicknameBody(QString text)
{
    const auto self = shared_from_this();
    const FlowGuard flow = guard();
    const auto facade = m_api;
    Json body = Json::object();
    // Only outer spaces go: " Ann Lee " is sent as "Ann Lee".
    body["nickname"] = toStd(text.trimmed());
    co_await facade->post(QStringLiteral("profile/nickname"), std::move(body));
    if (!holds(flow)) {
        co_return;
    }
    // The post's reply is ignored and the profile read again, so the name shown is the one the
    // service holds. If this read fails, the error reaches run() although the post had succeeded.
    Json profile = co_await facade->get(QStringLiteral("profile"));
    if (!holds(flow)) {
        co_return;
    }
    setProfile(std::move(profile));
}
