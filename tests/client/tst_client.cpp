/*
 * Drives a real KeldClient and its network HTTP client against a scripted local server, and checks
 * what is sent, how replies are judged and how the account state moves. Many checks are tables: a
 * _data slot lists rows, and the matching slot or its coroutine runs once per row. Fixture maps a
 * method and path to a canned reply; a check sets its routes, awaits a client call and reduces the
 * exception to a string with codeOf. State checks compare the status, the held account and the
 * identity generation together. Checks that need a held account await signIn first.
 */
#include "service-client/client.h"

#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_http_server.h"

#include <QRegularExpression>
#include <QTest>

using namespace keld_client;
using namespace std::chrono_literals;
using vorn_test::FakeHttpRequest;
using vorn_test::FakeHttpResponder;
using vorn_test::FakeHttpServer;

// Table columns hold values as QVariant, so these two types have to be known to the meta-type
// system before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(keld_client::KeldAccountStatus)
Q_DECLARE_METATYPE(keld_client::QueryItems)

namespace QTest {
// With this specialisation a failed comparison prints the status by name instead of giving no
// readable value.
template<>
inline char *toString(const keld_client::KeldAccountStatus &status)
{
    // Qt Test releases the returned text with delete[], so it has to be a fresh copy made by
    // qstrdup and not a pointer into a temporary.
    return qstrdup(qPrintable(keld_client::statusText(status)));
}
} // namespace QTest

namespace {

// Two different ids in the accepted form of 32 lower-case hex digits, so a switch from one account
// to the other can be seen.
const QString accountA = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString accountB = QStringLiteral("fedcba9876543210fedcba9876543210");

// Builds a complete account reply. The parser is strict about types, so the revision is text, the
// server time is an integer, and the analytics flag is inserted without quotes to become a JSON
// boolean. Only the id and that flag vary between checks.
QByteArray accountReply(const QString &id, bool analytics = false)
{
    return QStringLiteral(R"({"wire_version":1,"data":{"account_id":"%1","progress":{"x":1},)"
                          R"("analytics_enabled":%2,"analytics_revision":"3",)"
                          R"("server_time":1700000000}})")
        .arg(id, analytics ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// The id has 32 hex digits; the secret repeats 16 digits four times, which gives 64.
KeldCredential deviceCredential()
{
    return KeldCredential(QStringLiteral("00112233445566778899aabbccddeeff"),
                          QString(QStringLiteral("0123456789abcdef")).repeated(4));
}

// Differs from the device credential in both id and secret, so the authorization header shows
// which of the two was used.
KeldCredential otherCredential()
{
    return KeldCredential(QStringLiteral("ffeeddccbbaa99887766554433221100"),
                          QString(QStringLiteral("fedcba9876543210")).repeated(4));
}

// A client against a fake service whose replies are chosen per "METHOD path".
struct Fixture
{
    // One canned reply. The headers listed here are sent in addition to the JSON content type that
    // the handler puts first.
    struct Route
    {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    // Members are destroyed in reverse order, so the client goes before the server it talks to.
    FakeHttpServer server;
    QHash<QByteArray, Route> routes;
    std::shared_ptr<KeldClient> client;

    // A different base path also changes the keys that routes must use, since a key contains the
    // full request path.
    explicit Fixture(const QString &basePath = QStringLiteral("/api/keld/v1/"))
    {
        // The handler captures this, so the fixture must stay at one address. Routes are looked up
        // when a request arrives, which lets a check add or replace a route after construction.
        server.setHandler([this](const FakeHttpRequest &request, FakeHttpResponder responder) {
            const QByteArray key = request.method + " " + request.path();
            const auto it = routes.constFind(key);
            if (it == routes.constEnd()) {
                // An unrouted request gets a well-formed service error, so a forgotten route shows
                // up as the code "not_found" rather than as a wait for the timeout.
                responder.respond(404, R"({"wire_version":1,"error":"not_found"})");
                return;
            }
            // Copied, because the content type is prepended and the stored route must stay
            // unchanged for later requests.
            auto headers = it->headers;
            headers.prepend({"Content-Type", "application/json"});
            responder.respond(it->status, it->body, headers);
        });
        KeldTiming timing;
        timing.exchangeTimeout = 5s;
        client = KeldClient::create(server.baseUrl(basePath), std::make_unique<NetworkHttpClient>(),
                                    timing);
    }
    ~Fixture()
    {
        // A check may have closed the client already, which is harmless since closing twice has no
        // further effect, or may have released it, which leaves a null pointer.
        if (client) {
            client->close();
        }
    }

    // The key is the method, a space and the full path, such as "GET /api/keld/v1/account". A
    // second call with the same key replaces the earlier reply.
    void route(const QByteArray &key, int status, QByteArray body,
               QList<std::pair<QByteArray, QByteArray>> headers = {})
    {
        routes[key] = Route{status, std::move(body), std::move(headers)};
    }

    // Signs the client in as accountId with the device credential.
    QCoro::Task<> signIn(QString accountId = accountA)
    {
        // The credential goes in first so that the account read below is sent with it. This read
        // stays in the server's request list, which is why later checks look at the last request
        // or search the list. The account route also stays in place for later refreshes.
        client->setCredential(deviceCredential());
        route("GET /api/keld/v1/account", 200, accountReply(accountId));
        co_await client->refreshAccount();
    }
};

// Turns a failure into comparable text: the service code for a KeldException, a marker in angle
// brackets for the other kinds, and an empty string when there was no failure. The markers let one
// table column describe service errors and local parse errors alike.
QString codeOf(const std::exception_ptr &failure)
{
    if (const auto keld = keldException(failure)) {
        return keld->code;
    }
    try {
        // Rethrowing a null exception pointer is undefined behaviour, so it is skipped and control
        // reaches the empty return at the end.
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const FormatError &) {
        return QStringLiteral("<format>");
    } catch (const JsonTypeError &) {
        return QStringLiteral("<type>");
    } catch (const ArgumentError &) {
        return QStringLiteral("<argument>");
    } catch (...) {
        return QStringLiteral("<other>");
    }
    return {};
}

} // namespace

// The request layer: base and path rules, the versioned request, the reply envelope, the account
// state and its signals.
class TestClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baseAddressRules_data();
    void baseAddressRules();
    void apiPathRules_data();
    void apiPathRules();
    void queryItemsAreEncodedWhole_data();
    void queryItemsAreEncodedWhole();
    void envelopeDecisions_data();
    void envelopeDecisions() { CO_RUN(doEnvelopeDecisions()); }
    void requestHeaders_data();
    void requestHeaders() { CO_RUN(doRequestHeaders()); }
    void accountHeaderNamingAnotherAccountUnsettlesTheIdentity()
    {
        CO_RUN(doAccountHeaderNamingAnotherAccountUnsettlesTheIdentity());
    }
    void accountHeaderIsIgnoredWithoutTheExpectedAccount_data();
    void accountHeaderIsIgnoredWithoutTheExpectedAccount()
    {
        CO_RUN(doAccountHeaderIsIgnoredWithoutTheExpectedAccount());
    }
    void unauthorizedReplyRules_data();
    void unauthorizedReplyRules() { CO_RUN(doUnauthorizedReplyRules()); }
    void concurrentRefreshesShareOneRead() { CO_RUN(doConcurrentRefreshesShareOneRead()); }
    void writeDuringReadCausesAnotherRead() { CO_RUN(doWriteDuringReadCausesAnotherRead()); }
    void failedRefreshSetsTheStatus_data();
    void failedRefreshSetsTheStatus() { CO_RUN(doFailedRefreshSetsTheStatus()); }
    void accountParsing_data();
    void accountParsing();
    void analyticsSucceedsWhenTheAccountShowsIt()
    {
        CO_RUN(doAnalyticsSucceedsWhenTheAccountShowsIt());
    }
    void analyticsUnconfirmed() { CO_RUN(doAnalyticsUnconfirmed()); }
    void identityGuardsRefuseRequests_data();
    void identityGuardsRefuseRequests() { CO_RUN(doIdentityGuardsRefuseRequests()); }
    void storageGuardMapsFailures() { CO_RUN(doStorageGuardMapsFailures()); }
    void endpointsSendTheirBodies_data();
    void endpointsSendTheirBodies() { CO_RUN(doEndpointsSendTheirBodies()); }
    void closeIsFinal() { CO_RUN(doCloseIsFinal()); }
    void closingEndsARunningRequestAsCancelled()
    {
        CO_RUN(doClosingEndsARunningRequestAsCancelled());
    }
    void identityAdvanceDuringRefreshCancelsIt()
    {
        CO_RUN(doIdentityAdvanceDuringRefreshCancelsIt());
    }
    void normalizeCodeRules_data();
    void normalizeCodeRules();
    void randomIdsAreLowerHex();
    void roomIdsAreOneSegment();
    void statusTextNamesTheValue();

private:
    QCoro::Task<> doEnvelopeDecisions();
    QCoro::Task<> doRequestHeaders();
    QCoro::Task<> doAccountHeaderNamingAnotherAccountUnsettlesTheIdentity();
    QCoro::Task<> doAccountHeaderIsIgnoredWithoutTheExpectedAccount();
    QCoro::Task<> doUnauthorizedReplyRules();
    QCoro::Task<> doConcurrentRefreshesShareOneRead();
    QCoro::Task<> doWriteDuringReadCausesAnotherRead();
    QCoro::Task<> doFailedRefreshSetsTheStatus();
    QCoro::Task<> doAnalyticsSucceedsWhenTheAccountShowsIt();
    QCoro::Task<> doAnalyticsUnconfirmed();
    QCoro::Task<> doIdentityGuardsRefuseRequests();
    QCoro::Task<> doStorageGuardMapsFailures();
    QCoro::Task<> doEndpointsSendTheirBodies();
    QCoro::Task<> doCloseIsFinal();
    QCoro::Task<> doClosingEndsARunningRequestAsCancelled();
    QCoro::Task<> doIdentityAdvanceDuringRefreshCancelsIt();
};

void TestClient::baseAddressRules_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("error");

    const QString https = QStringLiteral("Keld requires HTTPS outside loopback tests");
    const QString invalid = QStringLiteral("invalid base URL");
    QTest::newRow("https") << "https://keld.example/api/keld/v1/"
                           << "";
    QTest::newRow("http loopback ip any port") << "http://127.0.0.1:8123/api/keld/v1/"
                                               << "";
    QTest::newRow("http localhost") << "http://localhost/"
                                    << "";
    QTest::newRow("http other host") << "http://keld.example/" << https;
    // The IPv6 loopback address is not among the hosts that may use plain HTTP, so it gets the
    // same refusal as a remote host.
    QTest::newRow("http ipv6 loopback") << "http://[::1]:80/" << https;
    QTest::newRow("ws scheme") << "ws://127.0.0.1/" << https;
    QTest::newRow("https with query") << "https://keld.example/?a=1" << invalid;
    QTest::newRow("https with fragment") << "https://keld.example/#f" << invalid;
    QTest::newRow("https with user info") << "https://user:pw@keld.example/" << invalid;
    // The host satisfies the scheme rule, so the refusal comes from the query and carries the
    // other message.
    QTest::newRow("http loopback with query") << "http://127.0.0.1/?a" << invalid;
}

void TestClient::baseAddressRules()
{
    QFETCH(QString, base);
    QFETCH(QString, error);
    try {
        const auto client = KeldClient::create(QUrl(base), std::make_unique<NetworkHttpClient>());
        // Reached only when create() did not throw. A row that expects a refusal fails here; a row
        // that expects acceptance but is refused fails in the handler, where the message is
        // compared with an empty string.
        QVERIFY2(error.isEmpty(), "base accepted");
        QCOMPARE(client->status(), KeldAccountStatus::Idle);
        client->close();
    } catch (const ArgumentError &failure) {
        QCOMPARE(failure.message, error);
    }
}

// The accepted rows show how the prefix and path are joined; the refused ones are paths that could
// leave the prefix or add parts of their own to the address.
void TestClient::apiPathRules_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // empty: the path is refused

