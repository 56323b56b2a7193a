#pragma once

#include "app/duel/battle_screen_rules.h"
#include "app/duel/effects.h"
#include "app/duel/layout.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GameController;
class QScrollArea;
class QTimer;

namespace ui {
class ChampionFigure;
class Frame;
class GameLogo;
class OstleButton;
class TextLabel;
} // namespace ui

namespace duel {

class Battlefield;
class ChoiceNote;
class DiscardOverlay;
class DuelGame;
class GameView;
class ResolvingRow;
class RevealColumn;
class RevealPair;
class RevealSummary;
class DiscardPile;
class DragController;
class HandCard;
class HealthPlate;
class RoundLabel;
class TimerFace;
class UtilityBar;
class UtilityButton;

// Everything the duel screen reads of the game controller, read afresh on every refresh.
struct DuelInputs
{
    std::optional<Json> state;  // the match state on screen
    std::optional<Json> reveal; // the closed round waiting to be revealed
    Json hand = Json::array();
    bool busy = false;
    bool stale = false;
    bool replacedRoom = false;
    bool connectionReplaced = false;
    bool selected = false;
    bool finished = false;
    bool tutorial = false;
    bool reducedMotion = false; // the game's setting
    int selectedIndex = 0;
    int seconds = 0;
    std::optional<QString> pendingChoice;
    std::optional<QString> acceptedChoice;
    bool operator==(const DuelInputs &) const = default;
};
DuelInputs readInputs(const GameController &controller);

// How long the reveal is held on screen; tests shorten it.
struct BattleTiming
{
    std::chrono::milliseconds revealHold{2600};
    std::chrono::milliseconds reducedRevealHold{600};
};

// The duel (screen key "battle"): a view of the game controller's match. It keeps no game state
// of its own; every refresh (each controller notification, the clock's tick included) reads the
// controller afresh and updates its persistent children in place, so a drag in progress, focus
// and hover survive. Its own state is the reveal hold: a closed round is shown for a fixed time,
// then the controller is told the reveal is over. The hold belongs to one reveal, named by the
// match, its epoch and the round, so a rematch or a new epoch that reveals a round number seen
// before is held and finished all the same.
class BattleScreen final : public QWidget
{
    Q_OBJECT

public:
    enum class Page { Empty, Stale, Arena, Result };

    explicit BattleScreen(std::shared_ptr<GameController> controller, QWidget *parent = nullptr,
                          BattleTiming timing = {});
    ~BattleScreen() override;

    void refresh();
    // Where the screen reads the match: the controller unless set (still frames of the gallery and
    // the benchmarks show fixed inputs; actions still go to the controller).
    void setSource(std::function<DuelInputs()> source);
    DuelInputs inputs() const;

    // The play rule and the drop, evaluated on the controller as it is now.
    PlayState playState() const;
    bool canPlay() const;
    int draggedCardIndex(const CardDragPayload &payload) const;
    // Plays the card the payload names when it may still be played; otherwise nothing.
    void playDraggedCard(const CardDragPayload &payload);
    bool reduceMotion() const;

    void openDeck();
    void openRules();
    void openMenu();

    Page page() const { return m_page; }
    Phase phase() const { return m_phase; }
    const DuelLayout &duelLayout() const { return m_layout; }
    bool holdRunning() const;
    const std::optional<RevealKey> &revealedKey() const { return m_revealed; }
    DragController &drag() const { return *m_drag; }
    DuelGame &game() const { return *m_game; }
    GameView *gameView() const { return m_gameView; }
    RevealColumn *revealColumn() const { return m_revealColumn; }
    RevealPair *railPair() const { return m_railPair; }
    DiscardOverlay *discardOverlay() const { return m_overlay; }
    Battlefield *battlefield() const { return m_battlefield; }
    ChoiceNote *note() const { return m_note; }
    UtilityBar *utilities() const { return m_utilities; }
    TimerFace *timer() const { return m_timer; }
    HealthPlate *plate(bool opponent) const { return opponent ? m_opponentPlate : m_selfPlate; }
    DiscardPile *revealDiscard() const { return m_revealDiscard; }
    // The rail's scrolling box of the seats' stacks, shown while they do not fit the rail.
    QScrollArea *railStacks() const { return m_railStacks; }
    QList<HandCard *> handCards() const { return m_cards; }
    // The duel area's children (the layouts place them).
    QWidget *arena() const { return m_arena; }
    // How many refreshes changed the layout (for the benchmark and tests).
    int relayouts() const { return m_relayouts; }

