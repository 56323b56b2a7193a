#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

namespace i18n {

// Placeholder values, applied in the order given: a value may itself hold a later parameter's
// placeholder, which is then replaced too. A QVariant so callers can pass numbers as they are.
using Params = QList<QPair<QString, QVariant>>;

// The text tables of one language: the English table and the chosen language's table ("en" has
// the English table twice). Immutable once loaded and cheap to copy; a language change builds a
// new one. Every text is found by key in the chosen language, then in English, then it is the
// key itself, so a missing translation never leaves a blank.
class Strings final
{
public:
    // Reads "i18n/en.json" and "i18n/<locale>.json" under the asset root. Each must be a UTF-8
    // JSON object of key to text (a number or boolean counts as its text, null as absent). The
    // code is not checked: callers pass a result of resolveLocale. Throws assets::AssetError for
    // a missing or unreadable table, text that is not JSON, or JSON that is not an object.
    static Strings load(const QString &locale, const QString &assetRoot);
    // Tables given directly, as JSON object text; throws as load does.
    static Strings fromJson(const QString &locale, const QByteArray &englishJson,
                            const QByteArray &localizedJson);

    QString locale() const { return m_tables->locale; }
    // The text of key with each placeholder "{name}" of params replaced, in the order of params.
    QString text(const QString &key, const Params &params = {}) const;
    // Whether the English table has a text for key (for checks of the tables).
    bool hasEnglish(const QString &key) const { return m_tables->base.contains(key); }
    bool hasLocalized(const QString &key) const { return m_tables->localized.contains(key); }
    QList<QString> englishKeys() const { return m_tables->base.keys(); }

private:
    struct Tables
    {
        QString locale;
        QHash<QString, QString> base;
        QHash<QString, QString> localized;
    };

    explicit Strings(std::shared_ptr<const Tables> tables)
        : m_tables(std::move(tables))
    {}

    std::shared_ptr<const Tables> m_tables;
};

// Reduces a language tag from the platform or the user to a shipped language, "en" or "ru".
// Matching is exact and case-sensitive: "ru-UA" is Russian, "ru_RU" and "RU" are English.
QString resolveLocale(const QString &tag);

} // namespace i18n
