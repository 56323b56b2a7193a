#include "service-client/errors.h"
#include "service-client/transport.h"

#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_http_server.h"

#include <QElapsedTimer>
#include <QTest>

#include <utility>
#include <vector>

using namespace keld_client;
using namespace std::chrono_literals;
using vorn_test::FakeHttpRequest;
using vorn_test::FakeHttpResponder;
using vorn_test::FakeHttpServer;

namespace {

// The other fields keep their defaults. Two seconds bound the wait on an exchange that gets no
// answer; a test that expects another code than timeout has to reach its end within that time.
KeldTiming fastTiming()
{
    KeldTiming timing;
    timing.exchangeTimeout = 2s;
    return timing;
}

// The server is declared before the transport, so the transport is destroyed first and its
// exchanges do not outlive the server they talk to.
struct Fixture
{
    FakeHttpServer server;
    KeldHttpTransport transport{std::make_unique<NetworkHttpClient>(), fastTiming()};

    QUrl url(const QString &path = QStringLiteral("/api/keld/v1/account")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path));
    }

    // A plain function that hands back the task of request, with no body and no extra headers.
    // Without a token the exchange can end by reply, failure, deadline or close, but not by
    // cancel.
    QCoro::Task<KeldHttpReply> get(std::optional<CancelToken> cancel = {})
    {
        return transport.request("GET", url(), std::nullopt, std::move(cancel), {});
    }
    // The body limit is tested through this one, so the bytes go to the transport exactly as
    // given, with no token and no headers.
    QCoro::Task<KeldHttpReply> post(QByteArray body)
    {
        return transport.request("POST", url(), std::move(body), std::nullopt, {});
    }
};

} // namespace

// The HTTP exchange: replies of every status, headers in order, limits both ways, deadline,
// cancel, the in-flight cap and close, each ending exactly once.
class TestTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the function of the same name plus _data and runs the slot once
    // for each row it adds.
    void everyStatusIsAReply_data();
    // Qt Test calls plain void slots, so the coroutine sits in a separate do-function that CO_RUN
    // drives. QFETCH inside it reads the row of the slot now running, so it belongs at the start,
    // before the first co_await.
    void everyStatusIsAReply() { CO_RUN(doEveryStatusIsAReply()); }
    void headersAreSentInOrder() { CO_RUN(doHeadersAreSentInOrder()); }
    void requestBodyLimits_data();
    void requestBodyLimits() { CO_RUN(doRequestBodyLimits()); }
    void replyBodyLimit_data();
    void replyBodyLimit() { CO_RUN(doReplyBodyLimit()); }
    void slowExchangeTimesOut() { CO_RUN(doSlowExchangeTimesOut()); }
    void cancelTokenEndsTheExchange() { CO_RUN(doCancelTokenEndsTheExchange()); }
    void cancelledTokenSendsNothing() { CO_RUN(doCancelledTokenSendsNothing()); }
    void lateReplyAndLateCancelChangeNothing() { CO_RUN(doLateReplyAndLateCancelChangeNothing()); }
    void sixtyFifthExchangeIsBusy() { CO_RUN(doSixtyFifthExchangeIsBusy()); }
    void closeFailsEveryExchangeInFlight() { CO_RUN(doCloseFailsEveryExchangeInFlight()); }
    void refusedConnectionIsANetworkError() { CO_RUN(doRefusedConnectionIsANetworkError()); }
    void droppedConnectionIsANetworkError() { CO_RUN(doDroppedConnectionIsANetworkError()); }
    void redirectsAreNotFollowed() { CO_RUN(doRedirectsAreNotFollowed()); }
    void utf16LengthCountsCodeUnits();

private:
    // These are ordinary private members and not slots; otherwise Qt Test would take them for
    // tests of their own.
    QCoro::Task<> doEveryStatusIsAReply();
    QCoro::Task<> doHeadersAreSentInOrder();
    QCoro::Task<> doRequestBodyLimits();
    QCoro::Task<> doReplyBodyLimit();
    QCoro::Task<> doSlowExchangeTimesOut();
    QCoro::Task<> doCancelTokenEndsTheExchange();
    QCoro::Task<> doCancelledTokenSendsNothing();
    QCoro::Task<> doLateReplyAndLateCancelChangeNothing();
    QCoro::Task<> doSixtyFifthExchangeIsBusy();
    QCoro::Task<> doCloseFailsEveryExchangeInFlight();
    QCoro::Task<> doRefusedConnectionIsANetworkError();
    QCoro::Task<> doDroppedConnectionIsANetworkError();
    QCoro::Task<> doRedirectsAreNotFollowed();
};

