#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/social/account_link.h"

#include "service-client/async.h"
#include "service-client/client.h"
#include "service-client/identity.h"
#include "service-client/journal.h"
#include "service-client/vault.h"
#include "tests/app/e2e_controller_fixture.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"

#include <QTest>

using namespace keld_client;
using namespace std::chrono_literals;
using account_panel::AccountLinkSession;
using vorn_test::obj;

namespace {

using Player = vorn_test::E2ePlayer;

const QString pendingKey = QStringLiteral("keld.transfer.pending");
const QString linkComplete = QStringLiteral("social.link_complete");
const QString linkExpired = QStringLiteral("social.link_expired");

// A session whose poll never ticks on its own, so that the test's operations are never dropped
// for a refresh that happens to run.
std::shared_ptr<AccountLinkSession> quietSession(const Player &player)
{
    return AccountLinkSession::create(player.controller, 1h);
}

QString own(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// The binding id of the device entry marked current (or not current), empty when none is.
QString deviceId(const AccountLinkSession &session, bool current)
{
    for (const Json &device : session.devices()) {
        if (device.value("current", false) == current) {
            return toQString(device.value("binding_id", std::string()));
        }
    }
    return {};
}

} // namespace

// The account linking session of two devices against the real keld-service: pairing by code in
// both modes, the switch back, revocation, deletion, the session across a restart, and the cases
// where the service refuses or forgets a request.
class TestE2eAccountLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void typedCodes_data();
    void typedCodes();
    void approvalLinkSwitchBackAndRevoke() { CO_RUN(doApprovalLink(), 60s); }
    void basicLinkThenRevokeOwnDevice() { CO_RUN(doBasicLink(), 60s); }
    void deletionRetiresEveryDevice() { CO_RUN(doDeletion(), 60s); }
    void refusedRequestReadsTheStatus() { CO_RUN(doRefusals(), 60s); }
    void pendingRequestOutlivesARestart() { CO_RUN(doRestart(), 60s); }
    void forgottenOrRetiredRequestEnds() { CO_RUN(doForgotten(), 60s); }
    void oneOperationAtATime() { CO_RUN(doOneAtATime(), 60s); }
    void basicTransferWithLostReplyIsChecked() { CO_RUN(doBasicLost(), 60s); }
    void linkedWhileControllerBusyStillReconnects() { CO_RUN(doLinkedWhileBusy(), 60s); }

private:
    QCoro::Task<> doApprovalLink();
    QCoro::Task<> doBasicLink();
    QCoro::Task<> doDeletion();
    QCoro::Task<> doRefusals();
    QCoro::Task<> doRestart();
    QCoro::Task<> doForgotten();
    QCoro::Task<> doOneAtATime();
    QCoro::Task<> doBasicLost();
    QCoro::Task<> doLinkedWhileBusy();

    // Signs both players up in the given pairing mode and shows a code on the owner's session.
    // Signs both players up in the given pairing mode, opens a session for each (owner() and
    // device()) and shows a code on the owner's session.
    QCoro::Task<QString> codeShown(const char *mode, Player &owner, Player &candidate);
    std::shared_ptr<AccountLinkSession> m_owner;
    std::shared_ptr<AccountLinkSession> m_device;

    vorn_test::E2eControllerFixture m_game;
    std::vector<std::shared_ptr<AccountLinkSession>> m_sessions;
};

void TestE2eAccountLink::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eAccountLink::init()
{
    m_game.setUp();
}

void TestE2eAccountLink::cleanup()
{
    for (const auto &session : m_sessions) {
        session->dispose();
    }
    m_sessions.clear();
    m_owner.reset();
    m_device.reset();
    m_game.tearDown();
}

