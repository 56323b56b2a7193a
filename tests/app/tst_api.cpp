/*
 * Runs the VornApi facade against a local fake HTTP server, an in-memory secure store and a socket
 * factory that only records the URL it is given. init() builds these anew for each test, and
 * cleanup() closes the api and waits for its last reference to go before the server goes. Tests
 * that must await the api are slots that hand a coroutine member to CO_RUN. The rest call the
 * facade directly and compare what comes back or what the recorder holds.
 */
#include "app/core/api.h"

#include "platform/memory_secure_store.h"
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/realtime.h"
#include "service-client/vault.h"
#include "tests/support/coro_test.h"
#include "tests/support/json_compare.h"
#include "tests/support/fake_http_server.h"

#include <QTest>
#include <QUrlQuery>

using namespace keld_client;
using api::ApiError;
using api::VornApi;

namespace {

// Builds the exception without a throw, in the form errorCode() takes. The table test leaves the
// status at 400, so there only the code can change the result.
std::exception_ptr keldError(const QString &code, int status = 400)
{
    return std::make_exception_ptr(KeldException(code, status));
}

// Pastes the data in as it stands, so it must already be JSON text: "[]" gives
// {"wire_version":1,"data":[]}.
QByteArray envelope(const char *data)
{
    return QByteArrayLiteral("{\"wire_version\":1,\"data\":") + data + '}';
}

} // namespace

// The facade's own rules that need no service: the error-code table, the two headers, the
// socket query, the vault's store keys and the reading of the ratings board.
class TestApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void errorCodes_data();
    void errorCodes();
    // Qt Test runs only slots that return void, so a body that needs co_await lives in its own
    // coroutine member.
    void unknownPathsAreInvalidOperations() { CO_RUN(doUnknownPaths(), std::chrono::seconds(10)); }
    void ratingsBoard() { CO_RUN(doRatingsBoard(), std::chrono::seconds(10)); }
    void ratingsCountThatIsNoIntegerFailsTheBoard()
    {
        CO_RUN(doRatingsCountThatIsNoInteger(), std::chrono::seconds(10));
    }
    void vaultSlotsLiveUnderTheAppPrefix() { CO_RUN(doVaultSlots(), std::chrono::seconds(10)); }
    void socketFactorySetsTheAppVersion();

private:
    QCoro::Task<> doUnknownPaths();
    QCoro::Task<> doRatingsBoard();
    QCoro::Task<> doRatingsCountThatIsNoInteger();
    QCoro::Task<> doVaultSlots();

    std::unique_ptr<vorn_test::FakeHttpServer> m_server;
    std::shared_ptr<platform::MemorySecureStore> m_store;
    std::shared_ptr<VornApi> m_api;
    // Filled by the handler in doRatingsBoard(), which keeps its own copy of what the server
    // received.
    QList<vorn_test::FakeHttpRequest> m_requests;
    QList<QUrl> m_sockets;
};

void TestApi::init()
{
    // The server comes first because the api is created with its base URL.
    m_server = std::make_unique<vorn_test::FakeHttpServer>();
    m_requests.clear();
    m_sockets.clear();
    m_store = std::make_shared<platform::MemorySecureStore>();
    m_api = VornApi::create(m_server->baseUrl(QStringLiteral("/")), api::transport::makeClient(),
                            QStringLiteral("windows"),
                            std::make_shared<api::SecureCredentials>(m_store), KeldTiming{},
                            [this](QUrl uri, HttpHeaders) {
                                // The null channel means no socket is opened; the URL is all the
                                // test needs.
                                m_sockets.append(uri);
                                return std::shared_ptr<KeldChannel>();
                            });
}

void TestApi::cleanup()
{
    m_api->close();
    // Taken while the api is still held. Once m_api lets go, it shows whether a coroutine or
    // callback still keeps the object alive.
    const std::weak_ptr<VornApi> api = m_api;
    m_api.reset();
    // qWaitFor runs the event loop, so work that is still ending can drop its reference. The
    // server stays up until then.
    QVERIFY(QTest::qWaitFor([&] { return api.expired(); }, 5000));
    m_server.reset();
}

