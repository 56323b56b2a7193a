#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Preferences;
}

// The deck every new player starts with.
inline const QString defaultDeckId = QStringLiteral("fire-earth");

// The player's settings as the controller shows them.
struct SettingValues
{
    QString deckId = defaultDeckId;
    bool music = true;
    bool sound = true;
    bool haptics = true;
    bool rumble = true;
    bool reducedMotion = false;
    bool analytics = true;
    double rumbleStrength = 0.5;
    double musicVolume = 0.3;
};

// The settings part of the game controller: the setting values and every key it keeps in the
// preferences store. All writes go through one guarded write: a failed write (a read-only
// settings file) is logged and the value stays in memory for this run, so no flow fails for it.
// Reads go to the store. Runs on the UI thread; it does not notify (the controller does).
class SettingsModel final
{
public:
    explicit SettingsModel(std::shared_ptr<platform::Preferences> store);

    // Reads the settings; missing or unreadable values fall back to the defaults, fractions are
    // clamped to 0..1 and a value that is not finite reads as the default.
    void load();
    const SettingValues &values() const noexcept { return m_values; }
    platform::Preferences &store() const { return *m_store; }

    // Sets and stores one of the boolean settings by its key ("music", "sound", "haptics",
    // "rumble", "reduced_motion", "analytics"); false for any other name (nothing changes).
    bool setFlag(const QString &name, bool value);
    // The value of a boolean setting as it is held, without storing it.
    bool assignFlag(const QString &name, bool value);
    void storeFlag(const QString &name, bool value);
    // Sets a 0..1 setting; a value that is not finite changes nothing (false).
    bool setMusicVolume(double value);
    bool setRumbleStrength(double value);
    void setDeck(const QString &deckId);
    void setLocale(const QString &tag);
    // Takes the deck from the catalogue when the player never chose one; false when one is held.
    bool adoptDeck(const QString &deckId);
    void setTutorialComplete();

    // The quick-match ticket kept for an account between runs.
    std::optional<QString> quickTicket(const QString &account) const;
    void setQuickTicket(const QString &account, const QString &ticket);
    void clearQuickTicket(const QString &account);

    // The analytics choice of an account the service has not confirmed yet.
    std::optional<bool> analyticsPending(const QString &account) const;
    void setAnalyticsPending(const QString &account, bool value);
    void clearAnalyticsPending(const QString &account);

    // The match whose result was reported last, so a result is reported once across restarts.
    std::optional<QString> reportedResult() const;
    void setReportedResult(const QString &matchId);

    // What the story has shown the player, kept between runs. Each setter records true (the
    // scene read for one scene id) through the guarded write.
    // - story seen ("story_seen", a boolean): the prologue played; any stored value counts;
    // - rules seen ("story_rules_seen", a boolean): the story's lessons were read to the end;
    // - scene read ("art_scene_read.<scene id>", a boolean): a scene was read to its last line;
    // - tutorial complete ("tutorial_complete", a boolean): any stored value counts.
    bool storySeen() const;
    void setStorySeen();
    bool rulesSeen() const;
    void setRulesSeen();
    bool sceneRead(const QString &sceneId) const;
    void setSceneRead(const QString &sceneId);
    bool tutorialComplete() const;
    // The saved story match whose victory or defeat scene was narrated last
    // ("last_story_result", a text), so a result is narrated once.
    std::optional<QString> lastStoryResult() const;
    void setLastStoryResult(const QString &matchId);

    // The input bindings ("controls", the bindings' JSON text) and the stick dead zone
    // ("deadzone", a double, read as it is stored: the input hub decides what it accepts).
    std::optional<QString> controls() const;
    void setControls(const QString &text);
    std::optional<double> deadzone() const;
    void setDeadzone(double value);

    // A device-transfer request of this device waits for the owner's approval
    // ("keld.transfer.pending", a boolean, absent when false), so the request outlives a restart.
    bool transferPending() const;
    void setTransferPending(bool pending);

private:
    void write(const char *what, const std::function<void(platform::Preferences &)> &change);
    bool setFraction(double &field, const QString &key, double value);

    std::shared_ptr<platform::Preferences> m_store;
    SettingValues m_values;
};
