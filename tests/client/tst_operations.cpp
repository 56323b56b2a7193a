/*
 * Drives the client's account actions and operations feed through real HTTP exchanges with a
 * scripted server, and checks what can be observed from outside: the requests that arrived, the
 * journal text in the store and the operations published. The asynchronous cases build a fresh
 * Fixture, script its Service, run one or more KeldOperations calls and then compare. Replies have
 * to be scripted before the call that requests them, because an unscripted page reads as empty and
 * an unscripted lookup as 404. The two tests of action rules and operation parsing need no client
 * and work on values alone.
 */
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/json.h"
#include "service-client/operations.h"
#include "service-client/vault.h"

#include "platform/memory_secure_store.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_http_server.h"

#include <QTest>

#include <map>

// Lets Json be the type of a test data column, which the "pages" column of recovery_data() needs.
// The declaration has to stand at global scope, so it comes before the anonymous namespace.
Q_DECLARE_METATYPE(keld_client::Json)

using namespace keld_client;
using namespace std::chrono_literals;
using vorn_test::failureOf;
using vorn_test::failureText;
using vorn_test::FakeHttpRequest;
using vorn_test::FakeHttpResponder;
using vorn_test::FakeHttpServer;

namespace {

// Both the scripted account reply and the fixture's journal keys use this id. If the two differed,
// entry() and setEntry() would work under another key prefix than the client.
const QString accountId = QStringLiteral("ffeeddccbbaa99887766554433221100");

// Wraps a successful result: the payload goes under "data", where errorEnvelope() puts a code
// under "error" instead.
QByteArray envelope(const Json &data)
{
    Json reply = Json::object();
    reply["wire_version"] = 1;
    reply["data"] = data;
    return compactJsonBytes(reply);
}

// The code given here comes back in the failure text together with the HTTP status: "conflict"
// sent with 409 is expected as "KeldException(conflict, 409)".
QByteArray errorEnvelope(const char *code)
{
    Json reply = Json::object();
    reply["wire_version"] = 1;
    reply["error"] = code;
    return compactJsonBytes(reply);
}

// Builds a well-formed operation. Without an id it is named after its cursor, so cursor "11" gives
// "op11", which is how the expected lists of published ids are written.
Json operation(const std::string &cursor, const char *source = "public", bool terminal = false,
               std::optional<std::string> id = {})
{
    Json op = Json::object();
    op["operation_id"] = id.value_or("op" + cursor);
    op["cursor"] = cursor;
    op["source"] = source;
    op["action"] = "select_deck";
    // Present but null. The parsing test also shows that a record without this member is accepted.
    op["session_id"] = nullptr;
    op["epoch"] = nullptr;
    op["terminal"] = terminal;
    // The times are constants, so two calls with equal arguments give the same text. Tests rely on
    // this when they compare a stored entry with a newly built operation.
    op["occurred_at"] = 1700000000;
    op["committed_at"] = 1700000001;
    op["reply"] = Json::object();
    return op;
}

// Appends one by one, so that a single operation still gives an array of one element and not the
// bare operation.
Json page(std::initializer_list<Json> operations)
{
    Json result = Json::array();
    for (const Json &op : operations)
        result.push_back(op);
    return result;
}

// Both ends are included: 11 to 75 gives 65 operations, and 40 to 103 gives 64.
Json pageOfCursors(int from, int to)
{
    Json result = Json::array();
    for (int cursor = from; cursor <= to; ++cursor)
        result.push_back(operation(std::to_string(cursor)));
    return result;
}

// A scripted service: the account, POST "actions", GET "operations/<id>" and pages of GET
// "operations" by their exact query. Unscripted pages are empty.
struct Service
{
    FakeHttpServer http;
    std::map<QByteArray, Json> pages;   // query -> array
    std::map<QByteArray, Json> lookups; // action id -> operation
    // The handler is given the responder instead of returning a reply, so a test can keep the
    // responder and answer later, while the client is still waiting.
    std::function<void(const Json &action, FakeHttpResponder)> actions;
    std::function<void()> onActionRequest; // runs as the POST arrives, before the reply

    // By default an action succeeds: the reply is a terminal operation that carries the id of the
    // action sent, since executeAction() refuses one with a different id. The HTTP handler
    // captures this, so a Service has to stay where it was built.
    Service()
    {
        actions = [](const Json &action, FakeHttpResponder responder) {
            responder.respond(
                200, envelope(operation("1", "public", true, action.at("id").get<std::string>())));
        };
        http.setHandler([this](const FakeHttpRequest &request, FakeHttpResponder responder) {
            handle(request, std::move(responder));
        });
    }

