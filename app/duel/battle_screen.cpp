/*
 * Shows a running duel and reacts to it: refresh() reads the inputs and picks a page,
 * refreshArena() fills the arena's views, and place() gives them their boxes from duelLayout().
 * The last two depend on each other: contents take sizes from the latest layout, and the layout
 * measures contents, so place() runs after a change that affects it and sets the sizes once more.
 * A new reveal starts a timer whose end tells the controller that the reveal is over. Dragged
 * cards are checked against fresh inputs before they are played. The controller is held weakly and
 * locked before use.
 */
#include "app/duel/battle_screen.h"

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "app/duel/battle_screen_text.h"
#include "app/duel/drag.h"
#include "app/duel/game_view.h"
#include "app/duel/hand.h"
#include "app/duel/layout_widgets.h"
#include "app/duel/notes.h"
#include "app/duel/reveal.h"
#include "app/duel/status.h"
#include "app/duel/utility.h"
#include "app/kit/bindings.h"
#include "app/kit/cards.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/pictures.h"
#include "app/kit/theme.h"
#include "app/kit/widgets.h"
#include "app/screens/champion.h"
#include "app/screens/duel_dialogs.h"
#include "app/screens/result.h"

#include <QAccessible>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace duel {

namespace {

const Json &emptyObject()
{
    // Static, so a reference to it can stand in for a missing state without copying either one.
    static const Json empty = Json::object();
    return empty;
}

} // namespace

// ---------------------------------------------------------------------------------------------

// The stale frame's progress spinner: an arc turning while it is shown.
class BattleScreen::Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // 24 degrees every 50 ms make a full turn in 15 steps, or 750 ms.
            m_angle = (m_angle + 24) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override
    {
        // With reduced motion the timer is not started and the arc is shown standing still. The
        // setting is read when the spinner appears.
        if (!ui::displaySettings().reducedMotion()) {
            m_timer.start();
        }
    }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::gold, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts in sixteenths of a degree, counter-clockwise, so the negative start turns the
        // 270 degree arc clockwise. The inset of 4 keeps the 4 wide pen inside the widget.
        painter.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// ---------------------------------------------------------------------------------------------

