/*
 * Tests the match rules without a running service: time is a number passed to start(), choose()
 * and advance(), and randomness comes from a seed, so each run repeats exactly. One table checks
 * how a single pair of cards resolves. The other tests drive whole matches through choose() and
 * advance() and read them back mostly through render(), the JSON one seat may see. A round closes
 * when both seats have chosen or when advance() is called at or after its deadline, and the match
 * goes on until it leaves Status::Playing.
 */
#include "rules/match.h"

#include <QTest>

#include <random>
#include <set>
#include <string>

using keld::content::Card;
using keld::content::CardType;
using keld::content::Effect;
using keld::content::School;
using keld::rules::ChoiceError;
using keld::rules::Json;
using keld::rules::Match;
using keld::rules::MatchSetup;
using keld::rules::Reason;
using keld::rules::RenderContext;
using keld::rules::SeatSetup;
using keld::rules::Status;

// Lets a Card travel through QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Card)

// Json values compare by their compact text: QCOMPARE cannot take them directly.
#define COMPARE_JSON(actual, expected)                                                             \
    QCOMPARE(QString::fromStdString(Json(actual).dump()),                                          \
             QString::fromStdString(Json(expected).dump()))

namespace {

constexpr std::int64_t startMs = 1'750'000'000'000; // an arbitrary "now" in milliseconds
// The parentheses matter: with braces, 32 and 'a' would become the two characters of a
// two-character string. The ids must also differ, because a guest with the host's id is refused.
const std::string hostId(32, 'a');
const std::string guestId(32, 'b');

// Builds a one-school card by writing the school into both slots. schoolCount and the other fields
// not set here keep their defaults.
Card card(CardType type, School school, int power, Effect effect = Effect::None)
{
    Card made;
    made.id = "test";
    made.type = type;
    made.schools = {school, school};
    made.power = power;
    made.effect = effect;
    return made;
}

// The timing is left at its default, which the deadline tests expect to be 15000 ms a round. The
// guest can be removed with reset() to get a waiting room.
MatchSetup setup(std::uint64_t seed, std::string mode = "duel", bool guestIsBot = false)
{
    MatchSetup made;
    made.matchId = "room-1";
    made.mode = std::move(mode);
    made.seed = seed;
    made.host = SeatSetup{hostId, "fire-earth", "", false};
    made.guest = SeatSetup{guestId, "water-dark", "", guestIsBot};
    return made;
}

// Reads the hand as that seat sees it. A hand is empty while the match waits and after it ends,
// and at() then throws, so call this only while a round is open.
std::string handCard(const Match &match, int seat, int index)
{
    return match.render(seat, {}).at("self").at("hand").at(index).at("id").get<std::string>();
}

} // namespace

// Has no members: each test builds its own Match, so nothing carries over from one to the next.
class TestMatch final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void revealedPairResolves_data();
    void revealedPairResolves();
    void sameSeedAndChoicesGiveTheSameMatch();
    void stateIsRenderedPerViewerWithoutTheOtherHand();
    void badChoicesAreAnsweredWithCodes_data();
    void badChoicesAreAnsweredWithCodes();
    void deadlineChoosesForTheIdleSide();
    void waitingRoomStartsWhenTheGuestIsSeated();
    void everyMatchEndsWithinTenRounds();
    void botBeatsARandomPlayer();
    void timesAreWrittenAsIsoUtc_data();
    void timesAreWrittenAsIsoUtc();
};

