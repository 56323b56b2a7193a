/*
 * Checks how a session turns service replies into snapshots and which of those it keeps. The first
 * tests feed JSON and time texts straight to the parsers. The next hand snapshots to accept and
 * watch the status, the held snapshot, the emissions and the invalidations. The last ones drive
 * poll against a local HTTP server whose handler chooses what is answered and when. Each test
 * selects a room before it accepts or polls, except where the refusal without one is the point. No
 * state is shared between tests, as each builds its own fixture.
 */
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/json.h"
#include "service-client/session.h"

#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_http_server.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>

using namespace keld_client;
using namespace std::chrono_literals;
using vorn_test::failureOf;
using vorn_test::failureText;
using vorn_test::FakeHttpRequest;
using vorn_test::FakeHttpResponder;
using vorn_test::FakeHttpServer;

namespace {

// Leaves out mode, code, last_input, receipt_cursor, saving_backlog and effect_error. The other
// tests parse this object as it stands, so those members have to stay optional. The revision is
// text because the parser refuses a JSON number there.
Json snapshotJson(const char *room = "room-1", const char *epoch = "e1", const char *revision = "5")
{
    Json json = Json::object();
    json["session_id"] = room;
    json["epoch"] = epoch;
    json["revision"] = revision;
    json["state"] = Json::object({{"round", 1}});
    json["server_time"] = "2025-01-02T03:04:05.678Z";
    return json;
}

// Goes through the real parser, so the arguments must be valid for it: a revision such as "5.0"
// would throw here, before accept is reached.
KeldSnapshot snapshot(const char *room, const char *epoch, const char *revision)
{
    return KeldSnapshot::fromJson(snapshotJson(room, epoch, revision));
}

// Wraps a payload the way a successful reply carries it, under "data" beside the wire version.
QByteArray envelope(const Json &data)
{
    Json reply = Json::object();
    reply["wire_version"] = 1;
    reply["data"] = data;
    return compactJsonBytes(reply);
}

// Carries the code under "error" with no "data" member. The HTTP status is not part of it and is
// passed to replyWith separately.
QByteArray errorEnvelope(const char *code)
{
    return compactJsonBytes(Json::object({{"wire_version", 1}, {"error", code}}));
}

// A session over a client that talks to a local fake service; emitted snapshots are recorded.
struct Fixture
{
    // The order of these members matters. Each is initialised from those above it, and destruction
    // runs in reverse, so the subscriptions go before the list and the counter their callbacks
    // write to, and the server goes last.
    FakeHttpServer http;
    // Dividing the durations by ten turns the 20 s exchange timeout into 2 s, so a reply that
    // never comes fails a test soon.
    std::shared_ptr<KeldClient> client = KeldClient::create(
        http.baseUrl(), std::make_unique<NetworkHttpClient>(), KeldTiming{}.scaledDown(10));
    std::shared_ptr<KeldSession> session = std::make_shared<KeldSession>(client);
    QList<KeldSnapshot> emitted;
    int invalidations = 0;
    // Both callbacks hold the address of this fixture, so it has to stay where it was constructed.
    KeldStream<KeldSnapshot>::Subscription snapshots =
        session->snapshots().subscribe([this](const KeldSnapshot &s) { emitted.append(s); });
    KeldStream<quint64>::Subscription invalidated =
        session->invalidations().subscribe([this](const quint64 &) { ++invalidations; });