void TestApi::errorCodes_data()
{
    QTest::addColumn<QString>("serviceCode");
    QTest::addColumn<QString>("appCode");
    // Several service codes may share one app code. Case counts: CHOICE_LOCKED becomes
    // ALREADY_SELECTED, while choice_locked further down comes back unchanged.
    const std::pair<const char *, const char *> rows[] = {
        {"unauthorized", "UNAUTHORIZED"},
        {"selection_changed", "UNAUTHORIZED"},
        {"identity_pending", "UNAUTHORIZED"},
        {"storage_error", "STORAGE_UNAVAILABLE"},
        {"session_lost", "MATCH_INTERRUPTED"},
        {"session_ended", "MATCH_INTERRUPTED"},
        {"already_joined", "MATCH_ACTIVE"},
        {"revision_conflict", "STALE_ROUND"},
        {"invalid_code", "CODE_INVALID"},
        {"full", "LOBBY_UNAVAILABLE"},
        {"not_found", "LOBBY_UNAVAILABLE"},
        {"last_device_confirmation_required", "LAST_DEVICE"},
        {"pending_result", "COMMIT_PENDING"},
        {"saving_backlog", "COMMIT_PENDING"},
        {"rate_limited", "RATE_LIMITED"},
        {"capacity", "CAPACITY"},
        {"CHOICE_LOCKED", "ALREADY_SELECTED"},
        {"unavailable", "SERVICE_UNAVAILABLE"},
        {"closed", "CANCELLED"},
        {"cancelled", "CANCELLED"},
        {"timeout", "OFFLINE"},
        // Codes the table does not name pass through as they are, in their own case.
        {"session_selection_required", "session_selection_required"},
        {"CONNECT_REQUIRED", "CONNECT_REQUIRED"},
        {"MATCH_NOT_FOUND", "MATCH_NOT_FOUND"},
        {"choice_locked", "choice_locked"},
    };
    for (const auto &[service, app] : rows) {
        QTest::newRow(service) << QString::fromLatin1(service) << QString::fromLatin1(app);
    }
}

void TestApi::errorCodes()
{
    QFETCH(QString, serviceCode);
    QFETCH(QString, appCode);
    QCOMPARE(VornApi::errorCode(keldError(serviceCode)), appCode);
    // An app error keeps its code; anything that is not the client's failure reads as the
    // service being unavailable.
    QCOMPARE(VornApi::errorCode(std::make_exception_ptr(ApiError(QStringLiteral("CODE_INVALID")))),
             QStringLiteral("CODE_INVALID"));
    QCOMPARE(VornApi::errorCode(std::make_exception_ptr(FormatError(QStringLiteral("bad")))),
             QStringLiteral("SERVICE_UNAVAILABLE"));
    QCOMPARE(VornApi::errorCode(std::make_exception_ptr(std::runtime_error("x"))),
             QStringLiteral("SERVICE_UNAVAILABLE"));
}

// The api and the path are taken by value, so the coroutine holds its own copies across the await.
// The string behind the pointer belongs to the caller, which must keep it until the task ends.
// Exceptions other than ApiError pass through to the caller.
QCoro::Task<> VornApiUnknownPathProbe(std::shared_ptr<VornApi> api, bool post, QString path,
                                      QString *code)
{
    try {
        if (post) {
            co_await api->post(path);
        } else {
            co_await api->get(path);
        }
    } catch (const ApiError &error) {
        *code = error.code + QLatin1Char('/') + QString::number(error.status);
    }
}

QCoro::Task<> TestApi::doUnknownPaths()
{
    for (const auto &[post, path] : {std::pair{true, "match/forfeit"}, std::pair{false, "bot/join"},
                                     std::pair{true, "catalog"}, std::pair{false, ""}}) {
        // Empty for each case, so a call that throws nothing fails the comparison below.
        QString code;
        co_await VornApiUnknownPathProbe(m_api, post, QString::fromLatin1(path), &code);
        CO_COMPARE(code, QStringLiteral("INVALID_OPERATION/0"));
    }
    // The refusals come before any traffic, which fits the status of 0: no HTTP reply stood behind
    // them.
    CO_COMPARE(m_server->requests().size(), 0);
}

