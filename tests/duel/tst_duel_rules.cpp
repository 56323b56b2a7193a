/*
 * Checks the rules that decide when a card may be played and how the duel screen is laid out by
 * calling them with plain values and comparing the results, without building a widget. Tests come
 * in two forms: a slot ending in _data fills a table and its partner of the same name runs once
 * per row, while the remaining slots hold their cases inline. The drop tests share one constant
 * match state and a two-card hand, and the play rule rows start from one permitted baseline.
 * Layout expectations repeat the proportions as arithmetic, so a changed share has to be changed
 * here too.
 */
#include "app/duel/battle_screen_rules.h"
#include "app/duel/layout.h"

#include <QTest>

using namespace duel;

namespace {

// The cards differ only in id, so a lookup that finds the right one must have gone by id and not
// by type or power.
Json card(const char *id)
{
    return Json{{"id", id}, {"type", "creature"}, {"power", 3}};
}

// A drop has to agree with this match_id and round to count. The drag payload built further down
// spells its keys differently (matchId, cardId).
const Json state = Json{{"match_id", "m-1"}, {"epoch", 2}, {"round", 4}};
// The order matters: "a" sits at index 0 and "b" at 1, and the drop table expects those positions.
const Json hand = Json::array({card("a"), card("b")});

// Gives a state in which playing is allowed. Only three fields are set; the remaining flags keep
// PlayState's defaults, so a new condition whose default blocks play would turn the "open" row
// false.
PlayState open()
{
    PlayState play;
    play.hasState = true;
    play.handSize = 2;
    play.seconds = 9;
    return play;
}

} // namespace

// Lets QTest store a PlayState in a table column and fetch it back. The macro specialises a
// template of the global namespace, so it has to stay outside any namespace and before the first
// addColumn<PlayState>.
Q_DECLARE_METATYPE(duel::PlayState)

// The duel's decisions and layouts as tables: the play rule with each condition failing alone,
// the status line, the drop's card, the hand card looks, the hand row, the lock badge, the
// utility labels, the layout choice at every threshold, the layouts' shares and the health bars.
class TestDuelRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs the slots by name: it calls the one with the _data suffix first, then the other
    // once for each row. Rename both together, or QFETCH finds no data.
    void playRuleFailsOnEachConditionAlone_data();
    void playRuleFailsOnEachConditionAlone();
    void statusKey_data();
    void statusKey();
    void droppedPayloadPlaysOnlyItsOwnCard_data();
    void droppedPayloadPlaysOnlyItsOwnCard();
    void handCardLooks();
    void handRowSizesFromTheSpace();
    void lockBadgeFallsBackToTheIcon();
    void utilityLabels();
    void layoutChoiceAtEveryThreshold_data();
    void layoutChoiceAtEveryThreshold();
    void tallLayoutShares();
    void shortLayoutsPlaceTheirPieces();
    void healthBarsShareOneScale_data();
    void healthBarsShareOneScale();
};

void TestDuelRules::playRuleFailsOnEachConditionAlone_data()
{
    QTest::addColumn<PlayState>("play");
    QTest::addColumn<bool>("expected");
    QTest::newRow("open") << open() << true;
    // Each call takes a fresh copy from open() and alters it, so a row differs from the permitted
    // state in one field and a false result can only come from that field.
    const auto with = [](auto change) {
        PlayState play = open();
        change(play);
        return play;
    };
    QTest::newRow("no state") << with([](PlayState &p) { p.hasState = false; }) << false;
    // The hand must hold exactly two cards: one too few and one too many are both refused.
    QTest::newRow("one card") << with([](PlayState &p) { p.handSize = 1; }) << false;
    QTest::newRow("three cards") << with([](PlayState &p) { p.handSize = 3; }) << false;
    QTest::newRow("busy") << with([](PlayState &p) { p.busy = true; }) << false;
    QTest::newRow("stale") << with([](PlayState &p) { p.stale = true; }) << false;
    QTest::newRow("replaced room") << with([](PlayState &p) { p.replacedRoom = true; }) << false;
    QTest::newRow("replaced connection")
        << with([](PlayState &p) { p.connectionReplaced = true; }) << false;
    QTest::newRow("card held") << with([](PlayState &p) { p.selected = true; }) << false;
    QTest::newRow("reveal pending") << with([](PlayState &p) { p.revealPending = true; }) << false;
    QTest::newRow("finished") << with([](PlayState &p) { p.finished = true; }) << false;
    // The clock's edge is between 0 and 1: play closes at 0 and is still open with one second
    // left.
    QTest::newRow("clock at 0") << with([](PlayState &p) { p.seconds = 0; }) << false;
    QTest::newRow("one second left") << with([](PlayState &p) { p.seconds = 1; }) << true;
}