BattleScreen::BattleScreen(std::shared_ptr<GameController> controller, QWidget *parent,
                           BattleTiming timing)
    : QWidget(parent)
    , m_controller(controller)
    , m_timing(timing)
{
    setObjectName(QStringLiteral("battle-screen"));
    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    connect(m_hold, &QTimer::timeout, this, [this] {
        // The hold ended while the screen is still shown: the reveal is over.
        const auto game = m_controller.lock();
        // The controller may have gone or been disposed while the timer ran.
        if (game && !game->disposed()) {
            game->finishReveal();
        }
    });
    m_drag = new DragController(this);
    // The drop, the home button and the utility buttons go through this pointer, which turns null
    // when the screen is destroyed, so a late call does nothing.
    const auto self = QPointer<BattleScreen>(this);
    DragController::Target target;
    target.rect = [this] {
        // An empty rectangle means there is nowhere to drop: another page is up, the battlefield
        // is hidden, or no card may be played now. Otherwise the box is in global coordinates.
        if (m_page != Page::Arena || !m_battlefield->isVisible()
            || !m_battlefield->content().open) {
            return QRect();
        }
        return QRect(m_battlefield->mapToGlobal(QPoint(0, 0)), m_battlefield->size());
    };
    target.accepts = [this](const CardDragPayload &payload) {
        // Uses the same test as playDraggedCard(), so what is accepted while hovering and what is
        // played on release follow one rule.
        return draggedCardIndex(payload) != -1;
    };
    target.drop = [self](const CardDragPayload &payload) {
        if (self) {
            self->playDraggedCard(payload);
        }
    };
    target.hover = [this](bool hovering) { m_battlefield->setHovering(hovering); };
    m_drag->setTarget(std::move(target));
    connect(m_drag, &DragController::draggingChanged, this, [this](bool dragging) {
        // Goes over the whole hand, so the card of an earlier drag loses its mark as well.
        for (HandCard *card : m_cards) {
            card->setDragged(dragging && m_drag->source() == card);
        }
    });

    // The stale page: a frame with a spinner and "reconnecting".
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        layout->addWidget(new Spinner(column), 0, Qt::AlignHCenter);
        // Made empty; refresh() finds the label by the object name below and fills it in the
        // current language, so the two names must match.
        auto *label = new ui::TextLabel(QString(), ui::displayStyle(24), Qt::AlignCenter, column);
        label->setObjectName(QStringLiteral("reconnecting-text"));
        layout->addWidget(label);
        ui::FrameOptions options;
        options.padding = QMargins(16, 16, 16, 16);
        options.minPadding = 18;
        auto *frame = new ui::Frame(column, options, this);
        frame->setObjectName(QStringLiteral("reconnecting"));
        m_stale = frame;
    }
    // The plain result page.
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        m_resultText = new ui::TextLabel(QString(), ui::displayStyle(34), Qt::AlignCenter, column);
        m_resultText->setObjectName(QStringLiteral("battle-result-text"));
        m_resultText->setHeading(true);
        layout->addWidget(m_resultText);
        ui::ButtonOptions options;
        options.compact = true;
        options.primary = true;
        auto *home = new ui::OstleButton(
            QString(),
            [self] {
                if (!self) {
                    return;
                }
                if (const auto game = self->m_controller.lock(); game && !game->disposed()) {
                    game->go(QStringLiteral("home"));
                }
            },
            options, column);
        home->setObjectName(QStringLiteral("battle-result-home"));
        layout->addWidget(home, 0, Qt::AlignHCenter);
        auto *frame = new ui::Frame(column, ui::dialogFrame(true), this);
        frame->setObjectName(QStringLiteral("battle-result"));
        // Only a first stand: when a match ends, refresh() deletes this frame and puts a
        // ResultScreen in m_result, telling the two apart by class name.
        m_result = frame;
    }

    // The arena.
    m_arena = new QWidget(this);
    m_arena->setObjectName(QStringLiteral("battle-arena"));
    const ui::CardContext cards = ui::cardContextOf(controller);
    const auto figureLabel = [weak = m_controller, this](bool opponent) {
        // The id is read when the label is asked for, not when the figure is built, so the name
        // follows later changes of character.
        return [weak, this, opponent] {
            const auto game = weak.lock();
            if (!game) {
                return QString();
            }
            const QString id = opponent ? m_opponentCharacter : m_selfCharacter;
            return game->characterName(id);
        };
    };
    m_selfFigure = new ui::ChampionFigure(QString(), 300, ui::ChampionPose::Normal,
                                          figureLabel(false), m_arena);
    m_selfFigure->setObjectName(QStringLiteral("battle-figure-you"));
    m_opponentFigure = new ui::ChampionFigure(QString(), 300, ui::ChampionPose::Normal,
                                              figureLabel(true), m_arena);
    m_opponentFigure->setObjectName(QStringLiteral("battle-figure-opponent"));
    for (ui::ChampionFigure *figure : {m_selfFigure, m_opponentFigure}) {
        figure->setAttribute(Qt::WA_TransparentForMouseEvents);
        figure->setFocusPolicy(Qt::NoFocus);
        // The screen paints the figures with its picture.
        figure->setPaintedBeneath(true);
    }
    // The reveal's views: the flash behind everything but the figures, the pair in front.
    m_game = std::make_shared<DuelGame>();
    m_gameView = new GameView(m_game, m_arena);
    m_gameView->setObjectName(QStringLiteral("battle-game-view"));
    m_gameView->hide();
    m_selfPlate = new HealthPlate(false, m_arena);
    m_opponentPlate = new HealthPlate(true, m_arena);
    m_logo = new ui::GameLogo(60, m_arena);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_round = new RoundLabel(m_arena);
    m_timer = new TimerFace(m_arena);
    // Wraps a member function in a callback that first checks that the screen still exists.
    const auto call = [self](void (BattleScreen::*member)()) {
        return [self, member] {
            if (self) {
                (self->*member)();
            }
        };
    };
    m_menu = new UtilityButton(QStringLiteral("menu"), call(&BattleScreen::openMenu), m_arena);
    m_rules =
        new UtilityButton(QStringLiteral("menu_book"), call(&BattleScreen::openRules), m_arena);
    m_details = new UtilityButton(QStringLiteral("style"), call(&BattleScreen::openDeck), m_arena);
    m_battlefield = new Battlefield(m_arena);
    m_note = new ChoiceNote(m_arena);
    m_utilities = new UtilityBar(call(&BattleScreen::openMenu), call(&BattleScreen::openRules),
                                 call(&BattleScreen::openDeck), m_arena);
    m_deckRow = new DiscardPile(m_arena);
    m_deckRow->setObjectName(QStringLiteral("battle-deck-row"));
    // A child of the screen rather than of the arena, like the overlay further down. Hiding the
    // arena therefore does not hide them, and showPage() does it itself.
    m_revealDiscard = new DiscardPile(this);
    m_revealColumn = new RevealColumn(
        cards, new UtilityButton(QStringLiteral("menu"), call(&BattleScreen::openMenu)),
        new UtilityButton(QStringLiteral("style"), call(&BattleScreen::openDeck)), m_arena);
    m_railPair = new RevealPair(cards, m_arena);
    m_railSummary = new RevealSummary(cards.lookup, m_arena);
    m_railResolving = new ResolvingRow(
        cards.lookup, nullptr,
        new UtilityButton(QStringLiteral("style"), call(&BattleScreen::openDeck)), m_arena);
    // The rail's box for the seats' stacks when they do not fit between the round label and the
    // summary; the figures and plates move into it only then.
    m_railStacks = new QScrollArea(m_arena);
    m_railStacks->setObjectName(QStringLiteral("battle-rail-stacks"));
    m_railStacks->setFrameShape(QFrame::NoFrame);
    m_railStacks->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // place() sizes the content itself, because its height comes from the layout and not from the
    // viewport.
    m_railStacks->setWidgetResizable(false);
    // Neither the box nor its viewport or content fills its background, so the arena's picture
    // shows behind the stacks.
    m_railStacks->setAutoFillBackground(false);
    m_railStacks->viewport()->setAutoFillBackground(false);
    {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("battle-rail-stacks-content"));
        content->setAutoFillBackground(false);
        m_railStacks->setWidget(content);
    }
    // Under the pair, whose cards slide in across the rail, as the plates are.
    m_railStacks->stackUnder(m_revealColumn);
    m_railStacks->hide();
    // The reveal's views stay hidden until place() gives them boxes in the reveal phase.
    for (QWidget *view :
         {static_cast<QWidget *>(m_revealColumn), static_cast<QWidget *>(m_railPair),
          static_cast<QWidget *>(m_railSummary), static_cast<QWidget *>(m_railResolving)}) {
        view->hide();
    }
    for (UtilityButton *button : m_revealColumn->findChildren<UtilityButton *>()
                                     + m_railResolving->findChildren<UtilityButton *>()) {
        // The buttons are told apart by the end of their object name; one that does not end in
        // "menu" gets the deck label.
        button->setLabel(t(button->objectName().endsWith(QLatin1String("menu"))
                               ? QStringLiteral("menu")
                               : QStringLiteral("deck_details")),
                         false);
    }
    // The unplayed card's flight, over the whole arena.
    m_overlay = new DiscardOverlay(cards, this);
    // It covers the whole screen, so without this it would swallow the clicks meant for the views
    // below.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->hide();

    if (controller) {
        connect(controller.get(), &GameController::updated, this, &BattleScreen::refresh);
    }
    connect(&ui::displaySettings(), &ui::DisplaySettings::changed, this, &BattleScreen::refresh);
    // Last in the constructor, because a refresh reaches into nearly all the views created above.
    refresh();
}

BattleScreen::~BattleScreen()
{
    // The hold ends with the screen; a drag in progress returns its card.
    m_hold->stop();
    // Done here, while the cards and the battlefield still exist: cancelling can call back into
    // the slots above, which use both. Child widgets are deleted only after this body.
    m_drag->cancel();
}

QString BattleScreen::t(const QString &key, const QList<QPair<QString, QVariant>> &params) const
{
    const auto game = m_controller.lock();
    // Without a controller the key itself is returned, so texts stay non-empty.
    return game ? game->t(key, params) : key;
}

bool BattleScreen::reduceMotion() const
{
    return inputs().reducedMotion || ui::displaySettings().platformReducedMotion();
}

