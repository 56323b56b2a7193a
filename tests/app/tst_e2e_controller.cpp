#include "app/core/api.h"
#include "app/core/controller.h"

#include "platform/memory_secure_store.h"
#include "service-client/async.h"
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/game.h"
#include "service-client/transport.h"
#include "tests/app/e2e_controller_fixture.h"
#include "tests/app/read_only_preferences.h"
#include "tests/support/coro_test.h"
#include "tests/support/json_compare.h"
#include "tests/support/eventually.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace keld_client;
using namespace std::chrono_literals;

namespace {

using vorn_test::obj;

QString text(const Json &value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : QString();
}

Json held(const GameController &controller, const char *key)
{
    const auto &snapshot = controller.presentation().snapshot;
    return snapshot ? snapshot->value(key, Json()) : Json();
}

// The held match's state finished with a win in round 99, stored or not. It is built ahead of the
// service's own states (a higher cursor), so the room's updates do not interfere.
Json finishedAhead(const GameController &controller, bool saved)
{
    Json state = *controller.presentation().snapshot;
    const std::int64_t cursor = integerValue(state.value("cursor", Json(0))).value_or(0);
    state["cursor"] = cursor + 1000;
    state["status"] = "finished";
    state["saved"] = saved;
    state["last_round"] = vorn_test::obj("round", 99);
    state["result"] = vorn_test::obj("outcome", "win", "reason", "score");
    return state;
}

using Player = vorn_test::E2ePlayer;

} // namespace

// The game controller against the real keld-service: whole matches, the restore after a
// restart, and the recoveries around a lost room and a late result.
class TestE2eController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void botMatchPlayedToItsSavedResult() { CO_RUN(doBotMatch(), 60s); }
    void restartRestoresAnUnfinishedMatch() { CO_RUN(doRestoreMatch(), 30s); }
    void restartRestoresAHeldQueueTicket() { CO_RUN(doRestoreTicket(), 30s); }
    void restartRestoresAnOpenOwnRoom_data();
    void restartRestoresAnOpenOwnRoom() { CO_RUN(doRestoreOwnRoom(), 30s); }
    void leavingTheQueueGoesHome() { CO_RUN(doLeaveQueue(), 30s); }
    void refusedChoiceRefetchesTheRound_data();
    void refusedChoiceRefetchesTheRound() { CO_RUN(doRefusedChoice(), 30s); }
    void secondMatchReopensTheActiveOne() { CO_RUN(doMatchActive(), 30s); }
    void resumeAskedDuringRunReturnsToTheDuel() { CO_RUN(doDeferredResume(), 30s); }
    void duelAfterTutorialIsNoTutorial() { CO_RUN(doDuelAfterTutorial(), 60s); }
    void lateSaveStillReportsTheResultOnce() { CO_RUN(doLateSave(), 30s); }
    void lostRoomEndsTheMatchOnce() { CO_RUN(doLostRoom(), 30s); }
    void brokenNarrativeShowsAfterConnecting() { CO_RUN(doBrokenNarrative(), 30s); }
    void readOnlyPreferencesLeaveTheFlowsWorking() { CO_RUN(doReadOnlyPreferences(), 30s); }
    void mistypedInvitationCodeIsRefusedAtOnce() { CO_RUN(doMistypedCode(), 30s); }
    void savedResultTakenAsReconnectIsReportedOnce() { CO_RUN(doSavedOnReconnect(), 30s); }

private:
    QCoro::Task<> doBotMatch();
    QCoro::Task<> doRestoreMatch();
    QCoro::Task<> doRestoreTicket();
    QCoro::Task<> doRestoreOwnRoom();
    QCoro::Task<> doLeaveQueue();
    QCoro::Task<> doRefusedChoice();
    QCoro::Task<> doMatchActive();
    QCoro::Task<> doDeferredResume();
    QCoro::Task<> doDuelAfterTutorial();
    QCoro::Task<> doLateSave();
    QCoro::Task<> doLostRoom();
    QCoro::Task<> doBrokenNarrative();
    QCoro::Task<> doReadOnlyPreferences();
    QCoro::Task<> doMistypedCode();
    QCoro::Task<> doSavedOnReconnect();

    // Disposes the player's controller, as closing the game does.
    void stop(Player &player);
    // Plays the held match to its saved, reported result.
    QCoro::Task<> playOut(Player &player);

    vorn_test::E2eControllerFixture m_game;
};