void TestDuelRules::playRuleFailsOnEachConditionAlone()
{
    QFETCH(PlayState, play);
    QFETCH(bool, expected);
    QCOMPARE(canPlay(play), expected);
}

void TestDuelRules::statusKey_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("key");
    // The rows fix the order of precedence. Here every condition is set at once and the held card
    // still decides the text.
    QTest::newRow("held wins over all") << true << true << 0 << true << "waiting";
    QTest::newRow("busy") << false << true << 9 << false << "choice_pending";
    QTest::newRow("open") << false << false << 9 << false << "drop_to_play";
    QTest::newRow("pending choice") << false << false << 9 << true << "choice_retry_drop";
    QTest::newRow("time up") << false << false << 0 << false << "choice_time_up";
    // Running out of time outranks a pending choice: the same pending flag with 9 seconds left
    // asks for another drop instead.
    QTest::newRow("time up with a pending choice")
        << false << false << 0 << true << "choice_time_up";
}

void TestDuelRules::statusKey()
{
    QFETCH(bool, selected);
    QFETCH(bool, busy);
    QFETCH(int, seconds);
    QFETCH(bool, pending);
    QFETCH(QString, key);
    // The qualifier is needed: inside this class the bare name finds the test slot, which takes no
    // arguments, and hides the function under test.
    QCOMPARE(duel::statusKey(selected, busy, seconds, pending), key);
}

void TestDuelRules::droppedPayloadPlaysOnlyItsOwnCard_data()
{
    QTest::addColumn<bool>("playOpen");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("index");
    // Builds a payload that matches the state and names card "b", then overwrites the given keys,
    // so a row states only what differs. Calling it with {} passes a null Json, not an empty
    // object, and update() throws on anything but an object, hence the check.
    const auto payload = [](Json changes) {
        Json value = Json{{"cardId", "b"}, {"matchId", "m-1"}, {"round", 4}};
        if (changes.is_object()) {
            value.update(changes);
        }
        return QByteArray::fromStdString(value.dump());
    };
    QTest::newRow("second card") << true << QString() << payload({}) << 1;
    QTest::newRow("first card") << true << QString() << payload({{"cardId", "a"}}) << 0;
    QTest::newRow("play closed") << false << QString() << payload({}) << -1;
    // With a choice pending, a drop counts only for that same card: "b" pending accepts "b" at
    // index 1, while "a" pending refuses it although "b" is in the hand.
    QTest::newRow("the pending card") << true << "b" << payload({}) << 1;
    QTest::newRow("not the pending card") << true << "a" << payload({}) << -1;
    QTest::newRow("previous round") << true << QString() << payload({{"round", 3}}) << -1;
    // The round has to match in type as well as value: the text "4" is not the number 4.
    QTest::newRow("round as text") << true << QString() << payload({{"round", "4"}}) << -1;
    QTest::newRow("other match") << true << QString() << payload({{"matchId", "m-2"}}) << -1;
    QTest::newRow("unknown card") << true << QString() << payload({{"cardId", "z"}}) << -1;
    // update() stores the null under cardId and does not remove the key, so the payload still has
    // all three keys when the test reads them.
    QTest::newRow("no card id") << true << QString() << payload({{"cardId", nullptr}}) << -1;
}

void TestDuelRules::droppedPayloadPlaysOnlyItsOwnCard()
{
    QFETCH(bool, playOpen);
    QFETCH(QString, pending);
    QFETCH(QByteArray, payload);
    QFETCH(int, index);
    const Json value = Json::parse(payload.toStdString());
    // Reading a missing key from a const Json is undefined, so each row's payload must contain all
    // three keys, even when a value is null or of the wrong type.
    const CardDragPayload drag{value["cardId"], value["matchId"], value["round"]};
    // The table column is a plain string, so an empty one stands for no pending choice and is
    // turned into an empty optional here.
    const std::optional<QString> pendingChoice =
        pending.isEmpty() ? std::nullopt : std::optional<QString>(pending);
    // An index of -1 means that the drop plays nothing.
    QCOMPARE(draggedCardIndex(playOpen, pendingChoice, state, hand, drag), index);
    // A payload taken from the state's own card plays that card.
    QCOMPARE(draggedCardIndex(true, {}, state, hand, payloadOf(state, card("a"))), 0);
}