DuelInputs readInputs(const GameController &game)
{
    // Gathers what the duel reads into one value, so the steps of a refresh that receive it judge
    // the same moment. Of the replaced room only its presence is kept.
    DuelInputs inputs;
    const Presentation &presentation = game.presentation();
    inputs.state = presentation.snapshot;
    inputs.reveal = presentation.lastRound;
    inputs.hand = game.hand();
    inputs.busy = game.busy();
    inputs.stale = game.stale();
    inputs.replacedRoom = game.replacedRoom().has_value();
    inputs.connectionReplaced = game.api().connectionReplaced();
    inputs.selected = game.selected();
    inputs.finished = game.finished();
    inputs.tutorial = game.tutorial();
    inputs.reducedMotion = game.reducedMotion();
    inputs.selectedIndex = game.selectedIndex();
    inputs.seconds = game.seconds();
    inputs.pendingChoice = game.api().pendingChoiceCardId();
    inputs.acceptedChoice = game.acceptedChoiceCardId();
    return inputs;
}

void BattleScreen::setSource(std::function<DuelInputs()> source)
{
    // From now on the source is asked instead of the controller, for the refresh on the next line
    // too.
    m_source = std::move(source);
    refresh();
}

DuelInputs BattleScreen::inputs() const
{
    if (m_source) {
        return m_source();
    }
    const auto game = m_controller.lock();
    // With neither a source nor a live controller the inputs are the defaults.
    if (!game || game->disposed()) {
        return {};
    }
    return readInputs(*game);
}

namespace {

PlayState playStateOf(const DuelInputs &in)
{
    PlayState play;
    play.hasState = in.state.has_value();
    // A hand that is not an array counts as empty.
    play.handSize = in.hand.is_array() ? int(in.hand.size()) : 0;
    play.busy = in.busy;
    play.stale = in.stale;
    play.replacedRoom = in.replacedRoom;
    play.connectionReplaced = in.connectionReplaced;
    play.selected = in.selected;
    play.revealPending = in.reveal.has_value();
    play.finished = in.finished;
    play.seconds = in.seconds;
    return play;
}

int dropIndex(const DuelInputs &in, const CardDragPayload &payload)
{
    // The result is a position in the hand, or -1 when the payload cannot be played now.
    return duel::draggedCardIndex(canPlay(playStateOf(in)), in.pendingChoice,
                                  in.state ? *in.state : emptyObject(), in.hand, payload);
}

} // namespace

PlayState BattleScreen::playState() const
{
    return playStateOf(inputs());
}

bool BattleScreen::canPlay() const
{
    return duel::canPlay(playState());
}

int BattleScreen::draggedCardIndex(const CardDragPayload &payload) const
{
    return dropIndex(inputs(), payload);
}

void BattleScreen::playDraggedCard(const CardDragPayload &payload)
{
    // Looked up again at the moment of the drop: the hand or the round may have changed since the
    // drag began, and then the index is -1 and nothing is sent.
    const int index = draggedCardIndex(payload);
    const auto game = m_controller.lock();
    if (index == -1 || !game || game->disposed()) {
        return;
    }
    // Must come before choose(), which is given no card and so relies on the selection.
    game->select(index);
    detached::start(game->choose(), "choose");
}

void BattleScreen::openDeck()
{
    showCardDetails(this, m_controller.lock());
}

void BattleScreen::openRules()
{
    if (const auto game = m_controller.lock(); game && !game->disposed()) {
        // The dialog runs on its own after this returns, so it gets a guarded pointer to the
        // screen instead of a plain one.
        detached::start(screens::showBattleRulesDialog(QPointer<QWidget>(this), game),
                        "rules dialog");
    }
}

void BattleScreen::openMenu()
{
    if (const auto game = m_controller.lock(); game && !game->disposed()) {
        detached::start(screens::showDuelMenu(QPointer<QWidget>(this), game), "duel menu");
    }
}

bool BattleScreen::holdRunning() const
{
    return m_hold->isActive();
}

QString BattleScreen::combatantId(const Json &seat) const
{
    // The seat's own character comes first; a missing or null one is looked up through the deck's
    // champion. An empty string is the answer when neither is known, and it is what the figure
    // then receives.
    if (const Json *id = fields::member(seat, "character_id"); id && !id->is_null()) {
        return fields::textOrNumber(*id).value_or(QString());
    }
    const auto game = m_controller.lock();
    if (!game) {
        return {};
    }
    const auto entry =
        screens::champion(*game, fields::textOrNumber(seat, "deck_id").value_or(QString()));
    if (!entry) {
        return {};
    }
    return fields::textOrNumber(*entry, "character_id").value_or(QString());
}

void BattleScreen::cancelHold()
{
    // The key is dropped together with the timer. If it were kept, watch() would take the same
    // reveal for one already started and give it no new hold.
    m_hold->stop();
    // Whatever is revealed after the stale period gets a hold of its own.
    m_revealed.reset();
}

void BattleScreen::watch(const DuelInputs &in)
{
    if (!in.reveal) {
        return;
    }
    const RevealKey key = revealKey(in.state ? *in.state : emptyObject(), *in.reveal);
    // refresh() runs on each update of the controller, so the same reveal comes by many times.
    // Returning here lets its hold run on instead of starting over with every update.
    if (m_revealed == key) {
        return;
    }
    m_revealed = key;
    // The flash starts over for every new reveal, and the hold with it.
    const bool reduced = in.reducedMotion || ui::displaySettings().platformReducedMotion();
    m_game->reveal(key, reduced);
    m_gameView->wake();
    m_hold->stop();
    // The time depends on the same reduced flag as the flash. When it runs out, the slot from the
    // constructor calls finishReveal().
    m_hold->start(reduced ? m_timing.reducedRevealHold : m_timing.revealHold);
}

void BattleScreen::showPage(Page page)
{
    // Forgets what the arena last showed, so the next refresh fills it even if the inputs are the
    // same as before.
    m_arenaSource.reset();
    if (page != Page::Arena && m_page == Page::Arena) {
        // A card being dragged has no place to return to once the arena is hidden, so the drag
        // ends while m_page still names the arena.
        m_drag->cancel();
    }
    m_page = page;
    // The arena paints its picture over the whole screen: what lies beneath is never seen, so a
    // repaint of the screen does not paint it first.
    setAttribute(Qt::WA_OpaquePaintEvent, page == Page::Arena);
    m_stale->setVisible(page == Page::Stale);
    m_result->setVisible(page == Page::Result);
    m_arena->setVisible(page == Page::Arena);
    if (page != Page::Arena) {
        m_revealDiscard->hide();
        m_overlay->hide();
    }
    // Needs the new m_page, which decides what place() lays out.
    place();
    update();
}

