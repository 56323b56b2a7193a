#pragma once

#include "app/social/public_lobby.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GameController;
class QScrollArea;
class QVBoxLayout;

namespace api {
class VornApi;
}
namespace screens {
class SupportChampion;
}
namespace ui {
class ParchmentTitle;
class SupportButton;
class SupportRule;
class SupportScreen;
class TextLabel;
} // namespace ui

namespace social {

class ActivityBar;
class LobbyActions;
class LobbyRoomRow;
class RoomsHeading;

// How long the lobby screen waits; tests shorten them.
struct PublicLobbyTiming
{
    // The list is loaded again this often while the screen is shown and the game is in the
    // foreground.
    std::chrono::milliseconds refresh{5000};
    // A load shows its progress only once it has run this long (the first load at once), so a
    // quick refresh that brings nothing new leaves the page as it was.
    std::chrono::milliseconds progressDelay{400};
};

// The public lobby page (screen key "lobbies"): the open public rooms of other players, the
// player's own room while they host one, and the controls to open, close and join rooms.
//
// It keeps only the room list, whether a load runs and whether the last one failed; everything
// else it reads from the game controller at refresh() (on every controller notification), which
// changes only what differs: rows are keyed by room id and updated in place, so the clock tick
// and a refresh that brings nothing new touch no widget. Opening, joining and leaving rooms run
// through the controller's flows; the list is read from the service facade directly.
//
// Made by the root window when the screen key becomes "lobbies" and deleted when it changes; a
// load or join that ends after that changes nothing.
class PublicLobbyScreen final : public QWidget
{
    Q_OBJECT

public:
    // Where the room list comes from: the reply of the facade's get "lobby/list" (an object whose
    // "rooms" is a list of room objects). The gallery and tests give their own.
    using RoomSource = std::function<QCoro::Task<Json>()>;
    static RoomSource facadeRooms(std::shared_ptr<api::VornApi> facade);

    explicit PublicLobbyScreen(std::shared_ptr<GameController> controller, RoomSource source = {},
                               PublicLobbyTiming timing = {}, QWidget *parent = nullptr);
    ~PublicLobbyScreen() override;

    void refresh();
    // Loads the room list; does nothing while a load runs or once the controller is disposed.
    void load();

    // What it holds and shows, for tests and the benchmark.
    const QList<LobbyRoom> &rooms() const { return m_rooms; }
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool refreshTimerActive() const { return m_timer.isActive(); }
    // How many refreshes found something to change, and how many room rows were ever made.
    int changes() const { return m_changes; }
    int rowsMade() const { return m_rowsMade; }
    // The row of a room (none when it is not listed).
    LobbyRoomRow *row(const QString &roomId) const { return m_rows.value(roomId); }
    ui::SupportScreen *page() const { return m_page; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What the page shows, read from the controller and the list.
    struct State
    {
        QString locale;
        bool hosting = false;
        bool busy = false;
        // The controller's error, as its text key ("lobby_unavailable", "lobby_action_error").
        QString actionError;
        bool showProgress = false;
        bool loadFailed = false;
        bool empty = false;
        QList<LobbyRoom> rooms;
        bool operator==(const State &) const = default;
    };
    // One load of the list; it holds the source (and through it the facade) until the reply is
    // in. The page may be gone by then, and then nothing changes.
    static QCoro::Task<> loadRooms(QPointer<PublicLobbyScreen> page, RoomSource source);

    void build();
    State read() const;
    void apply(const State &previous);
    void retranslate();
    void placeRows();
    void finishLoad(std::optional<QList<LobbyRoom>> rooms);
    // Keeps the 5 s timer running exactly while the page is shown and the game in the foreground.
    void followLifecycle();
    QString t(const QString &key) const;
    LobbyGateState gateState() const;
    // The action of a gated control: decided at the press, it runs action or explains why not.
    std::function<void()> gated(QString titleKey, LobbyGateRule rule, std::function<void()> action);
    void back();
    void join(const QString &roomId);

    std::weak_ptr<GameController> m_controller;
    RoomSource m_source;
    PublicLobbyTiming m_timing;
    QTimer m_timer;
    QTimer m_progressDelay;
    bool m_shown = false;
    bool m_loading = false;
    bool m_loadedOnce = false;
    bool m_loadFailed = false;
    bool m_progressDue = false;
    QList<LobbyRoom> m_rooms;
    State m_state;
    int m_changes = 0;
    int m_rowsMade = 0;

    ui::SupportScreen *m_page = nullptr;
    QScrollArea *m_scroll = nullptr;
    screens::SupportChampion *m_champion = nullptr;
    LobbyActions *m_actions = nullptr;
    ui::TextLabel *m_hostNote = nullptr;
    ActivityBar *m_busyBar = nullptr;
    ui::TextLabel *m_actionError = nullptr;
    RoomsHeading *m_heading = nullptr;
    QWidget *m_progress = nullptr;
    ui::TextLabel *m_refreshing = nullptr;
    ui::TextLabel *m_loadError = nullptr;
    ui::TextLabel *m_empty = nullptr;
    QVBoxLayout *m_rowList = nullptr;
    ui::SupportRule *m_closingRule = nullptr;
    ui::TextLabel *m_detail = nullptr;
    QHash<QString, LobbyRoomRow *> m_rows;
};

// One room of the list: a rule above it, the group icon, the title (the player's own room or a
// public one), the players line in italics and, for another player's room, the join button,
// beside the texts or below them as the width allows. Changes only what differs.
class LobbyRoomRow final : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        QString title;
        QString players;
        QString joinLabel;
        bool joinable = false;
        bool operator==(const Content &) const = default;
    };

    LobbyRoomRow(QString roomId, std::function<void()> onJoin, QWidget *parent = nullptr);
    const QString &roomId() const { return m_roomId; }
    void setContent(const Content &content);
    const Content &content() const { return m_content; }
    ui::SupportButton *joinButton() const { return m_join; }
    LobbyRowLook look() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placement
    {
        LobbyRowLook look;
        QRect rule;
        QRect icon;
        QRect title;
        QRect players;
        QRect join;
        int height = 0;
    };
    Placement placement(int width) const;
    void place();

    QString m_roomId;
    Content m_content;
    ui::SupportRule *m_rule = nullptr;
    QWidget *m_icon = nullptr;
    ui::TextLabel *m_title = nullptr;
    ui::TextLabel *m_players = nullptr;
    ui::SupportButton *m_join = nullptr;
};

} // namespace social