void TestE2eController::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eController::init()
{
    m_game.setUp();
}

void TestE2eController::cleanup()
{
    m_game.tearDown();
}

void TestE2eController::stop(Player &player)
{
    player.controller->dispose();
}

QCoro::Task<> TestE2eController::playOut(Player &player)
{
    const auto controller = player.controller;
    const QString matchId = text(held(*controller, "match_id"));
    CO_VERIFY(!matchId.isEmpty());
    for (int step = 0; step < 200 && !controller->finished(); ++step) {
        if (controller->presentation().lastRound) {
            // The duel screen's reveal animation ends.
            controller->finishReveal();
            continue;
        }
        CO_EVENTUALLY(
            controller->presentation().lastRound || controller->finished()
            || (!controller->busy() && !controller->selected() && controller->hand().size() == 2));
        if (controller->presentation().lastRound || controller->finished()) {
            continue;
        }
        controller->select(step % 2);
        co_await controller->choose();
        CO_COMPARE(controller->error().value_or(QString()), QString());
    }
    CO_VERIFY(controller->finished());
    CO_COMPARE(text(held(*controller, "match_id")), matchId);
    // The result is reported once it is stored, whichever comes first: the end of the last
    // reveal or the save.
    CO_EVENTUALLY([&] {
        if (controller->presentation().lastRound) {
            controller->finishReveal();
        }
        return controller->viewedResult() == matchId;
    }());
    CO_COMPARE_JSON(held(*controller, "saved"), Json(true));
}

QCoro::Task<> TestE2eController::doBotMatch()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    CO_VERIFY(controller->ready());
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("home"));
    CO_VERIFY(!controller->decks().empty());

    // A new guest has analytics off; turning it on reaches the service.
    CO_VERIFY(!controller->analytics());
    co_await controller->setting(QStringLiteral("analytics"), true);
    CO_VERIFY(controller->analytics());
    CO_VERIFY(!controller->analyticsPending());
    CO_VERIFY(!player.preferences->contains(QStringLiteral("analytics_pending:") + player.account));

    co_await controller->quickBot();
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("battle"));
    CO_COMPARE(controller->hand().size(), std::size_t(2));
    CO_VERIFY(!controller->tutorial());
    const QString matchId = text(held(*controller, "match_id"));
    const int actions = co_await m_game.requestCount(QStringLiteral("POST actions"));

    co_await playOut(player);
    if (QTest::currentTestFailed()) {
        co_return;
    }
    CO_COMPARE(controller->screen(), QStringLiteral("battle"));
    CO_COMPARE(controller->viewedResult().value_or(QString()), matchId);
    CO_VERIFY(!player.preferences->contains(QStringLiteral("tutorial_complete")));
    // The report's event reaches the service once, however often the screen asks again.
    int sent = actions;
    for (int polls = 0; polls < 500 && sent == actions; ++polls) {
        co_await sleepFor(10ms);
        sent = co_await m_game.requestCount(QStringLiteral("POST actions"));
    }
    CO_COMPARE(sent, actions + 1);
    controller->finishReveal();
    co_await controller->resultViewed();
    co_await controller->reconnect();
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("POST actions")), actions + 1);
    CO_COMPARE(controller->screen(), QStringLiteral("battle"));

    // A restart shows the stored result again; it was reported in the earlier run.
    stop(player);
    co_await m_game.start(player);
    CO_COMPARE(player.controller->viewedResult().value_or(QString()), matchId);
    co_await sleepFor(100ms);
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("POST actions")), actions + 1);

    // A new match may start once the result is stored.
    co_await player.controller->quickBot();
    CO_VERIFY(!player.controller->error());
    CO_VERIFY(text(held(*player.controller, "match_id")) != matchId);
}

