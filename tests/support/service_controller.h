#pragma once

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "tests/support/keld_service_process.h"

#include <chrono>
#include <memory>

// A game controller in English over the shipped texts and pictures, for a keld-service the test
// started, with short waits (back-off and the controller's tick) so tests do not idle.
namespace vorn_test {

inline std::shared_ptr<GameController>
serviceController(const KeldServiceProcess &service,
                  std::shared_ptr<platform::Preferences> preferences =
                      std::make_shared<platform::MemoryPreferences>())
{
    using namespace std::chrono_literals;
    QUrl origin = service.apiBase();
    origin.setPath(QStringLiteral("/"));
    keld_client::KeldTiming timing;
    timing.backoffBase = 20ms;
    auto facade = api::VornApi::create(
        origin, api::transport::makeClient(), QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()),
        timing);
    ControllerTiming controllerTiming;
    controllerTiming.tick = 100ms;
    return GameController::create(std::move(facade), std::move(preferences),
                                  i18n::Strings::load(QStringLiteral("en"), assets::root()),
                                  assets::root(), controllerTiming);
}

// True once the choice made in the round `round` (the snapshot's "round" when it was made) is
// answered: the card is held, the round's reveal is shown, the match is over or another round
// began.
inline bool choiceAnswered(const GameController &controller, const keld_client::Json &round)
{
    const Presentation &presentation = controller.presentation();
    return controller.selected() || presentation.lastRound || controller.finished()
           || presentation.snapshot->value("round", keld_client::Json()) != round;
}

} // namespace vorn_test