    // The champion a seat plays: its "character_id", else its deck's champion, else empty.
    QString combatantId(const Json &seat) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Spinner;

    void watch(const DuelInputs &in);
    void cancelHold();
    void showPage(Page page);
    void refreshArena(const DuelInputs &in);
    void place();
    // Moves the seats' figures and plates into the rail's scrolling box, or back to the arena.
    void setRailScrolling(bool scrolling);
    // Has the picture cache read the card pictures of the match's schools (and the reveal's
    // flash) ahead, so a round that shows a card for the first time does not decode its picture.
    void readAheadArt(const Json &state);
    // Has the champions' faded figures at the reveal's layout size, and the screen's picture
    // under them, made soon after, while the player chooses, so the first reveal finds them made
    // (a faded figure costs about 10 ms the first time).
    void makeFiguresAhead();
    // The arena's picture with these figures (their faded pictures at their places on the
    // screen, back to front) painted over it, made when not kept.
    using UnderlayFigures = QList<QPair<QPoint, QPixmap>>;
    const QImage &underlay(const UnderlayFigures &figures);
    QString t(const QString &key, const QList<QPair<QString, QVariant>> &params = {}) const;

    std::weak_ptr<GameController> m_controller;
    std::function<DuelInputs()> m_source;
    BattleTiming m_timing;
    Page m_page = Page::Empty;
    Phase m_phase = Phase::Choice;
    DuelLayout m_layout;
    LayoutTexts m_texts;
    bool m_revealDiscardShown = false;
    int m_relayouts = 0;
    QString m_artMatch; // the match whose card pictures were read ahead
    // What the arena's last refresh read: its inputs and what else its contents follow.
    struct ArenaSource
    {
        DuelInputs in;
        double textScale = 1;
        bool platformReducedMotion = false;
        QString language; // a word of the language the texts are in
        QString selfCharacter;
        QString opponentCharacter;
        bool operator==(const ArenaSource &) const = default;
    };
    std::optional<ArenaSource> m_arenaSource;

    // The reveal hold.
    QTimer *m_hold = nullptr;
    std::optional<RevealKey> m_revealed;

    DragController *m_drag = nullptr;

    // Pages.
    QWidget *m_stale = nullptr;
    QWidget *m_result = nullptr;
    bool m_resultParked = false; // the result page no longer follows the controller
    ui::TextLabel *m_resultText = nullptr;
    QWidget *m_arena = nullptr;

    // The duel area.
    ui::ChampionFigure *m_selfFigure = nullptr;
    ui::ChampionFigure *m_opponentFigure = nullptr;
    qreal m_figureSize = 0;
    bool m_figuresAhead = false; // the figures of the other phase are to be made
    // The arena's picture with the figures painted over it, for the last two looks.
    struct Underlay
    {
        QString key; // the picture, size, pixel ratio and each figure's picture and place
        QImage picture;
    };
    std::vector<Underlay> m_underlays;
    QString m_selfCharacter;
    QString m_opponentCharacter;
    HealthPlate *m_selfPlate = nullptr;
    HealthPlate *m_opponentPlate = nullptr;
    ui::GameLogo *m_logo = nullptr;
    RoundLabel *m_round = nullptr;
    TimerFace *m_timer = nullptr;
    UtilityButton *m_menu = nullptr;
    UtilityButton *m_rules = nullptr;
    UtilityButton *m_details = nullptr;
    Battlefield *m_battlefield = nullptr;
    ChoiceNote *m_note = nullptr;
    UtilityBar *m_utilities = nullptr;
    DiscardPile *m_deckRow = nullptr; // deck count and discard pile of the short layout
    QList<HandCard *> m_cards;
    DiscardPile *m_revealDiscard = nullptr;

    // The reveal: the impact flash, the tall layout's column, the rail layout's pieces and the
    // unplayed card's flight.
    std::shared_ptr<DuelGame> m_game;
    GameView *m_gameView = nullptr;
    RevealColumn *m_revealColumn = nullptr;
    RevealPair *m_railPair = nullptr;
    RevealSummary *m_railSummary = nullptr;
    ResolvingRow *m_railResolving = nullptr;
    QScrollArea *m_railStacks = nullptr;
    DiscardOverlay *m_overlay = nullptr;
};

} // namespace duel
