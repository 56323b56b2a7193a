/*
 * Shows the public rooms and lets the player open, close, join or refresh them. Data takes one
 * path: load() starts the detached loadRooms(), finishLoad() stores the result, read() gathers it
 * with the controller's values into a State, and refresh() hands a changed State to apply(), which
 * updates the widgets and rows. Controller updates enter the same path at refresh(). Button
 * actions are wrapped by gated(), which puts lobbyRefusal() in front of them. The controller is
 * held weakly, so each use locks it first. The custom widgets compute a placement for a width and
 * use it both for their height and for their geometry.
 */
#include "app/social/public_lobby_screen.h"

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/kit/bindings.h"
#include "app/kit/display.h"
#include "app/kit/scroll_bar.h"
#include "app/kit/support_chrome.h"
#include "app/screens/support_champion.h"

#include <QAccessible>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace social {

namespace {

constexpr qreal noteSize = 16;

// The label starts without text; retranslate() or apply() fills it in later. Italic is set on a
// copy of the label's style, which is then handed back as a whole.
ui::TextLabel *note(const QColor &colour, QWidget *parent, bool italic = false)
{
    auto *label = new ui::TextLabel(QString(), ui::bodyStyle(noteSize, 400, 1.3, colour),
                                    Qt::AlignLeft, parent);
    if (italic) {
        ui::TextStyle style = label->style();
        style.italic = true;
        label->setStyle(style);
    }
    return label;
}

// Shows or hides widget unless it already is so (a hidden widget's show() would lay its parent
// out again).
void showIf(QWidget *widget, bool visible)
{
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pieces of the page

// An indeterminate progress bar: a gold run crossing a dark track while it is shown (a still,
// half-lit track with reduced motion).
class ActivityBar final : public QWidget
{
public:
    explicit ActivityBar(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("progress"));
        m_timer.setInterval(33);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Each tick of 33 ms moves the phase by 0.025, so it wraps at 1.5 after 60 ticks,
            // about two seconds.
            m_phase = std::fmod(m_phase + 0.025, 1.5);
            update();
        });
    }
    QSize sizeHint() const override { return {120, 4}; }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // The setting is read each time the bar is shown. Without the timer, paintEvent() draws
        // the still form.
        if (!ui::displaySettings().reducedMotion())
            m_timer.start();
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        // A hidden bar costs no ticks. The phase is kept, so the run goes on from where it stopped
        // when the bar is shown again.
        m_timer.stop();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel is taken off the top and the bottom: a bar 4 high has a track 3 high with a
        // corner radius of 1.5.
        const QRectF track = QRectF(rect()).adjusted(0, 0.5, 0, -0.5);
        const qreal radius = track.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::withAlpha(ui::palette::darkInk, 0.85));
        painter.drawRoundedRect(track, radius, radius);
        painter.setBrush(ui::palette::gold);
        // The timer doubles as the motion flag: when it does not run, the whole track is filled at
        // half strength and no moving run is drawn.
        if (!m_timer.isActive()) {
            painter.setOpacity(0.5);
            painter.drawRoundedRect(track, radius, radius);
            return;
        }
        const qreal run = 0.35 * track.width();
        // At phase 0 the run lies just left of the track (-0.35 to 0 of its width); at phase 1.35
        // it starts at the right end, and up to 1.5 the track stays empty before the next
        // crossing.
        const qreal left = track.left() + (m_phase - 0.35) * track.width();
        // The run starts and ends outside the track, so it is clipped to the track's rectangle.
        painter.setClipRect(track);
        painter.drawRoundedRect(QRectF(left, track.top(), run, track.height()), radius, radius);
    }

private:
    QTimer m_timer;
    qreal m_phase = 0;
};

// The action row: open (or, while hosting, close) a room, and refresh the list. Laid out by its
// own width (lobbyActionLook).
class LobbyActions final : public QWidget
{
public:
    LobbyActions(std::function<void()> onCreate, std::function<void()> onClose,
                 std::function<void()> onRefresh, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        ui::SupportButtonOptions create;
        create.accent = true;
        create.icon = QStringLiteral("group");
        m_create = new ui::SupportButton(QString(), std::move(onCreate), create, this);
        m_create->setObjectName(QStringLiteral("lobby-create"));
        m_close = new ui::SupportButton(QString(), std::move(onClose), {}, this);
        m_close->setObjectName(QStringLiteral("lobby-close"));
        // Create and close share one place in the row, and setHosting() swaps them. The row starts
        // in the state of a player who hosts no room.
        m_close->hide();
        ui::SupportButtonOptions refresh;
        refresh.icon = QStringLiteral("refresh");
        m_refresh = new ui::SupportButton(QString(), std::move(onRefresh), refresh, this);
        m_refresh->setObjectName(QStringLiteral("lobby-refresh"));
        // The row leads the tab order: the room's first control, then refresh.
        setTabOrder(m_create, m_close);
        setTabOrder(m_close, m_refresh);
    }

