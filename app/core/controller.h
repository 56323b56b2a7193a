#pragma once

#include "app/core/i18n.h"
#include "app/core/match_intake.h"
#include "app/core/presentation.h"
#include "app/core/settings_model.h"
#include "service-client/game.h"
#include "service-client/json.h"
#include "service-client/signal.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace api {
class VornApi;
}
namespace platform {
class Preferences;
}

// The screens the controller itself routes to; go() takes any screen key a page names.
enum class Screen { Home, Battle, Queue, Friend, Lobbies };
// The screen key of a screen, as screen() shows it.
QString screenKey(Screen screen);

// How long the controller's timers wait; tests shorten them.
struct ControllerTiming
{
    std::chrono::milliseconds tick{250};
    std::chrono::milliseconds matchmakingPoll{2000};
};

// The app's one observable state holder: screens read its fields and getters, look texts up with
// t(), and act only through its operations. Every user action runs through run(): one at a time,
// its failure ending as an error code of the facade for the banner, never as an exception to the
// screen. Work nobody awaits starts through detached::start.
//
// Owned through std::shared_ptr (create()); every running step holds a strong reference, and
// steps that wait re-check disposal, the identity generation and the account (a FlowGuard) before
// they change state. Everything runs on the UI thread. Listeners connect to updated().
//
// The body is split by concern over parts it owns: the match intake and reveal (MatchIntake,
// controller_match.cpp), the lobby and queue flows (controller_lobby.cpp), the settings and
// analytics (SettingsModel, controller_settings.cpp); life, routing and restore stay here.
class GameController final : public QObject, public std::enable_shared_from_this<GameController>
{
    Q_OBJECT

    struct Private
    {
    };

public:
    using Json = keld_client::Json;
    using Action = std::function<QCoro::Task<>()>;

    static std::shared_ptr<GameController>
    create(std::shared_ptr<api::VornApi> api, std::shared_ptr<platform::Preferences> preferences,
           i18n::Strings strings, QString assetRoot, ControllerTiming timing = {});
    GameController(Private, std::shared_ptr<api::VornApi> api,
                   std::shared_ptr<platform::Preferences> preferences, i18n::Strings strings,
                   QString assetRoot, ControllerTiming timing);
    ~GameController() override;

    // --- life --------------------------------------------------------------------------------
    // Loads the settings and the narrative (a missing or broken narrative file leaves it empty and
    // sets the error "SERVICE_UNAVAILABLE"), starts the ticker, then reconnects.
    QCoro::Task<> initialize();
    void dispose();
    bool disposed() const noexcept { return m_disposed; }

    QCoro::Task<> run(Action action);
    QCoro::Task<> reconnect();
    QCoro::Task<> retry();
    QCoro::Task<> resume(bool returnToBattle = true);
    void background();
    void startPoll();
    void stopPoll();
    // Runs an account switch of the linking session; the one operation that raises to its caller.
    QCoro::Task<> selectTransferAccount(Action action);
    void go(const QString &screen);
    // Notifies listeners unless disposed.
    void changed();
    QString t(const QString &key, const i18n::Params &params = {}) const;
    void setProfile(Json profile);
    // Set by the root window to the audio hub: how a scene asks for a voiced line and stops it.
    std::function<void(QString lineId)> onLine;
    std::function<void()> onStopLine;

    // --- match flows ---------------------------------------------------------------------------
    void accept(const Json &state, bool reconnect = false);
    QCoro::Task<> quickBot();
    QCoro::Task<> start(int chapter, bool tutorial = false);
    QCoro::Task<> createInvite();
    QCoro::Task<> joinInvite(QString code);
    QCoro::Task<> createPublicLobby();
    QCoro::Task<> joinPublicLobby(QString lobbyId);
    QCoro::Task<> quick();
    QCoro::Task<> leaveQueue();
    void select(int index);
    QCoro::Task<> choose();
    void finishReveal();
    QCoro::Task<> resultViewed();
    QCoro::Task<> saveCampaignDecision(int chapter, QString decisionId, QString optionId);
    QCoro::Task<> saveNickname(QString text);

    // --- settings ------------------------------------------------------------------------------
    QCoro::Task<> setting(QString name, bool value);
    void setMusicVolume(double value);
    void setRumbleStrength(double value);
    void chooseDeck(const QString &deckId);
    void locale(const QString &tag);
    void telemetry(const QString &name, Json properties = Json::object(),
                   std::optional<QString> session = {});
    QCoro::Task<> pushAnalytics(std::optional<QString> account = {},
                                std::optional<quint64> generation = {},
                                std::optional<bool> value = {});

