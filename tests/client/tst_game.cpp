/*
 * Tests the room controller against scripted HTTP and WebSocket servers on the local machine.
 * Fixture joins a RoomService, a client with a published account and a controller whose streams
 * are led to the fake server; a test scripts faults or pushes frames, calls the controller and
 * waits for its status. A room comes online in two steps: an HTTP read supplies the session, then
 * the first accepted stream frame makes it Online. Waits are shortened, or the back-off is fired
 * by hand, to keep production delays out of the run.
 */
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/game.h"
#include "service-client/json.h"

#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_stream_server.h"

#include <QTest>
#include <QUrlQuery>

#include <utility>

using namespace keld_client;
using namespace std::chrono_literals;
using vorn_test::eventually;
using vorn_test::failureOf;
using vorn_test::failureText;
using vorn_test::FakeHttpRequest;
using vorn_test::FakeHttpResponder;
using vorn_test::FakeHttpServer;
using vorn_test::FakeStreamServer;

namespace {

const QString accountId = QStringLiteral("ffeeddccbbaa99887766554433221100");
const QString roomId = QStringLiteral("room-1");
const QString deviceId = QStringLiteral("00112233445566778899aabbccddeeff");
const QString deviceSecret = QString(64, QLatin1Char('a'));

// Reduces a failure to one string that can be compared: the code of a KeldException, the text of
// another failure, or an empty string when there was none. Comparing with an empty string
// therefore checks that nothing failed.
QString codeOf(const std::exception_ptr &error)
{
    if (const auto keld = keldException(error)) {
        return keld->code;
    }
    return error ? failureText(error) : QString();
}

// A scripted room service: the account, an empty operations feed, the account's rooms, one room
// with its snapshot, commands applied once per id, ready, leave and room creation, plus faults
// per route ("POST sessions") answered before the route runs. The stream is a WebSocket server
// on its own port; the controller's connector is pointed at it.
struct RoomService
{
    // One scripted failure, used up by one request. With afterCommit false the route does not run
    // and nothing changes. With afterCommit true the route runs first and just its reply is
    // replaced, so the service has done the work that the client is told failed. drop closes the
    // connection instead of sending status and code.
    struct Fault
    {
        int status = 503;
        QString code = QStringLiteral("unavailable");
        bool afterCommit = false;
        bool drop = false;
    };

    FakeHttpServer http;
    FakeStreamServer stream;
    // What sessions/mine lists. snapshot() describes room-1 whatever stands here, so a test can
    // serve the room without listing it and the other way round.
    Json rooms = Json::array();
    QString epoch = QStringLiteral("e1");
    int revision = 1;
    bool savingBacklog = false;
    QSet<QString> appliedCommands;
    // Faults wait in a queue per route and are taken from the front. The key is the method, a
    // space and the path below the API prefix, for example "GET sessions/room-1"; counts and
    // holdRoutes use the same form.
    QHash<QString, QList<Fault>> faults;
    QHash<QString, int> counts;
    // Greets a new stream with a frame, which brings the controller online without a further step.
    // Tests that look at the state before the first frame turn it off.
    bool pushOnConnect = true;
    // Requests to these routes are held unanswered (in held) until the test answers them.
    QSet<QString> holdRoutes;
    QList<FakeHttpResponder> held;

    RoomService()
    {
        // Both callbacks capture this, so a RoomService has to stay at the address where it was
        // built.
        http.setHandler([this](const FakeHttpRequest &request, FakeHttpResponder responder) {
            handle(request, responder);
        });
        stream.onConnection([this](QWebSocket *socket) {
            if (pushOnConnect) {
                socket->sendTextMessage(frameText());
            }
        });
    }

    void fail(const QString &route, int status, const QString &code, int count = 1)
    {
        // Repeated calls add to the queue. With a count of 6 the next six requests fail without
        // running the route, and the seventh is answered normally.
        for (int i = 0; i < count; ++i) {
            faults[route].append(Fault{status, code, false, false});
        }
    }
    void addFault(const QString &route, Fault fault) { faults[route].append(fault); }

    void addRoom(const QString &id = roomId)
    {
        rooms.push_back(
            Json::object({{"session_id", toStd(id)}, {"mode", "duel"}, {"code", "ACDEFH"}}));
    }

    // Reads the fields at the time of the call, so a test changes epoch, revision or savingBacklog
    // first and pushes afterwards. The revision goes out as text, the number of applied commands
    // as a number.
    Json snapshot() const
    {
        Json data = Json::object();
        data["session_id"] = toStd(roomId);
        data["mode"] = "duel";
        data["code"] = "ACDEFH";
        data["epoch"] = toStd(epoch);
        data["revision"] = std::to_string(revision);
        data["state"] = Json::object({{"applied", int(appliedCommands.size())}});
        data["saving_backlog"] = savingBacklog;
        data["server_time"] = "2025-01-02T03:04:05Z";
        return data;
    }
    // The stream wraps a snapshot with generation and account_id; the HTTP replies from envelope()
    // have neither.
    QString frameText() const
    {
        Json frame = Json::object();
        frame["wire_version"] = 1;
        frame["generation"] = "g1";
        frame["account_id"] = toStd(accountId);
        frame["data"] = snapshot();
        return compactJsonText(frame);
    }
    void push() { stream.send(frameText()); }
    void pushError(const char *code)
    {
        stream.send(compactJsonText(Json::object({{"wire_version", 1}, {"error", code}})));
    }

    static QByteArray envelope(const Json &data)
    {
        return compactJsonBytes(Json::object({{"wire_version", 1}, {"data", data}}));
    }
    static QByteArray errorEnvelope(const QString &code)
    {
        return compactJsonBytes(Json::object({{"wire_version", 1}, {"error", toStd(code)}}));
    }