// Error statuses are ordinary replies at this level, and bodies come through unread: "slow down"
// is no JSON although the test labels it application/json, and 204 has no body at all.
void TestTransport::everyStatusIsAReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("200") << 200 << QByteArray(R"({"wire_version":1,"data":{}})");
    QTest::newRow("204 empty") << 204 << QByteArray();
    QTest::newRow("400") << 400 << QByteArray(R"({"wire_version":1,"error":"bad"})");
    QTest::newRow("401") << 401 << QByteArray(R"({"wire_version":1,"error":"unauthorized"})");
    QTest::newRow("404") << 404 << QByteArray(R"({"wire_version":1})");
    QTest::newRow("409") << 409 << QByteArray(R"({"wire_version":1,"error":"conflict"})");
    QTest::newRow("429") << 429 << QByteArray("slow down");
    QTest::newRow("500") << 500 << QByteArray(R"({"wire_version":1,"error":"internal"})");
    QTest::newRow("503") << 503 << QByteArray("{}");
}

// The reply is awaited without failureOf, because an error status must come back as a value here.
// A transport that threw on 404 would not get as far as the comparisons.
QCoro::Task<> TestTransport::doEveryStatusIsAReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    Fixture fixture;
    fixture.server.replyWith(status, body,
                             {{"Content-Type", "application/json"}, {"X-Keld-Account", "abc"}});
    const KeldHttpReply reply = co_await fixture.get();
    CO_COMPARE(reply.status, status);
    CO_COMPARE(reply.body, body);
    // The server sent X-Keld-Account, so this also shows that the lookup ignores case. A missing
    // header becomes an empty text and fails the comparison instead of reading an empty optional.
    CO_COMPARE(reply.header("x-keld-account").value_or(QByteArray()), QByteArray("abc"));
    // The place must already be free when the caller resumes, not some time later.
    CO_COMPARE(fixture.transport.inFlight(), 0);
}

QCoro::Task<> TestTransport::doHeadersAreSentInOrder()
{
    Fixture fixture;
    const HttpHeaders headers{{"Content-Type", "application/json"},
                              {"X-Keld-Version", "1"},
                              {"Authorization", "Keld a:b"},
                              {"X-Vorn-Ostle-Version", "0.3.0"}};
    // The reply itself is dropped; what counts is the request as the server received it.
    co_await fixture.transport.request("POST", fixture.url(), QByteArray("{}"), std::nullopt,
                                       headers);
    CO_COMPARE(fixture.server.requests().size(), 1);
    const FakeHttpRequest &request = fixture.server.requests().first();
    CO_COMPARE(request.method, QByteArray("POST"));
    CO_COMPARE(request.target, QByteArray("/api/keld/v1/account"));
    CO_COMPARE(request.body, QByteArray("{}"));
    CO_COMPARE(request.header("content-type"), QByteArray("application/json"));
    CO_COMPARE(request.header("authorization"), QByteArray("Keld a:b"));
    // The headers keep their order.
    QList<QByteArray> ours;
    // The HTTP stack adds headers of its own, such as Host, so the list is cut down to the four
    // names the test passed in before the order is compared. Lower case is used because header
    // names carry no case in HTTP.
    for (const auto &name : request.headerNames()) {
        const QByteArray lower = name.toLower();
        if (lower.startsWith("x-") || lower == "authorization" || lower == "content-type") {
            ours.append(lower);
        }
    }
    CO_COMPARE(ours, (QList<QByteArray>{"content-type", "x-keld-version", "authorization",
                                        "x-vorn-ostle-version"}));
}

// The limit is 65536 bytes of UTF-8, not characters, so the rows sit on both sides of it by byte
// count.
void TestTransport::requestBodyLimits_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("sent");

    QTest::newRow("65536 bytes") << QByteArray(65536, 'a') << true;
    QTest::newRow("65537 bytes") << QByteArray(65537, 'a') << false;
    // 30000 two-byte and 10000 three-byte characters make 60000 + 30000 = 90000 bytes, over the
    // limit, while the text has just 40000 UTF-16 units. A check that counted characters would let
    // it through.
    QTest::newRow("30000 characters over 65536 bytes")
        << QString(30000, QChar(0x0416)).append(QString(10000, QChar(0x4e2d))).toUtf8() << false;
    // 21845 * 3 = 65535 bytes, one below the limit, so multi-byte text is not refused for its
    // kind.
    QTest::newRow("21845 three-byte characters") << QString(21845, QChar(0x4e2d)).toUtf8() << true;
}

