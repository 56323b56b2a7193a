#pragma once

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"

#include <QTest>

#include <memory>

// A game controller for screen and kit tests that read it without a service: its facade points at
// a port where nothing listens, with the shipped texts and pictures.
namespace vorn_test {

inline std::shared_ptr<GameController>
offlineController(std::shared_ptr<platform::Preferences> preferences =
                      std::make_shared<platform::MemoryPreferences>(),
                  const QString &language = QStringLiteral("en"))
{
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    return GameController::create(std::move(facade), std::move(preferences),
                                  i18n::Strings::load(language, assets::root()), assets::root());
}

// Disposes the controller and lets go of it; true once nothing else holds it either (it closes
// its requests on queued calls), within five seconds.
[[nodiscard]] inline bool releaseController(std::shared_ptr<GameController> &controller)
{
    if (!controller)
        return true;
    controller->dispose();
    const std::weak_ptr<GameController> gone = controller;
    controller.reset();
    return QTest::qWaitFor([&] { return gone.expired(); }, 5000);
}

} // namespace vorn_test