    void handle(const FakeHttpRequest &request, FakeHttpResponder responder)
    {
        const QByteArray prefix = "/api/keld/v1/";
        // Cuts off the fixed prefix by length: "/api/keld/v1/operations/action-1" becomes
        // "operations/action-1".
        const QByteArray path = request.path().mid(prefix.size());
        if (request.method == "GET" && path == "account") {
            Json account = Json::object();
            account["account_id"] = toStd(accountId);
            account["progress"] = Json::object();
            account["analytics_enabled"] = false;
            account["analytics_revision"] = "0";
            account["server_time"] = 1700000000;
            responder.respond(200, envelope(account));
        } else if (request.method == "POST" && path == "actions") {
            // Runs while the POST is still unanswered, which lets a test look at the journal at
            // the very moment of sending.
            if (onActionRequest)
                onActionRequest();
            actions(parseJson(request.body), std::move(responder));
        } else if (request.method == "GET" && path.startsWith("operations/")) {
            // 11 is the length of "operations/", so "operations/action-1" is looked up as
            // "action-1". The slash in the branch condition keeps the plain feed path "operations"
            // out of this branch.
            const auto found = lookups.find(path.mid(11));
            if (found == lookups.end())
                responder.respond(404, errorEnvelope("not_found"));
            else
                responder.respond(200, envelope(found->second));
        } else if (request.method == "GET" && path == "operations") {
            // The whole query string is the key, so "limit=65&after=10" would not find a page
            // scripted as "after=10&limit=65". A miss gives an empty page and no error, which is
            // why tests also compare calls().
            const auto found = pages.find(request.query());
            responder.respond(200, envelope(found == pages.end() ? Json::array() : found->second));
        } else {
            responder.respond(404, errorEnvelope("not_found"));
        }
    }

    // Requests to the operations feed and actions, as "METHOD path?query", in order.
    QStringList calls() const
    {
        QStringList result;
        for (const FakeHttpRequest &request : http.requests()) {
            // Account requests are left out, because tests compare this list as a whole and would
            // otherwise depend on when the client asks for its account.
            if (request.path().endsWith("/account"))
                continue;
            // Uses the target and not the path, so the query is kept: "GET operations?limit=65".
            const QByteArray target = request.target.mid(QByteArray("/api/keld/v1/").size());
            result.append(QString::fromUtf8(request.method + ' ' + target));
        }
        return result;
    }
};

// Overrides the exchange timeout alone; the other timings keep the defaults of KeldTiming.
KeldTiming fastTiming()
{
    KeldTiming timing;
    timing.exchangeTimeout = 5s;
    return timing;
}

// A client with an attached vault over an in-memory store, talking to the scripted service.
struct Fixture
{
    // Member order matters here. The service comes first because the client needs its base URL,
    // and the store comes before the vault that reads it. The context is declared last and so
    // destroyed first, before the list its listener appends to.
    Service service;
    platform::MemorySecureStore store;
    // Both callbacks go straight to the store member, so a write failure set on the store reaches
    // the vault, and whatever the vault writes can be read back by journal().
    std::shared_ptr<RecordCredentialVault> vault = std::make_shared<RecordCredentialVault>(
        [this](QString slot) { return store.read(slot); },
        [this](QString slot, QString text) { return store.write(slot, text); });
    std::shared_ptr<KeldClient> client = KeldClient::create(
        service.http.baseUrl(), std::make_unique<NetworkHttpClient>(), fastTiming());
    QList<Json> published;
    QObject context; // listeners of this fixture

    Fixture()
    {
        // The same vault object serves as credential store and as journal. They are set
        // separately, so a test can take away the journal alone.
        client->setVault(vault);
        client->setJournal(vault);
        // Connected before a test can start any work, so no published operation is missed.
        client->operations().connect(&context, [this](const Json &op) { published.append(op); });
    }
    // The destructor body runs before any member is destroyed, so the client is closed while the
    // service, the store and the vault still exist.
    ~Fixture() { client->close(); }

    // The journal as stored right now, read straight from the store.
    Json journal() const
    {
        // An empty slot means that nothing has been written yet, and reads as a journal without
        // entries.
        const auto text = store.value(QStringLiteral("a"));
        if (!text)
            return Json::object();
        // There are two layers of JSON: the slot holds an object whose "payload" is a string, and
        // that string is itself a JSON document with the entries under "journal".
        return parseJson(parseJson(*text).at("payload").get<std::string>()).at("journal");
    }
    // Returns the entry as compact text, or "none" if there is none. The two can't be confused,
    // because a stored JSON string would have quotes around it.
    QString entry(const QString &name) const
    {
        const Json all = journal();
        const auto found = all.find(toStd(accountKeyPrefix(accountId) + name));
        return found == all.end() ? QStringLiteral("none") : compactJsonText(*found);
    }
    // Writes through the vault and not into the store directly, so the entry gets the layout the
    // client expects. The parameters are taken by value because the coroutine may suspend after
    // the caller's arguments are gone.
    QCoro::Task<> setEntry(QString name, Json value)
    {
        co_await vault->writeEntry(accountKeyPrefix(accountId) + name, std::move(value));
    }
    // Keeps the order in which the operations were published, so comparing the list checks order
    // and duplicates as well.
    QStringList publishedIds() const
    {
        QStringList ids;
        for (const Json &op : published)
            ids.append(toQString(op.at("operation_id").get<std::string>()));
        return ids;
    }
};

// The id is fixed, so repeated calls stand for the same action and give the same journal text.
// deckAction("water") changes the payload but still has the id "action-1"; a test that needs a
// different action has to build its own.
KeldAction deckAction(const char *deck = "fire")
{
    Json payload = Json::object();
    payload["deck"] = deck;
    return KeldAction(QStringLiteral("select_deck"), payload, QStringLiteral("action-1"));
}

// The feed entry in its smallest form, a cursor without "last". It serves to prepare a stored
// position and to state the expected one.
Json operationsEntry(const char *cursor)
{
    Json entry = Json::object();
    entry["cursor"] = cursor;
    return entry;
}

} // namespace