// Columns a and b are the two cards, health is what each side has before the round, power is the
// expected value after any school bonus, and delta is the expected change in health.
void TestMatch::revealedPairResolves_data()
{
    QTest::addColumn<Card>("a");
    QTest::addColumn<Card>("b");
    QTest::addColumn<int>("healthA");
    QTest::addColumn<int>("healthB");
    QTest::addColumn<int>("powerA");
    QTest::addColumn<int>("powerB");
    QTest::addColumn<int>("deltaA");
    QTest::addColumn<int>("deltaB");

    const auto C = CardType::Creature;
    const auto S = CardType::Spell;
    const auto H = CardType::Heal;
    const auto X = CardType::Cancel;
    const auto earth = School::Earth;
    const auto light = School::Light;

    QTest::newRow("double-cancel")
        << card(X, earth, 0) << card(X, earth, 0) << 10 << 10 << 0 << 0 << 0 << 0;
    // A cancelled card does nothing, yet its power is still reported: 6 here, with both healths
    // unchanged.
    QTest::newRow("cancel-negates-creature")
        << card(X, earth, 0) << card(C, earth, 6) << 10 << 10 << 0 << 6 << 0 << 0;
    QTest::newRow("cancel-negates-drain-and-heal")
        << card(H, earth, 4, Effect::Drain) << card(X, earth, 0) << 10 << 10 << 4 << 0 << 0 << 0;
    // The loser takes the winner's full power and not the difference: 5 against 3 costs 5, not 2.
    QTest::newRow("stronger-creature-strikes")
        << card(C, earth, 5) << card(C, earth, 3) << 10 << 10 << 5 << 3 << 0 << -5;
    QTest::newRow("equal-creatures-both-fall")
        << card(C, earth, 4) << card(C, earth, 4) << 10 << 10 << 4 << 4 << 0 << 0;
    QTest::newRow("creature-beats-spell")
        << card(C, earth, 4) << card(S, earth, 3) << 10 << 10 << 4 << 3 << 0 << -4;
    // A spell needs more than the creature's power to get through. At 3 against 3 it is stopped,
    // and the creature does not strike back either.
    QTest::newRow("spell-stopped-by-equal-creature")
        << card(S, earth, 3) << card(C, earth, 3) << 10 << 10 << 3 << 3 << 0 << 0;
    // Healing and damage are added before they are applied: 3 - 2 leaves the healer 1 up.
    QTest::newRow("creature-hits-healer")
        << card(C, earth, 2) << card(H, earth, 3) << 10 << 10 << 2 << 3 << 0 << 1;
    // Spells do not block each other, so both land: A loses 2 and B loses 4.
    QTest::newRow("spells-cross") << card(S, earth, 4) << card(S, earth, 2) << 10 << 10 << 4 << 2
                                  << -2 << -4;
    QTest::newRow("spell-against-heal")
        << card(S, earth, 3) << card(H, earth, 4) << 10 << 10 << 3 << 4 << 0 << 1;
    // Full health is 14. A heals 4 from 12 but gains only 2, and B is already full and gains 0.
    QTest::newRow("heals-capped-at-full-health")
        << card(H, earth, 4) << card(H, earth, 2) << 12 << 14 << 4 << 2 << 2 << 0;
    // Water has the edge over fire, so its 3 counts as 4. That turns a tie, which would hurt
    // nobody, into a strike for 4.
    QTest::newRow("school-edge-turns-a-tie")
        << card(C, School::Water, 3) << card(C, School::Fire, 3) << 10 << 10 << 4 << 3 << 0 << -4;
    QTest::newRow("two-way-edge-light-dark")
        << card(S, light, 2) << card(S, School::Dark, 2) << 10 << 10 << 3 << 2 << -2 << -3;
    // The same school edge gives a heal nothing: its power stays 2, and 2 - 1 leaves A 1 up.
    QTest::newRow("no-edge-for-heal")
        << card(H, School::Water, 2) << card(C, School::Fire, 1) << 10 << 10 << 2 << 1 << 1 << 0;
    // Pierce deals 1 even when its card loses: A falls to the 5 and B still drops by 1.
    QTest::newRow("pierce-creature-falls")
        << card(C, earth, 2, Effect::Pierce) << card(C, earth, 5) << 10 << 10 << 2 << 5 << -5 << -1;
    QTest::newRow("pierce-spell-stopped")
        << card(S, earth, 3, Effect::Pierce) << card(C, earth, 3) << 10 << 10 << 3 << 3 << 0 << -1;
    // Shield lowers the incoming damage by 1: 2 healed against 4 - 1 gives -1.
    QTest::newRow("shield-takes-one-off")
        << card(H, earth, 2, Effect::Shield) << card(S, earth, 4) << 10 << 10 << 2 << 4 << -1 << 0;
    // B heals 1 and takes 4, which makes -3, and the damage dealt lets A drain 1.
    QTest::newRow("drain-after-damage")
        << card(C, earth, 4, Effect::Drain) << card(H, earth, 1) << 10 << 10 << 4 << 1 << 1 << -3;
    // The weaker creature deals no damage, so there is nothing to drain.
    QTest::newRow("no-drain-without-damage")
        << card(C, earth, 2, Effect::Drain) << card(C, earth, 3) << 10 << 10 << 2 << 3 << -3 << 0;
    // The delta is what was really lost: A has only 3 left, so a hit of 5 shows as -3. Adding the
    // delta to the old health therefore gives the new one.
    QTest::newRow("health-stops-at-zero")
        << card(S, earth, 5) << card(S, earth, 5) << 3 << 14 << 5 << 5 << -3 << -5;
}