QCoro::Task<> TestE2eController::doRestoreMatch()
{
    Player player;
    co_await m_game.signUp(player);
    co_await player.controller->quickBot();
    const Json matchId = held(*player.controller, "match_id");
    CO_VERIFY(matchId.is_string());
    stop(player);

    // The game starts again over the same stores: the unfinished match is on screen.
    co_await m_game.start(player);
    const auto controller = player.controller;
    CO_VERIFY(controller->ready());
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("battle"));
    CO_COMPARE_JSON(held(*controller, "match_id"), matchId);
    CO_VERIFY(!controller->finished());
    CO_VERIFY(!controller->stale());
    CO_VERIFY(!controller->presentation().lastRound);
    CO_COMPARE(controller->hand().size(), std::size_t(2));
    // And it can be played on; a highlight out of range picks the second card.
    controller->select(5);
    CO_COMPARE(controller->selectedIndex(), 1);
    co_await controller->choose();
    CO_VERIFY(!controller->error());
    CO_VERIFY(controller->presentation().lastRound || controller->selected());
    // While the round is revealed (or the card is held), the highlight does not move; a new
    // round starts on the first card.
    CO_COMPARE(controller->selectedIndex(), 0);
    controller->select(1);
    CO_COMPARE(controller->selectedIndex(), 0);
}

QCoro::Task<> TestE2eController::doRestoreTicket()
{
    Player player;
    co_await m_game.signUp(player);
    stop(player);
    const QString key = QStringLiteral("keld.quick:") + player.account;
    const QString ticket = randomId();
    player.preferences->setString(key, ticket);

    co_await m_game.start(player);
    const auto controller = player.controller;
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("queue"));
    CO_VERIFY(controller->waiting());
    CO_VERIFY(controller->pollRunning());
    CO_COMPARE(player.api->ticketId().value_or(QString()), ticket);

    // The poll keeps the ticket in the queue until the service pairs it (with a bot, as nobody
    // else queues); the ticket is then dropped.
    CO_EVENTUALLY(controller->screen() == QLatin1String("battle") && !controller->busy());
    CO_VERIFY(!controller->waiting());
    CO_VERIFY(!controller->error());
    CO_VERIFY(!player.preferences->contains(key));
    CO_COMPARE(controller->hand().size(), std::size_t(2));
}

void TestE2eController::restartRestoresAnOpenOwnRoom_data()
{
    QTest::addColumn<bool>("isPublic");
    QTest::newRow("friend room") << false;
    QTest::newRow("public room") << true;
}

QCoro::Task<> TestE2eController::doRestoreOwnRoom()
{
    QFETCH(bool, isPublic);
    const QString page = isPublic ? QStringLiteral("lobbies") : QStringLiteral("friend");
    Player player;
    co_await m_game.signUp(player);
    if (isPublic) {
        co_await player.controller->createPublicLobby();
    } else {
        co_await player.controller->createInvite();
    }
    CO_VERIFY(!player.controller->error());
    CO_COMPARE(player.controller->screen(), page);
    CO_VERIFY(player.controller->waiting());
    const QString code = player.controller->lobbyCode().value_or(QString());
    const std::optional<QString> lobbyId = player.controller->lobbyId();
    CO_VERIFY(!code.isEmpty());
    CO_COMPARE(lobbyId.has_value(), isPublic);
    stop(player);

    co_await m_game.start(player);
    const auto controller = player.controller;
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), page);
    CO_VERIFY(controller->waiting());
    CO_COMPARE(controller->lobbyCode().value_or(QString()), code);
    CO_VERIFY(controller->lobbyId() == lobbyId);

    // A guest joining moves the host into the duel.
    Player guest;
    co_await m_game.signUp(guest);
    if (isPublic) {
        co_await guest.controller->joinPublicLobby(*lobbyId);
    } else {
        co_await guest.controller->joinInvite(code);
    }
    CO_VERIFY(!guest.controller->error());
    CO_COMPARE(guest.controller->screen(), QStringLiteral("battle"));
    CO_EVENTUALLY(controller->screen() == QLatin1String("battle"));
    CO_VERIFY(!controller->waiting());
    CO_VERIFY(!controller->lobbyCode());
    CO_VERIFY(!controller->lobbyId());
    CO_VERIFY(!controller->error());
    CO_COMPARE_JSON(held(*controller, "match_id"), held(*guest.controller, "match_id"));
    CO_COMPARE(controller->hand().size(), std::size_t(2));
}

