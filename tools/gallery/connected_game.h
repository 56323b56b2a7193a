#pragma once

// A game controller signed in to a keld-service of its own on 127.0.0.1 with an in-memory
// database, for the gallery's pages and the home screen's benchmark: screens show the chosen deck
// and its champion only once connected. Without the service the controller stays unconnected and
// the screens show the game before it connects. Header-only, so a benchmark can use it without
// the gallery's program.

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "tests/support/keld_service_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <functional>
#include <memory>

namespace gallery {

// Runs the event loop until done() holds or limit (ms) passes; for tools, not the game.
inline bool waitFor(const std::function<bool()> &done, int limit = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ConnectedGame final
{
public:
    ConnectedGame() = default;
    ConnectedGame(const ConnectedGame &) = delete;
    ConnectedGame &operator=(const ConnectedGame &) = delete;
    ~ConnectedGame() { stop(); }

    // keld-service: $KELD_SERVICE when it names a program, else the one beside this program or in
    // ../bin beside its folder; empty when there is none.
    static QString serviceBinary()
    {
        const QString configured = qEnvironmentVariable("KELD_SERVICE");
        if (!configured.isEmpty() && QFileInfo(configured).isExecutable())
            return configured;
        const QString dir = QCoreApplication::applicationDirPath();
        for (const QString &candidate : {dir + QStringLiteral("/keld-service"),
                                         dir + QStringLiteral("/../bin/keld-service")}) {
            if (QFileInfo(candidate).isExecutable())
                return candidate;
        }
        return {};
    }

    // Starts the service (when there is one) and makes the controller in English with memory
    // preferences and secure store, signed in when the service runs. Returns whether the
    // service started; connected() tells whether the controller got through.
    bool start()
    {
        const QUrl origin = startService();
        facade = api::VornApi::create(origin.isEmpty() ? QUrl(QStringLiteral("http://127.0.0.1:1/"))
                                                       : origin,
                                      api::transport::makeClient(), QStringLiteral("linux"),
                                      std::make_shared<api::SecureCredentials>(
                                          std::make_shared<platform::MemorySecureStore>()));
        const QString root = assets::root();
        controller = GameController::create(facade, std::make_shared<platform::MemoryPreferences>(),
                                            i18n::Strings::load(QStringLiteral("en"), root), root);
        if (origin.isEmpty())
            return false;
        auto connect = [](std::shared_ptr<GameController> game,
                          std::shared_ptr<api::VornApi> service) -> QCoro::Task<> {
            co_await game->initialize();
            co_await service->connect(true);
            co_await game->reconnect();
        };
        auto connected = connect(controller, facade);
        waitFor([&] { return connected.isReady(); });
        return true;
    }

    bool connected() const { return controller && controller->ready(); }

    // Takes the controller down (it closes its requests), then the service.
    void stop()
    {
        if (controller) {
            controller->dispose();
            facade->close();
            const std::weak_ptr<GameController> gone = controller;
            controller.reset();
            facade.reset();
            waitFor([&] { return gone.expired(); }, 5000);
        }
        m_service.stop();
    }

    std::shared_ptr<api::VornApi> facade;
    std::shared_ptr<GameController> controller;

private:
    // The service's origin, or an empty address when it could not start.
    QUrl startService()
    {
        vorn_test::KeldServiceProcess::Options options;
        options.program = serviceBinary();
        options.testControl = false;
        if (!m_service.startWith(options))
            return {};
        return QUrl(m_service.origin() + QLatin1Char('/'));
    }

    vorn_test::KeldServiceProcess m_service;
};

} // namespace gallery
