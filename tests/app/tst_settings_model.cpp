/*
 * Runs SettingsModel over a store whose writes can be switched off, and over a memory store that
 * keeps them. The tests compare the model's values with the raw keys and types in the store,
 * because a later model has to find them there again. The values() struct is read after load(),
 * while getters such as storySeen, controls and deadzone are also used without it.
 */
#include "app/core/settings_model.h"

#include "platform/memory_preferences.h"
#include "tests/app/read_only_preferences.h"

#include <QTest>

#include <cmath>
#include <limits>

// The settings part of the controller: every write is guarded, so a store that cannot write
// keeps the values in memory and never fails its caller.
class TestSettingsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readOnlyStoreKeepsValuesInMemory();
    void flagsAndFractionsFollowTheirRules();
    void storyFlagsKeepTheirStoredKeysAndTypes();
    void inputKeysAreGuardedTextAndNumber();
};

void TestSettingsModel::readOnlyStoreKeepsValuesInMemory()
{
    auto store = std::make_shared<ReadOnlyPreferences>();
    SettingsModel settings(store);
    settings.load();
    // Switched on after load(), so the count of refusals below belongs to the setters.
    store->readOnly = true;
    const QString account = QStringLiteral("0123abcd");

    // True means that the name or number was acceptable, not that it was saved: these three calls
    // succeed although the store refuses them.
    QVERIFY(settings.setFlag(QStringLiteral("music"), false));
    QVERIFY(settings.setMusicVolume(0.7));
    QVERIFY(settings.setRumbleStrength(0.2));
    settings.setDeck(QStringLiteral("water-dark"));
    settings.setLocale(QStringLiteral("ru"));
    settings.setTutorialComplete();
    settings.setQuickTicket(account, QStringLiteral("ticket"));
    settings.setAnalyticsPending(account, true);
    settings.setReportedResult(QStringLiteral("m1"));
    settings.setStorySeen();
    settings.setRulesSeen();
    settings.setSceneRead(QStringLiteral("witness-1.intro"));
    settings.setLastStoryResult(QStringLiteral("m1"));
    // Each of the thirteen setter calls above tried exactly one write.
    QCOMPARE(store->refused, 13);

    QVERIFY(!settings.values().music);
    QCOMPARE(settings.values().musicVolume, 0.7);
    QCOMPARE(settings.values().rumbleStrength, 0.2);
    QCOMPARE(settings.values().deckId, QStringLiteral("water-dark"));
    QCOMPARE(settings.quickTicket(account), QStringLiteral("ticket"));
    QCOMPARE(settings.analyticsPending(account), true);
    QCOMPARE(settings.reportedResult(), QStringLiteral("m1"));
    QVERIFY(settings.storySeen() && settings.rulesSeen() && settings.tutorialComplete());
    QVERIFY(settings.sceneRead(QStringLiteral("witness-1.intro")));
    QCOMPARE(settings.lastStoryResult(), QStringLiteral("m1"));

    // Clearing is a write as well, so two more refusals make 15. The copy in memory must go all
    // the same, or a cleared ticket would still be handed out.
    settings.clearQuickTicket(account);
    settings.clearAnalyticsPending(account);
    QCOMPARE(store->refused, 15);
    QCOMPARE(settings.quickTicket(account), std::nullopt);
    QCOMPARE(settings.analyticsPending(account), std::nullopt);
}