QCoro::Task<> TestE2eController::doLeaveQueue()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    const QString key = QStringLiteral("keld.quick:") + player.account;
    co_await controller->quick();
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("queue"));
    CO_VERIFY(controller->waiting());
    CO_VERIFY(controller->pollRunning());
    const QString ticket = player.preferences->string(key).value_or(QString());
    CO_VERIFY(!ticket.isEmpty());
    CO_COMPARE(player.api->ticketId().value_or(QString()), ticket);

    co_await controller->leaveQueue();
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("home"));
    CO_VERIFY(!controller->waiting());
    CO_VERIFY(!controller->pollRunning());
    CO_VERIFY(!player.preferences->contains(key));
    CO_VERIFY(!player.api->ticketId());
}

void TestE2eController::refusedChoiceRefetchesTheRound_data()
{
    QTest::addColumn<bool>("committed");
    QTest::newRow("applied, reply lost") << true;
    QTest::newRow("not yet applied") << false;
}

QCoro::Task<> TestE2eController::doRefusedChoice()
{
    QFETCH(bool, committed);
    Player player;
    player.exchangeTimeout = 1s;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    co_await controller->quickBot();
    const Json round = held(*controller, "round");
    const Json hand = controller->hand();
    CO_VERIFY(hand.at(0).at("id") != hand.at(1).at("id"));

    // The reply to the choice does not come back in time: the round is read again as the
    // service sees it, without an error.
    co_await m_game.control(QStringLiteral("faults"),
                            obj("path", "sessions/*", "method", "POST", "kind",
                                committed ? "hold_after_commit" : "hold_before_commit", "count",
                                1));
    co_await controller->choose();
    CO_COMPARE(controller->error().value_or(QString()), QString());
    CO_VERIFY(!controller->stale());
    CO_VERIFY(!controller->busy());
    if (committed) {
        // The round closed meanwhile; it counts as seen, nothing is revealed again.
        CO_VERIFY(held(*controller, "round") != round);
        CO_VERIFY(!controller->presentation().lastRound);
    } else {
        // The unconfirmed choice keeps its card highlighted.
        CO_COMPARE_JSON(held(*controller, "round"), round);
        CO_COMPARE(player.api->pendingChoiceCardId().value_or(QString()),
                   text(hand.at(0).at("id")));
        controller->select(1);
        CO_COMPARE(controller->selectedIndex(), 0);
    }
    co_await m_game.control(QStringLiteral("release"), Json::object());
    CO_EVENTUALLY(held(*controller, "round") != round);
    CO_VERIFY(!controller->error());
}

QCoro::Task<> TestE2eController::doMatchActive()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    co_await controller->quickBot();
    const Json matchId = held(*controller, "match_id");
    controller->go(QStringLiteral("friend"));

    // The service refuses a second room; the controller reopens the running match instead.
    co_await controller->createInvite();
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("battle"));
    CO_COMPARE_JSON(held(*controller, "match_id"), matchId);
    CO_VERIFY(!controller->waiting());
    CO_VERIFY(!controller->lobbyCode());
    CO_VERIFY(!controller->finished());
}

