/*
 * Shows the page for duels by invitation: making one, joining one by code, or, while the
 * controller has a usable lobby code, passing on that code and its links. build() creates the
 * widgets once; apply() fills them and decides which are shown. The controller's updated signal
 * leads to refresh(), which compares a new read() with the kept m_state and hands the earlier
 * state to apply(), so just the parts whose values differ are touched. Presses go the other way,
 * mostly through inviteAction(), whose gate looks at the controller before the action runs. The
 * page holds the controller weakly, so code that needs it locks it first.
 */
#include "app/social/friend_screen.h"

#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/kit/scroll_bar.h"
#include "app/kit/support_chrome.h"
#include "app/kit/theme.h"
#include "app/kit/widgets.h"
#include "app/screens/support_champion.h"
#include "app/social/invitation.h"
#include "app/social/social_text.h"

#include <QAccessible>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace social_screens {

namespace {

constexpr qreal pageWidth = 730;

// Joins by code; once the duel is open the start link's code has been used. The page may be
// gone by then (the duel replaced it), so this holds the controller, never the page.
QCoro::Task<> joinAndSettle(std::shared_ptr<GameController> controller, QString code)
{
    // Both parameters are taken by value and so live in the coroutine's frame. join() returns as
    // soon as this is started, and references to its locals would dangle after the first
    // suspension. An exception from the join skips the lines below, and the stored code stays.
    co_await controller->joinInvite(std::move(code));
    // The state is read again after the wait, since the controller may have been disposed
    // meanwhile. Whether the join succeeded is told by the screen: anywhere but in the battle the
    // stored code stays, and a page built later puts it back into its field.
    if (!controller->disposed() && controller->screen() == screenKey(Screen::Battle))
        controller->setInviteCode(std::nullopt);
}

// Labels made here start empty. retranslate() puts the wording in, at the first pass as well as on
// a language change.
ui::TextLabel *bodyText(QWidget *parent, qreal size = 16, qreal alpha = 0.92)
{
    return new ui::TextLabel(
        QString(), ui::bodyStyle(size, 400, 1.35, ui::withAlpha(ui::palette::lightText, alpha)),
        Qt::AlignLeft | Qt::AlignVCenter, parent);
}

// The margins are zero because the inset comes from what holds the box, for example the {18, 16,
// 18, 18} given to the panels in build().
QVBoxLayout *panelColumn(QWidget *box, int spacing = 12)
{
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

void setShown(QWidget *widget, bool shown)
{
    // isVisibleTo() tells whether the widget would show if its parent did. With isVisible(), which
    // is false for everything on a page not yet shown, a request to hide would look already
    // fulfilled, be skipped, and the widget would appear together with the page.
    if (widget->isVisibleTo(widget->parentWidget()) != shown)
        widget->setVisible(shown);
}

} // namespace

// Gives the text key of the reason for refusing, or nothing if the action may run. The order
// decides which reason is named when several hold: busy and not ready gives "home_action_pending".
// With waiting and ready set and busy clear, Refused gives "leave_queue" while Allowed gives
// nothing. Allowed lifts the waiting check alone; the other two still apply.
std::optional<QString> inviteRefusal(const InviteGateState &state, WhileWaiting whileWaiting)
{
    if (state.busy)
        return QStringLiteral("home_action_pending");
    if (state.waiting && whileWaiting == WhileWaiting::Refused)
        return QStringLiteral("leave_queue");
    if (!state.ready)
        return QStringLiteral("home_connect_first");
    return std::nullopt;
}

// Readiness plays no part, so a code can be typed before ready() turns true, while inviteRefusal()
// would still answer "home_connect_first" for the join button.
bool joinFieldOpen(const InviteGateState &state)
{
    return !state.busy && !state.waiting;
}

// A missing lobby code becomes an empty string, so that normalizeInviteCode() is the single judge
// of what counts as an invitation. Both links carry the normalised code and the language, which is
// why apply() builds them anew when the language changes.
std::optional<Invitation> invitationOf(const std::optional<QString> &lobbyCode,
                                       const QString &language)
{
    const std::optional<QString> code = normalizeInviteCode(lobbyCode.value_or(QString()));
    if (!code)
        return std::nullopt;
    return Invitation{*code, invitationLink(*code, language, LinkKind::Web),
                      invitationLink(*code, language, LinkKind::App)};
}

// ---------------------------------------------------------------------------------------------
// FriendScreen

FriendScreen::FriendScreen(std::shared_ptr<GameController> controller, ui::Ports ports,
                           QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_ports(std::move(ports))
{
    setObjectName(QStringLiteral("friend-screen"));
    // Must come before the field is filled and the signal is connected, as both rely on the
    // widgets made here.
    build();
    // A code from the link that started the game waits in the field.
    m_field->setText(controller->inviteCode().value_or(QString()));
    // With the page as receiver, Qt drops the connection when either object is destroyed, so the
    // signal cannot reach a page that is gone.
    connect(controller.get(), &GameController::updated, this, &FriendScreen::refresh);
    // apply() takes the new values from m_state and just the old ones from its argument, so
    // m_state has to be filled first.
    m_state = read();
    // Everything differs from "nothing shown yet".
    State nothing;
    // Flags are the opposite of the real ones and strings are placeholders, so each comparison in
    // apply() sees a change. If busy is false, nothing.busy is true, the two differ, and the
    // progress bar gets hidden. With a plain default state some parts could be passed over and
    // stay as build() left them.
    nothing.language = QStringLiteral("-");
    nothing.busy = !m_state.busy;
    nothing.waiting = !m_state.waiting;
    nothing.lobbyCode = QStringLiteral("-");
    nothing.error = QStringLiteral("-");
    apply(nothing);
}

void FriendScreen::build()
{
    const auto game = m_controller.lock();
    // Has no parent until the scroll area takes it over near the end of build() and owns it from
    // then on.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("friend-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 14, 20);
    column->setSpacing(14);

    // The chosen deck's champion, with the way to change it.
    m_champion = new screens::SupportChampion(game,
                                              inviteAction(
                                                  QStringLiteral("social.change_deck"),
                                                  [this] { go(QStringLiteral("decks")); },
                                                  WhileWaiting::Refused),
                                              true, content);
    column->addWidget(m_champion);

    // The message line, inset like the panels' text.
    auto *messageRow = new QWidget(content);
    // apply() hides this whole row and not just the label, so that an empty message leaves no gap
    // from the column's spacing.
    auto *messageLayout = new QVBoxLayout(messageRow);
    messageLayout->setContentsMargins(18, 0, 18, 0);
    m_message =
        new ui::TextLabel(QString(), ui::bodyStyle(16, 600, 1.35, ui::palette::messageError),
                          Qt::AlignLeft | Qt::AlignVCenter, messageRow);
    m_message->setObjectName(QStringLiteral("friend-message"));
    messageLayout->addWidget(m_message);
    column->addWidget(messageRow);

    m_progress = new QProgressBar(content);
    m_progress->setObjectName(QStringLiteral("friend-progress"));
    // Equal bounds of zero make Qt draw a moving busy bar; busy() is a yes or no and gives no
    // amount to show.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_progress->setStyleSheet(QStringLiteral(
        "QProgressBar { background: rgba(19, 23, 35, 160); border: none; border-radius: 2px; }"
        "QProgressBar::chunk { background: #C9A362; border-radius: 2px; }"));
    column->addWidget(m_progress);