// Account actions journalled before they are sent and confirmed once, and the operations feed
// followed from the stored cursor; against a scripted service over loopback.
class TestOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the function with the "_data" suffix first and then runs the slot once for
    // each row.
    void actionRules_data();
    void actionRules();
    void operationParsing_data();
    void operationParsing();
    // Test slots return void, so each of them hands its coroutine to CO_RUN, and the checks inside
    // use the CO_ macros in place of the QTest ones.
    void actionIsJournalledBeforeItIsSent() { CO_RUN(doActionIsJournalledBeforeItIsSent()); }
    void failedSubmission_data();
    void failedSubmission();
    void retryLooksTheActionUpBeforeResending() { CO_RUN(doRetryLooksUpBeforeResending()); }
    void onlyOneActionAtATime() { CO_RUN(doOnlyOneActionAtATime()); }
    void storageFailureReadsAsStorageError() { CO_RUN(doStorageFailureReadsAsStorageError()); }
    void identityChangeCancelsAndKeepsTheAction() { CO_RUN(doIdentityChangeCancels()); }
    void recovery_data();
    void recovery();
    void concurrentRecoveriesShareOneRun() { CO_RUN(doConcurrentRecoveriesShareOneRun()); }

private:
    // The coroutines are static because they share nothing through the test object: each builds
    // its own Fixture, so no journal or request list carries over between tests or rows.
    static QCoro::Task<> doActionIsJournalledBeforeItIsSent();
    static QCoro::Task<> doFailedSubmission(int status, QByteArray reply, QString failure,
                                            bool kept);
    static QCoro::Task<> doRetryLooksUpBeforeResending();
    static QCoro::Task<> doOnlyOneActionAtATime();
    static QCoro::Task<> doStorageFailureReadsAsStorageError();
    static QCoro::Task<> doIdentityChangeCancels();
    static QCoro::Task<> doRecovery(QString stored, Json pages, QString failure, QStringList calls,
                                    QString entry, QStringList published);
    static QCoro::Task<> doConcurrentRecoveriesShareOneRun();
};

void TestOperations::actionRules_data()
{
    QTest::addColumn<QString>("id"); // null: the default id
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("payloadBytes");
    QTest::addColumn<bool>("valid");

    // Exactly at the limit: this id is accepted, and one more character makes it invalid.
    const QString longest(100, QLatin1Char('a'));
    QTest::newRow("default id") << QString() << "select_deck" << 16 << true;
    QTest::newRow("id of 100 characters") << longest << "select_deck" << 16 << true;
    QTest::newRow("id of 101 characters")
        << longest + QLatin1Char('a') << "select_deck" << 16 << false;
    // A pattern ending in "$" can match before a final newline, so this row makes sure that the
    // whole id is checked.
    QTest::newRow("id with a trailing newline") << "abc\n"
                                                << "select_deck" << 16 << false;
    // Empty but not null, so actionRules() passes it on as an explicit id and doesn't fall back to
    // the default one.
    QTest::newRow("empty id") << ""
                              << "select_deck" << 16 << false;
    QTest::newRow("name with a space") << "a-1"
                                       << "select deck" << 16 << false;
    QTest::newRow("name with a slash") << "a-1"
                                       << "select/deck" << 16 << false;
    // The limit is inclusive: 65536 bytes pass and 65537 do not.
    QTest::newRow("payload of 65536 bytes") << "a-1"
                                            << "telemetry" << 65536 << true;
    QTest::newRow("payload of 65537 bytes") << "a-1"
                                            << "telemetry" << 65537 << false;
}