    // The body runs before any member is destroyed, so whatever dispose still emits reaches live
    // members. The session is disposed before the client it works through is closed. One test
    // disposes the session itself, so dispose has to bear a second call.
    ~Fixture()
    {
        session->dispose();
        client->close();
    }
};

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. The coroutine bodies sit outside the slots section so that they are not run as
// tests themselves.
class SnapshotTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapshotParsing_data();
    void snapshotParsing();
    void serverTimes_data();
    void serverTimes();
    void acceptOrdersSnapshots_data();
    void acceptOrdersSnapshots();
    void lostSessionIgnoresBothEpochsUntilSelect();
    void identityChangeDropsSnapshot();
    // Qt Test calls plain functions and would not wait for a task, so each polling test has a slot
    // that runs its coroutine to the end through CO_RUN.
    void pollSendsCursorOnlyWithSnapshot() { CO_RUN(doPollSendsCursorOnlyWithSnapshot()); }
    void concurrentPollsShareOneRequest() { CO_RUN(doConcurrentPollsShareOneRequest()); }
    void selectDuringPollCancelsItQuietly() { CO_RUN(doSelectDuringPollCancelsItQuietly()); }
    void pollFailures() { CO_RUN(doPollFailures()); }

private:
    QCoro::Task<> doPollSendsCursorOnlyWithSnapshot();
    QCoro::Task<> doConcurrentPollsShareOneRequest();
    QCoro::Task<> doSelectDuringPollCancelsItQuietly();
    QCoro::Task<> doPollFailures();
};

// Each row changes one member of an otherwise complete object, so the outcome can be put down to
// that member. A wrong JSON type or a missing required member gives "type"; text that is present
// but malformed gives "format".
void SnapshotTest::snapshotParsing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value"); // JSON text; empty removes the member
    QTest::addColumn<QString>("expected"); // "ok", "type" or "format"

    QTest::newRow("complete") << QString() << QByteArray() << "ok";
    QTest::newRow("optional mode null") << "mode" << QByteArray("null") << "ok";
    // Thirty digits do not fit a 64-bit integer, so this row holds only while cursors are kept as
    // BigDecimal.
    QTest::newRow("cursor big") << "receipt_cursor"
                                << QByteArray(R"("123456789012345678901234567890")") << "ok";
    QTest::newRow("session id missing") << "session_id" << QByteArray() << "type";
    QTest::newRow("session id number") << "session_id" << QByteArray("7") << "type";
    QTest::newRow("epoch null") << "epoch" << QByteArray("null") << "type";
    QTest::newRow("revision number") << "revision" << QByteArray("5") << "type";
    // Equal to 5 as a number, yet refused: an integer has to be written without a fraction.
    QTest::newRow("revision not integer") << "revision" << QByteArray(R"("5.0")") << "format";
    QTest::newRow("last input not integer") << "last_input" << QByteArray(R"("x")") << "format";
    // The leading space alone makes it malformed; nothing is trimmed.
    QTest::newRow("cursor not integer") << "receipt_cursor" << QByteArray(R"(" 1")") << "format";
    QTest::newRow("state array") << "state" << QByteArray("[]") << "type";
    QTest::newRow("state missing") << "state" << QByteArray() << "type";
    QTest::newRow("backlog text") << "saving_backlog" << QByteArray(R"("true")") << "type";
    QTest::newRow("effect error number") << "effect_error" << QByteArray("1") << "type";
    QTest::newRow("server time date only")
        << "server_time" << QByteArray(R"("2025-01-02")") << "format";
    // The text has the right shape but names a day that does not exist, so matching the pattern is
    // not enough.
    QTest::newRow("server time invalid day")
        << "server_time" << QByteArray(R"("2025-02-30T00:00:00Z")") << "format";
}