    // Entry layout: create an invitation, or join one.
    auto *entryBox = new QWidget;
    auto *entryColumn = panelColumn(entryBox);
    m_entryDetail = bodyText(entryBox);
    entryColumn->addWidget(m_entryDetail);
    ui::SupportButtonOptions accent;
    accent.accent = true;
    accent.expand = true;
    accent.icon = QStringLiteral("add_link");
    m_create = new ui::SupportButton(
        QString(),
        inviteAction(
            QStringLiteral("create_invite"),
            [weak = m_controller] {
                // The lambda holds a weak pointer because a strong one would keep the controller
                // alive as long as the button. The lock is taken at the press and held until the
                // call returns.
                if (const auto game = weak.lock(); game && !game->disposed())
                    detached::start(game->createInvite(), "create invitation");
            },
            WhileWaiting::Refused),
        accent, entryBox);
    m_create->setObjectName(QStringLiteral("friend-create"));
    entryColumn->addWidget(m_create);
    m_entry =
        new ui::SupportPanel(entryBox, {18, 16, 18, 18}, ui::SupportPanel::defaultTint, content);
    m_entry->setObjectName(QStringLiteral("friend-entry"));
    column->addWidget(m_entry);

    auto *joinBox = new QWidget;
    auto *joinColumn = panelColumn(joinBox, 8);
    m_joinHeading = new ui::SupportHeading(QString(), joinBox);
    joinColumn->addWidget(m_joinHeading);
    joinColumn->addSpacing(4);
    m_fieldLabel = new ui::TextLabel(QString(), ui::bodyStyle(14, 600, 0, ui::palette::lightText),
                                     Qt::AlignLeft | Qt::AlignVCenter, joinBox);
    joinColumn->addWidget(m_fieldLabel);
    m_field = new QLineEdit(joinBox);
    m_field->setObjectName(QStringLiteral("friend-invite-code"));
    // Qt cuts longer input to this length, pasted text included, before join() reads it.
    m_field->setMaxLength(joinFieldMaxLength);
    m_field->setMinimumHeight(46);
    // Codes are shown in capitals whatever is typed; the rule ignores case anyway.
    QFont fieldFont = ui::styleFont(ui::bodyStyle(20, 600));
    // This changes the drawing alone: for a typed "abc" the field shows "ABC", but text() still
    // returns "abc", and that is what join() hands to normalizeInviteCode().
    fieldFont.setCapitalization(QFont::AllUppercase);
    fieldFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    m_field->setFont(fieldFont);
    // These are requests to the input method, such as an on-screen keyboard. They do not limit
    // what the field accepts; join() does the checking.
    m_field->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText
                                 | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        const auto game = m_controller.lock();
        // Enter does not pass through the join button and its gate, so busy and waiting are
        // checked here, from the controller's present values and not from m_state.
        if (game && joinFieldOpen({game->busy(), game->waiting(), game->ready()}))
            join();
    });
    joinColumn->addWidget(m_field);
    m_joinHint = bodyText(joinBox, 14, 0.75);
    m_joinHint->setObjectName(QStringLiteral("friend-join-hint"));
    joinColumn->addWidget(m_joinHint);
    joinColumn->addSpacing(4);
    ui::SupportButtonOptions joinOptions;
    joinOptions.expand = true;
    joinOptions.icon = QStringLiteral("group_add");
    m_joinButton = new ui::SupportButton(
        QString(),
        inviteAction(
            QStringLiteral("join"), [this] { join(); }, WhileWaiting::Refused),
        joinOptions, joinBox);
    m_joinButton->setObjectName(QStringLiteral("friend-join"));
    joinColumn->addWidget(m_joinButton);
    m_joinPanel =
        new ui::SupportPanel(joinBox, {18, 16, 18, 18}, ui::SupportPanel::defaultTint, content);
    m_joinPanel->setObjectName(QStringLiteral("friend-join-panel"));
    column->addWidget(m_joinPanel);

    // Invitation layout: the room's code, links and QR code.
    auto *invitationBox = new QWidget;
    auto *invitationColumn = panelColumn(invitationBox);
    m_ready = new ui::ParchmentTitle(QString(), 22, true, invitationBox);
    m_ready->setObjectName(QStringLiteral("friend-invitation-ready"));
    m_ready->setHeading(true);
    invitationColumn->addWidget(m_ready);
    // The seat of the awaited friend: its caption over the empty avatar.
    m_seat = new ui::TextLabel(
        QString(), ui::bodyStyle(17, 600, 1.3, ui::withAlpha(ui::palette::lightText, 0.95)),
        Qt::AlignCenter, invitationBox);
    m_seat->setObjectName(QStringLiteral("friend-seat"));
    invitationColumn->addWidget(m_seat);
    invitationColumn->addWidget(new FriendAvatar(invitationBox), 0, Qt::AlignHCenter);
    invitationColumn->addSpacing(4);
    m_block = new InvitationBlock(
        [this] {
            // m_invitation is read at the press, not when the block is built, so the callback
            // copies the invitation on show at that moment and does nothing if there is none.
            if (m_invitation)
                copy(m_invitation->web.toString(QUrl::FullyEncoded), Copied::Link);
        },
        [this] {
            if (m_invitation)
                copy(m_invitation->code, Copied::Code);
        },
        invitationBox);
    invitationColumn->addWidget(m_block);
    m_invitationPanel = new ui::SupportPanel(invitationBox, {18, 16, 18, 18},
                                             ui::SupportPanel::defaultTint, content);
    m_invitationPanel->setObjectName(QStringLiteral("friend-invitation"));
    column->addWidget(m_invitationPanel);

    ui::SupportButtonOptions leaveOptions;
    leaveOptions.icon = QStringLiteral("close");
    // Waiting is the very state this button ends, hence Allowed: with Refused the gate would
    // answer "leave_queue" to a press that is meant to leave.
    m_leave = new ui::SupportButton(
        QString(),
        inviteAction(
            QStringLiteral("leave_queue"),
            [weak = m_controller] {
                if (const auto game = weak.lock(); game && !game->disposed())
                    detached::start(game->leaveQueue(), "leave the invitation room");
            },
            WhileWaiting::Allowed),
        leaveOptions, content);
    m_leave->setObjectName(QStringLiteral("friend-leave"));
    m_leave->setFixedWidth(240);
    column->addWidget(m_leave, 0, Qt::AlignHCenter);

    // Further ways to share, folded away.
    auto *optionsBody = new QWidget;
    auto *optionsColumn = panelColumn(optionsBody, 10);
    // Read-only, yet its text can still be selected and copied by hand. copy() unfolds the tile
    // around it for that purpose when the clipboard does not take a link.
    m_webLink = new QLineEdit(optionsBody);
    m_webLink->setObjectName(QStringLiteral("friend-web-link"));
    m_webLink->setReadOnly(true);
    m_webLink->setFont(ui::styleFont(ui::bodyStyle(15)));
    m_webLink->setMinimumHeight(40);
    optionsColumn->addWidget(m_webLink);
    // Captures the locals of build() by reference, so it must not outlive this call. The run
    // function is moved into the button and lives on, so it has to bring its own captures, here
    // the page.
    const auto optionButton = [&](const char *name, const char *icon, std::function<void()> run) {
        ui::SupportButtonOptions options;
        options.icon = QString::fromLatin1(icon);
        options.expand = true;
        options.fontSize = 18;
        auto *button = new ui::SupportButton(QString(), std::move(run), options, optionsBody);
        button->setObjectName(QString::fromLatin1(name));
        optionsColumn->addWidget(button);
        return button;
    };
    m_copyApp = optionButton("friend-copy-app", "content_copy", [this] {
        if (m_invitation)
            copy(m_invitation->app.toString(QUrl::FullyEncoded), Copied::Link);
    });
    m_openWeb = optionButton("friend-open-web", "public", [this] {
        if (m_invitation)
            open(m_invitation->web);
    });
    // Android and Windows both open the app link; the two buttons differ in name, icon and label.
    // The web link has its own button above.
    m_openAndroid = optionButton("friend-open-android", "android", [this] {
        if (m_invitation)
            open(m_invitation->app);
    });
    m_openWindows = optionButton("friend-open-windows", "desktop_windows", [this] {
        if (m_invitation)
            open(m_invitation->app);
    });
    m_appHint = bodyText(optionsBody, 14, 0.75);
    m_appHint->setObjectName(QStringLiteral("friend-app-hint"));
    optionsColumn->addWidget(m_appHint);
    m_optionsBox = new QWidget(content);
    auto *optionsOuter = panelColumn(m_optionsBox, 10);
    m_options = new OptionsTile(optionsBody, m_optionsBox);
    m_options->setObjectName(QStringLiteral("friend-options"));
    optionsOuter->addWidget(new ui::SupportPanel(m_options, {14, 12, 14, 12},
                                                 ui::SupportPanel::defaultTint, m_optionsBox));
    m_expiry = bodyText(m_optionsBox, 14, 0.75);
    m_expiry->setObjectName(QStringLiteral("friend-invite-expiry"));
    auto *expiryRow = new QVBoxLayout;
    expiryRow->setContentsMargins(18, 0, 18, 0);
    expiryRow->addWidget(m_expiry);
    optionsOuter->addLayout(expiryRow);
    column->addWidget(m_optionsBox);

    // The way to the account page.
    auto *accountBox = new QWidget;
    auto *accountColumn = panelColumn(accountBox, 8);
    m_accountHeading = new ui::SupportHeading(QString(), accountBox);
    accountColumn->addWidget(m_accountHeading);
    m_accountSeparate = bodyText(accountBox, 15, 0.85);
    accountColumn->addWidget(m_accountSeparate);
    m_accountPaused = bodyText(accountBox, 15, 0.85);
    m_accountPaused->setObjectName(QStringLiteral("friend-account-paused"));
    accountColumn->addWidget(m_accountPaused);
    accountColumn->addSpacing(4);
    ui::SupportButtonOptions accountOptions;
    accountOptions.icon = QStringLiteral("devices");
    accountOptions.chevronRow = true;
    accountOptions.expand = true;
    // Refused while waiting, the same state in which apply() shows m_accountPaused above the
    // button.
    m_accountOpen =
        new ui::SupportButton(QString(),
                              inviteAction(
                                  QStringLiteral("link_device"),
                                  [this] { go(QStringLiteral("account")); }, WhileWaiting::Refused),
                              accountOptions, accountBox);
    m_accountOpen->setObjectName(QStringLiteral("friend-account-open"));
    accountColumn->addWidget(m_accountOpen);
    m_account =
        new ui::SupportPanel(accountBox, {18, 16, 18, 18}, ui::SupportPanel::defaultTint, content);
    m_account->setObjectName(QStringLiteral("friend-account-transfer"));
    column->addWidget(m_account);
    // Takes up the spare height, so the panels stay together at the top on a tall page.
    column->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("friend-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the viewport, which fits with the horizontal bar being
    // switched off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ui::ScrollBar);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    // Has to follow setWidget(), which turns the widget's background filling on. Done earlier it
    // would be undone, and the content would paint over what lies behind it.
    content->setAutoFillBackground(false);

    ui::SupportScreenOptions options;
    options.maxWidth = pageWidth;
    options.caveArt = true;
    options.stackedHeader = false;
    options.logoHeight = 56;
    options.titleSize = 29;
    options.titleMaxWidth = 330;
    options.backHeight = 44;
    // Back leaves the own waiting room (through the gate); otherwise it goes home.
    options.onBack = [this, leave = inviteAction(
                                QStringLiteral("back"),
                                [weak = m_controller] {
                                    if (const auto game = weak.lock(); game && !game->disposed())
                                        detached::start(game->leaveQueue(),
                                                        "leave the invitation room");
                                },
                                WhileWaiting::Allowed)] {
        const auto game = m_controller.lock();
        if (!game || game->disposed())
            return;
        // Decided at the press. In the waiting room Back goes through the gate, which can refuse
        // it, for instance while busy; otherwise it goes home without asking the gate.
        if (game->waiting())
            leave();
        else
            game->go(QStringLiteral("home"));
    };
    m_page = new ui::SupportScreen(game, QString(), m_scroll, options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);
}

