/*
 * Feeds sequences of match states to a Presentation and checks what it holds after each one. A
 * data row lists its steps, and they all go through one Presentation, so every expected value is
 * the running result of the steps before it. The clock test accepts a single state with a deadline
 * and asks for the remaining seconds at a fixed moment, so real time plays no part. The deck test
 * checks the order of roster::displayedDecks without a Presentation.
 */
#include "app/core/controller.h"
#include "app/core/presentation.h"

#include <QTest>

using keld_client::Json;

namespace {

// A match state of match `match` and epoch `epoch`; cursor and last round only when given.
Json state(const char *match, int epoch, std::optional<int> cursor, std::optional<int> lastRound)
{
    // An omitted cursor or round leaves its key out instead of writing null, so a row can tell an
    // absent value from 0.
    Json json = Json::object();
    json["match_id"] = match;
    json["epoch"] = epoch;
    if (cursor) {
        json["cursor"] = *cursor;
    }
    if (lastRound) {
        Json last = Json::object();
        last["round"] = *lastRound;
        json["last_round"] = last;
    }
    return json;
}

Json deck(const char *id)
{
    Json json = Json::object();
    json["id"] = id;
    return json;
}

} // namespace

// The match on screen: which states it takes, which rounds it reveals, and the turn clock.
class TestPresentation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acceptOrdersStatesAndRevealsEachRoundOnce_data();
    void acceptOrdersStatesAndRevealsEachRoundOnce();
    void remainingAtRoundsUpToAtMostFifteen_data();
    void remainingAtRoundsUpToAtMostFifteen();
    void displayedDecksFollowTheFixedOrder();
};

// One accept step: the state, whether it is taken as a reconnect, and what must hold after it.
struct Step
{
    Json state;
    bool reconnect = false;
    // What accept must return; when false, the snapshot has to stay as it was before the step.
    bool taken = true;
    // The round number counted as seen after the step, whether that round was revealed or a
    // reconnect passed over it.
    std::int64_t revealRound = 0;
    // The round held for showing after the step, or nullopt when none is.
    std::optional<int> lastRound;
};
// Lets QTest carry a whole list of steps as one column value; it has to precede the first use of
// the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(std::vector<Step>)

void TestPresentation::acceptOrdersStatesAndRevealsEachRoundOnce_data()
{
    QTest::addColumn<std::vector<Step>>("steps");
    // clang-format off
    QTest::newRow("lower cursor of the same match and epoch is refused") << std::vector<Step>{
        {state("m1", 1, 5, 2), false, true, 2, 2},
        {state("m1", 1, 4, 3), false, false, 2, 2}};
    // A state with an unmoved cursor can still bring news: round 1 arrives at cursor 5 and is
    // revealed.
    QTest::newRow("equal cursor is taken") << std::vector<Step>{
        {state("m1", 1, 5, std::nullopt), false, true, 0, std::nullopt},
        {state("m1", 1, 5, 1), false, true, 1, 1}};
    // Absent and 0 rank the same, so the second state is taken; after cursor 1 an absent cursor is
    // 0 again and too low.
    QTest::newRow("absent cursor counts as zero") << std::vector<Step>{
        {state("m1", 1, std::nullopt, std::nullopt), false, true, 0, std::nullopt},
        {state("m1", 1, 0, std::nullopt), false, true, 0, std::nullopt},
        {state("m1", 1, 1, std::nullopt), false, true, 0, std::nullopt},
        {state("m1", 1, std::nullopt, std::nullopt), false, false, 0, std::nullopt}};
    // Cursor 0 after 9 and round 2 after 6 would both be too low within one epoch.
    QTest::newRow("new epoch resets the reveal bookkeeping") << std::vector<Step>{
        {state("m1", 1, 9, 6), false, true, 6, 6},
        {state("m1", 2, 0, 2), false, true, 2, 2}};
    // The middle step has no last round, so round 6 of m1 must leave the screen and the count must
    // fall to 0 before m2 starts.
    QTest::newRow("new match resets the reveal bookkeeping") << std::vector<Step>{
        {state("m1", 1, 9, 6), false, true, 6, 6},
        {state("m2", 1, 0, std::nullopt), false, true, 0, std::nullopt},
        {state("m2", 1, 1, 1), false, true, 1, 1}};
    QTest::newRow("new epoch taken as a reconnect reveals nothing") << std::vector<Step>{
        {state("m1", 1, 9, 6), false, true, 6, 6},
        {state("m1", 2, 0, 2), true, true, 2, std::nullopt}};
    // The repeated round 4 stays silent because the reconnect counted it; round 5 is above that
    // count and is revealed.
    QTest::newRow("reconnect counts the last round as seen") << std::vector<Step>{
        {state("m1", 1, 3, 4), true, true, 4, std::nullopt},
        {state("m1", 1, 4, 4), false, true, 4, std::nullopt},
        {state("m1", 1, 5, 5), false, true, 5, 5}};
    // The higher cursor gets the state taken, but its round 2 is below the count of 3, so round 3
    // stays on show.
    QTest::newRow("a round already revealed is not revealed again") << std::vector<Step>{
        {state("m1", 1, 1, 3), false, true, 3, 3},
        {state("m1", 1, 2, 2), false, true, 3, 3}};
    // A reconnect replaces the count instead of raising it: it falls from 3 to 0 within the same
    // match and epoch.
    QTest::newRow("reconnect without a last round starts at zero") << std::vector<Step>{
        {state("m1", 1, 1, 3), false, true, 3, 3},
        {state("m1", 1, 2, std::nullopt), true, true, 0, std::nullopt}};
    // clang-format on
}