QCoro::Task<> TestTransport::doRequestBodyLimits()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, sent);
    Fixture fixture;
    const auto failure = co_await vorn_test::failureOf(fixture.post(body));
    CO_COMPARE(static_cast<bool>(failure), !sent);
    if (!sent) {
        CO_VERIFY(hasCode(failure, QStringLiteral("too_large")));
    }
    // A refusal has to come before the network: the server must have seen nothing, not a request
    // that was cut off.
    CO_COMPARE(fixture.server.requests().size(), sent ? 1 : 0);
}

// Replies have a larger limit than requests: 1 MiB, with 1048576 bytes still accepted and 1048577
// refused. The 4 MiB row goes far past it, so the refusal is not tied to the exact edge.
void TestTransport::replyBodyLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("exactly 1 MiB") << 1048576 << true;
    QTest::newRow("one byte more") << 1048577 << false;
    QTest::newRow("4 MiB") << 4 * 1048576 << false;
}

QCoro::Task<> TestTransport::doReplyBodyLimit()
{
    QFETCH(int, size);
    QFETCH(bool, accepted);
    Fixture fixture;
    fixture.server.replyWith(200, QByteArray(size, 'x'));
    const auto failure = co_await vorn_test::failureOf(fixture.get());
    CO_COMPARE(static_cast<bool>(failure), !accepted);
    if (!accepted) {
        CO_VERIFY(hasCode(failure, QStringLiteral("too_large")));
    }
    // An exchange that is broken off for its size must give back its place just as a finished one
    // does.
    CO_COMPARE(fixture.transport.inFlight(), 0);
}

// One exchange that is never answered: how long it took to fail, and how it failed.
static QCoro::Task<std::pair<qint64, std::exception_ptr>>
unansweredExchange(KeldHttpTransport *transport, QUrl url)
{
    // A QCoro task runs as soon as it is called, up to its first suspension, so the stopwatch
    // starts with the call and not when the caller awaits the result.
    QElapsedTimer stopwatch;
    stopwatch.start();
    const auto failure = co_await vorn_test::failureOf(
        transport->request("GET", url, std::nullopt, std::nullopt, {}));
    // The time is taken when this exchange ends. The caller may await the task much later without
    // adding to it.
    co_return std::make_pair(stopwatch.elapsed(), failure.error);
}

QCoro::Task<> TestTransport::doSlowExchangeTimesOut()
{
    FakeHttpServer server;
    KeldTiming timing;
    timing.exchangeTimeout = 1000ms;
    KeldHttpTransport transport(std::make_unique<NetworkHttpClient>(), timing);
    // The handler lets its responder go without using it, so the deadline is what must end these
    // exchanges.
    server.setHandler([](const FakeHttpRequest &, FakeHttpResponder) {});
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(server.port()));
    // A coarse timer moves its wake-up by up to 5% to a round point of the clock, as often before
    // the deadline as after it; exchanges started at spread-out moments would meet such a point
    // early about every other time. The deadline must never end an exchange before its time.
    std::vector<QCoro::Task<std::pair<qint64, std::exception_ptr>>> exchanges;
    // The eight starts fall at about 0, 37, 74 and so on up to 259 ms. That spreads them over far
    // more than the 50 ms that 5% of the deadline would be, and all are running before the first
    // one can time out.
    for (int i = 0; i < 8; ++i) {
        exchanges.push_back(unansweredExchange(&transport, url));
        co_await sleepFor(37ms);
    }
    for (auto &exchange : exchanges) {
        const auto [elapsed, failure] = co_await std::move(exchange);
        CO_VERIFY(hasCode(failure, QStringLiteral("timeout")));
        CO_VERIFY(isTransient(failure));
        // Only the lower bound is checked; a loaded machine may deliver the timeout late without
        // failing the test.
        CO_VERIFY2(elapsed >= 1000,
                   qPrintable(QStringLiteral("timed out after %1 ms").arg(elapsed)));
    }
    CO_COMPARE(transport.inFlight(), 0);
}