void BattleScreen::refresh()
{
    const auto game = m_controller.lock();
    // A set source is enough on its own; only without one must the controller be alive.
    if (!m_source && (!game || game->disposed())) {
        return;
    }
    const DuelInputs in = inputs();
    // 1. A stale view shows only "reconnecting"; its hold is cancelled.
    if (in.stale) {
        cancelHold();
        if (auto *label =
                m_stale->findChild<ui::TextLabel *>(QStringLiteral("reconnecting-text"))) {
            label->setText(t(QStringLiteral("reconnecting")));
            m_stale->setAccessibleName(label->text());
        }
        showPage(Page::Stale);
        return;
    }
    // 2. A new reveal starts its hold.
    watch(in);
    // 3. No match: nothing.
    if (!in.state) {
        showPage(Page::Empty);
        return;
    }
    // 4. A finished match whose last reveal is over: the result screen takes the duel's place
    // and follows the controller itself.
    if (in.finished && !in.reveal) {
        if (!m_result->inherits("screens::ResultScreen")) {
            if (const auto game = m_controller.lock()) {
                // The text label is a child of the frame and dies with it, so its pointer is
                // cleared too. Without a controller the plain frame stays.
                delete m_result;
                m_resultText = nullptr;
                m_result = new screens::ResultScreen(game, this);
            }
        } else if (m_resultParked) {
            // The page was disconnected while a later match was played. It is connected again and
            // refreshed once by hand, because it missed the updates in between.
            if (const auto game = m_controller.lock()) {
                // The cast is sound because this branch is reached only when inherits() has named
                // the class.
                auto *result = static_cast<screens::ResultScreen *>(m_result);
                connect(game.get(), &GameController::updated, result,
                        &screens::ResultScreen::refresh);
                result->refresh();
            }
            m_resultParked = false;
        }
        showPage(Page::Result);
        return;
    }
    // 5. The arena. A result page of an earlier match stops following the controller until a
    // match ends again: rebuilding it, hidden, on every update of the next match costs more than
    // the duel's own refresh.
    if (m_result->inherits("screens::ResultScreen") && !m_resultParked) {
        if (const auto game = m_controller.lock()) {
            // The null slot removes every connection from this signal to the result page,
            // whichever way it was made.
            disconnect(game.get(), &GameController::updated, m_result, nullptr);
        }
        m_resultParked = true;
    }
    if (m_page != Page::Arena) {
        showPage(Page::Arena);
    }
    // The controller tells of every change of its own, many of which change nothing the duel
    // shows: a refresh that would read the same as the last one is skipped.
    ArenaSource source{in,
                       ui::displaySettings().textScale(),
                       ui::displaySettings().platformReducedMotion(),
                       t(QStringLiteral("you")),
                       combatantId(fields::object(*in.state, "self")),
                       combatantId(fields::object(*in.state, "opponent"))};
    // Besides the inputs, the source holds what the arena reads from elsewhere: the text scale,
    // the platform's motion setting, both character ids, and one translated word that reveals a
    // change of language.
    if (m_arenaSource && *m_arenaSource == source) {
        return;
    }
    // The source is stored after this call, not before it: place() clears m_arenaSource, and a
    // refresh that laid the arena out again would otherwise lose the record just made.
    refreshArena(in);
    m_arenaSource = std::move(source);
}