// For the "social." keys, worded through socialText(). Once the controller is gone the key itself
// comes back, so callers need no check of their own.
QString FriendScreen::t(const QString &key) const
{
    const auto game = m_controller.lock();
    return game ? account_panel::socialText(*game, key) : key;
}

// For the keys without the "social." prefix, which the controller translates itself; the fallback
// is the same as in t().
QString FriendScreen::plain(const QString &key) const
{
    const auto game = m_controller.lock();
    return game ? game->t(key) : key;
}

void FriendScreen::go(const QString &screen)
{
    if (const auto game = m_controller.lock(); game && !game->disposed())
        game->go(screen);
}

// Joins an action to the rule in inviteRefusal(). The label key may be of either kind, with or
// without the "social." prefix.
std::function<void()> FriendScreen::inviteAction(QString labelKey, std::function<void()> action,
                                                 WhileWaiting whileWaiting)
{
    const std::weak_ptr<GameController> weak = m_controller;
    // Reads the controller each time it is asked, so the answer does not depend on whether
    // refresh() has run. A controller that is gone or disposed is reported like a busy one, so the
    // action is refused and not run on nothing.
    ui::Gate gate = [weak, whileWaiting]() -> std::optional<QString> {
        const auto game = weak.lock();
        if (!game || game->disposed())
            return QStringLiteral("home_action_pending");
        // The values are given by position and must keep the order busy, waiting, ready.
        return inviteRefusal({game->busy(), game->waiting(), game->ready()}, whileWaiting);
    };
    return ui::gatedAction(this, account_panel::socialLookup(m_controller.lock()),
                           std::move(labelKey), std::move(gate), std::move(action));
}