void TestDuelRules::handCardLooks()
{
    // No choice yet: the highlighted card is the keyboard's, both playable, full opacity.
    HandCardLook look = handCardLook(1, "b", true, {}, {}, false, 1);
    QVERIFY(look.playable && look.highlighted && !look.accepted);
    QCOMPARE(look.opacity, 1.0);
    // Card 0 is not highlighted because the last argument, the keyboard's position, is 1.
    QVERIFY(!handCardLook(0, "a", true, {}, {}, false, 1).highlighted);
    // A pending choice: only its card is playable and highlighted, whatever the index.
    QVERIFY(handCardLook(0, "b", true, QString("b"), {}, false, 0).playable);
    QVERIFY(handCardLook(0, "b", true, QString("b"), {}, false, 0).highlighted);
    // Both cards are asked about with index 0 and keyboard position 0, so only the id can separate
    // them: "a" loses the highlight to the pending "b".
    QVERIFY(!handCardLook(0, "a", true, QString("b"), {}, false, 0).playable);
    QVERIFY(!handCardLook(0, "a", true, QString("b"), {}, false, 0).highlighted);
    // Accepted: that card is locked, the other dimmed; nothing is highlighted or playable.
    look = handCardLook(0, "a", false, {}, QString("a"), true, 0);
    QVERIFY(look.accepted && !look.highlighted && !look.playable);
    QCOMPARE(look.opacity, 1.0);
    // The keyboard position equals the index in both accepted calls, which shows that an accepted
    // choice suppresses the keyboard highlight too.
    look = handCardLook(1, "b", false, {}, QString("a"), true, 1);
    QVERIFY(!look.accepted && !look.highlighted);
    QCOMPARE(look.opacity, 0.72);
    // Play closed: nothing is playable.
    QVERIFY(!handCardLook(0, "a", false, {}, {}, false, 0).playable);
}

void TestDuelRules::handRowSizesFromTheSpace()
{
    // Width-bound: slot = (1000 - 40 - 36) / 2 = 462; height allows (600 - 4) * 0.79.
    HandRowGeometry row = handRow(QSizeF(1000, 600), 2, 0.79, 36, 20);
    // QCOMPARE allows a tiny relative difference between floating-point values, so expectations
    // can be written as formulas. Here the height would allow 470.84, so the width's 462 is the
    // smaller and wins.
    QCOMPARE(row.cardWidth, 462.0);
    QCOMPARE(row.cardHeight, 462.0 / 0.79);
    QCOMPARE(row.cards.size(), 2);
    // The row is centred: (1000 - 924 - 36) / 2 = 20, which is exactly the side margin when the
    // width is the limit.
    QCOMPARE(row.cards[0].left(), (1000 - 2 * 462.0 - 36) / 2);
    QCOMPARE(row.cards[1].left() - row.cards[0].right(), 36.0);
    QCOMPARE(row.cards[0].top(), 0.0);
    // Height-bound.
    row = handRow(QSizeF(1000, 204), 2, 0.79, 36, 20);
    // The slot is still 462 wide, but the height leaves 204 - 4 = 200, which makes a card 158
    // wide. The spare width goes to the sides, so the row starts at 324.
    QCOMPARE(row.cardWidth, 200 * 0.79);
    QCOMPARE(row.cards[0].left(), (1000 - 2 * 200 * 0.79 - 36) / 2);
    // No room: every size clamps at 0.
    row = handRow(QSizeF(10, 2), 2, 0.71, 8, 9);
    // Unclamped, the width would be (10 - 18 - 8) / 2 = -8 and the height 2 - 4 = -2. The relative
    // tolerance gives no slack against 0, so the clamp must be exact.
    QCOMPARE(row.cardWidth, 0.0);
    QCOMPARE(row.cardHeight, 0.0);
}