    const QString api = QStringLiteral("https://keld.example/api/keld/v1/");
    QTest::newRow("plain") << api << "account"
                           << "https://keld.example/api/keld/v1/account";
    QTest::newRow("nested") << api << "auth/pair/status"
                            << "https://keld.example/api/keld/v1/auth/pair/status";
    // The missing slash is supplied. Under ordinary URL resolution the last segment, "v1", would
    // be replaced by "account".
    QTest::newRow("prefix without slash") << "https://keld.example/api/keld/v1"
                                          << "account"
                                          << "https://keld.example/api/keld/v1/account";
    // A base without a path, or with only a slash as in the next row, gets the default prefix
    // /keld/v1/.
    QTest::newRow("empty base path") << "https://keld.example"
                                     << "account"
                                     << "https://keld.example/keld/v1/account";
    QTest::newRow("slash base path") << "https://keld.example/"
                                     << "account"
                                     << "https://keld.example/keld/v1/account";
    QTest::newRow("port kept") << "http://127.0.0.1:9000/p/"
                               << "x"
                               << "http://127.0.0.1:9000/p/x";
    // The id "a/b?c#d" must stay one path segment. Its escapes have to survive into the final
    // address, neither decoded into delimiters nor escaped a second time.
    QTest::newRow("encoded room id kept") << api << roomPath(QStringLiteral("a/b?c#d"), "/ready")
                                          << "https://keld.example/api/keld/v1/sessions/"
                                             "a%2Fb%3Fc%23d/ready";
    // Resolved as an ordinary reference, a leading slash would discard the configured prefix.
    QTest::newRow("leading slash") << api << "/account"
                                   << "";
    // Two leading slashes would name a new host in ordinary URL resolution, so the request would
    // leave the configured service.
    QTest::newRow("authority") << api << "//evil.example/x"
                               << "";
    QTest::newRow("scheme") << api << "https://evil.example/x"
                            << "";
    // No slashes follow the colon, yet the text before it would still be read as a scheme.
    QTest::newRow("scheme-like prefix") << api << "mailto:x"
                                        << "";
    QTest::newRow("query") << api << "account?x=1"
                           << "";
    QTest::newRow("fragment") << api << "account#x"
                              << "";
    QTest::newRow("dot segment") << api << "./account"
                                 << "";
    QTest::newRow("dot-dot segment") << api << "sessions/../account"
                                     << "";
    QTest::newRow("trailing dot-dot") << api << "sessions/.."
                                      << "";
    // %2E is an escaped dot, so this segment means the same as ".." and has to be refused as well.
    QTest::newRow("encoded dot-dot") << api << "sessions/%2E%2E/x"
                                     << "";
    // Escaping a room id does not make ".." harmless, because dots need no escaping. The refusal
    // is expected from apiUri(); roomPath() runs while the table is built and has to return
    // normally.
    QTest::newRow("room id dot-dot") << api << roomPath(QStringLiteral("..")) << "";
}

