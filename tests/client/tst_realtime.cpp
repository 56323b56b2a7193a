/*
 * Drives a realtime connection through an in-process channel and, in two cases, through a real
 * socket on the loopback address. Most tests build a Fixture, start its connect coroutine, open
 * the channel, feed it frames, then read what was collected: reported failures, ready calls and
 * the revisions that the session published. The fake channel calls its handlers inside send, so
 * results can be read straight after it, while the socket tests have to wait for the event loop.
 * Connect must be started before frames are sent, because the fake drops whatever arrives while no
 * handler is installed.
 */
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/json.h"
#include "service-client/realtime.h"
#include "service-client/session.h"

#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_stream_server.h"

#include <QElapsedTimer>
#include <QTest>

using namespace keld_client;
using namespace std::chrono_literals;
using vorn_test::failureOf;
using vorn_test::failureText;
using vorn_test::FakeStreamServer;

namespace {

// Used both for the account that the fixture publishes and for the frame that names its own
// account, so the two match.
const QString accountId = QStringLiteral("ffeeddccbbaa99887766554433221100");

// An in-process channel the test opens, feeds and inspects.
class FakeChannel final : public KeldChannel
{
public:
    // Holds one set of handlers; a second call replaces the first.
    void listen(Handlers handlers) override { m_handlers = std::move(handlers); }
    // Clears all handlers at once, after which send, sendBinary and end do nothing.
    void stopListening() override { m_handlers = {}; }
    SharedTask<void> ready() override { return readyTask; }
    // Counts each call instead of ignoring repeats, so a test can prove that the channel was
    // closed exactly once. The returned task is already complete, so cleanup never waits on the
    // fake.
    SharedTask<void> closeSink() override
    {
        ++closeCalls;
        closed.complete();
        return closed;
    }

    // Completes the task that ready() hands out, which is what a pending connect waits for.
    void open() { readyTask.complete(); }
    void send(const QString &text)
    {
        if (m_handlers.text) {
            // The handler is copied before it is called: a frame can end the connection, which may
            // call stopListening and so destroy the stored function while it is still running.
            auto handler = m_handlers.text;
            handler(text);
        }
    }
    // Goes through the text form, so the code under test has to parse the frame just as it would
    // one from a socket.
    void send(const Json &frame) { send(compactJsonText(frame)); }
    void sendBinary()
    {
        if (m_handlers.binary) {
            auto handler = m_handlers.binary;
            handler(QByteArray("\x01"));
        }
    }
    void end()
    {
        if (m_handlers.end) {
            auto handler = m_handlers.end;
            handler();
        }
    }
    // Looking at the text handler is enough, since stopListening clears the handlers together.
    bool listening() const { return static_cast<bool>(m_handlers.text); }

