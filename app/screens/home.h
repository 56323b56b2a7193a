#pragma once

#include "app/kit/widgets.h"
#include "app/screens/home_widgets.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class GameController;
class QScrollArea;

namespace screens {

// ---------------------------------------------------------------------------------------------
// Size classes and placements: pure functions of the space, text scale and language

struct HomeLayoutInput
{
    qreal width = 0;
    qreal height = 0;
    qreal textScale = 1;
    QString locale = QStringLiteral("en");
};

struct HomeLayout
{
    bool wide = false;           // hero beside the menu
    bool large = false;          // bigger tiles, texts and glyphs
    bool compact = false;        // short window, hero above the menu
    bool bigHero = false;        // champion and logo placed further out
    bool stackedFooter = false;  // footer buttons one under the other
    bool uprightFooter = false;  // footer icons above their labels
    bool stackedTiles = false;   // campaign and friend tiles one under the other
    bool primaryPicture = false; // the primary button uses the home battle picture
    qreal contentMaxWidth = 670;
    qreal heroHeight = 236;
};
HomeLayout homeLayout(const HomeLayoutInput &input);

// Where the hero's champion figure and logo go, relative to the hero's box (offsets may be
// negative: the figure and logo overhang the hero).
struct HeroPlacement
{
    qreal figureSide = 0;
    qreal figureLeft = 0;   // from the hero's left edge
    qreal figureBottom = 0; // from the hero's bottom edge, upwards
    qreal logoHeight = 0;
    qreal logoBoxWidth = 0;
    qreal logoTop = 0;   // from the hero's top edge
    qreal logoRight = 0; // from the hero's right edge, inwards
};
HeroPlacement heroPlacement(const HomeLayout &layout, qreal heroWidth);

// The primary button's sizes for a layout, with or without a match to resume, in a window width.
struct PrimaryButtonLook
{
    qreal minHeight = 105;
    qreal fontSize = 48;
    qreal iconSize = 43;
    qreal hPadding = 28;
    bool picture = false;
    // Where the row of icon and texts ends (a share of the width): left of the picture's art.
    qreal contentEnd = 1;
};
PrimaryButtonLook primaryButtonLook(const HomeLayout &layout, bool hasMatch, qreal width);

// A menu tile's inner classes, from its width, the minimum height it was given, the text scale
// and its maximum title width: none (no limit asked), a finite limit, or infinity (no limit in
// this language).
struct MenuTileLook
{
    bool roomy = false;
    bool wideTile = false;
    bool tiny = false;
    bool tall = false;
    bool chevron = true;
    qreal titleSize = 21;
    // The width the title is held to (only on tall tiles with a finite limit).
    std::optional<qreal> titleWidth;
    qreal minHeight = 0;
};
MenuTileLook menuTileLook(qreal tileWidth, qreal minHeight, qreal textScale,
                          std::optional<qreal> maxTitleWidth);
inline constexpr qreal unlimitedTitle = std::numeric_limits<qreal>::infinity();

// The reasons the home menu's gate may give, in the order it checks them.
struct ArenaState
{
    bool waiting = false;
    bool busy = false;
    bool ready = false;
    bool error = false;
};
// The refusal of a gated home control (a reason's text key), none when the action may run.
std::optional<QString> arenaRefusal(const ArenaState &state, bool blockedWhenQueued,
                                    bool needsConnection);

// The tile plates and the primary button's picture.
QString homeStoryPlate();
QString homeFriendPlate();
QString homeBattlePicture();
// The pictures the home screen paints before it is connected in a window windowWidth wide (its
// background, the logo, the primary button's picture, the secondary buttons' plate, the tiles'
// plates and glyphs): what start-up reads ahead while it builds the window.
QStringList homeScreenPictures(int windowWidth);

// ---------------------------------------------------------------------------------------------
// Views

// The main menu (screen key "home"). Built once; refresh() (on every controller notification)
// changes only what differs, so the clock tick keeps focus, hover and the scroll position. It
// lays itself out again on a resize, a text-scale change and a language change.
class HomeScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit HomeScreen(std::shared_ptr<GameController> controller, QWidget *parent = nullptr);

    void refresh();
    // The action of a gated control: decided at the press, it runs action or explains why not.
    std::function<void()> arenaAction(QString labelKey, std::function<void()> action,
                                      bool blockedWhenQueued, bool needsConnection);
    HomeLayout layout() const { return m_layout; }
    // How many refreshes found something to change (for the benchmark and tests).
    int changes() const { return m_changes; }
    // How many times the screen was laid out.
    int layouts() const { return m_layouts; }
    HomeHero *hero() const { return m_hero; }
    ui::ChampionFigure *heroFigure() const { return m_hero->figure(); }
    QScrollArea *scroll() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the screen shows, read from the controller.
    struct State
    {
        bool ready = false;
        bool hasMatch = false;
        QString deckId;
        QString characterId;
        QString locale;
        HomeDeckStrip::Content strip;
        bool operator==(const State &) const = default;
    };
    State read() const;
    void apply(const State &previous);
    void retranslate();
    void placeChildren();
    QString t(const char *key) const;
    void go(const QString &screen);

    std::weak_ptr<GameController> m_controller;
    State m_state;
    HomeLayout m_layout;
    int m_changes = 0;
    int m_layouts = 0;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    HomeHero *m_hero = nullptr;
    HomeDeckStrip *m_strip = nullptr;
    ui::OstleButton *m_primary = nullptr;
    HomeMenuTile *m_story = nullptr;
    HomeMenuTile *m_friend = nullptr;
    HomeMenuTile *m_lobby = nullptr;
    HomeFooterButton *m_ratings = nullptr;
    HomeFooterButton *m_guide = nullptr;
    HomeFooterButton *m_settings = nullptr;
    QWidget *m_rules[2] = {nullptr, nullptr};
    ui::TextLabel *m_loading = nullptr;
};

} // namespace screens
