/*
 * Tests typed key-value preferences through their common interface, on a store in memory and on
 * one backed by a settings file. A shared table supplies a factory for each kind, and the
 * round-trip test opens its store through it. The remaining tests use the file store alone: values
 * surviving a reopening, loading only once, and the errors for a path that cannot be read or
 * written.
 */
#include "platform/memory_preferences.h"
#include "platform/settings_preferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using platform::MemoryPreferences;
using platform::Preferences;
using platform::PreferencesError;
using platform::SettingsPreferences;

// Lets the factory type be a table column. The macro specialises a Qt template, so it has to stay
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::function<std::unique_ptr<Preferences>()>)

namespace {

using Factory = std::function<std::unique_ptr<Preferences>()>;

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

private:
    // The folder and the files in it are deleted with the test object.
    QTemporaryDir m_dir;

    QString file(const QString &name) const { return m_dir.filePath(name); }

    // The same checks run on the fake and on the QSettings store, so logic tests written against
    // the fake hold for the program.
    void addStores()
    {
        // The column holds factories because table values must be copyable, which a unique_ptr is
        // not. Each test also opens its own store this way.
        QTest::addColumn<Factory>("open");
        QTest::newRow("memory") << Factory([] { return std::make_unique<MemoryPreferences>(); });
        // The counter gives each call a new file, typed-1.ini first, so a second test using this
        // table would not find values left by another.
        static int count = 0;
        const QString path = file(QStringLiteral("typed-%1.ini").arg(++count));
        // The path is captured by value because the factory runs after this function has returned.
        QTest::newRow("settings file")
            << Factory([path] { return std::make_unique<SettingsPreferences>(path); });
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void typedValuesReadBackAsWritten_data() { addStores(); }
    void typedValuesReadBackAsWritten()
    {
        QFETCH(Factory, open);
        const std::unique_ptr<Preferences> store = open();
        QVERIFY(!store->contains("deck"));
        QCOMPARE(store->string("deck"), std::nullopt);
        QCOMPARE(store->boolean("music"), std::nullopt);
        QCOMPARE(store->number("music_volume"), std::nullopt);

        store->setString("deck", "fire-earth");
        store->setString("empty", "");
        // Outer spaces, quotes, commas, brackets, equals and semicolon can carry meaning in an INI
        // file, so they show whether the store escapes its text.
        store->setString("odd text", " a, \"b\" = [c] ; @d ");
        store->setBoolean("music", false);
        store->setBoolean("analytics_pending:0123abcd", true);
        store->setNumber("music_volume", 0.3);
        store->setNumber("rumble_strength", 5);
        store->setNumber("infinite", std::numeric_limits<double>::infinity());
        // Stored as text on purpose: the boolean reader below must accept the string "true".
        store->setString("art_scene_read.ch1-intro", "true");
        // Differs from "deck" only by case; both must live side by side, and removing one must
        // leave the other.
        store->setString("Deck", "case kept apart");

        QCOMPARE(store->string("deck"), QStringLiteral("fire-earth"));
        QCOMPARE(store->string("empty"), QString(""));
        QVERIFY(store->contains("empty"));
        QCOMPARE(store->string("odd text"), QStringLiteral(" a, \"b\" = [c] ; @d "));
        QCOMPARE(store->boolean("music"), false);
        QCOMPARE(store->boolean("analytics_pending:0123abcd"), true);
        QCOMPARE(store->number("music_volume"), 0.3);
        QCOMPARE(store->number("rumble_strength"), 5.0);
        // A missing value becomes 0 and fails the check, so an empty optional is never
        // dereferenced.
        QVERIFY(std::isinf(store->number("infinite").value_or(0)));
        QCOMPARE(store->boolean("art_scene_read.ch1-intro"), true);
        QCOMPARE(store->string("Deck"), QStringLiteral("case kept apart"));
        QCOMPARE(store->string("deck"), QStringLiteral("fire-earth"));

        // A value of another form reads as none for the typed reads, so defaults apply.
        QCOMPARE(store->boolean("deck"), std::nullopt);
        QCOMPARE(store->number("deck"), std::nullopt);
        QCOMPARE(store->number("music"), std::nullopt);

        store->remove("deck");
        // Removing a key that was never stored must pass quietly.
        store->remove("never-stored");
        QVERIFY(!store->contains("deck"));
        QCOMPARE(store->string("Deck"), QStringLiteral("case kept apart"));
    }

    void settingsSurviveReopening()
    {
        const QString path = file("reopen.ini");
        {
            // The inner scope destroys this store before the next one opens, so what is read back
            // has to come from the file.
            SettingsPreferences store(path);
            store.setString("locale", "ru");
            store.setBoolean("reduced_motion", true);
            store.setNumber("music_volume", 0.1);
            store.setString("keld.quick:0123abcd", "ticket");
            // Written and then removed, to show that a removal reaches the file as well.
            store.setString("gone", "x");
            store.remove("gone");
        }
        SettingsPreferences store(path);
        QCOMPARE(store.string("locale"), QStringLiteral("ru"));
        QCOMPARE(store.boolean("reduced_motion"), true);
        QCOMPARE(store.number("music_volume"), 0.1);
        QCOMPARE(store.string("keld.quick:0123abcd"), QStringLiteral("ticket"));
        QVERIFY(!store.contains("gone"));
    }

    // The file is read once: a later change on disk is not seen by an open store.
    void settingsAreLoadedOnce()
    {
        const QString path = file("once.ini");
        SettingsPreferences store(path);
        store.setString("locale", "en");
        {
            // A second store on the same path writes "ru" while the first is still open; the first
            // must go on answering "en".
            SettingsPreferences other(path);
            other.setString("locale", "ru");
        }
        QCOMPARE(store.string("locale"), QStringLiteral("en"));
    }

    void unusableFileIsAnError()
    {
        // A folder where the file should be cannot be read as settings.
        const QString path = file("a-folder.ini");
        QVERIFY(QDir().mkpath(path));
        QVERIFY_THROWS_EXCEPTION(PreferencesError, SettingsPreferences store(path));
    }

    void writeThatCannotReachTheFileIsAnError()
    {
        const QString path = file("missing-folder/sub/prefs.ini");
        // A plain file takes the name of the parent folder, so no folder can be created beneath it
        // and the write has nowhere to go.
        QFile blocker(file("missing-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Opening a path that does not exist yet is no error; the exception comes from the first
        // write.
        SettingsPreferences store(path);
        // The setter throws after taking the value, so a caller that catches the error can go on
        // with the new setting.
        QVERIFY_THROWS_EXCEPTION(PreferencesError, store.setString("locale", "ru"));
        // The value is kept for this run.
        QCOMPARE(store.string("locale"), QStringLiteral("ru"));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
