/*
 * Builds match states by hand as JSON, shows a duel screen on them and compares what its parts
 * report with the expected texts, colours, sizes and positions. A test hands its inputs to show(),
 * which stores them in the fixture, and the screen reads them from there through a callback. To
 * move the match on, a test changes the stored inputs and calls refresh(). The controller is built
 * before a test and torn down after it, and expected texts come from its own translations, so the
 * checks depend on text keys and not on wording. The last test leaves the screen aside and paints
 * a small probe widget to check the layer cache.
 */
#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/duel/battle_screen.h"
#include "app/duel/drag.h"
#include "app/duel/hand.h"
#include "app/duel/layout_widgets.h"
#include "app/duel/notes.h"
#include "app/duel/painted_layer.h"
#include "app/duel/status.h"
#include "app/duel/utility.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using keld_client::Json;
using namespace duel;

namespace {

// Only id, type and power differ between test cards; the school is fixed to fire and the effect to
// none.
Json card(const char *id, const char *type, int power)
{
    return {
        {"id", id}, {"type", type}, {"schools", {"fire"}}, {"power", power}, {"effect", "none"}};
}

// The starting point most tests alter: an open round with two cards in hand, nothing chosen and
// time left. As it stands, canPlay() is true for it, so a test that closes play changes just the
// field it is about.
DuelInputs choice(int round = 4)
{
    DuelInputs in;
    in.state = Json{{"match_id", "m-1"},
                    {"epoch", 1},
                    {"round", round},
                    {"status", "active"},
                    {"self",
                     {{"hand", {card("c-1", "creature", 3), card("c-2", "spell", 4)}},
                      {"hp", 7},
                      {"deck_id", "fire-mind"},
                      {"deck_remaining", 10},
                      {"discard_count", 2}}},
                    {"opponent", {{"hp", 12}, {"deck_id", "water-earth"}}}};
    // The hand is a copy beside the state, so a test can change one without the other. Dropping a
    // card from in.hand leaves both cards in the state.
    in.hand = (*in.state)["self"]["hand"];
    // Nine seconds is clear of both clock cases tested: red from 5 and time up at 0.
    in.seconds = 9;
    return in;
}

// A widget painting one colour, named by its key, through a layer that keeps two looks.
class LayerProbe final : public QWidget
{
public:
    PaintedLayer layer{2};
    // Serves both as the cache key and as the colour name, so the pixel shown tells which look was
    // painted.
    QString key;
    // When false, the look is drawn for this paint but takes no place among the two kept.
    bool keep = true;
    // Counts runs of the drawing callback. A paint served from a kept look leaves it unchanged.
    int draws = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The layer decides whether to run the callback. It does so when it holds no look for this
        // key at this size, and otherwise copies the one it has.
        layer.paint(
            *this, key,
            [this](QPainter &painter) {
                ++draws;
                painter.fillRect(rect(), QColor(key));
            },
            1, keep);
    }
};

} // namespace

// The duel screen offscreen, shown from fixed match states: what the battlefield, the hand, the
// notes and the utility bar show in each state, the drag refused or returned when the round moves
// on under it, the lock badge, the clock's colour, the reveal's discard row and the deck details.
class TestBattleScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function, and around each row of a
    // data-driven one, so no controller is carried over between rows.
    void init();
    void cleanup();
    void choicePhaseShowsTheDropZoneAndHint();
    // Qt Test pairs this with the function of the same name without the suffix and runs that once
    // per row.
    void closedPlayAcceptsNothing_data();
    void closedPlayAcceptsNothing();
    void pendingChoiceLeavesOnlyItsCard();
    void newRoundUnderADragReturnsTheCard();
    void acceptedCardIsLockedAndTheOtherDimmed();
    void keyboardCardIsFocusedUntilAccepted();
    void lockBadgeTurnsToTheIconWhenNarrow();
    void clockTurnsRedAtFiveSeconds();
    void utilityLabelsFollowTheWidth();
    void revealUnderReducedMotionNamesTheDiscard();
    void railStacksScrollOnALowArea();
    void staleShowsOnlyReconnecting();
    void deckDetailsOpenForAHandOnly();
    void accessibilityPressPlaysOnlyPlayableCards();
    void figuresFollowTheirChampions();
    void paintedLayerKeepsItsLastLooks();

