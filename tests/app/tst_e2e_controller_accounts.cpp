#include "app/core/api.h"
#include "app/core/controller.h"

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/game.h"
#include "service-client/identity.h"
#include "service-client/transfer.h"
#include "service-client/transport.h"
#include "tests/app/e2e_controller_fixture.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/json_compare.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"

#include <QTest>

using namespace keld_client;
using namespace std::chrono_literals;
using vorn_test::obj;

namespace {

QString text(const Json &value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : QString();
}

using Player = vorn_test::E2ePlayer;

} // namespace

// The game controller against the real keld-service where the account itself is at stake: the
// analytics consent given while the service cannot take it, a duel taken back after another
// connection replaced this one, and a switch to another account.
class TestE2eControllerAccounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void analyticsConsentOutlivesOfflineAndRestart() { CO_RUN(doAnalyticsOffline(), 30s); }
    void retryReclaimsAReplacedDuel() { CO_RUN(doReclaim(), 30s); }
    void accountSwitchReconnectsTheController() { CO_RUN(doAccountSwitch(), 30s); }

private:
    QCoro::Task<> doAnalyticsOffline();
    QCoro::Task<> doReclaim();
    QCoro::Task<> doAccountSwitch();

    vorn_test::E2eControllerFixture m_game;
};

void TestE2eControllerAccounts::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eControllerAccounts::init()
{
    m_game.setUp();
}

void TestE2eControllerAccounts::cleanup()
{
    m_game.tearDown();
}

QCoro::Task<> TestE2eControllerAccounts::doAnalyticsOffline()
{
    Player player;
    co_await m_game.signUp(player);
    CO_VERIFY(player.controller->ready());
    CO_VERIFY(!player.controller->analytics());

    // The service cannot take the consent: it is shown as given and kept as pending.
    co_await m_game.control(QStringLiteral("faults"),
                            obj("path", "analytics/enabled", "method", "POST", "kind", "fail",
                                "status", 503, "count", 100));
    co_await player.controller->setting(QStringLiteral("analytics"), true);
    CO_VERIFY(player.controller->analytics());
    CO_VERIFY(player.controller->analyticsPending());
    CO_VERIFY(player.controller->error().has_value());
    CO_VERIFY(co_await m_game.requestCount(QStringLiteral("POST analytics/enabled")) >= 1);

    // The game is closed and started again once the service is back: the consent reaches it.
    player.controller->dispose();
    co_await m_game.control(QStringLiteral("faults/clear"), Json::object());
    co_await m_game.start(player);
    CO_VERIFY(player.controller->ready());
    CO_VERIFY(!player.controller->error());
    CO_VERIFY(player.controller->analytics());
    CO_VERIFY(!player.controller->analyticsPending());
    const int pushes = co_await m_game.requestCount(QStringLiteral("POST analytics/enabled"));

    // The service holds it now: a further start reads it from the account and sends nothing.
    player.controller->dispose();
    co_await m_game.start(player);
    CO_VERIFY(player.controller->analytics());
    CO_VERIFY(!player.controller->analyticsPending());
    CO_COMPARE(co_await m_game.requestCount(QStringLiteral("POST analytics/enabled")), pushes);
}

QCoro::Task<> TestE2eControllerAccounts::doReclaim()
{
    Player player;
    co_await m_game.signUp(player);
    const auto controller = player.controller;
    co_await controller->quickBot();
    CO_VERIFY(!controller->error());
    const Json matchId = controller->presentation().snapshot->value("match_id", Json());
    CO_VERIFY(matchId.is_string());

    // Another connection takes the duel's channel: the controller waits for the player.
    co_await m_game.control(QStringLiteral("close-stream"), obj("error", "connection_replaced"));
    CO_EVENTUALLY(controller->duelNeedsRetry());
    CO_COMPARE(controller->error().value_or(QString()), QStringLiteral("CONNECTION_REPLACED"));

    // Retry takes it back: the same duel, on line again, and playable.
    co_await controller->retry();
    CO_EVENTUALLY(!controller->duelNeedsRetry() && !controller->error() && !controller->stale());
    CO_EVENTUALLY(player.api->model().game()->status() == KeldGameStatus::Online);
    CO_COMPARE_JSON(controller->presentation().snapshot->value("match_id", Json()), matchId);
    CO_EVENTUALLY(!controller->busy() && controller->hand().size() == 2);
    controller->select(0);
    co_await controller->choose();
    CO_COMPARE(controller->error().value_or(QString()), QString());
}

QCoro::Task<> TestE2eControllerAccounts::doAccountSwitch()
{
    co_await m_game.control(QStringLiteral("options"), obj("pair_mode", "basic"));
    Player owner;
    co_await m_game.signUp(owner);
    const Json issued = co_await KeldPairing::issuePair(owner.api->keld());
    const QString code = text(issued.value("code", Json()));
    CO_VERIFY(!code.isEmpty());

    Player player;
    co_await m_game.signUp(player);
    const QString ownAccount = player.account;
    CO_VERIFY(!ownAccount.isEmpty() && ownAccount != owner.account);
    const auto controller = player.controller;
    const auto facade = player.api;

    // The redeem moves the device to the owner's account; the controller follows it.
    GameController::Action redeem = [facade, code]() -> QCoro::Task<> {
        co_await KeldIdentity::prepareTransfer(facade->keld(), facade->vault());
        co_await KeldIdentity::redeemBasicTransfer(facade->keld(), code);
    };
    co_await controller->selectTransferAccount(redeem);
    CO_COMPARE(facade->accountId().value_or(QString()), owner.account);
    CO_VERIFY(controller->ready());
    CO_VERIFY(!controller->busy());
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("home"));

    // Not while a duel is on: nothing is switched.
    co_await controller->quickBot();
    CO_VERIFY(!controller->error());
    GameController::Action back = [facade]() -> QCoro::Task<> {
        co_await KeldIdentity::switchPrevious(facade->keld(), facade->vault());
    };
    std::exception_ptr refused;
    try {
        co_await controller->selectTransferAccount(back);
    } catch (...) {
        refused = std::current_exception();
    }
    CO_COMPARE(api::VornApi::errorCode(refused), QStringLiteral("MATCH_ACTIVE"));
    CO_COMPARE(facade->accountId().value_or(QString()), owner.account);
}

QTEST_GUILESS_MAIN(TestE2eControllerAccounts)
#include "tst_e2e_controller_accounts.moc"