void TestMatch::revealedPairResolves()
{
    QFETCH(Card, a);
    QFETCH(Card, b);
    QFETCH(int, healthA);
    QFETCH(int, healthB);
    QFETCH(int, powerA);
    QFETCH(int, powerB);
    QFETCH(int, deltaA);
    QFETCH(int, deltaB);
    const auto effect =
        keld::rules::resolveCards(a, b, {healthA, healthB}, keld::content::catalogue());
    QCOMPARE(effect.power[0], powerA);
    QCOMPARE(effect.power[1], powerB);
    QCOMPARE(effect.hpDelta[0], deltaA);
    QCOMPARE(effect.hpDelta[1], deltaB);

    // The same pair seen from the other side is the mirror image.
    const auto mirrored =
        keld::rules::resolveCards(b, a, {healthB, healthA}, keld::content::catalogue());
    QCOMPARE(mirrored.power[0], powerB);
    QCOMPARE(mirrored.hpDelta[0], deltaB);
    QCOMPARE(mirrored.hpDelta[1], deltaA);
}

void TestMatch::sameSeedAndChoicesGiveTheSameMatch()
{
    // Both sides always play their second card; the bot-free match is driven only by the seed.
    const auto play = [](std::uint64_t seed) {
        // Each step adds 1 s, well within the 15 s turn, so no choice is late and the clock never
        // picks a card. The first choose() leaves the round open and the second closes it.
        Match match(setup(seed));
        match.start(startMs);
        std::vector<std::string> states;
        std::int64_t now = startMs;
        while (match.status() == Status::Playing) {
            now += 1000;
            states.push_back(match.render(0, {}).dump());
            match.choose(0, match.round(), handCard(match, 0, 1), now);
            match.choose(1, match.round(), handCard(match, 1, 1), now);
        }
        // The loop records only the host's view. The last entry is the guest's view of the
        // finished match.
        states.push_back(match.render(1, {}).dump());
        return states;
    };
    QCOMPARE(play(42), play(42));
    QVERIFY(play(42) != play(43));
}