void TestOperations::actionRules()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(int, payloadBytes);
    QFETCH(bool, valid);

    // {"p":"xxx"} is payloadBytes long.
    Json payload = Json::object();
    // The text around the value, {"p":""}, takes 8 bytes. For 16 bytes the value is therefore 8
    // characters long, and for 65536 it is 65528.
    payload["p"] = std::string(std::size_t(payloadBytes - 8), 'x');
    // Construction is delayed because the constructor itself checks the rules: the invalid rows
    // need to call it inside the try block, the valid ones outside.
    const auto make = [&] {
        return id.isNull() ? KeldAction(name, payload) : KeldAction(name, payload, id);
    };
    if (!valid) {
        try {
            make();
            QFAIL("the action was accepted");
        } catch (const ArgumentError &error) {
            QCOMPARE(error.message, QStringLiteral("invalid action"));
        }
        return;
    }
    const KeldAction action = make();
    // A default id differs between actions, so its form is checked and not its value: 32 lowercase
    // hexadecimal digits.
    if (id.isNull())
        QVERIFY(isLowerHex(action.id(), 32));
    // Confirms that the row really tests the size it names, measured on the compact text.
    QCOMPARE(qsizetype(action.payloadJson().size()), qsizetype(payloadBytes));
    const Json json = action.toJson();
    // The order of members counts, because actions are compared as text. The id has to come first.
    QCOMPARE(QString::fromStdString(json.begin().key()), QStringLiteral("id"));
    // A journalled action has to survive being written as JSON and read back, or a retry would
    // send something else than the first attempt.
    const KeldAction copy = KeldAction::fromJson(json);
    QCOMPARE(copy.id(), action.id());
    QCOMPARE(compactJsonText(copy.toJson()), compactJsonText(json));
}

void TestOperations::operationParsing_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value"); // JSON text; "-" removes the member
    // Empty means that the operation is accepted. "type" stands for a JsonTypeError, and any other
    // text is the message of a FormatError.
    QTest::addColumn<QString>("failure");

    const QString invalid = QStringLiteral("invalid_operation");
    QTest::newRow("well formed") << ""
                                 << ""
                                 << "";
    // Null is accepted and reads as false, although other values that aren't booleans are a type
    // error.
    QTest::newRow("terminal null") << "terminal"
                                   << "null"
                                   << "";
    QTest::newRow("no session id") << "session_id"
                                   << "-"
                                   << "";
    // This is 2 to the power of 64, one more than an unsigned 64-bit integer can hold. Cursors are
    // decimal numbers of arbitrary size sent as strings, and must not be narrowed.
    QTest::newRow("cursor above 64 bits") << "cursor"
                                          << "\"18446744073709551616\""
                                          << "";
    // Zero is written like a valid number but is not a valid cursor.
    QTest::newRow("cursor 0") << "cursor"
                              << "\"0\"" << invalid;
    QTest::newRow("cursor that is no integer") << "cursor"
                                               << "\"7a\"" << invalid;
    QTest::newRow("cursor as a number") << "cursor"
                                        << "7"
                                        << "type";
    QTest::newRow("unknown source") << "source"
                                    << "\"system\"" << invalid;
    QTest::newRow("reply that is a list") << "reply"
                                          << "[]" << invalid;
    // A missing reply counts as an invalid operation, whereas a missing action, in the last row,
    // is a type error.
    QTest::newRow("no reply") << "reply"
                              << "-" << invalid;
    QTest::newRow("terminal as text") << "terminal"
                                      << "\"yes\""
                                      << "type";
    QTest::newRow("epoch as a number") << "epoch"
                                       << "3"
                                       << "type";
    QTest::newRow("time as a float") << "occurred_at"
                                     << "1700000000.5"
                                     << "type";
    QTest::newRow("time beyond valid dates") << "committed_at"
                                             << "8640000000001" << invalid;
    QTest::newRow("no action") << "action"
                               << "-"
                               << "type";
}

void TestOperations::operationParsing()
{
    QFETCH(QString, member);
    QFETCH(QString, value);
    QFETCH(QString, failure);

    // Starts from a valid terminal operation, of which each row changes at most one member, so a
    // failure can be traced to that member.
    Json json = operation("12", "effect", true, "a-1");
    // There are three cases: "-" removes the member, a named member gets the parsed value, and
    // with both columns empty the operation stays as it is.
    if (value == QLatin1String("-"))
        json.erase(toStd(member));
    else if (!member.isEmpty())
        json[toStd(member)] = parseJson(value);

    // Both outcomes are checked in one place. A row that should fail is caught by the first check
    // if parsing succeeds, and a row that should pass fails in a handler, where the error is
    // compared with an empty text.
    try {
        const KeldOperation parsed = KeldOperation::fromJson(json);
        QVERIFY2(failure.isEmpty(), "the operation was accepted");
        QCOMPARE(parsed.operationId(), QStringLiteral("a-1"));
        QCOMPARE(parsed.cursor(), BigDecimal::parse(json.at("cursor").get<std::string>()));
        // The base operation is terminal. The one accepted row that touches this member sets it to
        // null, which has to read as false.
        QCOMPARE(parsed.terminal(), member != QLatin1String("terminal"));
        // The record keeps the text as received: an absent session id is not filled in, and a null
        // terminal is not turned into false.
        QCOMPARE(QString::fromStdString(parsed.recordJson()), compactJsonText(json));
        QCOMPARE(compactJsonText(parsed.reply()), QStringLiteral("{}"));
    } catch (const FormatError &error) {
        QCOMPARE(error.message, failure);
    } catch (const JsonTypeError &) {
        QCOMPARE(QStringLiteral("type"), failure);
    }
}