void TestE2eAccountLink::typedCodes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::newRow("as shown") << "ACD347"
                              << "ACD347";
    QTest::newRow("lower case, dash and blanks") << "acd-3 47"
                                                 << "ACD347";
    QTest::newRow("pasted with blanks around") << " ACD 347 "
                                               << "ACD347";
    QTest::newRow("two digits") << "34"
                                << "";
    QTest::newRow("seven symbols") << "ACD3479"
                                   << "";
    QTest::newRow("look-alike B") << "ACB347"
                                  << "";
    QTest::newRow("look-alike zero and one") << "AC0341"
                                             << "";
    QTest::newRow("accented letter") << QString::fromUtf8("ACDÉ47") << "";
    QTest::newRow("other punctuation") << "ACD.347"
                                       << "";
    QTest::newRow("only blanks") << "  - "
                                 << "";
}

void TestE2eAccountLink::typedCodes()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QCOMPARE(account_panel::normalizeLinkCode(typed).value_or(QString()), code);
}

QCoro::Task<QString> TestE2eAccountLink::codeShown(const char *mode, Player &owner,
                                                   Player &candidate)
{
    co_await m_game.control(QStringLiteral("options"), obj("pair_mode", mode));
    co_await m_game.signUp(owner);
    co_await m_game.signUp(candidate);
    m_owner = quietSession(owner);
    m_device = quietSession(candidate);
    m_sessions.push_back(m_owner);
    m_sessions.push_back(m_device);
    co_await m_owner->initialize();
    co_await m_device->initialize();
    co_await m_owner->createCode();
    co_return own(m_owner->code());
}

QCoro::Task<> TestE2eAccountLink::doApprovalLink()
{
    Player owner;
    Player device;
    const QDateTime asked = QDateTime::currentDateTime();
    const QString code = co_await codeShown("approval", owner, device);
    const auto a = m_owner;
    const auto b = m_device;
    CO_COMPARE(code.size(), 6);
    CO_VERIFY(!a->error() && a->codeId() && a->basicMode() == false);
    CO_VERIFY(a->codeExpiresAt() && *a->codeExpiresAt() >= asked.addSecs(600)
              && *a->codeExpiresAt() <= QDateTime::currentDateTime().addSecs(600));
    CO_COMPARE(a->devices().size(), std::size_t(1));

    // Typed in lower case with a dash and a blank: the request waits with its phrase, and the
    // flag survives in the preferences.
    const QString typed = code.left(3).toLower() + QStringLiteral("- ") + code.mid(3).toLower();
    co_await b->requestLink(typed);
    CO_COMPARE(own(b->error()), QString());
    CO_VERIFY(b->transferPending() && b->pending() && b->phrase());
    CO_COMPARE(own(b->requestedCode()), code);
    CO_COMPARE(device.preferences->boolean(pendingKey), std::optional<bool>(true));

    // The service's "pending" is no status the session ends on: it keeps waiting.
    co_await b->refresh();
    CO_VERIFY(b->transferPending() && !b->error() && !b->notice());

    co_await a->refresh();
    CO_COMPARE(a->requests().size(), std::size_t(1));
    const Json request = a->requests().at(0);
    CO_COMPARE(toQString(request.value("phrase", std::string())), own(b->phrase()));
    co_await a->approve(toQString(request.value("request_id", std::string())));
    CO_COMPARE(own(a->error()), QString());
    CO_COMPARE(a->requests().size(), std::size_t(0));
    CO_COMPARE(a->devices().size(), std::size_t(2));

    // The next refresh of the new device finds it linked and moves it to the account.
    co_await b->refresh();
    CO_COMPARE(own(b->error()), QString());
    CO_COMPARE(own(b->notice()), linkComplete);
    CO_VERIFY(!b->transferPending() && !b->phrase() && !b->requestedCode());
    CO_VERIFY(!device.preferences->contains(pendingKey));
    CO_COMPARE(own(device.api->accountId()), owner.account);
    CO_EVENTUALLY(device.controller->ready() && !device.controller->busy());
    co_await b->refresh();
    CO_VERIFY(b->hasPrevious());
    CO_COMPARE(b->devices().size(), std::size_t(2));

    // Back to its own account; the owner then disconnects it.
    co_await b->switchBack();
    CO_COMPARE(own(b->error()), QString());
    CO_COMPARE(own(device.api->accountId()), device.account);
    CO_EVENTUALLY(device.controller->ready() && !device.controller->busy());
    co_await a->refresh();
    const QString other = deviceId(*a, false);
    CO_VERIFY(!other.isEmpty());
    co_await a->revoke(other);
    CO_COMPARE(own(a->error()), QString());
    CO_COMPARE(a->devices().size(), std::size_t(1));
    CO_VERIFY(!a->revokedCurrent());

    // The last device of an account is not disconnected without its own confirmation.
    co_await a->revoke(deviceId(*a, true));
    CO_COMPARE(own(a->error()), QStringLiteral("LAST_DEVICE"));
    CO_VERIFY(!a->revokedCurrent());
    CO_COMPARE(a->devices().size(), std::size_t(1));
}