    // Public so that a test can fail it as well as complete it, as the socket error row does.
    SharedTask<void> readyTask;
    SharedTask<void> closed;
    int closeCalls = 0;

private:
    Handlers m_handlers;
};

// The defaults describe room-1, the room that Fixture selects, so an unchanged result is
// acceptable to the session. The revision is written as a string of digits: 4 becomes "4".
Json snapshotData(const char *room = "room-1", const char *epoch = "e1", int revision = 1)
{
    Json data = Json::object();
    data["session_id"] = room;
    data["epoch"] = epoch;
    data["revision"] = std::to_string(revision);
    data["state"] = Json::object();
    data["server_time"] = "2025-01-02T03:04:05.678Z";
    return data;
}

// Puts the data into the envelope that the connection expects. The version is the integer 1; the
// frame checks show that 1.0 is refused.
Json frame(const Json &data, const char *generation = "g1")
{
    Json json = Json::object();
    json["wire_version"] = 1;
    json["generation"] = generation;
    json["data"] = data;
    return json;
}

// The code of a failure for table comparisons: a KeldException's code, else "type" or "format"
// for JSON type and format errors, "network" and "platform_timeout" for the platform's own.
QString kindOf(const std::exception_ptr &error)
{
    // Rethrowing a null pointer is undefined behaviour, so the absence of a failure becomes an
    // empty string, which then simply fails to match an expected code.
    if (!error) {
        return {};
    }
    // Rethrowing is how the type behind an exception_ptr is reached. The first matching handler
    // wins, so a more specific type has to stand before any base class of it.
    try {
        std::rethrow_exception(error);
    } catch (const KeldException &e) {
        return e.code;
    } catch (const JsonTypeError &) {
        return QStringLiteral("type");
    } catch (const FormatError &) {
        return QStringLiteral("format");
    } catch (const NetworkError &) {
        return QStringLiteral("network");
    } catch (const PlatformTimeout &) {
        return QStringLiteral("platform_timeout");
    } catch (...) {
        return QStringLiteral("other");
    }
}

// Shortens the deadlines so that tests which wait for one to pass finish within a fraction of a
// second. Fields not set here keep their defaults.
KeldTiming fastTiming()
{
    KeldTiming timing;
    timing.channelReadyTimeout = 300ms;
    timing.livenessTimeout = 300ms;
    timing.cleanupBound = 200ms;
    return timing;
}

// A signed-in client (no service behind it), a session with room-1 selected, and what the
// realtime reports.
struct Fixture
{
    // The order of these members matters: the session is built from the client, the realtime from
    // the channel and the session, and the subscription comes last. Destruction runs in reverse,
    // so the subscription is gone before the list it appends to.
    std::shared_ptr<KeldClient> client =
        KeldClient::create(QUrl(QStringLiteral("http://127.0.0.1:9/")),
                           std::make_unique<NetworkHttpClient>(), fastTiming());
    std::shared_ptr<KeldSession> session = std::make_shared<KeldSession>(client);
    std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
    std::shared_ptr<KeldRealtime> realtime = std::make_shared<KeldRealtime>(channel, session);
    QList<std::exception_ptr> failures;
    int readyCalls = 0;
    QList<QString> accepted; // revisions
    // Records what the session publishes, so a frame refused on the way leaves no entry. The
    // listener captures this, so a Fixture must stay at the address where it was constructed.
    KeldStream<KeldSnapshot>::Subscription snapshots = session->snapshots().subscribe(
        [this](const KeldSnapshot &s) { accepted.append(s.revision().toString()); });

    explicit Fixture(bool signedIn = true)
    {
        // Passing false leaves the client without an account, which the "none held" rows need.
        if (signedIn) {
            Json account = Json::object();
            account["account_id"] = toStd(accountId);
            account["progress"] = Json::object();
            account["analytics_enabled"] = false;
            account["analytics_revision"] = "0";
            account["server_time"] = 1700000000;
            client->publishAccount(KeldAccount::fromJson(account), client->identityGeneration());
        }
        // Has to come before any frame, since a snapshot of a room other than the selected one is
        // refused.
        session->select(QStringLiteral("room-1"));
    }
    // Shuts down from the outermost user inwards: realtime, then session, then client. A
    // destructor cannot suspend, so the result of close() is not awaited; a test that checks the
    // channel after closing awaits it in its own body.
    ~Fixture()
    {
        realtime->close();
        session->dispose();
        client->close();
    }

    // Lets connect run while the test goes on to feed the channel. The test can await the result
    // later, or take the failure out of it through task(). The callbacks capture this, so the
    // fixture must outlive the connection.
    SharedTask<void> start()
    {
        return SharedTask<void>::start(
            realtime->connect([this](std::exception_ptr error) { failures.append(error); },
                              [this]() { ++readyCalls; }));
    }
};

} // namespace

// Qt Test calls plain void slots, so each slot hands its coroutine to CO_RUN. The data functions
// carry the name of the slot, not of the coroutine, and QFETCH inside the coroutine reads the
// current row of that slot.
class RealtimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameChecks_data();
    void frameChecks() { CO_RUN(doFrameChecks()); }
    void readyAloneDoesNotCallOnReady() { CO_RUN(doReadyAloneDoesNotCallOnReady()); }
    void framesHeldBeforeReady() { CO_RUN(doFramesHeldBeforeReady()); }
    void tooManyFramesBeforeReady() { CO_RUN(doTooManyFramesBeforeReady()); }
    void errorFrameBeforeReadyReportsOnce() { CO_RUN(doErrorFrameBeforeReadyReportsOnce()); }
    void readyFailureReportsTwice_data();
    void readyFailureReportsTwice() { CO_RUN(doReadyFailureReportsTwice()); }
    void frameSizeLimits_data();
    void frameSizeLimits() { CO_RUN(doFrameSizeLimits()); }
    void onlyLiveFramesRenewLiveness() { CO_RUN(doOnlyLiveFramesRenewLiveness()); }
    void invalidationEndsChannel() { CO_RUN(doInvalidationEndsChannel()); }
    void replacedRoomReportsLoss() { CO_RUN(doReplacedRoomReportsLoss()); }
    void refusedDuringIdentityChange() { CO_RUN(doRefusedDuringIdentityChange()); }
    void closeLeavesSinkToConnectionOnceStarted()
    {
        CO_RUN(doCloseLeavesSinkToConnectionOnceStarted());
    }
    void socketChannelAgainstServer() { CO_RUN(doSocketChannelAgainstServer()); }
    void socketChannelRefused() { CO_RUN(doSocketChannelRefused()); }

