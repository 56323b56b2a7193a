/*
 * Turns a locale code into a pair of lookup tables and finds texts in them. Strings::load reads
 * the English and the chosen file as bytes and hands them to fromJson, which parses each into a
 * hash and freezes both behind a shared pointer, so copies of a Strings share one set of tables. A
 * tag from outside goes through resolveLocale first, since load builds the file path from the code
 * as given.
 */
#include "app/core/i18n.h"

#include "app/core/assets.h"
#include "service-client/errors.h"
#include "service-client/json.h"

#include <array>
#include <utility>

namespace i18n {

namespace {

using keld_client::Json;

// One table as key -> text. Null members are left out, so they fall through to the next table.
QHash<QString, QString> tableFrom(const QString &name, const QByteArray &utf8)
{
    Json document;
    try {
        document = keld_client::parseJson(utf8);
    } catch (const keld_client::FormatError &error) {
        // Parse errors are turned into AssetError, so a caller handles bad JSON and a wrong
        // top-level type alike.
        throw assets::AssetError(
            QStringLiteral("text table %1 is not JSON: %2").arg(name, error.message));
    }
    if (!document.is_object())
        throw assets::AssetError(QStringLiteral("text table %1 is not a JSON object").arg(name));
    QHash<QString, QString> table;
    table.reserve(static_cast<qsizetype>(document.size()));
    for (const auto &[key, value] : document.items()) {
        const QString textKey = QString::fromStdString(key);
        if (value.is_null())
            continue;
        // A 5 becomes "5" and true becomes "true"; a nested object or array is kept as its JSON
        // text.
        if (value.is_string())
            table.insert(textKey, QString::fromStdString(value.get<std::string>()));
        else
            table.insert(textKey, QString::fromStdString(value.dump()));
    }
    return table;
}

QString tablePath(const QString &locale)
{
    return QStringLiteral("i18n/") + locale + QStringLiteral(".json");
}

} // namespace

Strings Strings::load(const QString &locale, const QString &assetRoot)
{
    const QByteArray english = assets::read(assetRoot, tablePath(QStringLiteral("en")));
    const QByteArray localized = assets::read(assetRoot, tablePath(locale));
    return fromJson(locale, english, localized);
}

Strings Strings::fromJson(const QString &locale, const QByteArray &englishJson,
                          const QByteArray &localizedJson)
{
    Tables tables;
    tables.locale = locale;
    tables.base = tableFrom(tablePath(QStringLiteral("en")), englishJson);
    tables.localized = tableFrom(tablePath(locale), localizedJson);
    return Strings(std::make_shared<const Tables>(std::move(tables)));
}

QString Strings::text(const QString &key, const Params &params) const
{
    QString result;
    if (const auto found = m_tables->localized.constFind(key); found != m_tables->localized.cend())
        result = *found;
    else if (const auto english = m_tables->base.constFind(key); english != m_tables->base.cend())
        result = *english;
    else
        result = key;
    // A placeholder that no parameter names stays in the text as written. The key itself goes
    // through this loop too when neither table has it.
    for (const auto &[name, value] : params)
        result.replace(QLatin1Char('{') + name + QLatin1Char('}'), value.toString());
    return result;
}

QString resolveLocale(const QString &tag)
{
    static const std::array<std::pair<const char *, const char *>, 17> regions{{
        {"en-US", "en"},
        {"en-GB", "en"},
        {"en-AU", "en"},
        {"ru-RU", "ru"},
        {"ru-BY", "ru"},
        {"ru-KZ", "ru"},
        {"zh-Hant", "zh-TW"},
        {"zh-Hant-TW", "zh-TW"},
        {"zh-Hans", "zh"},
        {"zh-Hans-CN", "zh"},
        {"zh-CN", "zh"},
        {"zh-TW", "zh-TW"},
        {"pt-BR", "pt"},
        {"pt-PT", "pt"},
        {"nb-NO", "nb"},
        {"ar-SA", "ar"},
        {"th-TH", "th"},
    }};
    static const std::array<const char *, 29> languages{
        "en", "ar", "ca", "hr", "cs", "da", "nl", "fi", "fr", "de", "hu",    "id", "it", "ja", "ko",
        "ms", "nb", "pl", "pt", "ro", "ru", "zh", "sk", "es", "sv", "zh-TW", "tr", "vi", "th"};

    QString taken;
    bool found = false;
    for (const auto &[region, value] : regions) {
        if (tag == QLatin1String(region)) {
            taken = QLatin1String(value);
            found = true;
            break;
        }
    }
    if (!found) {
        for (const char *language : languages) {
            if (tag == QLatin1String(language)) {
                taken = tag;
                found = true;
                break;
            }
        }
    }
    // An unlisted tag is cut at its first hyphen: "ru-UA" gives "ru", "de-AT" gives "de"; a tag
    // without a hyphen stays whole.
    if (!found)
        taken = tag.section(QLatin1Char('-'), 0, 0);
    // The last word on every path: "zh-CN" was mapped to "zh" above and still ends as "en".
    // Another language needs its code here as well as its table file.
    if (taken == QLatin1String("en") || taken == QLatin1String("ru"))
        return taken;
    return QStringLiteral("en");
}

} // namespace i18n
