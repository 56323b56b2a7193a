/*
 * Runs VornApi against a keld-service process started for each test, and checks the replies as
 * well as how many requests reached the service. init() starts the service and a separate control
 * transport, makeApi() adds facades that each act as a player of their own, and cleanup() closes
 * them and waits for their end before the service goes. A test connects a facade before making
 * game calls with it, and reads expected refusals through failureCode(). Faults set through
 * control() hold a request at the service, so that states which normally pass quickly can be
 * checked in a fixed order.
 */
#include "app/core/api.h"

#include "platform/memory_secure_store.h"
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/transport.h"
#include "tests/support/coro_test.h"
#include "tests/support/json_compare.h"
#include "tests/support/eventually.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"

#include <QTest>

using namespace keld_client;
using namespace std::chrono_literals;
using api::ApiError;
using api::VornApi;

using vorn_test::eventually;
using vorn_test::obj;

namespace {

// The app code a call fails with, or "" when it succeeds.
QCoro::Task<QString> failureCode(QCoro::Task<Json> call)
{
    try {
        // The task is taken by value and may already be running, so a test can start a call, do
        // other things and await its failure later.
        co_await std::move(call);
    } catch (...) {
        // Success gives an empty string, so comparing with an expected code also fails when the
        // call wrongly succeeds.
        co_return VornApi::errorCode(std::current_exception());
    }
    co_return QString();
}

} // namespace

// The facade's endpoints against the real keld-service.
class TestE2eApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void botMatchWithResentChoice() { CO_RUN(doBotMatchWithResentChoice(), 90s); }
    void quickMatchHoldsOneTicket() { CO_RUN(doQuickMatchHoldsOneTicket(), 60s); }
    void friendAndPublicLobbies() { CO_RUN(doFriendAndPublicLobbies(), 60s); }
    void accountActionsAndTelemetry() { CO_RUN(doAccountActionsAndTelemetry(), 60s); }

private:
    QCoro::Task<> doBotMatchWithResentChoice();
    QCoro::Task<> doQuickMatchHoldsOneTicket();
    QCoro::Task<> doFriendAndPublicLobbies();
    QCoro::Task<> doAccountActionsAndTelemetry();

    std::shared_ptr<VornApi> makeApi();
    QCoro::Task<Json> control(QString path, Json body);
    QCoro::Task<int> requestCount(QString key);
    QCoro::Task<QString> firstDeck(std::shared_ptr<VornApi> api);

    // A new process for each test starts its request counts afresh; doQuickMatchHoldsOneTicket()
    // depends on that when it expects exactly 0 and then 1 cancels.
    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    // Apart from the facades' own clients, so control requests still go out while a facade's
    // request is held or after it is closed.
    std::shared_ptr<KeldHttpTransport> m_control;
    // Keeps each facade from makeApi() reachable, so cleanup() can close it even if the test
    // stopped early.
    std::vector<std::shared_ptr<VornApi>> m_apis;
};

// Checked once before any test, so a missing program is reported with its reason and not as a
// failed start in init().
void TestE2eApi::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eApi::init()
{
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    // If the start fails, the service's own error output becomes the test message.
    QVERIFY2(m_service->start(), m_service->standardError().constData());
    m_control = std::make_shared<KeldHttpTransport>(std::make_unique<NetworkHttpClient>());
}

void TestE2eApi::cleanup()
{
    std::vector<std::weak_ptr<VornApi>> apis;
    // The service clients' own steps may still be ending once their facade is gone.
    std::vector<std::weak_ptr<keld_client::KeldClient>> clients;
    // The weak pointers must be gathered before m_apis is cleared, since nothing else leads to the
    // facades and their clients afterwards. Closing comes before the release because running steps
    // may hold a facade and would outlast a dropped reference.
    for (const auto &api : m_apis) {
        clients.push_back(api->keld());
        api->close();
        apis.push_back(api);
    }
    m_apis.clear();
    // Cancelled steps end from queued calls; let them finish before the next test (or, after the
    // last one, before the program ends with their frames still suspended).
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto expired = [](const auto &weak) { return weak.expired(); };
            return std::all_of(apis.begin(), apis.end(), expired)
                   && std::all_of(clients.begin(), clients.end(), expired);
        },
        10000));
    // The service is stopped last, when the facades are gone and the control transport is closed.
    m_control->close();
    m_control.reset();
    m_service.reset();
}