private:
    QCoro::Task<> doFrameChecks();
    QCoro::Task<> doReadyAloneDoesNotCallOnReady();
    QCoro::Task<> doFramesHeldBeforeReady();
    QCoro::Task<> doTooManyFramesBeforeReady();
    QCoro::Task<> doErrorFrameBeforeReadyReportsOnce();
    QCoro::Task<> doReadyFailureReportsTwice();
    QCoro::Task<> doFrameSizeLimits();
    QCoro::Task<> doOnlyLiveFramesRenewLiveness();
    QCoro::Task<> doInvalidationEndsChannel();
    QCoro::Task<> doReplacedRoomReportsLoss();
    QCoro::Task<> doRefusedDuringIdentityChange();
    QCoro::Task<> doCloseLeavesSinkToConnectionOnceStarted();
    QCoro::Task<> doSocketChannelAgainstServer();
    QCoro::Task<> doSocketChannelRefused();
};

// Most rows change one thing in an otherwise acceptable frame. The text is produced when a row is
// added, so changing version or noGeneration again afterwards does not affect the earlier row.
void RealtimeTest::frameChecks_data()
{
    QTest::addColumn<QString>("text"); // the frame, sent after the channel is ready
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("failure"); // "" when the frame is accepted

    const auto text = [](const Json &json) { return compactJsonText(json); };
    Json good = frame(snapshotData());
    QTest::newRow("accepted") << text(good) << true << "";

    Json withAccount = good;
    withAccount["account_id"] = toStd(accountId);
    QTest::newRow("own account accepted") << text(withAccount) << true << "";
    // An account id in a frame has to match the account the client holds, so it is refused when
    // there is none. A frame without an id passes in both states, as the first row and the next
    // one show.
    QTest::newRow("account while none held") << text(withAccount) << false << "selection_changed";
    QTest::newRow("no account id while none held") << text(good) << false << "";
    Json otherAccount = good;
    otherAccount["account_id"] = "00112233445566778899aabbccddeeff";
    QTest::newRow("other account") << text(otherAccount) << true << "selection_changed";

    Json error = good;
    // The data stays valid, so this row would be accepted if the error member were ignored or
    // looked at only after the data.
    error["error"] = "connection_replaced";
    QTest::newRow("error frame even with data") << text(error) << true << "connection_replaced";
    Json version = good;
    version["wire_version"] = 2;
    QTest::newRow("wire version 2") << text(version) << true << "unsupported_version";
    // As numbers 1.0 and 1 are equal, so this row catches a check that compares the value without
    // its type.
    version["wire_version"] = 1.0;
    QTest::newRow("wire version float") << text(version) << true << "unsupported_version";
    Json noGeneration = good;
    noGeneration.erase("generation");
    QTest::newRow("generation missing") << text(noGeneration) << true << "type";
    noGeneration["generation"] = 7;
    QTest::newRow("generation number") << text(noGeneration) << true << "type";
    QTest::newRow("other room") << text(frame(snapshotData("room-2"))) << true
                                << "invalid_snapshot";
    Json badData = good;
    badData["data"] = Json::array();
    QTest::newRow("data array") << text(badData) << true << "type";
    Json badRevision = frame(snapshotData());
    // The revision is still a string, only not a number, hence a format error where a value of the
    // wrong type gives "type".
    badRevision["data"]["revision"] = "x";
    QTest::newRow("data revision bad") << text(badRevision) << true << "format";
    // This text breaks off and cannot be parsed; the next row parses, but its top level is not an
    // object.
    QTest::newRow("not json") << "{\"wire_version\":" << true << "format";
    QTest::newRow("json array") << "[1]" << true << "type";
    // "error": null is a value of the wrong type, not an absent error.
    Json nullError = good;
    nullError["error"] = nullptr;
    QTest::newRow("null error") << text(nullError) << true << "type";

    // A member nested in arrays: up to the depth limit the frame is read; past it, even 100,000
    // levels deep, it is a format error and nothing of it is built.
    const auto padded = [&text, &good](std::size_t levels) {
        // Writes the pad member ahead of the members of the good frame; mid(1) drops the opening
        // brace, which the prefix has already written. Two levels give {"pad":[[]], followed by
        // the rest of the frame.
        return QStringLiteral("{\"pad\":") + QString(qsizetype(levels), QLatin1Char('['))
               + QString(qsizetype(levels), QLatin1Char(']')) + QLatin1Char(',')
               + text(good).mid(1);
    };
    // The enclosing object counts as one level itself, so jsonDepthLimit - 1 arrays reach the
    // limit exactly and one more array goes past it.
    QTest::newRow("nested to the depth limit") << padded(jsonDepthLimit - 1) << true << "";
    QTest::newRow("nested one over the limit") << padded(jsonDepthLimit) << true << "format";
    QTest::newRow("nested 100,000 levels") << padded(100000) << true << "format";
}