void TestSettingsModel::flagsAndFractionsFollowTheirRules()
{
    auto store = std::make_shared<platform::MemoryPreferences>();
    SettingsModel settings(store);
    settings.load();
    QCOMPARE(settings.values().deckId, defaultDeckId);

    // An unknown flag name is turned down before it reaches the store, so a mistyped name leaves
    // no stray key.
    QVERIFY(!settings.setFlag(QStringLiteral("volume"), false));
    QVERIFY(!store->contains(QStringLiteral("volume")));
    // The flag names are also the stored keys, so renaming one would lose the player's saved
    // choice.
    for (const char *name :
         {"music", "sound", "haptics", "rumble", "reduced_motion", "analytics"}) {
        QVERIFY(settings.setFlag(QLatin1String(name), false));
        QCOMPARE(store->boolean(QLatin1String(name)), false);
    }
    const SettingValues &values = settings.values();
    QVERIFY(!values.music && !values.sound && !values.haptics && !values.rumble
            && !values.reducedMotion && !values.analytics);
    // Six flags give six keys: load() wrote no defaults and the refused name left nothing.
    QCOMPARE(store->keys().size(), 6);

    // NaN has no place in a range and is refused, while a number outside the range is clamped: 4
    // becomes 1.0, both in memory and in the store.
    QVERIFY(!settings.setMusicVolume(std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(settings.setMusicVolume(4));
    QCOMPARE(settings.values().musicVolume, 1.0);
    QCOMPARE(store->number(QStringLiteral("music_volume")), 1.0);

    // A deck held already is kept; the catalogue's pick is taken only for a new player.
    QVERIFY(settings.adoptDeck(QStringLiteral("air-mind")));
    // The default deck that load() supplied did not count as held, so air-mind could replace it;
    // now a deck is held and the second pick changes nothing.
    QVERIFY(!settings.adoptDeck(QStringLiteral("fire-mind")));
    QCOMPARE(settings.values().deckId, QStringLiteral("air-mind"));

    // A second model over the same store shows that the values were saved and not just remembered.
    SettingsModel reloaded(store);
    reloaded.load();
    QCOMPARE(reloaded.values().musicVolume, 1.0);
    QCOMPARE(reloaded.values().deckId, QStringLiteral("air-mind"));
}

void TestSettingsModel::storyFlagsKeepTheirStoredKeysAndTypes()
{
    auto store = std::make_shared<platform::MemoryPreferences>();
    SettingsModel settings(store);
    settings.load();
    QVERIFY(!settings.storySeen() && !settings.rulesSeen() && !settings.tutorialComplete());
    QVERIFY(!settings.sceneRead(QStringLiteral("solo")));
    QCOMPARE(settings.lastStoryResult(), std::nullopt);

    settings.setStorySeen();
    settings.setRulesSeen();
    settings.setSceneRead(QStringLiteral("solo"));
    settings.setLastStoryResult(QStringLiteral("m7"));
    settings.setTutorialComplete();
    // The keys are spelled out because progress saved under them would look unset if one were
    // renamed. A scene's key is art_scene_read. followed by its id, so each scene is remembered
    // separately.
    QCOMPARE(store->boolean(QStringLiteral("story_seen")), true);
    QCOMPARE(store->boolean(QStringLiteral("story_rules_seen")), true);
    QCOMPARE(store->boolean(QStringLiteral("art_scene_read.solo")), true);
    QCOMPARE(store->string(QStringLiteral("last_story_result")), QStringLiteral("m7"));
    QCOMPARE(store->boolean(QStringLiteral("tutorial_complete")), true);
    QCOMPARE(store->keys().size(), 5);
    QVERIFY(settings.sceneRead(QStringLiteral("solo")));
    QVERIFY(!settings.sceneRead(QStringLiteral("other")));

    // Seen and complete count any stored value; the rules and a scene need a true boolean.
    auto older = std::make_shared<platform::MemoryPreferences>();
    older->setString(QStringLiteral("story_seen"), QStringLiteral("yes"));
    older->setBoolean(QStringLiteral("tutorial_complete"), false);
    older->setString(QStringLiteral("story_rules_seen"), QStringLiteral("yes"));
    older->setBoolean(QStringLiteral("art_scene_read.solo"), false);
    // Built without load(), so these answers must not depend on it.
    SettingsModel read(older);
    QVERIFY(read.storySeen() && read.tutorialComplete());
    QVERIFY(!read.rulesSeen() && !read.sceneRead(QStringLiteral("solo")));
}

void TestSettingsModel::inputKeysAreGuardedTextAndNumber()
{
    auto store = std::make_shared<ReadOnlyPreferences>();
    SettingsModel settings(store);
    // With nothing stored the getters give nullopt, so the caller can tell a player who never set
    // them from one who did.
    QCOMPARE(settings.controls(), std::nullopt);
    QCOMPARE(settings.deadzone(), std::nullopt);
    settings.setControls(QStringLiteral("{\"keyboard\":{}}"));
    settings.setDeadzone(0.35);
    QCOMPARE(store->string(QStringLiteral("controls")), QStringLiteral("{\"keyboard\":{}}"));
    QCOMPARE(store->number(QStringLiteral("deadzone")), 0.35);
    // A value outside the slider's range is kept as it is.
    store->setNumber(QStringLiteral("deadzone"), 0.9);
    // The number was changed behind the model, so the getter must take it from the store and not
    // repeat the 0.35 set earlier.
    QCOMPARE(settings.deadzone(), 0.9);
    store->readOnly = true;
    settings.setControls(QStringLiteral("{}"));
    settings.setDeadzone(0.2);
    // The two earlier writes went through and are not counted; the two refused ones return to the
    // caller as usual.
    QCOMPARE(store->refused, 2);
}

QTEST_GUILESS_MAIN(TestSettingsModel)
#include "tst_settings_model.moc"