// Starts from an object with the optional members filled in, applies the row's change and records
// which exception type comes out, if any. An exception of another type is not caught here and
// would fail the test.
void SnapshotTest::snapshotParsing()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);

    Json json = snapshotJson();
    json["mode"] = "duel";
    json["code"] = "ACDEFH";
    json["last_input"] = "3";
    json["receipt_cursor"] = "9";
    json["saving_backlog"] = true;
    json["effect_error"] = "save_failed";
    if (!key.isEmpty()) {
        if (value.isEmpty()) {
            json.erase(key.toStdString());
        } else {
            // Parsed outside the try block, so a row whose own JSON text is broken cannot pass as
            // an expected "type" or "format" outcome.
            json[key.toStdString()] = parseJson(value);
        }
    }
    QString outcome = QStringLiteral("ok");
    try {
        const KeldSnapshot parsed = KeldSnapshot::fromJson(json);
        // Only the unchanged object has known values for all members; the changed rows are judged
        // by their outcome.
        if (key.isEmpty()) {
            QCOMPARE(parsed.sessionId(), QStringLiteral("room-1"));
            QCOMPARE(parsed.mode(), QStringLiteral("duel"));
            QCOMPARE(parsed.code(), QStringLiteral("ACDEFH"));
            QCOMPARE(parsed.epoch(), QStringLiteral("e1"));
            QCOMPARE(parsed.revision(), BigDecimal(5));
            QCOMPARE(parsed.receiptCursor(), BigDecimal(9));
            QVERIFY(parsed.savingBacklog());
            QCOMPARE(parsed.effectError().value_or(QString()), QStringLiteral("save_failed"));
            QVERIFY(parsed.state() == Json::object({{"round", 1}}));
        }
        // An explicit null is read as an absent mode, which shows as an empty string rather than
        // an error.
        if (key == QLatin1String("mode")) {
            QCOMPARE(parsed.mode(), QString());
        }
    } catch (const JsonTypeError &) {
        outcome = QStringLiteral("type");
    } catch (const FormatError &) {
        outcome = QStringLiteral("format");
    }
    QCOMPARE(outcome, expected);
}

void SnapshotTest::serverTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("epochMs"); // -1: refused

    // The moment 03:04:05 UTC in milliseconds; the rows state what they expect relative to it.
    const qint64 base =
        QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc()).toMSecsSinceEpoch();
    QTest::newRow("utc with millis") << "2025-01-02T03:04:05.678Z" << base + 678;
    // 05:04:05 at two hours ahead of UTC is 03:04:05 UTC, so the offset has to be subtracted.
    QTest::newRow("offset") << "2025-01-02T05:04:05+02:00" << base;
    // Without a zone the text must not be read as local time, or the result would depend on the
    // machine running the test.
    QTest::newRow("no zone is utc") << "2025-01-02T03:04:05" << base;
    // The fraction .678999 is cut to 678 ms; rounding would give 679.
    QTest::newRow("micros cut") << "2025-01-02T03:04:05.678999Z" << base + 678;
    // The whole text has to match, so even one newline after a valid time is refused.
    QTest::newRow("trailing newline") << "2025-01-02T03:04:05Z\n" << qint64(-1);
    QTest::newRow("words") << "yesterday" << qint64(-1);
}

// A refused text is reported as an invalid QDateTime, not as an exception. The time spec is
// compared as well, because two QDateTime values can name the same moment in different zones.
void SnapshotTest::serverTimes()
{
    QFETCH(QString, text);
    QFETCH(qint64, epochMs);
    const QDateTime time = parseServerTime(text);
    if (epochMs < 0) {
        QVERIFY(!time.isValid());
    } else {
        QVERIFY(time.isValid());
        QCOMPARE(time.toMSecsSinceEpoch(), epochMs);
        QCOMPARE(time.timeSpec(), Qt::UTC);
    }
}

