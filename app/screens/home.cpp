/*
 * Decides how the home page looks for a given size, text scale and language, then builds its
 * widgets once and places them by hand. The free functions at the top are pure and turn numbers
 * into layout choices; HomeScreen feeds them and applies the results. A controller update runs
 * refresh, which reads a fresh State, compares it with the shown one and lets apply touch just
 * what differs, ending in placeChildren if the geometry may change. Resizes and display setting
 * changes go straight to placeChildren. Presses on gated buttons pass through arenaAction, which
 * asks arenaRefusal whether the action may run now.
 */
#include "app/screens/home.h"

#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "app/kit/bindings.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/screens/champion.h"
#include "app/screens/help.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// Distances of the hand-made layout. placeChildren uses most of them twice, once when summing the
// menu's height and once when placing, so both uses must stay in step.
constexpr qreal tileGap = 10;
constexpr qreal stackedTileGap = 6;
constexpr qreal menuGap = 12;
constexpr qreal footerGap = 14;
constexpr qreal sidePadding = 16;
constexpr qreal largeStripIndent = 145;

// The factor the user's text size makes of 22, held to 1..3: how much tiles grow.
qreal tileGrowth(qreal textScale)
{
    // Text below normal size does not shrink tiles: a scale of 0.8 gives 1, 1.5 gives 1.5 and 4
    // gives 3.
    return std::clamp(22 * textScale / 22, 1.0, 3.0);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Pure decisions

HomeLayout homeLayout(const HomeLayoutInput &input)
{
    // Breakpoints build on each other: large implies wide, and compact excludes it. A 1200 x 800
    // window is wide and large with a hero 752 high; a 390 x 700 one is neither wide nor compact
    // and gets 255.5.
    const qreal w = input.width;
    const qreal h = input.height;
    const bool scaledUp = 20 * input.textScale > 20;
    HomeLayout layout;
    layout.wide = w >= 860;
    layout.large = layout.wide && h >= 740 && w >= 1120;
    layout.compact = !layout.wide && h < 680;
    if (layout.wide)
        layout.heroHeight = std::clamp(0.94 * h, 320.0, 845.0);
    else if (layout.compact)
        layout.heroHeight = 220;
    else
        layout.heroHeight = std::clamp(0.365 * h, 236.0, 300.0);
    // Not the same as large: at 1200 x 740 the layout is large, but the hero is 695.6 high and so
    // not big.
    layout.bigHero = layout.wide && layout.heroHeight >= 700;
    layout.stackedFooter = scaledUp || w < 350;
    // Stacking wins over upright buttons. For Russian, the upright form applies below 465 and
    // again from 860 up to 1360, where the three buttons share a menu column narrower than the
    // page.
    layout.uprightFooter = !layout.stackedFooter && input.locale == QLatin1String("ru")
                           && (w < 465 || (layout.wide && w < 1360));
    layout.stackedTiles = scaledUp && w < 620;
    // The picture is dropped once the scaled text passes 28, which is a text scale of about 1.27.
    layout.primaryPicture = 22 * input.textScale <= 28;
    layout.contentMaxWidth = layout.wide ? 1536 : 670;
    return layout;
}

HeroPlacement heroPlacement(const HomeLayout &layout, qreal heroWidth)
{
    // Negative offsets mean overhang: the logo sticks out past the hero's right edge in wide
    // layouts, and the figure past its bottom in narrow ones.
    HeroPlacement placement;
    const qreal h = layout.heroHeight;
    // The figure's side follows the hero's height but is capped by its width. In a narrow layout
    // with a hero 255.5 high and 358 wide, 1.24 times the height gives 316.8 and the cap gives
    // 304.3, so 304.3 is used.
    const qreal cap = (layout.bigHero ? 1.37 : layout.wide ? 1.29 : 0.85) * heroWidth;
    placement.figureSide = std::min(layout.wide ? h : 1.24 * h, cap);
    placement.figureLeft = layout.bigHero ? -65 : layout.wide ? -46 : -31;
    placement.figureBottom = layout.wide ? 8 : -37;
    placement.logoHeight = (layout.bigHero ? 0.33 : layout.wide ? 0.31 : 0.75) * h;
    placement.logoBoxWidth = 0.57 * heroWidth;
    placement.logoTop = layout.wide ? -10 : 4;
    placement.logoRight = layout.bigHero ? -115 : layout.wide ? -87 : 0;
    return placement;
}

PrimaryButtonLook primaryButtonLook(const HomeLayout &layout, bool hasMatch, qreal width)
{
    PrimaryButtonLook look;
    look.picture = layout.primaryPicture;
    look.contentEnd = look.picture ? pictureArtStart : 1;
    look.minHeight = layout.large ? 198 : layout.wide ? 135 : 105;
    // Resuming on a narrow page with the picture gets its own smaller font, icon and padding; the
    // other cases share the sizes by layout class.
    const bool narrowResume = hasMatch && !layout.wide && layout.primaryPicture;
    if (hasMatch)
        look.fontSize = narrowResume ? 26 : 32;
    else
        look.fontSize = layout.large ? 92 : layout.wide ? 58 : 48;
    if (narrowResume) {
        look.iconSize = 36;
        // Padding shrinks with the width and stops at 58: a width of 360 gives 54.4, while 390
        // gives 59.2 and is held to 58. The lower bound keeps it from going negative below 20.
        look.hPadding = std::clamp(0.16 * (width - 20), 0.0, 58.0);
    } else {
        look.iconSize = layout.large ? 89 : layout.wide ? 57 : 43;
        look.hPadding = 28;
    }
    return look;
}

MenuTileLook menuTileLook(qreal tileWidth, qreal minHeight, qreal textScale,
                          std::optional<qreal> maxTitleWidth)
{
    MenuTileLook look;
    // Enlarged text rules out roomy, and with it the wide and tall looks that depend on it.
    const bool unscaled = 22 * textScale <= 22;
    look.roomy = unscaled && tileWidth >= 335;
    look.wideTile = look.roomy && tileWidth > 500;
    look.tiny = tileWidth < 180;
    look.tall = look.roomy && minHeight >= 110 && tileWidth >= 370;
    look.chevron = !look.tiny;
    // The limit has three forms: absent, finite and infinite. Just a finite one is passed on as
    // titleWidth, and an infinite one also turns off the 39 size below.
    const bool unlimited = maxTitleWidth && std::isinf(*maxTitleWidth);
    if (look.tall && maxTitleWidth && !unlimited)
        look.titleWidth = *maxTitleWidth;
    // The order matters, since a wide tile is also roomy and may be tall. A tile 400 wide and 119
    // high gets 39 with a limit of 135, but 34 with an infinite one; at 174 wide it is tiny and
    // gets 17.
    if (look.wideTile)
        look.titleSize = look.tall ? 52 : 43;
    else if (look.tall && !unlimited)
        look.titleSize = 39;
    else if (look.roomy)
        look.titleSize = 34;
    else if (look.tiny)
        look.titleSize = 17;
    else
        look.titleSize = 21;
    // The tall test above used the height before growth; here 65 at a text scale of 1.5 becomes
    // 97.5.
    look.minHeight = minHeight * tileGrowth(textScale);
    return look;
}

// Returns the text key of the reason an action is refused, or nullopt when it may run. The first
// matching reason wins: waiting in the queue, then busy, then not ready. A player who is queued
// while the controller is busy is therefore told to leave the queue first, provided the action is
// one the queue blocks.
std::optional<QString> arenaRefusal(const ArenaState &state, bool blockedWhenQueued,
                                    bool needsConnection)
{
    if (blockedWhenQueued && state.waiting)
        return QStringLiteral("home_leave_queue_first");
    if (state.busy)
        return QStringLiteral("home_action_pending");
    // An error matters just while the controller is not ready; once it is ready, a remaining error
    // does not refuse the action.
    if (needsConnection && !state.ready)
        return state.error ? QStringLiteral("service_error") : QStringLiteral("home_connect_first");
    return std::nullopt;
}

QString homeStoryPlate()
{
    return ui::pictures::inAssets(ui::pictures::homeStoryTile);
}

QString homeFriendPlate()
{
    return ui::pictures::inAssets(ui::pictures::homeFriendTile);
}

QString homeBattlePicture()
{
    return ui::pictures::inAssets(ui::pictures::homeBattleTile);
}

QStringList homeScreenPictures(int windowWidth)
{
    QStringList pictures{
        ui::backgroundPicture(ui::backgrounds::home, windowWidth),
        ui::pictures::inAssets(ui::pictures::logo),
        homeBattlePicture(),
        homeStoryPlate(),
        homeFriendPlate(),
        ui::chrome::buttonSecondary,
    };
    for (const char *icon : {"smart_toy_outlined", "menu_book", "group", "people", "settings"}) {
        // Icons without a picture give an empty path and are skipped, and icons that share a
        // picture are listed once.
        const QString glyph = ui::glyphPicture(QLatin1String(icon));
        if (!glyph.isEmpty() && !pictures.contains(glyph))
            pictures.append(glyph);
    }
    return pictures;
}

// ---------------------------------------------------------------------------------------------
// HomeScreen

namespace {

// A thin gold rule between footer buttons, vertical or horizontal by its shape.
class FooterRule final : public QWidget
{
public:
    explicit FooterRule(QWidget *parent)
        : QWidget(parent)
    {
        // Lets clicks on the line pass through to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The shape picks the direction, so one class serves both footers: 1 wide and tall in a
        // row, 1 high and broad in a stack. A square counts as horizontal.
        const bool vertical = height() > width();
        QLinearGradient fade(QPointF(0, 0), vertical ? QPointF(0, height()) : QPointF(width(), 0));
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.5, ui::withAlpha(ui::palette::gold, 0.8));
        fade.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), fade);
    }
};

} // namespace