QCoro::Task<> TestTransport::doCancelTokenEndsTheExchange()
{
    Fixture fixture;
    fixture.server.setHandler([](const FakeHttpRequest &, FakeHttpResponder) {});
    CancelToken cancel;
    // The token is handed over by copy, yet the later cancel on the local one must reach the
    // exchange: copies share their state. SharedTask keeps the exchange running while the test
    // goes on.
    const auto running = SharedTask<KeldHttpReply>::start(fixture.get(cancel));
    // Cancelled while the service holds the request.
    CO_EVENTUALLY(fixture.server.requests().size() == 1);
    cancel.cancel();
    const auto failure = co_await vorn_test::failureOf(running.task());
    CO_VERIFY(hasCode(failure, QStringLiteral("cancelled")));
    CO_COMPARE(fixture.transport.inFlight(), 0);
}

QCoro::Task<> TestTransport::doCancelledTokenSendsNothing()
{
    Fixture fixture;
    CancelToken cancel;
    cancel.cancel();
    const auto failure = co_await vorn_test::failureOf(fixture.get(cancel));
    CO_VERIFY(hasCode(failure, QStringLiteral("cancelled")));
    // A request sent by mistake would need a moment to arrive. Without this pause the count would
    // be zero whether or not something was sent.
    co_await sleepFor(50ms);
    CO_COMPARE(fixture.server.requests().size(), 0);
}

QCoro::Task<> TestTransport::doLateReplyAndLateCancelChangeNothing()
{
    Fixture fixture;
    // The service answers only after the exchange was cancelled: the cancel stands.
    QList<vorn_test::FakeHttpResponder> held;
    // The responder is copied out of the handler so that the test can choose the moment of the
    // reply.
    fixture.server.setHandler(
        [&held](const FakeHttpRequest &, FakeHttpResponder responder) { held.append(responder); });
    CancelToken cancel;
    auto pending = SharedTask<KeldHttpReply>::start(fixture.get(cancel));
    CO_EVENTUALLY(!held.isEmpty());
    cancel.cancel();
    // Nothing is awaited between the cancel and this reply, so the cancel comes first beyond
    // doubt.
    held.first().respond(200, R"({"wire_version":1})");
    CO_VERIFY(hasCode(co_await vorn_test::failureOf(pending.task()), QStringLiteral("cancelled")));
    // Gives the late reply time to reach the client before the outcome is looked at once more.
    co_await sleepFor(20ms);
    CO_VERIFY(pending.isFailed());

    // A cancel after the reply arrived changes nothing either.
    fixture.server.replyWith(200, R"({"wire_version":1})");
    CancelToken late;
    const KeldHttpReply reply = co_await fixture.get(late);
    late.cancel();
    CO_COMPARE(reply.status, 200);
    CO_COMPARE(fixture.transport.inFlight(), 0);
}

QCoro::Task<> TestTransport::doSixtyFifthExchangeIsBusy()
{
    Fixture fixture;
    fixture.server.setHandler([](const FakeHttpRequest &, FakeHttpResponder) {});
    QList<SharedTask<KeldHttpReply>> held;
    QList<CancelToken> tokens;
    // The loop follows the constant while the checks below spell out 64, so changing the cap shows
    // up here as a failure.
    for (int i = 0; i < KeldHttpTransport::maxInFlight; ++i) {
        tokens.append(CancelToken());
        held.append(SharedTask<KeldHttpReply>::start(fixture.get(tokens.last())));
    }
    // Nothing was awaited since the loop, so an exchange must be counted the moment it starts,
    // before it has reached the server.
    CO_COMPARE(fixture.transport.inFlight(), 64);
    const auto busy = co_await vorn_test::failureOf(fixture.get());
    CO_VERIFY(hasCode(busy, QStringLiteral("busy")));
    tokens.first().cancel();
    // The place has to be free as soon as cancel returns, again with no co_await in between.
    CO_COMPARE(fixture.transport.inFlight(), 63);
    fixture.server.replyWith(200, "{}");
    CancelToken last;
    auto accepted = SharedTask<KeldHttpReply>::start(fixture.get(last));
    CO_COMPARE(fixture.transport.inFlight(), 64);
    // The first token was cancelled before and is cancelled again here, which must do no harm.
    for (auto &token : tokens) {
        token.cancel();
    }
    last.cancel();
    for (const auto &task : held) {
        CO_VERIFY(hasCode(co_await vorn_test::failureOf(task.task()), QStringLiteral("cancelled")));
    }
    // How this exchange ended is left open; failureOf keeps a possible exception from ending the
    // test, and awaiting it lets the count settle.
    co_await vorn_test::failureOf(accepted.task());
    CO_COMPARE(fixture.transport.inFlight(), 0);
}