    // The order is fixed: count, hold, take a fault, run the route, answer. Tests that install
    // their own handler call this for the requests they do not treat themselves.
    void handle(const FakeHttpRequest &request, FakeHttpResponder responder)
    {
        // A GET of /api/keld/v1/sessions/mine becomes the route "GET sessions/mine". The prefix is
        // cut by its length, and percent escapes are decoded so that the keys can be written in
        // plain text.
        const QString path =
            QString::fromUtf8(request.path().mid(QByteArray("/api/keld/v1/").size()));
        const QString route = QString::fromLatin1(request.method) + QLatin1Char(' ')
                              + QUrl::fromPercentEncoding(path.toUtf8());
        // Counted before holding and faults, so counts tells how often the client asked and not
        // how often it succeeded.
        ++counts[route];
        // A held request never reaches its route. The test that answers it has to make the
        // matching change to the service's state itself.
        if (holdRoutes.contains(route)) {
            held.append(responder);
            return;
        }
        std::optional<Fault> fault;
        // A queue that has been used up stays in the hash as an empty list, hence the second check
        // before takeFirst().
        if (auto found = faults.find(route); found != faults.end() && !found->isEmpty()) {
            fault = found->takeFirst();
        }
        if (fault && !fault->afterCommit) {
            fault->drop ? responder.dropConnection()
                        : responder.respond(fault->status, errorEnvelope(fault->code));
            return;
        }
        // An empty body is no JSON text, so it is not handed to the parser.
        const Json body = request.body.isEmpty() ? Json::object() : parseJson(request.body);
        Json data;
        int status = 200;
        QString error;
        if (route == QLatin1String("GET account")) {
            data = Json::object({{"account_id", toStd(accountId)},
                                 {"progress", Json::object()},
                                 {"analytics_enabled", false},
                                 {"analytics_revision", "0"},
                                 {"server_time", 1700000000}});
        } else if (route == QLatin1String("GET operations")) {
            data = Json::array();
        } else if (route == QLatin1String("GET sessions/mine")) {
            data = rooms;
        } else if (route == QLatin1String("POST sessions")) {
            // The room stays listed even when an afterCommit fault hides the reply. That is how
            // the client can find it later through sessions/mine.
            addRoom();
            data = rooms.back();
        } else if (route == QStringLiteral("GET sessions/%1").arg(roomId)
                   || route == QStringLiteral("POST sessions/%1/ready").arg(roomId)) {
            data = snapshot();
        } else if (route == QStringLiteral("POST sessions/%1/commands").arg(roomId)) {
            const QString id = toQString(body.at("id").get<std::string>());
            // A known id changes neither the set nor the revision, yet the reply is the same kind
            // of snapshot, so the client cannot tell a resend from a first delivery.
            if (!appliedCommands.contains(id)) {
                appliedCommands.insert(id);
                ++revision;
            }
            data = snapshot();
        } else if (route == QStringLiteral("POST sessions/%1/leave").arg(roomId)) {
            rooms = Json::array();
            data = Json::object();
        } else {
            status = 404;
            error = QStringLiteral("not_found");
        }
        // Just the afterCommit faults get this far: the route has run and its effect stays, while
        // the client sees a failure.
        if (fault) {
            fault->drop ? responder.dropConnection()
                        : responder.respond(fault->status, errorEnvelope(fault->code));
            return;
        }
        responder.respond(status, error.isEmpty() ? envelope(data) : errorEnvelope(error));
    }
};

// Waits short enough for tests that use real timers: with a base of 5 ms the doubling back-off
// begins at 5, 10 and 20 ms. Such a wait may be over before a test reads the status, so tests that
// check the state between two attempts raise backoffBase or use ManualRetryClock.
KeldTiming fastTiming()
{
    KeldTiming timing;
    timing.backoffBase = 5ms;
    timing.recoveryInterval = 100ms;
    timing.channelReadyTimeout = 500ms;
    timing.livenessTimeout = 2s;
    timing.cleanupBound = 200ms;
    timing.settlementStep = 5ms;
    timing.settlementLimit = 300ms;
    return timing;
}

// The back-off's clock in the test's hand: it records every wait the controller starts and ends
// the running one only when the test says so.
struct ManualRetryClock
{
    // Keeps the delays of waits that were stopped or replaced too, so a test can check steps that
    // were never sat out.
    QList<std::chrono::milliseconds> waits;
    // Empty while no wait runs. There is room for one callback, so at most one wait can be
    // pending.
    std::function<void()> running;

    // Ends the running wait; false when none runs.
    bool fire()
    {
        if (!running) {
            return false;
        }
        // The callback is taken out before it runs, because it may start the next wait and so
        // write to running. Clearing running afterwards would throw that new wait away.
        const std::function<void()> timeout = std::exchange(running, {});
        timeout();
        return true;
    }
};

// Passes the controller's timer calls on to a clock that is shared with the test. The timer itself
// is handed over in a unique_ptr, so the test could not reach it any more; the shared clock stays
// in its hand.
class ManualRetryTimer final : public KeldRetryTimer
{
public:
    explicit ManualRetryTimer(std::shared_ptr<ManualRetryClock> clock)
        : m_clock(std::move(clock))
    {}
    void start(std::chrono::milliseconds delay, std::function<void()> timeout) override
    {
        // A start during a running wait drops the earlier callback but leaves both delays in the
        // list. A 500 ms wait replaced by one of 1 s is thus seen as 500, 1000.
        m_clock->waits.append(delay);
        m_clock->running = std::move(timeout);
    }
    void stop() override { m_clock->running = {}; }
    bool isActive() const override { return static_cast<bool>(m_clock->running); }

private:
    std::shared_ptr<ManualRetryClock> m_clock;
};

// A signed-in client and a controller whose channels go to the fake stream server.
struct Fixture
{
    // Declared first and so destroyed last: the controller and the client go before the servers
    // they talk to.
    RoomService service;
    std::shared_ptr<KeldClient> client;
    std::shared_ptr<KeldGameController> game;
    QList<QUrl> streamUris;
    QList<HttpHeaders> streamHeaders;
    int notifications = 0;
    QList<bool> settlingSeen;
    // Declared after game and so destroyed before it.
    KeldSignal::Subscription subscription;
    bool refuseStream = false;

    explicit Fixture(KeldTiming timing = fastTiming(),
                     std::unique_ptr<KeldRetryTimer> retryTimer = {})
    {
        client = KeldClient::create(service.http.baseUrl(), std::make_unique<NetworkHttpClient>(),
                                    timing);
        client->setCredential(KeldCredential(deviceId, deviceSecret));
        client->publishAccount(KeldAccount::fromJson(Json::object({{"account_id", toStd(accountId)},
                                                                   {"progress", Json::object()},
                                                                   {"analytics_enabled", false},
                                                                   {"analytics_revision", "0"},
                                                                   {"server_time", 1700000000}})),
                               client->identityGeneration());
        const QUrl streamBase = service.stream.streamUrl();
        // The controller gets a connector that records the address and headers it was asked for
        // and then opens a socket to the fake server. Tests can thus check the real request
        // although the connection goes elsewhere. The lambda captures this, so a Fixture must not
        // move.
        game = std::make_shared<KeldGameController>(
            client,
            [this, streamBase](QUrl uri, HttpHeaders headers) {
                streamUris.append(uri);
                streamHeaders.append(headers);
                // A port nothing listens on: the channel fails before it opens.
                QUrl target = refuseStream ? QUrl(QStringLiteral("ws://127.0.0.1:1/")) : streamBase;
                // The room and the account are named in the query, so it is carried over to the
                // replaced address.
                target.setQuery(uri.query());
                return connectSocket(target, headers);
            },
            std::move(retryTimer));
        subscription = game->signal().subscribe([this] {
            ++notifications;
            // Keeps changes and not notifications: true, true, false is stored as true, false.
            if (settlingSeen.isEmpty() || settlingSeen.back() != game->settling()) {
                settlingSeen.append(game->settling());
            }
        });
    }
    ~Fixture()
    {
        // The members are still alive here, so a notification sent during dispose() finds its
        // counters. The controller is shut down before the client that it works with.
        game->dispose();
        client->close();
    }