HomeScreen::HomeScreen(std::shared_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("home-screen"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("home-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // placeChildren sizes the content itself; a resizable widget would have that size overridden
    // by the scroll area.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab and the pad move between the menu's controls, never onto the scroll area itself.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // Lets eventFilter notice when the scroll bar takes width from the viewport, which does not
    // resize this screen.
    m_scroll->viewport()->installEventFilter(this);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("home-content"));
    m_scroll->setWidget(m_content);
    // The scroll area fills its widget by default; the cave behind the screen shows through.
    m_content->setAutoFillBackground(false);

    m_hero = new HomeHero(controller, m_content);
    m_strip = new HomeDeckStrip([this] { go(QStringLiteral("decks")); }, m_content);
    m_strip->setObjectName(QStringLiteral("home-deck"));

    // The callbacks hold a weak pointer, so the buttons do not keep the controller alive.
    const std::weak_ptr<GameController> weak = controller;
    ui::ButtonOptions primary;
    primary.primary = true;
    primary.expand = true;
    // Created without a label; placeChildren supplies the label, icon and sizes, because they
    // depend on the match state and the layout.
    m_primary = new ui::OstleButton(
        QString(),
        [this, weak] {
            const auto game = weak.lock();
            if (!game || game->disposed())
                return;
            // Decided at press time, so one button serves both states. Resuming is allowed while
            // queued, but starting a bot duel is not; both need a connection.
            if (m_state.hasMatch) {
                arenaAction(
                    QStringLiteral("resume_match"),
                    [weak] {
                        if (const auto g = weak.lock(); g && !g->disposed())
                            detached::start(g->resume(), "resume");
                    },
                    false, true)();
            } else {
                arenaAction(
                    QStringLiteral("fight_bot"),
                    [weak] {
                        if (const auto g = weak.lock(); g && !g->disposed())
                            detached::start(g->quickBot(), "bot duel");
                    },
                    true, true)();
            }
        },
        primary, m_content);
    m_primary->setObjectName(QStringLiteral("home-bot"));

    // Makes a press handler that builds the gated action and runs it at once, hence the trailing
    // call. The label is a text key, not the translated text.
    const auto goGated = [this](QString label, QString screen, bool needsConnection) {
        return [this, label, screen, needsConnection] {
            arenaAction(
                label, [this, screen] { go(screen); }, false, needsConnection)();
        };
    };
    m_story = new HomeMenuTile(
        QString(), homeStoryPlate(), QStringLiteral("menu_book"),
        [this, weak] {
            const auto game = weak.lock();
            if (!game)
                return;
            // Finished story entries change just the label key given to the gate; the tile's own
            // title stays the same and is set in retranslate.
            const bool any = !game->completed().empty();
            arenaAction(
                any ? QStringLiteral("continue_story") : QStringLiteral("start_story"),
                [this] { go(QStringLiteral("story")); }, false, true)();
        },
        65, std::nullopt, m_content);
    m_story->setObjectName(QStringLiteral("home-story"));
    m_friend = new HomeMenuTile(QString(), homeFriendPlate(), QStringLiteral("group"),
                                goGated(QStringLiteral("invite"), QStringLiteral("friend"), true),
                                65, std::nullopt, m_content);
    m_friend->setObjectName(QStringLiteral("home-friend"));
    m_lobby =
        new HomeMenuTile(QString(), homeStoryPlate(), QStringLiteral("people"),
                         goGated(QStringLiteral("public_lobby"), QStringLiteral("lobbies"), true),
                         65, std::nullopt, m_content);
    m_lobby->setObjectName(QStringLiteral("home-lobbies"));
    m_ratings = new HomeFooterButton(
        QString(), QStringLiteral("emoji_events"), ui::palette::gold,
        goGated(QStringLiteral("ratings"), QStringLiteral("ratings"), true), m_content);
    m_ratings->setObjectName(QStringLiteral("home-ratings"));
    // Help opens without a gate, so it stays reachable while queued, busy or disconnected.
    m_guide = new HomeFooterButton(
        QString(), QStringLiteral("menu_book"), std::nullopt,
        [this] { go(QStringLiteral("help")); }, m_content);
    m_guide->setObjectName(QStringLiteral("home-guide"));
    m_settings = new HomeFooterButton(
        QString(), QStringLiteral("settings"), std::nullopt,
        goGated(QStringLiteral("settings"), QStringLiteral("settings"), false), m_content);
    m_settings->setObjectName(QStringLiteral("home-settings"));
    // Iterates by reference to fill the member array; each rule is later placed between two
    // neighbouring footer buttons.
    for (QWidget *&rule : m_rules)
        rule = new FooterRule(m_content);
    m_loading = new ui::TextLabel(QString(), ui::displayStyle(20, 600), Qt::AlignCenter, m_content);
    m_loading->setObjectName(QStringLiteral("home-loading"));

    // Tab and the pad go through the menu from the top.
    setTabOrder(m_strip, m_primary);
    setTabOrder(m_primary, m_story);
    setTabOrder(m_story, m_friend);
    setTabOrder(m_friend, m_lobby);
    setTabOrder(m_lobby, m_ratings);
    setTabOrder(m_ratings, m_guide);
    setTabOrder(m_guide, m_settings);

    connect(controller.get(), &GameController::updated, this, &HomeScreen::refresh);
    // The text scale is not part of State, so refresh would not see it change; the page is laid
    // out again directly.
    connect(&ui::displaySettings(), &ui::DisplaySettings::changed, this, [this] {
        placeChildren();
        update();
    });
    // Stored before apply runs, because apply and placeChildren read the new values from m_state.
    m_state = read();
    // Everything differs from "nothing shown yet".
    State nothing;
    nothing.locale = QStringLiteral("-");
    // Inverting the flags makes apply set the visibility of the story tile, strip and loading text
    // whichever way the state starts. Comparing with a default State would skip those calls
    // whenever a flag happened to be false.
    nothing.hasMatch = !m_state.hasMatch;
    nothing.ready = !m_state.ready;
    nothing.deckId = QStringLiteral("-");
    apply(nothing);
}

// Falls back to the key itself when the controller is gone, so callers get a string either way.
QString HomeScreen::t(const char *key) const
{
    const auto game = m_controller.lock();
    return game ? game->t(QLatin1String(key)) : QString::fromLatin1(key);
}

void HomeScreen::go(const QString &screen)
{
    if (const auto game = m_controller.lock(); game && !game->disposed())
        game->go(screen);
}

// Wraps an action with the check that may refuse it. The gate looks at the controller each time it
// is asked rather than when it is built, so a callable that is kept for a while still judges the
// current state.
std::function<void()> HomeScreen::arenaAction(QString labelKey, std::function<void()> action,
                                              bool blockedWhenQueued, bool needsConnection)
{
    const std::weak_ptr<GameController> weak = m_controller;
    ui::Gate gate = [weak, blockedWhenQueued, needsConnection]() -> std::optional<QString> {
        // A missing or disposed controller counts as a refusal, so the action is not let through
        // to it.
        const auto game = weak.lock();
        if (!game || game->disposed())
            return QStringLiteral("home_action_pending");
        return arenaRefusal(
            {game->waiting(), game->busy(), game->ready(), game->error().has_value()},
            blockedWhenQueued, needsConnection);
    };
    const auto game = m_controller.lock();
    return ui::gatedAction(this, game ? ui::lookupOf(game) : ui::TextLookup(), std::move(labelKey),
                           std::move(gate), std::move(action));
}

// Takes a snapshot of what the page shows, so that changes can be found by plain comparison.
// Anything new that the page displays from the controller must be added here, or an update to it
// alone goes unnoticed.
HomeScreen::State HomeScreen::read() const
{
    State state;
    const auto game = m_controller.lock();
    if (!game)
        return state;
    state.ready = game->ready();
    // A finished match may still have a snapshot, so both tests are needed before offering to
    // resume.
    state.hasMatch = game->presentation().snapshot.has_value() && !game->finished();
    state.deckId = game->deckId();
    state.locale = game->strings().locale();
    // The character stays empty when the deck has no champion entry or the entry lacks the field.
    if (const auto entry = champion(*game, state.deckId))
        state.characterId = fields::textOrNumber(*entry, "character_id").value_or(QString());
    // While not ready, the strip's content stays at its defaults; apply hides the strip in that
    // state.
    if (state.ready) {
        HomeDeckStrip::Content &strip = state.strip;
        strip.label = game->t(QStringLiteral("home_selected_deck"));
        strip.champion = championName(*game, state.deckId);
        strip.schools = ui::deckSchools(state.deckId);
        QStringList names;
        for (const QString &school : std::as_const(strip.schools))
            names.append(game->t(school));
        strip.schoolNames = names.join(QStringLiteral(" / "));
        strip.changeDeck = game->t(QStringLiteral("social.change_deck"));
    }
    return state;
}

void HomeScreen::refresh()
{
    // Many updates change nothing visible here; they stop at the comparison and cost no layout.
    State next = read();
    if (next == m_state)
        return;
    // The new state goes in before apply, which works from m_state and needs the old one just for
    // comparing.
    const State previous = std::exchange(m_state, std::move(next));
    ++m_changes;
    apply(previous);
}

void HomeScreen::apply(const State &previous)
{
    // Changes are collected into one flag so that several at once cause a single layout pass.
    // Texts and visibility are settled first because the measured heights depend on the texts.
    bool relayout = false;
    if (previous.locale != m_state.locale) {
        retranslate();
        relayout = true;
    }
    if (previous.hasMatch != m_state.hasMatch) {
        m_story->setVisible(!m_state.hasMatch);
        relayout = true;
    }
    if (previous.ready != m_state.ready) {
        m_strip->setVisible(m_state.ready);
        m_loading->setVisible(!m_state.ready);
        relayout = true;
    }
    if (previous.strip != m_state.strip) {
        m_strip->setContent(m_state.strip);
        relayout = true;
    }
    // The hero receives the deck and character through placeChildren, so a change in either needs
    // a layout pass even if no size changes.
    if (previous.deckId != m_state.deckId || previous.characterId != m_state.characterId)
        relayout = true;
    if (relayout)
        placeChildren();
}

void HomeScreen::retranslate()
{
    // The primary button is left out: its label and subtitle depend on the match too and are set
    // in placeChildren, which apply runs after a language change.
    m_story->setTitle(t("home_campaign"));
    m_friend->setTitle(t("home_invite"));
    m_lobby->setTitle(t("home_public_lobby"));
    m_ratings->setLabel(t("ratings"));
    m_guide->setLabel(t("home_guide"));
    m_settings->setLabel(t("settings"));
    m_loading->setText(t("loading"));
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This may already trigger placeChildren through the viewport's resize, but a change in height
    // alone can pass the filter's width test, so the call below is still needed.
    m_scroll->setGeometry(rect());
    placeChildren();
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport narrows when the scroll bar shows: place the menu for the width left.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize
        && m_content->width() != m_scroll->viewport()->width())
        placeChildren();
    return QWidget::eventFilter(watched, event);
}