// The rows also fix which check wins. A snapshot of another room is dropped before its epoch
// counts, and a changed epoch outweighs any revision. The revision decides only within the same
// room and epoch.
void SnapshotTest::acceptOrdersSnapshots_data()
{
    QTest::addColumn<QString>("before"); // status with room-1/e1/5 held, or "empty"
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("epoch");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QString>("after"); // status afterwards
    QTest::addColumn<QString>("held");  // revision held afterwards ("" for none)
    QTest::addColumn<bool>("raisesLost");

    QTest::newRow("first snapshot") << "empty"
                                    << "room-1"
                                    << "e1"
                                    << "5" << true << "connected"
                                    << "5" << false;
    QTest::newRow("higher revision") << "idle"
                                     << "room-1"
                                     << "e1"
                                     << "6" << true << "connected"
                                     << "6" << false;
    // Twenty-one digits are beyond 64 bits, so revisions have to be compared as big numbers. A
    // comparison as text would put this one below "5".
    QTest::newRow("much higher revision") << "connected"
                                          << "room-1"
                                          << "e1"
                                          << "123456789012345678901" << true << "connected"
                                          << "123456789012345678901" << false;
    // The same revision brings no new state, so nothing is emitted, but it proves contact and
    // moves the status from idle to connected.
    QTest::newRow("equal revision only connects") << "idle"
                                                  << "room-1"
                                                  << "e1"
                                                  << "5" << false << "connected"
                                                  << "5" << false;
    // An older revision changes nothing at all, not even the status.
    QTest::newRow("lower revision ignored") << "idle"
                                            << "room-1"
                                            << "e1"
                                            << "4" << false << "idle"
                                            << "5" << false;
    // The epoch differs too, yet the session is not lost, since the epoch of another room says
    // nothing about this one.
    QTest::newRow("other room ignored") << "connected"
                                        << "room-2"
                                        << "e2"
                                        << "9" << false << "connected"
                                        << "5" << false;
    QTest::newRow("suspended ignores") << "suspended"
                                       << "room-1"
                                       << "e1"
                                       << "6" << false << "suspended"
                                       << "5" << false;
    QTest::newRow("lost ignores") << "lost"
                                  << "room-1"
                                  << "e1"
                                  << "6" << false << "lost"
                                  << "5" << false;
    // Revision 5 of the old epoch stays held after the loss; the snapshot of the new epoch is
    // neither stored nor emitted.
    QTest::newRow("new epoch loses the room") << "connected"
                                              << "room-1"
                                              << "e2"
                                              << "1" << false << "lost"
                                              << "5" << true;
    // Epochs are only compared for equality. "e0" would sort before "e1" but still counts as a
    // change, and revision 9 does not help it.
    QTest::newRow("new epoch even when lower") << "idle"
                                               << "room-1"
                                               << "e0"
                                               << "9" << false << "lost"
                                               << "5" << true;
}

// Brings a session into the row's starting state, hands it one more snapshot and checks everything
// that call may have changed.
void SnapshotTest::acceptOrdersSnapshots()
{
    QFETCH(QString, before);
    QFETCH(QString, room);
    QFETCH(QString, epoch);
    QFETCH(QString, revision);
    QFETCH(bool, emitted);
    QFETCH(QString, after);
    QFETCH(QString, held);
    QFETCH(bool, raisesLost);

    const QMap<QString, KeldSessionStatus> statuses{{"idle", KeldSessionStatus::Idle},
                                                    {"connected", KeldSessionStatus::Connected},
                                                    {"suspended", KeldSessionStatus::Suspended},
                                                    {"lost", KeldSessionStatus::Lost}};
    Fixture f;
    f.session->select(QStringLiteral("room-1"));
    // The held snapshot has to be accepted first, since accept leaves the session connected; only
    // then is the row's status forced on it. Its emission is cleared so that the count below
    // covers the tested call alone.
    if (before != QLatin1String("empty")) {
        f.session->accept(snapshot("room-1", "e1", "5"));
        f.session->setStatus(statuses.value(before));
        f.emitted.clear();
    }
    // The counter is compared as a difference, so invalidations raised during the set-up do not
    // count.
    const int invalidationsBefore = f.invalidations;
    bool lost = false;
    try {
        // The qPrintable buffers live until the end of this full expression, which is long enough
        // because snapshot copies the texts into JSON.
        f.session->accept(snapshot(qPrintable(room), qPrintable(epoch), qPrintable(revision)));
    } catch (const KeldException &e) {
        QCOMPARE(e.code, QStringLiteral("session_lost"));
        // Zero, as the loss was found by comparing epochs and no HTTP reply was involved.
        QCOMPARE(e.status, 0);
        lost = true;
    }
    QCOMPARE(lost, raisesLost);
    QCOMPARE(f.emitted.size(), emitted ? 1 : 0);
    QCOMPARE(f.session->status(), statuses.value(after));
    QCOMPARE(f.session->snapshot() ? f.session->snapshot()->revision().toString() : QString(),
             held);
    // Losing the room invalidates exactly once; accepting or ignoring a snapshot does not
    // invalidate.
    QCOMPARE(f.invalidations - invalidationsBefore, raisesLost ? 1 : 0);
}

