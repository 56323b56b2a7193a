/*
 * Plays bot matches through the room controller and checks that it stays in step with the service
 * when the stream is cut, the connection is taken over or a reply is lost. Every test first signs
 * in and opens a room that has reached "playing", then disturbs it through the service's control
 * addresses and polls the controller until it settles. Moves are posted through the client
 * directly, and the snapshot in each reply is handed to the game session, so the next move starts
 * from current state. The controller, the client and the service are built anew for each test and
 * taken down in that order.
 */
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/game.h"
#include "service-client/vault.h"

#include "platform/memory_secure_store.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/keld_service_process.h"
#include "tests/client/e2e_control.h"

#include <QTest>

using namespace keld_client;
using namespace std::chrono_literals;

using e2e::codeOf;
using e2e::control;
using vorn_test::eventually;

namespace {

// Gives an empty string when there is no snapshot yet, the key is missing or its value is not a
// string. Polling conditions can therefore call it before the first state has arrived.
QString stateText(const KeldGameController &game, const char *key)
{
    const auto &snapshot = game.session()->snapshot();
    if (!snapshot) {
        return {};
    }
    const Json state = snapshot->state();
    const auto value = state.find(key);
    return value != state.end() && value->is_string() ? toQString(value->get<std::string>())
                                                      : QString();
}

} // namespace

// The room controller against the real keld-service: HTTP and the realtime stream.
class TestE2eRoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // The limit is longer than for the other tests because this one plays until the match ends.
    void wholeBotMatch() { CO_RUN(doWholeBotMatch(), 60s); }
    void streamCutMidMatchRecovers() { CO_RUN(doStreamCutMidMatchRecovers(), 30s); }
    void connectionReplacedWaitsForReclaim() { CO_RUN(doConnectionReplacedWaitsForReclaim(), 30s); }
    void commandResentAfterLostReplyAppliesOnce()
    {
        CO_RUN(doCommandResentAfterLostReplyAppliesOnce(), 30s);
    }

private:
    QCoro::Task<> doWholeBotMatch();
    QCoro::Task<> doStreamCutMidMatchRecovers();
    QCoro::Task<> doConnectionReplacedWaitsForReclaim();
    QCoro::Task<> doCommandResentAfterLostReplyAppliesOnce();

    // Starts the controller as a new guest and opens a bot room.
    QCoro::Task<> startInBotRoom();
    // Plays the first card of the hand for the current round; returns false when not playing.
    QCoro::Task<bool> playOneRound(int &commandNumber);

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    std::shared_ptr<KeldHttpTransport> m_control;
    std::unique_ptr<platform::MemorySecureStore> m_store;
    std::shared_ptr<KeldClient> m_client;
    std::shared_ptr<KeldGameController> m_game;
};

void TestE2eRoom::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eRoom::init()
{
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    QVERIFY2(m_service->start(), m_service->standardError().constData());
    m_control = std::make_shared<KeldHttpTransport>(std::make_unique<NetworkHttpClient>());
    m_store = std::make_unique<platform::MemorySecureStore>();
    KeldTiming timing;
    // Short delays, so that reconnecting and retrying fit well within the waits and the 30 second
    // limits of the tests.
    timing.backoffBase = 20ms;
    timing.recoveryInterval = 500ms;
    m_client =
        KeldClient::create(m_service->apiBase(), std::make_unique<NetworkHttpClient>(), timing);
    m_game = std::make_shared<KeldGameController>(m_client);
}

void TestE2eRoom::cleanup()
{
    // The game is disposed before the client it was built on is closed. The checks for null cover
    // a test whose init stopped early.
    if (m_game) {
        m_game->dispose();
    }
    if (m_client) {
        m_client->close();
    }
    // Cancelled steps end from queued calls on the event loop; let them run so their frames (and
    // the objects they hold) are freed before the next test or the end of the program.
    const std::weak_ptr<KeldGameController> game = m_game;
    // Weak pointers tell when the last owner is gone without being owners themselves. The service
    // stays up until both have expired, and the store is replaced only by the next init, so the
    // plain pointer held by the vault callbacks remains valid while queued steps finish.
    const std::weak_ptr<KeldClient> client = m_client;
    m_game.reset();
    m_client.reset();
    QVERIFY(QTest::qWaitFor([&] { return game.expired() && client.expired(); }, 5000));
    if (m_control) {
        m_control->close();
        m_control.reset();
    }
    m_service.reset();
}