QCoro::Task<> TestE2eAccountLink::doBasicLink()
{
    Player owner;
    Player device;
    const QString code = co_await codeShown("basic", owner, device);
    const auto a = m_owner;
    const auto b = m_device;
    CO_VERIFY(a->basicMode() == true && a->basic());

    // The code alone takes the account, at once.
    co_await b->requestLink(code);
    CO_COMPARE(own(b->error()), QString());
    CO_COMPARE(own(b->notice()), linkComplete);
    CO_VERIFY(!b->pending() && !b->basicAwaiting());
    CO_COMPARE(own(device.api->accountId()), owner.account);
    CO_VERIFY(!device.preferences->contains(pendingKey));
    co_await a->refresh();
    CO_COMPARE(a->devices().size(), std::size_t(2));
    CO_COMPARE(a->requests().size(), std::size_t(0));

    // The new device disconnects itself: the lists go at once, without another request.
    CO_EVENTUALLY(device.controller->ready() && !device.controller->busy());
    co_await b->refresh();
    CO_COMPARE(b->devices().size(), std::size_t(2));
    const int listed = co_await m_game.requestCount(QStringLiteral("GET auth/bindings"));
    co_await b->revoke(deviceId(*b, true));
    CO_COMPARE(own(b->error()), QString());
    CO_VERIFY(b->revokedCurrent());
    CO_COMPARE(own(b->notice()), QStringLiteral("social.revoked_current"));
    CO_VERIFY(b->devices().empty() && b->requests().empty());
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("GET auth/bindings")), listed);

    // A new guest starts over.
    co_await b->newGuest();
    CO_COMPARE(own(b->error()), QString());
    CO_VERIFY(!b->revokedCurrent());
    const QString fresh = own(device.api->accountId());
    CO_VERIFY(!fresh.isEmpty() && fresh != owner.account && fresh != device.account);
    co_await a->refresh();
    CO_COMPARE(a->devices().size(), std::size_t(1));
}

QCoro::Task<> TestE2eAccountLink::doDeletion()
{
    Player owner;
    Player device;
    const QString code = co_await codeShown("basic", owner, device);
    const auto a = m_owner;
    const auto b = m_device;
    co_await b->requestLink(code);
    CO_COMPARE(own(device.api->accountId()), owner.account);
    CO_EVENTUALLY(device.controller->ready() && !device.controller->busy());

    // A fresh code, then the account goes: the code, its id and its expiry with it.
    co_await a->createCode();
    CO_VERIFY(a->code() && a->codeId() && a->codeExpiresAt());
    co_await a->deleteAccount();
    CO_COMPARE(own(a->error()), QString());
    CO_VERIFY(a->deleted());
    CO_VERIFY(!a->code() && !a->codeId() && !a->codeExpiresAt());
    CO_VERIFY(a->devices().empty());
    const Json left = co_await owner.api->vault()->entries(accountKeyPrefix(owner.account));
    CO_VERIFY2(left.empty(), qPrintable(compactJsonText(left)));

    // Every device of the account lost it: the other one is refused and offered a new guest.
    co_await b->refresh();
    CO_COMPARE(own(b->error()), QStringLiteral("UNAUTHORIZED"));

    co_await a->newGuest();
    CO_COMPARE(own(a->error()), QString());
    CO_VERIFY(!a->deleted() && !a->codeId() && !a->codeExpiresAt());
    const QString fresh = own(owner.api->accountId());
    CO_VERIFY(!fresh.isEmpty() && fresh != owner.account);
    CO_COMPARE(a->devices().size(), std::size_t(1));
}