void TestDuelRules::lockBadgeFallsBackToTheIcon()
{
    // Label 60 wide: 60 + 14 + 5 + 2 * 22 = 123 fits in 164; padding 8 under 164.
    QCOMPARE(lockBadgeLook(164, 60), (LockBadgeLook{true, 22}));
    QCOMPARE(lockBadgeLook(163.9, 60), (LockBadgeLook{true, 8}));
    // The label's width is rounded up: 61 + 14 + 5 + 2 * 8 = 96.
    QCOMPARE(lockBadgeLook(96, 60.5), (LockBadgeLook{true, 8}));
    QCOMPARE(lockBadgeLook(95.9, 60.5), (LockBadgeLook{false, 8}));
    // At this width the padding is 22, so the label needs 150 + 14 + 5 + 44 = 213 and does not
    // fit. It is dropped even though padding 8 would need only 185, and the icon alone then takes
    // padding 8.
    QCOMPARE(lockBadgeLook(200, 150), (LockBadgeLook{false, 8}));
}

void TestDuelRules::utilityLabels()
{
    // Labels need a width of at least 860 and a third argument of at most 1.2, both limits
    // included. A true first argument hides them however wide the area is.
    QVERIFY(utilityLabelled(false, 860, 1));
    QVERIFY(!utilityLabelled(false, 859.9, 1));
    QVERIFY(!utilityLabelled(true, 1200, 1));
    QVERIFY(utilityLabelled(false, 1200, 1.2));
    QVERIFY(!utilityLabelled(false, 1200, 1.21));
}

void TestDuelRules::layoutChoiceAtEveryThreshold_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<bool>("reveal");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("narrow");
    // The kinds are stored as int so that the enum needs no meta-type of its own; the test casts
    // its result the same way.
    const int tall = int(LayoutKind::Tall);
    const int shortChoice = int(LayoutKind::ShortChoice);
    const int rail = int(LayoutKind::ShortLandscape);
    QTest::newRow("640x700 choice") << 640.0 << 700.0 << false << tall << true;
    QTest::newRow("640x700 reveal") << 640.0 << 700.0 << true << tall << true;
    // The same size gives different layouts by phase: below a height of 540 the short choice
    // layout needs a width of 650, the short reveal only 600. At 620 the choice therefore stays
    // tall and the reveal gets the rail.
    QTest::newRow("620x500 choice") << 620.0 << 500.0 << false << tall << true;
    // Narrow is false although 620 is below 650: the flag is set only for the tall layout.
    QTest::newRow("620x500 reveal") << 620.0 << 500.0 << true << rail << false;
    QTest::newRow("700x539 choice") << 700.0 << 539.0 << false << shortChoice << false;
    QTest::newRow("700x539 reveal") << 700.0 << 539.0 << true << rail << false;
    // A height of 540 is already tall; 539 in the rows above is the last short one.
    QTest::newRow("700x540 choice") << 700.0 << 540.0 << false << tall << false;
    QTest::newRow("700x540 reveal") << 700.0 << 540.0 << true << tall << false;
    QTest::newRow("649x539 choice") << 649.0 << 539.0 << false << tall << true;
    QTest::newRow("650x539 choice") << 650.0 << 539.0 << false << shortChoice << false;
    QTest::newRow("599x539 reveal") << 599.0 << 539.0 << true << tall << true;
    QTest::newRow("600x539 reveal") << 600.0 << 539.0 << true << rail << false;
    QTest::newRow("649x900 reveal") << 649.0 << 900.0 << true << tall << true;
    QTest::newRow("650x900 reveal") << 650.0 << 900.0 << true << tall << false;
    QTest::newRow("1920x1080 choice") << 1920.0 << 1080.0 << false << tall << false;
    QTest::newRow("1280x720 reveal") << 1280.0 << 720.0 << true << tall << false;
}

void TestDuelRules::layoutChoiceAtEveryThreshold()
{
    QFETCH(qreal, width);
    QFETCH(qreal, height);
    QFETCH(bool, reveal);
    QFETCH(int, kind);
    QFETCH(bool, narrow);
    const LayoutChoice choice = chooseLayout(width, height, reveal ? Phase::Reveal : Phase::Choice);
    QCOMPARE(int(choice.kind), kind);
    QCOMPARE(choice.narrow, narrow);
}