void TestMatch::stateIsRenderedPerViewerWithoutTheOtherHand()
{
    Match match(setup(7, "campaign-6"));
    QVERIFY(match.start(startMs));
    const RenderContext context{Json("epoch-1"), 12, false};

    const Json host = match.render(0, context);
    std::vector<std::string> keys;
    for (const auto &item : host.items())
        keys.push_back(item.key());
    // The exact list in order, which also shows that a fresh match has no "last_round",
    // "observation" or "result" yet.
    QCOMPARE(keys, (std::vector<std::string>{"match_id", "epoch", "round", "cursor", "status",
                                             "saved", "deadline", "mode", "self", "opponent"}));
    COMPARE_JSON(host.at("match_id"), Json("room-1"));
    COMPARE_JSON(host.at("epoch"), Json("epoch-1"));
    COMPARE_JSON(host.at("round"), Json(1));
    COMPARE_JSON(host.at("cursor"), Json(12));
    COMPARE_JSON(host.at("status"), Json("playing"));
    COMPARE_JSON(host.at("saved"), Json(false));
    COMPARE_JSON(host.at("deadline"), Json(keld::rules::formatIsoUtc(startMs + 15000)));
    COMPARE_JSON(host.at("mode"), Json("campaign-6"));

    const Json &self = host.at("self");
    COMPARE_JSON(self.at("account_id"), Json(hostId));
    QCOMPARE(self.at("hand").size(), std::size_t(2));
    QVERIFY(self.at("hand")[0].at("id") != self.at("hand")[1].at("id"));
    COMPARE_JSON(self.at("selected"), Json(false));
    COMPARE_JSON(self.at("hp"), Json(keld::rules::startHealth));
    COMPARE_JSON(self.at("deck_id"), Json("fire-earth"));
    COMPARE_JSON(self.at("character_id"), Json("an-kul"));
    COMPARE_JSON(self.at("discard_count"), Json(0));
    // Opening a round deals two cards from the 20, so 18 are left.
    COMPARE_JSON(self.at("deck_remaining"), Json(18));
    const Json &opponent = host.at("opponent");
    QVERIFY(!opponent.contains("hand"));
    COMPARE_JSON(opponent.at("account_id"), Json(guestId));
    COMPARE_JSON(opponent.at("deck_id"), Json("water-dark"));
    COMPARE_JSON(opponent.at("character_id"), Json("enmalar"));

    // The guest's hand never reaches the host, in any form.
    const std::string hostText = host.dump();
    const Json guest = match.render(1, context);
    // Searching the whole text catches a leak under any key. The two decks differ, so a guest card
    // id cannot turn up by way of the host's own cards.
    for (const Json &guestCard : guest.at("self").at("hand"))
        QVERIFY(hostText.find(guestCard.at("id").get<std::string>()) == std::string::npos);

    // The host chooses: only "selected" tells the guest.
    const std::string hostCard = handCard(match, 0, 0);
    QVERIFY(match.choose(0, 1, hostCard, startMs + 500).changed);
    COMPARE_JSON(match.render(0, context).at("self").at("selected"), Json(true));
    COMPARE_JSON(match.render(1, context).at("opponent").at("selected"), Json(true));
    QVERIFY(match.render(1, context).dump().find(hostCard) == std::string::npos);

    // Both ids are read before the choice below: it closes the round, and the hands are then dealt
    // anew.
    const std::string guestCard = handCard(match, 1, 1);
    const std::string guestDiscard = handCard(match, 1, 0);
    const auto closed = match.choose(1, 1, guestCard, startMs + 900);
    QVERIFY(closed.roundClosed);
    const Json afterHost = match.render(0, context);
    const Json afterGuest = match.render(1, context);
    COMPARE_JSON(afterHost.at("round"), Json(2));
    // The new turn is counted from the choice that closed the round, at 900 ms, and not from the
    // old deadline.
    COMPARE_JSON(afterHost.at("deadline"), Json(keld::rules::formatIsoUtc(startMs + 900 + 15000)));
    const Json &hostRound = afterHost.at("last_round");
    const Json &guestRound = afterGuest.at("last_round");
    COMPARE_JSON(hostRound.at("round"), Json(1));
    COMPARE_JSON(hostRound.at("self_card").at("id"), Json(hostCard));
    COMPARE_JSON(hostRound.at("opponent_card").at("id"), Json(guestCard));
    // Each seat sees the same round with "self" and "opponent" swapped, so card, power and health
    // change must match crosswise.
    COMPARE_JSON(hostRound.at("self_card"), guestRound.at("opponent_card"));
    COMPARE_JSON(hostRound.at("self_power"), guestRound.at("opponent_power"));
    COMPARE_JSON(hostRound.at("self_hp_delta"), guestRound.at("opponent_hp_delta"));
    COMPARE_JSON(hostRound.at("opponent_hp_delta"), guestRound.at("self_hp_delta"));
    COMPARE_JSON(guestRound.at("self_discard").at("id"), Json(guestDiscard));
    // The guest's set-aside card shows only as its type to the host.
    QVERIFY(afterHost.dump().find(guestDiscard) == std::string::npos);
    COMPARE_JSON(afterHost.at("observation").at("type"), guestRound.at("self_discard").at("type"));
    // Of the two cards dealt, one is played and one set aside, and only the latter counts here.
    // Round 2 has already dealt its pair: 20 - 4 = 16.
    COMPARE_JSON(afterHost.at("self").at("discard_count"), Json(1));
    COMPARE_JSON(afterHost.at("self").at("deck_remaining"), Json(16));
    COMPARE_JSON(afterHost.at("self").at("hp").get<int>(),
                 keld::rules::startHealth + hostRound.at("self_hp_delta").get<int>());

    // Play on to the end: the outcome is mirrored and the campaign chapter is named.
    std::int64_t now = startMs + 1000;
    while (match.status() == Status::Playing) {
        now += 1000;
        match.choose(0, match.round(), handCard(match, 0, 0), now);
        match.choose(1, match.round(), handCard(match, 1, 0), now);
    }
    // The cursor and the saved flag come from the caller's context and not from the match, which
    // is why saved is true here and false earlier.
    const Json hostEnd = match.render(0, {Json("epoch-1"), 40, true});
    const Json guestEnd = match.render(1, {Json("epoch-1"), 40, true});
    COMPARE_JSON(hostEnd.at("status"), Json("finished"));
    COMPARE_JSON(hostEnd.at("saved"), Json(true));
    QVERIFY(!hostEnd.contains("deadline"));
    COMPARE_JSON(hostEnd.at("self").at("hand"), Json::array());
    // The chapter number is taken from the mode, "campaign-6".
    COMPARE_JSON(hostEnd.at("result").at("chapter"), Json(6));
    COMPARE_JSON(hostEnd.at("result").at("reason"), guestEnd.at("result").at("reason"));
    const std::map<std::string, std::string> mirror = {
        {"win", "loss"}, {"loss", "win"}, {"draw", "draw"}};
    COMPARE_JSON(guestEnd.at("result").at("outcome"),
                 Json(mirror.at(hostEnd.at("result").at("outcome").get<std::string>())));
}

