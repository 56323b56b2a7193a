/*
 * Fills a DeckModel with callbacks that share one weak pointer to the game controller, so a page
 * can keep the model without keeping the controller alive. The callbacks built here lock that
 * pointer for the length of one call. Once the controller is gone, reads give an empty or false
 * value and actions do nothing. Actions also stop when the controller is disposed, which the reads
 * don't check.
 */
#include "app/screens/deck_model.h"

#include "app/core/controller.h"
#include "app/core/json_fields.h"
#include "app/kit/bindings.h"
#include "app/screens/champion.h"

namespace screens {

DeckModel deckModelOf(const std::shared_ptr<GameController> &controller)
{
    const std::weak_ptr<GameController> weak = controller;
    DeckModel model;
    model.decks = [weak] {
        const auto game = weak.lock();
        return game ? game->decks() : Json::array();
    };
    model.deckId = [weak] {
        const auto game = weak.lock();
        return game ? game->deckId() : QString();
    };
    model.characterId = [weak](const QString &deckId) {
        const auto game = weak.lock();
        if (!game)
            return QString();
        // A deck with no champion entry and an entry with no usable character_id both end as an
        // empty string, so callers have one case to handle.
        const std::optional<Json> entry = champion(*game, deckId);
        return entry ? fields::textOrNumber(*entry, "character_id").value_or(QString()) : QString();
    };
    model.championName = [weak](const QString &deckId) {
        const auto game = weak.lock();
        return game ? championName(*game, deckId) : QString();
    };
    model.lookup = ui::lookupOf(controller);
    model.language = [weak] {
        const auto game = weak.lock();
        return game ? game->strings().locale() : QString();
    };
    model.reducedMotion = [weak] {
        const auto game = weak.lock();
        return game && game->reducedMotion();
    };
    model.chooseDeck = [weak](const QString &deckId) {
        if (const auto game = weak.lock(); game && !game->disposed())
            game->chooseDeck(deckId);
    };
    // The deck id goes only into the report here. Nothing is stored, so the choice itself must
    // already have been made through chooseDeck.
    model.confirm = [weak](const QString &deckId) {
        const auto game = weak.lock();
        if (!game || game->disposed())
            return;
        Json properties = Json::object();
        properties["deck_id"] = deckId.toStdString();
        // Not awaited: the page leaves at once, and a failed report is dropped.
        game->telemetry(QStringLiteral("deck_selected"), std::move(properties));
        game->go(QStringLiteral("home"));
    };
    model.goHome = [weak] {
        if (const auto game = weak.lock(); game && !game->disposed())
            game->go(QStringLiteral("home"));
    };
    return model;
}

} // namespace screens