QCoro::Task<> TestOperations::doActionIsJournalledBeforeItIsSent()
{
    Fixture f;
    QString journalledAtSend;
    // Reads the journal from the server's side as the POST arrives. If the client wrote its entry
    // after sending, this could see "none".
    f.service.onActionRequest = [&f, &journalledAtSend]() {
        journalledAtSend = f.entry(QStringLiteral("action"));
    };
    int accountNotices = 0;
    f.client->accountSignal().connect(&f.context, [&accountNotices]() { ++accountNotices; });
    // A client without a stored cursor asks for its first page with this query. The page holds the
    // operation of the action itself, so the feed moves to cursor 1.
    f.service.pages["limit=65"] = page({operation("1", "public", true, "action-1")});

    const KeldOperation result = co_await KeldOperations::executeAction(f.client, deckAction());
    CO_COMPARE(result.operationId(), QStringLiteral("action-1"));
    CO_COMPARE(journalledAtSend, compactJsonText(deckAction().toJson()));
    // Confirmed: the entry is gone and the feed was caught up from its head.
    CO_COMPARE(f.entry(QStringLiteral("action")), QStringLiteral("none"));
    // The order is part of the check: the action, then the head of the feed, then the newest
    // terminal operation, since the page has been used to jump to the head and not to follow it.
    CO_COMPARE(
        f.service.calls(),
        (QStringList{QStringLiteral("POST actions"), QStringLiteral("GET operations?limit=65"),
                     QStringLiteral("GET operations?terminal=true&limit=1")}));
    // Compares just the start, because the entry may have other members after the cursor.
    CO_VERIFY(
        f.entry(QStringLiteral("operations")).startsWith(QStringLiteral("{\"cursor\":\"1\"")));
    // At least one notice is required; the exact number is left open.
    CO_VERIFY(accountNotices > 0);
    CO_COMPARE(f.client->actionSlot().busy(), false);
}

void TestOperations::failedSubmission_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("kept"); // the action stays journalled for a retry

    // A definite refusal drops the entry, because sending the same action again would not help.
    // 408, 429 and 503 leave the outcome open, so the entry has to stay.
    QTest::newRow("conflict refuses")
        << 409 << errorEnvelope("conflict") << "KeldException(conflict, 409)" << false;
    QTest::newRow("bad request refuses")
        << 400 << errorEnvelope("invalid_action") << "KeldException(invalid_action, 400)" << false;
    QTest::newRow("too many requests is transient")
        << 429 << errorEnvelope("rate_limited") << "KeldException(rate_limited, 429)" << true;
    QTest::newRow("request timeout is transient")
        << 408 << errorEnvelope("timeout") << "KeldException(timeout, 408)" << true;
    QTest::newRow("server error is transient")
        << 503 << errorEnvelope("unavailable") << "KeldException(unavailable, 503)" << true;
    // The operation is well formed, but its id is not "action-1". It therefore confirms nothing,
    // and the action stays journalled.
    QTest::newRow("operation of another action")
        << 200 << envelope(operation("4", "public", true, "someone-else"))
        << "KeldException(invalid_operation, 0)" << true;
    // Cursor "0" already fails in parsing, so the plain message of the parser is expected here and
    // not a KeldException.
    QTest::newRow("malformed operation")
        << 200 << envelope(operation("0")) << "invalid_operation" << true;
}

void TestOperations::failedSubmission()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, failure);
    QFETCH(bool, kept);
    CO_RUN(doFailedSubmission(status, reply, failure, kept));
}

QCoro::Task<> TestOperations::doFailedSubmission(int status, QByteArray reply, QString failure,
                                                 bool kept)
{
    Fixture f;
    f.service.actions = [status, reply](const Json &, FakeHttpResponder responder) {
        responder.respond(status, reply);
    };
    const auto error = co_await failureOf(KeldOperations::executeAction(f.client, deckAction()));
    CO_COMPARE(failureText(error), failure);
    CO_COMPARE(f.entry(QStringLiteral("action")),
               kept ? compactJsonText(deckAction().toJson()) : QStringLiteral("none"));
    // The slot has to be released on failure too, or the retry below would be refused as busy.
    CO_COMPARE(f.client->actionSlot().busy(), false);
    if (!kept)
        co_return;
    // The next retry asks for the action by its id before it sends anything.
    f.service.lookups["action-1"] = operation("4", "public", true, "action-1");
    // The action handler still gives the failing reply, so this succeeds only if the lookup
    // settles the matter without a resend.
    const auto retried = co_await KeldOperations::retryPendingActions(f.client);
    CO_COMPARE(retried.size(), std::size_t(1));
    // The one POST is the first attempt; the retry added none.
    CO_COMPARE(f.service.calls().count(QStringLiteral("POST actions")), 1);
    CO_VERIFY(f.service.calls().contains(QStringLiteral("GET operations/action-1")));
    CO_COMPARE(f.entry(QStringLiteral("action")), QStringLiteral("none"));
}

