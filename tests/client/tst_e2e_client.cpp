/*
 * Runs the client over real sockets against a service process started afresh for each test.
 * Besides the clients under test, a separate transport, m_control, posts to the service's control
 * endpoints: "faults" sets a rule that delays, holds or spoils a request, while "wait-held" and
 * "release" steer a held one. Tests that use a rule bootstrap first and set it afterwards, so that
 * it meets the request under test and not the sign-in. They then check the error code, the
 * client's status and its account.
 */
#include "service-client/client.h"

#include "tests/support/coro_test.h"
#include "tests/support/keld_service_process.h"
#include "tests/client/e2e_control.h"

#include <QTest>

using namespace keld_client;
using namespace std::chrono_literals;

using e2e::codeOf;
using e2e::control;

// The request layer against the real keld-service over loopback.
class TestE2eClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bootstrapThenRefreshReadsTheAccount() { CO_RUN(doBootstrapThenRefreshReadsTheAccount()); }
    void analyticsPreferenceIsConfirmed() { CO_RUN(doAnalyticsPreferenceIsConfirmed()); }
    void analyticsSurvivesALostReply() { CO_RUN(doAnalyticsSurvivesALostReply()); }
    void slowReplyEndsWithTimeout() { CO_RUN(doSlowReplyEndsWithTimeout()); }
    void heldRequestIsCancelled() { CO_RUN(doHeldRequestIsCancelled()); }
    void explicitCredentialLeavesTheIdentityAlone()
    {
        CO_RUN(doExplicitCredentialLeavesTheIdentityAlone());
    }
    void unknownCredentialIsUnauthorized() { CO_RUN(doUnknownCredentialIsUnauthorized()); }
    void unknownPathIsNotFound() { CO_RUN(doUnknownPathIsNotFound()); }

private:
    QCoro::Task<> doBootstrapThenRefreshReadsTheAccount();
    QCoro::Task<> doAnalyticsPreferenceIsConfirmed();
    QCoro::Task<> doAnalyticsSurvivesALostReply();
    QCoro::Task<> doSlowReplyEndsWithTimeout();
    QCoro::Task<> doHeldRequestIsCancelled();
    QCoro::Task<> doExplicitCredentialLeavesTheIdentityAlone();
    QCoro::Task<> doUnknownCredentialIsUnauthorized();
    QCoro::Task<> doUnknownPathIsNotFound();

    // A client signed in as a fresh guest.
    QCoro::Task<QString> bootstrap(std::shared_ptr<KeldClient> client);
    std::shared_ptr<KeldClient> makeClient(KeldTiming timing = {});
    QCoro::Task<Json> fault(Json rule);

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    // Control requests have a transport of their own, so they neither count in a client's
    // inFlight() nor fall under the timing given to it.
    std::shared_ptr<KeldHttpTransport> m_control;
    // Holds each client made by makeClient, so that cleanup can close them even when a test ended
    // early.
    QList<std::shared_ptr<KeldClient>> m_clients;
};