// The loss is raised once, by the first snapshot of the new epoch. After that, snapshots of the
// old and the new epoch alike are ignored without an exception, so one emission remains.
void SnapshotTest::lostSessionIgnoresBothEpochsUntilSelect()
{
    Fixture f;
    f.session->select(QStringLiteral("room-1"));
    f.session->accept(snapshot("room-1", "e1", "1"));
    QVERIFY_THROWS_EXCEPTION(KeldException, f.session->accept(snapshot("room-1", "e2", "1")));
    f.session->accept(snapshot("room-1", "e1", "2"));
    f.session->accept(snapshot("room-1", "e2", "2"));
    QCOMPARE(f.emitted.size(), 1);
    QCOMPARE(f.session->status(), KeldSessionStatus::Lost);

    // Selecting the same room again is the way out of the lost state. It drops the held snapshot,
    // so "e2" is now the first epoch seen and not a change.
    f.session->select(QStringLiteral("room-1"));
    QCOMPARE(f.session->status(), KeldSessionStatus::Idle);
    QVERIFY(!f.session->snapshot());
    f.session->accept(snapshot("room-1", "e2", "2"));
    QCOMPARE(f.emitted.size(), 2);
    QCOMPARE(f.session->status(), KeldSessionStatus::Connected);

    f.session->dispose();
    QVERIFY_THROWS_EXCEPTION(KeldException, f.session->select(QStringLiteral("room-1")));
}

// An identity change takes away what was received under the old identity but keeps the chosen
// room. The higher generation lets work begun before the change be told from work begun after it.
void SnapshotTest::identityChangeDropsSnapshot()
{
    Fixture f;
    f.session->select(QStringLiteral("room-1"));
    f.session->accept(snapshot("room-1", "e1", "1"));
    const quint64 generation = f.session->generation();
    f.client->advanceIdentity();
    QVERIFY(!f.session->snapshot());
    QCOMPARE(f.session->status(), KeldSessionStatus::Idle);
    QCOMPARE(f.session->sessionId().value_or(QString()), QStringLiteral("room-1"));
    QVERIFY(f.session->generation() > generation);

    // A suspended session stays suspended through an identity change; only resume brings it back,
    // here to idle, as no snapshot is held.
    f.session->suspend();
    f.client->advanceIdentity();
    QCOMPARE(f.session->status(), KeldSessionStatus::Suspended);
    f.session->resume();
    QCOMPARE(f.session->status(), KeldSessionStatus::Idle);
}

QCoro::Task<> SnapshotTest::doPollSendsCursorOnlyWithSnapshot()
{
    Fixture f;
    // The room name holds a space to show that it is percent-encoded in the path, while the reply
    // carries it plain and still matches the selection.
    f.http.setHandler([](const FakeHttpRequest &, FakeHttpResponder responder) {
        responder.respond(200, envelope(snapshotJson("room 1", "e1", "7")));
    });
    f.session->select(QStringLiteral("room 1"));
    co_await f.session->poll();
    CO_COMPARE(f.http.requests().size(), 1);
    CO_COMPARE(f.http.requests()[0].method, QByteArray("GET"));
    // The whole target is compared, so a query string on the first poll would fail here. Without a
    // snapshot there is no position to continue from.
    CO_COMPARE(f.http.requests()[0].target, QByteArray("/api/keld/v1/sessions/room%201/events"));
    CO_COMPARE(f.emitted.size(), 1);
    CO_VERIFY(!f.session->polling());

    co_await f.session->poll();
    // The cursor is the revision of the held snapshot, 7, and it goes with that snapshot's epoch.
    CO_COMPARE(f.http.requests()[1].query(), QByteArray("cursor=7&epoch=e1"));
    CO_COMPARE(f.emitted.size(), 1); // the same revision again only confirms
}