    // New labels change the size hints, so the parent is told through updateGeometry(). place() is
    // called as well because a row whose size stays the same gets no resize event.
    void setTexts(const QString &create, const QString &close, const QString &refresh)
    {
        m_create->setLabel(create);
        m_close->setLabel(close);
        m_refresh->setLabel(refresh);
        updateGeometry();
        place();
    }

    void setHosting(bool hosting)
    {
        QWidget *shown = hosting ? m_close : m_create;
        QWidget *hidden = hosting ? m_create : m_close;
        // Focus is read before anything is hidden, since Qt takes the focus away from a widget
        // that is being hidden. A keyboard user who has just pressed create then lands on close,
        // and the other way round.
        const bool moveFocus = hidden->hasFocus();
        showIf(shown, true);
        showIf(hidden, false);
        if (moveFocus)
            shown->setFocus(Qt::OtherFocusReason);
        // The two buttons may differ in size, so the swap can change the height of the row or
        // stack it.
        updateGeometry();
        place();
    }

    LobbyActionLook look() const
    {
        return lobbyActionLook(width(), ui::displaySettings().textScale());
    }
    bool hasHeightForWidth() const override { return true; }
    // The height comes from the same placement() that place() applies, so the space a layout
    // reserves matches what the buttons take up.
    int heightForWidth(int width) const override { return placement(width).height; }
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }
    QSize minimumSizeHint() const override { return {160, heightForWidth(160)}; }
    void place()
    {
        const Placement p = placement(width());
        m_create->setIconName(p.look.createIcon ? QStringLiteral("group") : QString());
        // Both buttons get the first rectangle, also the hidden one, so it is already in position
        // when setHosting() shows it.
        m_create->setGeometry(p.first);
        m_close->setGeometry(p.first);
        m_refresh->setGeometry(p.refresh);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    struct Placement
    {
        LobbyActionLook look;
        QRect first;
        QRect refresh;
        int height = 0;
    };

    // Computes the row for a given width without moving anything, so a layout can ask about widths
    // the row does not have yet.
    Placement placement(int width) const
    {
        constexpr int gap = 10;
        Placement p;
        p.look = lobbyActionLook(width, ui::displaySettings().textScale());
        // isHidden() tells which of the two was hidden explicitly. Unlike isVisible() it gives the
        // right answer before the page itself has been shown.
        const QSize first = (m_close->isHidden() ? m_create : m_close)->sizeHint();
        const QSize refresh = m_refresh->sizeHint();
        // The refresh button is never wider than the row, even when its label asks for more.
        const int natural = std::min(width, refresh.width());
        // Side by side only where both labels fit (a long translation or a large text scale
        // stacks them rather than clipping a label).
        if (p.look.sideBySide && first.width() + gap + refresh.width() <= width) {
            const int row = std::max(first.height(), refresh.height());
            // A width of 400 leaves 390 beside the gap: refresh gets a third, 130, and the first
            // button 260. A refresh button that needs 150 keeps 150, and the first gets 240. In a
            // panel narrower than 300, refresh takes its natural width without the third as a
            // minimum.
            const int refreshWidth =
                p.look.refreshNatural ? natural : std::max(natural, (width - gap) / 3);
            p.first = QRect(0, 0, width - gap - refreshWidth, row);
            p.refresh = QRect(width - refreshWidth, 0, refreshWidth, row);
            p.height = row;
        } else {
            p.first = QRect(0, 0, width, first.height());
            const int refreshWidth = p.look.refreshNatural ? natural : width;
            // A button that fills the width starts at 0; one of natural width is centred, so 120
            // in a row of 280 starts at 80.
            p.refresh = QRect((width - refreshWidth) / 2, first.height() + gap, refreshWidth,
                              refresh.height());
            // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1 added to
            // get a height.
            p.height = p.refresh.bottom() + 1;
        }
        return p;
    }

    ui::SupportButton *m_create = nullptr;
    ui::SupportButton *m_close = nullptr;
    ui::SupportButton *m_refresh = nullptr;
};