QCoro::Task<> TestE2eRoom::startInBotRoom()
{
    auto *store = m_store.get();
    auto vault = std::make_shared<RecordCredentialVault>(
        [store](QString slot) { return store->read(slot); },
        [store](QString slot, QString text) { return store->write(slot, text); });
    co_await m_game->start(true, vault);
    CO_VERIFY(m_client->account().has_value());
    CO_COMPARE(m_game->status(), KeldGameStatus::Idle);
    co_await m_game->create(QStringLiteral("bot"));
    // The result of the wait is not checked here. If it times out, the comparison that follows
    // fails and shows the status the controller was stuck in.
    co_await eventually([this] { return m_game->status() == KeldGameStatus::Online; });
    CO_COMPARE(m_game->status(), KeldGameStatus::Online);
    CO_COMPARE(m_game->mode(), QStringLiteral("bot"));
    co_await m_game->ready();
    co_await eventually(
        [this] { return stateText(*m_game, "status") == QLatin1String("playing"); });
    CO_COMPARE(stateText(*m_game, "status"), QStringLiteral("playing"));
}

// Takes the state from the session, posts one "choose" command and feeds the reply back into the
// session. The counter is raised before use and shared by the caller across rounds, so the ids run
// cmd-1, cmd-2 and so on without repeating within a test.
QCoro::Task<bool> TestE2eRoom::playOneRound(int &commandNumber)
{
    // A copy, not a reference: the stream may replace the session's snapshot while the command is
    // awaited, and the command has to be built from one consistent state.
    const auto snapshot = m_game->session()->snapshot();
    if (!snapshot) {
        co_return false;
    }
    const Json state = snapshot->state();
    if (state.value("status", "") != "playing") {
        co_return false;
    }
    const Json &hand = state.at("self").at("hand");
    if (hand.empty()) {
        co_return false;
    }
    Json action = Json::object();
    action["type"] = "choose";
    action["round"] = state.at("round");
    action["card_id"] = hand[0].at("id");
    // The command names the epoch and revision it was decided on, along with the round, which ties
    // the move to exactly this state.
    const KeldCommand command(QStringLiteral("cmd-%1").arg(++commandNumber), snapshot->epoch(),
                              snapshot->revision(), action);
    auto posting = m_client->command(snapshot->sessionId(), command.toJson());
    std::optional<Json> reply = co_await std::move(posting);
    // Accepting the reply at once means the next call sees the new state without waiting for the
    // stream to deliver it.
    m_game->session()->accept(KeldSnapshot::fromJson(std::move(*reply)));
    co_return true;
}

QCoro::Task<> TestE2eRoom::doWholeBotMatch()
{
    co_await startInBotRoom();
    // A failed check inside startInBotRoom ends only that coroutine, not this one. Without this
    // line the test would go on without a usable room.
    CO_VERIFY(!QTest::currentTestFailed());
    int commands = 0;
    int rounds = 0;
    // The cap stops a match that does not end. At 200 rounds the loop stops before posting another
    // move, and the comparison with "finished" below then reports the problem.
    while (rounds < 200 && co_await playOneRound(commands)) {
        ++rounds;
    }
    CO_VERIFY(rounds > 0);
    CO_COMPARE(stateText(*m_game, "status"), QStringLiteral("finished"));
    // The result is saved by the service; the stream shows saving, then the settled room.
    CO_VERIFY(co_await eventually([this] {
        const auto &snapshot = m_game->session()->snapshot();
        return snapshot && snapshot->state().value("saved", false)
               && m_game->status() == KeldGameStatus::Online;
    }));
    CO_VERIFY(!m_game->lastError());
    co_await m_game->leave();
    CO_COMPARE(m_game->status(), KeldGameStatus::Idle);
    CO_VERIFY(!m_game->session()->sessionId());
}

QCoro::Task<> TestE2eRoom::doStreamCutMidMatchRecovers()
{
    co_await startInBotRoom();
    CO_VERIFY(!QTest::currentTestFailed());
    int commands = 0;
    CO_VERIFY(co_await playOneRound(commands));
    // Kept as text so it can be compared after the session has moved on to other snapshots.
    const QString revision = m_game->session()->snapshot()->revision().toString();

    co_await control(m_control, m_service->controlUrl(QStringLiteral("close-stream")),
                     Json::object());
    // The drop has to be seen first. Waiting for Online alone could succeed at once on the old
    // status, before the controller had noticed the cut.
    CO_VERIFY(co_await eventually([this] { return m_game->status() != KeldGameStatus::Online; }));
    CO_VERIFY(co_await eventually([this] { return m_game->status() == KeldGameStatus::Online; }));
    // No move was made during the cut, so the recovered room must be at the same revision. The
    // round played next then shows that the room still accepts moves and advances.
    CO_COMPARE(m_game->session()->snapshot()->revision().toString(), revision);
    CO_VERIFY(co_await playOneRound(commands));
    CO_VERIFY(m_game->session()->snapshot()->revision().toString() != revision);
}