    // --- getters -------------------------------------------------------------------------------
    api::VornApi &api() const { return *m_api; }
    const std::shared_ptr<api::VornApi> &apiPointer() const noexcept { return m_api; }
    const i18n::Strings &strings() const noexcept { return m_strings; }
    const Json &catalog() const noexcept { return m_catalog; }
    const Json &narrative() const noexcept { return m_narrative; }
    const Json &narrativeRu() const noexcept { return m_narrativeRu; }
    const Json &profile() const noexcept { return m_profile; }
    const Presentation &presentation() const noexcept { return m_match.presentation; }
    const QString &screen() const noexcept { return m_screen; }
    const QString &deckId() const noexcept { return m_settings.values().deckId; }
    const std::optional<QString> &error() const noexcept { return m_error; }
    const std::optional<QString> &lobbyCode() const noexcept { return m_lobbyCode; }
    const std::optional<QString> &inviteCode() const noexcept { return m_inviteCode; }
    void setInviteCode(std::optional<QString> code) { m_inviteCode = std::move(code); }
    const std::optional<QString> &lobbyId() const noexcept { return m_lobbyId; }
    const std::optional<QString> &replacedRoom() const noexcept { return m_replacedRoom; }
    bool ready() const noexcept { return m_ready; }
    bool busy() const noexcept { return m_busy; }
    bool waiting() const noexcept { return m_waiting; }
    bool tutorial() const noexcept { return m_tutorial; }
    bool stale() const noexcept { return m_stale; }
    bool analyticsPending() const noexcept { return m_analyticsPending; }
    bool unauthorized() const noexcept { return m_unauthorized; }
    bool music() const noexcept { return m_settings.values().music; }
    bool sound() const noexcept { return m_settings.values().sound; }
    bool haptics() const noexcept { return m_settings.values().haptics; }
    bool rumble() const noexcept { return m_settings.values().rumble; }
    bool reducedMotion() const noexcept { return m_settings.values().reducedMotion; }
    bool analytics() const noexcept { return m_settings.values().analytics; }
    double rumbleStrength() const noexcept { return m_settings.values().rumbleStrength; }
    double musicVolume() const noexcept { return m_settings.values().musicVolume; }
    // What the story has shown the player (SettingsModel keeps the keys; a write that fails is
    // logged and holds for this run, so no page stops on a read-only settings file).
    bool storySeen() const { return m_settings.storySeen(); }
    void setStorySeen() { m_settings.setStorySeen(); }
    bool rulesSeen() const { return m_settings.rulesSeen(); }
    void setRulesSeen() { m_settings.setRulesSeen(); }
    bool sceneRead(const QString &sceneId) const { return m_settings.sceneRead(sceneId); }
    void setSceneRead(const QString &sceneId) { m_settings.setSceneRead(sceneId); }
    bool tutorialComplete() const { return m_settings.tutorialComplete(); }
    std::optional<QString> lastStoryResult() const { return m_settings.lastStoryResult(); }
    void setLastStoryResult(const QString &matchId) { m_settings.setLastStoryResult(matchId); }
    // The input hub's stored bindings and dead zone, written through the same guarded write.
    std::optional<QString> storedControls() const { return m_settings.controls(); }
    void storeControls(const QString &text) { m_settings.setControls(text); }
    std::optional<double> storedDeadzone() const { return m_settings.deadzone(); }
    void storeDeadzone(double value) { m_settings.setDeadzone(value); }
    // The device's outstanding transfer request, kept for the linking session.
    bool transferPending() const { return m_settings.transferPending(); }
    void setTransferPending(bool pending) { m_settings.setTransferPending(pending); }
    int selectedIndex() const noexcept { return m_match.selectedIndex; }
    std::chrono::milliseconds clockOffset() const noexcept { return m_match.clockOffset; }
    bool foreground() const noexcept { return m_foreground; }
    const std::optional<QString> &viewedResult() const noexcept { return m_match.viewedResult; }
    const std::optional<AcceptedChoice> &acceptedChoice() const noexcept
    {
        return m_match.acceptedChoice;
    }
    bool pollRunning() const noexcept { return m_pollTimer != nullptr; }