// The code and the status are what an API caller would get. Wrong timing is a conflict (409), a
// wrong card a bad request (400) and a wrong seat forbidden (403).
void TestMatch::badChoicesAreAnsweredWithCodes_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");

    QTest::newRow("closed-round") << "closed-round"
                                  << "revision_conflict" << 409;
    QTest::newRow("future-round") << "future-round"
                                  << "revision_conflict" << 409;
    QTest::newRow("after-the-deadline") << "late"
                                        << "revision_conflict" << 409;
    QTest::newRow("match-waiting") << "waiting"
                                   << "revision_conflict" << 409;
    QTest::newRow("match-finished") << "finished"
                                    << "revision_conflict" << 409;
    QTest::newRow("card-not-in-hand") << "other-card"
                                      << "invalid_card" << 400;
    QTest::newRow("the-opponents-card") << "opponents-card"
                                        << "invalid_card" << 400;
    QTest::newRow("other-card-after-choosing") << "locked"
                                               << "CHOICE_LOCKED" << 409;
    QTest::newRow("no-such-seat") << "seat"
                                  << "not_a_player" << 403;
}

void TestMatch::badChoicesAreAnsweredWithCodes()
{
    QFETCH(QString, situation);
    QFETCH(QString, code);
    QFETCH(int, status);

    MatchSetup made = setup(3);
    if (situation == "waiting")
        made.guest.reset();
    Match match(made);
    // Without a guest this starts nothing, and the match stays waiting.
    match.start(startMs);
    int seat = 0;
    int round = 1;
    // A waiting match has an empty hand and handCard() would throw, so that case names a card
    // directly.
    std::string cardId = situation == "waiting" ? "fire-earth-01" : handCard(match, 0, 0);
    std::int64_t now = startMs + 100;

    // Plays round 1 to its end and takes a card from the new hand, while round stays 1. Only the
    // stale round number is left to be wrong.
    if (situation == "closed-round") {
        match.choose(0, 1, handCard(match, 0, 0), now);
        match.choose(1, 1, handCard(match, 1, 0), now);
        cardId = handCard(match, 0, 0);
    } else if (situation == "future-round") {
        round = 2;
    } else if (situation == "late") {
        // Exactly 15000 ms after the start is already too late: a choice has to come before the
        // deadline.
        now = startMs + 15000;
    } else if (situation == "finished") {
        // Nobody chooses, and each 15 s step reaches the next deadline, so every advance() closes
        // one round until the match is over.
        while (match.status() == Status::Playing) {
            now += 15000;
            match.advance(now);
        }
    } else if (situation == "other-card") {
        cardId = "fire-earth-99";
    } else if (situation == "opponents-card") {
        cardId = handCard(match, 1, 0);
    } else if (situation == "locked") {
        // The other seat has not chosen, so round 1 stays open and the second choice meets the
        // lock and not a closed round.
        QVERIFY(match.choose(0, 1, handCard(match, 0, 0), now).changed);
        cardId = handCard(match, 0, 1);
    } else if (situation == "seat") {
        seat = 2;
    }

    // A refused choice must leave the state as it was. For the late case this means that choose()
    // does not close the expired round itself; that is left to advance().
    const std::string before = situation == "seat" ? "" : match.render(0, {}).dump();
    const auto outcome = match.choose(seat, round, cardId, now);
    QCOMPARE(QString::fromStdString(std::string(keld::rules::errorCode(outcome.error))), code);
    QCOMPARE(keld::rules::httpStatus(outcome.error), status);
    QVERIFY(!outcome.changed);
    if (situation != "seat")
        QCOMPARE(match.render(0, {}).dump(), before);
}