private:
    std::unique_ptr<BattleScreen> show(DuelInputs inputs, QSize size = {1280, 720},
                                       BattleTiming timing = {});

    // Set by init() and released by cleanup(), which expects no other owner to remain afterwards.
    std::shared_ptr<GameController> m_controller;
    // The inputs the shown screen reads. Changing them has to be followed by refresh() before a
    // check.
    DuelInputs m_inputs;
};

void TestBattleScreen::init()
{
    // Credentials are held in memory and the server URL points at the local machine, so a test
    // neither reads nor changes the user's stored login.
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    m_controller = GameController::create(
        std::move(facade), std::make_shared<platform::MemoryPreferences>(),
        i18n::Strings::load(QStringLiteral("en"), assets::root()), assets::root());
}

// Runs after a failed test too, so an override set by a test that stopped early does not reach the
// next one. The screen is a local of the test function and is already gone here.
void TestBattleScreen::cleanup()
{
    ui::displaySettings().setPlatformReducedMotionOverride(std::nullopt);
    m_controller->dispose();
    // Taken before the reset, as afterwards nothing here could tell whether the controller still
    // lives.
    const std::weak_ptr<GameController> controller = m_controller;
    m_controller.reset();
    // Waiting runs the event loop, which lets queued work that still holds the controller finish.
    // If something keeps it alive for 5 seconds, the test fails.
    QVERIFY(QTest::qWaitFor([&] { return controller.expired(); }, 5000));
}

// Shows a screen that takes its inputs from m_inputs. As that member is shared, a second call also
// changes what an earlier screen, if still alive, reads at its next refresh.
std::unique_ptr<BattleScreen> TestBattleScreen::show(DuelInputs inputs, QSize size,
                                                     BattleTiming timing)
{
    m_inputs = std::move(inputs);
    auto screen = std::make_unique<BattleScreen>(m_controller, nullptr, timing);
    // The callback captures the fixture and returns a copy of m_inputs as it is at the time of the
    // call, which is why later changes to the member reach the screen.
    screen->setSource([this] { return m_inputs; });
    screen->resize(size);
    screen->show();
    // A window that is not exposed in time gives just a warning. The test goes on and its own
    // checks decide.
    if (!QTest::qWaitForWindowExposed(screen.get())) {
        qWarning("the duel screen was not exposed");
    }
    return screen;
}

void TestBattleScreen::choicePhaseShowsTheDropZoneAndHint()
{
    const auto screen = show(choice());
    QCOMPARE(screen->page(), BattleScreen::Page::Arena);
    QVERIFY(screen->canPlay());
    // The object name carries the state: the battlefield has this name while it accepts a card and
    // plain "battlefield" while it does not.
    Battlefield *field = screen->findChild<Battlefield *>(QStringLiteral("battlefield-drop-zone"));
    QVERIFY(field);
    QCOMPARE(field->shownText(), m_controller->t(QStringLiteral("drop_to_play")));
    QCOMPARE(screen->note()->content().hint, m_controller->t(QStringLiteral("drag_to_play")));
    QCOMPARE(screen->handCards().size(), 2);
    // The two cards side by side in the hand, below the battlefield.
    const QRectF a = screen->handCards()[0]->faceRect();
    const QRectF b = screen->handCards()[1]->faceRect();
    QVERIFY(a.right() < b.left());
    QVERIFY(a.top() > field->geometry().bottom());
    QVERIFY(screen->handCards()[0]->content().look.playable);
    // The health plates share one scale: 7 against 12.
    QCOMPARE(screen->plate(false)->content().fraction, 7.0 / 12);
    QCOMPARE(screen->plate(true)->content().fraction, 1.0);
    // The schools come from the deck id, split at the hyphen and kept in order: "fire-mind" gives
    // fire, then mind.
    QCOMPARE(screen->plate(false)->content().schools, (QStringList{"fire", "mind"}));
    QCOMPARE(screen->plate(true)->content().schools, (QStringList{"water", "earth"}));
    // Each school's badge is named for assistive technology where it is painted.
    for (const auto &[opponent, school] :
         {std::pair{false, "fire"}, std::pair{false, "mind"}, std::pair{true, "earth"}}) {
        HealthPlate *plate = screen->plate(opponent);
        auto *badge = plate->findChild<QWidget *>(QStringLiteral("battle-plate-school-") + school);
        QVERIFY2(badge, school);
        QAccessibleInterface *named = QAccessible::queryAccessibleInterface(badge);
        // The query gives null for a widget without an accessible interface, so the pointer is
        // tested before its state is read.
        QVERIFY(named && !named->state().invisible);
        QCOMPARE(named->text(QAccessible::Name), m_controller->t(QLatin1String(school)));
        QVERIFY(plate->rect().contains(badge->geometry()));
        QVERIFY(!badge->geometry().isEmpty());
    }
}