void BattleScreen::refreshArena(const DuelInputs &in)
{
    // refresh() has already returned for a missing state, so it can be read without a check here.
    const Json &state = *in.state;
    const Json self = fields::object(state, "self");
    const Json opponent = fields::object(state, "opponent");
    const std::optional<Json> &reveal = in.reveal;
    const Phase phase = reveal ? Phase::Reveal : Phase::Choice;
    const PlayState play = playStateOf(in);
    const bool open = duel::canPlay(play);
    const std::optional<QString> &pending = in.pendingChoice;
    const std::optional<QString> &accepted = in.acceptedChoice;
    const double textScale = ui::displaySettings().textScale();
    // Collects the reasons to lay out again; place() then runs at most once, at the end. The
    // contents below use sizes from the previous layout, and place() corrects them.
    bool relayout = phase != m_phase || textScale != m_texts.textScale;
    m_phase = phase;

    readAheadArt(state);

    // The header: figures, plates, round and clock.
    const QString selfCharacter = combatantId(self);
    const QString opponentCharacter = combatantId(opponent);
    if (selfCharacter != m_selfCharacter || opponentCharacter != m_opponentCharacter) {
        // Called before the new ids are stored, which is fine: the work is queued for later and
        // reads the members then.
        makeFiguresAhead();
    }
    if (selfCharacter != m_selfCharacter) {
        m_selfCharacter = selfCharacter;
        m_selfFigure->setCharacter(selfCharacter, ui::ChampionPose::Normal);
    }
    if (opponentCharacter != m_opponentCharacter) {
        m_opponentCharacter = opponentCharacter;
        m_opponentFigure->setCharacter(opponentCharacter, ui::ChampionPose::Normal);
    }
    const int selfHp = fields::wholeNumber(self, "hp").value_or(0);
    const int opponentHp = fields::wholeNumber(opponent, "hp").value_or(0);
    // Both plates are built the same way from their own seat, but the bar's fraction needs both
    // health values, so each call passes its own first and the other second.
    const auto plate = [&](const Json &seat, int hp, int otherHp, bool isOpponent) {
        HealthPlate::Content content;
        content.owner = t(isOpponent ? QStringLiteral("opponent") : QStringLiteral("you"));
        content.schools =
            ui::deckSchools(fields::textOrNumber(seat, "deck_id").value_or(QString()));
        for (const QString &school : content.schools) {
            content.schoolNames.append(t(school));
        }
        content.health = t(QStringLiteral("health_short"), {{QStringLiteral("n"), hp}});
        content.fraction = healthFraction(hp, otherHp);
        content.size = m_layout.plateText;
        return content;
    };
    m_selfPlate->setContent(plate(self, selfHp, opponentHp, false));
    m_opponentPlate->setContent(plate(opponent, opponentHp, selfHp, true));
    // A reveal carries its own round number, which is shown instead of the state's while the
    // reveal lasts.
    const Json roundValue =
        reveal ? fields::value(*reveal, "round") : fields::value(state, "round");
    m_round->setContent(
        t(reveal ? QStringLiteral("reveal_round") : QStringLiteral("round"),
          {{QStringLiteral("n"), fields::textOrNumber(roundValue).value_or(QString())}}),
        m_layout.roundText, m_layout.roundParchment);
    const int seconds = in.seconds;
    m_timer->setContent(t(QStringLiteral("seconds"), {{QStringLiteral("n"), seconds}}), seconds);
    const bool labelled =
        utilityLabelled(m_layout.choice.narrow, m_layout.utilities.width(), textScale);
    m_menu->setLabel(t(QStringLiteral("menu")), false);
    m_rules->setLabel(t(QStringLiteral("rules")), false);
    m_details->setLabel(t(QStringLiteral("deck_details")), false);

    const std::optional<int> discard = fields::wholeNumber(self, "discard_count");
    const QString remaining =
        t(QStringLiteral("deck_remaining"),
          {{QStringLiteral("n"), fields::wholeNumber(self, "deck_remaining").value_or(0)}});
    // A missing count gives an empty text, while a count of 0 still gives a line. Later steps use
    // the empty text as the sign that there is no discard row.
    const QString discardText =
        discard ? t(QStringLiteral("discard_count"), {{QStringLiteral("n"), *discard}}) : QString();

    if (phase == Phase::Choice) {
        // The battlefield.
        Battlefield::Content field;
        field.status = t(statusKey(play.selected, play.busy, play.seconds, pending.has_value()));
        field.hoverText = t(QStringLiteral("drop_to_play"));
        field.locked = play.selected ? t(QStringLiteral("locked")) : QString();
        field.narrow = m_layout.battlefieldNarrow;
        field.open = open;
        m_battlefield->setContent(field);

        // The notes line.
        ChoiceNote::Content note;
        // The hint goes away once a choice is pending, while the tutorial line only asks that
        // cards can be played.
        note.hint = open && !pending ? t(QStringLiteral("drag_to_play")) : QString();
        note.tutorial = in.tutorial && open ? t(QStringLiteral("tutorial_hint")) : QString();
        const Json observation = fields::value(state, "observation");
        // The type doubles as the key of its translation, except "cancel", which has a key of its
        // own, "cancel_type".
        if (const auto type = fields::text(observation, "type")) {
            note.observation =
                t(QStringLiteral("observation"),
                  {{QStringLiteral("type"),
                    t(*type == QLatin1String("cancel") ? QStringLiteral("cancel_type") : *type)}});
        }
        note.narrow = m_layout.noteNarrow;
        note.italic = m_layout.noteItalic;
        // The note's height depends on its text, so a changed note moves what is laid out around
        // it.
        if (note != m_note->content()) {
            m_note->setContent(note);
            relayout = true;
        }

        // The utility bar and the short layout's deck row.
        UtilityBar::Content bar;
        bar.menu = t(QStringLiteral("menu"));
        bar.rules = t(QStringLiteral("rules"));
        bar.details = t(QStringLiteral("deck_details"));
        bar.remaining = remaining;
        if (discard) {
            bar.discard = discardText;
        }
        bar.narrow = m_layout.choice.narrow;
        bar.labelled = labelled;
        m_utilities->setContent(bar);
        // makeFiguresAhead() later reads this count to learn whether the coming reveal will have a
        // discard row.
        m_deckRow->setContent({discardText, remaining, true});

        // The hand.
        const Json &hand = in.hand;
        const int count = hand.is_array() ? int(hand.size()) : 0;
        const ui::CardContext cards = ui::cardContextOf(m_controller.lock());
        const auto selfPointer = QPointer<BattleScreen>(this);
        // Cards are reused by position and only the difference is created or removed: going from 5
        // to 3 cards drops the last two, and the loop below refills the rest.
        while (m_cards.size() < count) {
            auto *card = new HandCard(
                cards, m_drag,
                [selfPointer](const CardDragPayload &payload) {
                    if (selfPointer) {
                        selfPointer->playDraggedCard(payload);
                    }
                },
                m_arena);
            card->show();
            m_cards.append(card);
            relayout = true;
        }
        while (m_cards.size() > count) {
            // Taken out of the list before the drag is cancelled, so the slot that goes over
            // m_cards no longer touches it.
            HandCard *card = m_cards.takeLast();
            if (m_drag->source() == card) {
                m_drag->cancel();
            }
            // Deleted later because the card may still be handling an event; it is hidden at once
            // so it is not seen until then.
            card->deleteLater();
            card->hide();
            relayout = true;
        }
        for (int i = 0; i < count; ++i) {
            const Json &card = hand[std::size_t(i)];
            HandCard::Content content;
            // An entry that is not an object becomes an empty one, so the lookups below find
            // nothing instead of failing.
            content.card = card.is_object() ? card : Json::object();
            content.payload = payloadOf(state, content.card);
            const QString id = fields::textOrNumber(content.card, "id").value_or(QString());
            content.look =
                handCardLook(i, id, open, pending, accepted, play.selected, in.selectedIndex);
            content.lockedLabel = t(QStringLiteral("locked"));
            // A card whose payload changed under a drag (a new round) is returned.
            if (m_drag->source() == m_cards[i]
                && !(m_cards[i]->content().payload == content.payload)) {
                m_drag->cancel();
            }
            m_cards[i]->setContent(std::move(content));
        }
        // Makes the next reveal with a discard count differ from the stored flag, which asks for a
        // layout with the row.
        m_revealDiscardShown = false;
    } else {
        // The cards are kept for the next choice and hidden by place(); only a drag still going on
        // has to end.
        for (HandCard *card : m_cards) {
            if (m_drag->source() == card) {
                m_drag->cancel();
            }
        }
        // Read from this refresh's inputs: reduceMotion() would read the controller again.
        const bool reduced = in.reducedMotion || ui::displaySettings().platformReducedMotion();
        const bool motion = !reduced;
        m_revealColumn->setReveal(state, *reveal, m_layout.choice.narrow, !motion);
        m_railPair->setReveal(state, *reveal, true, true, !motion);
        m_railSummary->setReveal(*reveal, true, true);
        m_railSummary->setScreenSize(size());
        m_railResolving->refreshTexts();
        // The discard pile under the reveal, with the unplayed card's line when its flight is
        // not shown.
        const bool flight = fields::value(*reveal, "self_discard").is_object();
        // Two separate conditions: the row appears when a discard count exists, while its note
        // about the unplayed card appears only when reduced motion replaces the flight.
        const bool shown = discard.has_value();
        DiscardPile::Content row;
        row.count = discardText;
        row.note = reduced && flight ? t(QStringLiteral("unplayed_discard")) : QString();
        row.full = true;
        m_revealDiscard->setContent(row);
        if (shown != m_revealDiscardShown) {
            m_revealDiscardShown = shown;
            relayout = true;
        }
        // The flight of the unplayed card, when motion is on.
        const bool flies = motion && flight;
        if (flies) {
            m_overlay->setReveal(state, *reveal);
        }
        // Equal values mean the overlay is in the wrong state: it should fly but is hidden, or
        // should not and is shown. isHidden() is used because isVisible() would also be false
        // while a parent is hidden.
        if (flies == m_overlay->isHidden()) {
            m_overlay->setVisible(flies);
            relayout = true;
        }
    }
    if (phase == Phase::Choice && !m_overlay->isHidden()) {
        m_overlay->hide();
    }
    if (relayout) {
        // Comes last, as the layout measures the note and the discard row with the texts set
        // above.
        place();
    }
}