void TestMatch::deadlineChoosesForTheIdleSide()
{
    Match match(setup(11, "bot", true));
    match.start(startMs);
    QVERIFY(match.hasChosen(1)); // the bot chose as the round opened
    QVERIFY(!match.hasChosen(0));
    const std::string suggested = match.suggestedCard(0);
    QVERIFY(suggested == handCard(match, 0, 0) || suggested == handCard(match, 0, 1));

    // One millisecond early does nothing. The later call comes 200 ms after the deadline, and the
    // next turn is a full 15 s from that call, so a slow timer does not shorten it.
    QVERIFY(!match.advance(startMs + 14999));
    QCOMPARE(match.round(), 1);
    QVERIFY(match.advance(startMs + 15200));
    QCOMPARE(match.round(), 2);
    QCOMPARE(*match.deadline(), startMs + 15200 + 15000);
    const Json state = match.render(0, {});
    COMPARE_JSON(state.at("last_round").at("self_card").at("id"), Json(suggested));
    QVERIFY(state.at("last_round").contains("self_discard"));

    // What the service suggests before the deadline is what it plays at the deadline, ties too.
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        // The suggestion and the round number are read first, because advance() moves on to the
        // next round. The last round stays readable after the match has ended, so the final pass
        // works too.
        Match idle(setup(seed, "bot", true));
        idle.start(startMs);
        while (idle.status() == Status::Playing) {
            const std::string expected = idle.suggestedCard(0);
            const int round = idle.round();
            idle.advance(*idle.deadline());
            COMPARE_JSON(idle.render(0, {}).at("last_round").at("round"), round);
            COMPARE_JSON(idle.render(0, {}).at("last_round").at("self_card").at("id"), expected);
        }
    }

    // A player who never chooses still reaches the end, one deadline per round.
    std::int64_t now = startMs + 15200;
    // Starts at 1 for the deadline already passed above.
    int deadlines = 1;
    while (match.status() == Status::Playing) {
        now = *match.deadline();
        QVERIFY(match.advance(now));
        ++deadlines;
    }
    QVERIFY(deadlines <= 10);
    // A finished match ignores the clock, however far it runs.
    QVERIFY(!match.advance(now + 60000));
}

