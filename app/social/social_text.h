#pragma once

#include "app/core/i18n.h"
#include "app/kit/widgets.h"

#include <QString>

#include <array>
#include <cstddef>
#include <memory>

class GameController;

// The texts of the social and account pages (the friend invitation, the ratings and the account
// panel; the settings and queue pages use them too). A "social." key is looked up like every
// other text first; only when the language files lack it does the game's own English row stand
// in, so these pages never show a raw key for a text the game knows.
namespace account_panel {

// The built-in English rows, 64 of them in a fixed order.
struct SocialRow
{
    const char *key;
    const char *text;
};
inline constexpr std::size_t socialFallbackSize = 64;
const std::array<SocialRow, socialFallbackSize> &socialFallback();
// The English row of key, empty when the table has none.
QString socialFallbackText(const QString &key);

// The text of key in the chosen language, else English, else the table's row, else the key
// itself; each "{name}" of params is replaced by its value, in the order given. The language
// files' text has its placeholders replaced already.
QString socialText(const i18n::Strings &strings, const QString &key,
                   const i18n::Params &params = {});
QString socialText(const GameController &controller, const QString &key,
                   const i18n::Params &params = {});

// The message for an app error code: the "social.error." text of the codes that have a row
// (a translation of it wins over the row), else the text of "error." + code, else the text of
// "offline" for "OFFLINE" and of "service_error" for any other code.
QString socialError(const i18n::Strings &strings, const QString &code);
QString socialError(const GameController &controller, const QString &code);

// socialText over the controller's current language, for the kit's gated controls and texts.
// Holds the controller weakly: once it is gone, keys read as themselves.
ui::TextLookup socialLookup(const std::shared_ptr<GameController> &controller);

} // namespace account_panel