void TestClient::apiPathRules()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const auto client = KeldClient::create(QUrl(base), std::make_unique<NetworkHttpClient>());
    try {
        const QUrl uri = client->apiUri(path);
        // The fully encoded form keeps the escapes visible; a prettier form could hide a
        // difference between %2F and a slash. A path that should have been refused fails here, as
        // its expected text is empty.
        QCOMPARE(uri.toString(QUrl::FullyEncoded), expected);
    } catch (const ArgumentError &failure) {
        QVERIFY2(expected.isEmpty(), "path refused");
        QCOMPARE(failure.message,
                 QStringLiteral("Keld API paths must remain relative to their configured prefix"));
    }
    client->close();
}

// Names and values go in unescaped, and the client has to escape them so that each pair arrives as
// it was given.
void TestClient::queryItemsAreEncodedWhole_data()
{
    QTest::addColumn<QueryItems>("query");
    QTest::addColumn<QString>("expected");

    const QString base = QStringLiteral("https://keld.example/api/keld/v1/sessions/r/events");
    // This cursor is 2 to the power of 64, one more than an unsigned 64-bit integer can hold, so
    // it must be carried as text throughout.
    QTest::newRow("big cursor and epoch")
        << QueryItems{{"cursor", "18446744073709551616"}, {"epoch", "e1"}}
        << base + "?cursor=18446744073709551616&epoch=e1";
    // The plus sign matters most: many servers read a bare + in a query as a space, so it has to
    // be sent as %2B.
    QTest::newRow("delimiters stay inside their value")
        << QueryItems{{"epoch", "a+b&c=d#e?f/g"}} << base + "?epoch=a%2Bb%26c%3Dd%23e%3Ff%2Fg";
    // The space becomes %20, not a plus sign, and the accented letter is escaped as its two UTF-8
    // bytes C3 A9.
    QTest::newRow("space and non-ascii")
        << QueryItems{{"metric", QStringLiteral("w r\u00e9")}} << base + "?metric=w%20r%C3%A9";
    QTest::newRow("order kept") << QueryItems{{"z", "1"}, {"a", "2"}} << base + "?z=1&a=2";
    // There must be no trailing question mark when the list is empty.
    QTest::newRow("empty list writes no query") << QueryItems{} << base;
}

void TestClient::queryItemsAreEncodedWhole()
{
    QFETCH(QueryItems, query);
    QFETCH(QString, expected);
    const auto client = KeldClient::create(QUrl("https://keld.example/api/keld/v1/"),
                                           std::make_unique<NetworkHttpClient>());
    QCOMPARE(
        client->apiUri(QStringLiteral("sessions/r/events"), query).toString(QUrl::FullyEncoded),
        expected);
    client->close();
}

// Each row gives an HTTP status and body with the expected outcome. The errorStatus column is
// compared for service exceptions only; for rows marked "<type>" or "<format>" it is just a
// placeholder.
void TestClient::envelopeDecisions_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code"); // empty: success
    QTest::addColumn<int>("errorStatus");
    QTest::addColumn<QByteArray>("data"); // compact data on success, "<none>" when absent

    // The member order b, a must survive, so the data is compared as compact text and not as a
    // sorted object.
    QTest::newRow("data") << 200 << QByteArray(R"({"wire_version":1,"data":{"b":1,"a":[2]}})") << ""
                          << 0 << QByteArray(R"({"b":1,"a":[2]})");
    // Absent data and a null value are different results: an empty optional here, a JSON null in
    // the next row.
    QTest::newRow("no data") << 200 << QByteArray(R"({"wire_version":1})") << "" << 0
                             << QByteArray("<none>");
    QTest::newRow("null data") << 200 << QByteArray(R"({"wire_version":1,"data":null})") << "" << 0
                               << QByteArray("null");
    // An error member wins over the HTTP status: even a 200 reply fails with the code it names.
    QTest::newRow("error with 200")
        << 200 << QByteArray(R"({"wire_version":1,"error":"x"})") << "x" << 200 << QByteArray();
    QTest::newRow("404 without error is unavailable")
        << 404 << QByteArray(R"({"wire_version":1})") << "unavailable" << 404 << QByteArray();
    QTest::newRow("409 conflict") << 409
                                  << QByteArray(R"({"wire_version":1,"error":"revision_conflict"})")
                                  << "revision_conflict" << 409 << QByteArray();
    // Only status 200 counts as success. Another 2xx status without an error member is reported as
    // "unavailable", with the HTTP status kept in the exception.
    QTest::newRow("201 with data is not success")
        << 201 << QByteArray(R"({"wire_version":1,"data":{}})") << "unavailable" << 201
        << QByteArray();
    // The version has to be the integer 1; the text "1" and the float 1.0 are both refused. The
    // exception then carries status 0 instead of the HTTP status.
    QTest::newRow("version as text") << 200 << QByteArray(R"({"wire_version":"1","data":{}})")
                                     << "unsupported_version" << 0 << QByteArray();
    QTest::newRow("version as float") << 200 << QByteArray(R"({"wire_version":1.0})")
                                      << "unsupported_version" << 0 << QByteArray();
    // The version is judged before the error member: this reply fails as an unsupported version,
    // not with the code "x".
    QTest::newRow("version two") << 500 << QByteArray(R"({"wire_version":2,"error":"x"})")
                                 << "unsupported_version" << 0 << QByteArray();
    QTest::newRow("version missing")
        << 200 << QByteArray(R"({"data":{}})") << "unsupported_version" << 0 << QByteArray();
    QTest::newRow("error not text")
        << 400 << QByteArray(R"({"wire_version":1,"error":7})") << "<type>" << 0 << QByteArray();
    // A null error is present and not text: neither success nor "unavailable".
    QTest::newRow("null error with 200")
        << 200 << QByteArray(R"({"wire_version":1,"error":null,"data":{}})") << "<type>" << 0
        << QByteArray();
    QTest::newRow("null error with 404")
        << 404 << QByteArray(R"({"wire_version":1,"error":null})") << "<type>" << 0 << QByteArray();
    // Data nested to the depth limit (the envelope is the first level) is read; deeper is a
    // format error, however deep.
    const auto nestedData = [](std::size_t levels) {
        // Builds nested empty arrays; two levels give [[]].
        return QByteArray(qsizetype(levels), '[') + QByteArray(qsizetype(levels), ']');
    };
    // The envelope object uses one level itself, so the data may have one level less than the
    // limit.
    const std::size_t dataLevels = keld_client::jsonDepthLimit - 1;
    QTest::newRow("data nested to the depth limit")
        << 200 << R"({"wire_version":1,"data":)" + nestedData(dataLevels) + "}"
        << "" << 0 << nestedData(dataLevels);
    QTest::newRow("data nested one level deeper")
        << 200 << R"({"wire_version":1,"data":)" + nestedData(dataLevels + 1) + "}"
        << "<format>" << 0 << QByteArray();
    // The excess depth sits in a member other than data, and the reply also names an error. The
    // expected format error shows that the depth limit covers the whole body and comes before the
    // error code is read.
    QTest::newRow("error reply nested 100,000 levels")
        << 500 << R"({"wire_version":1,"error":"x","detail":)" + nestedData(100000) + "}"
        << "<format>" << 0 << QByteArray();
    QTest::newRow("envelope is an array")
        << 200 << QByteArray("[1]") << "<type>" << 0 << QByteArray();
    // A gateway may answer with HTML. The body cannot be parsed, so the outcome is a format error
    // despite the 502 status.
    QTest::newRow("not json") << 502 << QByteArray("<html>bad gateway</html>") << "<format>" << 0
                              << QByteArray();
    QTest::newRow("empty body") << 200 << QByteArray() << "<format>" << 0 << QByteArray();
    // The byte FF never occurs in valid UTF-8, so the body is refused instead of being read with a
    // replacement character.
    QTest::newRow("invalid utf-8") << 200 << QByteArray("{\"wire_version\":1,\"data\":\"\xff\"}")
                                   << "<format>" << 0 << QByteArray();
}