QCoro::Task<> TestOperations::doRetryLooksUpBeforeResending()
{
    Fixture f;
    // Nothing journalled: an empty list and no request.
    CO_VERIFY((co_await KeldOperations::retryPendingActions(f.client)).empty());
    CO_COMPARE(f.service.calls(), QStringList());

    // Journalled, never reached the service: the lookup says "not_found", so it is sent.
    co_await f.setEntry(QStringLiteral("action"), deckAction().toJson());
    // Listing pending actions sends nothing: the call list compared below still begins with the
    // lookup made by the retry.
    CO_COMPARE((co_await KeldOperations::pendingActions(f.client)).size(), std::size_t(1));
    const auto sent = co_await KeldOperations::retryPendingActions(f.client);
    CO_COMPARE(sent.size(), std::size_t(1));
    CO_COMPARE(sent.front().operationId(), QStringLiteral("action-1"));
    // The lookup has to come first, since an action that did reach the service must not be sent
    // twice. Requests after these two are not compared.
    CO_COMPARE(f.service.calls().mid(0, 2), (QStringList{QStringLiteral("GET operations/action-1"),
                                                         QStringLiteral("POST actions")}));
    CO_COMPARE(f.entry(QStringLiteral("action")), QStringLiteral("none"));
    CO_VERIFY((co_await KeldOperations::pendingActions(f.client)).empty());
}

QCoro::Task<> TestOperations::doOnlyOneActionAtATime()
{
    Fixture f;
    // Keeping a copy of the responder leaves the request unanswered, and with it the first action
    // unfinished.
    std::optional<FakeHttpResponder> held;
    f.service.actions = [&held](const Json &, FakeHttpResponder responder) { held = responder; };

    // While one action waits for its reply, another execute or a retry is refused at once.
    auto first = failureOf(KeldOperations::executeAction(f.client, deckAction()));
    // Once the POST has arrived, the first action is known to hold the slot. Without this wait the
    // next checks could run too early.
    CO_EVENTUALLY(held.has_value());
    CO_COMPARE(failureText(co_await failureOf(
                   KeldOperations::executeAction(f.client, deckAction("water")))),
               QStringLiteral("KeldException(action_busy, 0)"));
    CO_COMPARE(failureText(co_await failureOf(KeldOperations::retryPendingActions(f.client))),
               QStringLiteral("KeldException(action_busy, 0)"));
    // 503 is a transient failure, so it frees the slot but leaves the action journalled, which the
    // next part needs.
    held->respond(503, errorEnvelope("unavailable"));
    CO_COMPARE(failureText(co_await first), QStringLiteral("KeldException(unavailable, 503)"));

    // Another action while the first stays journalled: refused, nothing changes.
    f.service.actions = [](const Json &action, FakeHttpResponder responder) {
        responder.respond(
            200, envelope(operation("1", "public", true, action.at("id").get<std::string>())));
    };
    // Has its own id, since deckAction("water") would share "action-1" with the journalled action.
    const KeldAction other(QStringLiteral("select_deck"), deckAction("water").payload(),
                           QStringLiteral("action-2"));
    // The slot is free by now, so the refusal comes from the journal: "pending_action" and not
    // "action_busy".
    CO_COMPARE(failureText(co_await failureOf(KeldOperations::executeAction(f.client, other))),
               QStringLiteral("KeldException(pending_action, 0)"));
    CO_COMPARE(f.entry(QStringLiteral("action")), compactJsonText(deckAction().toJson()));
    // The same action again is sent again.
    CO_COMPARE((co_await KeldOperations::executeAction(f.client, deckAction())).operationId(),
               QStringLiteral("action-1"));
    // One POST from the first attempt and one from the resend; none of the refused calls reached
    // the service.
    CO_COMPARE(f.service.calls().count(QStringLiteral("POST actions")), 2);

    // Too large as a whole, although its payload alone is within the limit.
    Json payload = Json::object();
    // The payload is exactly 65536 bytes, so the constructor accepts it. The id and the name push
    // the whole action over the limit, which is noticed on execution.
    payload["p"] = std::string(65536 - 8, 'x');
    const KeldAction large(QStringLiteral("telemetry"), payload);
    CO_COMPARE(failureText(co_await failureOf(KeldOperations::executeAction(f.client, large))),
               QStringLiteral("KeldException(too_large, 0)"));

    // Without a vault the client has nowhere durable to journal.
    f.client->setJournal(nullptr);
    // The vault itself is still set on the client. Taking away the journal is enough for the
    // action to be refused.
    CO_COMPARE(
        failureText(co_await failureOf(KeldOperations::executeAction(f.client, deckAction()))),
        QStringLiteral("KeldException(durable_storage_required, 0)"));
}

QCoro::Task<> TestOperations::doStorageFailureReadsAsStorageError()
{
    Fixture f;
    // Set before the action starts, so that the failure comes from the store through the vault and
    // has to appear as the client's own error.
    f.store.failWrite(1);
    CO_COMPARE(
        failureText(co_await failureOf(KeldOperations::executeAction(f.client, deckAction()))),
        QStringLiteral("KeldException(storage_error, 0)"));
    // Nothing was sent: the action could not be journalled first.
    CO_COMPARE(f.service.calls(), QStringList());
}

