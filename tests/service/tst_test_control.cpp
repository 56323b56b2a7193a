// Fault injection and observation routes, as end-to-end tests use them.
#include "tests/service/keld_test_support.h"
#include "tests/support/keld_service_process.h"

#include <QTest>

using namespace keld_test;

namespace {

// The id given here is the operation id: tests look the action up under operations/<id> and in the
// applied_actions counter. Posting the same id again is a repeat of that action, not a new one.
Json telemetry(const std::string &id)
{
    Json body = Json::object();
    body["id"] = id;
    body["action"] = "telemetry";
    body["payload"] = Json::parse(R"({"name":"n"})");
    return body;
}

// Builds a rule aimed at POST actions only. The defaults are the 503 "unavailable" reply that
// failuresAnswerWithTheScriptedCode expects from commit_then_fail. Callers add optional fields
// such as count or delay_ms to the returned object before sending it to the faults route.
Json fault(const char *kind, int status = 503, const char *code = "unavailable")
{
    Json body = Json::object();
    body["method"] = "POST";
    body["path"] = "actions";
    body["kind"] = kind;
    body["status"] = status;
    body["code"] = code;
    return body;
}

} // namespace

// Each test scripts the service through m_service.control() and then acts as a client with
// ordinary requests. The order matters throughout: a fault has to be in place before the action it
// should catch is sent.
class TestControlTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so a scripted fault, a moved
    // clock or a counter from one case does not reach the next. If the start fails, the test body
    // is not run.
    void init() { QVERIFY2(m_service.start(), qPrintable(m_service.lastError())); }
    void cleanup() { m_service.stop(); }

    // Qt Test runs only slots that take no arguments and return void, so this helper and
    // sendHeld() can stand among the tests without being run as tests.
    std::int64_t applied(const std::string &id)
    {
        const Json applied = m_service.control("GET", "counters").data()["applied_actions"];
        // An id that the map does not hold counts as 0. This lets a test ask about an action that
        // is still held and has never been applied.
        return applied.contains(id) ? applied[id].get<std::int64_t>() : 0;
    }

    // Sends the action on its own connection and leaves the reply waiting.
    std::unique_ptr<HttpConnection> sendHeld(const Credential &credential, const std::string &id)
    {
        // The connection is handed back with its reply unread, so control requests can go on while
        // the action waits. The caller reads the reply later with readResponse().
        auto connection = m_service.connect();
        connection->sendRequest(
            "POST", m_service.apiPath("actions"), QByteArray::fromStdString(telemetry(id).dump()),
            {{"X-Keld-Version", "1"}, {"Authorization", credential.authorization()}});
        // Blocks until the service reports an action held, for at most 10 seconds. Without this
        // wait the caller could read the counters before the action had reached its hold point,
        // and a count of 0 would prove nothing.
        const HttpResponse waited = m_service.control(
            "POST", "wait-held", Json::parse(R"({"path":"actions","timeout_ms":10000})"));
        // The Qt Test check macros return without a value on failure, so they can't be used in a
        // function that returns one. A null pointer carries the failure to the caller's
        // QVERIFY(held).
        if (waited.status != 200)
            return nullptr;
        return connection;
    }

    void holdBeforeCommitAppliesOnlyAfterRelease()
    {
        const auto [credential, account] = m_service.newAccount();
        QCOMPARE(m_service.control("POST", "faults", fault("hold_before_commit")).status, 200);
        auto held = sendHeld(credential, "held-before");
        QVERIFY(held);
        // sendHeld() has already seen the action at its hold, so 0 here means the hold comes
        // before the commit and not that the request is still on its way.
        QCOMPARE(applied("held-before"), 0);
        // The release names its path and reports how many requests it let go, here the single held
        // one.
        QCOMPARE(m_service.control("POST", "release", Json::parse(R"({"path":"actions"})"))
                     .data()["released"],
                 Json(1));
        // Reading the reply first makes sure the action has finished before the counter is read
        // again.
        const HttpResponse reply = held->readResponse();
        QCOMPARE(reply.status, 200);
        QCOMPARE(applied("held-before"), 1);
    }

    void holdAfterCommitHasAlreadyApplied()
    {
        const auto [credential, account] = m_service.newAccount();
        m_service.control("POST", "faults", fault("hold_after_commit"));
        auto held = sendHeld(credential, "held-after");
        QVERIFY(held);
        // The count is already 1 while the reply is still held, the opposite of the
        // hold_before_commit case. The operation record can be read at this point too.
        QCOMPARE(applied("held-after"), 1);
        QCOMPARE(m_service.get("operations/held-after", credential).status, 200);
        // An empty body names neither a path nor an id, and still lets the held action go.
        m_service.control("POST", "release", Json::object());
        QCOMPARE(held->readResponse().status, 200);
    }

    void waitingForAHoldThatNeverComesTimesOut()
    {
        // No fault is set and no action is sent, so nothing can be held and the 50 ms run out. The
        // 408 is the kind of status that sendHeld() turns into a null pointer.
        const HttpResponse reply = m_service.control(
            "POST", "wait-held", Json::parse(R"({"path":"actions","timeout_ms":50})"));
        QCOMPARE(reply.status, 408);
        QCOMPARE(reply.error(), std::string("timeout"));
    }

    void failuresAnswerWithTheScriptedCode()
    {
        const auto [credential, account] = m_service.newAccount();
        // Refused before anything happened.
        Json body = fault("fail", 429, "rate_limited");
        // Limits the rule to two requests. The loop uses up both, and the third post of the same
        // id gets 200.
        body["count"] = 2;
        m_service.control("POST", "faults", body);
        for (int i = 0; i < 2; ++i) {
            const HttpResponse refused = m_service.post("actions", telemetry("failed"), credential);
            QCOMPARE(refused.status, 429);
            QCOMPARE(refused.error(), std::string("rate_limited"));
        }
        // A refused action leaves no trace: nothing was applied, and the id is still free for the
        // post that follows.
        QCOMPARE(applied("failed"), 0);
        QCOMPARE(m_service.post("actions", telemetry("failed"), credential).status, 200);

        // Committed, then answered 503: the outcome is unknown to the client, the record exists.
        m_service.control("POST", "faults", fault("commit_then_fail"));
        const HttpResponse lost = m_service.post("actions", telemetry("lost"), credential);
        QCOMPARE(lost.status, 503);
        QCOMPARE(lost.error(), std::string("unavailable"));
        // The client saw a 503, yet the record is there. This lookup is how a client learns the
        // outcome of an action whose reply it lost.
        const Json found = m_service.get("operations/lost", credential).data();
        QCOMPARE(found["operation_id"], Json("lost"));
        // The rule has no count and catches only the first post, so this repeat gets through. It
        // returns the stored record instead of applying again, which is why the count stays at 1.
        QCOMPARE(m_service.post("actions", telemetry("lost"), credential).data(), found);
        QCOMPARE(applied("lost"), 1);
    }

    void delayedReplyStillArrives()
    {
        const auto [credential, account] = m_service.newAccount();
        // The body also carries the 503 and "unavailable" defaults from fault(), but for this kind
        // they don't matter: the reply is late by 20 ms and still a 200.
        Json body = fault("delay");
        body["delay_ms"] = 20;
        m_service.control("POST", "faults", body);
        QCOMPARE(m_service.post("actions", telemetry("slow"), credential).status, 200);
    }

    // Counted per route, so the paths a client makes up never add an entry.
    void countersCountRequestsPerRoute()
    {
        // Creating the account is itself a request to the service. It is the single "POST
        // auth/bootstrap" in the expected map.
        const auto [credential, account] = m_service.newAccount();
        m_service.get("account", credential);
        m_service.get("account", credential);
        // The ids "none" and "other" and the later "unversioned" all count under one template,
        // which gives 3 for "GET operations/{id}". Whether the operation exists plays no part.
        m_service.get("operations/none", credential);
        m_service.get("operations/other", credential);
        // This path matches no route, so it must be missing from the map.
        m_service.get("nowhere/at/all", credential);
        m_service.call("GET", "operations/unversioned", std::nullopt,
                       CallOptions{credential, {}, false});
        const Json requests = m_service.control("GET", "counters").data()["requests"];
        const Json expected = {
            {"GET account", 2}, {"GET operations/{id}", 3}, {"POST auth/bootstrap", 1}};
        QCOMPARE(requests, expected);
        m_service.control("POST", "counters/reset", Json::object());
        // The reset and the counters requests themselves went through the control routes, and the
        // map is still empty, so control requests are not counted.
        QCOMPARE(m_service.control("GET", "counters").data()["requests"], Json::object());
    }

    // Values past what the routes take are refused, never cut to fit (2^40 read as an int is 0),
    // and a refused request changes nothing.
    void valuesNearIntegerLimitsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<QByteArray>("body");
        const auto row = [](const char *tag, const char *route, const char *body) {
            QTest::newRow(tag) << QByteArray(route) << QByteArray(body);
        };
        // The low 32 bits of 2^40 are all zero, so cutting the value to an int would give a count
        // of 0.
        row("fault count 2^40", "faults",
            R"({"path":"actions","kind":"fail","count":1099511627776})");
        // 4294967799 is 2^32 + 503, so its low 32 bits read as the valid status 503.
        row("fault status wrapping to 503", "faults",
            R"({"path":"actions","kind":"fail","status":4294967799})");
        row("fault delay near the limit", "faults",
            R"({"path":"actions","kind":"delay","delay_ms":9223372036854775807})");
        row("clock set near the limit", "clock", R"({"now_ms":9223372036854775807})");
        row("clock set before 1970", "clock", R"({"now_ms":-1})");
        // The value is the largest signed 64-bit number. Added to any current time above 0 it
        // would overflow.
        row("clock advanced near the limit", "clock", R"({"advance_ms":9223372036854775807})");
        row("clock moved back near the limit", "clock", R"({"advance_ms":-9223372036854775807})");
        // 2^64 - 1 doesn't fit a signed 64-bit integer. Converted to one it would turn into -1, a
        // small step back in time.
        row("clock past the unsigned range", "clock", R"({"advance_ms":18446744073709551615})");
        row("code lifetime near the limit", "options",
            R"({"pair_code_lifetime":9223372036854775807})");
        // The mode alone would be accepted. The row checks that it is not stored when the other
        // field of the same request is refused.
        row("device limit 2^40 with a valid mode", "options",
            R"({"pair_mode":"approval","device_limit":1099511627776})");
        row("failure limit 2^40", "options", R"({"pair_failure_limit":1099511627776})");
        row("deletion delay near the limit", "options",
            R"({"deletion_pending":9223372036854775807})");
        row("release id 2^40", "release", R"({"id":1099511627776})");
        row("held count 2^40", "wait-held", R"({"path":"actions","count":1099511627776})");
        row("held timeout near the limit", "wait-held",
            R"({"path":"actions","timeout_ms":9223372036854775807})");
    }

    void valuesNearIntegerLimitsAreRefused()
    {
        QFETCH(QByteArray, route);
        QFETCH(QByteArray, body);
        // An empty body changes nothing and returns the current options, so the same request
        // serves as a read before and after. The clock route is used in the same way.
        const Json options = m_service.control("POST", "options", Json::object()).data();
        const std::int64_t before =
            m_service.control("POST", "clock", Json::object()).data()["now_ms"].get<std::int64_t>();
        const HttpResponse reply = m_service.control("POST", route, Json::parse(body.constData()));
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.error(), std::string("invalid_request"));
        QCOMPARE(m_service.control("POST", "options", Json::object()).data(), options);
        const std::int64_t after =
            m_service.control("POST", "clock", Json::object()).data()["now_ms"].get<std::int64_t>();
        // The clock may run on between the two reads, so the times are compared within a minute
        // instead of for equality. A step back or a huge advance would fall outside that range.
        QVERIFY(after >= before && after - before < 60000);
        // No rule was added: the next action is not refused.
        const auto [credential, account] = m_service.newAccount();
        QCOMPARE(m_service.post("actions", telemetry("after-refusal"), credential).status, 200);
    }

    void controlRoutesNeedTheFlag()
    {
        // start() always passes --test-control; an instance without it is started on its own.
        vorn_test::KeldServiceProcess::Options options;
        options.testControl = false;
        vorn_test::KeldServiceProcess service;
        QVERIFY2(service.startWith(options), qPrintable(service.error()));
        // This instance is not m_service, so the request is written by hand to its own port, with
        // the full path of the control route.
        HttpConnection connection(service.port());
        connection.sendRequest("GET", "/_test/counters", {}, {});
        const HttpResponse reply = connection.readResponse();
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.error(), std::string("not_found"));
        QProcess *process = service.process();
        // On Unix this sends SIGTERM. An exit code of 0 shows that the service handles the signal
        // and ends by itself.
        process->terminate();
        QVERIFY(process->waitForFinished());
        QCOMPARE(process->exitCode(), 0);
    }

    // The line every helper that starts the service reads its address from.
    void listeningLineIsRead_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("origin"); // empty: not a listening line
        QTest::addColumn<int>("port");
        const QString prefix = QStringLiteral("keld-service listening on ");
        QTest::newRow("loopback") << prefix + "http://127.0.0.1:41234"
                                  << "http://127.0.0.1:41234" << 41234;
        QTest::newRow("with its line end") << prefix + "http://127.0.0.1:8080\r\n"
                                           << "http://127.0.0.1:8080" << 8080;
        QTest::newRow("any address") << prefix + "http://0.0.0.0:65535"
                                     << "http://0.0.0.0:65535" << 65535;
        // The host in the input has colons of its own and no brackets, so the last colon separates
        // the port. The origin puts the brackets back.
        QTest::newRow("IPv6 address") << prefix + "http://::1:5000"
                                      << "http://[::1]:5000" << 5000;
        QTest::newRow("port 0") << prefix + "http://127.0.0.1:0"
                                << "" << 0;
        // 65535, two rows up, is the highest port accepted, so this row is the first value past
        // the limit.
        QTest::newRow("port above 65535") << prefix + "http://127.0.0.1:65536"
                                          << "" << 0;
        QTest::newRow("no port") << prefix + "http://127.0.0.1"
                                 << "" << 0;
        QTest::newRow("text after the address") << prefix + "http://127.0.0.1:80 (test control)"
                                                << "" << 0;
        QTest::newRow("another program")
            << QStringLiteral("other-service listening on http://127.0.0.1:80") << "" << 0;
        QTest::newRow("a log line") << QStringLiteral("opening the database") << "" << 0;
        QTest::newRow("empty") << QString() << "" << 0;
    }

    void listeningLineIsRead()
    {
        QFETCH(QString, line);
        QFETCH(QString, origin);
        QFETCH(int, port);
        const std::optional<vorn_test::ServiceAddress> address =
            vorn_test::parseListeningLine(line);
        // An empty origin marks a line that must be rejected. The port 0 in those rows is a filler
        // and is not compared.
        QCOMPARE(address.has_value(), !origin.isEmpty());
        if (address) {
            QCOMPARE(address->origin(), origin);
            QCOMPARE(int(address->port), port);
        }
    }

private:
    ServiceProcess m_service;
};

QTEST_GUILESS_MAIN(TestControlTest)
#include "tst_test_control.moc"