void FriendScreen::join()
{
    const auto game = m_controller.lock();
    if (!game || game->disposed())
        return;
    const std::optional<QString> code = normalizeInviteCode(m_field->text());
    if (!code) {
        // The finished text is stored and not a key, because apply() shows a local error without
        // looking it up.
        m_localError = t(QStringLiteral("social.invalid_invite"));
        // A change of m_localError raises no signal from the controller, so the page has to ask
        // for its own update.
        refresh();
        return;
    }
    // Cleared and shown before the join starts. A message left from an earlier mistyped code would
    // otherwise stand during the join and hide an error the controller reports, as local errors
    // come first in apply().
    m_localError.reset();
    refresh();
    // Started last, since the join may end with this page replaced. The coroutine gets the
    // controller and the code, and nothing of the page.
    detached::start(joinAndSettle(game, *code), "join an invitation");
}

void FriendScreen::copy(const QString &text, Copied what)
{
    bool copied = false;
    try {
        // A missing clipboard port, a false result and an exception all leave copied at false and
        // so share the failure path below.
        copied = m_ports.clipboard && m_ports.clipboard->setText(text);
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "clipboard:" << error.what();
    }
    if (copied) {
        if (m_ports.snackBar)
            m_ports.snackBar(plain(QStringLiteral("copied")));
        return;
    }
    // Unfolds the tile with the read-only web link, so that a link can still be taken by hand. A
    // code that could not be copied leaves the tile as it is.
    if (what == Copied::Link)
        m_options->setExpanded(true);
    m_localError = t(what == Copied::Code ? QStringLiteral("social.copy_code_failed")
                                          : QStringLiteral("social.clipboard_failed"));
    refresh();
}