void TestPresentation::acceptOrdersStatesAndRevealsEachRoundOnce()
{
    QFETCH(std::vector<Step>, steps);
    Presentation presentation;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step &step = steps[index];
        // Copied before accept, so that a refused step can be shown to have changed nothing.
        const std::optional<Json> before = presentation.snapshot;
        const QByteArray where = "step " + QByteArray::number(qulonglong(index));
        QVERIFY2(presentation.accept(step.state, step.reconnect) == step.taken, where);
        if (step.taken) {
            QVERIFY2(presentation.snapshot == step.state, where);
        } else {
            QVERIFY2(presentation.snapshot == before, where);
        }
        QVERIFY2(presentation.revealRound == step.revealRound, where);
        const auto shown = presentation.lastRound
                               ? std::optional<int>(presentation.lastRound->at("round").get<int>())
                               : std::nullopt;
        QVERIFY2(shown == step.lastRound, where);
    }
}

void TestPresentation::remainingAtRoundsUpToAtMostFifteen_data()
{
    QTest::addColumn<QString>("deadline"); // milliseconds after now as text, or a raw value
    QTest::addColumn<int>("expected");
    // Part seconds round up, so 14200 ms shows 15 and the count reaches 0 only when the deadline
    // has come.
    QTest::newRow("14.2 s shows 15") << QStringLiteral("14200") << 15;
    QTest::newRow("0.3 s shows 1") << QStringLiteral("300") << 1;
    QTest::newRow("exactly 2 s shows 2") << QStringLiteral("2000") << 2;
    QTest::newRow("20 s is capped at 15") << QStringLiteral("20000") << 15;
    QTest::newRow("passed shows 0") << QStringLiteral("-1500") << 0;
    // A null string, not just an empty one, tells the test to leave the deadline key out.
    QTest::newRow("no deadline shows 0") << QString() << 0;
    QTest::newRow("unparsable deadline shows 0") << QStringLiteral("soon") << 0;
}

void TestPresentation::remainingAtRoundsUpToAtMostFifteen()
{
    QFETCH(QString, deadline);
    QFETCH(int, expected);
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
    Presentation presentation;
    QCOMPARE(presentation.remainingAt(now), 0); // nothing held
    Json held = state("m1", 1, 0, std::nullopt);
    bool isOffset = false;
    // Whole numbers become a time that far from now; "soon" does not parse and is stored as it
    // stands.
    const int offset = deadline.toInt(&isOffset);
    if (isOffset) {
        held["deadline"] = now.addMSecs(offset).toString(Qt::ISODateWithMs).toStdString();
    } else if (!deadline.isNull()) {
        held["deadline"] = deadline.toStdString();
    }
    QVERIFY(presentation.accept(held, false));
    QCOMPARE(presentation.remainingAt(now), expected);
}

void TestPresentation::displayedDecksFollowTheFixedOrder()
{
    // The two known decks arrive in reverse and the unknown ones are not alphabetical, so the
    // result shows that known decks come first in the fixed order and unknown ones keep their
    // order of arrival.
    Json decks = Json::array();
    decks.push_back(deck("light-mind"));
    decks.push_back(deck("unknown-deck"));
    decks.push_back(deck("fire-earth"));
    decks.push_back(deck("other-unknown"));
    Json expected = Json::array();
    expected.push_back(deck("fire-earth"));
    expected.push_back(deck("light-mind"));
    expected.push_back(deck("unknown-deck"));
    expected.push_back(deck("other-unknown"));
    const Json ordered = roster::displayedDecks(decks);
    QVERIFY2(ordered == expected, ordered.dump().c_str());
    QCOMPARE(roster::deckOrder().size(), 18);
    QVERIFY(roster::displayedDecks(Json::array()) == Json::array());
}

QTEST_GUILESS_MAIN(TestPresentation)
#include "tst_presentation.moc"