// Sends a single frame over an open channel and checks its side effects along with the failure, so
// a frame that is refused but still half applied does not pass.
QCoro::Task<> RealtimeTest::doFrameChecks()
{
    QFETCH(QString, text);
    QFETCH(bool, signedIn);
    QFETCH(QString, failure);

    Fixture f(signedIn);
    auto connecting = f.start();
    f.channel->open();
    co_await connecting;
    f.channel->send(text);
    if (failure.isEmpty()) {
        CO_COMPARE(f.failures.size(), 0);
        CO_COMPARE(f.accepted, QList<QString>{QStringLiteral("1")});
        CO_COMPARE(f.readyCalls, 1);
        CO_COMPARE(f.realtime->frameGeneration().value_or(QString()), QStringLiteral("g1"));
        CO_COMPARE(f.session->status(), KeldSessionStatus::Connected);
    } else {
        CO_COMPARE(f.failures.size(), 1);
        CO_COMPARE(kindOf(f.failures[0]), failure);
        // Type and format errors are not KeldExceptions, so the status is checked just for the
        // rows that carry a code.
        if (auto keld = keldException(f.failures[0])) {
            CO_COMPARE(keld->status, 0);
        }
        CO_COMPARE(f.accepted.size(), 0);
        CO_COMPARE(f.readyCalls, 0);
        CO_VERIFY(f.realtime->isDisconnected());
        CO_VERIFY(!f.realtime->frameGeneration());
        // The channel is closed by the connection's cleanup.
        co_await f.realtime->close();
        // One and not two: closing the realtime must not repeat the close that the failed
        // connection has made.
        CO_COMPARE(f.channel->closeCalls, 1);
    }
}

// An open channel alone does not count as ready. The callback comes with the first accepted
// snapshot, which also turns the session from idle to connected, and the second snapshot does not
// call it again.
QCoro::Task<> RealtimeTest::doReadyAloneDoesNotCallOnReady()
{
    Fixture f;
    auto connecting = f.start();
    f.channel->open();
    co_await connecting;
    CO_COMPARE(f.readyCalls, 0);
    CO_COMPARE(f.session->status(), KeldSessionStatus::Idle);
    f.channel->send(frame(snapshotData("room-1", "e1", 1)));
    f.channel->send(frame(snapshotData("room-1", "e1", 2)));
    CO_COMPARE(f.readyCalls, 1);
    CO_COMPARE(f.accepted, (QList<QString>{QStringLiteral("1"), QStringLiteral("2")}));

    // The service ending the stream ends the channel; the connected session turns idle.
    f.channel->end();
    // An orderly end of the stream is still reported as a failure, so the owner learns that the
    // channel is gone.
    CO_COMPARE(f.failures.size(), 1);
    CO_COMPARE(kindOf(f.failures[0]), QStringLiteral("disconnected"));
    CO_COMPARE(f.session->status(), KeldSessionStatus::Idle);
}

// Frames that arrive before the channel is ready are held and then handed on in order. None may
// reach the session early, and a buffer filled exactly to its limit is still no failure.
QCoro::Task<> RealtimeTest::doFramesHeldBeforeReady()
{
    Fixture f;
    auto connecting = f.start();
    for (int revision = 1; revision <= KeldConnection::bufferLimit; ++revision) {
        f.channel->send(frame(snapshotData("room-1", "e1", revision)));
    }
    CO_COMPARE(f.accepted.size(), 0);
    f.channel->open();
    co_await connecting;
    CO_COMPARE(f.accepted.size(), KeldConnection::bufferLimit);
    CO_COMPARE(f.accepted.front(), QStringLiteral("1"));
    // The literal also pins the value of bufferLimit, so a change of that limit has to be made
    // here too.
    CO_COMPARE(f.accepted.back(), QStringLiteral("32"));
    CO_COMPARE(f.failures.size(), 0);
    CO_COMPARE(f.readyCalls, 1);
}