void FriendScreen::open(const QUrl &link)
{
    bool opened = false;
    try {
        // Treated as in copy(): no launcher, a false result and an exception all end in the same
        // message.
        opened = m_ports.urlLauncher && m_ports.urlLauncher->open(link);
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "URL launcher:" << error.what();
    }
    if (!opened) {
        m_localError = t(QStringLiteral("social.open_failed"));
        refresh();
    }
}

// Asks relative to the page, so the answer is right even while the page itself is not on screen.
bool FriendScreen::invitationShown() const
{
    return m_invitationPanel->isVisibleTo(this);
}

QString FriendScreen::message() const
{
    // isVisibleTo(this) also looks at the row around the label, and that row is what apply()
    // hides.
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

bool FriendScreen::messageShown() const
{
    return m_message->isVisibleTo(this);
}

bool FriendScreen::progressShown() const
{
    return m_progress->isVisibleTo(this);
}

// Collects everything apply() depends on into one value. m_localError is part of it, so a change
// made by the page passes the same comparison as one from the controller. Without a controller the
// default state is returned, with no lobby code and no error.
FriendScreen::State FriendScreen::read() const
{
    State state;
    const auto game = m_controller.lock();
    if (!game)
        return state;
    state.busy = game->busy();
    state.waiting = game->waiting();
    state.ready = game->ready();
    state.language = game->strings().locale();
    state.lobbyCode = game->lobbyCode();
    state.error = game->error();
    state.localError = m_localError;
    return state;
}

void FriendScreen::refresh()
{
    State next = read();
    // The signal may arrive with nothing changed that this page shows; then no widget is touched
    // and m_changes stays as it is.
    if (next == m_state)
        return;
    // Puts the new state in place and keeps the old one in a single step; apply() needs both, the
    // new one from m_state.
    const State previous = std::exchange(m_state, std::move(next));
    // Counts the changes applied after construction; the first apply() in the constructor does not
    // pass through here.
    ++m_changes;
    apply(previous);
}

void FriendScreen::apply(const State &previous)
{
    const bool languageChanged = previous.language != m_state.language;
    if (languageChanged)
        retranslate();

    // The language is checked too, because it is part of both links even if the lobby code stays
    // the same.
    if (languageChanged || previous.lobbyCode != m_state.lobbyCode) {
        // Kept before m_invitation is overwritten, so that the alert below is sent when an
        // invitation appears and not each time it is rebuilt. From no code to a code gives false,
        // then true, and an alert; a later language change gives true twice and none.
        const bool wasShown = m_invitation.has_value();
        m_invitation = invitationOf(m_state.lobbyCode, m_state.language);
        const bool shown = m_invitation.has_value();
        // Entry and join panels are shown exactly when the invitation parts are not. A lobby code
        // that normalizeInviteCode() rejects counts as no invitation.
        setShown(m_entry, !shown);
        setShown(m_joinPanel, !shown);
        setShown(m_invitationPanel, shown);
        setShown(m_leave, shown);
        setShown(m_optionsBox, shown);
        if (shown) {
            m_block->setInvitation(m_invitation->code, m_invitation->web);
            const QString web = m_invitation->web.toString(QUrl::FullyEncoded);
            // Setting the text drops the user's selection, so an unchanged link is left alone.
            // After a change the cursor goes to the start, as setText() leaves it at the end,
            // where a long link would show its tail.
            if (m_webLink->text() != web) {
                m_webLink->setText(web);
                m_webLink->setCursorPosition(0);
            }
            if (!wasShown) {
                // The plate is a live region: screen readers announce the new invitation.
                QAccessibleEvent event(m_ready, QAccessible::Alert);
                QAccessible::updateAccessibility(&event);
            }
        } else {
            // Folds the tile, which the user or copy() may have opened, so the next invitation
            // starts with it closed.
            m_options->setExpanded(false);
        }
    }

    // A change of ready alone needs nothing here: joinFieldOpen() ignores it, and the gates ask
    // the controller directly.
    if (previous.busy != m_state.busy || previous.waiting != m_state.waiting) {
        const bool open = joinFieldOpen({m_state.busy, m_state.waiting, m_state.ready});
        if (m_field->isEnabled() != open)
            m_field->setEnabled(open);
        setShown(m_progress, m_state.busy);
        setShown(m_accountPaused, m_state.waiting);
    }

    // A local error takes precedence over the controller's. The latter is kept as a code and
    // worded here, so a language change has to pass through this block as well.
    if (languageChanged || previous.error != m_state.error
        || previous.localError != m_state.localError) {
        const auto game = m_controller.lock();
        QString text;
        if (m_state.localError)
            text = *m_state.localError;
        else if (m_state.error && game)
            text = account_panel::socialError(*game, *m_state.error);
        if (m_message->text() != text)
            m_message->setText(text);
        setShown(m_message->parentWidget(), !text.isEmpty());
    }
}

// Runs from apply(), at the first pass and whenever the language differs. Texts that depend on the
// invitation or on an error are set in apply() itself.
void FriendScreen::retranslate()
{
    m_page->setTitle(t(QStringLiteral("social.invite_heading")));
    m_entryDetail->setText(t(QStringLiteral("social.invite_detail")));
    m_create->setLabel(plain(QStringLiteral("create_invite")));
    m_joinHeading->setText(plain(QStringLiteral("join_invite")));
    m_fieldLabel->setText(plain(QStringLiteral("invite_code")));
    // The accessible name and, below, the description are copied from the labels, so those must
    // have their new text first.
    m_field->setAccessibleName(m_fieldLabel->text());
    m_joinHint->setText(t(QStringLiteral("social.join_hint")));
    m_field->setAccessibleDescription(m_joinHint->text());
    m_joinButton->setLabel(plain(QStringLiteral("join")));
    m_ready->setText(t(QStringLiteral("social.invitation_ready")));
    m_seat->setText(t(QStringLiteral("social.friend_seat")));
    m_block->setTexts(plain(QStringLiteral("invite_code")), plain(QStringLiteral("copy_invite")),
                      t(QStringLiteral("social.copy_game_code")),
                      t(QStringLiteral("social.qr_label")));
    m_leave->setLabel(plain(QStringLiteral("leave_queue")));
    m_options->setTitle(t(QStringLiteral("social.invite_options")));
    m_webLink->setAccessibleName(t(QStringLiteral("social.invite_options")));
    m_copyApp->setLabel(t(QStringLiteral("social.copy_app")));
    m_openWeb->setLabel(t(QStringLiteral("social.open_web")));
    m_openAndroid->setLabel(t(QStringLiteral("social.open_android")));
    m_openWindows->setLabel(t(QStringLiteral("social.open_windows")));
    m_appHint->setText(t(QStringLiteral("social.open_app_hint")));
    m_expiry->setText(plain(QStringLiteral("invite_expiry")));
    m_accountHeading->setText(t(QStringLiteral("social.account_heading")));
    m_accountSeparate->setText(t(QStringLiteral("social.account_separate")));
    m_accountPaused->setText(t(QStringLiteral("social.account_paused")));
    m_accountOpen->setLabel(plain(QStringLiteral("link_device")));
}

} // namespace social_screens