void BattleScreen::readAheadArt(const Json &state)
{
    const QString matchId = fields::textOrNumber(state, "match_id").value_or(QString());
    // The state is read on every arena refresh, but the pictures are requested only when the match
    // id changes.
    if (matchId == m_artMatch) {
        return;
    }
    m_artMatch = matchId;
    // The reveal's flash picture too, for the first reveal.
    QStringList paths{GameImageCache::prefix + DuelGame::impactPath};
    for (const Json &seat : {fields::object(state, "self"), fields::object(state, "opponent")}) {
        for (const QString &school :
             ui::deckSchools(fields::textOrNumber(seat, "deck_id").value_or(QString()))) {
            // Art is numbered from 1 up to and including cardArtCount. The list covers the schools
            // of both decks, so the opponent's cards are ready before they are revealed.
            for (int index = 1; index <= ui::pictures::cardArtCount; ++index) {
                paths.append(ui::pictures::inAssets(ui::pictures::cardArt(school, index)));
            }
        }
    }
    ui::images().readAhead(paths);
}

void BattleScreen::makeFiguresAhead()
{
    // Several requests before the queued work runs, such as two characters and a size changing
    // together, lead to one run.
    if (m_figuresAhead) {
        return;
    }
    m_figuresAhead = true;
    // Once the events waiting now are handled: the frame that asked for it comes first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the early returns below, or a run that finds nothing to do would block
        // all later requests.
        m_figuresAhead = false;
        if (m_page != Page::Arena || m_phase != Phase::Choice) {
            return;
        }
        // The reveal lays the figures out at another size, with the discard row under the duel
        // area when the choice shows a discard count.
        const bool discardRow = !m_deckRow->content().count.isEmpty();
        // Has to match the row height and gap of 3 that place() uses, or the figures would be
        // prepared at a size the reveal does not take. A hint of 18 becomes 22, which takes 25 off
        // the height.
        const int row = discardRow ? std::max(22, m_revealDiscard->sizeHint().height()) + 3 : 0;
        const DuelLayout layout =
            duel::duelLayout(QSizeF(width(), height() - row), Phase::Reveal, m_texts);
        if (layout.selfFigure.isEmpty()) {
            return;
        }
        UnderlayFigures figures;
        // The opponent comes first, as in paintEvent(): the key in underlay() lists the figures in
        // order, so another order would make a picture that is not found again.
        for (const bool opponent : {true, false}) {
            // A figure of that size, never shown, makes its faded picture, which the pixmap cache
            // keeps for the figures when they take that size.
            ui::ChampionFigure figure(opponent ? m_opponentCharacter : m_selfCharacter,
                                      layout.selfFigure.width(), ui::ChampionPose::Normal, {});
            // Rounded and mapped to the screen just as place() and paintEvent() do, because the
            // position is part of the key too.
            const QRect box = (opponent ? layout.opponentFigure : layout.selfFigure).toRect();
            figures.append({m_arena->mapTo(this, box.topLeft()), figure.picture()});
        }
        // And the screen's picture under them.
        underlay(figures);
    });
}

void BattleScreen::resizeEvent(QResizeEvent *)
{
    place();
}