// The list's heading: a rule, the title on a small parchment plate, a rule.
class RoomsHeading final : public QWidget
{
public:
    explicit RoomsHeading(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_left(new ui::SupportRule(this))
        , m_right(new ui::SupportRule(this))
        , m_title(new ui::ParchmentTitle(QString(), titleSize, true, this))
    {
        m_title->setObjectName(QStringLiteral("lobby-rooms-title"));
        m_title->setHeading(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // A longer title widens the plate and may wrap, so both the height asked of the parent and the
    // positions of the two rules are renewed.
    void setText(const QString &text)
    {
        m_title->setText(text);
        updateGeometry();
        place();
    }
    QString text() const { return m_title->text(); }
    bool hasHeightForWidth() const override { return true; }
    // The title is measured at the width the plate will really have, not at the width of the
    // heading, and the result is rounded up so that no part of a pixel is lost.
    int heightForWidth(int width) const override
    {
        return qCeil(
            ui::ParchmentTitle::heightFor(m_title->text(), titleSize, true, plateWidth(width)));
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    static constexpr qreal titleSize = 18;

    qreal plateWidth(int width) const
    {
        const qreal text =
            ui::measureText(ui::supportType(titleSize, ui::palette::darkInk), m_title->text())
                .width();
        // The plate is the text plus 64, but at most 70 percent of the heading. In a heading of
        // 300 a text of 100 gives 164, while a text of 180 is held at 210 instead of 244.
        return std::min<qreal>(0.7 * width, text + 64);
    }
    void place()
    {
        const int plate = qRound(plateWidth(width()));
        const int plateHeight = heightForWidth(width());
        const int left = (width() - plate) / 2;
        m_title->setGeometry(left, 0, plate, plateHeight);
        const int middle = plateHeight / 2;
        // The rules keep 8 pixels from the plate. With a width of 300 and a plate of 164 the plate
        // starts at 68, the left rule spans 0 to 60, and the right one starts at 240 and is 60
        // long. The lower bound of 0 keeps a very narrow heading from giving a negative width.
        m_left->setGeometry(0, middle, std::max(0, left - 8), 1);
        m_right->setGeometry(left + plate + 8, middle, std::max(0, width() - left - plate - 8), 1);
    }

    ui::SupportRule *m_left;
    ui::SupportRule *m_right;
    ui::ParchmentTitle *m_title;
};

// ---------------------------------------------------------------------------------------------
// LobbyRoomRow

namespace {

constexpr int rowPadding = 10;
constexpr int rowIcon = 26;
// Texts start at 38: the icon's 26 plus a gap of 12. A join button below the texts starts there
// too.
constexpr int rowTextLeft = rowIcon + 12;
constexpr int rowGap = 12;

} // namespace

LobbyRoomRow::LobbyRoomRow(QString roomId, std::function<void()> onJoin, QWidget *parent)
    : QWidget(parent)
    , m_roomId(std::move(roomId))
{
    // The room's id is part of the object name, so a single row can be found by its room.
    setObjectName(QStringLiteral("lobby-room-") + m_roomId);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_rule = new ui::SupportRule(this);
    m_icon = new ui::GameGlyph(QStringLiteral("group"), rowIcon, this, ui::palette::gold);
    m_title = new ui::TextLabel(QString(), ui::supportType(20), Qt::AlignLeft, this);
    m_title->setObjectName(QStringLiteral("lobby-room-title"));
    m_players = new ui::TextLabel(
        QString(), ui::supportType(17, ui::withAlpha(ui::palette::lightText, 0.85), true),
        Qt::AlignLeft, this);
    m_players->setObjectName(QStringLiteral("lobby-room-players"));
    ui::SupportButtonOptions join;
    join.accent = true;
    m_join = new ui::SupportButton(QString(), std::move(onJoin), join, this);
    m_join->setObjectName(QStringLiteral("lobby-join"));
    // The button stays hidden until setContent() says that the room can be joined, so the player's
    // own room does not offer it.
    m_join->hide();
}

void LobbyRoomRow::setContent(const Content &content)
{
    // placeRows() sends content to every listed row, also to those that did not change; this
    // return spares them a new layout.
    if (content == m_content)
        return;
    const Content previous = std::exchange(m_content, content);
    m_title->setText(m_content.title);
    m_players->setText(m_content.players);
    m_join->setLabel(m_content.joinLabel);
    // Join buttons share one label, so the description adds the player count for assistive
    // technology.
    m_join->setAccessibleDescription(m_content.players);
    // The button's visibility is settled before the row is measured and placed again below.
    showIf(m_join, m_content.joinable);
    if (previous.joinable != m_content.joinable || previous.title != m_content.title
        || previous.players != m_content.players || previous.joinLabel != m_content.joinLabel) {
        updateGeometry();
        place();
    }
}

LobbyRowLook LobbyRoomRow::look() const
{
    return placement(width()).look;
}

// Computes all rectangles of the row for one width. heightForWidth() uses the height and place()
// the rectangles, so a change made here reaches both.
LobbyRoomRow::Placement LobbyRoomRow::placement(int width) const
{
    Placement p;
    p.look = lobbyRowLook(width, ui::displaySettings().textScale());
    p.rule = QRect(0, 0, width, 1);
    const int top = 1 + rowPadding;
    const QSize button = m_join->sizeHint();
    // The button can grow beyond the minimum for a long label, and the texts give up that much
    // room.
    const int buttonWidth = std::max(lobbyJoinMinWidth, button.width());
    const bool beside = m_content.joinable && p.look.buttonBeside;
    // In a row of 400 with a button at the minimum of 103, the texts get 400 - 38 - 115 = 247;
    // without a button beside them they get 362. The floor of 40 keeps the heights measurable in a
    // very narrow row.
    const int textWidth = std::max(40, width - rowTextLeft - (beside ? rowGap + buttonWidth : 0));
    const int titleHeight = m_title->heightForWidth(textWidth);
    const int playersHeight = m_players->heightForWidth(textWidth);
    const int textHeight = titleHeight + 2 + playersHeight;
    int bottom = 0;
    if (beside) {
        // The taller of the two sets the height and the other is centred against it: with texts of
        // 50 and a button of 40, the texts start at 11 and the button at 16.
        const int row = std::max(textHeight, button.height());
        const int textTop = top + (row - textHeight) / 2;
        p.title = QRect(rowTextLeft, textTop, textWidth, titleHeight);
        p.players = QRect(rowTextLeft, textTop + titleHeight + 2, textWidth, playersHeight);
        p.join = QRect(width - buttonWidth, top + (row - button.height()) / 2, buttonWidth,
                       button.height());
        bottom = top + row;
    } else {
        p.title = QRect(rowTextLeft, top, textWidth, titleHeight);
        p.players = QRect(rowTextLeft, top + titleHeight + 2, textWidth, playersHeight);
        bottom = p.players.bottom() + 1;
        if (m_content.joinable) {
            // Below the texts the button keeps its own width, cut down where the row is too narrow
            // for it. A room that cannot be joined reserves no space here.
            p.join = QRect(rowTextLeft, bottom + 8, std::min(buttonWidth, width - rowTextLeft),
                           button.height());
            bottom = p.join.bottom() + 1;
        }
    }
    // The icon is centred on the title alone, not on both texts: a title 34 high moves it down by
    // 4. Beside a title lower than the icon it starts level with the title's top instead of rising
    // above it.
    p.icon = QRect(0, p.title.top() + std::max(0, (titleHeight - rowIcon) / 2), rowIcon, rowIcon);
    p.height = bottom + rowPadding;
    return p;
}

void LobbyRoomRow::place()
{
    const Placement p = placement(width());
    m_rule->setGeometry(p.rule);
    m_icon->setGeometry(p.icon);
    m_title->setGeometry(p.title);
    m_players->setGeometry(p.players);
    // placement() leaves the join rectangle empty for a room that cannot be joined, so the hidden
    // button is not given it.
    if (m_content.joinable)
        m_join->setGeometry(p.join);
}

int LobbyRoomRow::heightForWidth(int width) const
{
    return placement(width).height;
}

QSize LobbyRoomRow::sizeHint() const
{
    return {480, heightForWidth(480)};
}

QSize LobbyRoomRow::minimumSizeHint() const
{
    return {160, heightForWidth(160)};
}

void LobbyRoomRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// ---------------------------------------------------------------------------------------------
// PublicLobbyScreen

PublicLobbyScreen::RoomSource PublicLobbyScreen::facadeRooms(std::shared_ptr<api::VornApi> facade)
{
    // The lambda is no coroutine itself: it passes on the task of get(). Its captured pointer
    // keeps the facade alive for as long as the source is held.
    return [facade = std::move(facade)]() -> QCoro::Task<Json> {
        return facade->get(QStringLiteral("lobby/list"));
    };
}

// Runs detached from the page, which may be destroyed while the reply is awaited. That is why the
// page comes as a QPointer and the source by value: the coroutine's frame then holds its own copy.
QCoro::Task<> PublicLobbyScreen::loadRooms(QPointer<PublicLobbyScreen> page,
                                           PublicLobbyScreen::RoomSource source)
{
    std::optional<QList<LobbyRoom>> rooms;
    try {
        const Json reply = co_await source();
        // Reading the reply inside the try treats a malformed list like a failed request.
        rooms = readLobbyRooms(reply);
    } catch (...) {
        // Any failure, of the service or of the reply's shape, keeps the rooms shown and says
        // that the list could not be loaded.
        rooms.reset();
    }
    // Success and failure both end here, with none standing for failure. finishLoad() has to be
    // reached, as it clears m_loading and load() refuses to start while that is set.
    if (page)
        page->finishLoad(std::move(rooms));
}

PublicLobbyScreen::PublicLobbyScreen(std::shared_ptr<GameController> controller, RoomSource source,
                                     PublicLobbyTiming timing, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_source(std::move(source))
    , m_timing(timing)
{
    setObjectName(QStringLiteral("lobbies"));
    // A source passed in takes precedence over the controller's service. With neither, m_source
    // stays empty and load() does nothing.
    if (!m_source && controller)
        m_source = facadeRooms(controller->apiPointer());
    m_timer.setInterval(m_timing.refresh);
    // The foreground is asked again at each tick, because the timer stops only once
    // followLifecycle() has run after a change.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const auto game = m_controller.lock();
        if (game && game->foreground())
            load();
    });
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(m_timing.progressDelay);
    // Fires when a reload has taken longer than the delay; from then on read() reports progress
    // for as long as the load runs.
    connect(&m_progressDelay, &QTimer::timeout, this, [this] {
        m_progressDue = true;
        refresh();
    });
    // The widgets must exist before the first refresh(), since apply() uses them without checking
    // for null.
    build();
    if (controller)
        connect(controller.get(), &GameController::updated, this, &PublicLobbyScreen::refresh);
    connect(&ui::displaySettings(), &ui::DisplaySettings::changed, this, [this] {
        // The size rules read the text scale.
        m_actions->updateGeometry();
        m_actions->place();
        for (LobbyRoomRow *row : std::as_const(m_rows))
            row->updateGeometry();
    });
    // refresh() sets the texts only when the locale differs from the last state, so the first
    // texts are set here whatever that comparison says.
    retranslate();
    refresh();
    // Loading comes last, because it calls refresh() itself and may finish at once if the source
    // does not have to wait.
    load();
}

PublicLobbyScreen::~PublicLobbyScreen() = default;

void PublicLobbyScreen::build()
{
    const auto controller = m_controller.lock();
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("lobby-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ui::ScrollBar);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("lobby-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 14, 20);
    column->setSpacing(14);

    // The empty rule means that the deck cannot be changed while the controller is busy or the
    // player waits in a room.
    m_champion = new screens::SupportChampion(controller,
                                              gated(QStringLiteral("social.change_deck"), {},
                                                    [this] {
                                                        if (const auto game = m_controller.lock();
                                                            game && !game->disposed())
                                                            game->go(QStringLiteral("decks"));
                                                    }),
                                              false, content);
    m_champion->setObjectName(QStringLiteral("lobby-champion"));
    column->addWidget(m_champion);

    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("lobby-panel"));
    auto *panelColumn = new QVBoxLayout(inner);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(12);
    // The buttons' actions keep a weak pointer, so the page's widgets do not extend the
    // controller's life.
    const std::weak_ptr<GameController> weak = m_controller;
    // The rules differ by control. Create uses the defaults and is refused while busy or waiting.
    // Close passes {true, false}, as it is needed precisely while waiting. Refresh passes {true,
    // true}: it works while waiting but not during a load.
    m_actions = new LobbyActions(
        gated(QStringLiteral("lobby_create"), {},
              [weak] {
                  if (const auto game = weak.lock(); game && !game->disposed())
                      detached::start(game->createPublicLobby(), "open a public room");
              }),
        gated(QStringLiteral("lobby_close"), {true, false},
              [weak] {
                  if (const auto game = weak.lock(); game && !game->disposed())
                      detached::start(game->leaveQueue(), "close the public room");
              }),
        gated(QStringLiteral("lobby_refresh"), {true, true}, [this] { load(); }), inner);
    m_actions->setObjectName(QStringLiteral("lobby-actions"));
    panelColumn->addWidget(m_actions);
    m_hostNote = note(ui::palette::lightText, inner);
    m_hostNote->setObjectName(QStringLiteral("lobby-host-note"));
    panelColumn->addWidget(m_hostNote);
    // This bar follows the controller's busy flag; the one in m_progress follows the loading of
    // the list. Both can show at the same time.
    m_busyBar = new ActivityBar(inner);
    m_busyBar->setObjectName(QStringLiteral("lobby-busy"));
    panelColumn->addWidget(m_busyBar);
    m_actionError = note(ui::palette::messageError, inner);
    m_actionError->setObjectName(QStringLiteral("lobby-action-error"));
    panelColumn->addWidget(m_actionError);
    m_heading = new RoomsHeading(inner);
    m_heading->setObjectName(QStringLiteral("lobby-rooms"));
    panelColumn->addWidget(m_heading);

    m_progress = new QWidget(inner);
    m_progress->setObjectName(QStringLiteral("lobby-loading"));
    auto *progressColumn = new QVBoxLayout(m_progress);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(6);
    progressColumn->addWidget(new ActivityBar(m_progress));
    m_refreshing = note(ui::palette::lightText, m_progress, true);
    m_refreshing->setObjectName(QStringLiteral("lobby-refreshing"));
    progressColumn->addWidget(m_refreshing);
    panelColumn->addWidget(m_progress);
    m_loadError = note(ui::palette::messageError, inner);
    m_loadError->setObjectName(QStringLiteral("lobby-load-error"));
    panelColumn->addWidget(m_loadError);
    m_empty = note(ui::withAlpha(ui::palette::lightText, 0.85), inner);
    m_empty->setObjectName(QStringLiteral("lobby-empty"));
    panelColumn->addWidget(m_empty);

    auto *rows = new QWidget(inner);
    rows->setObjectName(QStringLiteral("lobby-room-list"));
    m_rowList = new QVBoxLayout(rows);
    m_rowList->setContentsMargins(0, 0, 0, 0);
    m_rowList->setSpacing(0);
    panelColumn->addWidget(rows);
    m_closingRule = new ui::SupportRule(inner);
    panelColumn->addWidget(m_closingRule);
    panelColumn->setSpacing(10);
    // refresh() touches nothing while the state equals the one before it, so the widgets that
    // stand for a condition must start out hidden.
    for (QWidget *hidden :
         {static_cast<QWidget *>(m_hostNote), static_cast<QWidget *>(m_busyBar),
          static_cast<QWidget *>(m_actionError), m_progress, static_cast<QWidget *>(m_loadError),
          static_cast<QWidget *>(m_empty), static_cast<QWidget *>(m_closingRule)}) {
        hidden->hide();
    }
    auto *panel = new ui::SupportPanel(inner, QMargins(18, 16, 18, 16));
    panel->setObjectName(QStringLiteral("lobby-panel-frame"));
    column->addWidget(panel);

    m_detail = new ui::TextLabel(
        QString(), ui::bodyStyle(15, 400, 1.3, ui::withAlpha(ui::palette::lightText, 0.8)),
        Qt::AlignCenter, content);
    m_detail->setObjectName(QStringLiteral("lobby-detail"));
    column->addWidget(m_detail);
    column->addStretch(1);
    m_scroll->setWidget(content);
    // The list shows the page's background (setWidget turns filling on).
    content->setAutoFillBackground(false);

    ui::SupportScreenOptions options;
    options.onBack = [this] { back(); };
    options.maxWidth = 700;
    options.caveArt = true;
    options.titleMaxWidth = 330;
    m_page = new ui::SupportScreen(controller, t(QStringLiteral("public_lobby")), m_scroll, options,
                                   this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
}

// Without a controller the key itself is returned, so labels still get some text.
QString PublicLobbyScreen::t(const QString &key) const
{
    const auto game = m_controller.lock();
    return game ? game->t(key) : key;
}

LobbyGateState PublicLobbyScreen::gateState() const
{
    LobbyGateState state;
    if (const auto game = m_controller.lock()) {
        state.busy = game->busy();
        state.waiting = game->waiting();
    }
    // m_loading is set during quiet timed reloads too, so refresh can be refused while no progress
    // bar is showing.
    state.loading = m_loading;
    return state;
}

// Wraps an action so that lobbyRefusal() is asked first. The gate reads the state when it runs,
// not when the button is built, and keeps its own copy of the rule.
std::function<void()> PublicLobbyScreen::gated(QString titleKey, LobbyGateRule rule,
                                               std::function<void()> action)
{
    QPointer<PublicLobbyScreen> self(this);
    ui::Gate gate = [self, rule]() -> std::optional<QString> {
        // The QPointer keeps the gate from reading a page that has been destroyed; in that case it
        // reports no reason to refuse.
        if (!self)
            return std::nullopt;
        return lobbyRefusal(self->gateState(), rule);
    };
    return ui::gatedAction(this, ui::lookupOf(m_controller.lock()), std::move(titleKey),
                           std::move(gate), std::move(action));
}

void PublicLobbyScreen::back()
{
    const auto game = m_controller.lock();
    if (!game || game->disposed())
        return;
    // With no room to leave, back goes straight home, and the gate is not asked.
    if (!game->waiting()) {
        game->go(QStringLiteral("home"));
        return;
    }
    const std::weak_ptr<GameController> weak = game;
    // While waiting, back leaves the room and does not itself go home. The gated action is built
    // and run on the spot by the trailing call, and with {true, false} only the busy state can
    // refuse it.
    gated(QStringLiteral("back"), {true, false}, [weak] {
        if (const auto held = weak.lock(); held && !held->disposed())
            detached::start(held->leaveQueue(), "leave the public room");
    })();
}

namespace {

// Joins a room; when the join did not lead into the duel (it failed and the controller stays
// on the lobbies), the list is loaded again, as long as the page is still there.
QCoro::Task<> joinRoom(QPointer<PublicLobbyScreen> page, std::shared_ptr<GameController> game,
                       QString roomId)
{
    // The shared pointer in the coroutine's frame keeps the controller alive during the join. The
    // page is not kept alive, so it is checked again afterwards.
    co_await game->joinPublicLobby(roomId);
    if (!page || game->disposed())
        co_return;
    if (game->screen() == QLatin1String("lobbies"))
        page->load();
}

} // namespace

void PublicLobbyScreen::join(const QString &roomId)
{
    const auto game = m_controller.lock();
    if (!game || game->disposed())
        return;
    // The id is copied into the coroutine's parameter, so the join does not depend on the caller's
    // string or on the row that was clicked.
    detached::start(joinRoom(QPointer<PublicLobbyScreen>(this), game, roomId), "join a room");
}

void PublicLobbyScreen::load()
{
    const auto game = m_controller.lock();
    // One load runs at a time. The timer, the refresh button and a failed join can all ask for
    // one, and a request made during a load is dropped rather than queued.
    if (m_loading || !m_source || !game || game->disposed())
        return;
    m_loading = true;
    // The first load shows its progress at once, because there is no list to look at yet. Later
    // ones show it only if they outlast the delay, so that quick timed reloads do not flicker.
    m_progressDue = !m_loadedOnce;
    if (!m_progressDue)
        m_progressDelay.start();
    // The flags are set and shown before the request starts, since a source that answers at once
    // runs finishLoad() inside the next call. Setting them afterwards would leave m_loading stuck
    // at true.
    refresh();
    detached::start(loadRooms(QPointer<PublicLobbyScreen>(this), m_source), "lobby list");
}

void PublicLobbyScreen::finishLoad(std::optional<QList<LobbyRoom>> rooms)
{
    m_loading = false;
    // A failed load counts as well, so the next attempt is one of the quiet, delayed ones.
    m_loadedOnce = true;
    m_progressDue = false;
    // A reload that ends before the delay has run out passes without the progress bar appearing.
    m_progressDelay.stop();
    m_loadFailed = !rooms;
    // On failure m_rooms is left alone, so the last good list stays on screen beside the error.
    if (rooms)
        m_rooms = std::move(*rooms);
    refresh();
}

void PublicLobbyScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shown = true;
    followLifecycle();
}

void PublicLobbyScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_shown = false;
    followLifecycle();
}

// Keeps the polling timer running just while the page is shown and the game is in the foreground.
// It is called on show, on hide and from each refresh(), which is how a change of the foreground
// is noticed.
void PublicLobbyScreen::followLifecycle()
{
    const auto game = m_controller.lock();
    const bool active = m_shown && game && !game->disposed() && game->foreground();
    // The isActive() test matters: starting a running QTimer restarts its interval, so frequent
    // controller updates would keep pushing the next poll away.
    if (active && !m_timer.isActive())
        m_timer.start();
    else if (!active && m_timer.isActive())
        m_timer.stop();
}

PublicLobbyScreen::State PublicLobbyScreen::read() const
{
    State state;
    const auto game = m_controller.lock();
    // Without a controller the default state is returned, which does not carry over m_rooms
    // either.
    if (!game)
        return state;
    state.locale = game->strings().locale();
    // Waiting alone is not hosting: a lobby id must be there too before the close button and the
    // host note appear.
    state.hosting = game->waiting() && game->lobbyId().has_value();
    state.busy = game->busy();
    if (const auto &code = game->error()) {
        // The error is stored as a text key and translated in apply(), so it can be shown again in
        // another language.
        state.actionError = *code == QLatin1String("LOBBY_UNAVAILABLE")
                                ? QStringLiteral("lobby_unavailable")
                                : QStringLiteral("lobby_action_error");
    }
    state.showProgress = m_loading && m_progressDue;
    state.loadFailed = m_loadFailed;
    // The empty text needs a load that has finished without failing. Before the first reply, and
    // after a failure with no rooms kept, it stays away; during a quiet reload of an empty list it
    // stays in place.
    state.empty = !state.showProgress && m_loadedOnce && m_rooms.isEmpty() && !m_loadFailed;
    state.rooms = m_rooms;
    return state;
}

void PublicLobbyScreen::refresh()
{
    followLifecycle();
    State next = read();
    // Controller updates that change nothing visible end here, without touching a widget.
    if (next == m_state)
        return;
    // The new state is stored before apply() runs, since apply() reads m_state and gets the old
    // state as its argument for comparison.
    const State previous = std::exchange(m_state, std::move(next));
    ++m_changes;
    apply(previous);
}

// Covers the fixed texts only. The action error and the texts inside the rows depend on the state,
// so apply() renews them itself when the locale changes.
void PublicLobbyScreen::retranslate()
{
    m_page->setTitle(t(QStringLiteral("public_lobby")));
    m_actions->setTexts(t(QStringLiteral("lobby_create")), t(QStringLiteral("lobby_close")),
                        t(QStringLiteral("social.refresh")));
    m_hostNote->setText(t(QStringLiteral("lobby_host_waiting")));
    m_heading->setText(t(QStringLiteral("lobby_rooms")));
    m_refreshing->setText(t(QStringLiteral("social.refreshing")));
    m_loadError->setText(t(QStringLiteral("lobby_load_error")));
    m_empty->setText(t(QStringLiteral("lobby_empty")));
    m_detail->setText(t(QStringLiteral("lobby_detail")));
}

void PublicLobbyScreen::apply(const State &previous)
{
    const bool retranslated = previous.locale != m_state.locale;
    if (retranslated)
        retranslate();
    if (retranslated || previous.actionError != m_state.actionError) {
        // When an error clears, the old text stays in the label, which is hidden a few lines
        // further on.
        if (!m_state.actionError.isEmpty())
            m_actionError->setText(t(m_state.actionError));
    }
    if (previous.hosting != m_state.hosting)
        m_actions->setHosting(m_state.hosting);
    showIf(m_hostNote, m_state.hosting);
    showIf(m_busyBar, m_state.busy);
    showIf(m_actionError, !m_state.actionError.isEmpty());
    if (m_state.showProgress && !previous.showProgress) {
        showIf(m_progress, true);
        // A live region: the text is announced when the load starts showing.
        QAccessibleEvent shown(m_refreshing, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    } else {
        // While progress goes on showing, this branch runs, so the announcement is made once per
        // appearance and not at each change of state.
        showIf(m_progress, m_state.showProgress);
    }
    showIf(m_loadError, m_state.loadFailed);
    showIf(m_empty, m_state.empty);
    // A new locale also passes through here, because the row titles, player counts and join labels
    // are translated in placeRows().
    if (retranslated || previous.rooms != m_state.rooms)
        placeRows();
}

// Matches the rows to the list in two passes: first it drops the rows of rooms that are gone, then
// it creates, updates and orders the rest. Rows are keyed by room id, which works because
// readLobbyRooms() lets no empty or repeated id through.
void PublicLobbyScreen::placeRows()
{
    // Rows of rooms that left the list go; the others are kept and told what changed.
    QSet<QString> listed;
    for (const LobbyRoom &room : std::as_const(m_state.rooms))
        listed.insert(room.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        // Taking the row out of the layout at once, before its deletion, keeps the layout's
        // indexes in step with the list for the second pass.
        m_rowList->removeWidget(it.value());
        // A row may be running its own join handler: it goes between events.
        it.value()->hide();
        it.value()->deleteLater();
        // erase() returns the next entry, so the loop does not step forward itself.
        it = m_rows.erase(it);
    }
    const auto game = m_controller.lock();
    const QString yourRoom = t(QStringLiteral("lobby_your_session"));
    const QString publicRoom = t(QStringLiteral("public_lobby"));
    const QString joinLabel = t(QStringLiteral("lobby_join"));
    for (int index = 0; index < m_state.rooms.size(); ++index) {
        const LobbyRoom &room = m_state.rooms[index];
        LobbyRoomRow *row = m_rows.value(room.id);
        if (!row) {
            // The handler needs its own copy of the id, as the reference points into a list that
            // later loads replace.
            const QString id = room.id;
            row = new LobbyRoomRow(
                id, gated(QStringLiteral("lobby_join"), {}, [this, id] { join(id); }),
                m_rowList->parentWidget());
            m_rows.insert(id, row);
            ++m_rowsMade;
        }
        LobbyRoomRow::Content content;
        content.title = room.own ? yourRoom : publicRoom;
        // The count and the capacity are passed as named values, so the translation decides where
        // they stand in the sentence.
        content.players = game ? game->t(QStringLiteral("lobby_players"),
                                         {{QStringLiteral("count"), room.players},
                                          {QStringLiteral("capacity"), room.capacity}})
                               : QString();
        content.joinLabel = joinLabel;
        content.joinable = !room.own;
        // Existing rows take this path as well, so a changed player count updates a row without
        // building it again.
        row->setContent(content);
        // Rows keep their place; one that moved (or is new) is put where the list has it.
        if (m_rowList->indexOf(row) != index) {
            m_rowList->removeWidget(row);
            m_rowList->insertWidget(index, row);
        }
        // A new row shows once it has its place in the list.
        if (row->isHidden())
            row->show();
    }
    // A row draws a rule only along its own top, so the last one needs this rule beneath it; an
    // empty list needs none.
    showIf(m_closingRule, !m_state.rooms.isEmpty());
}

} // namespace social