QCoro::Task<> TestTransport::doCloseFailsEveryExchangeInFlight()
{
    Fixture fixture;
    fixture.server.setHandler([](const FakeHttpRequest &, FakeHttpResponder) {});
    const auto first = SharedTask<KeldHttpReply>::start(fixture.get());
    const auto second = SharedTask<KeldHttpReply>::start(fixture.get());
    CO_EVENTUALLY(fixture.server.requests().size() == 2);
    fixture.transport.close();
    // Closing twice must be harmless. The third request further down shows that a closed transport
    // also refuses new work with the same code.
    fixture.transport.close();
    CO_VERIFY(hasCode(co_await vorn_test::failureOf(first.task()), QStringLiteral("closed")));
    CO_VERIFY(hasCode(co_await vorn_test::failureOf(second.task()), QStringLiteral("closed")));
    CO_VERIFY(hasCode(co_await vorn_test::failureOf(fixture.get()), QStringLiteral("closed")));
    CO_COMPARE(fixture.transport.inFlight(), 0);
}

QCoro::Task<> TestTransport::doRefusedConnectionIsANetworkError()
{
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free port. The inner scope then destroys the listener,
        // so nothing accepts connections there when the request is made.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    KeldHttpTransport transport(std::make_unique<NetworkHttpClient>(), fastTiming());
    const auto failure = co_await vorn_test::failureOf(
        transport.request("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)),
                          std::nullopt, std::nullopt, {}));
    // The error code sits in NetworkError, which an exception_ptr does not show, so the exception
    // is thrown again and caught by type. Another type leaves the flag false and fails the check
    // below.
    bool network = false;
    try {
        std::rethrow_exception(failure.error);
    } catch (const NetworkError &error) {
        network = error.code == QNetworkReply::ConnectionRefusedError;
    } catch (...) {
    }
    CO_VERIFY(network);
    CO_VERIFY(isTransient(failure));
}

QCoro::Task<> TestTransport::doDroppedConnectionIsANetworkError()
{
    Fixture fixture;
    fixture.server.setHandler([](const FakeHttpRequest &, FakeHttpResponder responder) {
        // The header promises 100 bytes and 6 follow before the connection drops, so the status
        // line has arrived but the body can't be completed. It must not pass for a short reply.
        responder.writeRaw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"wire");
        responder.dropConnection();
    });
    const auto failure = co_await vorn_test::failureOf(fixture.get());
    CO_VERIFY(failure);
    // The check asks for a transient failure and not for one exception type; the text of the
    // failure is printed if that does not hold.
    CO_VERIFY2(isTransient(failure), qPrintable(vorn_test::failureText(failure)));
}

QCoro::Task<> TestTransport::doRedirectsAreNotFollowed()
{
    Fixture fixture;
    // The target is a relative path, so a client that followed it would come back to this server
    // and the count below would be 2.
    fixture.server.replyWith(302, "", {{"Location", "/elsewhere"}});
    const KeldHttpReply reply = co_await fixture.get();
    CO_COMPARE(reply.status, 302);
    CO_COMPARE(fixture.server.requests().size(), 1);
}

// The function takes UTF-8 bytes and counts UTF-16 units. The second and third texts are 2 and 3
// bytes long but one unit each; the last is one character of 4 bytes beyond U+FFFF, which takes a
// surrogate pair and so counts 2.
void TestTransport::utf16LengthCountsCodeUnits()
{
    QCOMPARE(utf16Length("abc"), 3);
    QCOMPARE(utf16Length(QString(QChar(0x0416)).toUtf8()), 1);
    QCOMPARE(utf16Length(QString(QChar(0x4e2d)).toUtf8()), 1);
    QCOMPARE(utf16Length("\xf0\x9f\x82\xa1"), 2);
}

// Supplies main with a QCoreApplication and no GUI. The moc file has to be included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
