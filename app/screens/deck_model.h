#pragma once

#include "app/kit/widgets.h"
#include "service-client/json.h"

#include <QString>

#include <functional>
#include <memory>

class GameController;

namespace screens {

using Json = keld_client::Json;

// What the deck page and the support pages' champion panel read about the decks and do with
// them. deckModelOf binds it to the game controller; the gallery and tests give their own.
struct DeckModel
{
    // The catalogue's decks (objects with an "id"; the schools are read from it), in any order.
    std::function<Json()> decks;
    // The chosen deck's id.
    std::function<QString()> deckId;
    // A deck's champion: its character id (empty when it has none) and display name.
    std::function<QString(const QString &deckId)> characterId;
    std::function<QString(const QString &deckId)> championName;
    ui::TextLookup lookup;
    // The language of the texts ("en", "ru").
    std::function<QString()> language;
    std::function<bool()> reducedMotion;
    // Takes a deck at once (stored and announced).
    std::function<void(const QString &deckId)> chooseDeck;
    // The confirm button: reports the deck confirmed, then goes home.
    std::function<void(const QString &deckId)> confirm;
    std::function<void()> goHome;
};

// The model of the game controller's decks; it holds the controller weakly.
DeckModel deckModelOf(const std::shared_ptr<GameController> &controller);

} // namespace screens
