#pragma once

#include "app/kit/ports.h"
#include "app/social/friend_widgets.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GameController;
class QLineEdit;
class QProgressBar;
class QScrollArea;

namespace ui {
class ParchmentTitle;
class SupportButton;
class SupportHeading;
class SupportPanel;
class SupportScreen;
class TextLabel;
} // namespace ui
namespace screens {
class SupportChampion;
}

namespace social_screens {

// ---------------------------------------------------------------------------------------------
// Rules of the page, apart from its widgets

// What the page's gate looks at.
struct InviteGateState
{
    bool busy = false;
    bool waiting = false;
    bool ready = false;
};
// Whether a control may act while the player's own room waits for the friend.
enum class WhileWaiting { Refused, Allowed };
// The reason (a text key) a gated control may not act now: busy first, then waiting, then not
// connected; none when it may.
std::optional<QString> inviteRefusal(const InviteGateState &state, WhileWaiting whileWaiting);

// The join field: at most this many characters, open only while the game is neither busy nor
// waiting in a room (Enter joins only then too).
inline constexpr int joinFieldMaxLength = 10;
bool joinFieldOpen(const InviteGateState &state);

// The invitation on show: the room's code and its two links in the page's language. None when
// the controller holds no valid room code (the page then offers to create and to join).
struct Invitation
{
    QString code;
    QUrl web;
    QUrl app;
    bool operator==(const Invitation &) const = default;
};
std::optional<Invitation> invitationOf(const std::optional<QString> &lobbyCode,
                                       const QString &language);

// ---------------------------------------------------------------------------------------------
// The page

// The friend invitation page (screen key "friend"): open a private room and share it as a
// code, links and a QR code, or join a friend's room by its code; and the way to the account
// page. Built once; refresh() on every controller notification changes only what differs, so the
// typed code, the focus, a selection and the scroll position survive the clock tick. Acts only
// through the controller's flows; the clipboard, the launcher and the snack bar are the ports it
// is given.
class FriendScreen final : public QWidget
{
    Q_OBJECT

public:
    FriendScreen(std::shared_ptr<GameController> controller, ui::Ports ports,
                 QWidget *parent = nullptr);

    void refresh();

    // The action of a gated control: decided at the press, it runs action or explains why not.
    std::function<void()> inviteAction(QString labelKey, std::function<void()> action,
                                       WhileWaiting whileWaiting);
    // Joins the room whose code the field holds, or says locally why the code cannot be one.
    void join();
    enum class Copied { Link, Code };
    // Puts text on the clipboard; says "copied" in the snack bar, or why not on the page (a link
    // that could not be copied is left to select by hand in the opened options tile).
    void copy(const QString &text, Copied what);
    // Opens link with the URL launcher; a refusal is said on the page.
    void open(const QUrl &link);

    // What it shows, for tests and the gallery.
    bool invitationShown() const;
    std::optional<QString> localError() const { return m_localError; }
    QString message() const;
    bool messageShown() const;
    bool progressShown() const;
    QLineEdit *joinField() const { return m_field; }
    OptionsTile *optionsTile() const { return m_options; }
    InvitationBlock *invitationBlock() const { return m_block; }
    ui::SupportScreen *page() const { return m_page; }
    QScrollArea *scroll() const { return m_scroll; }
    // How many refreshes found something to change.
    int changes() const { return m_changes; }

private:
    // What the page shows, read from the controller and its own message.
    struct State
    {
        bool busy = false;
        bool waiting = false;
        bool ready = false;
        QString language;
        std::optional<QString> lobbyCode;
        std::optional<QString> error;
        std::optional<QString> localError;
        bool operator==(const State &) const = default;
    };
    State read() const;
    void apply(const State &previous);
    void retranslate();
    QString t(const QString &key) const;
    QString plain(const QString &key) const;
    void go(const QString &screen);
    void build();

    std::weak_ptr<GameController> m_controller;
    ui::Ports m_ports;
    State m_state;
    std::optional<Invitation> m_invitation;
    std::optional<QString> m_localError;
    int m_changes = 0;

    ui::SupportScreen *m_page = nullptr;
    QScrollArea *m_scroll = nullptr;
    screens::SupportChampion *m_champion = nullptr;
    ui::TextLabel *m_message = nullptr;
    QProgressBar *m_progress = nullptr;
    // Entry layout.
    ui::SupportPanel *m_entry = nullptr;
    ui::TextLabel *m_entryDetail = nullptr;
    ui::SupportButton *m_create = nullptr;
    ui::SupportPanel *m_joinPanel = nullptr;
    ui::SupportHeading *m_joinHeading = nullptr;
    ui::TextLabel *m_fieldLabel = nullptr;
    QLineEdit *m_field = nullptr;
    ui::TextLabel *m_joinHint = nullptr;
    ui::SupportButton *m_joinButton = nullptr;
    // Invitation layout.
    ui::SupportPanel *m_invitationPanel = nullptr;
    ui::ParchmentTitle *m_ready = nullptr;
    ui::TextLabel *m_seat = nullptr;
    InvitationBlock *m_block = nullptr;
    ui::SupportButton *m_leave = nullptr;
    QWidget *m_optionsBox = nullptr;
    OptionsTile *m_options = nullptr;
    QLineEdit *m_webLink = nullptr;
    ui::SupportButton *m_copyApp = nullptr;
    ui::SupportButton *m_openWeb = nullptr;
    ui::SupportButton *m_openAndroid = nullptr;
    ui::SupportButton *m_openWindows = nullptr;
    ui::TextLabel *m_appHint = nullptr;
    ui::TextLabel *m_expiry = nullptr;
    // The account box.
    ui::SupportPanel *m_account = nullptr;
    ui::SupportHeading *m_accountHeading = nullptr;
    ui::TextLabel *m_accountSeparate = nullptr;
    ui::TextLabel *m_accountPaused = nullptr;
    ui::SupportButton *m_accountOpen = nullptr;
};

} // namespace social_screens