    // The journal key under which the controller looks for an undelivered command. It must match
    // the controller's own text, or a stored entry would go unnoticed.
    QString commandKey() const
    {
        return QStringLiteral("account:%1:session_command").arg(accountId);
    }
    // Plants a command as if an earlier run had journalled it and never seen a reply. Room and
    // epoch are taken by value, since a coroutine can be suspended after the caller's temporaries
    // are gone. The defaults match the service's first state, room-1 in epoch e1 at revision 1.
    QCoro::Task<> storeCommand(QString room = roomId, QString epoch = QStringLiteral("e1"))
    {
        Json entry = Json::object({{"session_id", toStd(room)},
                                   {"id", "cmd-1"},
                                   {"epoch", toStd(epoch)},
                                   {"revision", "1"},
                                   {"action", Json::object({{"card", "c1"}})}});
        co_await client->journal()->writeEntry(commandKey(), entry);
    }
    QCoro::Task<bool> commandStored()
    {
        const auto entry = co_await client->journal()->readEntry(commandKey());
        co_return entry.has_value();
    }
};

} // namespace

// Qt Test takes the return of a slot for the end of the test and cannot await a task. The slots
// therefore run the coroutines through CO_RUN, which has to finish them before it returns. A slot
// ending in _data fills the table for the slot of the same name.
class GameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectsAndGoesOnlineAtFirstFrame() { CO_RUN(doConnectsAndGoesOnlineAtFirstFrame()); }
    void identityChangeDropsTheRoom() { CO_RUN(doIdentityChangeDropsTheRoom()); }
    void transientFailuresBackOff() { CO_RUN(doTransientFailuresBackOff()); }
    void backOffDoublesUpToEightSeconds() { CO_RUN(doBackOffDoublesUpToEightSeconds()); }
    void roomReadFailures_data();
    void roomReadFailures() { CO_RUN(doRoomReadFailures()); }
    void roomListOutcomes_data();
    void roomListOutcomes() { CO_RUN(doRoomListOutcomes()); }
    void connectionReplacedWaitsForReclaim() { CO_RUN(doConnectionReplacedWaitsForReclaim()); }
    void replacedRoomEndsLost() { CO_RUN(doReplacedRoomEndsLost()); }
    void savingFollowsBacklog() { CO_RUN(doSavingFollowsBacklog()); }
    void admissionSettlesPendingResult() { CO_RUN(doAdmissionSettlesPendingResult()); }
    void admissionOutcomes_data();
    void admissionOutcomes() { CO_RUN(doAdmissionOutcomes()); }
    void suspendDuringAdmissionSettlesOnResume()
    {
        CO_RUN(doSuspendDuringAdmissionSettlesOnResume());
    }
    void suspendAndResume() { CO_RUN(doSuspendAndResume()); }
    void leaveRules() { CO_RUN(doLeaveRules()); }
    void pendingWorkRefusesRoomChanges() { CO_RUN(doPendingWorkRefusesRoomChanges()); }
    void commandResentAfterLostReplyAppliesOnce()
    {
        CO_RUN(doCommandResentAfterLostReplyAppliesOnce());
    }
    void commandEntries_data();
    void commandEntries() { CO_RUN(doCommandEntries()); }
    void modelFollowsLifecycle() { CO_RUN(doModelFollowsLifecycle()); }

private:
    QCoro::Task<> doConnectsAndGoesOnlineAtFirstFrame();
    QCoro::Task<> doIdentityChangeDropsTheRoom();
    QCoro::Task<> doTransientFailuresBackOff();
    QCoro::Task<> doBackOffDoublesUpToEightSeconds();
    QCoro::Task<> doRoomReadFailures();
    QCoro::Task<> doRoomListOutcomes();
    QCoro::Task<> doConnectionReplacedWaitsForReclaim();
    QCoro::Task<> doReplacedRoomEndsLost();
    QCoro::Task<> doSavingFollowsBacklog();
    QCoro::Task<> doAdmissionSettlesPendingResult();
    QCoro::Task<> doAdmissionOutcomes();
    QCoro::Task<> doSuspendDuringAdmissionSettlesOnResume();
    QCoro::Task<> doSuspendAndResume();
    QCoro::Task<> doLeaveRules();
    QCoro::Task<> doPendingWorkRefusesRoomChanges();
    QCoro::Task<> doCommandResentAfterLostReplyAppliesOnce();
    QCoro::Task<> doCommandEntries();
    QCoro::Task<> doModelFollowsLifecycle();
};

QCoro::Task<> GameTest::doConnectsAndGoesOnlineAtFirstFrame()
{
    Fixture f;
    f.service.addRoom();
    // Without a greeting the status stops at Connecting. This shows that the HTTP snapshot is
    // enough for mode and room code, but not for Online.
    f.service.pushOnConnect = false;
    co_await f.game->recoverRoom();
    CO_COMPARE(f.game->status(), KeldGameStatus::Connecting);
    CO_COMPARE(f.game->mode(), QStringLiteral("duel"));
    CO_COMPARE(f.game->roomCode(), QStringLiteral("ACDEFH"));
    CO_VERIFY(f.game->recoveryRunning());
    CO_COMPARE(f.streamUris.size(), 1);
    const QUrl uri = f.streamUris[0];
    CO_COMPARE(uri.scheme(), QStringLiteral("ws"));
    CO_COMPARE(uri.path(), QStringLiteral("/api/keld/v1/stream"));
    // The whole query is compared, and the single header below carries the credential, so the
    // secret cannot slip into the address unnoticed.
    CO_COMPARE(uri.query(), QStringLiteral("session_id=room-1&account_id=%1").arg(accountId));
    CO_COMPARE(f.streamHeaders[0].size(), 1);
    CO_COMPARE(f.streamHeaders[0][0].value, ("Keld " + deviceId + ":" + deviceSecret).toUtf8());

    f.service.push();
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    CO_VERIFY(!f.game->lastError());
}