// Each facade gets an empty credentials store of its own, so two of them in one test connect as
// different accounts.
std::shared_ptr<VornApi> TestE2eApi::makeApi()
{
    KeldTiming timing;
    timing.exchangeTimeout = 3s; // the held command below times out quickly
    timing.backoffBase = 20ms;
    timing.recoveryInterval = 500ms;
    QUrl origin = m_service->apiBase();
    // Only the origin is wanted here, so the path that came with apiBase() is replaced.
    origin.setPath(QStringLiteral("/"));
    auto api = VornApi::create(
        origin, api::transport::makeClient(), QStringLiteral("windows"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()),
        timing);
    m_apis.push_back(api);
    return api;
}

QCoro::Task<Json> TestE2eApi::control(QString path, Json body)
{
    co_return co_await vorn_test::control(m_control, m_service->controlUrl(path), std::move(body));
}

// Counts what arrived at the service, which shows whether a refusal was made by the facade itself.
// The key is a method and a route, such as "POST sessions/{id}/commands", so commands for
// different sessions add up under one key.
QCoro::Task<int> TestE2eApi::requestCount(QString key)
{
    co_return co_await vorn_test::requestCount(
        m_control, m_service->controlUrl(QStringLiteral("counters")), std::move(key));
}

// Used after connect(). An empty catalog makes at() throw, so the test ends here and not later
// with an empty deck id.
QCoro::Task<QString> TestE2eApi::firstDeck(std::shared_ptr<VornApi> api)
{
    const Json catalog = co_await api->get(QStringLiteral("catalog"));
    co_return toQString(catalog.at("decks").at(0).at("id").get<std::string>());
}