QCoro::Task<> TestE2eAccountLink::doRefusals()
{
    Player owner;
    Player device;
    const QString code = co_await codeShown("approval", owner, device);
    const auto a = m_owner;
    const auto b = m_device;

    // Not a code at all: nothing is sent.
    const int before = co_await m_game.requestCount(QStringLiteral("POST auth/pair/request"));
    co_await b->requestLink(QStringLiteral("34"));
    CO_COMPARE(own(b->error()), QStringLiteral("CODE_INVALID"));
    CO_VERIFY(!b->transferPending());
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("POST auth/pair/request")), before);

    // A well-formed code nobody issued: refused, and the status says no request exists, so
    // nothing stays pending.
    const QString wrong =
        code == QStringLiteral("ACDEFH") ? QStringLiteral("ACDEFJ") : QStringLiteral("ACDEFH");
    co_await b->requestLink(wrong);
    CO_COMPARE(own(b->error()), QStringLiteral("CODE_INVALID"));
    CO_VERIFY(!b->transferPending() && !b->requestedCode());
    CO_VERIFY(!device.preferences->contains(pendingKey));

    // The first reply is lost after the service took the request; a refusal of the retry while
    // the request still waits keeps it waiting.
    co_await m_game.control(QStringLiteral("faults"),
                            obj("method", "POST", "path", "auth/pair/request", "kind",
                                "commit_then_fail", "status", 503, "code", "unavailable"));
    co_await b->requestLink(code);
    CO_COMPARE(own(b->error()), QStringLiteral("SERVICE_UNAVAILABLE"));
    CO_VERIFY(b->transferPending() && b->requestedCode() && !b->phrase());
    co_await m_game.control(QStringLiteral("faults"),
                            obj("method", "POST", "path", "auth/pair/request", "kind", "fail",
                                "status", 400, "code", "invalid_code"));
    co_await b->retryRequest();
    CO_COMPARE(own(b->error()), QString());
    CO_VERIFY(b->transferPending() && b->phrase());
    CO_COMPARE(device.preferences->boolean(pendingKey), std::optional<bool>(true));

    // The owner approves before the retry gets through: the retry is refused (the device is no
    // candidate any more), and the status shows it linked.
    co_await a->refresh();
    CO_COMPARE(a->requests().size(), std::size_t(1));
    co_await a->approve(toQString(a->requests().at(0).value("request_id", std::string())));
    co_await b->retryRequest();
    CO_COMPARE(own(b->error()), QString());
    CO_COMPARE(own(b->notice()), linkComplete);
    CO_VERIFY(!b->transferPending());
    CO_COMPARE(own(device.api->accountId()), owner.account);
}

QCoro::Task<> TestE2eAccountLink::doRestart()
{
    Player owner;
    Player device;
    const QString code = co_await codeShown("approval", owner, device);
    const auto a = m_owner;
    const auto b = m_device;
    co_await b->requestLink(code);
    CO_VERIFY(b->transferPending());

    // The game stops while the request waits; the owner approves meanwhile.
    b->dispose();
    device.controller->dispose();
    device.api->close();
    co_await a->refresh();
    co_await a->approve(toQString(a->requests().at(0).value("request_id", std::string())));

    // The next start's session reads the stored request and completes it at its first refresh.
    co_await m_game.start(device);
    CO_EVENTUALLY(device.controller->ready() && !device.controller->busy());
    const auto restarted = quietSession(device);
    m_sessions.push_back(restarted);
    co_await restarted->initialize();
    CO_COMPARE(own(restarted->error()), QString());
    CO_COMPARE(own(restarted->notice()), linkComplete);
    CO_VERIFY(!device.preferences->contains(pendingKey));
    CO_COMPARE(own(device.api->accountId()), owner.account);
}