QCoro::Task<> GameTest::doIdentityChangeDropsTheRoom()
{
    Fixture f;
    f.service.addRoom();
    co_await f.game->recoverRoom();
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    // The checks that follow run without a wait in between, so the controller has to drop the room
    // inside this call. Just the closing of the socket needs the event loop and is awaited.
    f.client->advanceIdentity();
    CO_COMPARE(f.game->status(), KeldGameStatus::Idle);
    CO_VERIFY(!f.game->session()->sessionId());
    CO_VERIFY(!f.game->session()->snapshot());
    CO_VERIFY(!f.game->recoveryRunning());
    CO_VERIFY(!f.game->retryScheduled());
    CO_COMPARE(f.game->mode(), QString());
    CO_VERIFY(co_await eventually([&] {
        return f.service.stream.socket()
               && f.service.stream.socket()->state() == QAbstractSocket::UnconnectedState;
    }));
}

QCoro::Task<> GameTest::doTransientFailuresBackOff()
{
    Fixture f;
    f.service.addRoom();
    f.service.fail(QStringLiteral("GET sessions/room-1"), 503, QStringLiteral("unavailable"), 6);
    // The call itself ends with the first failure; the later reads come from the back-off. Six
    // faults and one success make the seven reads counted below.
    const auto failure = co_await failureOf(f.game->recoverRoom());
    CO_COMPARE(codeOf(failure), QStringLiteral("unavailable"));
    CO_COMPARE(f.game->status(), KeldGameStatus::Offline);
    // Each failed attempt (the first through the connect and the room recovery both) lengthens
    // the back-off until the room is read and its first frame accepted.
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    CO_COMPARE(f.service.counts.value(QStringLiteral("GET sessions/room-1")), 7);
    CO_COMPARE(f.game->retryAttempt(), 0);
    CO_VERIFY(!f.game->lastError());

    // A channel that fails before it is ready counts twice, and the controller waits offline.
    // Each change is recorded as it is announced: the wait is short, so a status read later
    // may already belong to the next attempt.
    QList<std::pair<int, KeldGameStatus>> changes;
    // Declared after changes, so the subscription ends before the list that its callback writes
    // to.
    const auto subscription = f.game->signal().subscribe([&] {
        changes.append({f.game->retryAttempt(), f.game->status()});
    });
    f.service.pushOnConnect = false;
    // Closing the stream that was online is one failure and brings the attempt to 1. The retry
    // opens a second stream, which gets no frame.
    f.service.stream.closeConnection();
    CO_VERIFY(co_await eventually([&] { return f.game->retryAttempt() >= 1; }));
    CO_VERIFY(co_await eventually([&] { return f.service.stream.connections() >= 2; }));
    // The second stream ends before it was ready and adds two steps to the one counted before: 1 +
    // 2 gives the attempt 3 expected below.
    f.service.stream.closeConnection();
    const std::pair<int, KeldGameStatus> waiting{3, KeldGameStatus::Offline};
    CO_VERIFY(co_await eventually([&] { return changes.contains(waiting); }));
}

QCoro::Task<> GameTest::doBackOffDoublesUpToEightSeconds()
{
    // The production back-off on a clock the test holds: no wait is sat out.
    KeldTiming timing = fastTiming();
    // Base and exponent limit are taken from a default KeldTiming, so the list of expected waits
    // breaks if the production back-off changes. The other timings stay short.
    timing.backoffBase = KeldTiming().backoffBase;
    timing.backoffMaxExponent = KeldTiming().backoffMaxExponent;
    const auto clock = std::make_shared<ManualRetryClock>();
    Fixture f(timing, std::make_unique<ManualRetryTimer>(clock));
    f.service.addRoom();
    f.service.fail(QStringLiteral("GET sessions/room-1"), 503, QStringLiteral("unavailable"), 6);
    CO_VERIFY(co_await failureOf(f.game->recoverRoom()));
    CO_COMPARE(f.game->status(), KeldGameStatus::Offline);
    // Every retry that fails again waits twice as long, up to 8 s. The first failure is reported
    // by both the connect and the room recovery, so it takes two steps: its 0.5 s wait is
    // replaced by 1 s at once.
    const QList<std::chrono::milliseconds> expected{500ms,  1000ms, 2000ms, 4000ms,
                                                    8000ms, 8000ms, 8000ms};
    // The first failure has left two waits, 500 and 1000 ms, so five rounds fill the list to
    // seven. Each round uses up one fault: the first read and five retries are the six reads
    // counted after the loop.
    while (clock->waits.size() < expected.size()) {
        // Noted before fire(), as the callback may already record the next wait.
        const qsizetype before = clock->waits.size();
        CO_VERIFY(clock->fire());
        CO_VERIFY(co_await eventually([&] { return clock->waits.size() > before; }));
        CO_COMPARE(f.game->status(), KeldGameStatus::Offline);
    }
    CO_COMPARE(clock->waits, expected);
    CO_COMPARE(f.service.counts.value(QStringLiteral("GET sessions/room-1")), 6);

    // The next retry reads the room; its first frame resets the back-off.
    CO_VERIFY(clock->fire());
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    CO_COMPARE(f.game->retryAttempt(), 0);
    CO_VERIFY(!f.game->retryScheduled());

    // A channel that fails before it opens reports twice (its own failure and the failed
    // connect), so the back-off advances two steps and the later wait replaces the first; one
    // that fails once open reports once.
    clock->waits.clear();
    // Set before the close, so that the first retry already meets the port without a listener.
    f.refuseStream = true;
    f.service.stream.closeConnection();
    CO_VERIFY(co_await eventually([&] { return clock->waits.size() == 1; }));
    CO_VERIFY(clock->fire());
    // The open stream's end gave the 500 ms wait. The refused retry now adds 1000 ms and 2000 ms,
    // three steps in all, and just the last wait is still running.
    CO_VERIFY(co_await eventually([&] { return clock->waits.size() == 3; }));
    CO_COMPARE(clock->waits, (QList<std::chrono::milliseconds>{500ms, 1000ms, 2000ms}));
    CO_COMPARE(f.game->retryAttempt(), 3);
    CO_VERIFY(f.game->retryScheduled());
    CO_COMPARE(f.game->status(), KeldGameStatus::Offline);
}

void GameTest::roomReadFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    // The status travels as an int, so the enum needs no meta-type registration for the table.
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("retry");
    // Lost and a scheduled retry exclude each other in these rows. 408 and 429 are 4xx answers
    // too, but they keep the room and lead to a retry.
    QTest::newRow("404 loses the room") << 404 << "not_found" << int(KeldGameStatus::Lost) << false;
    QTest::newRow("session_ended") << 410 << "session_ended" << int(KeldGameStatus::Lost) << false;
    QTest::newRow("408 retries") << 408 << "timeout" << int(KeldGameStatus::Offline) << true;
    QTest::newRow("429 retries") << 429 << "rate_limited" << int(KeldGameStatus::Offline) << true;
    QTest::newRow("forbidden") << 403 << "forbidden" << int(KeldGameStatus::Lost) << false;
}