void TestMatch::waitingRoomStartsWhenTheGuestIsSeated()
{
    MatchSetup made = setup(5);
    made.guest.reset();
    Match match(made);
    // start() reports false here instead of throwing, so a caller may try it before the guest has
    // come.
    QVERIFY(!match.start(startMs));
    const Json waiting = match.render(0, {});
    COMPARE_JSON(waiting.at("status"), Json("waiting"));
    COMPARE_JSON(waiting.at("round"), Json(0));
    QVERIFY(!waiting.contains("deadline"));
    COMPARE_JSON(waiting.at("self").at("account_id"), Json(hostId));
    COMPARE_JSON(waiting.at("self").at("hand"), Json::array());
    COMPARE_JSON(waiting.at("opponent"), Json::object());
    QCOMPARE(match.seatOf(guestId), -1);

    // An unknown deck or the host's own account throws. Neither attempt may take the seat, as the
    // valid guest after them must still get in.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             match.seatGuest(SeatSetup{guestId, "stone-air", "", false}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             match.seatGuest(SeatSetup{hostId, "water-dark", "", false}));
    QVERIFY(match.seatGuest(SeatSetup{guestId, "water-dark", "", false}));
    // A taken seat is an expected outcome and gives false, not an exception, and the first guest
    // stays seated.
    QVERIFY(!match.seatGuest(SeatSetup{std::string(32, 'c'), "water-dark", "", false}));
    QCOMPARE(match.seatOf(guestId), 1);
    QVERIFY(match.start(startMs));
    // A second start() changes nothing and says so, which keeps a running match from being dealt
    // again.
    QVERIFY(!match.start(startMs));
    QCOMPARE(match.render(1, {}).at("self").at("hand").size(), std::size_t(2));
}

