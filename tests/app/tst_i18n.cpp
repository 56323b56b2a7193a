/*
 * Checks how translated texts are chosen, looked up, filled in and loaded. Most tests come in
 * pairs: a _data slot fills a table of rows, and the slot of the same name runs once per row,
 * fetching its columns by name. Lookup and placeholder tests build their tables in memory through
 * a helper, while the loading tests write files into a temporary root, so they don't depend on the
 * real assets. The last test loads the real tables and compares the two languages key by key,
 * which makes it fail when a text is added in English alone.
 */
#include "app/core/assets.h"
#include "app/core/i18n.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using i18n::Params;
using i18n::Strings;

namespace {

// Builds a table pair without touching the disk. English comes first and the localized table
// second; swapping them would turn the fallback round. The locale is a separate argument, so it
// has to match the second table by hand.
Strings tables(const QByteArray &english, const QByteArray &localized, const char *locale = "ru")
{
    return Strings::fromJson(QString::fromLatin1(locale), english, localized);
}

// Returns void because QVERIFY leaves the enclosing function with a plain return when its check
// fails.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening a file for writing does not create its parent, so the i18n directory under a fresh
    // temporary root has to be made first. The file is flushed and closed when it goes out of
    // scope, before the caller loads it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestI18n : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is a language tag and the table it must select. Anything that does not lead to
    // Russian ends at English, so no tag is an error.
    void resolveLocaleReducesTagsToShippedLanguages_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("ru") << "ru"
                            << "ru";
        QTest::newRow("region en-GB") << "en-GB"
                                      << "en";
        QTest::newRow("region ru-KZ") << "ru-KZ"
                                      << "ru";
        // The part before the first hyphen decides: ru-UA gives ru, and so does ru-Cyrl-RU with
        // its two further parts.
        QTest::newRow("ru-UA first piece") << "ru-UA"
                                           << "ru";
        QTest::newRow("ru with script and region") << "ru-Cyrl-RU"
                                                   << "ru";
        QTest::newRow("pt-BR maps to unshipped pt") << "pt-BR"
                                                    << "en";
        QTest::newRow("zh-Hant maps to unshipped zh-TW") << "zh-Hant"
                                                         << "en";
        QTest::newRow("listed unshipped language") << "de"
                                                   << "en";
        // An underscore does not separate parts, so ru_RU stays one unknown tag and gives English.
        QTest::newRow("underscore ru_RU") << "ru_RU"
                                          << "en";
        // The language part is matched with its case: RU is not ru. The case of the region has no
        // effect, as the ru-ru row shows.
        QTest::newRow("upper case RU") << "RU"
                                       << "en";
        QTest::newRow("lower-case region ru-ru") << "ru-ru"
                                                 << "ru";
        QTest::newRow("empty") << ""
                               << "en";
        // The part before the hyphen is empty here, and the search does not go on to the second
        // part.
        QTest::newRow("leading hyphen") << "-ru"
                                        << "en";
    }
    void resolveLocaleReducesTagsToShippedLanguages()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        QCOMPARE(i18n::resolveLocale(tag), expected);
    }

    // The order is the localized value, then the English one, then the key itself. Every key here
    // is looked up in the same two tables, with Russian as the locale.
    void lookupFallsBackToEnglishThenTheKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("translated") << "both"
                                    << "оба";
        QTest::newRow("english only") << "english_only"
                                      << "English";
        // A JSON null counts as absent, not as an empty text, so the lookup moves on to English.
        // With null in both tables it ends at the key.
        QTest::newRow("null translation") << "null_here"
                                          << "from English";
        QTest::newRow("null in both") << "null_both"
                                      << "null_both";
        QTest::newRow("missing everywhere") << "nowhere.key"
                                            << "nowhere.key";
        // Numbers and booleans are turned into text instead of being skipped: the Russian 5 wins
        // over the English 1.
        QTest::newRow("integer") << "integer"
                                 << "5";
        QTest::newRow("float") << "float"
                               << "1.5";
        QTest::newRow("boolean") << "boolean"
                                 << "true";
        // An empty string is a present value. Treating it like null would show the English "x".
        QTest::newRow("empty translation wins") << "empty"
                                                << "";
    }
    void lookupFallsBackToEnglishThenTheKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const Strings strings = tables(
            R"({"both":"both","english_only":"English","null_here":"from English","null_both":null,
                "integer":1,"float":2.0,"boolean":false,"empty":"x"})",
            R"({"both":"оба","null_here":null,"null_both":null,"integer":5,"float":1.5,
                "boolean":true,"empty":""})");
        QCOMPARE(strings.text(key), expected);
        QCOMPARE(strings.locale(), QStringLiteral("ru"));
    }

    // Parameters are applied one after another to the whole text, so their order in the list is
    // part of the result.
    void placeholdersAreReplacedInParameterOrder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number") << "seconds" << Params{{"n", 5}} << "5 s";
        QTest::newRow("every occurrence") << "twice" << Params{{"n", "x"}} << "x and x";
        // A parameter without a placeholder is ignored, and a placeholder without a parameter
        // stays visible as {n}.
        QTest::newRow("unused parameter") << "seconds" << Params{{"m", 1}} << "{n} s";
        QTest::newRow("no parameters") << "seconds" << Params{} << "{n} s";
        // "{a}/{b}" becomes "{b}/{b}" after a, and b then replaces both places, giving "x/x".
        QTest::newRow("later parameter expands an earlier value")
            << "pair" << Params{{"a", "{b}"}, {"b", "x"}} << "x/x";
        // With b first the text is "{a}/x"; a then puts in "{b}", which no later parameter
        // touches.
        QTest::newRow("earlier parameter does not expand a later value")
            << "pair" << Params{{"b", "x"}, {"a", "{b}"}} << "{b}/x";
        // The key is the fallback text, and replacement runs after the fallback, so it works on
        // the key too.
        QTest::newRow("missing key keeps its placeholders replaced")
            << "gone {n}" << Params{{"n", 3}} << "gone 3";
        // The value must be inserted literally. A replacement based on regular expressions could
        // read \1 as a group reference and lose it.
        QTest::newRow("braces are literal, not patterns")
            << "twice" << Params{{"n", "$1 \\1"}} << "$1 \\1 and $1 \\1";
    }
    void placeholdersAreReplacedInParameterOrder()
    {
        QFETCH(QString, key);
        QFETCH(Params, params);
        QFETCH(QString, expected);
        // The localized table is empty, so all these texts come from the English one.
        const Strings strings =
            tables(R"({"seconds":"{n} s","twice":"{n} and {n}","pair":"{a}/{b}"})", "{}", "en");
        QCOMPARE(strings.text(key, params), expected);
    }

    void brokenTablesFailToLoad_data()
    {
        QTest::addColumn<QByteArray>("russian");
        QTest::addColumn<QString>("message");
        // A null byte array stands for no file at all; the test below skips writing it. An empty
        // but non-null array would create an empty file instead.
        QTest::newRow("missing") << QByteArray() << "cannot be read";
        QTest::newRow("not JSON") << QByteArray("{\"a\": ") << "is not JSON";
        // The byte 0xff cannot occur in UTF-8, so the parser rejects text that is otherwise
        // well-formed JSON.
        QTest::newRow("not UTF-8") << QByteArray("{\"a\": \"\xff\"}") << "is not JSON";
        // This row and the next are valid JSON, which separates the check for an object at the top
        // from the parse error.
        QTest::newRow("a list") << QByteArray("[\"a\"]") << "is not a JSON object";
        QTest::newRow("a string") << QByteArray("\"a\"") << "is not a JSON object";
    }
    void brokenTablesFailToLoad()
    {
        QFETCH(QByteArray, russian);
        QFETCH(QString, message);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The English table is valid in each row, so a failure can be blamed on the Russian one.
        writeFile(root.filePath("i18n/en.json"), R"({"a":"A"})");
        if (!russian.isNull())
            writeFile(root.filePath("i18n/ru.json"), russian);
        try {
            Strings::load("ru", root.path());
            QFAIL("a broken table loaded");
        } catch (const assets::AssetError &error) {
            // The error has to give both the reason and the file name, so that a broken table can
            // be found from the message alone.
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
            QVERIFY2(QString::fromUtf8(error.what()).contains("ru.json"), error.what());
        }
        // The same root still loads as English: a broken or absent Russian table must not matter
        // to a locale that does not use it.
        QVERIFY(Strings::load("en", root.path()).text("a") == "A");
    }

    // English is the fallback for Russian, so loading requires it even when the Russian table is
    // there and valid.
    void missingEnglishTableFailsEvenForRussian()
    {
        QTemporaryDir root;
        writeFile(root.filePath("i18n/ru.json"), R"({"a":"А"})");
        QVERIFY_THROWS_EXCEPTION(assets::AssetError, Strings::load("ru", root.path()));
    }

    // The shipped tables: both parse, Russian translates every English key, and every key the
    // error banner can reach has a text.
    void shippedTablesCoverEachOther()
    {
        const Strings english = Strings::load("en", assets::root());
        const Strings russian = Strings::load("ru", assets::root());
        QCOMPARE(english.locale(), QStringLiteral("en"));
        const QList<QString> keys = english.englishKeys();
        // With no keys the loop below would pass without checking anything.
        QVERIFY(!keys.isEmpty());
        for (const QString &key : keys) {
            // Presence is asked for directly, because text() would hide a missing translation
            // behind the English fallback.
            QVERIFY2(russian.hasLocalized(key), qPrintable("no Russian text for " + key));
            QVERIFY2(!russian.text(key).isEmpty(), qPrintable("empty Russian text for " + key));
            // A Russian text equal to the English one is taken as untranslated. The key "seconds"
            // is exempt here and has its exact Russian result checked at the end.
            QVERIFY2(russian.text(key) != english.text(key) || key == "seconds",
                     qPrintable("untranslated Russian text for " + key));
        }
        // Checking these keys in English is enough for both languages, since the loop above has
        // already required a Russian text for each English key.
        const char *bannerKeys[] = {"offline",
                                    "service_error",
                                    "interrupted",
                                    "update_required",
                                    "retry",
                                    "error.UNAUTHORIZED",
                                    "error.STORAGE_UNAVAILABLE",
                                    "error.MATCH_ACTIVE",
                                    "error.STALE_ROUND",
                                    "error.CODE_INVALID",
                                    "error.LOBBY_UNAVAILABLE",
                                    "error.LAST_DEVICE",
                                    "error.COMMIT_PENDING",
                                    "error.RATE_LIMITED",
                                    "error.CAPACITY",
                                    "error.ALREADY_SELECTED",
                                    "error.CANCELLED",
                                    "error.INVALID_OPERATION",
                                    "error.PENDING_COMMAND",
                                    "error.MATCH_NOT_STARTED",
                                    "error.CONNECTION_REPLACED",
                                    "error.INVALID_RESPONSE",
                                    "error.CONNECT_REQUIRED",
                                    "error.ALREADY_ACTIVE"};
        for (const char *key : bannerKeys)
            QVERIFY2(english.hasEnglish(key), key);
        QCOMPARE(russian.text("seconds", {{"n", 5}}), QStringLiteral("5 с"));
    }
};

// Runs the tests with a core application, without a display. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"