QCoro::Task<> TestClient::doEnvelopeDecisions()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(int, errorStatus);
    QFETCH(QByteArray, data);
    Fixture fixture;
    fixture.route("GET /api/keld/v1/thing", status, body);
    std::optional<Json> result;
    std::exception_ptr failure;
    try {
        result = co_await fixture.client->request(QStringLiteral("GET"), QStringLiteral("thing"));
    } catch (...) {
        // The exception is only stored here and judged after the block, so rows that succeed and
        // rows that fail go through the same comparison.
        failure = std::current_exception();
    }
    CO_COMPARE(codeOf(failure), code);
    if (code.isEmpty()) {
        CO_COMPARE(result ? compactJsonBytes(*result) : QByteArray("<none>"), data);
    } else if (const auto keld = keldException(failure)) {
        CO_COMPARE(keld->status, errorStatus);
    }
}

// The names column lists the expected headers in the order they are sent. The rows combine a held
// account, a held credential and a credential given for the single request.
void TestClient::requestHeaders_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("explicitCredential");
    QTest::addColumn<bool>("heldCredential");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QByteArray>("authorization");

    const QByteArray device =
        "Keld 00112233445566778899aabbccddeeff:" + QByteArray("0123456789abcdef").repeated(4);
    const QByteArray other =
        "Keld ffeeddccbbaa99887766554433221100:" + QByteArray("fedcba9876543210").repeated(4);
    QTest::newRow("no credential, no account")
        << false << false << false << QList<QByteArray>{"content-type", "x-keld-version"}
        << QByteArray();
    QTest::newRow("held credential, no account")
        << false << false << true
        << QList<QByteArray>{"content-type", "x-keld-version", "authorization"} << device;
    // The expected-account header is sent only when an account is held and the held credential is
    // used.
    QTest::newRow("signed in") << true << false << true
                               << QList<QByteArray>{"content-type", "x-keld-version",
                                                    "x-keld-expected-account", "authorization"}
                               << device;
    // A credential given for one request replaces the held one. The expected-account header is
    // dropped too, since the held account says nothing about whom the other credential belongs to.
    QTest::newRow("signed in, explicit credential")
        << true << true << true
        << QList<QByteArray>{"content-type", "x-keld-version", "authorization"} << other;
    QTest::newRow("explicit credential only")
        << false << true << false
        << QList<QByteArray>{"content-type", "x-keld-version", "authorization"} << other;
}

QCoro::Task<> TestClient::doRequestHeaders()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, explicitCredential);
    QFETCH(bool, heldCredential);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QByteArray, authorization);
    Fixture fixture;
    if (signedIn) {
        co_await fixture.signIn();
    }
    // Runs after the sign-in, which sets a credential itself. In the signed-in rows this sets the
    // same credential again, and the account has to stay known.
    fixture.client->setCredential(heldCredential ? std::optional(deviceCredential())
                                                 : std::nullopt);
    fixture.route("GET /api/keld/v1/probe", 200, R"({"wire_version":1})");
    RequestOptions options;
    if (explicitCredential) {
        options.authentication = otherCredential();
    }
    co_await fixture.client->request(QStringLiteral("GET"), QStringLiteral("probe"),
                                     std::move(options));
    // The sign-in may have sent an account read before, so the probe is the last request and not
    // necessarily the first.
    const FakeHttpRequest &request = fixture.server.requests().last();
    QList<QByteArray> ours;
    for (const auto &name : request.headerNames()) {
        const QByteArray lower = name.toLower();
        // Headers that the HTTP library adds on its own are left out, so the comparison covers
        // just the ones that matter to the service.
        if (lower.startsWith("x-keld") || lower == "authorization" || lower == "content-type") {
            ours.append(lower);
        }
    }
    // Compares order as well as presence; a duplicate or an extra header would also fail here.
    CO_COMPARE(ours, names);
    CO_COMPARE(request.header("content-type"), QByteArray("application/json"));
    CO_COMPARE(request.header("x-keld-version"), QByteArray("1"));
    CO_COMPARE(request.header("authorization"), authorization);
    if (names.contains("x-keld-expected-account")) {
        CO_COMPARE(request.header("x-keld-expected-account"), accountA.toUtf8());
    }
    CO_VERIFY(request.body.isEmpty());
}

QCoro::Task<> TestClient::doAccountHeaderNamingAnotherAccountUnsettlesTheIdentity()
{
    Fixture fixture;
    co_await fixture.signIn();
    int identitySignals = 0;
    const auto subscription =
        fixture.client->identitySignal().subscribe([&] { ++identitySignals; });
    const quint64 generation = fixture.client->identityGeneration();
    // The header name is in upper case on purpose of this case: HTTP header names are matched
    // without regard to case.
    fixture.route("GET /api/keld/v1/probe", 200, R"({"wire_version":1,"data":1})",
                  {{"X-KELD-ACCOUNT", accountB.toUtf8()}});
    const auto failure = co_await vorn_test::failureOf(
        fixture.client->request(QStringLiteral("GET"), QStringLiteral("probe")));
    // The reply itself was a success with data, yet the call fails, because the data belongs to a
    // different account than the one the client holds.
    CO_COMPARE(codeOf(failure), QStringLiteral("selection_changed"));
    // The generation moves by exactly one, which lets work that started under the old identity
    // recognise that it is stale.
    CO_COMPARE(fixture.client->identityGeneration(), generation + 1);
    CO_COMPARE(fixture.client->status(), KeldAccountStatus::IdentityPending);
    CO_VERIFY(!fixture.client->account());
    CO_VERIFY(fixture.client->identityPending());
    CO_COMPARE(identitySignals, 1);
    // While the identity is pending, requests are refused before anything is sent.
    const auto pending = co_await vorn_test::failureOf(
        fixture.client->request(QStringLiteral("GET"), QStringLiteral("probe")));
    CO_COMPARE(codeOf(pending), QStringLiteral("identity_pending"));
}

void TestClient::accountHeaderIsIgnoredWithoutTheExpectedAccount_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("explicitCredential");
    QTest::addColumn<QString>("headerAccount");

    // With no account held there is nothing that the header could contradict.
    QTest::newRow("no account held") << false << false << accountB;
    // The reply describes the account of the credential used for this request, so a difference
    // from the held account is expected and must not disturb it.
    QTest::newRow("explicit credential names its own account") << true << true << accountB;
    QTest::newRow("header names the held account") << true << false << accountA;
}