QCoro::Task<> TestE2eApi::doBotMatchWithResentChoice()
{
    const auto api = makeApi();
    const Json connected = co_await api->connect(true);
    CO_VERIFY(connected.at("account_id").is_string());
    CO_COMPARE_JSON(connected.at("analytics_enabled"), Json(false));
    const QString deck = co_await firstDeck(api);

    Json profile = co_await api->get(QStringLiteral("profile"));
    CO_COMPARE_JSON(profile.at("account_id"), connected.at("account_id"));
    CO_COMPARE_JSON(profile.at("nickname_eligible"), Json(false));
    CO_VERIFY(profile.at("active_match_id").is_null());
    // No match has begun, so there is no state to read. The lower-case code is the service's own,
    // passed on unchanged.
    CO_COMPARE(co_await failureCode(api->get(QStringLiteral("match/state"))),
               QStringLiteral("inactive_session"));

    Json state = co_await api->post(QStringLiteral("bot/join"), obj("deck_id", toStd(deck)));
    // A copy, because state is assigned again several times below while this id is still compared.
    const Json matchId = state.at("match_id");
    CO_VERIFY(matchId.is_string());
    CO_VERIFY(QString::fromStdString(state.at("server_time").get<std::string>()).endsWith('Z'));
    profile = co_await api->get(QStringLiteral("profile"));
    CO_COMPARE_JSON(profile.at("active_match_id"), matchId);
    CO_VERIFY(profile.at("public_lobby_id").is_null());

    // A second room cannot start while this match runs, though the deck choice was still sent.
    const int deckActions = co_await requestCount(QStringLiteral("POST actions"));
    CO_COMPARE(
        co_await failureCode(api->post(QStringLiteral("bot/join"), obj("deck_id", toStd(deck)))),
        QStringLiteral("MATCH_ACTIVE"));
    CO_COMPARE(co_await requestCount(QStringLiteral("POST actions")), deckActions + 1);

    // The first choice is held by the service until the client gives up: it stays unconfirmed,
    // another card is refused, and the same choice sent again (same command id) is applied once,
    // however the held first copy ends.
    const Json &hand = state.at("self").at("hand");
    // The round and the card ids are copied out because hand refers into state, and the resent
    // choice assigns a new value to state.
    const Json round = state.at("round");
    const Json card = hand.at(0).at("id");
    const Json other = hand.at(1).at("id");
    const QString commands = QStringLiteral("POST sessions/{id}/commands");
    // Taken before the fault is set, as the base for the count of commands further down.
    const int commandsBefore = co_await requestCount(commands);
    // A count of 1 holds just the next command, so the resend goes through while the first copy is
    // still held.
    co_await control(QStringLiteral("faults"), obj("path", "sessions/*", "method", "POST", "kind",
                                                   "hold_before_commit", "count", 1));
    const Json choice = obj("match_id", matchId, "round", round, "card_id", card);
    // The held request outlasts the 3 s exchange timeout set in makeApi(), and the facade reports
    // that as OFFLINE.
    CO_COMPARE(co_await failureCode(api->post(QStringLiteral("match/choice"), choice)),
               QStringLiteral("OFFLINE"));
    CO_COMPARE(api->pendingChoiceCardId().value_or(QString()), toQString(card.get<std::string>()));
    CO_COMPARE(
        co_await failureCode(api->post(QStringLiteral("match/choice"),
                                       obj("match_id", matchId, "round", round, "card_id", other))),
        QStringLiteral("PENDING_COMMAND"));
    // The card is the pending one but the match is not, so the refusal is about the match.
    CO_COMPARE(co_await failureCode(
                   api->post(QStringLiteral("match/choice"),
                             obj("match_id", "another-match", "round", round, "card_id", card))),
               QStringLiteral("MATCH_INTERRUPTED"));
    state = co_await api->post(QStringLiteral("match/choice"), choice);
    CO_VERIFY(!api->pendingChoiceCardId());
    // The last round must be the one chosen for, with the chosen card, so the resend was not
    // counted for a later round.
    CO_COMPARE_JSON(state.at("last_round").at("round"), round);
    CO_COMPARE_JSON(state.at("last_round").at("self_card").at("id"), card);
    // Released only after the resend was applied, so the first copy ends as a late duplicate.
    co_await control(QStringLiteral("release"), Json::object());
    // The two commands are the held copy and the resend; the two refused choices in between sent
    // nothing.
    CO_COMPARE(co_await requestCount(commands), commandsBefore + 2);
    CO_COMPARE_JSON(api->current()->at("round"), state.at("round"));

    // Play the match out with the first card each round.
    for (int rounds = 0; rounds < 50 && state.at("status") == "playing"; ++rounds) {
        // The match id stays the same, while the round and the hand must come from the newest
        // state, since a played card and a past round are no longer valid.
        const Json next = obj("match_id", matchId, "round", state.at("round"), "card_id",
                              state.at("self").at("hand").at(0).at("id"));
        state = co_await api->post(QStringLiteral("match/choice"), next);
    }
    // The loop also stops after 50 rounds, and then the status is still "playing" and this check
    // fails.
    CO_COMPARE_JSON(state.at("status"), Json("finished"));
    // Finished and saved are separate steps: the flag may appear in current() after the reply to
    // the last choice, so it is polled. The new bot match at the end needs it.
    CO_VERIFY(co_await eventually([&api] {
        const auto current = api->current();
        return current && current->value("saved", false);
    }));
    state = co_await api->get(QStringLiteral("match/state"));
    CO_COMPARE_JSON(state.at("match_id"), matchId);
    CO_VERIFY(state.at("result").at("outcome").is_string());

    // A saved match frees the room for the next one.
    state = co_await api->post(QStringLiteral("bot/join"), obj("deck_id", toStd(deck)));
    // A different id shows that a new match began and the finished one was not handed back.
    CO_VERIFY(state.at("match_id") != matchId);
}