QCoro::Task<> TestApi::doRatingsBoard()
{
    m_server->setHandler(
        [this](const vorn_test::FakeHttpRequest &request, vorn_test::FakeHttpResponder responder) {
            m_requests.append(request);
            // The entries mix forms on purpose: counts as numbers, as digit strings and as null,
            // and a second entry with most fields left out. So "7" must read as 7 and the null
            // draws as 0.
            responder.respond(200, envelope(R"([
            {"name": "Ada", "wins": "7", "losses": 3, "draws": null, "battles": "10",
             "win_ratio": 0.7, "champion_id": "ember"},
            {"name": "Bo", "wins": 0, "win_ratio": "n/a"}])"));
        });
    Json query = Json::object();
    // The app's name for the board. It goes out as metric=win_ratio, with hours=24 added though
    // the caller gave no hours.
    query["board"] = "ratio";
    const Json board = co_await m_api->get(QStringLiteral("ratings"), query);

    CO_COMPARE(m_requests.size(), 1);
    const auto &request = m_requests.front();
    CO_COMPARE(request.path(), QByteArrayLiteral("/api/keld/v1/ratings/duel"));
    const QUrlQuery sent(QString::fromLatin1(request.query()));
    CO_COMPARE(sent.queryItemValue(QStringLiteral("metric")), QStringLiteral("win_ratio"));
    CO_COMPARE(sent.queryItemValue(QStringLiteral("hours")), QStringLiteral("24"));
    // Every request carries the game's version and transfer protocol.
    CO_COMPARE(request.header("X-Vorn-Ostle-Version"), QByteArrayLiteral("0.3.0"));
    CO_COMPARE(request.header("X-Vorn-Ostle-Transfer"), QByteArrayLiteral("basic-v1"));

    // The reply holds no board name, so this one comes from the facade, in the app's wording and
    // not the service's.
    CO_COMPARE_JSON(board.at("board"), Json("ratio"));
    const Json &entries = board.at("entries");
    CO_COMPARE(entries.size(), std::size_t(2));
    const Json &ada = entries.at(0);
    // The service's "name" reaches the app as "nickname".
    CO_COMPARE_JSON(ada.at("nickname"), Json("Ada"));
    CO_COMPARE_JSON(ada.at("wins"), Json(7));
    CO_COMPARE_JSON(ada.at("losses"), Json(3));
    CO_COMPARE_JSON(ada.at("draws"), Json(0));
    CO_COMPARE_JSON(ada.at("battles"), Json(10));
    CO_COMPARE_JSON(ada.at("win_ratio"), Json(0.7));
    CO_COMPARE_JSON(ada.at("champion_id"), Json("ember"));
    // Missing counts read as 0 and a ratio that is no number as no value: one odd entry does not
    // cost the whole board.
    const Json &bo = entries.at(1);
    CO_COMPARE_JSON(bo.at("losses"), Json(0));
    CO_COMPARE_JSON(bo.at("battles"), Json(0));
    CO_VERIFY(!bo.contains("win_ratio"));
}

// The counterpart of the digit string above: "7" is taken as a count, but "7.5" fails the whole
// call instead of reading as 0.
QCoro::Task<> TestApi::doRatingsCountThatIsNoInteger()
{
    m_server->replyWith(200, envelope(R"([{"name": "Ada", "wins": "7.5"}])"));
    // Outlives the catch block, so both the mapped code and the kind of error can be checked. It
    // stays null if nothing is thrown, and the first check then fails.
    std::exception_ptr failure;
    try {
        co_await m_api->get(QStringLiteral("ratings"));
    } catch (...) {
        failure = std::current_exception();
    }
    CO_VERIFY(failure);
    CO_COMPARE(VornApi::errorCode(failure), QStringLiteral("SERVICE_UNAVAILABLE"));
    CO_VERIFY(!keldException(failure)); // the malformed reply's own error, not a service code
}

QCoro::Task<> TestApi::doVaultSlots()
{
    const auto vault = m_api->vault();
    Json entry = Json::object();
    entry["probe"] = 1;
    co_await vault->writeEntry(QStringLiteral("probe"), entry);
    QStringList keys = m_store->keys();
    // Sorted so the check does not rest on the store's order. The whole list is compared, so one
    // write must leave exactly these two slots and no key outside the prefix.
    keys.sort();
    CO_COMPARE(keys, (QStringList{QStringLiteral("vorn_ostle:keld-v2:a"),
                                  QStringLiteral("vorn_ostle:keld-v2:b")}));
}

void TestApi::socketFactorySetsTheAppVersion()
{
    // The URL already carries app_version=9, to show that the factory overrides a value it is
    // handed.
    m_api->socketFactory()(
        QUrl(QStringLiteral("ws://127.0.0.1:1/api/keld/v1/stream?session_id=s1&app_version=9")),
        HttpHeaders{});
    QCOMPARE(m_sockets.size(), 1);
    const QUrlQuery query(m_sockets.front());
    QCOMPARE(query.queryItemValue(QStringLiteral("session_id")), QStringLiteral("s1"));
    // Asks for all the values, not the first: appending 0.3.0 beside the 9 would give two and
    // fail.
    QCOMPARE(query.allQueryItemValues(QStringLiteral("app_version")),
             QStringList{QStringLiteral("0.3.0")});
    QCOMPARE(m_sockets.front().path(), QStringLiteral("/api/keld/v1/stream"));
}

// No GUI application is needed here. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