// With no key pressed, the first card starts out highlighted, and assistive technology sees that
// as focus, not as selection. Selection is reported once the choice is accepted.
void TestBattleScreen::keyboardCardIsFocusedUntilAccepted()
{
    const auto screen = show(choice());
    QVERIFY(screen->handCards()[0]->content().look.highlighted);
    // Both interfaces are fetched once and used again after refresh(), so the test relies on the
    // refresh keeping the same card widgets for an unchanged hand.
    QAccessibleInterface *pointed = QAccessible::queryAccessibleInterface(screen->handCards()[0]);
    QAccessibleInterface *other = QAccessible::queryAccessibleInterface(screen->handCards()[1]);
    QVERIFY(pointed->state().focused);
    QVERIFY(!pointed->state().selected);
    QVERIFY(!other->state().focused);
    QVERIFY(!other->state().selected);
    // Played and accepted: now it is the selected card.
    m_inputs.selected = true;
    m_inputs.acceptedChoice = QStringLiteral("c-1");
    screen->refresh();
    QVERIFY(pointed->state().selected);
    QVERIFY(!other->state().selected);
}

// The number picks the change made in the switch of the test, and the string is the text key the
// battlefield should then show.
void TestBattleScreen::closedPlayAcceptsNothing_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("status");
    // Closed play does not imply another text: with one card or a replaced connection the
    // battlefield still reads drop_to_play, and canPlay() is what tells the difference.
    QTest::newRow("one card") << 0 << "drop_to_play";
    QTest::newRow("busy") << 1 << "choice_pending";
    QTest::newRow("replaced connection") << 2 << "drop_to_play";
    QTest::newRow("held") << 3 << "waiting";
    QTest::newRow("time up") << 4 << "choice_time_up";
}

void TestBattleScreen::closedPlayAcceptsNothing()
{
    QFETCH(int, change);
    QFETCH(QString, status);
    DuelInputs in = choice();
    switch (change) {
    case 0:
        // Removes the second card, c-2, from the hand. One card left is no choice, so play is
        // closed.
        in.hand.erase(1);
        break;
    case 1:
        in.busy = true;
        break;
    case 2:
        in.connectionReplaced = true;
        break;
    case 3:
        // Selected without an accepted choice: play is closed and the status is already "waiting".
        in.selected = true;
        break;
    default:
        in.seconds = 0;
    }
    const auto screen = show(in);
    QVERIFY(!screen->canPlay());
    QCOMPARE(screen->battlefield()->objectName(), QStringLiteral("battlefield"));
    QCOMPARE(screen->battlefield()->shownText(), m_controller->t(status));
    QVERIFY(screen->note()->content().hint.isEmpty());
    for (HandCard *card : screen->handCards()) {
        QVERIFY(!card->content().look.playable);
        // A press and a move start no drag.
        const QPoint centre = card->mapTo(screen.get(), card->rect().center());
        // Events go to the window and not to the card, so Qt finds the widget under the pointer as
        // it would for a real mouse. That is why the point is first mapped to the screen's
        // coordinates.
        QTest::mousePress(screen->windowHandle(), Qt::LeftButton, {}, centre);
        QTest::mouseMove(screen->windowHandle(), centre + QPoint(60, -200));
        QVERIFY(!screen->drag().dragging());
        // Lets the button up again so that the next card in the loop starts from a fresh press.
        QTest::mouseRelease(screen->windowHandle(), Qt::LeftButton, {}, centre + QPoint(60, -200));
    }
    // A payload taken straight from a card is refused as well: -1 means it matches no card that
    // may be played now.
    QCOMPARE(screen->draggedCardIndex(screen->handCards()[0]->content().payload), -1);
}