void TestE2eClient::initTestCase()
{
    // Runs once before the tests, so a missing program is reported here and not by every init.
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eClient::init()
{
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    QVERIFY2(m_service->start(), m_service->standardError().constData());
    m_control = std::make_shared<KeldHttpTransport>(std::make_unique<NetworkHttpClient>());
}

void TestE2eClient::cleanup()
{
    // Clients close first and the process ends last, so that no client is still talking to a
    // service that has gone.
    for (const auto &client : m_clients) {
        client->close();
    }
    m_clients.clear();
    // init returns before it sets m_control when the service does not start.
    if (m_control) {
        m_control->close();
        m_control.reset();
    }
    m_service.reset();
}

std::shared_ptr<KeldClient> TestE2eClient::makeClient(KeldTiming timing)
{
    // The address comes from the running process, so this works only after init. A test may call
    // it more than once to play several devices.
    auto client =
        KeldClient::create(m_service->apiBase(), std::make_unique<NetworkHttpClient>(), timing);
    m_clients.append(client);
    return client;
}

QCoro::Task<Json> TestE2eClient::fault(Json rule)
{
    co_return co_await control(m_control, m_service->controlUrl(QStringLiteral("faults")),
                               std::move(rule));
}

QCoro::Task<QString> TestE2eClient::bootstrap(std::shared_ptr<KeldClient> client)
{
    // The credential is made on the client's side, and the service first learns of it through the
    // bootstrap request.
    client->setCredential(KeldCredential::create());
    RequestOptions options;
    options.body = Json::object();
    const auto data = co_await client->rawRequest(
        QStringLiteral("POST"), QStringLiteral("auth/bootstrap"), std::move(options));
    // Returns the id straight from the reply. Callers refresh the account before they read
    // client->account().
    co_return requireString(data.value_or(Json()), "account_id");
}

QCoro::Task<> TestE2eClient::doBootstrapThenRefreshReadsTheAccount()
{
    auto client = makeClient();
    const QString accountId = co_await bootstrap(client);
    const KeldAccount account = co_await client->refreshAccount();
    CO_COMPARE(account.accountId(), accountId);
    CO_COMPARE(client->status(), KeldAccountStatus::Ready);
    CO_VERIFY(account.progress().is_object());
    CO_VERIFY(!account.analyticsRevision().isNegative());
    // Signed in, requests now carry the expected account and the service agrees.
    const auto again = co_await client->refreshAccount();
    CO_COMPARE(again.accountId(), accountId);
}

QCoro::Task<> TestE2eClient::doAnalyticsPreferenceIsConfirmed()
{
    auto client = makeClient();
    co_await bootstrap(client);
    const KeldAccount before = co_await client->refreshAccount();
    // Flips whatever value the service reported, so the test does not rest on a default.
    co_await client->analyticsEnabled(!before.analyticsEnabled());
    CO_COMPARE(client->account()->analyticsEnabled(), !before.analyticsEnabled());
    // A confirmed change must raise the revision, not merely keep it.
    CO_VERIFY(client->account()->analyticsRevision() > before.analyticsRevision());
}

QCoro::Task<> TestE2eClient::doAnalyticsSurvivesALostReply()
{
    auto client = makeClient();
    co_await bootstrap(client);
    const KeldAccount before = co_await client->refreshAccount();
    // The change is applied but its reply is a 503: the refreshed account shows the change.
    Json rule = Json{{"path", "analytics/enabled"},
                     {"kind", "commit_then_fail"},
                     {"status", 503},
                     {"code", "unavailable"}};
    co_await fault(std::move(rule));
    // The call returns normally despite the 503; an exception here would fail the test.
    co_await client->analyticsEnabled(!before.analyticsEnabled());
    CO_COMPARE(client->account()->analyticsEnabled(), !before.analyticsEnabled());
}

QCoro::Task<> TestE2eClient::doSlowReplyEndsWithTimeout()
{
    KeldTiming timing;
    // The reply is held back for 2000 ms, so a limit of 300 ms runs out first. The bootstrap runs
    // under the same limit but before the delay is set.
    timing.exchangeTimeout = 300ms;
    auto client = makeClient(timing);
    co_await bootstrap(client);
    Json rule = Json{{"path", "account"}, {"kind", "delay"}, {"delay_ms", 2000}};
    co_await fault(std::move(rule));
    const auto failure = co_await vorn_test::failureOf(client->refreshAccount());
    CO_COMPARE(codeOf(failure), QStringLiteral("timeout"));
    CO_VERIFY(isTransient(failure));
    CO_COMPARE(client->status(), KeldAccountStatus::Offline);
    // A request that timed out must not stay counted as in flight.
    CO_COMPARE(client->transport().inFlight(), 0);
}

QCoro::Task<> TestE2eClient::doHeldRequestIsCancelled()
{
    auto client = makeClient();
    co_await bootstrap(client);
    Json rule = Json{{"path", "account"}, {"kind", "hold_before_commit"}};
    co_await fault(std::move(rule));
    CancelToken cancel;
    RequestOptions options;
    // The options take a copy of the token, and cancelling the local one still reaches the
    // request.
    options.cancel = cancel;
    // Starts the request without awaiting it. Awaiting it here would stall the test, since the
    // cancel and the release come later.
    auto held = SharedTask<std::optional<Json>>::start(
        client->request(QStringLiteral("GET"), QStringLiteral("account"), std::move(options)));
    Json waitRule = Json{{"path", "account"}, {"count", 1}};
    // Waits until the service holds the request. Cancelling sooner could catch it before it was
    // sent, which would be a different case.
    const Json waited = co_await control(
        m_control, m_service->controlUrl(QStringLiteral("wait-held")), std::move(waitRule));
    CO_COMPARE(waited.value("held", 0), 1);
    cancel.cancel();
    const auto failure = co_await vorn_test::failureOf(held.task());
    CO_COMPARE(codeOf(failure), QStringLiteral("cancelled"));
    // Lets go of the held request on the service's side before the next read of the same path.
    co_await control(m_control, m_service->controlUrl(QStringLiteral("release")), Json::object());
    // The client is unharmed: the next read goes through.
    const auto account = co_await client->refreshAccount();
    CO_VERIFY(!account.accountId().isEmpty());
}

QCoro::Task<> TestE2eClient::doExplicitCredentialLeavesTheIdentityAlone()
{
    // Another device's credential, as a transfer candidate would be: its replies name its own
    // account, which must not unsettle this device's identity.
    auto other = makeClient();
    const QString otherAccount = co_await bootstrap(other);
    const KeldCredential otherCredential = *other->credential();

    auto client = makeClient();
    const QString accountId = co_await bootstrap(client);
    co_await client->refreshAccount();
    const quint64 generation = client->identityGeneration();
    RequestOptions options;
    // Replaces the client's own credential for this one request.
    options.authentication = otherCredential;
    const auto data = co_await client->request(QStringLiteral("GET"), QStringLiteral("account"),
                                               std::move(options));
    CO_COMPARE(requireString(data.value_or(Json::object()), "account_id"), otherAccount);
    // An unchanged generation, status and account id show that the foreign reply was handed to the
    // caller and not taken into the client's state.
    CO_COMPARE(client->identityGeneration(), generation);
    CO_COMPARE(client->status(), KeldAccountStatus::Ready);
    CO_COMPARE(client->account()->accountId(), accountId);
}

QCoro::Task<> TestE2eClient::doUnknownCredentialIsUnauthorized()
{
    auto client = makeClient();
    // The credential is well formed but was never bootstrapped, so the service does not know it.
    client->setCredential(KeldCredential::create());
    const auto failure = co_await vorn_test::failureOf(client->refreshAccount());
    CO_COMPARE(codeOf(failure), QStringLiteral("unauthorized"));
    CO_COMPARE(keldException(failure)->status, 401);
    // A 401 ends in Unauthorized, whereas the timeout above ended in Offline.
    CO_COMPARE(client->status(), KeldAccountStatus::Unauthorized);
}

QCoro::Task<> TestE2eClient::doUnknownPathIsNotFound()
{
    auto client = makeClient();
    // This client has no credential, and the answer is still not_found rather than unauthorized.
    const auto failure = co_await vorn_test::failureOf(
        client->request(QStringLiteral("GET"), QStringLiteral("no/such/route")));
    CO_COMPARE(codeOf(failure), QStringLiteral("not_found"));
    CO_COMPARE(keldException(failure)->status, 404);
}

QTEST_GUILESS_MAIN(TestE2eClient)
#include "tst_e2e_client.moc"
