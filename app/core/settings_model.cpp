/*
 * Keeps the player's settings in memory and in the preferences store. load fills m_values once
 * from the store, and the setters for those values change memory first and then store the same
 * value. The remaining keys have no copy here: their getters ask the store on each call. Changes
 * to the store pass through write, which logs a standard exception instead of letting it reach the
 * caller.
 */
#include "app/core/settings_model.h"

#include "app/core/detached.h"
#include "platform/preferences.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The account is part of the key, so accounts on one device keep separate tickets: account "a1"
// uses "keld.quick:a1".
QString quickKey(const QString &account)
{
    return QStringLiteral("keld.quick:") + account;
}

QString pendingKey(const QString &account)
{
    return QStringLiteral("analytics_pending:") + account;
}

// These names are where values lie between runs. Renaming one makes whatever was stored under the
// old name read as absent.
const QString reportedKey = QStringLiteral("result_reported");
const QString storySeenKey = QStringLiteral("story_seen");
const QString rulesSeenKey = QStringLiteral("story_rules_seen");
const QString tutorialKey = QStringLiteral("tutorial_complete");
const QString lastStoryResultKey = QStringLiteral("last_story_result");
const QString controlsKey = QStringLiteral("controls");
const QString deadzoneKey = QStringLiteral("deadzone");
const QString transferPendingKey = QStringLiteral("keld.transfer.pending");

QString sceneReadKey(const QString &sceneId)
{
    return QStringLiteral("art_scene_read.") + sceneId;
}

} // namespace

SettingsModel::SettingsModel(std::shared_ptr<platform::Preferences> store)
    : m_store(std::move(store))
{}

void SettingsModel::load()
{
    const auto &store = *m_store;
    // The fallback applies only when the store yields no boolean, so a stored false survives a
    // default of true.
    const auto flag = [&store](const char *key, bool fallback) {
        return store.boolean(QLatin1String(key)).value_or(fallback);
    };
    const auto fraction = [&store](const char *key, double fallback) {
        const auto value = store.number(QLatin1String(key));
        // The finite check must come before the clamp, because clamp returns a NaN unchanged. A
        // stored 1.7 reads as 1.0 and -0.2 as 0.0.
        return value && std::isfinite(*value) ? std::clamp(*value, 0.0, 1.0) : fallback;
    };
    // The text is taken as stored, without a check that such a deck exists; only an absent value
    // gives the default.
    m_values.deckId = store.string(QStringLiteral("deck")).value_or(defaultDeckId);
    m_values.music = flag("music", true);
    m_values.musicVolume = fraction("music_volume", 0.3);
    m_values.sound = flag("sound", true);
    m_values.haptics = flag("haptics", true);
    m_values.reducedMotion = flag("reduced_motion", false);
    m_values.rumble = flag("rumble", true);
    m_values.rumbleStrength = fraction("rumble_strength", 0.5);
    m_values.analytics = flag("analytics", true);
}

// Runs change at once, before returning, which is why callers may capture their arguments by
// reference. what only labels the log line. Exceptions not derived from std::exception still pass
// through.
void SettingsModel::write(const char *what,
                          const std::function<void(platform::Preferences &)> &change)
{
    try {
        change(*m_store);
    } catch (const std::exception &error) {
        // The value stays in memory for this run.
        qCWarning(lcApp).noquote() << "preference" << what << "not written:" << error.what();
    }
}

// Changes memory only. A new boolean setting needs a branch here and a line in load, under the
// same key, or it will not survive a restart.
bool SettingsModel::assignFlag(const QString &name, bool value)
{
    bool *field = nullptr;
    if (name == QLatin1String("music")) {
        field = &m_values.music;
    } else if (name == QLatin1String("sound")) {
        field = &m_values.sound;
    } else if (name == QLatin1String("haptics")) {
        field = &m_values.haptics;
    } else if (name == QLatin1String("rumble")) {
        field = &m_values.rumble;
    } else if (name == QLatin1String("reduced_motion")) {
        field = &m_values.reducedMotion;
    } else if (name == QLatin1String("analytics")) {
        field = &m_values.analytics;
    }
    if (!field) {
        return false;
    }
    *field = value;
    return true;
}

// Stores under any name without checking it and leaves m_values alone. setTutorialComplete relies
// on this, as its key is not one of the names assignFlag knows.
void SettingsModel::storeFlag(const QString &name, bool value)
{
    write("flag", [&](platform::Preferences &store) { store.setBoolean(name, value); });
}

bool SettingsModel::setFlag(const QString &name, bool value)
{
    // Assigning first also checks the name, so an unknown one never reaches the store.
    if (!assignFlag(name, value)) {
        return false;
    }
    storeFlag(name, value);
    return true;
}

// field must refer to the member of m_values that load fills from the same key, or the setting
// would change places after a restart.
bool SettingsModel::setFraction(double &field, const QString &key, double value)
{
    if (!std::isfinite(value)) {
        return false;
    }
    // Clamped before it is stored, so memory and store agree: 1.4 is held and written as 1.0.
    field = std::clamp(value, 0.0, 1.0);
    const double stored = field;
    write("fraction", [&](platform::Preferences &store) { store.setNumber(key, stored); });
    return true;
}

bool SettingsModel::setMusicVolume(double value)
{
    return setFraction(m_values.musicVolume, QStringLiteral("music_volume"), value);
}