// While a choice is pending, that card alone stays playable. The highlight moves to it from the
// first card, and a payload resolves for it only: -1 for c-1, and 1, its place in the hand, for
// c-2.
void TestBattleScreen::pendingChoiceLeavesOnlyItsCard()
{
    DuelInputs in = choice();
    in.pendingChoice = QStringLiteral("c-2");
    const auto screen = show(in);
    QVERIFY(!screen->handCards()[0]->content().look.playable);
    QVERIFY(!screen->handCards()[0]->content().look.highlighted);
    QVERIFY(screen->handCards()[1]->content().look.playable);
    QVERIFY(screen->handCards()[1]->content().look.highlighted);
    QCOMPARE(screen->battlefield()->shownText(),
             m_controller->t(QStringLiteral("choice_retry_drop")));
    QVERIFY(screen->note()->content().hint.isEmpty());
    QCOMPARE(screen->draggedCardIndex(screen->handCards()[0]->content().payload), -1);
    QCOMPARE(screen->draggedCardIndex(screen->handCards()[1]->content().payload), 1);
}

void TestBattleScreen::newRoundUnderADragReturnsTheCard()
{
    const auto screen = show(choice(4));
    HandCard *card = screen->handCards()[0];
    // A copy, so it still describes round 4 after the refresh has given the card new content.
    const CardDragPayload old = card->content().payload;
    QWindow *window = screen->windowHandle();
    const QPoint from = card->mapTo(screen.get(), card->rect().center());
    const QPoint to =
        screen->battlefield()->mapTo(screen.get(), screen->battlefield()->rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    // The pointer passes a point halfway before it reaches the battlefield, so the drag is under
    // way when it arrives over the target.
    QTest::mouseMove(window, from + (to - from) / 2);
    QTest::mouseMove(window, to);
    QVERIFY(screen->drag().dragging());
    QVERIFY(screen->battlefield()->hovering());
    QVERIFY(card->dragged());
    // The round moves on under the drag: the card is returned and the old payload plays nothing.
    m_inputs = choice(5);
    screen->refresh();
    QVERIFY(!screen->drag().dragging());
    QVERIFY(!screen->battlefield()->hovering());
    QVERIFY(!card->dragged());
    QCOMPARE(screen->draggedCardIndex(old), -1);
    // The button comes up over the battlefield, where a live drag would play the card. After the
    // return the controller must not have started anything.
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    QVERIFY(!m_controller->busy());
    QCOMPARE(m_controller->selectedIndex(), 0);
}

// Once c-1 is accepted, it alone wears the lock badge and reports itself selected, while the other
// card fades to 0.72 opacity. The battlefield goes back to "waiting".
void TestBattleScreen::acceptedCardIsLockedAndTheOtherDimmed()
{
    DuelInputs in = choice();
    in.selected = true;
    in.acceptedChoice = QStringLiteral("c-1");
    const auto screen = show(in);
    HandCard *locked = screen->handCards()[0];
    HandCard *other = screen->handCards()[1];
    QVERIFY(locked->content().look.accepted);
    QVERIFY(locked->badge()->isVisible());
    QCOMPARE(locked->badge()->objectName(), QStringLiteral("locked-battle-card"));
    QCOMPARE(other->content().look.opacity, 0.72);
    QVERIFY(!other->badge()->isVisible());
    QCOMPARE(screen->battlefield()->content().locked, m_controller->t(QStringLiteral("locked")));
    QCOMPARE(screen->battlefield()->shownText(), m_controller->t(QStringLiteral("waiting")));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(locked);
    QVERIFY(accessible && accessible->state().selected);
}

void TestBattleScreen::lockBadgeTurnsToTheIconWhenNarrow()
{
    DuelInputs in = choice();
    in.selected = true;
    in.acceptedChoice = QStringLiteral("c-1");
    // In a window 360 wide the hand leaves the badge less than 164 across, and it then uses a
    // padding of 8.
    const auto screen = show(in, {360, 640});
    LockBadge *badge = screen->handCards()[0]->badge();
    QVERIFY(badge->width() < 164);
    QCOMPARE(badge->look().padding, 8.0);
    // Resizing a visible widget delivers its resize event at once, so the new name can be checked
    // without running the event loop. At 40 wide the text no longer shows, and the tooltip carries
    // it instead.
    badge->resize(40, badge->height());
    QCOMPARE(badge->objectName(), QStringLiteral("locked-battle-card-icon"));
    QCOMPARE(badge->toolTip(), m_controller->t(QStringLiteral("locked")));
}

void TestBattleScreen::clockTurnsRedAtFiveSeconds()
{
    DuelInputs in = choice();
    // One second above the limit. The colour must still be the normal one at 6 and already the red
    // one at 5.
    in.seconds = 6;
    const auto screen = show(in);
    QCOMPARE(screen->timer()->textColour(), QColor::fromRgba(0xFFF2DFB4));
    m_inputs.seconds = 5;
    screen->refresh();
    QCOMPARE(screen->timer()->textColour(), QColor::fromRgba(0xFFFFA292));
    QCOMPARE(screen->timer()->text(), m_controller->t("seconds", {{"n", 5}}));
}

// Width takes things away in steps: labels and menu button at 1280, no labels at 859, and no menu
// button either at 480.
void TestBattleScreen::utilityLabelsFollowTheWidth()
{
    auto screen = show(choice(), {1280, 720});
    QVERIFY(screen->utilities()->content().labelled);
    QVERIFY(screen->utilities()->menuButton()->isVisible());
    // The new screen is built and shown before the assignment destroys the old one, so for a
    // moment both read m_inputs.
    screen = show(choice(), {859, 720});
    QVERIFY(!screen->utilities()->content().labelled);
    screen = show(choice(), {480, 800});
    QVERIFY(!screen->utilities()->content().labelled);
    QVERIFY(!screen->utilities()->menuButton()->isVisible());
}

void TestBattleScreen::revealUnderReducedMotionNamesTheDiscard()
{
    // Set before the screen is shown, because the reveal is in its first inputs and starts with
    // the motion setting it finds. cleanup() clears the override.
    ui::displaySettings().setPlatformReducedMotionOverride(true);
    DuelInputs in = choice();
    // The reveal belongs to round 3 while the state is at round 4: it shows the round just
    // finished.
    in.reveal = Json{{"round", 3},
                     {"self_card", card("c-9", "creature", 3)},
                     {"opponent_card", card("o-9", "spell", 2)},
                     {"self_discard", card("c-8", "heal", 2)}};
    // A hold longer than a slow machine takes to show the window, so it is still running when
    // it is checked.
    BattleTiming timing;
    // Reduced motion has its own hold time. Setting revealHold, as the rail test does, would not
    // lengthen this one.
    timing.reducedRevealHold = std::chrono::minutes(1);
    const auto screen = show(in, {1280, 720}, timing);
    QCOMPARE(screen->phase(), Phase::Reveal);
    QVERIFY(screen->holdRunning());
    QVERIFY(screen->revealDiscard()->isVisible());
    QCOMPARE(screen->revealDiscard()->content().note,
             m_controller->t(QStringLiteral("unplayed_discard")));
    QVERIFY(!screen->discardOverlay()->isVisible());
    QVERIFY(!screen->battlefield()->isVisible());
    // With motion the card flies instead.
    ui::displaySettings().setPlatformReducedMotionOverride(false);
    // A second reveal, with another round and discard, arrives on the same screen. The discard
    // must now appear in the overlay, and the note in the row must be empty.
    m_inputs.reveal = Json{{"round", 4}, {"self_discard", card("c-7", "heal", 2)}};
    screen->refresh();
    QVERIFY(screen->discardOverlay()->isVisible());
    QVERIFY(screen->revealDiscard()->content().note.isEmpty());
}

void TestBattleScreen::railStacksScrollOnALowArea()
{
    DuelInputs in = choice();
    in.reveal = Json{{"round", 3},
                     {"self_card", card("c-9", "creature", 3)},
                     {"opponent_card", card("o-9", "spell", 2)},
                     {"self_power", 3},
                     {"opponent_power", 2}};
    BattleTiming timing;
    timing.revealHold = std::chrono::minutes(1);
    // Where a widget shows inside the arena: its box cut by every box it lies in.
    const auto shown = [](QWidget *widget, QWidget *arena) {
        QRect box(widget->mapTo(arena, QPoint(0, 0)), widget->size());
        for (QWidget *parent = widget->parentWidget(); parent && parent != arena;
             parent = parent->parentWidget()) {
            box &= QRect(parent->mapTo(arena, QPoint(0, 0)), parent->size());
        }
        return box;
    };
    const auto summaryOf = [](const BattleScreen &screen) {
        // Looks at the arena's direct children only, so the summary's geometry is in arena
        // coordinates and can be compared with the boxes from shown().
        return screen.arena()->findChild<QWidget *>(QStringLiteral("reveal-summary"),
                                                    Qt::FindDirectChildrenOnly);
    };

    // A low wide window: the rail's stacks do not fit above the summary. They scroll in their
    // box, and neither plate shows over the summary.
    {
        const auto screen = show(in, {900, 280}, timing);
        // Cast to int so that a mismatch prints both values.
        QCOMPARE(int(screen->duelLayout().choice.kind), int(LayoutKind::ShortLandscape));
        QWidget *summary = summaryOf(*screen);
        QVERIFY(summary && summary->isVisible());
        QScrollArea *stacks = screen->railStacks();
        QVERIFY(stacks->isVisible());
        for (const bool opponent : {false, true}) {
            HealthPlate *plate = screen->plate(opponent);
            QVERIFY(plate->isVisible());
            QVERIFY2(!shown(plate, screen->arena()).intersects(summary->geometry()),
                     opponent ? "opponent" : "self");
        }
        // The opponent's plate is reached by scrolling.
        HealthPlate *theirs = screen->plate(true);
        // Less than the full height must show first, or the scroll below would prove nothing.
        QVERIFY(shown(theirs, screen->arena()).height() < theirs->height());
        stacks->verticalScrollBar()->setValue(stacks->verticalScrollBar()->maximum());
        QCOMPARE(shown(theirs, screen->arena()).height(), theirs->height());
        QVERIFY(!shown(theirs, screen->arena()).intersects(summary->geometry()));
    }
    // Where they fit, they stand in the arena as before.
    {
        const auto screen = show(in, {900, 500}, timing);
        QCOMPARE(int(screen->duelLayout().choice.kind), int(LayoutKind::ShortLandscape));
        QVERIFY(!screen->railStacks()->isVisible());
        // With enough height the plates are children of the arena itself and not of the scroll
        // area, so their geometry can be compared with the summary's directly.
        QCOMPARE(screen->plate(true)->parentWidget(), screen->arena());
        QVERIFY(screen->plate(true)->geometry().bottom() < summaryOf(*screen)->geometry().top());
    }
}

void TestBattleScreen::staleShowsOnlyReconnecting()
{
    DuelInputs in = choice();
    // A reveal with nothing but a round is enough to start the hold.
    in.reveal = Json{{"round", 3}};
    const auto screen = show(in);
    QVERIFY(screen->holdRunning());
    m_inputs.stale = true;
    // Going stale replaces the whole arena page and stops the running hold, so the reveal cannot
    // run out unseen while the screen is reconnecting.
    screen->refresh();
    QCOMPARE(screen->page(), BattleScreen::Page::Stale);
    QVERIFY(!screen->holdRunning());
    QVERIFY(!screen->arena()->isVisible());
    QWidget *frame = screen->findChild<QWidget *>(QStringLiteral("reconnecting"));
    QVERIFY(frame && frame->isVisible());
    // After the stale period the reveal pending then is held again.
    m_inputs.stale = false;
    screen->refresh();
    QVERIFY(screen->holdRunning());
}

void TestBattleScreen::deckDetailsOpenForAHandOnly()
{
    // The details show the controller's hand, which is empty here: nothing opens.
    const auto screen = show(choice());
    screen->openDeck();
    // The inputs do hold two cards, yet the dialog depth stays 0, as they are not the hand that
    // openDeck() looks at.
    QCOMPARE(ui::DialogHost::of(screen.get()).depth(), 0);
}

void TestBattleScreen::accessibilityPressPlaysOnlyPlayableCards()
{
    DuelInputs in = choice();
    in.pendingChoice = QStringLiteral("c-2");
    const auto screen = show(in);
    QAccessibleInterface *closed = QAccessible::queryAccessibleInterface(screen->handCards()[0]);
    QVERIFY(closed);
    // A card that cannot be played may have no action interface or one with no actions; either way
    // assistive technology is offered nothing to press.
    QVERIFY(!closed->actionInterface() || closed->actionInterface()->actionNames().isEmpty());
    QAccessibleInterface *open = QAccessible::queryAccessibleInterface(screen->handCards()[1]);
    QVERIFY(open && open->actionInterface());
    QCOMPARE(open->actionInterface()->actionNames(),
             QStringList{QAccessibleActionInterface::pressAction()});
    QCOMPARE(open->text(QAccessible::Name), screen->handCards()[1]->face().accessibleName);
    // Pressed: the controller is asked to play that card.
    open->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The second card is the playable one on purpose: an untouched controller reports index 0, so
    // 1 can only come from the press.
    QCOMPARE(m_controller->selectedIndex(), 1);
}

void TestBattleScreen::figuresFollowTheirChampions()
{
    // The screen paints the figures into its own picture and keeps it between repaints: a new
    // champion, and the reveal's places and back, show as on a screen that started with them.
    DuelInputs first = choice();
    (*first.state)["self"]["character_id"] = "corvane";
    (*first.state)["opponent"]["character_id"] = "liora";
    // Differs from the first inputs in the opponent's champion alone, so a changed picture is due
    // to that figure.
    DuelInputs second = first;
    (*second.state)["opponent"]["character_id"] = "kael-dun";
    DuelInputs reveal = second;
    reveal.reveal = Json{{"round", 4}};
    reveal.hand = Json::array();

    const auto screen = show(first);
    const QImage before = screen->grab().toImage();
    // Ends on the same inputs the fresh screen gets. A figure left from the first champion, or
    // from its place in the reveal, would show as a pixel difference.
    for (const DuelInputs &step : {second, reveal, second}) {
        m_inputs = step;
        screen->refresh();
    }
    const QImage after = screen->grab().toImage();
    QVERIFY(after != before);
    // Uses the same default size as the first screen, which the exact image comparison needs.
    const auto fresh = show(second);
    QCOMPARE(after, fresh->grab().toImage());
}

// Follows a cache of two looks. Red and blue are drawn and then copied; green is drawn but not
// kept, so both survive it. Yellow pushes out red, since blue was painted more recently, and red
// must then be drawn anew. The unkept green and purple at the end again leave red in place.
void TestBattleScreen::paintedLayerKeepsItsLastLooks()
{
    // Each step: the key painted, whether it is kept, and whether it is drawn anew (else copied).
    const struct
    {
        const char *key;
        bool keep;
        bool drawn;
    } steps[] = {
        {"red", true, true},    {"blue", true, true},    {"red", true, false},
        {"green", false, true}, {"red", true, false},    {"blue", true, false},
        {"yellow", true, true}, {"blue", true, false},   {"red", true, true},
        {"green", false, true}, {"purple", false, true}, {"red", true, false},
    };
    LayerProbe probe;
    probe.resize(8, 8);
    for (const auto &step : steps) {
        probe.key = QLatin1String(step.key);
        probe.keep = step.keep;
        // The counter runs on over all steps, so the difference across one grab tells whether that
        // step drew or copied.
        const int draws = probe.draws;
        const QImage shown = probe.grab().toImage();
        QCOMPARE(probe.draws - draws, step.drawn ? 1 : 0);
        // Checked for copied looks too: a copy under the wrong key would leave the count right and
        // the colour wrong.
        QCOMPARE(shown.pixelColor(4, 4), QColor(probe.key));
    }
    // A new size draws again.
    probe.resize(9, 9);
    const int draws = probe.draws;
    probe.grab();
    QCOMPARE(probe.draws - draws, 1);
}

// Supplies main() with the application object that widgets need. The .moc include has to follow
// because the Q_OBJECT class is defined in a .cpp and its generated code needs the full class.
QTEST_MAIN(TestBattleScreen)
#include "tst_battle_screen.moc"