QCoro::Task<> TestE2eController::doDeferredResume()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    co_await controller->quickBot();
    auto open = std::make_shared<bool>(false);
    const GameController::Action held = [open]() -> QCoro::Task<> {
        while (!*open) {
            co_await sleepFor(5ms);
        }
    };

    // Asked twice while another action runs, the later one without the duel: the one replay
    // still returns to it.
    controller->go(QStringLiteral("story"));
    auto running = controller->run(held);
    co_await controller->resume(true);
    co_await controller->resume(false);
    CO_COMPARE(controller->screen(), QStringLiteral("story"));
    *open = true;
    co_await std::move(running);
    CO_EVENTUALLY(!controller->busy());
    CO_COMPARE(controller->screen(), QStringLiteral("battle"));
    CO_VERIFY(!controller->error());

    // Asked only without the duel: the page stays.
    controller->go(QStringLiteral("story"));
    *open = false;
    running = controller->run(held);
    co_await controller->resume(false);
    *open = true;
    co_await std::move(running);
    CO_EVENTUALLY(!controller->busy());
    CO_COMPARE(controller->screen(), QStringLiteral("story"));
}

QCoro::Task<> TestE2eController::doDuelAfterTutorial()
{
    Player host;
    Player guest;
    co_await m_game.signUp(host);
    co_await m_game.signUp(guest);
    Player *const players[] = {&host, &guest};
    for (Player *player : players) {
        co_await player->controller->start(1, true);
        CO_VERIFY(!player->controller->error());
        CO_VERIFY(player->controller->tutorial());
        co_await playOut(*player);
        if (QTest::currentTestFailed()) {
            co_return;
        }
        CO_VERIFY(player->preferences->boolean(QStringLiteral("tutorial_complete")) == true);
        player->preferences->remove(QStringLiteral("tutorial_complete"));
    }

    // A friend duel after a tutorial is no tutorial, for the host and the guest.
    co_await host.controller->createInvite();
    CO_VERIFY(!host.controller->error());
    CO_VERIFY(!host.controller->tutorial());
    const QString code = host.controller->lobbyCode().value_or(QString());
    co_await guest.controller->joinInvite(QStringLiteral("  ") + code.toLower()
                                          + QStringLiteral(" "));
    CO_VERIFY(!guest.controller->error());
    CO_COMPARE(guest.controller->screen(), QStringLiteral("battle"));
    CO_VERIFY(!guest.controller->tutorial());
    CO_EVENTUALLY(host.controller->screen() == QLatin1String("battle"));
    CO_VERIFY(!host.controller->tutorial());
}

QCoro::Task<> TestE2eController::doLateSave()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    co_await controller->setting(QStringLiteral("analytics"), true);
    co_await controller->start(1, true);
    CO_VERIFY(controller->tutorial());
    const int actions = co_await m_game.requestCount(QStringLiteral("POST actions"));

    // The running match ends on screen before its result is stored.
    Json finished = finishedAhead(*controller, false);
    const std::int64_t ahead = finished.at("cursor").get<std::int64_t>();
    CO_COMPARE_JSON(finished.at("self").at("account_id"), Json(toStd(player.account)));
    controller->accept(finished);
    CO_VERIFY(controller->finished());
    CO_VERIFY(controller->presentation().lastRound.has_value());
    controller->finishReveal();
    CO_VERIFY(!controller->viewedResult());

    // Stored after the reveal ended: the report runs now, once.
    Json saved = finished;
    saved["cursor"] = ahead + 1;
    saved["saved"] = true;
    controller->accept(saved);
    const QString matchId = text(finished.at("match_id"));
    CO_COMPARE(controller->viewedResult().value_or(QString()), matchId);
    CO_VERIFY(player.preferences->boolean(QStringLiteral("tutorial_complete")) == true);
    saved["cursor"] = ahead + 2;
    controller->accept(saved);
    controller->finishReveal();
    int sent = actions;
    for (int polls = 0; polls < 500 && sent == actions; ++polls) {
        co_await sleepFor(10ms);
        sent = co_await m_game.requestCount(QStringLiteral("POST actions"));
    }
    CO_COMPARE(sent, actions + 1);

    // A saved state that arrives while the last round still waits to be revealed is reported
    // when the reveal ends, not before.
    player.preferences->remove(QStringLiteral("tutorial_complete"));
    Json other = finished;
    other["match_id"] = "another-match";
    other["cursor"] = 1;
    controller->accept(other);
    CO_VERIFY(controller->presentation().lastRound.has_value());
    other["saved"] = true;
    other["cursor"] = 2;
    controller->accept(other);
    CO_COMPARE(controller->viewedResult().value_or(QString()), matchId);
    controller->finishReveal();
    CO_COMPARE(controller->viewedResult().value_or(QString()), QStringLiteral("another-match"));
    CO_VERIFY(player.preferences->boolean(QStringLiteral("tutorial_complete")) == true);

    // The window is minimised after the last reveal and the save arrives meanwhile (taken as a
    // reconnect, since the app is in the background): still reported.
    Json third = finished;
    third["match_id"] = "third-match";
    third["cursor"] = 1;
    controller->accept(third);
    controller->finishReveal();
    controller->background();
    third["saved"] = true;
    third["cursor"] = 2;
    controller->accept(third, true);
    CO_COMPARE(controller->viewedResult().value_or(QString()), QStringLiteral("third-match"));

    // Minimised during the last reveal of a stored result: the reveal is dropped, the report is
    // not.
    co_await controller->resume(false);
    Json fourth = third;
    fourth["match_id"] = "fourth-match";
    fourth["cursor"] = 1;
    controller->accept(fourth);
    CO_VERIFY(controller->presentation().lastRound.has_value());
    CO_COMPARE(controller->viewedResult().value_or(QString()), QStringLiteral("third-match"));
    controller->background();
    CO_VERIFY(!controller->presentation().lastRound);
    CO_COMPARE(controller->viewedResult().value_or(QString()), QStringLiteral("fourth-match"));
}