QCoro::Task<> TestE2eAccountLink::doForgotten()
{
    Player owner;
    Player device;
    const QString code = co_await codeShown("approval", owner, device);
    const auto a = m_owner;
    const auto b = m_device;

    // The flag was stored but the request never reached the service: the candidate is unknown
    // there. The request is gone; the account is fine, so no new guest is offered.
    co_await KeldIdentity::prepareTransfer(device.api->keld(), device.api->vault());
    device.preferences->setBoolean(pendingKey, true);
    const auto restarted = quietSession(device);
    m_sessions.push_back(restarted);
    co_await restarted->initialize();
    CO_COMPARE(own(restarted->error()), QString());
    CO_COMPARE(own(restarted->notice()), linkExpired);
    CO_VERIFY(!restarted->transferPending());
    CO_VERIFY(!device.preferences->contains(pendingKey));
    restarted->dispose();

    // Approved, then disconnected by the owner before this device looked: the service retires
    // the binding, and the request ends instead of waiting for ever.
    co_await b->requestLink(code);
    CO_VERIFY(b->transferPending());
    co_await a->refresh();
    co_await a->approve(toQString(a->requests().at(0).value("request_id", std::string())));
    co_await a->revoke(deviceId(*a, false));
    CO_COMPARE(own(a->error()), QString());
    co_await b->refresh();
    CO_COMPARE(own(b->error()), QString());
    CO_COMPARE(own(b->notice()), linkExpired);
    CO_VERIFY(!b->transferPending());
    CO_COMPARE(own(device.api->accountId()), device.account);

    // Cancelling a request mints a new candidate and says so. A settings file that cannot be
    // written fails neither.
    co_await a->createCode();
    device.preferences->readOnly = true;
    co_await b->requestLink(own(a->code()));
    CO_COMPARE(own(b->error()), QString());
    CO_VERIFY(b->transferPending() && device.preferences->refused == 1);
    co_await b->cancelRequest();
    CO_COMPARE(own(b->error()), QString());
    CO_COMPARE(device.preferences->refused, 2);
    CO_COMPARE(own(b->notice()), QStringLiteral("social.link_abandoned"));
    CO_VERIFY(!b->transferPending() && !device.preferences->contains(pendingKey));
}

QCoro::Task<> TestE2eAccountLink::doOneAtATime()
{
    co_await m_game.control(QStringLiteral("options"), obj("pair_mode", "approval"));
    Player owner;
    co_await m_game.signUp(owner);
    const auto session = AccountLinkSession::create(owner.controller, 100ms);
    m_sessions.push_back(session);
    int changes = 0;
    connect(session.get(), &AccountLinkSession::changed, this, [&changes] { ++changes; });

    // The poll refreshes on its own.
    co_await session->initialize();
    CO_VERIFY(session->polling());
    const int listed = co_await m_game.requestCount(QStringLiteral("GET auth/bindings"));
    CO_EVENTUALLY(session->devices().size() == 1 && changes >= 4);

    // A second operation while one runs is dropped, not queued.
    session->dispose();
    const auto owned = AccountLinkSession::create(owner.controller, 1h);
    m_sessions.push_back(owned);
    const int issued = co_await m_game.requestCount(QStringLiteral("POST auth/pair"));
    auto first = owned->createCode();
    CO_VERIFY(owned->busy());
    co_await owned->createCode();
    co_await std::move(first);
    CO_VERIFY(owned->code());
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("POST auth/pair")), issued + 1);
    CO_VERIFY(co_await m_game.requestCount(QStringLiteral("GET auth/bindings")) > listed);

    // A failed cancel leaves the code shown.
    co_await m_game.control(QStringLiteral("faults"),
                            obj("method", "POST", "path", "auth/pair/cancel", "kind", "fail",
                                "status", 503, "code", "unavailable"));
    co_await owned->cancelCode();
    CO_COMPARE(own(owned->error()), QStringLiteral("SERVICE_UNAVAILABLE"));
    CO_VERIFY(owned->code() && owned->codeId());
    co_await owned->cancelCode();
    CO_COMPARE(own(owned->error()), QString());
    CO_VERIFY(!owned->code() && !owned->codeId() && !owned->codeExpiresAt());

    // An identity change hides the code but keeps its id and expiry; a signal without one
    // changes nothing.
    co_await owned->createCode();
    co_await owned->refresh();
    const auto id = owned->codeId();
    owner.api->keld()->accountSignal().notify();
    CO_VERIFY(owned->code() && !owned->devices().empty());
    co_await owner.controller->reconnect();
    CO_VERIFY(!owned->code() && owned->devices().empty());
    CO_COMPARE(owned->codeId(), id);
    CO_VERIFY(owned->codeExpiresAt());

    // An own waiting room blocks account changes: operations send nothing and the poll pauses.
    const auto polled = AccountLinkSession::create(owner.controller, 50ms);
    m_sessions.push_back(polled);
    co_await polled->initialize();
    co_await owner.controller->createInvite();
    CO_VERIFY(owner.controller->waiting());
    CO_VERIFY(owned->blocked() && polled->blocked());
    const int issuedBefore = co_await m_game.requestCount(QStringLiteral("POST auth/pair"));
    const int listedBefore = co_await m_game.requestCount(QStringLiteral("GET auth/bindings"));
    co_await owned->createCode();
    co_await sleepFor(400ms);
    CO_VERIFY(!owned->code() && !owned->busy());
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("POST auth/pair")), issuedBefore);
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("GET auth/bindings")), listedBefore);
}