void BattleScreen::place()
{
    const QRect whole = rect();
    // A ResultScreen fills the whole screen; the plain frame, handled below, is centred like the
    // stale one.
    if (m_page == Page::Result && m_result->inherits("screens::ResultScreen")) {
        m_result->setGeometry(whole);
        return;
    }
    if (m_page == Page::Stale || m_page == Page::Result) {
        QWidget *frame = m_page == Page::Stale ? m_stale : m_result;
        // At least 20 stay free on either side: a screen 390 wide gives a stale frame of 350, and
        // one 1000 wide gives 360.
        const int width = std::min(whole.width() - 40, m_page == Page::Stale ? 360 : 440);
        const int height = std::min(whole.height() - 40, frame->sizeHint().height() + 20);
        frame->setGeometry((whole.width() - width) / 2, (whole.height() - height) / 2, width,
                           height);
        return;
    }
    if (m_page != Page::Arena) {
        return;
    }
    // The arena's contents follow the layout: the next refresh sets them all again.
    m_arenaSource.reset();
    ++m_relayouts;
    m_arena->setGeometry(whole);
    // The reveal phase gives the discard row its place under the duel area.
    const bool discardRow = m_phase == Phase::Reveal && m_revealDiscardShown;
    const int rowHeight = discardRow ? std::max(22, m_revealDiscard->sizeHint().height()) : 0;
    // The duel is laid out in what is left above the row: with a row of 22 a screen 800 high
    // leaves 775.
    QSizeF area(whole.width(), whole.height() - (discardRow ? rowHeight + 3 : 0));
    m_texts.textScale = ui::displaySettings().textScale();
    // A first guess at the full width and the old narrowness. The layout needs the note's height,
    // yet decides the note's width itself.
    m_texts.noteHeight = ChoiceNote::heightFor(m_note->content(), area.width());
    m_layout = duel::duelLayout(area, m_phase, m_texts);
    // Note heights follow the layout's narrowness: measure again with the layout's sizes.
    ChoiceNote::Content note = m_note->content();
    note.narrow = m_layout.noteNarrow;
    note.italic = m_layout.noteItalic;
    const qreal noteHeight = ChoiceNote::heightFor(note, m_layout.note.width());
    // Only a different height is worth a second layout. There is no third: the height measured
    // from the first layout is kept as it is.
    if (noteHeight != m_texts.noteHeight) {
        m_texts.noteHeight = noteHeight;
        m_layout = duel::duelLayout(area, m_phase, m_texts);
    }
    m_revealDiscard->setVisible(discardRow);
    if (discardRow) {
        // In the screen's coordinates, as the row is the screen's child: at a height of 800 and a
        // row of 22 it runs from 775 to 797.
        m_revealDiscard->setGeometry(12, whole.height() - 3 - rowHeight, whole.width() - 24,
                                     rowHeight);
        m_revealDiscard->raise();
    }

    const DuelLayout &l = m_layout;
    const bool choice = m_phase == Phase::Choice;
    // An empty box is how the layout says that a view is not shown. The lines below use it as
    // well, passing QRectF() for views that belong to the other phase.
    const auto put = [](QWidget *widget, const QRectF &box) {
        // Shown or hidden only when that changes: setVisible costs even when it does nothing.
        if (widget->isHidden() != box.isEmpty()) {
            widget->setVisible(!box.isEmpty());
        }
        if (!box.isEmpty()) {
            widget->setGeometry(box.toRect());
        }
    };
    // The rail's stacks scroll in their box when they do not fit it; their places are then the
    // box's content's.
    const bool railScrolling =
        !choice && !l.railStacks.isEmpty() && l.railStacksHeight > l.railStacks.height();
    // Before any box is set: moving the figures and plates to another parent hides them and
    // changes what their coordinates mean. The put() calls below place and show them again.
    setRailScrolling(railScrolling);
    QRectF selfFigure = l.selfFigure;
    QRectF opponentFigure = l.opponentFigure;
    QRectF selfPlate = l.selfPlate;
    QRectF opponentPlate = l.opponentPlate;
    if (railScrolling) {
        m_railStacks->setGeometry(l.railStacks.toRect());
        QWidget *content = m_railStacks->widget();
        // The scroll bar takes its width off the plates.
        const int bar = m_railStacks->verticalScrollBar()->sizeHint().width();
        const int width = std::max(0, qRound(l.railStacks.width()) - bar);
        content->resize(width, int(std::ceil(l.railStacksHeight)));
        for (QRectF *box : {&selfFigure, &opponentFigure, &selfPlate, &opponentPlate}) {
            // Down the rail, positions now count from the top of the scrolled content: a plate at
            // 200 in a rail starting at 60 goes to 140.
            box->translate(0, -l.railStacks.top());
        }
        for (QRectF *box : {&selfPlate, &opponentPlate}) {
            // Keeps the plates clear of the scroll bar without letting the right edge pass the
            // left. A rail of 300 with a bar of 14 leaves 286, so plates end at 284 at most.
            box->setRight(std::max(box->left(), std::min(box->right(), width - 2.0)));
        }
    }
    // The figures take the layout's size (their faded pictures are kept per size).
    if (!l.selfFigure.isEmpty() && l.selfFigure.width() != m_figureSize) {
        m_figureSize = l.selfFigure.width();
        // Both figures take the width of the self figure's box, which is also what
        // makeFiguresAhead() prepares.
        m_selfFigure->setSize(m_figureSize);
        m_opponentFigure->setSize(m_figureSize);
        // A new size during the choice means the window or the texts changed, so the pictures
        // prepared for the reveal are out of date as well.
        if (m_phase == Phase::Choice) {
            makeFiguresAhead();
        }
    }
    put(m_selfFigure, selfFigure);
    put(m_opponentFigure, opponentFigure);
    put(m_selfPlate, selfPlate);
    put(m_opponentPlate, opponentPlate);
    if (!l.logo.isEmpty())
        m_logo->setHeight(l.logo.height());
    put(m_logo, l.logo);
    put(m_round, l.roundLabel);
    put(m_timer, l.timer);
    put(m_menu, l.menuButton);
    put(m_rules, l.rulesButton);
    put(m_details, l.detailsButton);
    put(m_battlefield, choice ? l.battlefield : QRectF());
    put(m_note, choice ? l.note : QRectF());
    put(m_utilities, choice ? l.utilities : QRectF());
    put(m_deckRow, choice ? l.deckRemaining : QRectF());
    put(m_gameView, choice ? QRectF() : l.gameView);
    put(m_revealColumn, choice ? QRectF() : l.revealCards);
    // The pair reaches past its box, so its slides and auras are not clipped.
    m_railPair->setVisible(!choice && !l.revealPair.isEmpty());
    if (!m_railPair->isHidden()) {
        m_railPair->setPairGeometry(l.revealPair.toRect());
    }
    put(m_railSummary, choice ? QRectF() : l.revealSummary);
    put(m_railResolving, choice ? QRectF() : l.resolving);
    // refreshArena() filled the column using the narrowness of the previous layout, so it is
    // filled again with the one just worked out.
    if (!choice) {
        // The reveal's narrowness follows the layout.
        if (const DuelInputs in = inputs(); in.reveal && in.state) {
            m_revealColumn->setReveal(*in.state, *in.reveal, l.choice.narrow,
                                      in.reducedMotion
                                          || ui::displaySettings().platformReducedMotion());
        }
    }
    if (!m_overlay->isHidden()) {
        m_overlay->setGeometry(whole);
        m_overlay->raise();
    }
    // Contents whose sizes follow the layout.
    Battlefield::Content field = m_battlefield->content();
    // Only the fields that depend on the layout are replaced here and in the blocks below; texts
    // and states stay as refreshArena() set them.
    field.narrow = l.battlefieldNarrow;
    m_battlefield->setContent(field);
    m_note->setContent(note);
    {
        HealthPlate::Content selfContent = m_selfPlate->content();
        selfContent.size = l.plateText;
        m_selfPlate->setContent(selfContent);
        HealthPlate::Content opponentContent = m_opponentPlate->content();
        opponentContent.size = l.plateText;
        m_opponentPlate->setContent(opponentContent);
    }
    m_round->setContent(m_round->text(), l.roundText, l.roundParchment);
    UtilityBar::Content bar = m_utilities->content();
    bar.narrow = l.choice.narrow;
    bar.labelled = utilityLabelled(l.choice.narrow, l.utilities.width(), m_texts.textScale);
    m_utilities->setContent(bar);

    // The hand.
    const HandRowGeometry row =
        handRow(l.hand.size(), int(m_cards.size()), l.handRatio, l.handGap, l.handPadding);
    for (int i = 0; i < m_cards.size(); ++i) {
        HandCard *card = m_cards[i];
        // A card is shown only in the choice phase and when the row has a place of real width for
        // it.
        card->setVisible(choice && i < row.cards.size() && row.cardWidth > 0);
        if (i < row.cards.size()) {
            // The row counts from its own corner, so each rectangle is moved to where the hand
            // lies in the arena.
            card->setFaceRect(row.cards[i].translated(l.hand.topLeft()));
        }
    }
    // Stacking: the figures at the back, the plates and the hand above everything else. A
    // restack repaints the widgets moved, so the order is only set when it is not right yet.
    const QObjectList &stack = m_arena->children();
    // The children's order is the stacking order, first at the back. While the rail scrolls, the
    // figures belong to its content and are not among the arena's children.
    const QObjectList back = railScrolling
                                 ? QObjectList{m_gameView}
                                 : QObjectList{m_opponentFigure, m_selfFigure, m_gameView};
    if (stack.mid(0, back.size()) != back) {
        // Each lower() goes beneath the one before, so the calls run from front to back: game
        // view, self, opponent ends as opponent, self, game view.
        m_gameView->lower();
        if (!railScrolling) {
            m_selfFigure->lower();
            m_opponentFigure->lower();
        }
    }
    QObjectList front;
    for (HandCard *card : m_cards) {
        front.append(card);
    }
    // The list is a reference to the live children, so it already shows the lowering done above.
    // An empty hand compares two empty lists and raises nothing.
    if (stack.mid(stack.size() - front.size()) != front) {
        for (HandCard *card : m_cards) {
            card->raise();
        }
    }
}