QCoro::Task<> TestE2eController::doLostRoom()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    co_await controller->quickBot();
    const auto game = player.api->model().game();
    CO_EVENTUALLY(game->status() == KeldGameStatus::Online);
    int notifications = 0;
    auto subscription =
        player.api->model().changed().subscribe([&notifications] { ++notifications; });

    // The service ends the room's channel for good: the match is over for this device.
    co_await m_game.control(
        QStringLiteral("close-stream"),
        obj("tags", obj("account_id", toStd(player.account)), "error", "session_lost"));
    CO_EVENTUALLY(game->status() == KeldGameStatus::Lost);
    CO_COMPARE(controller->screen(), QStringLiteral("home"));
    CO_COMPARE(controller->error().value_or(QString()), QStringLiteral("MATCH_INTERRUPTED"));
    CO_VERIFY(!controller->presentation().snapshot);
    CO_VERIFY(!controller->pollRunning());

    // The player opens another page; later updates while the room stays lost leave them there.
    controller->go(QStringLiteral("story"));
    const int seen = notifications;
    controller->telemetry(QStringLiteral("deck_selected"), obj("deck_id", "fire-earth"));
    CO_EVENTUALLY(notifications >= seen + 2);
    CO_VERIFY(game->status() == KeldGameStatus::Lost);
    CO_COMPARE(controller->screen(), QStringLiteral("story"));
    CO_COMPARE(controller->error().value_or(QString()), QString());
}

QCoro::Task<> TestE2eController::doBrokenNarrative()
{
    Player player;
    co_await m_game.signUp(player);
    stop(player);
    QTemporaryDir empty;
    CO_VERIFY(empty.isValid());

    // Connected and ready, but the installation lacks its story texts: the banner says so and
    // the game goes on without them.
    co_await m_game.start(player, empty.path());
    const auto controller = player.controller;
    CO_VERIFY(controller->ready());
    CO_VERIFY(!controller->busy());
    CO_COMPARE(controller->error().value_or(QString()), QStringLiteral("SERVICE_UNAVAILABLE"));
    CO_VERIFY(controller->narrative() == Json::object());
    co_await controller->quickBot();
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("battle"));
}

