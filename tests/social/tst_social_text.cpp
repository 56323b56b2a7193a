/*
 * Checks which text the social pages show for a key or an error code, and that the built-in
 * fallback table and the shipped language files agree. The first two tests feed small English and
 * Russian documents through tables() and compare the chosen text row by row. The other two read
 * the real table and the real files, with placeholders() comparing the {name} parts of the texts.
 * A social key added to the table therefore needs an entry in both language files as well.
 */
#include "app/core/assets.h"
#include "app/core/i18n.h"
#include "app/social/social_text.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using i18n::Strings;

namespace {

// Russian is the chosen language, so the second document is asked first and the English one fills
// its gaps.
Strings tables(const QByteArray &english, const QByteArray &russian)
{
    return Strings::fromJson(QStringLiteral("ru"), english, russian);
}

// A file that cannot be opened or parsed gives an empty object, so callers must check for that
// before looking up keys.
QJsonObject shipped(const QString &language)
{
    QFile file(assets::root() + QStringLiteral("/i18n/") + language + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A set, so a translation may reorder or repeat placeholders. Only lowercase letters and
// underscores count as a name: {time} is found, {Time} is not.
QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\{[a-z_]+\\}"));
    QSet<QString> found;
    for (auto match = pattern.globalMatch(text); match.hasNext();)
        found.insert(match.next().captured());
    return found;
}

// The keys the social pages look up besides the table's rows.
const QStringList extraKeys{
    QStringLiteral("social.invite_options"),   QStringLiteral("social.copy_code_failed"),
    QStringLiteral("social.invitation_ready"), QStringLiteral("social.copy_game_code"),
    QStringLiteral("social.selected_deck"),
};

} // namespace

class TestSocialText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The order of choice is the Russian file, the English file, the table's row, and last the key
    // itself.
    void socialTextPrefersTheLanguageFilesThenTheTable_data()
    {
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QByteArray>("russian");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("row with its placeholder")
            << QByteArray("{}") << QByteArray("{}") << "social.code_expires"
            << "Code expires: 12:30";
        QTest::newRow("no row, no text: the key")
            << QByteArray("{}") << QByteArray("{}") << "social.invite_options"
            << "social.invite_options";
        // Parameters are filled in whatever the source of the text: {time} in the translation
        // becomes 12:30 just as in the table's row.
        QTest::newRow("translation wins over the row")
            << QByteArray("{}") << QByteArray(R"({"social.code_expires":"До {time}"})")
            << "social.code_expires"
            << "До 12:30";
        QTest::newRow("English file wins over the row")
            << QByteArray(R"({"social.refresh":"Reload"})") << QByteArray("{}") << "social.refresh"
            << "Reload";
        QTest::newRow("plain key outside the table")
            << QByteArray(R"({"back":"Back"})") << QByteArray("{}") << "back"
            << "Back";
    }
    void socialTextPrefersTheLanguageFilesThenTheTable()
    {
        QFETCH(QByteArray, english);
        QFETCH(QByteArray, russian);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const Strings strings = tables(english, russian);
        // The time is passed for every key; texts without {time} come back unchanged.
        QCOMPARE(account_panel::socialText(strings, key, {{QStringLiteral("time"), "12:30"}}),
                 expected);
    }

    // A code with a row in the table uses its social text, translated if possible. Without a row
    // the general error.<code> text is next, and then one of the two texts in base: offline for
    // OFFLINE, service_error for the other code tried here.
    void socialErrorChoosesTheMessageOfACode_data()
    {
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QByteArray>("russian");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        const QByteArray base = R"({"offline":"Offline","service_error":"Unavailable"})";
        QTest::newRow("translated social row")
            << base
            << QByteArray(
                   R"({"social.error.CODE_INVALID":"Код устарел","error.CODE_INVALID":"Неверный код"})")
            << "CODE_INVALID"
            << "Код устарел";
        // The expected text is read from the table, so rewording that row does not break this
        // case.
        QTest::newRow("row beats the translated error key")
            << base << QByteArray(R"({"error.CODE_INVALID":"Неверный код"})") << "CODE_INVALID"
            << account_panel::socialFallbackText(QStringLiteral("social.error.CODE_INVALID"));
        // MATCH_ACTIVE has no row, so its social key is passed over even though the Russian file
        // translates it; "x" must not appear.
        QTest::newRow("social key without a row is never used")
            << base
            << QByteArray(R"({"social.error.MATCH_ACTIVE":"x","error.MATCH_ACTIVE":"Матч идёт"})")
            << "MATCH_ACTIVE"
            << "Матч идёт";
        QTest::newRow("OFFLINE without a text") << base << QByteArray("{}") << "OFFLINE"
                                                << "Offline";
        QTest::newRow("other code without a text") << base << QByteArray("{}") << "MATCH_ACTIVE"
                                                   << "Unavailable";
    }
    void socialErrorChoosesTheMessageOfACode()
    {
        QFETCH(QByteArray, english);
        QFETCH(QByteArray, russian);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(account_panel::socialError(tables(english, russian), code), expected);
    }