QCoro::Task<> TestClient::doAccountHeaderIsIgnoredWithoutTheExpectedAccount()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, explicitCredential);
    QFETCH(QString, headerAccount);
    Fixture fixture;
    if (signedIn) {
        co_await fixture.signIn();
    }
    // Generation and status are recorded after the optional sign-in and before the probe, so a
    // change can only come from the probe's reply.
    const quint64 generation = fixture.client->identityGeneration();
    const KeldAccountStatus status = fixture.client->status();
    fixture.route("GET /api/keld/v1/probe", 200, R"({"wire_version":1,"data":1})",
                  {{"x-keld-account", headerAccount.toUtf8()}});
    RequestOptions options;
    if (explicitCredential) {
        options.authentication = otherCredential();
    }
    const auto data = co_await fixture.client->request(QStringLiteral("GET"),
                                                       QStringLiteral("probe"), std::move(options));
    // The reply has to be delivered normally as well, not merely leave the state unchanged.
    CO_VERIFY(data && *data == Json(1));
    CO_COMPARE(fixture.client->identityGeneration(), generation);
    CO_COMPARE(fixture.client->status(), status);
    CO_COMPARE(fixture.client->account().has_value(), signedIn);
}

// A 401 reply normally means the held credential is no longer accepted, and the account is
// dropped. The exceptions are the four pairing paths and requests that bring their own credential.
void TestClient::unauthorizedReplyRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("explicitCredential");
    QTest::addColumn<bool>("dropsAccount");

    QTest::newRow("account read") << "account" << false << true;
    QTest::newRow("any other path") << "sessions/mine" << false << true;
    QTest::newRow("pairing status") << "auth/pair/status" << false << false;
    QTest::newRow("pairing request") << "auth/pair/request" << false << false;
    QTest::newRow("pairing redeem") << "auth/pair/redeem" << false << false;
    QTest::newRow("pairing activate") << "auth/pair/activate" << false << false;
    // The pairing paths are compared whole: one extra letter makes this an ordinary path, and the
    // account is dropped.
    QTest::newRow("pairing prefix is not whole") << "auth/pair/statusx" << false << true;
    // The 401 concerns the credential given for this request, so the held account stays even
    // though the path is the account read itself.
    QTest::newRow("explicit credential") << "account" << true << false;
}

QCoro::Task<> TestClient::doUnauthorizedReplyRules()
{
    QFETCH(QString, path);
    QFETCH(bool, explicitCredential);
    QFETCH(bool, dropsAccount);
    Fixture fixture;
    co_await fixture.signIn();
    const quint64 generation = fixture.client->identityGeneration();
    fixture.route("GET /api/keld/v1/" + path.toUtf8(), 401,
                  R"({"wire_version":1,"error":"unauthorized"})");
    RequestOptions options;
    if (explicitCredential) {
        options.authentication = otherCredential();
    }
    const auto failure = co_await vorn_test::failureOf(
        fixture.client->rawRequest(QStringLiteral("GET"), path, std::move(options)));
    CO_COMPARE(codeOf(failure), QStringLiteral("unauthorized"));
    CO_COMPARE(keldException(failure)->status, 401);
    CO_COMPARE(fixture.client->account().has_value(), !dropsAccount);
    CO_COMPARE(fixture.client->status(),
               dropsAccount ? KeldAccountStatus::Unauthorized : KeldAccountStatus::Ready);
    // Dropping the account counts as a change of identity and moves the generation by one; in the
    // other rows it must stay as it was.
    CO_COMPARE(fixture.client->identityGeneration(), generation + (dropsAccount ? 1 : 0));
}

QCoro::Task<> TestClient::doConcurrentRefreshesShareOneRead()
{
    Fixture fixture;
    fixture.client->setCredential(deviceCredential());
    fixture.route("GET /api/keld/v1/account", 200, accountReply(accountA));
    QList<KeldAccountStatus> seen;
    // The listener notes the status at the moment of each notification, so a step that is soon
    // overwritten is seen as well.
    const auto subscription =
        fixture.client->accountSignal().subscribe([&] { seen.append(fixture.client->status()); });
    auto first = SharedTask<KeldAccount>::start(fixture.client->refreshAccount());
    // Started while the first refresh is still waiting for the server, so it joins that read
    // instead of sending one of its own.
    auto second = SharedTask<KeldAccount>::start(fixture.client->refreshAccount());
    const KeldAccount a = co_await first;
    const KeldAccount b = co_await second;
    CO_COMPARE(a.accountId(), accountA);
    CO_VERIFY(a == b);
    CO_COMPARE(fixture.server.requests().size(), 1);
    CO_COMPARE(fixture.client->status(), KeldAccountStatus::Ready);
    // Exactly two notifications: joining a running refresh must not announce "loading" a second
    // time.
    CO_COMPARE(seen,
               (QList<KeldAccountStatus>{KeldAccountStatus::Loading, KeldAccountStatus::Ready}));
    CO_VERIFY(!fixture.client->runningRefresh());
}

QCoro::Task<> TestClient::doWriteDuringReadCausesAnotherRead()
{
    Fixture fixture;
    std::shared_ptr<KeldClient> client = fixture.client;
    int reads = 0;
    // Replaces the route lookup, because the answer has to depend on how many reads came before.
    // The lambda refers to local variables, which stay valid until both refreshes have been
    // awaited below.
    fixture.server.setHandler([&](const FakeHttpRequest &, FakeHttpResponder responder) {
        ++reads;
        if (reads == 1) {
            // Raising the revision before the reply goes out makes the first read outdated by the
            // time it arrives.
            client->bumpAccountRevision(); // a write landed while this read was on the wire
        }
        // The first reply says analytics are off and the second says they are on, so the flag
        // reveals which read a caller was given.
        responder.respond(200, accountReply(accountA, reads > 1));
    });
    auto first = SharedTask<KeldAccount>::start(client->refreshAccount());
    auto second = SharedTask<KeldAccount>::start(client->refreshAccount());
    // The outdated first answer must reach neither caller; both wait for the second read and see
    // the flag set.
    CO_VERIFY((co_await first).analyticsEnabled());
    CO_VERIFY((co_await second).analyticsEnabled());
    // Two reads in total, not two per caller: the repeated read is shared as well.
    CO_COMPARE(reads, 2);
}

// A refused credential leads to Unauthorized; the other failures lead to Offline.
void TestClient::failedRefreshSetsTheStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<KeldAccountStatus>("accountStatus");

    QTest::newRow("unauthorized") << 401
                                  << QByteArray(R"({"wire_version":1,"error":"unauthorized"})")
                                  << "unauthorized" << KeldAccountStatus::Unauthorized;
    QTest::newRow("service error") << 503 << QByteArray(R"({"wire_version":1,"error":"down"})")
                                   << "down" << KeldAccountStatus::Offline;
    // The envelope is valid but the account inside it is not. The caller sees the parse error,
    // while the status is the same as for a service error.
    QTest::newRow("malformed account")
        << 200 << QByteArray(R"({"wire_version":1,"data":{"account_id":"XYZ"}})") << "<format>"
        << KeldAccountStatus::Offline;
}

QCoro::Task<> TestClient::doFailedRefreshSetsTheStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(KeldAccountStatus, accountStatus);
    Fixture fixture;
    fixture.route("GET /api/keld/v1/account", status, body);
    const auto failure = co_await vorn_test::failureOf(fixture.client->refreshAccount());
    CO_COMPARE(codeOf(failure), code);
    CO_COMPARE(fixture.client->status(), accountStatus);
    // The slot for the running refresh has to be emptied after a failure too, or later callers
    // would join the finished failure instead of reading again.
    CO_VERIFY(!fixture.client->runningRefresh());
}