QCoro::Task<> TestOperations::doIdentityChangeCancels()
{
    Fixture f;
    f.client->lockIdentity();
    f.client->beginIdentityTransition();
    // While the identity is changing, it is unclear which account an action would belong to, so
    // both execute and retry are refused.
    CO_COMPARE(
        failureText(co_await failureOf(KeldOperations::executeAction(f.client, deckAction()))),
        QStringLiteral("KeldException(identity_changing, 0)"));
    CO_COMPARE(failureText(co_await failureOf(KeldOperations::retryPendingActions(f.client))),
               QStringLiteral("KeldException(identity_changing, 0)"));
    // Takes back the two steps from above in reverse order, so that the action below can start.
    f.client->endIdentityTransition();
    f.client->settleIdentity();

    // The identity moves while the service answers: the result belongs to the old identity, so
    // nothing of it is kept, and the action stays journalled for whoever signs in to it again.
    std::optional<FakeHttpResponder> held;
    f.service.actions = [&held](const Json &, FakeHttpResponder responder) { held = responder; };
    auto running = failureOf(KeldOperations::executeAction(f.client, deckAction()));
    CO_EVENTUALLY(held.has_value());
    f.client->advanceIdentity();
    // The slot is free as soon as the identity advances, before the old request has its reply, so
    // the old action can't block the new identity.
    CO_COMPARE(f.client->actionSlot().busy(), false);
    // A successful reply that comes too late. The caller still gets "cancelled", and the journal
    // entry is not removed.
    held->respond(200, envelope(operation("1", "public", true, "action-1")));
    CO_COMPARE(failureText(co_await running), QStringLiteral("KeldException(cancelled, 0)"));
    CO_COMPARE(f.entry(QStringLiteral("action")), compactJsonText(deckAction().toJson()));
    // No feed request follows, which shows that the late reply did not set off a recovery either.
    CO_COMPARE(f.service.calls(), QStringList{QStringLiteral("POST actions")});
}

void TestOperations::recovery_data()
{
    QTest::addColumn<QString>("stored"); // the stored cursor; null: no entry yet
    QTest::addColumn<Json>("pages");     // query -> page
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("entry"); // the stored entry afterwards
    QTest::addColumn<QStringList>("published");

    // Packs the scripted pages into one JSON object, because a row needs a single value for the
    // column. doRecovery() copies them into the service.
    const auto pages = [](std::initializer_list<std::pair<const char *, Json>> items) {
        Json result = Json::object();
        for (const auto &[query, content] : items)
            result[query] = content;
        return result;
    };
    // "last" holds the newest terminal operation. Without it the text equals that of
    // operationsEntry(), meaning that none has been recorded.
    const auto entryText = [](const char *cursor, std::optional<Json> last = {}) {
        Json entry = operationsEntry(cursor);
        if (last)
            entry["last"] = *last;
        return compactJsonText(entry);
    };
    const QString latest = QStringLiteral("GET operations?limit=64");
    const QString terminal = QStringLiteral("GET operations?terminal=true&limit=1");

    // Without a stored cursor there is nothing to catch up on: the cursor goes straight to 8, and
    // operations 7 and 8 are not published. Neither is terminal, so the last terminal one, 5,
    // comes from a query of its own.
    QTest::newRow("fresh client jumps to the head")
        << QString()
        << pages({{"limit=65", page({operation("7"), operation("8")})},
                  {"terminal=true&limit=1", page({operation("5", "effect", true)})}})
        << QString() << QStringList{QStringLiteral("GET operations?limit=65"), terminal}
        << entryText("8", operation("5", "effect", true)) << QStringList();
    // The event 12 is left out of the published ids, but the cursor still moves past it to 13. As
    // 13 is terminal and on the page, no separate terminal query is needed.
    QTest::newRow("new operations are published, events are not")
        << "10"
        << pages({{"after=10&limit=65", page({operation("11"), operation("12", "event"),
                                              operation("13", "effect", true)})}})
        << QString() << QStringList{QStringLiteral("GET operations?after=10&limit=65")}
        << entryText("13", operation("13", "effect", true)) << QStringList{"op11", "op13"};
    // Cursors 11 to 75 fill the page with 65 operations, which shows that the client is too far
    // behind. It drops them, takes the latest 64, ending at 103, and publishes nothing.
    QTest::newRow("falling behind jumps to the latest page")
        << "10"
        << pages({{"after=10&limit=65", pageOfCursors(11, 75)},
                  {"limit=64", pageOfCursors(40, 103)},
                  {"terminal=true&limit=1", page({operation("30", "public", true)})}})
        << QString()
        << QStringList{QStringLiteral("GET operations?after=10&limit=65"), latest, terminal}
        << entryText("103", operation("30", "public", true)) << QStringList();
    // Operation 11 is in order, but the repeated 12 spoils the page. Nothing of it is published,
    // and the cursor stays at 10.
    QTest::newRow("cursors that do not rise")
        << "10"
        << pages({{"after=10&limit=65", page({operation("11"), operation("12"), operation("12")})}})
        << "KeldException(invalid_operation_order, 0)"
        << QStringList{QStringLiteral("GET operations?after=10&limit=65")} << entryText("10")
        << QStringList();
    // "after" excludes the cursor given, so an operation 10 on the page after 10 is out of order
    // as well.
    QTest::newRow("a page that starts at the stored cursor")
        << "10" << pages({{"after=10&limit=65", page({operation("10")})}})
        << "KeldException(invalid_operation_order, 0)"
        << QStringList{QStringLiteral("GET operations?after=10&limit=65")} << entryText("10")
        << QStringList();
    // No page is scripted, so the service answers with an empty one. The entry keeps its exact
    // text, and no terminal query is made.
    QTest::newRow("nothing new keeps the cursor")
        << "10" << pages({}) << QString()
        << QStringList{QStringLiteral("GET operations?after=10&limit=65")} << entryText("10")
        << QStringList();
    // The cursors are 2 to the power of 64 and the number after it. In 64 bits they would wrap
    // around to 0 and 1, so the query, the comparison and the stored text all need the full
    // number.
    QTest::newRow("cursors beyond 64 bits")
        << "18446744073709551616"
        << pages(
               {{"after=18446744073709551616&limit=65", page({operation("18446744073709551617")})}})
        << QString()
        << QStringList{QStringLiteral("GET operations?after=18446744073709551616&limit=65")}
        << entryText("18446744073709551617") << QStringList{"op18446744073709551617"};
    QTest::newRow("malformed operation stores nothing")
        << "10" << pages({{"after=10&limit=65", page({operation("11", "system")})}})
        << "invalid_operation" << QStringList{QStringLiteral("GET operations?after=10&limit=65")}
        << entryText("10") << QStringList();
}

