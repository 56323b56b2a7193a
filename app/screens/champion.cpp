/*
 * Finds a deck's entry by scanning the catalogue's JSON from the start and derives the champion's
 * name from that entry; missing or wrongly typed catalogue data ends in no entry and so in an
 * empty name.
 */
#include "app/screens/champion.h"

#include "app/core/controller.h"
#include "app/core/json_fields.h"

namespace screens {

std::optional<Json> champion(const GameController &controller, const QString &deckId)
{
    const Json &catalog = controller.catalog();
    if (!catalog.is_object())
        return std::nullopt;
    const auto list = catalog.find("deck_characters");
    if (list == catalog.end() || !list->is_array())
        return std::nullopt;
    // Converted to UTF-8 once, before the loop, so each comparison is between plain std::string
    // values.
    const std::string wanted = deckId.toStdString();
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        const auto deck = entry.find("deck_id");
        // The type test must come before get_ref, which throws when the value is not a string.
        if (deck != entry.end() && deck->is_string()
            && deck->get_ref<const std::string &>() == wanted)
            return entry; // a deep copy
    }
    return std::nullopt;
}

QString championName(const GameController &controller, const QString &deckId)
{
    const std::optional<Json> entry = champion(controller, deckId);
    if (!entry)
        return QString();
    const QString characterId = fields::textOrNumber(*entry, "character_id").value_or(QString());
    if (!characterId.isEmpty()) {
        if (QString name = controller.characterName(characterId); !name.isEmpty())
            return name;
    }
    return fields::text(*entry, "name").value_or(QString());
}

} // namespace screens
