#include "app/core/api.h"
#include "app/core/controller.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/game.h"
#include "service-client/identity.h"
#include "service-client/transfer.h"
#include "service-client/transport.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"
#include "tests/support/json_compare.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace keld_client;
using namespace std::chrono_literals;
using vorn_test::obj;

namespace {

QString text(const Json &value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : QString();
}

// One installation of the game: its secure store and preferences outlive a restart, its facade
// and controller do not.
struct Player
{
    std::shared_ptr<platform::MemorySecureStore> store =
        std::make_shared<platform::MemorySecureStore>();
    std::shared_ptr<platform::MemoryPreferences> preferences =
        std::make_shared<platform::MemoryPreferences>();
    std::shared_ptr<api::VornApi> api;
    std::shared_ptr<GameController> controller;
    QString account;
};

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

    // A new facade and controller over the player's stores, initialised.
    QCoro::Task<> start(Player &player);
    // A new guest on the service, signed in through the facade as onboarding does.
    QCoro::Task<> signUp(Player &player);
    QCoro::Task<Json> control(QString path, Json body);
    QCoro::Task<int> requestCount(QString key);

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    std::shared_ptr<KeldHttpTransport> m_control;
    std::unique_ptr<QTemporaryDir> m_assets;
    std::vector<std::shared_ptr<api::VornApi>> m_apis;
    std::vector<std::shared_ptr<GameController>> m_controllers;
};

void TestE2eControllerAccounts::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eControllerAccounts::init()
{
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    QVERIFY2(m_service->start(), m_service->standardError().constData());
    m_control = std::make_shared<KeldHttpTransport>(std::make_unique<NetworkHttpClient>());
    m_assets = std::make_unique<QTemporaryDir>();
    for (const char *name : {"narrative.json", "narrative.ru.json"}) {
        QFile file(m_assets->filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"characters": {}, "lines": {}})");
    }
}

void TestE2eControllerAccounts::cleanup()
{
    std::vector<std::weak_ptr<GameController>> controllers;
    std::vector<std::weak_ptr<api::VornApi>> apis;
    // The service clients' own steps may still be ending once their facade is gone.
    std::vector<std::weak_ptr<keld_client::KeldClient>> clients;
    for (const auto &controller : m_controllers) {
        controller->dispose();
        controllers.push_back(controller);
    }
    for (const auto &facade : m_apis) {
        clients.push_back(facade->keld());
        facade->close();
        apis.push_back(facade);
    }
    m_controllers.clear();
    m_apis.clear();
    // Cancelled steps end from queued calls; let them finish before the next test (or, after the
    // last one, before the program ends with their frames still suspended).
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto expired = [](const auto &weak) { return weak.expired(); };
            return std::all_of(controllers.begin(), controllers.end(), expired)
                   && std::all_of(apis.begin(), apis.end(), expired)
                   && std::all_of(clients.begin(), clients.end(), expired);
        },
        10000));
    m_control->close();
    m_control.reset();
    m_service.reset();
    m_assets.reset();
}

QCoro::Task<> TestE2eControllerAccounts::start(Player &player)
{
    KeldTiming keldTiming;
    keldTiming.exchangeTimeout = 5s;
    keldTiming.backoffBase = 20ms;
    keldTiming.recoveryInterval = 300ms;
    QUrl origin = m_service->apiBase();
    origin.setPath(QStringLiteral("/"));
    player.api =
        api::VornApi::create(origin, api::transport::makeClient(), QStringLiteral("linux"),
                             std::make_shared<api::SecureCredentials>(player.store), keldTiming);
    ControllerTiming timing;
    timing.tick = 100ms;
    timing.matchmakingPoll = 100ms;
    player.controller = GameController::create(
        player.api, player.preferences, i18n::Strings::fromJson(QStringLiteral("en"), "{}", "{}"),
        m_assets->path(), timing);
    m_apis.push_back(player.api);
    m_controllers.push_back(player.controller);
    co_await player.controller->initialize();
}

QCoro::Task<> TestE2eControllerAccounts::signUp(Player &player)
{
    co_await start(player);
    const Json connected = co_await player.api->connect(true);
    player.account = text(connected.value("account_id", Json()));
    co_await player.controller->reconnect();
}

QCoro::Task<Json> TestE2eControllerAccounts::control(QString path, Json body)
{
    co_return co_await vorn_test::control(m_control, m_service->controlUrl(path), std::move(body));
}

QCoro::Task<int> TestE2eControllerAccounts::requestCount(QString key)
{
    co_return co_await vorn_test::requestCount(
        m_control, m_service->controlUrl(QStringLiteral("counters")), std::move(key));
}

QCoro::Task<> TestE2eControllerAccounts::doAnalyticsOffline()
{
    Player player;
    co_await signUp(player);
    CO_VERIFY(player.controller->ready());
    CO_VERIFY(!player.controller->analytics());

    // The service cannot take the consent: it is shown as given and kept as pending.
    co_await control(QStringLiteral("faults"), obj("path", "analytics/enabled", "method", "POST",
                                                   "kind", "fail", "status", 503, "count", 100));
    co_await player.controller->setting(QStringLiteral("analytics"), true);
    CO_VERIFY(player.controller->analytics());
    CO_VERIFY(player.controller->analyticsPending());
    CO_VERIFY(player.controller->error().has_value());
    CO_VERIFY(co_await requestCount(QStringLiteral("POST analytics/enabled")) >= 1);

    // The game is closed and started again once the service is back: the consent reaches it.
    player.controller->dispose();
    co_await control(QStringLiteral("faults/clear"), Json::object());
    co_await start(player);
    CO_VERIFY(player.controller->ready());
    CO_VERIFY(!player.controller->error());
    CO_VERIFY(player.controller->analytics());
    CO_VERIFY(!player.controller->analyticsPending());
    const int pushes = co_await requestCount(QStringLiteral("POST analytics/enabled"));

    // The service holds it now: a further start reads it from the account and sends nothing.
    player.controller->dispose();
    co_await start(player);
    CO_VERIFY(player.controller->analytics());
    CO_VERIFY(!player.controller->analyticsPending());
    CO_COMPARE(co_await requestCount(QStringLiteral("POST analytics/enabled")), pushes);
}

QCoro::Task<> TestE2eControllerAccounts::doReclaim()
{
    Player player;
    co_await signUp(player);
    const auto controller = player.controller;
    co_await controller->quickBot();
    CO_VERIFY(!controller->error());
    const Json matchId = controller->presentation().snapshot->value("match_id", Json());
    CO_VERIFY(matchId.is_string());

    // Another connection takes the duel's channel: the controller waits for the player.
    co_await control(QStringLiteral("close-stream"), obj("error", "connection_replaced"));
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
    co_await control(QStringLiteral("options"), obj("pair_mode", "basic"));
    Player owner;
    co_await signUp(owner);
    const Json issued = co_await KeldPairing::issuePair(owner.api->keld());
    const QString code = text(issued.value("code", Json()));
    CO_VERIFY(!code.isEmpty());

    Player player;
    co_await signUp(player);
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