QCoro::Task<> TestE2eApi::doQuickMatchHoldsOneTicket()
{
    const auto api = makeApi();
    co_await api->connect(true);
    const QString deck = co_await firstDeck(api);

    // Nothing held: a cancel sends nothing.
    CO_COMPARE_JSON(co_await api->post(QStringLiteral("lobby/cancel")), Json::object());
    CO_COMPARE(co_await requestCount(QStringLiteral("POST match/cancel")), 0);

    // The caller picks the ticket id, so the test knows which value the facade must hold on to.
    const QString first = randomId();
    Json reply = co_await api->post(QStringLiteral("lobby/quick"),
                                    obj("deck_id", toStd(deck), "ticket_id", toStd(first)));
    CO_COMPARE_JSON(reply, obj("status", "waiting"));
    CO_COMPARE(api->ticketId().value_or(QString()), first);
    // Later polls keep the first ticket whatever the body says, and send no deck choice again.
    const int actions = co_await requestCount(QStringLiteral("POST actions"));
    reply = co_await api->post(QStringLiteral("lobby/quick"),
                               obj("deck_id", toStd(deck), "ticket_id", toStd(randomId())));
    // The second request carried another random id, and the facade ignored it.
    CO_COMPARE(api->ticketId().value_or(QString()), first);
    CO_COMPARE(co_await requestCount(QStringLiteral("POST actions")), actions);

    // Nobody else queues, so the service pairs the ticket with a bot after a few polls.
    for (int polls = 0; polls < 10 && reply.value("status", "") == "waiting"; ++polls) {
        // Without a ticket_id in the body the facade goes on with the one it holds. A paired reply
        // is no longer "waiting", which ends the loop; the limit of 10 keeps it from running on if
        // no pairing comes.
        reply = co_await api->post(QStringLiteral("lobby/quick"), obj("deck_id", toStd(deck)));
    }
    CO_VERIFY(reply.at("match_id").is_string());
    // The ticket has done its work once a match is found, and keeping it would tie a later search
    // to it.
    CO_VERIFY(!api->ticketId());

    // A second device queues and cancels: the ticket is dropped.
    const auto other = makeApi();
    co_await other->connect(true);
    reply = co_await other->post(QStringLiteral("lobby/quick"), obj("deck_id", toStd(deck)));
    CO_COMPARE_JSON(reply, obj("status", "waiting"));
    // The request named no ticket, so the facade made one up itself.
    CO_VERIFY(other->ticketId().has_value());
    CO_COMPARE_JSON(co_await other->post(QStringLiteral("lobby/cancel")), Json::object());
    CO_VERIFY(!other->ticketId());
    // The single cancel is from this facade; the first one's cancel, with no ticket held, added
    // none.
    CO_COMPARE(co_await requestCount(QStringLiteral("POST match/cancel")), 1);
}

QCoro::Task<> TestE2eApi::doFriendAndPublicLobbies()
{
    // The test needs separate players, because someone in a running match is refused another room.
    const auto host = makeApi();
    const auto guest = makeApi();
    co_await host->connect(true);
    co_await guest->connect(true);
    const QString deck = co_await firstDeck(host);

    // A friend room by code.
    Json created = co_await host->post(QStringLiteral("lobby/create"),
                                       obj("deck_id", toStd(deck), "public", false));
    const Json friendRoom = created.at("lobby_id");
    CO_VERIFY(friendRoom.is_string());
    // The room is open but has no second player, which gives a code different from that for having
    // no room at all.
    CO_COMPARE(co_await failureCode(host->get(QStringLiteral("match/state"))),
               QStringLiteral("MATCH_NOT_STARTED"));
    Json state =
        co_await guest->post(QStringLiteral("lobby/join"),
                             obj("deck_id", toStd(deck), "lobby_code", created.at("lobby_code")));
    // Joining starts the match, and the match takes over the id of the room.
    CO_COMPARE_JSON(state.at("match_id"), friendRoom);
    CO_COMPARE(co_await failureCode(
                   guest->post(QStringLiteral("lobby/create"), obj("deck_id", toStd(deck)))),
               QStringLiteral("MATCH_ACTIVE"));

    // A public room: listed for others, marked as its own for the host.
    const auto publicHost = makeApi();
    const auto visitor = makeApi();
    co_await publicHost->connect(true);
    co_await visitor->connect(true);
    created = co_await publicHost->post(QStringLiteral("lobby/create"),
                                        obj("deck_id", toStd(deck), "public", true));
    const Json publicRoom = created.at("lobby_id");
    const Json profile = co_await publicHost->get(QStringLiteral("profile"));
    CO_COMPARE_JSON(profile.at("public_lobby_id"), publicRoom);
    // Until someone joins, a public room shows under public_lobby_id only and does not count as an
    // active match.
    CO_VERIFY(profile.at("active_match_id").is_null());

    // Returns a copy, since the lists passed in are temporaries. A room that is not listed gives
    // null, and reading "own" from null throws, so a missing room fails the test.
    const auto listed = [&publicRoom](const Json &list) {
        for (const Json &room : list.at("rooms")) {
            if (room.at("lobby_id") == publicRoom) {
                return room;
            }
        }
        return Json();
    };
    CO_COMPARE_JSON(listed(co_await publicHost->get(QStringLiteral("lobby/list"))).at("own"),
                    Json(true));
    // The same room reads as not its own here, so the mark depends on who asks.
    CO_COMPARE_JSON(listed(co_await visitor->get(QStringLiteral("lobby/list"))).at("own"),
                    Json(false));
    state = co_await visitor->post(QStringLiteral("lobby/join-public"),
                                   obj("deck_id", toStd(deck), "lobby_id", publicRoom));
    CO_COMPARE_JSON(state.at("match_id"), publicRoom);
    // The guest has been in the friend room's match since joining it, so this room is refused as
    // well.
    CO_COMPARE(
        co_await failureCode(guest->post(QStringLiteral("lobby/join-public"),
                                         obj("deck_id", toStd(deck), "lobby_id", publicRoom))),
        QStringLiteral("MATCH_ACTIVE"));
}

