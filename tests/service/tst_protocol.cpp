// The wire rules every reply keeps, and bad input answered with a clear code and nothing changed.
#include "tests/service/keld_test_support.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace keld_test;

namespace {

// One request of the protocol table: how it is sent, and the refusal it must get.
struct ProtocolCase
{
    QByteArray method;
    QByteArray target; // absolute target
    QByteArray body;
    // When false, the X-Keld-Version header is left out of the request altogether; no row sends a
    // wrong value.
    bool version = true;
    // Picks which Authorization header the test builds from the shared credential. The table is
    // static text and cannot hold the secret, so a row names the variant and
    // refusalsKeepTheEnvelope() fills it in.
    enum class Auth { Valid, None, WrongSecret, Malformed, UpperCaseId } auth = Auth::Valid;
    int status = 0;
    std::string code;
};

// What came back for bytes sent together with the end of stream.
struct Ending
{
    QByteArray received;
    qint64 closedAfterMs = -1; // -1: still open when the wait ended
};

// Sends the bytes and the end of stream in one TCP segment (corked until the shutdown), then
// reads until the service closes the connection or the wait ends.
Ending sendWithEndOfStream(quint16 port, const QByteArray &bytes, int waitMs)
{
    // If any setup step below fails, this comes back untouched: no bytes and closedAfterMs at -1.
    // The caller's status line check then fails, so a broken socket cannot pass as a reply.
    Ending ending;
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // The cork holds a partial segment back until shutdown() adds the FIN to it. Without it the
    // bytes could leave first and the FIN follow in a segment of its own, which is a different
    // case from the one under test.
    const int on = 1;
    // The steps run in order and stop at the first failure: connect, cork, send, half-close. A
    // short send counts as a failure too, since the service would then see a different request.
    // MSG_NOSIGNAL turns a broken pipe into an error return instead of a signal that kills the
    // test.
    if (descriptor < 0
        || ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::setsockopt(descriptor, IPPROTO_TCP, TCP_CORK, &on, sizeof on) != 0
        || ::send(descriptor, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL)
               != bytes.size()
        || ::shutdown(descriptor, SHUT_WR) != 0) {
        if (descriptor >= 0)
            ::close(descriptor);
        return ending;
    }
    // Started after the half-close, so closedAfterMs counts from the moment the end of stream was
    // sent and leaves out connecting.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs) {
        // Polling in slices of 50 ms lets the loop look at its deadline again while the service is
        // silent; the total wait can run over waitMs by about one slice.
        pollfd ready{descriptor, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::recv(descriptor, chunk, sizeof chunk, 0);
        // Zero is an orderly close and a negative value an error such as a reset. Both count as
        // closed, and the bytes read so far are kept.
        if (got <= 0) {
            ending.closedAfterMs = clock.elapsed();
            break;
        }
        ending.received.append(chunk, qsizetype(got));
    }
    ::close(descriptor);
    return ending;
}

} // namespace

// Lets the struct travel through a QTest data column, which stores values by meta type. The macro
// specialises a global Qt template, so it has to stand outside the anonymous namespace and before
// the first addColumn<ProtocolCase>().
Q_DECLARE_METATYPE(ProtocolCase)

class ProtocolTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the first test function and its data function, so both may use
    // m_credential. If a check fails here, the remaining functions do not run.
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.lastError()));
        // One account serves most of the tests. A test that gets a change accepted and checks its
        // effect makes its own, so that the state read by
        // oversizedAndTruncatedBodiesChangeNothing() stays as it was created.
        std::tie(m_credential, m_account) = m_service.newAccount();
        QCOMPARE(m_account.size(), std::size_t(32));
    }

    // Each row is meant to be wrong in one respect, with the rest of the request valid, so that
    // the expected code can be put down to that one fault. Keep to this when adding rows.
    void refusalsKeepTheEnvelope_data()
    {
        QTest::addColumn<ProtocolCase>("request");
        using Auth = ProtocolCase::Auth;
        const QByteArray api = "/api/keld/v1/";
        // The braces fill ProtocolCase by position: method, target, body, version, auth, status,
        // code. A new field in the middle of the struct would shift the values in the rows.
        const auto row = [](const char *tag, ProtocolCase c) { QTest::newRow(tag) << c; };
        row("unknown path", {"GET", api + "nowhere", {}, true, Auth::Valid, 404, "not_found"});
        row("outside the prefix", {"GET", "/account", {}, true, Auth::Valid, 404, "not_found"});
        row("trailing slash", {"GET", api + "account/", {}, true, Auth::Valid, 404, "not_found"});
        row("wrong method",
            {"DELETE", api + "account", {}, true, Auth::Valid, 405, "method_not_allowed"});
        row("version header missing",
            {"GET", api + "account", {}, false, Auth::Valid, 400, "unsupported_version"});
        row("dot-dot segment",
            {"GET", api + "../account", {}, true, Auth::Valid, 400, "invalid_path"});
        // Resolved, this would be /api/keld/v1/../v1/account, the same as the real account path.
        // The 400 therefore shows that dot segments are refused rather than resolved, also when
        // escaped and in mixed case.
        row("encoded dot-dot segment",
            {"GET", api + "%2e%2E/v1/account", {}, true, Auth::Valid, 400, "invalid_path"});
        row("dot segment", {"GET", api + "./account", {}, true, Auth::Valid, 400, "invalid_path"});
        row("bad percent escape",
            {"GET", api + "operations/%zz", {}, true, Auth::Valid, 400, "invalid_path"});
        // The same kind of broken escape as in the row above, but after the question mark, where
        // it counts as a bad request and not as a bad path.
        row("bad query escape",
            {"GET", api + "operations?limit=%g1", {}, true, Auth::Valid, 400, "invalid_request"});
        row("no credential", {"GET", api + "account", {}, true, Auth::None, 401, "unauthorized"});
        row("wrong secret",
            {"GET", api + "account", {}, true, Auth::WrongSecret, 401, "unauthorized"});
        row("malformed authorization",
            {"GET", api + "account", {}, true, Auth::Malformed, 401, "unauthorized"});
        row("upper-case id",
            {"GET", api + "account", {}, true, Auth::UpperCaseId, 401, "unauthorized"});
        row("malformed json", {"POST", api + "analytics/enabled", "{\"enabled\":", true,
                               Auth::Valid, 400, "invalid_json"});
        row("empty post body",
            {"POST", api + "analytics/enabled", "", true, Auth::Valid, 400, "invalid_json"});
        row("array body",
            {"POST", api + "analytics/enabled", "[true]", true, Auth::Valid, 400, "invalid_json"});
        // The byte 0xFF occurs nowhere in valid UTF-8. The JSON around it is well formed, so the
        // encoding alone is what gets refused.
        row("invalid utf-8",
            {"POST", api + "actions",
             "{\"id\":\"a\",\"action\":\"telemetry\",\"payload\":{\"name\":\"\xff\"}}", true,
             Auth::Valid, 400, "invalid_json"});
        // With the two enclosing objects this nests 202 levels deep. The brackets balance, so
        // depth is the only fault; nestingDepthIsLimited() pins the exact limit.
        row("nesting too deep", {"POST", api + "actions",
                                 "{\"id\":\"a\",\"action\":\"telemetry\",\"payload\":"
                                     + QByteArray(200, '[') + QByteArray(200, ']') + "}",
                                 true, Auth::Valid, 400, "invalid_json"});
        row("wrong type", {"POST", api + "analytics/enabled", "{\"enabled\":\"yes\"}", true,
                           Auth::Valid, 400, "invalid_request"});
        // The action member is absent while the JSON itself parses, hence invalid_request and not
        // invalid_json.
        row("missing member", {"POST", api + "actions", "{\"id\":\"a\",\"payload\":{}}", true,
                               Auth::Valid, 400, "invalid_request"});
        row("zero limit",
            {"GET", api + "operations?limit=0", {}, true, Auth::Valid, 400, "invalid_request"});
        // The limit here is a valid 5, which leaves the negative after as the one bad parameter.
        // The terminal row below does the same with limit=1.
        row("negative after", {"GET",
                               api + "operations?after=-1&limit=5",
                               {},
                               true,
                               Auth::Valid,
                               400,
                               "invalid_request"});
        row("fractional limit",
            {"GET", api + "operations?limit=1.5", {}, true, Auth::Valid, 400, "invalid_request"});
        row("terminal not boolean", {"GET",
                                     api + "operations?terminal=yes&limit=1",
                                     {},
                                     true,
                                     Auth::Valid,
                                     400,
                                     "invalid_request"});
    }

    void refusalsKeepTheEnvelope()
    {
        QFETCH(ProtocolCase, request);
        using Auth = ProtocolCase::Auth;
        QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
        if (request.version)
            headers.append(Header{"X-Keld-Version", "1"});
        switch (request.auth) {
        case Auth::Valid:
            headers.append(Header{"Authorization", m_credential.authorization()});
            break;
        case Auth::None:
            break;
        // The id is the real one, so the refusal has to come from comparing the secret. It must
        // look the same as the one for a missing credential.
        case Auth::WrongSecret:
            headers.append(
                Header{"Authorization", "Keld " + m_credential.id + ":" + QByteArray(64, 'f')});
            break;
        // Wrong in scheme and in shape: Basic instead of Keld, and an id with no colon or secret
        // after it.
        case Auth::Malformed:
            headers.append(Header{"Authorization", "Basic " + m_credential.id});
            break;
        // The secret is correct and the id differs only in letter case, so the 401 shows that ids
        // are not folded to lower case before the lookup.
        case Auth::UpperCaseId:
            headers.append(Header{"Authorization",
                                  "Keld " + m_credential.id.toUpper() + ":" + m_credential.secret});
            break;
        }
        auto connection = m_service.connect();
        connection->sendRequest(request.method, request.target, request.body, headers);
        const HttpResponse reply = connection->readResponse();
        QCOMPARE(reply.status, request.status);
        QCOMPARE(reply.header("content-type"), QByteArray("application/json"));
        // Checked on each row, the 401 ones included: the service does not offer an authentication
        // challenge.
        QVERIFY(!reply.hasHeader("www-authenticate"));
        const Json envelope = reply.json();
        QVERIFY2(envelope.is_object(), reply.body.constData());
        // Exactly two members, the wire version and the error code. A detail or message added to
        // the envelope would fail here.
        QCOMPARE(envelope.size(), std::size_t(2));
        QVERIFY(envelope["wire_version"].is_number_integer());
        QCOMPARE(envelope["wire_version"].get<int>(), 1);
        QCOMPARE(reply.error(), request.code);
        // A refusal never costs the connection its keep-alive, and leaves nothing of its path
        // to the next request (written plain, then with an escape).
        for (const QByteArray target : {"/api/keld/v1/account", "/api/keld/v1/%61ccount"}) {
            // %61 is the letter a, so both targets name the account route. Sending them on the
            // connection that was just refused checks keep-alive and, with the escaped form, that
            // the path is decoded afresh for each request.
            connection->sendRequest(
                "GET", target, {},
                {{"X-Keld-Version", "1"}, {"Authorization", m_credential.authorization()}});
            QCOMPARE(connection->readResponse().status, 200);
        }
    }

    void accountHeaderAnswersOnlyAnExpectation()
    {
        CallOptions plain;
        plain.credential = m_credential;
        QVERIFY(!m_service.call("GET", "account", std::nullopt, plain).hasHeader("x-keld-account"));

        CallOptions expecting = plain;
        // The reply must carry the account the credential belongs to, compared with m_account
        // below, and not echo the value sent here.
        expecting.headers.append(Header{"X-Keld-Expected-Account", QByteArray(32, '0')});
        const HttpResponse reply = m_service.call("GET", "account", std::nullopt, expecting);
        QCOMPARE(reply.header("x-keld-account"), QByteArray::fromStdString(m_account));
        // A refusal after the account is known still names it; an unknown caller gets nothing.
        const HttpResponse refused =
            m_service.call("POST", "actions",
                           Json::parse(R"({"id":"x","action":"nope","payload":{}})"), expecting);
        QCOMPARE(refused.error(), std::string("invalid_action"));
        QCOMPARE(refused.header("x-keld-account"), QByteArray::fromStdString(m_account));
        // The expectation header is kept and only the credential replaced, so a missing
        // x-keld-account in the reply cannot be due to a missing expectation.
        CallOptions stranger = expecting;
        stranger.credential = Credential::fresh();
        QVERIFY(
            !m_service.call("GET", "account", std::nullopt, stranger).hasHeader("x-keld-account"));
    }

    void oversizedAndTruncatedBodiesChangeNothing()
    {
        const QByteArray target = "/api/keld/v1/analytics/enabled";
        const QList<QPair<QByteArray, QByteArray>> headers = {
            {"X-Keld-Version", "1"}, {"Authorization", m_credential.authorization()}};
        {
            auto connection = m_service.connect();
            // The JSON is 16 bytes long. With 65520 spaces here and one more at the end, the body
            // is 65537 bytes, one over 65536. Trailing spaces are valid JSON, so size is the only
            // reason to refuse it.
            const QByteArray padding(65537 - 17, ' ');
            connection->sendRequest("POST", target, "{\"enabled\":true}" + padding + " ", headers);
            const HttpResponse reply = connection->readResponse();
            QCOMPARE(reply.status, 413);
            QCOMPARE(reply.error(), std::string("too_large"));
            QVERIFY(connection->waitClosed());
        }
        {
            auto connection = m_service.connect();
            // Announces 100 bytes but carries 16. Those 16 are a complete, valid JSON object, so a
            // service that acted on what it had received would switch analytics on, and the check
            // at the end would show it.
            QByteArray head = "POST " + target
                              + " HTTP/1.1\r\nHost: x\r\nX-Keld-Version: 1\r\n"
                                "Authorization: "
                              + m_credential.authorization()
                              + "\r\nContent-Length: 100\r\n\r\n{\"enabled\":true}";
            connection->sendRaw(head);
            ::shutdown(connection->socketDescriptor(), SHUT_WR);
            const HttpResponse reply = connection->readResponse();
            // Either outcome will do here, a bare close or a refusal; what matters is that nothing
            // is applied. endOfStreamWithTheLastBytesIsSeenAtOnce() is stricter and demands the
            // 400.
            QVERIFY(reply.closed || reply.error() == "invalid_request");
        }
        {
            auto connection = m_service.connect();
            connection->sendRequest("GET", "/api/keld/v1/account", {},
                                    {{"X-Keld-Version", "1"},
                                     {"Authorization", m_credential.authorization()},
                                     {"X-Filler", QByteArray(20000, 'a')}});
            const HttpResponse reply = connection->readResponse();
            QCOMPARE(reply.status, 431);
            QCOMPARE(reply.error(), std::string("too_large"));
        }
        // Read once after the three blocks: the revision must still be "0" as well, which would
        // also catch a change that was made and undone. This relies on no earlier test function
        // having had a write accepted on the shared account.
        const Json account = m_service.get("account", m_credential).data();
        QCOMPARE(account["analytics_enabled"], Json(false));
        QCOMPARE(account["analytics_revision"], Json("0"));
    }

    // Every part of a request has its limit, and any refusal of the framing closes the
    // connection: what follows (here a whole second request) is never read as a request.
    void framingRefusalsCloseTheConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("code");
        // Left without the closing blank line so that rows can add header lines. It carries no
        // credential either, so the expected codes also show that framing is judged before the
        // caller is.
        const QByteArray post = "POST /api/keld/v1/analytics/enabled HTTP/1.1\r\nHost: x\r\n"
                                "X-Keld-Version: 1\r\n";
        const QByteArray chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
        // On its own this request would get a reply. If the service read on after a refusal, that
        // reply would turn up where the test expects the connection to be closed.
        const QByteArray next = "GET /api/keld/v1/nowhere HTTP/1.1\r\nHost: x\r\n\r\n";
        const auto row = [](const char *tag, const QByteArray &bytes, int status,
                            const char *code = "too_large") {
            QTest::newRow(tag) << bytes << status << QByteArray(code);
        };
        row("request line over its limit",
            "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n" + next, 414);
        // No line end ever comes, so the refusal has to be given while the line is still
        // incomplete. The other rows without an end do the same for header fields, chunk lines and
        // trailers.
        row("request line without an end", "GET /" + QByteArray(17000, 'a'), 414);
        row("header field without an end", "GET / HTTP/1.1\r\nX-Filler: " + QByteArray(17000, 'a'),
            431);
        row("chunk line without an end", chunked + "10;" + QByteArray(5000, 'x'), 413);
        // Chunk size 10 is hexadecimal for 16, the exact length of the JSON, and the rest of the
        // message is complete. That leaves the 2000 bytes of extension as the only fault.
        row("chunk extension over its limit",
            chunked + "10;" + QByteArray(2000, 'x') + "\r\n{\"enabled\":true}\r\n0\r\n\r\n" + next,
            413);
        row("trailers without an end", chunked + "0\r\nX-Filler: " + QByteArray(17000, 'a'), 431);
        // Hexadecimal 10001 is 65537, one over the body limit. No chunk data follows, so the
        // announced size alone has to bring the refusal.
        row("chunks over the body limit", chunked + "10001\r\n", 413);
        // None of these is a single plain "chunked". The last two carry a line break in the value,
        // which puts a second header on the wire: a repeated Transfer-Encoding, or a
        // Content-Length that competes with it.
        for (const char *coding :
             {"gzip", "xchunked", "chunked, gzip", "gzip, chunked",
              "chunked\r\nTransfer-Encoding: chunked", "chunked\r\nContent-Length: 5"}) {
            const QByteArray tag = "transfer coding " + QByteArray(coding).replace("\r\n", " + ");
            // The body is correctly chunked, five bytes of hello and then the end chunk, so the
            // refusal must come from the header.
            row(tag.constData(),
                post + "Transfer-Encoding: " + coding + "\r\n\r\n5\r\nhello\r\n0\r\n\r\n" + next,
                400, "invalid_request");
        }
    }

    void framingRefusalsCloseTheConnection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QByteArray, code);
        auto connection = m_service.connect();
        connection->sendRaw(bytes);
        const HttpResponse reply = connection->readResponse();
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.error(), code.toStdString());
        QCOMPARE(reply.header("connection"), QByteArray("close"));
        // The first read took the refusal; this one must find the end of the stream and not an
        // answer to the second request.
        QVERIFY(connection->readResponse().closed);
    }

    // A trailer is read past: a credential there does not sign the request in.
    void credentialsOnlyInTrailersAreNoCredentials()
    {
        // A separate account, because this test ends with analytics switched on, while other tests
        // count on the shared account staying off.
        const auto [credential, account] = m_service.newAccount();
        const QByteArray head = "POST /api/keld/v1/analytics/enabled HTTP/1.1\r\nHost: x\r\n"
                                "X-Keld-Version: 1\r\nTransfer-Encoding: chunked\r\n";
        // One chunk of hexadecimal 10, that is 16 bytes, and then the end chunk. The blank line
        // that ends the trailer section is left out, so that each send below can decide what
        // stands there.
        const QByteArray body = "10\r\n{\"enabled\":true}\r\n0\r\n";
        auto connection = m_service.connect();
        // The "\r\n" after head closes the headers without a credential; the Authorization line
        // then falls after the end chunk, in the trailers.
        connection->sendRaw(head + "\r\n" + body + "Authorization: " + credential.authorization()
                            + "\r\n\r\n");
        const HttpResponse refused = connection->readResponse();
        QCOMPARE(refused.status, 401);
        QCOMPARE(refused.error(), std::string("unauthorized"));
        QCOMPARE(m_service.get("account", credential).data()["analytics_enabled"], Json(false));
        // The same chunked body with the credential in the header is taken.
        connection->sendRaw(head + "Authorization: " + credential.authorization() + "\r\n\r\n"
                            + body + "\r\n");
        QCOMPARE(connection->readResponse().status, 200);
        QCOMPARE(m_service.get("account", credential).data()["analytics_enabled"], Json(true));
    }

    // The end of stream that arrives with a request's last bytes is seen at once, not at the
    // read deadline: a request cut short is refused and one that is whole is answered, and
    // either way the connection closes.
    void endOfStreamWithTheLastBytesIsSeenAtOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("statusLine");
        // Holds a quoted piece of the expected body, not always an error code: for the whole
        // request it is the account_id key.
        QTest::addColumn<QByteArray>("code");
        const QByteArray authorization = "Authorization: " + m_credential.authorization() + "\r\n";
        // 16 of the announced 100 body bytes arrive before the end of stream.
        QTest::newRow("body cut short")
            << "POST /api/keld/v1/analytics/enabled HTTP/1.1\r\nHost: x\r\nX-Keld-Version: 1\r\n"
                   + authorization + "Content-Length: 100\r\n\r\n{\"enabled\":true}"
            << QByteArray("HTTP/1.1 400 ") << QByteArray("\"invalid_request\"");
        // The last header line is complete but the blank line after it is missing, so the header
        // section never ends.
        QTest::newRow("header cut short")
            << "GET /api/keld/v1/account HTTP/1.1\r\nHost: x\r\nX-Keld-Version: 1\r\n"
                   + authorization
            << QByteArray("HTTP/1.1 400 ") << QByteArray("\"invalid_request\"");
        QTest::newRow("whole request")
            << "GET /api/keld/v1/account HTTP/1.1\r\nHost: x\r\nX-Keld-Version: 1\r\n"
                   + authorization + "\r\n"
            << QByteArray("HTTP/1.1 200 ") << QByteArray("\"account_id\"");
    }

    void endOfStreamWithTheLastBytesIsSeenAtOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, statusLine);
        QFETCH(QByteArray, code);
        // Several tries, as the timing of the service's reads against the segment varies.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const Ending ending = sendWithEndOfStream(m_service.port(), bytes, 5000);
            QVERIFY2(ending.received.startsWith(statusLine), ending.received.constData());
            QVERIFY2(ending.received.contains(code), ending.received.constData());
            // The first half rejects -1, a connection still open when the wait ended. Waiting 5000
            // ms while allowing 2000 means that a close which comes late is reported with its real
            // time.
            QVERIFY2(ending.closedAfterMs >= 0 && ending.closedAfterMs < 2000,
                     qPrintable(QString::number(ending.closedAfterMs)));
        }
    }

    // Requests that arrive in pieces, or back to back in one write, are each answered, in order,
    // on one connection: a read that emptied the socket still hears the bytes that come later.
    void requestsInPiecesAndBackToBackAreAnswered()
    {
        const QByteArray account = "GET /api/keld/v1/account HTTP/1.1\r\nHost: x\r\n"
                                   "X-Keld-Version: 1\r\nAuthorization: "
                                   + m_credential.authorization() + "\r\n\r\n";
        // The action is unknown on purpose: invalid_action proves that the whole body arrived and
        // was parsed, without changing the account.
        const QByteArray body = R"({"id":"piece","action":"nope","payload":{}})";
        const QByteArray action = "POST /api/keld/v1/actions HTTP/1.1\r\nHost: x\r\n"
                                  "X-Keld-Version: 1\r\nAuthorization: "
                                  + m_credential.authorization() + "\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        auto connection = m_service.connect();
        // The pause after each piece lets the socket send it and the service read it before the
        // next one follows. Without it the pieces could merge and be read as one.
        const auto sendInPieces = [&](const QList<QByteArray> &pieces) {
            for (const QByteArray &piece : pieces) {
                connection->sendRaw(piece);
                QTest::qWait(30);
            }
        };
        // The cuts fall inside tokens: after 20 bytes the path ends at "/acc", and after 50 the
        // third line ends at "X-Keld".
        sendInPieces({account.left(20), account.mid(20, 30), account.mid(50)});
        QCOMPARE(connection->readResponse(5000).status, 200);
        // The first piece stops three bytes before the body, between the "\r" and "\n" that end
        // the last header line. The second brings those three bytes and seven of the body, the
        // third the rest.
        sendInPieces({action.left(action.size() - body.size() - 3),
                      action.right(body.size() + 3).left(10), action.right(body.size() + 3 - 10)});
        QCOMPARE(connection->readResponse(5000).error(), std::string("invalid_action"));
        // One write holds two whole requests and the first 40 bytes of a third. The replies must
        // come in that order, and the cut request must be finished when its remaining bytes
        // arrive.
        sendInPieces({account + account + action.left(40), action.mid(40)});
        QCOMPARE(connection->readResponse(5000).status, 200);
        QCOMPARE(connection->readResponse(5000).status, 200);
        QCOMPARE(connection->readResponse(5000).error(), std::string("invalid_action"));
    }

    // Nesting of a request body is limited whatever the route: one level over is a format error,
    // and the deepest body the size limit lets through is refused just as well.
    void nestingDepthIsLimited_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("just under the limit") << 63 << 200 << QByteArray();
        QTest::newRow("at the limit") << 64 << 200 << QByteArray();
        QTest::newRow("one over the limit") << 65 << 400 << QByteArray("invalid_json");
        // By size this is allowed: 26 bytes up to the arrays, 2 x 31999 brackets and a closing
        // brace make 64025 bytes, under 65536. Depth has to refuse it. The next row comes to
        // 200025 bytes, so size is what refuses that one.
        QTest::newRow("deepest within the size limit")
            << 32000 << 400 << QByteArray("invalid_json");
        QTest::newRow("a hundred thousand") << 100000 << 413 << QByteArray("too_large");
    }

    void nestingDepthIsLimited()
    {
        QFETCH(int, depth);
        QFETCH(int, status);
        QFETCH(QByteArray, code);
        // The body object is the first level.
        const QByteArray body = "{\"enabled\":false,\"nested\":" + QByteArray(depth - 1, '[')
                                + QByteArray(depth - 1, ']') + "}";
        auto connection = m_service.connect();
        connection->sendRequest(
            "POST", "/api/keld/v1/analytics/enabled", body,
            {{"X-Keld-Version", "1"}, {"Authorization", m_credential.authorization()}});
        const HttpResponse reply = connection->readResponse();
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.error(), code.toStdString());
        // A second call, outside the connection used above, shows that the service is still
        // running and answering after the deep body.
        QCOMPARE(m_service.get("account", m_credential).status, 200);
    }

    void streamProblemsAreErrorFrames_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("unknown room")
            << QByteArray("session_id=x")
            << QByteArray(R"({"wire_version":1,"error":"session_ended"})");
        QTest::newRow("malformed query")
            << QByteArray("session_id=%zz")
            << QByteArray(R"({"wire_version":1,"error":"invalid_request"})");
    }

    // A stream request with a problem is still upgraded. The refusal comes as a text frame
    // followed by a close frame, so a client reads the code from the stream and not from an HTTP
    // status.
    void streamProblemsAreErrorFrames()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, frame);
        auto connection = m_service.connect();
        // Written by hand because the upgrade needs its own headers. It carries no X-Keld-Version,
        // and the handshake is expected to succeed without it.
        connection->sendRaw("GET /api/keld/v1/stream?" + query
                            + " HTTP/1.1\r\nHost: x\r\n"
                              "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                              "Sec-WebSocket-Version: 13\r\nAuthorization: "
                            + m_credential.authorization() + "\r\n\r\n");
        const HttpResponse handshake = connection->readResponse();
        QCOMPARE(handshake.status, 101);
        // Server frames are unmasked: FIN+text opcode, a short length, then the payload; then the
        // close frame.
        int opcode = 0;
        // Compared byte for byte, so the order of the members and the lack of spaces are part of
        // what is checked.
        QCOMPARE(connection->readFrame(&opcode), frame);
        QCOMPARE(opcode, 1);
        // Only the opcode of the second frame matters: 8 is a close, where 1 above was text. Its
        // payload is not looked at.
        connection->readFrame(&opcode);
        QCOMPARE(opcode, 8);
    }

private:
    // One service process for the whole class: state that a test leaves behind is visible to the
    // functions declared after it, which Qt Test runs in order.
    ServiceProcess m_service;
    Credential m_credential;
    std::string m_account;
};

// Runs the tests under a QCoreApplication, which gives the sockets an event loop without needing a
// display.
QTEST_GUILESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"