QCoro::Task<> TestE2eAccountLink::doBasicLost()
{
    Player owner;
    Player device;
    const QString code = co_await codeShown("basic", owner, device);
    const auto b = m_device;

    // The service links the device but the reply is lost: the session waits and says nothing
    // failed; refreshes stop while it waits, and checking finishes the transfer without a code.
    co_await m_game.control(QStringLiteral("faults"),
                            obj("method", "POST", "path", "auth/pair/redeem", "kind",
                                "commit_then_fail", "status", 503, "code", "unavailable"));
    co_await b->requestLink(code);
    CO_COMPARE(own(b->error()), QString());
    CO_VERIFY(b->basicPending() && b->pending());
    CO_VERIFY(!b->notice());
    const int listed = co_await m_game.requestCount(QStringLiteral("GET auth/bindings"));
    co_await b->refresh();
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("GET auth/bindings")), listed);
    co_await b->checkStatus();
    CO_COMPARE(own(b->error()), QString());
    CO_COMPARE(own(b->notice()), linkComplete);
    CO_VERIFY(!b->pending());
    CO_COMPARE(own(device.api->accountId()), owner.account);

    // Nothing left to check afterwards.
    co_await b->checkStatus();
    CO_COMPARE(own(b->notice()), QStringLiteral("social.transfer_none"));
}

QCoro::Task<> TestE2eAccountLink::doLinkedWhileBusy()
{
    Player owner;
    Player device;
    const QString code = co_await codeShown("approval", owner, device);
    const auto a = m_owner;
    const auto b = m_device;
    co_await b->requestLink(code);
    co_await a->refresh();
    co_await a->approve(toQString(a->requests().at(0).value("request_id", std::string())));

    // The controller is in the middle of an action when the link is found.
    bool held = true;
    GameController::Action hold = [&held]() -> QCoro::Task<> {
        while (held) {
            co_await sleepFor(20ms);
        }
    };
    auto holding = device.controller->run(hold);
    CO_VERIFY(device.controller->busy());
    auto linking = b->refresh();
    CO_EVENTUALLY(own(device.api->accountId()) == owner.account);
    held = false;
    co_await std::move(holding);
    co_await std::move(linking);
    CO_COMPARE(own(b->notice()), linkComplete);

    // The reconnect was not lost: the controller is ready on the new account.
    CO_EVENTUALLY(device.controller->ready() && !device.controller->busy());
    CO_COMPARE(own(device.controller->error()), QString());
}

QTEST_GUILESS_MAIN(TestE2eAccountLink)
#include "tst_e2e_account_link.moc"