QCoro::Task<> SnapshotTest::doConcurrentPollsShareOneRequest()
{
    Fixture f;
    QList<FakeHttpResponder> held;
    // Keeps the responder instead of answering, so the first request is still open when the second
    // poll starts.
    f.http.setHandler(
        [&held](const FakeHttpRequest &, FakeHttpResponder responder) { held.append(responder); });
    f.session->select(QStringLiteral("room-1"));
    auto first = SharedTask<void>::start(f.session->poll());
    auto second = SharedTask<void>::start(f.session->poll());
    CO_EVENTUALLY(!held.isEmpty());
    CO_COMPARE(held.size(), 1);
    held[0].respond(200, envelope(snapshotJson("room-1", "e1", "3")));
    co_await first;
    co_await second;
    // Counted again after both polls have ended, because a second request could have arrived later
    // than the check above.
    CO_COMPARE(f.http.requests().size(), 1);
    CO_COMPARE(f.emitted.size(), 1);
}

// The caller that changed the room has no use for an error from the old poll, so that poll ends as
// if it had succeeded and its reply is dropped.
QCoro::Task<> SnapshotTest::doSelectDuringPollCancelsItQuietly()
{
    Fixture f;
    QList<FakeHttpResponder> held;
    f.http.setHandler(
        [&held](const FakeHttpRequest &, FakeHttpResponder responder) { held.append(responder); });
    f.session->select(QStringLiteral("room-1"));
    auto poll = SharedTask<void>::start(f.session->poll());
    CO_EVENTUALLY(!held.isEmpty());
    CO_COMPARE(held.size(), 1);
    f.session->select(QStringLiteral("room-2"));
    // The poll is given up within select itself, with no need to wait for the event loop.
    CO_VERIFY(!f.session->polling());
    const auto failure = co_await failureOf(poll.task());
    CO_VERIFY2(!failure, qPrintable(failureText(failure)));
    held[0].respond(200, envelope(snapshotJson("room-1", "e1", "3")));
    // That nothing happens can only be checked after the late reply has had time to arrive, so the
    // event loop gets 20 ms.
    co_await sleepFor(20ms);
    CO_COMPARE(f.emitted.size(), 0);
    CO_VERIFY(!f.session->snapshot());
}

QCoro::Task<> SnapshotTest::doPollFailures()
{
    Fixture f;
    // Nothing selected, or a closed selection: nothing is asked.
    auto failure = co_await failureOf(f.session->poll());
    CO_VERIFY(hasCode(failure, QStringLiteral("inactive_session")));

    // A service error is raised as it came.
    f.http.replyWith(503, errorEnvelope("unavailable"));
    f.session->select(QStringLiteral("room-1"));
    failure = co_await failureOf(f.session->poll());
    CO_VERIFY(hasCode(failure, QStringLiteral("unavailable")));
    // A failing service does not change the session's status, and the next poll can go ahead on
    // the same selection.
    CO_COMPARE(f.session->status(), KeldSessionStatus::Idle);

    // "session_lost" loses the session, which then refuses to poll.
    f.http.replyWith(410, errorEnvelope("session_lost"));
    failure = co_await failureOf(f.session->poll());
    CO_VERIFY(hasCode(failure, QStringLiteral("session_lost")));
    CO_COMPARE(f.session->status(), KeldSessionStatus::Lost);
    failure = co_await failureOf(f.session->poll());
    // The server would still answer "session_lost", so this different code shows that the session
    // refused by itself.
    CO_VERIFY(hasCode(failure, QStringLiteral("inactive_session")));

    // A reply of a new epoch loses the room quietly: accept invalidated the poll itself.
    f.session->select(QStringLiteral("room-1"));
    // Gives the session an epoch to differ from. Without it the "e2" reply would be taken as a
    // first snapshot and the room would not be lost.
    f.session->accept(snapshot("room-1", "e1", "1"));
    f.http.setHandler([](const FakeHttpRequest &, FakeHttpResponder responder) {
        responder.respond(200, envelope(snapshotJson("room-1", "e2", "2")));
    });
    failure = co_await failureOf(f.session->poll());
    CO_VERIFY2(!failure, qPrintable(failureText(failure)));
    CO_COMPARE(f.session->status(), KeldSessionStatus::Lost);
}

// The class is declared in a source file, so the moc output has to be included after it for the
// slots to be found and run.
QTEST_GUILESS_MAIN(SnapshotTest)
#include "tst_snapshot.moc"