void TestDuelRules::tallLayoutShares()
{
    // Wide choice at 1280x720: header 0.16 H, figures min(0.33 W, 0.59 H) past the sides by 48.
    DuelLayout l = duelLayout(QSizeF(1280, 720), Phase::Choice);
    QCOMPARE(l.header, 0.16 * 720);
    // The two limits nearly meet at this size: 422.4 from the width against 424.8 from the height,
    // so the width decides.
    const qreal figure = std::min(0.33 * 1280, 0.59 * 720);
    QCOMPARE(l.selfFigure, QRectF(-48, 0.69 * l.header, figure, figure));
    QCOMPARE(l.opponentFigure.right(), 1280.0 + 48);
    QCOMPARE(l.selfPlate,
             QRectF(0.025 * 1280, 0.11 * l.header, 320, std::min(82.0, 0.45 * l.header)));
    QCOMPARE(l.opponentPlate.right(), 1280 - 0.025 * 1280);
    QCOMPARE(l.timer.width(), 0.94 * l.header);
    QCOMPARE(l.battlefield, QRectF((1280 - 0.62 * 1280) / 2, l.header, 0.62 * 1280, 0.24 * 720));
    // From here the pieces are checked as a chain from top to bottom: battlefield, note, hand,
    // utilities. The hand takes what is left between the note and the utilities, which end at the
    // bottom edge.
    QCOMPARE(l.note.top(), l.battlefield.bottom() + 2);
    QCOMPARE(l.hand.top(), l.note.bottom() + 4);
    QCOMPARE(l.hand.bottom(), l.utilities.top());
    QCOMPARE(l.utilities.bottom(), 720.0);
    QCOMPARE(l.handGap, 0.036 * 1280);
    // An empty rectangle means that the layout does not have that piece.
    QVERIFY(l.menuButton.isEmpty());

    // Narrow choice at 420x800: header 0.3 H, the menu in the header, the narrow hand.
    l = duelLayout(QSizeF(420, 800), Phase::Choice);
    QCOMPARE(l.header, 0.3 * 800);
    // The header is 240, so the figure is min(218.4, 264) = 218.4 and the width decides. The plate
    // below is likewise held to 147 by the width, under its cap of 180.
    QCOMPARE(l.selfFigure.width(), std::min(0.52 * 420, 1.1 * l.header));
    QCOMPARE(l.selfFigure.left(), -18.0);
    QCOMPARE(l.selfFigure.top(), 0.31 * l.header);
    QCOMPARE(l.selfPlate.width(), std::min(180.0, 0.35 * 420));
    QCOMPARE(l.timer.width(), 0.44 * l.header);
    QCOMPARE(l.menuButton.left(), 4.0);
    QCOMPARE(l.menuButton.bottom(), 0.9 * l.header);
    QCOMPARE(l.battlefield.width(), 0.91 * 420);
    QCOMPARE(l.handRatio, 0.71);

    // Narrow reveal: plates lower in the header, figures at -12, the reveal column below.
    l = duelLayout(QSizeF(640, 700), Phase::Reveal);
    QCOMPARE(l.header, 0.205 * 700);
    QCOMPARE(l.selfPlate.top(), 0.61 * l.header);
    QCOMPARE(l.selfFigure.top(), -12.0);
    // The cards take the full width and all the height under the header, 556.5 here; the
    // battlefield and timer belong to the choice phase and stay empty.
    QCOMPARE(l.revealCards, QRectF(0, l.header, 640, 700 - l.header));
    QVERIFY(l.battlefield.isEmpty());
    QVERIFY(l.timer.isEmpty());
    QCOMPARE(l.gameView, QRectF(0, 0, 640, 700));
}