// With a limit of 32 the 33rd frame fails the whole connection instead of being dropped, since a
// gap would go unnoticed. Here the same failure both leaves connect and reaches the callback.
QCoro::Task<> RealtimeTest::doTooManyFramesBeforeReady()
{
    Fixture f;
    auto connecting = f.start();
    for (int revision = 1; revision <= KeldConnection::bufferLimit + 1; ++revision) {
        f.channel->send(frame(snapshotData("room-1", "e1", revision)));
    }
    const auto failure = co_await failureOf(connecting.task());
    CO_COMPARE(kindOf(failure), QStringLiteral("busy"));
    CO_COMPARE(f.failures.size(), 1);
    CO_COMPARE(kindOf(f.failures[0]), QStringLiteral("busy"));
    f.channel->open();
    // Opening the channel now must not release the held frames. The pause gives the event loop
    // time to deliver them, so that a wrong delivery would be seen.
    co_await sleepFor(10ms);
    CO_COMPARE(f.accepted.size(), 0);
}

// Held frames are handled in order up to the first failure: revision 1 is accepted, the error ends
// the connection, and revision 2 is never looked at. The channel did become ready, so connect
// itself succeeds and the failure arrives through the callback alone.
QCoro::Task<> RealtimeTest::doErrorFrameBeforeReadyReportsOnce()
{
    Fixture f;
    auto connecting = f.start();
    f.channel->send(frame(snapshotData("room-1", "e1", 1)));
    // This frame has neither generation nor data and still yields its own code, so the error
    // member has to be read before the others are required.
    Json error = Json::object({{"wire_version", 1}, {"error", "forbidden"}});
    f.channel->send(error);
    f.channel->send(frame(snapshotData("room-1", "e1", 2)));
    f.channel->open();
    const auto failure = co_await failureOf(connecting.task());
    CO_VERIFY2(!failure, qPrintable(failureText(failure)));
    CO_COMPARE(f.failures.size(), 1);
    CO_COMPARE(kindOf(f.failures[0]), QStringLiteral("forbidden"));
    CO_COMPARE(f.accepted, QList<QString>{QStringLiteral("1")});
}

void RealtimeTest::readyFailureReportsTwice_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("failure");
    // "wait" matches neither branch of the test, so the channel stays unopened until the 300 ms of
    // channelReadyTimeout have passed.
    QTest::newRow("ready time-out") << "wait"
                                    << "platform_timeout";
    QTest::newRow("socket error") << "error"
                                  << "network";
    QTest::newRow("stream ends") << "end"
                                 << "disconnected";
}

// A failure before the channel is ready reaches the caller by two routes, thrown out of connect
// and passed to the callback. Both have to be of the same kind, and a caller that handles both
// must not count them as two losses.
QCoro::Task<> RealtimeTest::doReadyFailureReportsTwice()
{
    QFETCH(QString, how);
    QFETCH(QString, failure);
    Fixture f;
    auto connecting = f.start();
    if (how == QLatin1String("error")) {
        f.channel->readyTask.fail(
            NetworkError(NetworkError::Kind::Socket, 1, QStringLiteral("refused")));
    } else if (how == QLatin1String("end")) {
        f.channel->end();
    }
    const auto raised = co_await failureOf(connecting.task());
    CO_COMPARE(kindOf(raised), failure);
    CO_COMPARE(f.failures.size(), 1);
    CO_COMPARE(kindOf(f.failures[0]), failure);
    CO_VERIFY(f.realtime->isDisconnected());
}