void TestOperations::recovery()
{
    QFETCH(QString, stored);
    QFETCH(Json, pages);
    QFETCH(QString, failure);
    QFETCH(QStringList, calls);
    QFETCH(QString, entry);
    QFETCH(QStringList, published);
    CO_RUN(doRecovery(stored, pages, failure, calls, entry, published));
}

// All parameters are values, because the coroutine still uses them after it has waited for the
// network.
QCoro::Task<> TestOperations::doRecovery(QString stored, Json pages, QString failure,
                                         QStringList calls, QString entry, QStringList published)
{
    Fixture f;
    // Null leaves out the entry altogether, which is the state of a client that has not followed
    // the feed before.
    if (!stored.isNull())
        co_await f.setEntry(QStringLiteral("operations"), operationsEntry(toStd(stored).c_str()));
    for (const auto &[query, content] : pages.items())
        f.service.pages[QByteArray::fromStdString(query)] = content;

    // Also covers the rows without a failure: their expected text is a null string, which compares
    // equal to an empty one.
    const auto error = co_await failureOf(KeldOperations::recoverOperations(f.client));
    CO_COMPARE(failureText(error), failure);
    CO_COMPARE(f.service.calls(), calls);
    CO_COMPARE(f.entry(QStringLiteral("operations")), entry);
    CO_COMPARE(f.publishedIds(), published);
    // Checked in every row, since a slot left busy after an error would get in the way of later
    // recoveries.
    CO_COMPARE(f.client->recoverySlot().busy(), false);
}

QCoro::Task<> TestOperations::doConcurrentRecoveriesShareOneRun()
{
    Fixture f;
    co_await f.setEntry(QStringLiteral("operations"), operationsEntry("10"));
    f.service.pages["after=10&limit=65"] = page({operation("11")});
    // Neither call is awaited yet, so the second starts while the first is still waiting for its
    // page.
    auto first = failureOf(KeldOperations::recoverOperations(f.client));
    auto second = failureOf(KeldOperations::recoverOperations(f.client));
    CO_COMPARE(failureText(co_await first), QString());
    CO_COMPARE(failureText(co_await second), QString());
    // Both calls succeed, but there is one request and operation 11 is published once, so the
    // second call joined the first run.
    CO_COMPARE(f.service.calls(), QStringList{QStringLiteral("GET operations?after=10&limit=65")});
    CO_COMPARE(f.publishedIds(), QStringList{QStringLiteral("op11")});

    // The next one starts again from the stored cursor.
    co_await KeldOperations::recoverOperations(f.client);
    // 11 is the cursor stored by the shared run. A finished run is not reused: this call sends a
    // request of its own.
    CO_COMPARE(f.service.calls().last(), QStringLiteral("GET operations?after=11&limit=65"));
}

// Gives the tests an event loop, which the network and the coroutines depend on, without needing a
// display.
QTEST_GUILESS_MAIN(TestOperations)
#include "tst_operations.moc"