// Works in two passes: it first sets looks and measures heights, then assigns geometry from top to
// bottom. The looks must come first because they change the measured heights. No Qt layout is
// involved, so a new widget has to be added to both passes.
void HomeScreen::placeChildren()
{
    ++m_layouts;
    const qreal textScale = ui::displaySettings().textScale();
    const qreal w = width();
    const qreal h = height();
    // Uses the screen's full size rather than the viewport's, so a scroll bar appearing cannot
    // flip the layout class.
    m_layout = homeLayout({w, h, textScale, m_state.locale});
    const HomeLayout &layout = m_layout;
    const bool hasMatch = m_state.hasMatch;

    // The primary button's look.
    const PrimaryButtonLook look = primaryButtonLook(layout, hasMatch, w);
    ui::ButtonOptions options;
    options.primary = true;
    options.expand = true;
    options.minHeight = look.minHeight;
    options.fontSize = look.fontSize;
    options.iconSize = look.iconSize;
    options.hPadding = look.hPadding;
    options.image = look.picture ? homeBattlePicture() : QString();
    options.contentEnd = look.contentEnd;
    options.icon =
        hasMatch ? QStringLiteral("play_circle_outline") : QStringLiteral("smart_toy_outlined");
    options.subtitle = hasMatch ? QString() : t("bot_mode");
    const QString label = hasMatch ? t("resume_match") : t("fight_bot");
    if (m_primary->label() != label)
        m_primary->setLabel(label);
    m_primary->setOptions(options);

    // Tiles and footer sizes.
    const qreal tileHeight = layout.large ? 119 : layout.wide ? 92 : 65;
    m_story->setMinHeight(tileHeight);
    m_friend->setMinHeight(tileHeight);
    // English titles get a finite limit of 135, which menuTileLook applies to tall tiles; other
    // languages use the unlimited value.
    m_friend->setMaxTitleWidth(m_state.locale == QLatin1String("en")
                                   ? std::optional<qreal>(135)
                                   : std::optional<qreal>(unlimitedTitle));
    m_lobby->setMinHeight(layout.large ? 117 : layout.wide ? 83 : 65);
    const qreal footerIcon = layout.large ? 57 : layout.wide ? 37 : 21;
    const qreal footerFont = layout.large ? 30 : layout.wide ? 23 : 19;
    for (HomeFooterButton *button : {m_ratings, m_guide, m_settings})
        button->setLook(footerIcon, footerFont, layout.uprightFooter);
    m_strip->setWide(layout.wide);

    // Space: the viewport's width, the content column centred in it.
    const qreal viewportWidth = m_scroll->viewport()->width();
    // A viewport 390 wide leaves 358 for content; one 2000 wide is held to 1536 with 232 on each
    // side. The lower bound guards against windows narrower than the padding.
    const qreal contentWidth =
        std::max(0.0, std::min(viewportWidth - 2 * sidePadding, layout.contentMaxWidth));
    const qreal left = (viewportWidth - contentWidth) / 2;
    const qreal top = layout.wide ? 8 : 10;

    qreal heroWidth = contentWidth;
    qreal menuLeft = left;
    qreal menuWidth = contentWidth;
    if (layout.wide) {
        // The logo overhangs the hero's right edge: the menu starts beyond it.
        const qreal gap = -heroPlacement(layout, 0).logoRight + 14;
        // The hero takes 42 percent of what the gap leaves. A content width of 1168 with a gap of
        // 129 gives a hero about 436 wide and a menu about 603 wide.
        heroWidth = std::max(0.0, contentWidth - gap) * 42 / 100;
        menuLeft = left + heroWidth + gap;
        menuWidth = std::max(0.0, contentWidth - heroWidth - gap);
    }

    // The menu column's height at its width.
    const auto heightOf = [](QWidget *widget, qreal width) {
        return qreal(widget->hasHeightForWidth() ? widget->heightForWidth(qRound(width))
                                                 : widget->sizeHint().height());
    };
    qreal stripIndent = layout.large ? largeStripIndent : 0;
    // Caps the indent at 30 percent of the menu, so a menu 400 wide indents the strip by 120
    // instead of 145.
    stripIndent = std::min(stripIndent, menuWidth * 0.3);
    const qreal stripWidth = menuWidth - stripIndent;
    const qreal stripHeight = m_state.ready ? heightOf(m_strip, stripWidth) : 0;
    // Read after setOptions above, because the size hint has to reflect the new look.
    const qreal primaryHeight = std::max<qreal>(look.minHeight, m_primary->sizeHint().height());
    const bool storyShown = !hasMatch;
    const bool stacked = layout.stackedTiles && storyShown;
    // Two tiles share the row, so a menu 358 wide gives 174 each. With a match on, the story tile
    // is hidden and the friend tile takes the full width.
    const qreal tileWidth = storyShown && !stacked ? (menuWidth - tileGap) / 2 : menuWidth;
    const qreal storyHeight = storyShown ? heightOf(m_story, tileWidth) : 0;
    const qreal friendHeight = heightOf(m_friend, tileWidth);
    // Side by side, both tiles take the taller one's height so that their edges line up.
    const qreal tilesHeight =
        stacked ? storyHeight + stackedTileGap + friendHeight : std::max(storyHeight, friendHeight);
    const qreal lobbyHeight = heightOf(m_lobby, menuWidth);
    QList<qreal> footerHeights;
    const QList<HomeFooterButton *> footer{m_ratings, m_guide, m_settings};
    // The 2 taken off is room for the two rules, each 1 wide.
    const qreal footerShare = layout.stackedFooter ? menuWidth : (menuWidth - 2) / 3;
    for (HomeFooterButton *button : footer)
        footerHeights.append(heightOf(button, footerShare));
    const qreal footerHeight =
        layout.stackedFooter ? footerHeights[0] + footerHeights[1] + footerHeights[2] + 2
                             : *std::max_element(footerHeights.cbegin(), footerHeights.cend());
    // Includes the gap above the loading text; the gap is taken off again when the label is
    // placed.
    const qreal loadingHeight = m_state.ready ? 0 : heightOf(m_loading, menuWidth) + menuGap;
    // Must add up the same pieces and gaps as the placing code below. If they drift apart, the
    // wide layout is no longer centred and the content height is wrong.
    const qreal menuHeight = (m_state.ready ? stripHeight + menuGap : 0) + primaryHeight + menuGap
                             + tilesHeight + menuGap + lobbyHeight + footerGap + footerHeight
                             + loadingHeight;

    // The hero's box and the menu's top.
    const qreal heroHeight = layout.heroHeight;
    QRectF heroBox;
    qreal menuTop = 0;
    qreal contentHeight = 0;
    if (layout.wide) {
        const qreal rowHeight = std::max(heroHeight, menuHeight);
        // Hero and menu are centred on a common row, and the row in the window. With a height of
        // 900 and a row of 845 the row starts at 27.5; a row taller than the window starts at the
        // top margin and scrolls.
        const qreal rowTop = std::max(top, (h - rowHeight) / 2);
        heroBox = QRectF(left, rowTop + (rowHeight - heroHeight) / 2, heroWidth, heroHeight);
        menuTop = rowTop + (rowHeight - menuHeight) / 2;
        contentHeight = rowTop + rowHeight + top;
    } else {
        heroBox = QRectF(left, top, heroWidth, heroHeight);
        // The figure overhangs the hero's bottom; the menu starts below the hero.
        menuTop = heroBox.bottom() + 6;
        contentHeight = menuTop + menuHeight + 16;
    }

    // Place the menu.
    qreal y = menuTop;
    if (m_state.ready) {
        // toAlignedRect rounds outwards to whole pixels, so fractional sizes do not clip a widget.
        m_strip->setGeometry(
            QRectF(menuLeft + stripIndent, y, stripWidth, stripHeight).toAlignedRect());
        y += stripHeight + menuGap;
    }
    m_primary->setGeometry(QRectF(menuLeft, y, menuWidth, primaryHeight).toAlignedRect());
    y += primaryHeight + menuGap;
    if (stacked) {
        m_story->setGeometry(QRectF(menuLeft, y, menuWidth, storyHeight).toAlignedRect());
        m_friend->setGeometry(
            QRectF(menuLeft, y + storyHeight + stackedTileGap, menuWidth, friendHeight)
                .toAlignedRect());
    } else if (storyShown) {
        m_story->setGeometry(QRectF(menuLeft, y, tileWidth, tilesHeight).toAlignedRect());
        m_friend->setGeometry(
            QRectF(menuLeft + tileWidth + tileGap, y, tileWidth, tilesHeight).toAlignedRect());
    } else {
        // The hidden story tile keeps its old geometry, which does not matter until it is shown
        // again and placed anew.
        m_friend->setGeometry(QRectF(menuLeft, y, menuWidth, tilesHeight).toAlignedRect());
    }
    y += tilesHeight + menuGap;
    m_lobby->setGeometry(QRectF(menuLeft, y, menuWidth, lobbyHeight).toAlignedRect());
    y += lobbyHeight + footerGap;
    if (layout.stackedFooter) {
        for (int index = 0; index < 3; ++index) {
            footer[index]->setGeometry(
                QRectF(menuLeft, y, menuWidth, footerHeights[index]).toAlignedRect());
            y += footerHeights[index];
            if (index < 2) {
                // In a stack the rule covers the middle 60 percent of the width and its own height
                // of 1 is added to y, matching the 2 in footerHeight.
                m_rules[index]->setGeometry(
                    QRectF(menuLeft + menuWidth * 0.2, y, menuWidth * 0.6, 1).toAlignedRect());
                y += 1;
            }
        }
    } else {
        for (int index = 0; index < 3; ++index) {
            // Each step is one share plus one rule: with a share of 118.67 the buttons start at 0,
            // 119.67 and 239.33 from the menu's left.
            const qreal x = menuLeft + index * (footerShare + 1);
            footer[index]->setGeometry(QRectF(x, y, footerShare, footerHeight).toAlignedRect());
            if (index < 2)
                m_rules[index]->setGeometry(
                    QRectF(x + footerShare, y + footerHeight * 0.2, 1, footerHeight * 0.6)
                        .toAlignedRect());
        }
        y += footerHeight;
    }
    if (!m_state.ready) {
        y += menuGap;
        m_loading->setGeometry(
            QRectF(menuLeft, y, menuWidth, loadingHeight - menuGap).toAlignedRect());
    }

    // The hero: the logo and the figure overhang it and lie under the menu.
    m_hero->place(heroBox, layout, m_state.deckId, m_state.characterId);
    m_hero->lower();

    // The content is as tall as what it holds, at least as tall as the window.
    const qreal lowest = std::max(qreal(m_hero->geometry().bottom()), contentHeight);
    // The width equals the viewport's, which satisfies the test in eventFilter. Rounding the
    // height up keeps the last fraction of a pixel reachable.
    m_content->resize(qRound(viewportWidth), qCeil(std::max(h, lowest)));
}

} // namespace screens