void RealtimeTest::frameSizeLimits_data()
{
    QTest::addColumn<int>("padding"); // characters of the padding string
    QTest::addColumn<bool>("wide");   // padding of two-byte characters
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("failure");

    Json empty = frame(snapshotData());
    empty["data"]["state"]["pad"] = "";
    // Measures the frame with an empty pad, so that the padding can fill it up to the limit. Each
    // "a" adds one character: with a base of 200, say, limit - 200 of them give exactly the limit.
    const int base = compactJsonText(empty).size();
    QTest::newRow("exactly the limit in ASCII")
        << KeldConnection::frameCharacterLimit - base << false << false << "";
    QTest::newRow("one character over")
        << KeldConnection::frameCharacterLimit - base + 1 << false << false << "too_large";
    // The padding alone takes 2 x 524300 = 1048600 bytes in UTF-8 while the text stays below the
    // character limit, so this row fails only if the size in bytes is checked as well.
    QTest::newRow("fewer characters, more bytes") << 524300 << true << false << "too_large";
    // Binary frames are refused whatever their size: the fake sends a single byte, and the padding
    // column is not used.
    QTest::newRow("binary frame") << 0 << false << true << "too_large";
}

QCoro::Task<> RealtimeTest::doFrameSizeLimits()
{
    QFETCH(int, padding);
    QFETCH(bool, wide);
    QFETCH(bool, binary);
    QFETCH(QString, failure);

    Fixture f;
    auto connecting = f.start();
    f.channel->open();
    co_await connecting;
    if (binary) {
        f.channel->sendBinary();
    } else {
        Json big = frame(snapshotData());
        big["data"]["state"]["pad"] = toStd(QString(padding, wide ? QChar(0xe9) : QChar('a')));
        const QString text = compactJsonText(big);
        // Checks the arithmetic of the row first, since accepting a shorter text would prove
        // nothing about the limit.
        if (!wide && failure.isEmpty()) {
            CO_COMPARE(text.size(), KeldConnection::frameCharacterLimit);
        }
        if (wide) {
            // Were the text over the character limit too, the row would pass without the byte
            // count being tested.
            CO_VERIFY(text.size() < KeldConnection::frameCharacterLimit);
        }
        f.channel->send(text);
    }
    CO_COMPARE(f.failures.size(), failure.isEmpty() ? 0 : 1);
    if (!failure.isEmpty()) {
        CO_COMPARE(kindOf(f.failures[0]), failure);
    }
    CO_COMPARE(f.accepted.size(), failure.isEmpty() ? 1 : 0);
}

