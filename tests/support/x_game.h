#pragma once

// The whole game in a real X window (the test command's virtual display) signed in to a
// keld-service of its own, for the tests that drive it through the X server as a player would.

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/theme.h"
#include "app/shell/app.h"
#include "app/shell/root.h"
#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "tests/support/keld_service_process.h"
#include "tests/support/required.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// Use in initTestCase(): the X display, xdotool and keld-service (a developer's run without them
// skips, CI fails), then the game's theme and fonts.
#define VORN_REQUIRE_X_GAME()                                                                      \
    do {                                                                                           \
        VORN_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"),                      \
                     "no X display (run under xvfb-run)");                                         \
        VORN_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),         \
                     "xdotool is not installed");                                                  \
        VORN_REQUIRE(!::vorn_test::KeldServiceProcess::binary().isEmpty(),                         \
                     "keld-service is not built ($KELD_SERVICE names no program)");                \
        ui::installGameTheme(*qApp);                                                               \
        ui::loadFonts(QDir(assets::root()).filePath(QStringLiteral("fonts")));                     \
    } while (false)

namespace vorn_test {

class XGame final
{
public:
    XGame() = default;
    XGame(const XGame &) = delete;
    XGame &operator=(const XGame &) = delete;
    ~XGame() { stop(); }

    // Starts the service (with serviceArguments), then the game in English with memory
    // preferences and secure store, its window 1280x720 at the screen's corner, and waits until
    // it is signed in. False when a step fails.
    bool start(const QStringList &serviceArguments = {})
    {
        service = std::make_unique<KeldServiceProcess>();
        if (!service->start(serviceArguments))
            return false;
        QUrl origin = service->apiBase();
        origin.setPath(QStringLiteral("/"));
        qputenv("VORN_OSTLE_ORIGIN", origin.toString().toUtf8());
        app::StartOptions options;
        options.openPreferences = [] { return std::make_shared<platform::MemoryPreferences>(); };
        options.secureStore = [] { return std::make_shared<platform::MemorySecureStore>(); };
        options.platformLocale = [] { return QStringLiteral("en"); };
        started = std::make_unique<app::Started>(app::startApp(std::move(options)));
        if (!started->root)
            return false;
        controller = started->root->controller();
        QWidget *window = started->window();
        window->resize(1280, 720);
        window->move(0, 0);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        window->activateWindow();
        return QTest::qWaitFor([this] { return controller->ready(); }, 20000);
    }

    // Takes the game down, then the service. False when its controller or service client
    // outlives it: requests still in flight hold the client until their replies arrive, so the
    // service keeps running until they have, and nothing is left pending when the test ends.
    bool stop()
    {
        bool gone = true;
        if (started && started->root) {
            const std::weak_ptr<GameController> held = controller;
            const std::weak_ptr<keld_client::KeldClient> client =
                controller ? controller->api().keld() : nullptr;
            controller.reset();
            started->root->dispose();
            started.reset();
            gone = QTest::qWaitFor([&] { return held.expired() && client.expired(); }, 10000);
        }
        started.reset();
        service.reset();
        return gone;
    }

    shell::VornOstle *root() const { return started ? started->root.get() : nullptr; }

    std::unique_ptr<KeldServiceProcess> service;
    std::unique_ptr<app::Started> started;
    std::shared_ptr<GameController> controller;
};

} // namespace vorn_test