// The outcome column holds the progress JSON on success, the message of a FormatError, or "<type>"
// for a JSON value of the wrong type.
void TestClient::accountParsing_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("outcome"); // progress JSON, or the failure

    const auto account = [](const char *members) {
        // Supplies a valid id and the comma after it, so each row lists only the members it is
        // about.
        return QByteArray(R"({"account_id":"0123456789abcdef0123456789abcdef",)") + members + "}";
    };
    // The progress keeps its member order b, a, so it can be compared as text.
    QTest::newRow("complete") << account(R"("progress":{"b":1,"a":2},"analytics_enabled":true,)"
                                         R"("analytics_revision":"12","server_time":0)")
                              << R"({"b":1,"a":2})";
    QTest::newRow("no progress") << account(R"("analytics_enabled":true,)"
                                            R"("analytics_revision":"0","server_time":0)")
                                 << "null";
    // Thirty digits do not fit a 64-bit integer, so a revision must not be squeezed into one.
    QTest::newRow("huge revision") << account(R"("analytics_enabled":false,"analytics_revision":)"
                                              R"("123456789012345678901234567890","server_time":1)")
                                   << "null";
    QTest::newRow("upper-case id")
        << QByteArray(R"({"account_id":"0123456789ABCDEF0123456789ABCDEF","analytics_enabled":)"
                      R"(true,"analytics_revision":"0","server_time":0})")
        << "invalid_account";
    // In the raw literal the \n is a JSON escape, so the parsed id ends with a real newline. A
    // pattern that ends in a plain $ would accept it.
    QTest::newRow("id with newline")
        << QByteArray(R"({"account_id":"0123456789abcdef0123456789abcdef\n","analytics_enabled":)"
                      R"(true,"analytics_revision":"0","server_time":0})")
        << "invalid_account";
    // This is a valid integer, so the number parser lets it through and the account refuses it for
    // its range. The next row already fails in the number parser, hence the different message.
    QTest::newRow("negative revision")
        << account(R"("analytics_enabled":true,"analytics_revision":"-1","server_time":0)")
        << "invalid_account";
    QTest::newRow("revision not integer")
        << account(R"("analytics_enabled":true,"analytics_revision":"1.5","server_time":0)")
        << "invalid_decimal";
    // The digits are fine, but the revision must be sent as text; a JSON number is a type error.
    QTest::newRow("revision as number")
        << account(R"("analytics_enabled":true,"analytics_revision":1,"server_time":0)")
        << "<type>";
    QTest::newRow("analytics as text")
        << account(R"("analytics_enabled":"true","analytics_revision":"1","server_time":0)")
        << "<type>";
    // An integer is required, and 1.0 counts as a float although its value is whole.
    QTest::newRow("server time as float")
        << account(R"("analytics_enabled":true,"analytics_revision":"1","server_time":1.0)")
        << "<type>";
    QTest::newRow("server time missing")
        << account(R"("analytics_enabled":true,"analytics_revision":"1")") << "<type>";
    // The type is right but the value cannot be turned into a date, so this is an invalid account
    // and not a type error.
    QTest::newRow("server time beyond any date")
        << account(R"("analytics_enabled":true,"analytics_revision":"1",)"
                   R"("server_time":9000000000000)")
        << "invalid_account";
    // An absent member is reported in the same way as one of the wrong type.
    QTest::newRow("id missing") << QByteArray(R"({"analytics_enabled":true})") << "<type>";
}

void TestClient::accountParsing()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, outcome);
    try {
        const KeldAccount account = KeldAccount::fromJson(parseJson(data));
        // A row that expects a failure but parses ends here, where the progress text cannot match
        // the expected marker or message.
        QCOMPARE(QString::fromStdString(account.progressJson()), outcome);
    } catch (const FormatError &error) {
        QCOMPARE(error.message, outcome);
    } catch (const JsonTypeError &) {
        QCOMPARE(QStringLiteral("<type>"), outcome);
    }
}

QCoro::Task<> TestClient::doAnalyticsSucceedsWhenTheAccountShowsIt()
{
    Fixture fixture;
    co_await fixture.signIn();
    // The write is answered with an error, but the account route below already shows the new
    // value. The account read decides, so the change counts as done.
    fixture.route("POST /api/keld/v1/analytics/enabled", 500,
                  R"({"wire_version":1,"error":"internal"})");
    fixture.route("GET /api/keld/v1/account", 200, accountReply(accountA, true));
    // Started without awaiting, so the change is still waiting for the server when the next two
    // checks run.
    auto change = SharedTask<void>::start(fixture.client->analyticsEnabled(true));
    CO_VERIFY(fixture.client->preferenceChanging());
    // Only one change may run at a time. The second is refused at once even though it asks for the
    // opposite value.
    const auto busy = co_await vorn_test::failureOf(fixture.client->analyticsEnabled(false));
    CO_COMPARE(codeOf(busy), QStringLiteral("preference_busy"));
    co_await change;
    CO_VERIFY(!fixture.client->preferenceChanging());
    CO_VERIFY(fixture.client->account()->analyticsEnabled());
    const auto &posted = fixture.server.requests();
    // The change also reads the account, so the write is not the last request and has to be
    // searched for.
    const auto post = std::find_if(posted.begin(), posted.end(),
                                   [](const FakeHttpRequest &r) { return r.method == "POST"; });
    CO_VERIFY(post != posted.end());
    CO_COMPARE(post->body, QByteArray(R"({"enabled":true})"));
}

QCoro::Task<> TestClient::doAnalyticsUnconfirmed()
{
    Fixture fixture;
    co_await fixture.signIn();
    // The write succeeds, but the route left by the sign-in still reports analytics as off, so the
    // client cannot claim that the change took effect.
    fixture.route("POST /api/keld/v1/analytics/enabled", 200, R"({"wire_version":1})");
    const auto unconfirmed = co_await vorn_test::failureOf(fixture.client->analyticsEnabled(true));
    CO_COMPARE(codeOf(unconfirmed), QStringLiteral("preference_unconfirmed"));
    // Here the write fails and the account does not show the value either, so the caller gets the
    // error of the write itself rather than "preference_unconfirmed".
    fixture.route("POST /api/keld/v1/analytics/enabled", 503,
                  R"({"wire_version":1,"error":"down"})");
    const auto refused = co_await vorn_test::failureOf(fixture.client->analyticsEnabled(true));
    CO_COMPARE(codeOf(refused), QStringLiteral("down"));
    // The flag must be cleared after failures as well, or each later change would be refused as
    // busy.
    CO_VERIFY(!fixture.client->preferenceChanging());
}

// State 0 is a transition still in progress, 1 a transition that ended unsettled, and 2 a deleted
// account, which is reported with the same code as a pending identity.
void TestClient::identityGuardsRefuseRequests_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("code");

    QTest::newRow("identity changing") << 0 << "identity_changing";
    QTest::newRow("identity pending") << 1 << "identity_pending";
    QTest::newRow("account deleted") << 2 << "identity_pending";
}