QCoro::Task<> GameTest::doRoomReadFailures()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(int, expected);
    QFETCH(bool, retry);
    // Long back-off: the first retry must not have run when the status is read.
    KeldTiming slow = fastTiming();
    slow.backoffBase = 5s;
    Fixture g(slow);
    g.service.addRoom();
    g.service.fail(QStringLiteral("GET sessions/room-1"), status, code);
    const auto failure = co_await failureOf(g.game->recoverRoom());
    CO_COMPARE(codeOf(failure), code);
    CO_COMPARE(int(g.game->status()), expected);
    CO_COMPARE(g.game->retryScheduled(), retry);
    // The failure is both thrown to the caller and kept in lastError(), and the two must agree.
    CO_COMPARE(codeOf(g.game->lastError()), code);
    if (expected == int(KeldGameStatus::Lost)) {
        CO_COMPARE(g.game->session()->status(), KeldSessionStatus::Lost);
        // Lost ignores further failures and refuses to connect.
        const auto again = co_await failureOf(g.game->connect());
        CO_COMPARE(codeOf(again), QStringLiteral("inactive_session"));
    }
}

void GameTest::roomListOutcomes_data()
{
    QTest::addColumn<int>("rooms");
    QTest::addColumn<bool>("storedCommand");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("lastError");
    // An account without a room is a normal state and ends Idle without an error. A stored command
    // changes that: it shows that there was a room, so its absence is reported as a loss.
    QTest::newRow("no room") << 0 << false << int(KeldGameStatus::Idle) << "";
    QTest::newRow("no room but a stored command")
        << 0 << true << int(KeldGameStatus::Lost) << "session_lost";
    // The controller does not pick one of several rooms. It reports the open choice and asks again
    // later, since the list may have changed by then.
    QTest::newRow("two rooms") << 2 << false << int(KeldGameStatus::Offline)
                               << "session_selection_required";
}

QCoro::Task<> GameTest::doRoomListOutcomes()
{
    QFETCH(int, rooms);
    QFETCH(bool, storedCommand);
    QFETCH(int, expected);
    QFETCH(QString, lastError);
    KeldTiming slow = fastTiming();
    slow.backoffBase = 5s;
    Fixture f(slow);
    for (int i = 0; i < rooms; ++i) {
        f.service.addRoom(QStringLiteral("room-%1").arg(i + 1));
    }
    if (storedCommand) {
        co_await f.storeCommand(QStringLiteral("room-9"));
    }
    const auto failure = co_await failureOf(f.game->recoverRoom());
    // Just the list with two rooms makes recoverRoom() fail. The lost room is told through status
    // and lastError() while the call itself returns normally.
    CO_COMPARE(codeOf(failure), rooms > 1 ? lastError : QString());
    CO_COMPARE(int(f.game->status()), expected);
    CO_COMPARE(codeOf(f.game->lastError()), lastError);
    CO_COMPARE(f.game->retryScheduled(), rooms > 1);
    // In the row with a stored command the entry for room-9 must be gone: the account is in no
    // room that could take it. The other rows never stored one.
    CO_VERIFY(!(co_await f.commandStored()));
}

QCoro::Task<> GameTest::doConnectionReplacedWaitsForReclaim()
{
    Fixture f;
    f.service.addRoom();
    co_await f.game->recoverRoom();
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    f.service.pushError("connection_replaced");
    CO_VERIFY(co_await eventually([&] { return f.game->connectionReplaced(); }));
    CO_COMPARE(f.game->status(), KeldGameStatus::Offline);
    // A replaced connection schedules no retry. Two clients that both came back on their own could
    // replace each other without end.
    CO_VERIFY(!f.game->retryScheduled());
    CO_COMPARE(codeOf(f.game->lastError()), QStringLiteral("connection_replaced"));

    // Suspend and resume do not count as a reclaim, so the service still sees one connection
    // afterwards. It takes the explicit connect() below to clear the flag and open the second.
    f.game->suspend();
    co_await f.game->resume();
    CO_COMPARE(f.game->status(), KeldGameStatus::Offline);
    CO_COMPARE(f.service.stream.connections(), 1);

    co_await f.game->connect();
    CO_VERIFY(!f.game->connectionReplaced());
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    CO_COMPARE(f.service.stream.connections(), 2);
}

QCoro::Task<> GameTest::doReplacedRoomEndsLost()
{
    Fixture f;
    f.service.addRoom();
    co_await f.game->recoverRoom();
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    // The client holds room-1 in epoch e1. The same room id in epoch e2 is another room to it, so
    // the pushed frame ends the session instead of updating it.
    f.service.epoch = QStringLiteral("e2");
    f.service.push();
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Lost; }));
    CO_COMPARE(codeOf(f.game->lastError()), QStringLiteral("session_lost"));
    CO_VERIFY(!f.game->retryScheduled());
    // Ten times the 5 ms back-off base, long enough for a retry started by mistake to show up in
    // the counts below, which must stay at one read and one stream.
    co_await sleepFor(50ms);
    CO_COMPARE(f.service.counts.value(QStringLiteral("GET sessions/room-1")), 1);
    CO_COMPARE(f.service.stream.connections(), 1);

    // A session lost while the controller waits to reconnect (a poll or the app saw the new
    // epoch) ends the next connect lost too, instead of reconnecting forever.
    KeldTiming slow = fastTiming();
    slow.backoffBase = 5s;
    Fixture g(slow);
    g.service.addRoom();
    g.service.fail(QStringLiteral("GET sessions/room-1"), 503, QStringLiteral("unavailable"));
    co_await failureOf(g.game->recoverRoom());
    CO_COMPARE(g.game->status(), KeldGameStatus::Offline);
    // Changes the session without telling the controller, which is still Offline with its retry at
    // least 5 s away.
    g.game->session()->setStatus(KeldSessionStatus::Lost);
    const auto failure = co_await failureOf(g.game->connect());
    CO_COMPARE(codeOf(failure), QStringLiteral("session_lost"));
    CO_COMPARE(g.game->status(), KeldGameStatus::Lost);
    CO_VERIFY(!g.game->retryScheduled());
}

QCoro::Task<> GameTest::doSavingFollowsBacklog()
{
    Fixture f;
    f.service.addRoom();
    f.service.savingBacklog = true;
    co_await f.game->recoverRoom();
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Saving; }));
    f.service.savingBacklog = false;
    // Raised together with the change, so the frame is a newer state and not a second version of
    // revision 1.
    ++f.service.revision;
    f.service.push();
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
}

