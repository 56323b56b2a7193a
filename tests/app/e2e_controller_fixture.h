#pragma once

#include "app/core/api.h"
#include "app/core/controller.h"

#include "platform/memory_secure_store.h"
#include "service-client/client.h"
#include "service-client/transport.h"
#include "tests/app/read_only_preferences.h"
#include "tests/support/keld_control.h"
#include "tests/support/keld_service_process.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// The game controller against a keld-service of its own, for the end-to-end controller tests:
// players, their facades and controllers started over the players' stores, and the service's
// test-control routes.
namespace vorn_test {

// One installation of the game: its secure store and preferences outlive a restart, its facade
// and controller do not. The preferences write like memory until made read-only.
struct E2ePlayer
{
    std::shared_ptr<platform::MemorySecureStore> store =
        std::make_shared<platform::MemorySecureStore>();
    std::shared_ptr<ReadOnlyPreferences> preferences = std::make_shared<ReadOnlyPreferences>();
    std::shared_ptr<api::VornApi> api;
    std::shared_ptr<GameController> controller;
    QString account;
    std::chrono::milliseconds exchangeTimeout = std::chrono::seconds(5);
};

class E2eControllerFixture
{
public:
    // Starts the service, its control channel and an asset folder whose narratives are empty; a
    // part that cannot start fails the test (called from init()).
    void setUp()
    {
        m_service = std::make_unique<KeldServiceProcess>();
        QVERIFY2(m_service->start(), m_service->standardError().constData());
        m_control = std::make_shared<keld_client::KeldHttpTransport>(
            std::make_unique<keld_client::NetworkHttpClient>());
        m_assets = std::make_unique<QTemporaryDir>();
        for (const char *name : {"narrative.json", "narrative.ru.json"}) {
            const QByteArray content = R"({"characters": {}, "lines": {}})";
            QFile file(m_assets->filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
    }

    // Disposes every controller and closes every facade, waits until they and their service
    // clients are gone, then stops the service (called from cleanup()).
    void tearDown()
    {
        std::vector<std::weak_ptr<GameController>> controllers;
        std::vector<std::weak_ptr<api::VornApi>> apis;
        for (const auto &controller : m_controllers) {
            controller->dispose();
            controllers.push_back(controller);
        }
        for (const auto &api : m_apis) {
            api->close();
            apis.push_back(api);
        }
        m_controllers.clear();
        m_apis.clear();
        // Cancelled steps end from queued calls; let them finish before the next test (or, after
        // the last one, before the program ends with their frames still suspended). The service
        // clients' own steps (the operations catch-up after an action) may still be ending once
        // their facade is gone.
        const auto clients = std::exchange(m_clients, {});
        const bool ended = QTest::qWaitFor(
            [&] {
                const auto expired = [](const auto &weak) { return weak.expired(); };
                return std::all_of(controllers.begin(), controllers.end(), expired)
                       && std::all_of(apis.begin(), apis.end(), expired)
                       && std::all_of(clients.begin(), clients.end(), expired);
            },
            10000);
        if (m_control)
            m_control->close();
        m_control.reset();
        m_service.reset();
        m_assets.reset();
        QVERIFY2(ended, "a controller, facade or service client outlived its test");
    }

    // A new facade and controller over the player's stores (assets from assetRoot, else the
    // empty narratives), initialised.
    QCoro::Task<> start(E2ePlayer &player, QString assetRoot = {})
    {
        using namespace std::chrono_literals;
        keld_client::KeldTiming keldTiming;
        keldTiming.exchangeTimeout = player.exchangeTimeout;
        keldTiming.backoffBase = 20ms;
        keldTiming.recoveryInterval = 300ms;
        QUrl origin = m_service->apiBase();
        origin.setPath(QStringLiteral("/"));
        player.api = api::VornApi::create(
            origin, api::transport::makeClient(), QStringLiteral("linux"),
            std::make_shared<api::SecureCredentials>(player.store), keldTiming);
        ControllerTiming timing;
        timing.tick = 100ms;
        timing.matchmakingPoll = 100ms;
        player.controller =
            GameController::create(player.api, player.preferences,
                                   i18n::Strings::fromJson(QStringLiteral("en"), "{}", "{}"),
                                   assetRoot.isNull() ? m_assets->path() : assetRoot, timing);
        m_apis.push_back(player.api);
        m_clients.push_back(player.api->keld());
        m_controllers.push_back(player.controller);
        co_await player.controller->initialize();
    }

    // A new guest on the service, signed in through the facade as onboarding does; the
    // controller's own connect and restore then finds the account.
    QCoro::Task<> signUp(E2ePlayer &player)
    {
        co_await start(player);
        const keld_client::Json connected = co_await player.api->connect(true);
        const keld_client::Json account = connected.value("account_id", keld_client::Json());
        player.account =
            account.is_string() ? QString::fromStdString(account.get<std::string>()) : QString();
        co_await player.controller->reconnect();
    }

    // Calls a test-control route and returns its "data".
    QCoro::Task<keld_client::Json> control(QString path, keld_client::Json body)
    {
        co_return co_await vorn_test::control(m_control, m_service->controlUrl(path),
                                              std::move(body));
    }

    // How many requests "METHOD path" the service has answered.
    QCoro::Task<int> requestCount(QString key)
    {
        co_return co_await vorn_test::requestCount(
            m_control, m_service->controlUrl(QStringLiteral("counters")), std::move(key));
    }

private:
    std::unique_ptr<KeldServiceProcess> m_service;
    std::shared_ptr<keld_client::KeldHttpTransport> m_control;
    std::unique_ptr<QTemporaryDir> m_assets;
    std::vector<std::shared_ptr<api::VornApi>> m_apis;
    std::vector<std::shared_ptr<GameController>> m_controllers;
    std::vector<std::weak_ptr<keld_client::KeldClient>> m_clients;
};

} // namespace vorn_test