    bool duelNeedsRetry() const;
    Json decks() const;
    Json completed() const;
    std::optional<QString> nickname() const;
    bool nicknameEligible() const;
    QString characterName(const QString &id) const;
    QString lineText(const QString &id) const;
    bool finished() const;
    Json hand() const;
    bool selected() const;
    int seconds() const;
    std::optional<QString> acceptedChoiceCardId() const;

Q_SIGNALS:
    void updated();

private:
    // What a flow body started under: it writes state after an await only while holds().
    struct FlowGuard
    {
        quint64 generation = 0;
        std::optional<QString> account;
    };
    FlowGuard guard() const;
    bool holds(const FlowGuard &guard) const;

    // Bodies of the flows, run through run().
    QCoro::Task<> quickBotBody();
    QCoro::Task<> startBody(int chapter, bool tutorial);
    QCoro::Task<> createInviteBody(bool isPublic);
    QCoro::Task<> joinBody(QString path, Json body);
    QCoro::Task<> quickBody();
    QCoro::Task<> leaveQueueBody();
    QCoro::Task<> choiceBody(Json round, Json matchId, Json epoch, QString cardId);
    QCoro::Task<> decisionBody(int chapter, QString decisionId, QString optionId);
    QCoro::Task<> nicknameBody(QString text);
    QCoro::Task<> resumeBody(bool returnToBattle);
    QCoro::Task<> reclaimBody();
    QCoro::Task<> connectAndRestore(bool interrupted = false);
    QCoro::Task<bool> reopenActiveMatch();
    QCoro::Task<Json> fetchState(Json matchId);
    QCoro::Task<> handleFailure(std::exception_ptr failure);
    // The facade's app code of any failure ("SERVICE_UNAVAILABLE" for one it does not know).
    static QString bannerCode(const std::exception_ptr &failure);
    // Shows a screen the controller routes to (no notification).
    void show(Screen screen);
    bool showing(Screen screen) const;
    // Starts the result report when the held match's stored result is due.
    void reportWhenDue();
    QCoro::Task<> refetchAfterRefusal(QString code, Json matchId);
    void clearMatch();
    bool publicLobbyCheck();
    void keldUpdated();
    bool restoreCurrent(quint64 generation, const QString &accountId) const;
    bool heldSavedResult(const Json &state) const;
    bool unfinishedOnScreen() const;
    // A character's name or a line's text: the Russian table's text when the language is Russian
    // and it has one, else the English entry's member.
    QString narrativeText(const char *section, const QString &id, const char *englishMember) const;
    void loadNarrative();
    // The room controller's status, counted as saving while it settles idle or online.
    keld_client::KeldGameStatus effectiveStatus() const;
    std::optional<QString> accountId() const;
    quint64 identityGeneration() const;
    bool analyticsOwner(const QString &account, quint64 generation) const;
    bool analyticsIntent(const QString &account, quint64 generation, bool value) const;

    std::unique_ptr<QTimer> m_pollTimer;
    std::optional<QString> m_replacedRoom;
    std::shared_ptr<api::VornApi> m_api;
    i18n::Strings m_strings;
    QString m_assetRoot;
    ControllerTiming m_timing;
    Json m_catalog = Json::object();
    Json m_narrative = Json::object();
    Json m_narrativeRu = Json::object();
    Json m_profile = Json::object();
    MatchIntake m_match;
    SettingsModel m_settings;
    QString m_screen = screenKey(Screen::Home);
    std::optional<QString> m_error;
    std::optional<QString> m_lobbyCode;
    std::optional<QString> m_inviteCode;
    std::optional<QString> m_lobbyId;
    bool m_ready = false;
    bool m_busy = false;
    bool m_waiting = false;
    bool m_tutorial = false;
    bool m_stale = false;
    bool m_analyticsPending = false;
    bool m_unauthorized = false;
    bool m_disposed = false;
    bool m_foreground = true;
    bool m_resumePending = false;
    bool m_resumeToBattle = false;
    std::unique_ptr<QTimer> m_ticker;
    // The room status the listener acted on last, so a lost room is handled once on entering it.
    std::optional<keld_client::KeldGameStatus> m_lastEffectiveStatus;
    keld_client::KeldSignal::Subscription m_modelSubscription;
};

namespace roster {
// The 18 deck ids in display order.
const QStringList &deckOrder();
// The decks (objects with "id") in display order; unlisted ids follow in their given order.
keld_client::Json displayedDecks(const keld_client::Json &decks);
} // namespace roster