QCoro::Task<> GameTest::doAdmissionSettlesPendingResult()
{
    // Settling within the limit: a limit far beyond the four round trips, so that a slow run
    // cannot end the wait before the fourth reply; the limit itself is pinned below.
    KeldTiming patient = fastTiming();
    patient.settlementLimit = 60s;
    Fixture f(patient);
    f.service.fail(QStringLiteral("POST sessions"), 400, QStringLiteral("pending_result"), 3);
    // create() repeats the request on its own: three answers of pending_result and then one
    // success make the four posts counted below.
    co_await f.game->create(QStringLiteral("friend"));
    CO_COMPARE(f.service.counts.value(QStringLiteral("POST sessions")), 4);
    // The list starts empty, so the first notification must already show settling; after that
    // there is one change back to false.
    CO_COMPARE(f.settlingSeen, (QList<bool>{true, false}));
    CO_VERIFY(!f.game->busy());
    CO_VERIFY(!f.game->admissionPending());
    CO_COMPARE(f.game->mode(), QStringLiteral("duel"));
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));

    // Beyond the limit the last "pending_result" is raised; another status is raised at once.
    Fixture g;
    // At 5 ms a step, 300 ms leave time for about 60 tries. The 1000 faults cannot run out, so it
    // is the limit that ends the wait.
    g.service.fail(QStringLiteral("POST sessions"), 400, QStringLiteral("pending_result"), 1000);
    auto failure = co_await failureOf(g.game->create(QStringLiteral("friend")));
    CO_COMPARE(codeOf(failure), QStringLiteral("pending_result"));
    CO_VERIFY(!g.game->settling());
    Fixture h;
    // The same code under 409 instead of 400 is not waited for: status and code together select
    // the repetition, and a single post is sent.
    h.service.fail(QStringLiteral("POST sessions"), 409, QStringLiteral("pending_result"));
    failure = co_await failureOf(h.game->create(QStringLiteral("friend")));
    CO_COMPARE(codeOf(failure), QStringLiteral("pending_result"));
    CO_COMPARE(h.service.counts.value(QStringLiteral("POST sessions")), 1);
}

void GameTest::admissionOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("pending");
    // A 409 is a clear answer, so nothing stays open and no retry is needed. A 503 does not tell
    // whether the room was created, so the admission stays pending until the service has been
    // asked.
    QTest::newRow("refused 409") << 409 << "full" << false;
    QTest::newRow("unavailable 503") << 503 << "unavailable" << true;
}

QCoro::Task<> GameTest::doAdmissionOutcomes()
{
    QFETCH(int, status);
    QFETCH(QString, code);
    // Also serves as afterCommit of the fault below: in the 503 row the room is really created and
    // its reply replaced, while in the 409 row no room comes into being.
    QFETCH(bool, pending);
    KeldTiming slow = fastTiming();
    // Leaves time to check the offline state and the refused joinCode() before the retry runs.
    slow.backoffBase = 200ms;
    Fixture f(slow);
    // The room is created, but the reply is lost or refused.
    f.service.addFault(QStringLiteral("POST sessions"),
                       RoomService::Fault{status, code, pending, false});
    auto failure = co_await failureOf(f.game->create(QStringLiteral("friend")));
    CO_COMPARE(codeOf(failure), code);
    CO_COMPARE(f.game->status(), KeldGameStatus::Offline);
    CO_COMPARE(f.game->admissionPending(), pending);
    CO_COMPARE(f.game->retryScheduled(), pending);
    CO_VERIFY(!f.game->busy());
    if (!pending) {
        co_return;
    }
    // As long as it is not known whether the first admission gave a room, a second one is refused.
    failure = co_await failureOf(f.game->joinCode(QStringLiteral("ACDEFH")));
    CO_COMPARE(codeOf(failure), QStringLiteral("pending_admission"));
    // The retry asks the service which room the account is in, and connects to it.
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    CO_VERIFY(!f.game->admissionPending());
    CO_COMPARE(f.game->session()->sessionId().value_or(QString()), roomId);

    // A room already selected refuses a second admission without touching the room.
    failure = co_await failureOf(f.game->create(QStringLiteral("friend")));
    CO_COMPARE(codeOf(failure), QStringLiteral("already_joined"));
    CO_COMPARE(f.game->status(), KeldGameStatus::Offline);
    CO_COMPARE(f.game->session()->sessionId().value_or(QString()), roomId);
}

QCoro::Task<> GameTest::doSuspendDuringAdmissionSettlesOnResume()
{
    Fixture f;
    QList<FakeHttpResponder> held;
    // Takes over the service's handler. The post creates the room but its reply is held, so the
    // suspend falls between the service's commit and the client's knowledge of it.
    f.service.http.setHandler(
        [&f, &held](const FakeHttpRequest &request, FakeHttpResponder responder) {
            if (request.method == "POST" && request.path().endsWith("/sessions")) {
                f.service.addRoom();
                held.append(responder);
                return;
            }
            f.service.handle(request, responder);
        });
    // Started without being awaited: the reply it waits for is sent further down by this same
    // coroutine, so awaiting it here would never end.
    auto admission = SharedTask<void>::start(f.game->create(QStringLiteral("friend")));
    CO_VERIFY(co_await eventually([&] { return !held.isEmpty(); }));
    f.game->suspend();
    // The reply comes back, but to an admission the suspend made stale.
    held[0].respond(200, RoomService::envelope(f.service.rooms.back()));
    const auto failure = co_await failureOf(admission.task());
    CO_COMPARE(codeOf(failure), QStringLiteral("cancelled"));
    // The cancelled call says nothing about the room, which does exist at the service. The flag
    // keeps that question alive across the suspend.
    CO_VERIFY(f.game->admissionPending());

    co_await f.game->resume();
    // When resume() returns, the room list has settled the question and the room is selected; just
    // the first frame is still to come.
    CO_VERIFY(!f.game->admissionPending());
    CO_COMPARE(f.game->session()->sessionId().value_or(QString()), roomId);
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
}