void TestDuelRules::shortLayoutsPlaceTheirPieces()
{
    DuelLayout l = duelLayout(QSizeF(900, 500), Phase::Choice);
    QCOMPARE(int(l.choice.kind), int(LayoutKind::ShortChoice));
    // The cap applies: 0.24 * 500 = 120 is cut to 79.
    const qreal a = std::min(0.24 * 500, 79.0);
    QCOMPARE(l.header, a);
    QCOMPARE(l.selfFigure, QRectF(0.085 * 900, -10, 0.16 * 900, 0.16 * 900));
    QCOMPARE(l.opponentFigure.left(), 0.7 * 900);
    QCOMPARE(l.timer.width(), 0.94 * a);
    QCOMPARE(l.menuButton.topLeft(), QPointF(4, 2));
    QCOMPARE(l.detailsButton.right(), 900.0 - 4);
    QVERIFY(l.rulesButton.right() <= l.detailsButton.left());
    // The area splits into two columns at 0.47 of the width, 423 here: the hand fills the right
    // one to the edge and the battlefield must end before it.
    QCOMPARE(l.hand.left(), 0.47 * 900);
    QCOMPARE(l.hand.width(), 0.53 * 900);
    QVERIFY(l.battlefield.right() <= 0.47 * 900);
    QVERIFY(l.noteNarrow && l.noteItalic && l.battlefieldNarrow);
    QCOMPARE(l.handRatio, 0.83);

    l = duelLayout(QSizeF(900, 500), Phase::Reveal);
    QCOMPARE(int(l.choice.kind), int(LayoutKind::ShortLandscape));
    // 0.28 * 900 = 252 exceeds the cap, so the rail is 228 wide and the revealed pair starts at
    // 228.
    QCOMPARE(l.rail.width(), std::min(0.28 * 900, 228.0));
    QCOMPARE(l.revealPair.left(), l.rail.right());
    QCOMPARE(l.resolving.bottom(), 500.0);
    QCOMPARE(l.revealSummary.height(), 0.3 * 500);
    QCOMPARE(l.revealSummary.bottom(), 500.0 - 4);
    QCOMPARE(l.selfFigure.size(), QSizeF(108, 108));
    QCOMPARE(l.opponentPlate.top() - l.selfPlate.top(), 63.0);
    QCOMPARE(l.gameView, QRectF(0, 0, 900, 500));
    // The seats' stacks fit between the round label and the summary ...
    QCOMPARE(l.railStacks.top(), l.roundLabel.bottom());
    QCOMPARE(l.railStacks.bottom(), l.revealSummary.top());
    QVERIFY(l.railStacksHeight <= l.railStacks.height());
    QVERIFY(l.opponentPlate.bottom() <= l.revealSummary.top());
    // ... and on a low area they scroll in their box instead of running under the summary.
    l = duelLayout(QSizeF(900, 260), Phase::Reveal);
    QCOMPARE(int(l.choice.kind), int(LayoutKind::ShortLandscape));
    QCOMPARE(l.railStacks.bottom(), l.revealSummary.top());
    QVERIFY(l.railStacksHeight > l.railStacks.height());
    // The two seats are 63 apart, as checked above. The sum puts the plate's end 8 before the end
    // of the full stack height, so seats are placed by their content and not squeezed into the
    // smaller visible box.
    QCOMPARE(l.opponentPlate.bottom(), l.railStacks.top() + l.railStacksHeight - 63 + 7 + 48);
}

void TestDuelRules::healthBarsShareOneScale_data()
{
    QTest::addColumn<int>("hp");
    QTest::addColumn<int>("other");
    QTest::addColumn<qreal>("fraction");
    // Both bars divide by the same number, the larger of the two values but at least 10: 7 against
    // 12 gives 7/12, while 3 against 4 gives 3/10 rather than 3/4. That minimum also avoids
    // dividing by zero when both are 0, and negative health is drawn as an empty bar.
    QTest::newRow("7 of 12") << 7 << 12 << 7.0 / 12;
    QTest::newRow("12 of 12") << 12 << 7 << 1.0;
    QTest::newRow("3 against 4") << 3 << 4 << 0.3;
    QTest::newRow("4 against 3") << 4 << 3 << 0.4;
    QTest::newRow("negative") << -2 << 5 << 0.0;
    QTest::newRow("both zero") << 0 << 0 << 0.0;
}

void TestDuelRules::healthBarsShareOneScale()
{
    QFETCH(int, hp);
    QFETCH(int, other);
    QFETCH(qreal, fraction);
    QCOMPARE(healthFraction(hp, other), fraction);
}

// Creates a main without an application object, which is enough because the tests pass sizes and
// label widths as numbers. The moc include after it is needed because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_APPLESS_MAIN(TestDuelRules)
#include "tst_duel_rules.moc"