    void theTableHasItsSixtyFourRowsInOrder()
    {
        const auto &rows = account_panel::socialFallback();
        // Adding or removing a row means changing this number, and a new row at either end the
        // keys below.
        QCOMPARE(rows.size(), std::size_t(64));
        QCOMPARE(QLatin1String(rows.front().key), QLatin1String("social.refresh"));
        QCOMPARE(QLatin1String(rows.back().key), QLatin1String("social.error.STORAGE_UNAVAILABLE"));
        QSet<QString> keys;
        QSet<QString> withPlaceholders;
        for (const auto &row : rows) {
            const QString key = QString::fromLatin1(row.key);
            QVERIFY2(key.startsWith(QLatin1String("social.")), row.key);
            // Keys must be unique, as a lookup by key could reach only one of two equal rows.
            QVERIFY2(!keys.contains(key), row.key);
            keys.insert(key);
            QVERIFY2(!QString::fromUtf8(row.text).isEmpty(), row.key);
            if (!placeholders(QString::fromUtf8(row.text)).isEmpty())
                withPlaceholders.insert(key);
        }
        // The complete list of rows with placeholders; a new row that has one must be added here.
        QCOMPARE(withPlaceholders, (QSet<QString>{QStringLiteral("social.code_expires"),
                                                  QStringLiteral("social.last_seen"),
                                                  QStringLiteral("social.last_updated")}));
        QCOMPARE(account_panel::socialFallbackText(QStringLiteral("social.join_hint")),
                 account_panel::socialFallbackText(QStringLiteral("social.invalid_invite")));
        // These keys must stay out of the table. The first test relies on it, expecting
        // social.invite_options to come back as the bare key.
        for (const QString &key : extraKeys)
            QVERIFY2(!keys.contains(key), qPrintable(key));
    }

    // Plain lookups never reach the table, so both shipped languages carry every social key: the
    // English file in the table's own words, the Russian one in Russian with the same
    // placeholders.
    void shippedTablesCarryEverySocialKey()
    {
        const QJsonObject english = shipped(QStringLiteral("en"));
        const QJsonObject russian = shipped(QStringLiteral("ru"));
        QVERIFY(!english.isEmpty());
        QVERIFY(!russian.isEmpty());
        // The 5 extra keys and the table's 64 make 69 keys to look up in each file.
        QStringList keys = extraKeys;
        for (const auto &row : account_panel::socialFallback())
            keys.append(QString::fromLatin1(row.key));
        static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        for (const QString &key : std::as_const(keys)) {
            // A missing key, a value that is no string and an empty text all become an empty
            // string, so the checks below catch the three alike.
            const QString en = english.value(key).toString();
            const QString ru = russian.value(key).toString();
            QVERIFY2(!en.isEmpty(), qPrintable(key + " in en.json"));
            QVERIFY2(!ru.isEmpty(), qPrintable(key + " in ru.json"));
            // One Cyrillic letter is enough, so Latin names and abbreviations may stay in a
            // Russian text.
            QVERIFY2(ru.contains(cyrillic), qPrintable(key + " is not Russian in ru.json"));
            // A placeholder that was renamed or lost in translation would leave its value out of
            // the Russian text.
            QCOMPARE(placeholders(ru), placeholders(en));
            // Empty for the extra keys, which have no row; their English wording is not compared.
            const QString row = account_panel::socialFallbackText(key);
            if (!row.isEmpty())
                QCOMPARE(en, row);
        }
    }
};

// Only text is tested, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestSocialText)
#include "tst_social_text.moc"