QCoro::Task<> GameTest::doSuspendAndResume()
{
    Fixture f;
    f.service.addRoom();
    QList<FakeHttpResponder> held;
    f.service.http.setHandler(
        [&f, &held](const FakeHttpRequest &request, FakeHttpResponder responder) {
            // The check for an empty list catches the first read of room-1 alone. The read after
            // resume() goes through to the service.
            if (request.method == "GET" && request.path().endsWith("/room-1") && held.isEmpty()) {
                held.append(responder);
                return;
            }
            f.service.handle(request, responder);
        });
    auto recovering = SharedTask<void>::start(f.game->recoverRoom());
    CO_VERIFY(co_await eventually([&] { return !held.isEmpty(); }));
    f.game->suspend();
    // A valid reply that comes after the suspend must not wake the controller: the recovery ends
    // as cancelled and the status stays Suspended.
    held[0].respond(200, RoomService::envelope(f.service.snapshot()));
    const auto failure = co_await failureOf(recovering.task());
    CO_COMPARE(codeOf(failure), QStringLiteral("cancelled"));
    CO_COMPARE(f.game->status(), KeldGameStatus::Suspended);
    // Suspending does not leave the room. The id stays selected, and resume() comes back to it.
    CO_COMPARE(f.game->session()->sessionId().value_or(QString()), roomId);
    auto starting = co_await failureOf(f.game->start(false, nullptr));
    CO_COMPARE(codeOf(starting), QStringLiteral("cancelled"));

    co_await f.game->resume();
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));

    f.game->dispose();
    // The code tells the two states apart: cancelled while suspended, which can pass, and closed
    // after dispose(), which is final.
    starting = co_await failureOf(f.game->start(false, nullptr));
    CO_COMPARE(codeOf(starting), QStringLiteral("closed"));
}

QCoro::Task<> GameTest::doLeaveRules()
{
    Fixture f;
    co_await f.game->leave(); // no room: nothing is sent
    CO_COMPARE(f.service.http.requests().size(), 0);

    f.service.addRoom();
    co_await f.game->recoverRoom();
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    // The service refuses the leave because the room has already ended. That is the result a leave
    // wants, so the call succeeds, the room is dropped and no error remains.
    f.service.fail(QStringLiteral("POST sessions/room-1/leave"), 410,
                   QStringLiteral("session_ended"));
    co_await f.game->leave();
    CO_COMPARE(f.game->status(), KeldGameStatus::Idle);
    CO_VERIFY(!f.game->session()->sessionId());
    CO_VERIFY(!f.game->lastError());
    CO_VERIFY(!f.game->busy());
}

QCoro::Task<> GameTest::doPendingWorkRefusesRoomChanges()
{
    // The retry runs just when the test fires the clock, so the command stays pending for as long
    // as the checks need.
    const auto clock = std::make_shared<ManualRetryClock>();
    Fixture f(fastTiming(), std::make_unique<ManualRetryTimer>(clock));
    f.service.addRoom();
    // A command journalled with its members in another order than the wire's; its first send
    // fails, so it stays pending until the retry.
    const Json entry = Json::object({{"action", Json::object({{"card", "c1"}})},
                                     {"revision", "1"},
                                     {"epoch", "e1"},
                                     {"session_id", toStd(roomId)},
                                     {"id", "cmd-1"}});
    co_await f.client->journal()->writeEntry(f.commandKey(), entry);
    // One fault for one send. The resend after fire() meets the normal route and is applied.
    f.service.fail(QStringLiteral("POST sessions/room-1/commands"), 500,
                   QStringLiteral("internal"));
    co_await failureOf(f.game->recoverRoom());
    CO_VERIFY(f.game->pendingCommand().has_value());
    QList<QByteArray> sent;
    for (const FakeHttpRequest &request : f.service.http.requests()) {
        if (request.path().endsWith("/commands")) {
            sent.append(request.body);
        }
    }
    // The journal entry begins with action and holds session_id too. The body has id, epoch,
    // revision and action in this order and leaves the room to the path. Whole bodies are
    // compared, so a changed member order fails here, and so does a second send.
    CO_COMPARE(sent, QList<QByteArray>{
                         R"({"id":"cmd-1","epoch":"e1","revision":"1","action":{"card":"c1"}})"});

    // Nobody leaves a room with a move still on its way.
    CO_COMPARE(codeOf(co_await failureOf(f.game->leave())), QStringLiteral("pending_command"));
    // The refusal comes from the controller itself; the service has seen no request to leave.
    CO_COMPARE(f.service.counts.value(QStringLiteral("POST sessions/room-1/leave")), 0);

    // The retry delivers it; then, while a leave is under way, every other room change and a
    // second leave are refused as busy.
    CO_VERIFY(clock->fire());
    CO_VERIFY(co_await eventually(
        [&] { return !f.game->pendingCommand() && f.game->status() == KeldGameStatus::Online; }));
    f.service.holdRoutes.insert(QStringLiteral("POST sessions/room-1/leave"));
    // A QCoro::Task starts running when it is called, so the request goes out although the task is
    // awaited only at the end.
    auto leaving = f.game->leave();
    CO_VERIFY(co_await eventually([&] { return f.service.held.size() == 1; }));
    CO_VERIFY(f.game->busy());
    CO_COMPARE(codeOf(co_await failureOf(f.game->create(QStringLiteral("duel")))),
               QStringLiteral("session_busy"));
    CO_COMPARE(codeOf(co_await failureOf(f.game->joinCode(QStringLiteral("ACDEFH")))),
               QStringLiteral("session_busy"));
    CO_COMPARE(codeOf(co_await failureOf(f.game->leave())), QStringLiteral("session_busy"));
    // The create() refused as busy has not reached the service either.
    CO_COMPARE(f.service.counts.value(QStringLiteral("POST sessions")), 0);

    // A held request does not run its route, so the test empties the room list itself before it
    // answers.
    f.service.rooms = Json::array();
    f.service.held.takeFirst().respond(200, RoomService::envelope(Json::object()));
    co_await std::move(leaving);
    CO_COMPARE(f.game->status(), KeldGameStatus::Idle);
    CO_VERIFY(!f.game->busy());
}

QCoro::Task<> GameTest::doCommandResentAfterLostReplyAppliesOnce()
{
    Fixture f;
    f.service.addRoom();
    co_await f.storeCommand();
    // The service applies the command, but the reply never arrives.
    f.service.addFault(QStringLiteral("POST sessions/room-1/commands"),
                       RoomService::Fault{503, QStringLiteral("unavailable"), true, false});
    const auto failure = co_await failureOf(f.game->recoverRoom());
    CO_VERIFY(failure);
    // A 503 does not tell whether the command was applied, so the entry has to stay in the journal
    // until a reply settles it. Dropping it here could lose a move.
    CO_VERIFY(co_await f.commandStored());
    CO_VERIFY(f.game->pendingCommand().has_value());
    // The next attempt resends it; the service knows its id and applies nothing twice.
    CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    CO_VERIFY(co_await eventually([&] { return !f.game->pendingCommand(); }));
    CO_VERIFY(!(co_await f.commandStored()));
    // Two posts of cmd-1 but one applied command: the first took the revision from 1 to 2, the
    // second left it there.
    CO_COMPARE(f.service.counts.value(QStringLiteral("POST sessions/room-1/commands")), 2);
    CO_COMPARE(f.service.appliedCommands.size(), 1);
    CO_COMPARE(f.service.revision, 2);
    // A leave while nothing is pending goes through.
    co_await f.game->leave();
    CO_COMPARE(f.game->status(), KeldGameStatus::Idle);
}