QCoro::Task<> TestClient::doIdentityGuardsRefuseRequests()
{
    QFETCH(int, state);
    QFETCH(QString, code);
    Fixture fixture;
    // States 0 and 1 share this beginning: the identity is locked and then the transition is
    // opened. State 1 goes on to end it in the next block.
    if (state <= 1) {
        fixture.client->lockIdentity();
        fixture.client->beginIdentityTransition();
    }
    if (state == 1) {
        // A transition that ended without settling the identity leaves it pending.
        fixture.client->endIdentityTransition();
    } else if (state == 2) {
        fixture.client->markDeleted();
    }
    const auto request = co_await vorn_test::failureOf(
        fixture.client->request(QStringLiteral("GET"), QStringLiteral("account")));
    CO_COMPARE(codeOf(request), code);
    const auto refresh = co_await vorn_test::failureOf(fixture.client->refreshAccount());
    CO_COMPARE(codeOf(refresh), code);
    // Both calls were refused locally, so the server must not have seen a request.
    CO_COMPARE(fixture.server.requests().size(), 0);
    // The raw request has no identity guards.
    fixture.route("GET /api/keld/v1/account", 200, R"({"wire_version":1})");
    co_await fixture.client->rawRequest(QStringLiteral("GET"), QStringLiteral("account"));
    CO_COMPARE(fixture.server.requests().size(), 1);
}

QCoro::Task<> TestClient::doStorageGuardMapsFailures()
{
    Fixture fixture;
    auto client = fixture.client;
    // The generation is taken once, and each call below passes it, so it says under which identity
    // the storage work was requested.
    const quint64 generation = client->identityGeneration();
    const int value =
        co_await client->stored<int>([]() -> QCoro::Task<int> { co_return 4; }, generation);
    CO_COMPARE(value, 4);
    const auto keld = co_await vorn_test::failureOf(client->stored<void>(
        []() -> QCoro::Task<> {
            // A service exception raised by the operation passes through with its own code.
            throw KeldException(QStringLiteral("invalid_journal_key"));
            // Never reached, but it turns the lambda into a coroutine, so the exception travels in
            // the task.
            co_return;
        },
        generation));
    CO_COMPARE(codeOf(keld), QStringLiteral("invalid_journal_key"));
    const auto other = co_await vorn_test::failureOf(client->stored<void>(
        []() -> QCoro::Task<> {
            // An exception of another kind is reported as "storage_error", so callers need to
            // handle only one type.
            throw std::runtime_error("keyring locked");
            co_return;
        },
        generation));
    CO_COMPARE(codeOf(other), QStringLiteral("storage_error"));
    // The identity moves while the operation runs: the outcome is "cancelled" either way.
    std::function<QCoro::Task<int>()> moving = [client]() -> QCoro::Task<int> {
        // The operation itself succeeds and returns 1, but the generation has moved on by then, so
        // its result is discarded.
        client->advanceIdentity();
        co_return 1;
    };
    const auto moved = co_await vorn_test::failureOf(client->stored<int>(moving, generation));
    CO_COMPARE(codeOf(moved), QStringLiteral("cancelled"));
    // The generation is now outdated before the call even starts, and the outcome is the same.
    const auto stale = co_await vorn_test::failureOf(
        client->stored<int>([]() -> QCoro::Task<int> { co_return 1; }, generation));
    CO_COMPARE(codeOf(stale), QStringLiteral("cancelled"));
}

// The endpoint number selects the call in the switch of the coroutine; the last row, 7, takes the
// default branch. The request column is the method and the target exactly as sent, escapes and
// query included.
void TestClient::endpointsSendTheirBodies_data()
{
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("body");

    // The check passes only the mode, so capacity, visibility and late joining show the default
    // arguments.
    QTest::newRow("createRoom") << 0 << QByteArray("POST /api/keld/v1/sessions")
                                << QByteArray(R"({"mode":"duel","capacity":2,"public":false,)"
                                              R"("late_join":true})");
    // The check passes "acd-347": the code is normalised before it is sent.
    QTest::newRow("joinCode") << 1 << QByteArray("POST /api/keld/v1/join")
                              << QByteArray(R"({"code":"ACD347"})");
    // In a JSON body the room id is plain text and keeps its slash. In the path of the command row
    // below, the same id is written as room%2F1.
    QTest::newRow("joinPublic") << 2 << QByteArray("POST /api/keld/v1/join")
                                << QByteArray(R"({"session_id":"room/1"})");
    QTest::newRow("match") << 3 << QByteArray("POST /api/keld/v1/match")
                           << QByteArray(R"({"mode":"quick","ticket_id":"t1"})");
    QTest::newRow("cancelMatch") << 4 << QByteArray("POST /api/keld/v1/match/cancel")
                                 << QByteArray(R"({"mode":"quick","ticket_id":"t1"})");
    // Only the metric is passed; the mode in the path and the 24 hours are defaults. The space in
    // the metric arrives as %20.
    QTest::newRow("ratings") << 5
                             << QByteArray(
                                    "GET /api/keld/v1/ratings/duel?metric=win%20rate&hours=24")
                             << QByteArray();
    QTest::newRow("lobbies") << 6 << QByteArray("GET /api/keld/v1/sessions?mode=public")
                             << QByteArray();
    QTest::newRow("command") << 7 << QByteArray("POST /api/keld/v1/sessions/room%2F1/commands")
                             << QByteArray(R"({"id":"c","epoch":"e","revision":"5","action":{}})");
}

QCoro::Task<> TestClient::doEndpointsSendTheirBodies()
{
    QFETCH(int, endpoint);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, body);
    Fixture fixture;
    // One reply serves all the endpoints, so no routes are needed; what counts here is the request
    // that was sent.
    fixture.server.replyWith(200, R"({"wire_version":1,"data":{"session_id":"r"}})");
    auto client = fixture.client;
    std::optional<Json> data;
    switch (endpoint) {
    case 0:
        data = co_await client->createRoom(QStringLiteral("duel"));
        break;
    case 1:
        data = co_await client->joinCode(QStringLiteral("acd-347"));
        break;
    case 2:
        data = co_await client->joinPublic(QStringLiteral("room/1"));
        break;
    case 3:
        data = co_await client->match(QStringLiteral("t1"));
        break;
    case 4:
        data = co_await client->cancelMatch(QStringLiteral("t1"));
        break;
    case 5:
        data = co_await client->ratings(QStringLiteral("win rate"));
        break;
    case 6:
        data = co_await client->lobbies();
        break;
    default: {
        // The members must reach the server in this order, since the body is compared byte by
        // byte.
        Json command =
            parseJson(QByteArray(R"({"id":"c","epoch":"e","revision":"5","action":{}})"));
        data = co_await client->command(QStringLiteral("room/1"), std::move(command));
        break;
    }
    }
    CO_VERIFY(data && data->is_object());
    const FakeHttpRequest &sent = fixture.server.requests().last();
    // The target is the unparsed request line text, so a wrongly escaped id or query would be
    // noticed.
    CO_COMPARE(sent.method + " " + sent.target, request);
    CO_COMPARE(sent.body, body);
}