QCoro::Task<> RealtimeTest::doOnlyLiveFramesRenewLiveness()
{
    // The liveness rule belongs to the connection: frames the owner judges not live (here those
    // without "live") keep arriving, but the deadline runs from the last live one.
    //
    // Each round sends a live frame, a second one a third of the limit later, then frames that
    // are not live until the channel fails. The checks read the order of events and lower bounds
    // of time, which no delay can break. A round proves the rule only when the machine kept up
    // (the second live frame came before the first one's deadline, and a frame that is not live
    // came within the limit before the failure); a round where it did not is repeated.
    const KeldTiming timing = fastTiming();
    const qint64 limit = timing.livenessTimeout.count();
    const Json live = Json::object({{"live", true}});
    const Json other = Json::object({{"other", true}});
    // The loop ends either with co_return, after a round that proves the rule, or with the check
    // at its end, which fails in the fifth round.
    for (int round = 1;; ++round) {
        // Every round needs a new connection, because one that has ended refuses to connect again.
        auto connection = std::make_shared<KeldConnection>(timing);
        auto channel = std::make_shared<FakeChannel>();
        // What the connection reported, in order, with the clock reading of each: "live" and
        // "other" as it hands frames on, the failure's kind when it fails.
        QElapsedTimer clock;
        clock.start();
        QStringList events;
        QList<qint64> times;
        // Both lists grow together, so an index found in events is valid in times.
        const auto record = [&events, &times, &clock](const QString &event) {
            events.append(event);
            times.append(clock.elapsed());
        };
        // The connection is used directly, without KeldRealtime, so the test can supply its own
        // rule for what is live: a frame with a "live" member.
        auto connecting = SharedTask<bool>::start(connection->connect(
            channel, [](const Json &frame) { return frame.contains("live"); },
            [&record](std::exception_ptr error) { record(kindOf(error)); },
            [&record](const Json &frame) {
                record(frame.contains("live") ? QStringLiteral("live") : QStringLiteral("other"));
            }));
        channel->open();
        CO_VERIFY(co_await connecting);

        // Reads the last event only: whatever is neither "live" nor "other" is the kind of a
        // failure.
        const auto failed = [&events] {
            return !events.isEmpty() && events.last() != QLatin1String("live")
                   && events.last() != QLatin1String("other");
        };
        channel->send(live);
        channel->send(other);
        // A third of 300 ms is 100 ms, which leaves 200 ms of slack before the first deadline and
        // still moves the expected failure from about 300 ms to about 400 ms.
        co_await sleepFor(timing.livenessTimeout / 3);
        // On a slow machine the first deadline may have passed during the sleep.
        if (!failed()) {
            channel->send(live);
        }
        // If frames that are not live renewed the deadline, the failure would never come. The cap
        // of 5000 ms ends the round in that case, and the check after the loop fails.
        while (!failed() && clock.elapsed() < 5000) {
            channel->send(other);
            co_await sleepFor(20ms);
        }

        // Whatever the machine did: one failure, a timeout, no sooner than the limit after the
        // last live frame.
        CO_VERIFY(failed());
        CO_COMPARE(events.last(), QStringLiteral("timeout"));
        CO_COMPARE(events.count(QStringLiteral("timeout")), 1);
        const qsizetype lastLive = events.lastIndexOf(QStringLiteral("live"));
        CO_VERIFY(times.last() - times[lastLive] >= limit);
        co_await connection->close();
        CO_COMPARE(channel->closeCalls, 1);

        // The second live frame moved the deadline: it came before the first one's deadline, and
        // the failure still waited the whole limit after it. Frames that are not live did not:
        // one came within the limit before the failure.
        const bool renewed =
            events.count(QStringLiteral("live")) == 2 && times[lastLive] - times.first() < limit;
        // For example, live frames at 0 and 105 ms, the last other frame at 400 ms and the failure
        // at 405 ms: 105 is below 300, so the deadline was renewed in time, and 405 - 400 = 5 is
        // below 300, so the other frame was ignored.
        const qsizetype lastOther = events.lastIndexOf(QStringLiteral("other"));
        const bool otherIgnored = lastOther > lastLive && times.last() - times[lastOther] < limit;
        if (renewed && otherIgnored) {
            // A connection serves for one use. The channel and the empty callbacks do not matter
            // here, as the call is refused.
            auto again = connection->connect(channel, [](const Json &) { return true; }, {}, {});
            const auto refused = co_await failureOf(std::move(again));
            CO_COMPARE(kindOf(refused), QStringLiteral("closed"));
            co_return;
        }
        CO_VERIFY2(round < 5, qPrintable(QStringLiteral("the machine never kept up: ")
                                         + events.join(QLatin1Char(' '))));
    }
}

// Selecting another room ends the connection from within select, without any further frame, so the
// failure can be read on the next line.
QCoro::Task<> RealtimeTest::doInvalidationEndsChannel()
{
    Fixture f;
    auto connecting = f.start();
    f.channel->open();
    co_await connecting;
    f.channel->send(frame(snapshotData()));
    f.session->select(QStringLiteral("room-2"));
    CO_COMPARE(f.failures.size(), 1);
    CO_COMPARE(kindOf(f.failures[0]), QStringLiteral("stale_connection"));
    // A late frame of the ended channel does nothing.
    f.channel->send(frame(snapshotData("room-2", "e1", 3)));
    // The late frame names room-2, which is the selected room by now, so its content is no reason
    // to refuse it; it is ignored because the channel has ended.
    CO_COMPARE(f.accepted.size(), 1);
    CO_COMPARE(f.failures.size(), 1);
}

QCoro::Task<> RealtimeTest::doReplacedRoomReportsLoss()
{
    // A frame of a new epoch loses the session; the channel reports the loss itself (once), not
    // a stale connection that its owner would keep retrying.
    Fixture f;
    auto connecting = f.start();
    f.channel->open();
    co_await connecting;
    // Establishes e1 as the epoch of the session, so that e2 in the next frame is a change and not
    // a first value.
    f.channel->send(frame(snapshotData("room-1", "e1", 4)));
    f.channel->send(frame(snapshotData("room-1", "e2", 1)));
    CO_COMPARE(f.failures.size(), 1);
    CO_COMPARE(kindOf(f.failures[0]), QStringLiteral("session_lost"));
    CO_COMPARE(f.session->status(), KeldSessionStatus::Lost);
    CO_COMPARE(f.accepted.size(), 1);
}