void TestMatch::everyMatchEndsWithinTenRounds()
{
    // Random decks, seeds and play styles (choose at random, let the clock run, mixed): every
    // match ends within 10 rounds, every open round shows two distinct cards and a deadline at
    // most 15 s ahead, and the result agrees with the healths.
    const auto &decks = keld::content::catalogue().decks;
    // The standard fixes the output of mt19937_64 for a given seed. Adding or moving a call to
    // random() changes every game after it.
    std::mt19937_64 random(2024);
    for (int game = 0; game < 300; ++game) {
        MatchSetup made = setup(random(), "bot", game % 3 == 0);
        made.host.deckId = decks[random() % decks.size()].id;
        made.guest->deckId = decks[random() % decks.size()].id;
        // Gives a turn of 1000 to 15000 ms, both ends included.
        made.timing.turnMilliseconds = 1000 + static_cast<std::int64_t>(random() % 14001);
        Match match(made);
        std::int64_t now = startMs;
        match.start(now);
        while (match.status() == Status::Playing) {
            QVERIFY(match.round() <= 10);
            for (int seat = 0; seat < 2; ++seat) {
                const Json state = match.render(seat, {});
                const Json &hand = state.at("self").at("hand");
                QCOMPARE(hand.size(), std::size_t(2));
                QVERIFY(hand[0].at("id") != hand[1].at("id"));
                COMPARE_JSON(state.at("self").at("discard_count"), Json(match.round() - 1));
                // Ten rounds of two cards use up the deck: 18 are left in round 1 and 0 in round
                // 10.
                COMPARE_JSON(state.at("self").at("deck_remaining"), Json(20 - 2 * match.round()));
            }
            QVERIFY(*match.deadline() > now && *match.deadline() <= now + 15000);
            // The status is checked again for each seat because the host's choice against a bot
            // closes the round and may end the match, which leaves no hand to read.
            for (int seat = 0; seat < 2 && match.status() == Status::Playing; ++seat) {
                if (!match.hasChosen(seat) && random() % 3 != 0)
                    match.choose(seat, match.round(), handCard(match, seat, int(random() % 2)),
                                 now);
            }
            // In about half the passes the clock runs out and advance() picks for a seat that has
            // not chosen. Otherwise 200 ms go by and the same round may come up again.
            if (match.status() == Status::Playing && random() % 2 == 0) {
                now = *match.deadline();
                match.advance(now);
            } else {
                now += 200;
            }
        }
        const int a = match.health(0);
        const int b = match.health(1);
        QVERIFY(match.round() <= 10);
        // The match can end in only two ways: a side is at 0, or the tenth round has used up the
        // cards.
        if (match.reason() == Reason::Death)
            QVERIFY(a == 0 || b == 0);
        else
            QVERIFY(match.reason() == Reason::Exhaustion && match.round() == 10);
        // -1 stands for a draw, which includes both sides falling to 0 in the same round.
        // Otherwise the higher health wins: 0 for the host, 1 for the guest.
        QCOMPARE(match.winner(), a == b ? -1 : (a > b ? 0 : 1));
        QVERIFY(!match.deadline());
    }
}

void TestMatch::botBeatsARandomPlayer()
{
    std::mt19937_64 random(99);
    int botWins = 0;
    int randomWins = 0;
    for (int game = 0; game < 200; ++game) {
        Match match(setup(random(), "bot", true));
        std::int64_t now = startMs;
        match.start(now);
        while (match.status() == Status::Playing) {
            now += 1000;
            // The bot chose when the round opened, so this one choice closes the round.
            match.choose(0, match.round(), handCard(match, 0, int(random() % 2)), now);
        }
        // A draw adds to neither count.
        botWins += match.winner() == 1;
        randomWins += match.winner() == 0;
    }
    // More than three times as many is needed: 150 to 50 would fail, 151 to 49 would pass.
    QVERIFY2(botWins > 3 * randomWins,
             qPrintable(QString("bot %1, random %2").arg(botWins).arg(randomWins)));
}

void TestMatch::timesAreWrittenAsIsoUtc_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
    QTest::newRow("millis-kept") << qint64(1735732800123) << "2025-01-01T12:00:00.123Z";
    // 2000 is a leap year although it divides by 100, because it also divides by 400.
    QTest::newRow("leap-day") << qint64(951782400000) << "2000-02-29T00:00:00.000Z";
    // Times before 1970 have to round down: -1 ms is the last millisecond of the previous day, not
    // a negative fraction of the first.
    QTest::newRow("before-1970") << qint64(-1) << "1969-12-31T23:59:59.999Z";
    QTest::newRow("end-of-year") << qint64(1798761599999) << "2026-12-31T23:59:59.999Z";
    // The first millisecond after the year 9999: the year grows to five digits and is not cut.
    QTest::newRow("five-digit-year") << qint64(253402300800000) << "10000-01-01T00:00:00.000Z";
}

void TestMatch::timesAreWrittenAsIsoUtc()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(keld::rules::formatIsoUtc(milliseconds)), text);
}

QTEST_GUILESS_MAIN(TestMatch)
#include "tst_match.moc"