QCoro::Task<> TestClient::doCloseIsFinal()
{
    Fixture fixture;
    co_await fixture.signIn();
    auto client = fixture.client;
    int identitySignals = 0;
    int accountSignals = 0;
    const auto a = client->identitySignal().subscribe([&] { ++identitySignals; });
    const auto b = client->accountSignal().subscribe([&] { ++accountSignals; });
    // Taken after the sign-in, so the difference below comes from closing alone.
    const quint64 generation = client->identityGeneration();
    client->close();
    // The second close must change nothing: the checks below allow one step of the generation and
    // one notification on each signal.
    client->close();
    CO_COMPARE(client->status(), KeldAccountStatus::Closed);
    CO_COMPARE(client->identityGeneration(), generation + 1);
    CO_COMPARE(identitySignals, 1);
    CO_COMPARE(accountSignals, 1);
    CO_VERIFY(!client->account());
    const auto request = co_await vorn_test::failureOf(
        client->request(QStringLiteral("GET"), QStringLiteral("account")));
    // A closed client answers with its own code, different from the "cancelled" that a request
    // already running at that time receives.
    CO_COMPARE(codeOf(request), QStringLiteral("closed"));
    const auto refresh = co_await vorn_test::failureOf(client->refreshAccount());
    CO_COMPARE(codeOf(refresh), QStringLiteral("closed"));
    // Even an explicit notification reaches no listener after the close, so the count stays at
    // one.
    client->accountSignal().notify();
    CO_COMPARE(accountSignals, 1);
}

QCoro::Task<> TestClient::doClosingEndsARunningRequestAsCancelled()
{
    auto fixture = std::make_unique<Fixture>();
    // The handler takes the request and sends no reply, so the client's call stays suspended until
    // something else ends it.
    fixture->server.setHandler([](const FakeHttpRequest &, FakeHttpResponder) {});
    // A weak pointer watches the client without keeping it alive, so the check can tell when the
    // last owner has let go.
    std::weak_ptr<KeldClient> weak = fixture->client;
    auto running = SharedTask<std::optional<Json>>::start(
        fixture->client->request(QStringLiteral("GET"), QStringLiteral("account")));
    // Waits until the request has arrived at the server. Closing earlier could catch the call
    // before it was sent, which would be a different case.
    CO_EVENTUALLY(fixture->server.requests().size() == 1);
    // The owner closes and lets go; the suspended request still holds the client.
    fixture->client->close();
    fixture->client.reset();
    const auto failure = co_await vorn_test::failureOf(running.task());
    // The request began before the close, so it ends as "cancelled" and not as "closed".
    CO_COMPARE(codeOf(failure), QStringLiteral("cancelled"));
    // The client must be freed once the request is over. This is polled because the last holder
    // may let go a little after the failure is delivered.
    CO_EVENTUALLY(weak.expired());
}

QCoro::Task<> TestClient::doIdentityAdvanceDuringRefreshCancelsIt()
{
    Fixture fixture;
    fixture.client->setCredential(deviceCredential());
    fixture.route("GET /api/keld/v1/account", 200, accountReply(accountA));
    auto client = fixture.client;
    // Limits the switch to one time, so that a notification caused by the switch itself cannot
    // start another.
    bool advanced = false;
    // A listener that switches identity on the refresh's own "loading" notification.
    const auto listener = client->accountSignal().subscribe([&] {
        if (!advanced && client->status() == KeldAccountStatus::Loading) {
            advanced = true;
            client->advanceIdentity();
        }
    });
    const auto failure = co_await vorn_test::failureOf(client->refreshAccount());
    CO_COMPARE(codeOf(failure), QStringLiteral("cancelled"));
    CO_VERIFY(!client->account());
    // The status must not stay at Loading: the cancelled refresh leaves nothing behind that would
    // later correct it.
    CO_COMPARE(client->status(), KeldAccountStatus::Idle);
    CO_VERIFY(!client->runningRefresh());
    // The identity moved during the notification that comes before sending, so the account read
    // must not go out at all, although a route for it exists.
    CO_COMPARE(fixture.server.requests().size(), 0);
}

// A valid code has exactly six symbols after spaces and dashes are removed and letters are raised
// to upper case. An empty code column means the text is refused.
void TestClient::normalizeCodeRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code"); // empty: invalid_code

    QTest::newRow("already normal") << "ACD347"
                                    << "ACD347";
    // Removing the spaces and dashes from " ac-d 3 4-7 " leaves "acd347", which becomes "ACD347".
    QTest::newRow("lower case with spaces and dashes") << " ac-d 3 4-7 "
                                                       << "ACD347";
    // The length limit applies to the text as typed: 24 spaces and 6 symbols make 30, which is
    // still accepted. One more space in the next row is refused, though it would normalise to the
    // same code.
    QTest::newRow("thirty characters") << QString(24, QChar(' ')) + "acd347"
                                       << "ACD347";
    QTest::newRow("thirty-one characters") << QString(25, QChar(' ')) + "acd347"
                                           << "";
    // Not every letter and digit belongs to the alphabet of codes: B is refused here and 0 in the
    // next row.
    QTest::newRow("letter B") << "ACD34B"
                              << "";
    QTest::newRow("digit zero") << "ACD340"
                                << "";
    // Only the plain space and the dash are removed. A tab, a newline or a no-break space makes
    // the code invalid.
    QTest::newRow("tab inside") << "ACD\t347"
                                << "";
    QTest::newRow("newline after") << "ACD347\n"
                                   << "";
    QTest::newRow("non-ascii") << QStringLiteral("ACD347\u00a0") << "";
    // The first letter is U+0410, a Cyrillic letter that looks like the Latin A, so the symbols
    // have to be compared by code point.
    QTest::newRow("cyrillic lookalike") << QStringLiteral("\u0410CD347") << "";
    QTest::newRow("five symbols") << "ACD34"
                                  << "";
    QTest::newRow("seven symbols") << "ACD3477"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestClient::normalizeCodeRules()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    try {
        QCOMPARE(normalizeCode(text), code);
        // Reports a row that should have been refused but was accepted and returned an empty text,
        // which the comparison above would let pass.
        QVERIFY(!code.isEmpty());
    } catch (const FormatError &error) {
        QVERIFY2(code.isEmpty(), "code refused");
        QCOMPARE(error.message, QStringLiteral("invalid_code"));
    }
}

void TestClient::randomIdsAreLowerHex()
{
    // The anchored pattern has to match the whole text, so extra characters before or after the
    // digits would fail.
    static const QRegularExpression hex32(QRegularExpression::anchoredPattern("[0-9a-f]{32}"));
    static const QRegularExpression hex64(QRegularExpression::anchoredPattern("[0-9a-f]{64}"));
    QVERIFY(hex32.match(randomId()).hasMatch());
    // The argument counts bytes, and each byte gives two hex digits: 32 bytes make 64 digits,
    // while the default makes 32.
    QVERIFY(hex64.match(randomId(32)).hasMatch());
    QVERIFY(randomId() != randomId());
}

void TestClient::roomIdsAreOneSegment()
{
    QCOMPARE(roomPath(QStringLiteral("abc")), QStringLiteral("sessions/abc"));
    // Only the id is escaped. The suffix is appended as it is, so its slash still separates path
    // segments.
    QCOMPARE(roomPath(QStringLiteral("a/b?c#d e"), QStringLiteral("/ready")),
             QStringLiteral("sessions/a%2Fb%3Fc%23d%20e/ready"));
}

void TestClient::statusTextNamesTheValue()
{
    // The text is the type name, a dot and the enumerator with a lower-case first letter, so
    // renaming an enumerator has to keep this form.
    QCOMPARE(statusText(KeldAccountStatus::IdentityPending),
             QStringLiteral("KeldAccountStatus.identityPending"));
    QCOMPARE(statusText(KeldAccountStatus::StorageError),
             QStringLiteral("KeldAccountStatus.storageError"));
    QCOMPARE(statusText(KeldAccountStatus::Idle), QStringLiteral("KeldAccountStatus.idle"));
}

// Runs the checks on a core application without a display; its event loop serves both the client
// and the local server.
QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