// A connect during an identity transition is refused at once, although the channel is never
// opened. The refusal leaves through connect alone and not through the callback. It also uses up
// the realtime: after the transition has ended, another start fails with "closed".
QCoro::Task<> RealtimeTest::doRefusedDuringIdentityChange()
{
    Fixture f;
    f.client->lockIdentity();
    f.client->beginIdentityTransition();
    const auto failure = co_await failureOf(f.start().task());
    f.client->endIdentityTransition();
    CO_COMPARE(kindOf(failure), QStringLiteral("identity_changing"));
    CO_COMPARE(f.failures.size(), 0);
    // Never started: the realtime closed the channel itself.
    CO_COMPARE(f.channel->closeCalls, 1);
    const auto again = co_await failureOf(f.start().task());
    CO_COMPARE(kindOf(again), QStringLiteral("closed"));
}

// The channel has to be closed exactly once, whether or not a connection was ever started. A close
// asked for by the owner is not reported as a failure.
QCoro::Task<> RealtimeTest::doCloseLeavesSinkToConnectionOnceStarted()
{
    Fixture f;
    auto connecting = f.start();
    f.channel->open();
    co_await connecting;
    co_await f.realtime->close();
    CO_COMPARE(f.channel->closeCalls, 1);
    CO_VERIFY(!f.channel->listening());
    CO_COMPARE(f.failures.size(), 0);

    // Never connected, so there is no connection whose cleanup could close the channel.
    Fixture unused;
    co_await unused.realtime->close();
    CO_COMPARE(unused.channel->closeCalls, 1);
}

QCoro::Task<> RealtimeTest::doSocketChannelAgainstServer()
{
    FakeStreamServer server;
    // The snapshot goes out as soon as the server sees the connection, so it may arrive before
    // connect has returned.
    server.onConnection(
        [&server](QWebSocket *) { server.send(compactJsonText(frame(snapshotData()))); });
    Fixture f;
    HttpHeaders headers;
    headers.append(HttpHeader{"Authorization", "Keld id:secret"});
    auto channel = connectSocket(server.streamUrl(QStringLiteral("session_id=room-1")), headers);
    // A second realtime on the session of the fixture, whose own realtime and channel stay unused
    // here. Revisions still land in f.accepted, because that subscription belongs to the session.
    auto realtime = std::make_shared<KeldRealtime>(channel, f.session);
    QList<std::exception_ptr> failures;
    int readyCalls = 0;
    auto connecting = realtime->connect([&failures](std::exception_ptr e) { failures.append(e); },
                                        [&readyCalls]() { ++readyCalls; });
    co_await std::move(connecting);
    CO_COMPARE(server.connections(), 1);
    CO_COMPARE(server.requests()[0].rawHeader("Authorization"), QByteArray("Keld id:secret"));
    CO_COMPARE(server.requests()[0].url().query(), QStringLiteral("session_id=room-1"));
    // The frame crosses a real socket, so the test waits for the first ready call and only then
    // checks that there was exactly one.
    CO_EVENTUALLY(readyCalls > 0);
    CO_COMPARE(readyCalls, 1);
    CO_COMPARE(f.accepted.size(), 1);

    server.closeConnection();
    CO_EVENTUALLY(!failures.isEmpty());
    CO_COMPARE(failures.size(), 1);
    CO_COMPARE(kindOf(failures[0]), QStringLiteral("disconnected"));
    // The callbacks refer to locals of this coroutine, so the realtime is closed before those go
    // out of scope.
    co_await realtime->close();
}

QCoro::Task<> RealtimeTest::doSocketChannelRefused()
{
    quint16 port = 0;
    {
        // This server exists just to obtain a port. It is destroyed at the end of the block, so
        // the connection attempt below finds nothing listening there.
        FakeStreamServer closed;
        port = closed.port();
    }
    Fixture f;
    auto channel =
        connectSocket(QUrl(QStringLiteral("ws://127.0.0.1:%1/stream").arg(port)), HttpHeaders{});
    auto realtime = std::make_shared<KeldRealtime>(channel, f.session);
    QList<std::exception_ptr> failures;
    auto connecting =
        realtime->connect([&failures](std::exception_ptr e) { failures.append(e); }, [] {});
    const auto failure = co_await failureOf(std::move(connecting));
    CO_COMPARE(kindOf(failure), QStringLiteral("network"));
    // As with the fake channel, a failure before ready is both thrown and reported once.
    CO_COMPARE(failures.size(), 1);
    co_await realtime->close();
}

// Provides a core application without a GUI, whose event loop the timers and sockets need. The moc
// file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RealtimeTest)
#include "tst_realtime.moc"
