#pragma once

#include "service-client/json.h"

#include <QString>

#include <optional>

class GameController;

// The champion of a deck as the catalogue names it; the home, duel, deck, support, chapter and
// result pages show it.
namespace screens {

using Json = keld_client::Json;

// A copy of the first entry of the catalogue's "deck_characters" (in list order) whose "deck_id"
// is deckId; none when no entry names it or the list is missing. Changing the copy leaves the
// catalogue as it is.
std::optional<Json> champion(const GameController &controller, const QString &deckId);

// The display name of deckId's champion: the narrative's name of the entry's "character_id" in
// the current language, else the entry's "name"; empty when the deck has no champion.
QString championName(const GameController &controller, const QString &deckId);

} // namespace screens