QCoro::Task<> TestE2eApi::doAccountActionsAndTelemetry()
{
    const auto api = makeApi();
    co_await api->connect(true);

    Json reply = co_await api->post(QStringLiteral("preferences"), obj("analytics_enabled", true));
    CO_COMPARE_JSON(reply, obj("analytics_enabled", true));
    // A text in place of the boolean ends in the general code, not in one that names the field.
    CO_COMPARE(co_await failureCode(
                   api->post(QStringLiteral("preferences"), obj("analytics_enabled", "yes"))),
               QStringLiteral("SERVICE_UNAVAILABLE"));

    // Json() goes out as null, so the event belongs to no session.
    const Json event = obj("event_id", toStd(randomId()), "name", "result_viewed", "session_id",
                           Json(), "properties", Json::object());
    CO_COMPARE_JSON(co_await api->post(QStringLiteral("telemetry"), event), obj("accepted", true));

    // While a nickname action is on the wire, telemetry is refused without a request.
    co_await control(QStringLiteral("faults"),
                     obj("path", "actions", "kind", "hold_before_commit", "count", 1));
    // Read before the nickname call starts, so that its request is part of the difference checked
    // below.
    const int before = co_await requestCount(QStringLiteral("POST actions"));
    // Started but not awaited, so the test can go on while the request is held.
    auto naming =
        failureCode(api->post(QStringLiteral("profile/nickname"), obj("nickname", "Ada")));
    // Waits until the service really holds the request; without this the next checks could run
    // before it was on its way.
    co_await control(QStringLiteral("wait-held"), obj("path", "actions"));
    CO_COMPARE(api->accountActions(), 1);
    // The refusal is an ordinary reply and not an error, so a caller must look at "accepted".
    CO_COMPARE_JSON(co_await api->post(QStringLiteral("telemetry"), event), obj("accepted", false));
    // This must come before the nickname call is awaited, or that call would run into the 3 s
    // exchange timeout.
    co_await control(QStringLiteral("release"), Json::object());
    // A new account has no wins, so the service refuses the name; the code passes through.
    CO_COMPARE(co_await std::move(naming), QStringLiteral("nickname_not_eligible"));
    // The count falls back to 0 although the action failed, so a refused name does not block
    // telemetry for good.
    CO_COMPARE(api->accountActions(), 0);
    // The one added request is the nickname itself; neither the refused telemetry nor a repeat
    // added another.
    CO_COMPARE(co_await requestCount(QStringLiteral("POST actions")), before + 1);

    // A decision belongs to a won chapter; the service's own code passes through.
    const Json decision = obj("chapter", 6, "decision_id", "flow-plan", "option_id", "spillway");
    CO_COMPARE(co_await failureCode(api->post(QStringLiteral("campaign/decision"), decision)),
               QStringLiteral("chapter_not_completed"));

    // A story match and the ratings board.
    const Json story =
        co_await api->post(QStringLiteral("match/start"), obj("chapter", 1, "locale", "ru"));
    // The mode carries the chapter number: chapter 1 gives "campaign-1".
    CO_COMPARE_JSON(story.at("mode"), Json("campaign-1"));
    const Json board = co_await api->get(QStringLiteral("ratings"), obj("board", "wins"));
    CO_COMPARE_JSON(board.at("board"), Json("wins"));
    CO_VERIFY(board.at("entries").is_array());

    // After close, nothing runs.
    api->close();
    // The same call reached the service earlier and got its refusal; now it ends as CANCELLED. The
    // facade stays in m_apis, so cleanup() closes it a second time and close() has to accept that.
    CO_COMPARE(
        co_await failureCode(api->post(QStringLiteral("profile/nickname"), obj("nickname", "Ada"))),
        QStringLiteral("CANCELLED"));
}

// Gives the program an event loop without a window system, which the network calls, timers and
// queued steps need.
QTEST_GUILESS_MAIN(TestE2eApi)
#include "tst_e2e_api.moc"