QCoro::Task<> TestE2eController::doReadOnlyPreferences()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    // The settings file turns read-only: what the flows store stays in memory for this run, and
    // no flow fails for it.
    player.preferences->readOnly = true;
    co_await controller->quick();
    CO_COMPARE(controller->error().value_or(QString()), QString());
    CO_COMPARE(controller->screen(), QStringLiteral("queue"));
    CO_VERIFY(controller->waiting());
    co_await controller->leaveQueue();
    CO_COMPARE(controller->error().value_or(QString()), QString());
    CO_COMPARE(controller->screen(), QStringLiteral("home"));

    co_await controller->reconnect();
    CO_COMPARE(controller->error().value_or(QString()), QString());
    CO_VERIFY(controller->ready());
    co_await controller->setting(QStringLiteral("music"), false);
    controller->setMusicVolume(0.7);
    controller->chooseDeck(QStringLiteral("water-dark"));
    CO_VERIFY(!controller->music());
    CO_COMPARE(controller->musicVolume(), 0.7);
    CO_COMPARE(controller->deckId(), QStringLiteral("water-dark"));
    co_await controller->quickBot();
    CO_COMPARE(controller->error().value_or(QString()), QString());
    CO_COMPARE(controller->screen(), QStringLiteral("battle"));
    CO_VERIFY(player.preferences->refused >= 5);
}

QCoro::Task<> TestE2eController::doMistypedCode()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    const auto game = player.api->model().game();
    const int joins = co_await m_game.requestCount(QStringLiteral("POST join"));
    const int actions = co_await m_game.requestCount(QStringLiteral("POST actions"));
    // Empty, too short, too long, and a letter outside the code alphabet ("B", "O").
    for (const char *code : {"", "  ", "ACD34", "ACD3479", "ACDEFB", "acd-34o"}) {
        co_await controller->joinInvite(QString::fromLatin1(code));
        CO_COMPARE(controller->error().value_or(QString()), QStringLiteral("CODE_INVALID"));
        CO_VERIFY(!controller->busy());
        CO_COMPARE(controller->screen(), QStringLiteral("home"));
        // The room controller never saw it: no back-off, no failure kept.
        CO_COMPARE(game->status(), KeldGameStatus::Idle);
        CO_VERIFY(!game->lastError());
    }
    // And the room controller itself refuses it as a format error before its admission starts.
    QString refused;
    try {
        co_await game->joinCode(QStringLiteral("ACD34"));
    } catch (const FormatError &error) {
        refused = error.message;
    }
    CO_COMPARE(refused, QStringLiteral("invalid_code"));
    CO_COMPARE(game->status(), KeldGameStatus::Idle);
    CO_VERIFY(!game->lastError());
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("POST join")), joins);
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("POST actions")), actions);
}

QCoro::Task<> TestE2eController::doSavedOnReconnect()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    co_await controller->setting(QStringLiteral("analytics"), true);
    co_await controller->start(1, true);
    CO_VERIFY(controller->tutorial());
    const int actions = co_await m_game.requestCount(QStringLiteral("POST actions"));

    // The match is still running on screen when its state comes back finished and already stored,
    // taken as a reconnect (the window restored after the save, or the refetch after a choice
    // whose reply was lost).
    Json saved = finishedAhead(*controller, true);
    const std::int64_t ahead = saved.at("cursor").get<std::int64_t>();
    CO_VERIFY(!controller->finished());
    controller->accept(saved, true);
    const QString matchId = text(saved.at("match_id"));
    CO_VERIFY(controller->finished());
    CO_VERIFY(!controller->presentation().lastRound);
    CO_COMPARE(controller->viewedResult().value_or(QString()), matchId);
    CO_VERIFY(player.preferences->boolean(QStringLiteral("tutorial_complete")) == true);
    int sent = actions;
    for (int polls = 0; polls < 500 && sent == actions; ++polls) {
        co_await sleepFor(10ms);
        sent = co_await m_game.requestCount(QStringLiteral("POST actions"));
    }
    CO_COMPARE(sent, actions + 1);

    // Once per match, whatever path brings the stored result again.
    saved["cursor"] = ahead + 1;
    controller->accept(saved, true);
    controller->accept(saved);
    controller->finishReveal();
    co_await controller->resultViewed();
    co_await sleepFor(100ms);
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("POST actions")), actions + 1);
}

QTEST_GUILESS_MAIN(TestE2eController)
#include "tst_e2e_controller.moc"