void BattleScreen::setRailScrolling(bool scrolling)
{
    QWidget *content = m_railStacks->widget();
    // Where the plate sits tells the current mode, so there is no separate flag that could
    // disagree with it.
    if (scrolling == (m_selfPlate->parentWidget() == content)) {
        return;
    }
    // Inside the box the figures paint themselves, clipped by it with the plates; back in the
    // arena the screen paints them with its picture again. Figures first: the plates stand on
    // them.
    QWidget *parent = scrolling ? content : m_arena;
    for (QWidget *widget :
         {static_cast<QWidget *>(m_opponentFigure), static_cast<QWidget *>(m_selfFigure),
          static_cast<QWidget *>(m_selfPlate), static_cast<QWidget *>(m_opponentPlate)}) {
        widget->setParent(parent);
    }
    m_selfFigure->setPaintedBeneath(!scrolling);
    m_opponentFigure->setPaintedBeneath(!scrolling);
    if (scrolling) {
        // Each time scrolling begins the stacks are shown from their top.
        m_railStacks->verticalScrollBar()->setValue(0);
    }
    m_railStacks->setVisible(scrolling);
    // The screen's own picture gains or loses the two figures with this change and has to be
    // painted again.
    update();
}

void BattleScreen::paintEvent(QPaintEvent *)
{
    if (m_page != Page::Arena) {
        return;
    }
    UnderlayFigures figures;
    for (ui::ChampionFigure *figure : {m_opponentFigure, m_selfFigure}) {
        // Figures inside the scrolling rail paint themselves, so adding them here as well would
        // show them twice.
        if (!figure->isHidden() && figure->paintedBeneath()) {
            figures.append({figure->mapTo(this, QPoint(0, 0)), figure->picture()});
        }
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), underlay(figures));
}

// The returned reference points into m_underlays, whose entries are reordered and painted over by
// later calls, so use it at once and do not keep it.
const QImage &BattleScreen::underlay(const UnderlayFigures &figures)
{
    // The arena's picture with the champion figures over it (nothing lies between them), kept as
    // one picture for each of the last two looks (the choice and the reveal place the figures
    // apart): a repaint of the screen copies it instead of the picture and two faded figures.
    const QPixmap picture = ui::images().pixmap(ui::pictures::inAssets(ui::pictures::battleArena));
    const qreal ratio = devicePixelRatioF();
    // cacheKey() changes when a pixmap's contents do, so a newly loaded arena picture or another
    // faded figure leads to a new key and not to an outdated picture.
    QString key =
        QStringLiteral("%1:%2x%3:%4").arg(picture.cacheKey()).arg(width()).arg(height()).arg(ratio);
    for (const auto &[at, faded] : figures) {
        key += QStringLiteral("|%1@%2,%3").arg(faded.cacheKey()).arg(at.x()).arg(at.y());
    }
    auto found = std::find_if(m_underlays.begin(), m_underlays.end(),
                              [&key](const Underlay &underlay) { return underlay.key == key; });
    if (found != m_underlays.end()) {
        // Brings the found entry to the front, so the last one is the one used longest ago: with A
        // and B stored, finding B leaves B, A.
        std::rotate(m_underlays.begin(), found, found + 1);
        return m_underlays.front().picture;
    }
    // The picture used longest ago is painted over in place: a new one of this size costs more
    // in fresh memory than the painting does.
    if (m_underlays.size() < 2) {
        m_underlays.emplace_back();
    }
    // Moves the last entry to the front, whether it is the empty one just added or the oldest of
    // the two, and its contents are then replaced.
    std::rotate(m_underlays.begin(), m_underlays.end() - 1, m_underlays.end());
    Underlay &made = m_underlays.front();
    made.key = key;
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // An opaque picture makes an opaque one, which a repaint copies row by row.
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // The pixels are allocated anew only when the size or format differs; otherwise the old memory
    // is used again, which is why it is cleared below.
    if (made.picture.size() != pixels || made.picture.format() != format) {
        made.picture = QImage(pixels, format);
    }
    // Set before the painter is opened, so the drawing below can use the widget's logical
    // coordinates.
    made.picture.setDevicePixelRatio(ratio);
    made.picture.fill(Qt::transparent);
    QPainter painter(&made.picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Until the arena's picture is available, a plain dark ground takes its place. Its key differs
    // from the loaded picture's, so it is not mistaken for the real one later.
    if (picture.isNull()) {
        painter.fillRect(rect(), ui::palette::darkInk);
    } else {
        ui::drawCover(painter, rect(), picture);
    }
    // Painted in the order given, so with the opponent first the self figure lies on top where the
    // two overlap.
    for (const auto &[at, faded] : figures) {
        painter.drawPixmap(QPointF(at), faded);
    }
    return made.picture;
}

} // namespace duel