bool SettingsModel::setRumbleStrength(double value)
{
    return setFraction(m_values.rumbleStrength, QStringLiteral("rumble_strength"), value);
}

void SettingsModel::setDeck(const QString &deckId)
{
    // Memory changes before the write, so the chosen deck holds for this run even when storing it
    // fails.
    m_values.deckId = deckId;
    write("deck",
          [&](platform::Preferences &store) { store.setString(QStringLiteral("deck"), deckId); });
}

bool SettingsModel::adoptDeck(const QString &deckId)
{
    // The store is asked rather than m_values, whose deckId holds the default even when nobody has
    // chosen a deck.
    if (m_store->contains(QStringLiteral("deck"))) {
        return false;
    }
    setDeck(deckId);
    return true;
}

void SettingsModel::setLocale(const QString &tag)
{
    // Goes to the store alone; SettingValues has no locale, so values() does not show the change.
    write("locale",
          [&](platform::Preferences &store) { store.setString(QStringLiteral("locale"), tag); });
}

void SettingsModel::setTutorialComplete()
{
    storeFlag(tutorialKey, true);
}

std::optional<QString> SettingsModel::quickTicket(const QString &account) const
{
    return m_store->string(quickKey(account));
}

void SettingsModel::setQuickTicket(const QString &account, const QString &ticket)
{
    write("quick ticket",
          [&](platform::Preferences &store) { store.setString(quickKey(account), ticket); });
}

void SettingsModel::clearQuickTicket(const QString &account)
{
    write("quick ticket", [&](platform::Preferences &store) { store.remove(quickKey(account)); });
}

std::optional<bool> SettingsModel::analyticsPending(const QString &account) const
{
    // Three answers matter here: no value means nothing is waiting, while true and false are both
    // choices still to be confirmed. Falling back to false would turn "nothing waiting" into a
    // refusal.
    return m_store->boolean(pendingKey(account));
}

void SettingsModel::setAnalyticsPending(const QString &account, bool value)
{
    write("analytics choice",
          [&](platform::Preferences &store) { store.setBoolean(pendingKey(account), value); });
}

void SettingsModel::clearAnalyticsPending(const QString &account)
{
    // The key is removed rather than set to false, since a stored false would read as a waiting
    // choice.
    write("analytics choice",
          [&](platform::Preferences &store) { store.remove(pendingKey(account)); });
}

std::optional<QString> SettingsModel::reportedResult() const
{
    return m_store->string(reportedKey);
}

void SettingsModel::setReportedResult(const QString &matchId)
{
    write("reported result",
          [&](platform::Preferences &store) { store.setString(reportedKey, matchId); });
}

bool SettingsModel::storySeen() const
{
    // Tests only that the key exists, so even a stored false counts as seen, unlike rulesSeen and
    // sceneRead, which need a stored true.
    return m_store->contains(storySeenKey);
}

void SettingsModel::setStorySeen()
{
    write("story seen", [](platform::Preferences &store) { store.setBoolean(storySeenKey, true); });
}

bool SettingsModel::rulesSeen() const
{
    return m_store->boolean(rulesSeenKey).value_or(false);
}

void SettingsModel::setRulesSeen()
{
    write("rules seen", [](platform::Preferences &store) { store.setBoolean(rulesSeenKey, true); });
}

bool SettingsModel::sceneRead(const QString &sceneId) const
{
    // Each scene has its own key, such as "art_scene_read.intro" for the id "intro", and an id
    // never recorded reads as unread.
    return m_store->boolean(sceneReadKey(sceneId)).value_or(false);
}

void SettingsModel::setSceneRead(const QString &sceneId)
{
    write("scene read",
          [&](platform::Preferences &store) { store.setBoolean(sceneReadKey(sceneId), true); });
}

bool SettingsModel::tutorialComplete() const
{
    return m_store->contains(tutorialKey);
}

std::optional<QString> SettingsModel::lastStoryResult() const
{
    return m_store->string(lastStoryResultKey);
}

void SettingsModel::setLastStoryResult(const QString &matchId)
{
    write("last story result",
          [&](platform::Preferences &store) { store.setString(lastStoryResultKey, matchId); });
}

std::optional<QString> SettingsModel::controls() const
{
    return m_store->string(controlsKey);
}

void SettingsModel::setControls(const QString &text)
{
    // The text is stored as given and not parsed, so malformed bindings would come back unchanged
    // from controls().
    write("controls", [&](platform::Preferences &store) { store.setString(controlsKey, text); });
}

std::optional<double> SettingsModel::deadzone() const
{
    return m_store->number(deadzoneKey);
}

void SettingsModel::setDeadzone(double value)
{
    // Written without the finite check and the clamp that setFraction applies, so the range is not
    // enforced here.
    write("deadzone", [&](platform::Preferences &store) { store.setNumber(deadzoneKey, value); });
}

bool SettingsModel::transferPending() const
{
    return m_store->boolean(transferPendingKey).value_or(false);
}

void SettingsModel::setTransferPending(bool pending)
{
    // Storing and removing share one guarded write, so a failed removal is logged just like a
    // failed store. Removing the key makes "not pending" and "never asked" read the same.
    write("transfer pending", [pending](platform::Preferences &store) {
        if (pending) {
            store.setBoolean(transferPendingKey, true);
        } else {
            store.remove(transferPendingKey);
        }
    });
}