QCoro::Task<> TestE2eRoom::doConnectionReplacedWaitsForReclaim()
{
    co_await startInBotRoom();
    CO_VERIFY(!QTest::currentTestFailed());
    Json body = Json::object();
    // The stream is closed with a reason this time, whereas the previous test sends an empty body.
    // The reason decides between reconnecting alone and waiting for the player.
    body["error"] = "connection_replaced";
    co_await control(m_control, m_service->controlUrl(QStringLiteral("close-stream")), body);
    CO_VERIFY(co_await eventually([this] { return m_game->connectionReplaced(); }));
    CO_COMPARE(m_game->status(), KeldGameStatus::Offline);
    CO_COMPARE(codeOf(m_game->lastError()), QStringLiteral("connection_replaced"));
    // Ten times the 20 ms backoff base set in init, which gives a quick automatic reconnect time
    // to show up. The status must still be Offline afterwards.
    co_await sleepFor(200ms);
    CO_COMPARE(m_game->status(), KeldGameStatus::Offline);

    // An explicit connect is the reclaim: it brings the room back online and clears the replaced
    // flag.
    co_await m_game->connect();
    CO_VERIFY(co_await eventually([this] { return m_game->status() == KeldGameStatus::Online; }));
    CO_VERIFY(!m_game->connectionReplaced());
}

QCoro::Task<> TestE2eRoom::doCommandResentAfterLostReplyAppliesOnce()
{
    co_await startInBotRoom();
    CO_VERIFY(!QTest::currentTestFailed());
    // Copied out of the session, since reconnecting later replaces the snapshot held there.
    const KeldSnapshot before = *m_game->session()->snapshot();
    const Json state = before.state();
    const std::int64_t round = state.at("round").get<std::int64_t>();

    // A move kept in the journal, as a device that stopped before the reply would have left it.
    Json entry = Json::object();
    // Session, epoch and revision come from the current snapshot and the card from the current
    // hand, so the entry describes a move the service can still accept.
    entry["session_id"] = toStd(before.sessionId());
    entry["id"] = "journalled-move";
    entry["epoch"] = toStd(before.epoch());
    entry["revision"] = before.revision().toStdString();
    entry["action"] = Json{
        {"type", "choose"}, {"round", round}, {"card_id", state.at("self").at("hand")[0].at("id")}};
    const QString key =
        QStringLiteral("account:%1:session_command").arg(m_client->account()->accountId());
    co_await m_client->journal()->writeEntry(key, entry);

    // The service applies the move, but its reply is lost.
    Json rule = Json::object();
    // Limited to the commands path of this room, so reconnecting and reading the room are not hit
    // by the fault.
    rule["path"] = toStd(roomPath(before.sessionId(), QStringLiteral("/commands")));
    rule["kind"] = "commit_then_fail";
    rule["status"] = 503;
    rule["code"] = "unavailable";
    co_await control(m_control, m_service->controlUrl(QStringLiteral("faults")), rule);

    // Reconnecting resends it; the lost reply leaves it journalled for the retry, which sends it
    // once more and finds it applied.
    const auto failure = co_await vorn_test::failureOf(m_game->connect());
    CO_COMPARE(codeOf(failure), QStringLiteral("unavailable"));
    // Both conditions are needed: the room may be online while the command still awaits its retry.
    CO_VERIFY(co_await eventually([this] {
        return m_game->status() == KeldGameStatus::Online && !m_game->pendingCommand();
    }));
    // The entry must be gone from the journal as well, otherwise the next start would send the
    // move again.
    CO_VERIFY(!(co_await m_client->journal()->readEntry(key)).has_value());
    const Json after = m_game->session()->snapshot()->state();
    // The round moved on by exactly one: a move made in round 1 must leave the room in round 2,
    // although it was sent twice.
    CO_COMPARE(after.at("round").get<std::int64_t>(), round + 1);
}

QTEST_GUILESS_MAIN(TestE2eRoom)
#include "tst_e2e_room.moc"
