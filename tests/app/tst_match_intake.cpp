#include "app/core/match_intake.h"

#include <QTest>

using keld_client::Json;

namespace {

struct StateFixture
{
    const char *match = "m1";
    int cursor = 1;
    int round = 1;
    bool finished = false;
    bool saved = false;
    // The round closed with this state, when any.
    std::optional<int> lastRound;
};

Json state(const StateFixture &fixture)
{
    Json json = Json::object();
    json["match_id"] = fixture.match;
    json["epoch"] = 1;
    json["cursor"] = fixture.cursor;
    json["round"] = fixture.round;
    json["status"] = fixture.finished ? "finished" : "active";
    json["saved"] = fixture.saved;
    if (fixture.lastRound) {
        Json last = Json::object();
        last["round"] = *fixture.lastRound;
        json["last_round"] = last;
    }
    Json self = Json::object();
    self["selected"] = false;
    json["self"] = self;
    return json;
}

// One intake step: the state, whether it came as a reconnect, then optionally the end of the
// reveal; and the report due after it (none: nothing due).
struct Step
{
    StateFixture fixture;
    bool reconnect = false;
    bool endReveal = false;
    std::optional<QString> due;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

// The match part of the controller: when a stored result is due to be reported, whichever way
// it arrives, and what an intake resets.
class TestMatchIntake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedResultIsDueOnceItsRevealIsOver_data();
    void storedResultIsDueOnceItsRevealIsOver();
    void newRoundResetsTheHighlightAndReconnectForgetsTheChoice();
};

void TestMatchIntake::storedResultIsDueOnceItsRevealIsOver_data()
{
    QTest::addColumn<std::vector<Step>>("steps");
    const QString m1 = QStringLiteral("m1");
    QTest::newRow("finished and saved, taken as a reconnect mid-match") << std::vector<Step>{
        {{.cursor = 1}, false, false, {}},
        {{.cursor = 9, .round = 5, .finished = true, .saved = true, .lastRound = 5},
         true,
         false,
         m1}};
    QTest::newRow("arriving saved on an empty screen (a restart)") << std::vector<Step>{
        {{.cursor = 9, .finished = true, .saved = true, .lastRound = 5}, true, false, m1}};
    QTest::newRow("saved with its last round still to reveal: due when the reveal ends")
        << std::vector<Step>{
               {{.cursor = 1}, false, false, {}},
               {{.cursor = 9, .finished = true, .saved = true, .lastRound = 5}, false, false, {}},
               {{.cursor = 9, .finished = true, .saved = true, .lastRound = 5}, false, true, m1}};
    QTest::newRow("finished, saved only after the reveal ended") << std::vector<Step>{
        {{.cursor = 8, .finished = true, .lastRound = 5}, false, true, {}},
        {{.cursor = 9, .finished = true, .saved = true, .lastRound = 5}, false, false, m1}};
    QTest::newRow("finished but never saved")
        << std::vector<Step>{{{.cursor = 8, .finished = true, .lastRound = 5}, true, true, {}}};
    QTest::newRow("saved but not finished")
        << std::vector<Step>{{{.cursor = 8, .saved = true}, true, false, {}}};
    QTest::newRow("an older state of the match is not taken")
        << std::vector<Step>{{{.cursor = 5}, false, false, {}},
                             {{.cursor = 4, .finished = true, .saved = true}, true, false, {}}};
}

void TestMatchIntake::storedResultIsDueOnceItsRevealIsOver()
{
    QFETCH(std::vector<Step>, steps);
    MatchIntake match;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Step &step : steps) {
        match.accept(state(step.fixture), step.reconnect, now);
        if (step.endReveal) {
            match.endReveal();
        }
        QCOMPARE(match.dueReport(), step.due);
    }
    // Once reported, the same match is not due again, whichever way it comes back.
    if (const auto due = match.dueReport()) {
        match.viewedResult = *due;
        StateFixture again = steps.back().fixture;
        again.cursor += 1;
        match.accept(state(again), true, now);
        QCOMPARE(match.dueReport(), std::nullopt);
        QCOMPARE(match.storedResult(), due);
    }
}

void TestMatchIntake::newRoundResetsTheHighlightAndReconnectForgetsTheChoice()
{
    MatchIntake match;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    match.accept(state({.cursor = 1, .round = 1}), false, now);
    match.selectedIndex = 1;
    match.acceptedChoice = AcceptedChoice{QStringLiteral("c1"), Json(1), Json("m1"), Json(1)};

    // The same round again keeps both.
    match.accept(state({.cursor = 2, .round = 1}), false, now);
    QCOMPARE(match.selectedIndex, 1);
    QVERIFY(match.acceptedChoice);
    // A new round starts on the first card; the confirmed choice stays until a reconnect.
    match.accept(state({.cursor = 3, .round = 2}), false, now);
    QCOMPARE(match.selectedIndex, 0);
    QVERIFY(match.acceptedChoice);
    match.accept(state({.cursor = 4, .round = 2}), true, now);
    QVERIFY(!match.acceptedChoice);

    // The service clock's offset follows the state's time.
    Json timed = state({.cursor = 5, .round = 2});
    timed["server_time"] = now.addSecs(30).toString(Qt::ISODateWithMs).toStdString();
    match.accept(timed, false, now);
    QCOMPARE(match.clockOffset, std::chrono::milliseconds(30000));
    // The same state taken again later (the facade hands out its latest state on every change
    // of its own) says nothing new of the service clock: the turn clock keeps running down
    // instead of winding back by the state's age.
    timed["deadline"] = now.addSecs(30 + 15).toString(Qt::ISODateWithMs).toStdString();
    match.accept(timed, false, now);
    const QDateTime later = now.addMSecs(2600);
    const auto seconds = [&] {
        return match.presentation.remainingAt(later.addMSecs(match.clockOffset.count()));
    };
    QCOMPARE(seconds(), 13);
    for (const bool reconnect : {false, true}) {
        match.accept(timed, reconnect, later);
        QCOMPARE(match.clockOffset, std::chrono::milliseconds(30000));
        QCOMPARE(seconds(), 13);
    }
    // The next state sets it again.
    Json next = state({.cursor = 6, .round = 3});
    next["server_time"] = later.addSecs(30).toString(Qt::ISODateWithMs).toStdString();
    match.accept(next, false, later.addMSecs(40));
    QCOMPARE(match.clockOffset, std::chrono::milliseconds(30000 - 40));

    match.clear();
    QVERIFY(!match.presentation.snapshot);
    QCOMPARE(match.dueReport(), std::nullopt);
}

QTEST_GUILESS_MAIN(TestMatchIntake)
#include "tst_match_intake.moc"
