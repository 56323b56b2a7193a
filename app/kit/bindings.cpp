/*
 * Builds the callbacks through which the kit's widgets read the game controller. Each locks its
 * weak pointer anew per call, so it returns the controller's present values; once the controller
 * is gone it yields an empty text, an empty list or "not busy".
 */
#include "app/kit/bindings.h"

#include "app/core/controller.h"
#include "app/kit/display.h"

namespace ui {

TextLookup lookupOf(const std::shared_ptr<GameController> &controller)
{
    const std::weak_ptr<GameController> weak = controller;
    return [weak](const QString &key, const i18n::Params &params) {
        const auto game = weak.lock();
        return game ? game->t(key, params) : QString();
    };
}

CardContext cardContextOf(const std::shared_ptr<GameController> &controller)
{
    const std::weak_ptr<GameController> weak = controller;
    CardContext context;
    context.lookup = lookupOf(controller);
    context.characterName = [weak](const QString &characterId) {
        const auto game = weak.lock();
        return game ? game->characterName(characterId) : QString();
    };
    context.decks = [weak] {
        const auto game = weak.lock();
        return game ? deckCharacters(game->catalog()) : QList<DeckCharacter>{};
    };
    return context;
}

Gate busyGateOf(const std::shared_ptr<GameController> &controller)
{
    const std::weak_ptr<GameController> weak = controller;
    return busyGate([weak] {
        const auto game = weak.lock();
        return game && game->busy();
    });
}

void followReducedMotion(const std::shared_ptr<GameController> &controller,
                         DisplaySettings &settings)
{
    // The signal reports later changes only, so the present value is copied first; controller must
    // not be null here.
    settings.setAppReducedMotion(controller->reducedMotion());
    const std::weak_ptr<GameController> weak = controller;
    // With settings as the context object the connection ends when either side is destroyed, so
    // the captured reference stays valid.
    QObject::connect(controller.get(), &GameController::updated, &settings, [weak, &settings] {
        if (const auto game = weak.lock()) {
            settings.setAppReducedMotion(game->reducedMotion());
        }
    });
}

} // namespace ui