void GameTest::commandEntries_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("epoch");
    QTest::addColumn<int>("replyStatus"); // 0: normal reply
    QTest::addColumn<QString>("replyCode");
    QTest::addColumn<bool>("kept");
    // A lower bound, because retries may post again before the test looks; a 0 is checked exactly.
    QTest::addColumn<int>("posts");
    QTest::addColumn<int>("expected");
    // The account is not in room-9, so the room list retires its entry unsent.
    QTest::newRow("other room never sent")
        << "room-9"
        << "e1" << 0 << "" << false << 0 << int(KeldGameStatus::Online);
    // The entry names epoch e0 while the room is in e1. Its command belonged to a room that no
    // longer exists, so it is dropped without a post and the loss is reported.
    QTest::newRow("stale epoch retired, room lost")
        << "room-1"
        << "e0" << 0 << "" << false << 0 << int(KeldGameStatus::Lost);
    // The conflict is a final answer to this command, so the entry goes, but it says nothing
    // against the room, which comes online.
    QTest::newRow("conflict forgets quietly")
        << "room-1"
        << "e1" << 409 << "revision_conflict" << false << 1 << int(KeldGameStatus::Online);
    // A 500 settles nothing about the command, so the entry must survive each failed resend.
    QTest::newRow("500 keeps the entry")
        << "room-1"
        << "e1" << 500 << "internal" << true << 1 << int(KeldGameStatus::Online);
}

QCoro::Task<> GameTest::doCommandEntries()
{
    QFETCH(QString, room);
    QFETCH(QString, epoch);
    QFETCH(int, replyStatus);
    QFETCH(QString, replyCode);
    QFETCH(bool, kept);
    QFETCH(int, posts);
    QFETCH(int, expected);
    KeldTiming timing = fastTiming();
    // Far longer than the test, in place of the 100 ms of fastTiming(), so that the interval does
    // not elapse between the checks.
    timing.recoveryInterval = 10s;
    Fixture f(timing);
    f.service.addRoom();
    co_await f.storeCommand(room, epoch);
    if (replyStatus) {
        // Every resend meets the same answer.
        f.service.fail(QStringLiteral("POST sessions/room-1/commands"), replyStatus, replyCode,
                       100);
    }
    // The result is dropped on purpose, since some rows fail here and others do not. Status,
    // journal and the number of posts tell them apart below.
    co_await failureOf(f.game->recoverRoom());
    // The queued answers keep failing in this row, so Online may not come in time. One counted
    // retry is enough to go on to the journal check.
    if (expected == int(KeldGameStatus::Online) && replyStatus == 500) {
        // A failed resend during connect leaves the room to the retry; let it come back.
        CO_VERIFY(co_await eventually([&] {
            return f.game->retryAttempt() > 0 || f.game->status() == KeldGameStatus::Online;
        }));
    }
    if (expected == int(KeldGameStatus::Online) && replyStatus != 500) {
        CO_VERIFY(co_await eventually([&] { return f.game->status() == KeldGameStatus::Online; }));
    }
    if (expected == int(KeldGameStatus::Lost)) {
        CO_COMPARE(f.game->status(), KeldGameStatus::Lost);
        CO_COMPARE(codeOf(f.game->lastError()), QStringLiteral("session_lost"));
    }
    CO_COMPARE(co_await f.commandStored(), kept);
    CO_VERIFY(f.service.counts.value(QStringLiteral("POST sessions/room-1/commands")) >= posts);
    if (posts == 0) {
        CO_COMPARE(f.service.counts.value(QStringLiteral("POST sessions/room-1/commands")), 0);
    }
}

QCoro::Task<> GameTest::doModelFollowsLifecycle()
{
    RoomService service;
    service.addRoom();
    // Built by hand and not with Fixture, which creates a controller of its own; here the
    // controller has to be the one the model brings along.
    auto client = KeldClient::create(service.http.baseUrl(), std::make_unique<NetworkHttpClient>(),
                                     fastTiming());
    client->publishAccount(KeldAccount::fromJson(Json::object({{"account_id", toStd(accountId)},
                                                               {"progress", Json::object()},
                                                               {"analytics_enabled", false},
                                                               {"analytics_revision", "0"},
                                                               {"server_time", 1700000000}})),
                           client->identityGeneration());
    const QUrl streamBase = service.stream.streamUrl();
    // Optional so that the model can be destroyed in the middle of the test, where its release is
    // checked.
    std::optional<KeldGameModel> model;
    model.emplace(client, [streamBase](QUrl uri, HttpHeaders headers) {
        QUrl target = streamBase;
        target.setQuery(uri.query());
        return connectSocket(target, headers);
    });
    int changes = 0;
    auto subscription = model->changed().subscribe([&changes] { ++changes; });
    co_await model->game()->recoverRoom();
    CO_VERIFY(
        co_await eventually([&] { return model->game()->status() == KeldGameStatus::Online; }));
    CO_VERIFY(changes > 0);

    // Suspending takes effect inside the call and is checked at once, while coming back needs a
    // round trip to the service and is awaited.
    model->didChangeAppLifecycleState(KeldAppLifecycle::Inactive);
    CO_COMPARE(model->game()->status(), KeldGameStatus::Suspended);
    model->didChangeAppLifecycleState(KeldAppLifecycle::Resumed);
    CO_VERIFY(
        co_await eventually([&] { return model->game()->status() == KeldGameStatus::Online; }));

    model->dispose();
    CO_COMPARE(model->game()->status(), KeldGameStatus::Closed);
    // Disposing the model closes the client as well, although the test created it and still holds
    // a reference.
    CO_VERIFY(client->isClosed());
    const int before = changes;
    // A late event from the platform must not bring the disposed model back or notify its
    // subscribers.
    model->didChangeAppLifecycleState(KeldAppLifecycle::Paused);
    CO_COMPARE(changes, before);

    // Once released, the model's steps end and free the controller and the client.
    const std::weak_ptr<KeldGameController> game = model->game();
    const std::weak_ptr<KeldClient> clientAlive = client;
    // The strong references go one after the other; the two weak pointers watch the objects
    // without keeping them alive.
    subscription.reset();
    model.reset();
    client.reset();
    // Steps still under way may hold the last references for a moment, so the release is awaited
    // and not checked at once. A cycle between controller, client and callbacks would make this
    // fail.
    CO_VERIFY(co_await eventually([&] { return game.expired() && clientAlive.expired(); }));
}

// Runs the class under a QCoreApplication, which supplies the event loop for sockets and timers
// without a display. The moc output is included below because the class with Q_OBJECT is declared
// in a source file and not in a header.
QTEST_GUILESS_MAIN(GameTest)
#include "tst_game.moc"
