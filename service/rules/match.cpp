/*
 * Plays a two-seat card duel and writes its state as JSON for one viewer. start() shuffles the
 * decks and opens round 1; choose() and advance() fill the chosen slots, and once both are set
 * closeRound() resolves the pair, then either finishes the duel or opens the next round. Bots
 * choose while a round opens, with the same scoring that serves idle seats and suggestions. Both
 * seats share one random generator, so the order of the draws is part of what a seed means.
 */
#include "rules/match.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace keld::rules {

// Literal pieces of the texts written here carry their length, so appending them measures
// nothing.
using namespace std::string_view_literals;

namespace {

using content::Card;
using content::CardType;
using content::Effect;

// Health stays within 0..14, so one pairing swings the score by at most 28, well below this
// weight. The sum over many pairings can still exceed it.
constexpr int lethalWeight = 100; // the bot values ending the duel above any health swing

bool clashes(CardType type)
{
    return type == CardType::Creature || type == CardType::Spell;
}

// +1 for a creature or spell that has a school strong against one of the other card's schools.
int schoolEdge(const Card &card, const Card &other, const content::Catalogue &catalogue)
{
    // Only the first card has to be a creature or spell; the other may be of any type and still
    // give the edge.
    if (!clashes(card.type))
        return 0;
    for (int i = 0; i < card.schoolCount; ++i) {
        for (int j = 0; j < other.schoolCount; ++j) {
            // Returning at the first strong pair means the bonus counts once, however many schools
            // match.
            if (catalogue.strongAgainst(card.schools[i], other.schools[j]))
                return schoolEdgeBonus;
        }
    }
    return 0;
}

} // namespace

std::string_view reasonCode(Reason reason)
{
    switch (reason) {
    case Reason::Death:
        return "death";
    case Reason::Exhaustion:
        return "exhaustion";
    case Reason::None:
        break;
    }
    return "";
}

std::string_view errorCode(ChoiceError error)
{
    switch (error) {
    case ChoiceError::WrongRound:
        return "revision_conflict";
    case ChoiceError::CardNotInHand:
        return "invalid_card";
    case ChoiceError::ChoiceLocked:
        return "CHOICE_LOCKED";
    case ChoiceError::NotAPlayer:
        return "not_a_player";
    case ChoiceError::None:
        break;
    }
    return "";
}

int httpStatus(ChoiceError error)
{
    switch (error) {
    case ChoiceError::WrongRound:
    case ChoiceError::ChoiceLocked:
        return 409;
    case ChoiceError::CardNotInHand:
        return 400;
    case ChoiceError::NotAPlayer:
        return 403;
    case ChoiceError::None:
        break;
    }
    return 200;
}

std::optional<int> campaignChapter(std::string_view mode)
{
    constexpr std::string_view prefix = "campaign-";
    if (!mode.starts_with(prefix))
        return std::nullopt;
    const std::string_view digits = mode.substr(prefix.size());
    // Three digits cap the number at 999. Refusing a leading zero rules out "campaign-0" and
    // leaves one spelling per chapter, so "campaign-07" gives none.
    if (digits.empty() || digits.size() > 3 || digits.front() == '0')
        return std::nullopt;
    int chapter = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        chapter = chapter * 10 + (c - '0');
    }
    return chapter;
}

std::string formatIsoUtc(std::int64_t milliseconds)
{
    // Days since 1970 to a civil date (proleptic Gregorian), without the C library's time zone.
    std::int64_t seconds = milliseconds / 1000;
    // Division truncates toward zero, so times before 1970 are moved down to a non-negative
    // remainder: -1 ms becomes second -1 with 999 ms, and below that day -1 with second 86399,
    // which prints as 23:59:59.999.
    std::int64_t millis = milliseconds % 1000;
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        days -= 1;
    }
    // Moves the day count to start at 1 March of year 0, so that a leap day is the last day of its
    // counted year. Day 0 becomes 719468, which is era 4, day 135080 of the era, year 369 and day
    // 306 of that year; month index 10 then gives 1 January 1970.
    days += 719468;
    // 146097 days make 400 Gregorian years. Subtracting 146096 from a negative count makes the
    // division round down instead of toward zero.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month index 0 is March. Five months from March have 153 days (31+30+31+30+31), which lets
    // one integer formula replace a table of month lengths.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February close the counted year, so they belong to the next calendar year.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    if (year >= 0 && year <= 9999) {
        // The usual case, written digit by digit: this runs twice for every snapshot.
        std::string text = "0000-00-00T00:00:00.000Z";
        // Fills the field from its right end and leaves leading zeros: put(5, 3, 2) writes "03" at
        // positions 5 and 6. The separators of the template stay untouched.
        const auto put = [&text](std::size_t at, std::int64_t value, int width) {
            for (int i = width - 1; i >= 0; --i, value /= 10)
                text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        };
        put(0, year, 4);
        put(5, month, 2);
        put(8, day, 2);
        put(11, secondOfDay / 3600, 2);
        put(14, secondOfDay / 60 % 60, 2);
        put(17, secondOfDay % 60, 2);
        put(20, millis, 3);
        return text;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60), static_cast<long long>(millis));
    return text;
}

RoundEffect resolveCards(const Card &a, const Card &b, std::array<int, 2> health,
                         const content::Catalogue &catalogue)
{
    const std::array<const Card *, 2> cards = {&a, &b};
    RoundEffect effect;
    // Set before the cancel test, so a cancelled round still reports both powers, school bonus
    // included, with health changes of zero.
    effect.power = {a.power + schoolEdge(a, b, catalogue), b.power + schoolEdge(b, a, catalogue)};

    // A cancel card negates the other card with all its effects; two cancels negate each other.
    if (a.type == CardType::Cancel || b.type == CardType::Cancel)
        return effect;

    std::array<int, 2> damage{}; // damage taken by each side's champion
    std::array<int, 2> healing{};
    const auto strike = [&](int from, int amount) { damage[1 - from] += amount; };
    // A piercing card that is stopped or falls still deals 1 damage.
    const auto pierce = [&](int side) {
        if (cards[side]->effect == Effect::Pierce)
            strike(side, 1);
    };
    const std::array<CardType, 2> type = {a.type, b.type};
    const std::array<int, 2> power = effect.power;

    for (int side = 0; side < 2; ++side) {
        // Healing does not stop the other card: a heal of 3 against a creature striking for 5 at
        // health 10 ends at 8, a change of -2.
        if (type[side] == CardType::Heal)
            healing[side] += power[side];
    }

    if (type[0] == CardType::Creature && type[1] == CardType::Creature) {
        // The stronger creature survives and strikes with the power it has left.
        if (power[0] == power[1]) {
            // Equal creatures both fall, so piercing is the only source of damage here.
            pierce(0);
            pierce(1);
        } else {
            const int stronger = power[0] > power[1] ? 0 : 1;
            // The strike uses the full power, not the difference: 5 against 3 deals 5.
            strike(stronger, power[stronger]);
            pierce(1 - stronger);
        }
    } else if (clashes(type[0]) && clashes(type[1]) && type[0] != type[1]) {
        // A creature stands in a spell's way: a stronger creature survives and strikes with the
        // power it has left; otherwise the creature falls and the spell is spent on it.
        const int creature = type[0] == CardType::Creature ? 0 : 1;
        const int spell = 1 - creature;
        // The comparison is strict, so at equal power the creature falls.
        if (power[creature] > power[spell]) {
            strike(creature, power[creature]);
        } else {
            pierce(creature);
        }
        // Applies in both outcomes, because a creature stops the spell whether or not it survives.
        pierce(spell);
    } else {
        // No clash: creatures and spells strike the other champion with their whole power.
        for (int side = 0; side < 2; ++side) {
            // Two spells land here too, and both strike. A heal card deals nothing.
            if (clashes(type[side]))
                strike(side, power[side]);
        }
    }

    for (int side = 0; side < 2; ++side) {
        // Shields come before drains, so a hit of 1 that a shield absorbs leaves the drain nothing
        // to heal from. The floor at 0 keeps a shield from healing an undamaged side.
        if (cards[side]->effect == Effect::Shield)
            damage[side] = std::max(0, damage[side] - 1);
    }
    for (int side = 0; side < 2; ++side) {
        if (cards[side]->effect == Effect::Drain && damage[1 - side] > 0)
            healing[side] += 1;
    }
    for (int side = 0; side < 2; ++side) {
        // Damage and healing are summed before the limit applies: at health 2, damage 3 with
        // healing 2 leaves 1, not a death. At full health a heal without damage gives a change of
        // 0.
        const int after = std::clamp(health[side] - damage[side] + healing[side], 0, maxHealth);
        effect.hpDelta[side] = after - health[side];
    }
    return effect;
}

// m_chapter reads m_mode because setup.mode has already been moved from, so m_mode must stay
// declared before m_chapter.
Match::Match(MatchSetup setup, const content::Catalogue &catalogue)
    : m_catalogue(&catalogue)
    , m_matchId(std::move(setup.matchId))
    , m_mode(std::move(setup.mode))
    , m_chapter(campaignChapter(m_mode))
    , m_timing(setup.timing)
    , m_random(setup.seed)
{
    if (m_timing.turnMilliseconds < 1 || m_timing.turnMilliseconds > maxTurnMilliseconds)
        throw std::invalid_argument("turn length must be 1..15000 ms");
    const auto place = [&](int index, SeatSetup seat) {
        const content::Deck *deck = catalogue.deck(seat.deckId);
        if (!deck)
            throw std::invalid_argument("unknown deck \"" + seat.deckId + "\"");
        if (seat.accountId.empty())
            throw std::invalid_argument("a seat needs an account id");
        // The upper bound is the 64 entries of order, which also matches the 64 bits of played.
        // The lower bound of four cards guarantees at least two full hands.
        if (deck->cards.size() > m_seats[0].order.size() || deck->cards.size() < 2 * handSize)
            throw std::invalid_argument("deck size out of range");
        if (seat.characterId.empty())
            seat.characterId = deck->characterId;
        m_seats[index].setup = std::move(seat);
        // A non-null deck is what marks a seat as taken; hasGuest(), seatOf() and appendSeat()
        // test it.
        m_seats[index].deck = deck;
    };
    place(0, std::move(setup.host));
    if (setup.guest) {
        // Compares with the stored host, since place() has moved setup.host away.
        if (setup.guest->accountId == m_seats[0].setup.accountId)
            throw std::invalid_argument("one account cannot hold both seats");
        place(1, std::move(*setup.guest));
    }
}

int Match::validSeat(int seat)
{
    // A bad index in an accessor is a caller's mistake and throws, whereas choose() tests the seat
    // itself and reports NotAPlayer.
    if (seat < 0 || seat > 1)
        throw std::out_of_range("seat index must be 0 or 1");
    return seat;
}

std::uint64_t Match::nextRandom()
{
    // splitmix64: small state, good spread, the same sequence on every platform.
    std::uint64_t z = (m_random += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t Match::randomBelow(std::uint64_t bound)
{
    // Rejection keeps the result uniform; std::uniform_int_distribution differs between libraries.
    const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % bound);
    std::uint64_t value = nextRandom();
    // limit is a multiple of bound, so each remainder is equally frequent below it. With bound 10
    // the largest value ends in 5, the limit ends in 0, and the top six values are drawn again.
    // bound must not be 0.
    while (value >= limit)
        value = nextRandom();
    return value % bound;
}

bool Match::seatGuest(SeatSetup guest)
{
    if (m_status != Status::Waiting || hasGuest())
        return false;
    const content::Deck *deck = m_catalogue->deck(guest.deckId);
    // All checks come before the seat is written, so a refused guest leaves it empty for another.
    if (!deck || guest.accountId.empty() || guest.accountId == m_seats[0].setup.accountId
        || deck->cards.size() > m_seats[1].order.size() || deck->cards.size() < 2 * handSize)
        throw std::invalid_argument("guest seat: unknown deck or bad account id");
    if (guest.characterId.empty())
        guest.characterId = deck->characterId;
    m_seats[1].setup = std::move(guest);
    m_seats[1].deck = deck;
    return true;
}

bool Match::start(std::int64_t now)
{
    if (m_status != Status::Waiting || !hasGuest())
        return false;
    for (SeatState &seat : m_seats) {
        const int size = static_cast<int>(seat.deck->cards.size());
        for (int i = 0; i < size; ++i)
            seat.order[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        // Fisher-Yates from the end: j may equal i, so a card can stay in place and all orders can
        // occur. Seat 0 is shuffled before seat 1, and swapping them would change the deal for a
        // given seed.
        for (int i = size - 1; i > 0; --i) {
            const auto j = static_cast<std::size_t>(randomBelow(static_cast<std::uint64_t>(i) + 1));
            std::swap(seat.order[static_cast<std::size_t>(i)], seat.order[j]);
        }
    }
    // Must precede openRound(): two bots play the whole duel inside that call, and a later
    // assignment would overwrite Finished.
    m_status = Status::Playing;
    openRound(now);
    return true;
}

// Needs at least handSize undrawn cards in both decks. The deck size check covers round 1, and
// closeRound() tests the remainder before each further round.
void Match::openRound(std::int64_t now)
{
    ++m_round;
    m_deadline = now + m_timing.turnMilliseconds;
    for (SeatState &seat : m_seats) {
        for (int &slot : seat.hand)
            slot = seat.order[static_cast<std::size_t>(seat.drawn++)];
        seat.chosen = -1;
        // Drawn now, so that the suggestion shown before the deadline is the card played at it.
        seat.tieBreak = static_cast<int>(randomBelow(2));
    }
    for (int seat = 0; seat < 2; ++seat) {
        // With the bot's slot already filled, the other player's choose() closes the round without
        // waiting for the deadline.
        if (m_seats[seat].setup.bot)
            m_seats[seat].chosen = pickSlot(seat);
    }
    // Two bots close every round at once; the recursion is bounded by the deck size.
    if (m_seats[0].chosen >= 0 && m_seats[1].chosen >= 0)
        closeRound(now);
}

ChoiceOutcome Match::choose(int seat, int round, std::string_view cardId, std::int64_t now)
{
    if (seat < 0 || seat > 1)
        return {ChoiceError::NotAPlayer};
    // The deadline itself is already too late here, while advance() acts from that same instant,
    // so no moment is accepted by both.
    if (m_status != Status::Playing || round != m_round || now >= m_deadline)
        return {ChoiceError::WrongRound};
    SeatState &state = m_seats[seat];
    int slot = -1;
    for (int i = 0; i < handSize; ++i) {
        if (state.card(state.hand[i]).id == cardId)
            slot = i;
    }
    if (slot < 0)
        return {ChoiceError::CardNotInHand};
    // Repeating the same card succeeds with changed left false, so a client may resend it while
    // the round is open. Once the round has closed, the same request gets WrongRound instead.
    if (state.chosen >= 0)
        return state.chosen == slot ? ChoiceOutcome{} : ChoiceOutcome{ChoiceError::ChoiceLocked};
    state.chosen = slot;
    ChoiceOutcome outcome{ChoiceError::None, true, false};
    if (m_seats[0].chosen >= 0 && m_seats[1].chosen >= 0) {
        // This may open the next round or finish the match, so after roundClosed the caller has to
        // read round(), status() and deadline() again.
        closeRound(now);
        outcome.roundClosed = true;
    }
    return outcome;
}

bool Match::advance(std::int64_t now)
{
    if (m_status != Status::Playing || now < m_deadline)
        return false;
    for (int seat = 0; seat < 2; ++seat) {
        if (m_seats[seat].chosen < 0)
            m_seats[seat].chosen = pickSlot(seat);
    }
    // The next deadline counts from now, not from the missed one, so a late call closes one round
    // and gives the new round its full turn.
    closeRound(now);
    return true;
}

// Both seats must have a chosen slot, because the slots index the hands directly.
void Match::closeRound(std::int64_t now)
{
    LastRound last;
    last.round = m_round;
    for (int seat = 0; seat < 2; ++seat) {
        const SeatState &state = m_seats[seat];
        last.played[seat] = state.hand[state.chosen];
        // 1 - chosen names the other card only because a hand has exactly two slots.
        last.discarded[seat] = state.hand[1 - state.chosen];
    }
    // Both sides are resolved from their health before the round, so neither seat acts first and
    // both can fall together.
    last.effect = resolveCards(m_seats[0].card(last.played[0]), m_seats[1].card(last.played[1]),
                               {m_seats[0].hp, m_seats[1].hp}, *m_catalogue);
    for (int seat = 0; seat < 2; ++seat) {
        SeatState &state = m_seats[seat];
        state.hp += last.effect.hpDelta[seat];
        state.discardCount += 1;
        // Only the revealed card is marked. The discarded one stays unmarked, so scoreSlot() goes
        // on counting it among the cards the other side may hold.
        state.played |= std::uint64_t{1} << last.played[seat];
        state.hand = {-1, -1};
        state.chosen = -1;
    }
    // Stored before openRound(), which with two bots closes further rounds in recursion; storing
    // afterwards would replace the newest round with an older one.
    m_last = last;

    // Death is tested first, so a fatal blow in the last possible round is not reported as
    // exhaustion. A deck of five cards lasts two rounds: one card is left, too few for a hand.
    if (m_seats[0].hp <= 0 || m_seats[1].hp <= 0)
        finish(Reason::Death);
    else if (m_seats[0].remaining() < handSize || m_seats[1].remaining() < handSize)
        finish(Reason::Exhaustion);
    else
        openRound(now);
}

void Match::finish(Reason reason)
{
    m_status = Status::Finished;
    m_reason = reason;
    const int a = m_seats[0].hp;
    const int b = m_seats[1].hp;
    // Higher health wins whatever the reason: 9 against 6 at exhaustion goes to the first. Equal
    // health, including both at 0, is a draw.
    m_winner = a == b ? -1 : (a > b ? 0 : 1);
}

int Match::scoreSlot(int seat, int slot) const
{
    const SeatState &self = m_seats[seat];
    const SeatState &other = m_seats[1 - seat];
    const Card &mine = self.card(self.hand[slot]);
    int score = 0;
    // Weigh the card against every card the other side has not revealed yet; their hand is
    // never looked at.
    for (std::size_t index = 0; index < other.deck->cards.size(); ++index) {
        if (other.played & (std::uint64_t{1} << index))
            continue;
        // The scoring seat is passed as side 0 whichever seat it holds, so hpDelta[0] is its own
        // change.
        const RoundEffect effect =
            resolveCards(mine, other.deck->cards[index], {self.hp, other.hp}, *m_catalogue);
        // Gaining 2 while the other side loses 3 adds 5.
        score += effect.hpDelta[0] - effect.hpDelta[1];
        if (other.hp + effect.hpDelta[1] <= 0)
            score += lethalWeight;
        // If both champions would fall, the two weights cancel and just the health swing counts.
        if (self.hp + effect.hpDelta[0] <= 0)
            score -= lethalWeight;
    }
    return score;
}

int Match::pickSlot(int seat) const
{
    const int first = scoreSlot(seat, 0);
    const int second = scoreSlot(seat, 1);
    // tieBreak was fixed when the round opened, so repeated calls within a round agree.
    if (first == second)
        return m_seats[seat].tieBreak;
    return first > second ? 0 : 1;
}

std::string Match::suggestedCard(int seat) const
{
    const SeatState &state = m_seats[validSeat(seat)];
    if (m_status != Status::Playing)
        return {};
    // A choice already made is returned as it is. For an idle seat this matches what advance()
    // will play, since hand, health and revealed cards do not change while the round is open.
    return state.card(state.hand[state.chosen >= 0 ? state.chosen : pickSlot(seat)]).id;
}

int Match::seatOf(std::string_view accountId) const
{
    for (int seat = 0; seat < 2; ++seat) {
        // An empty guest seat has an empty account id, which an empty argument would otherwise
        // match.
        if (m_seats[seat].deck && m_seats[seat].setup.accountId == accountId)
            return seat;
    }
    return -1;
}

std::optional<std::int64_t> Match::deadline() const
{
    // m_deadline keeps its last value after the match ends, so the status decides.
    if (m_status != Status::Playing)
        return std::nullopt;
    return m_deadline;
}

bool Match::hasChosen(int seat) const
{
    return m_seats[validSeat(seat)].chosen >= 0;
}

std::string_view Match::outcomeFor(int seat) const
{
    // Called for its exception alone: a bad index throws even while the match is running.
    validSeat(seat);
    if (m_status != Status::Finished)
        return {};
    if (m_winner < 0)
        return "draw";
    return m_winner == seat ? "win" : "loss";
}

namespace {

// The built-in catalogue's cards as JSON text, per deck in list order: written once for the
// process (the catalogue never changes) and shared by every match.
const std::vector<std::string> &builtInCardTexts(const content::Deck &deck)
{
    // Keyed by address, so the argument must be the catalogue's own deck; at() throws for a copy.
    static const std::unordered_map<const content::Deck *, std::vector<std::string>> texts = [] {
        std::unordered_map<const content::Deck *, std::vector<std::string>> all;
        for (const content::Deck &each : content::catalogue().decks) {
            std::vector<std::string> &list = all[&each];
            for (const Card &card : each.cards)
                list.push_back(card.info.dump());
        }
        return all;
    }();
    return texts.at(&deck);
}

} // namespace

const std::string &Match::cardText(int seat, int index) const
{
    const std::vector<std::string> *&texts = m_cardTexts[static_cast<std::size_t>(seat)];
    if (!texts) {
        const content::Deck &deck = *m_seats[seat].deck;
        // Compares addresses: a separate catalogue with equal contents takes the other branch and
        // writes its own texts.
        if (m_catalogue == &content::catalogue()) {
            texts = &builtInCardTexts(deck);
        } else {
            auto own = std::make_shared<std::vector<std::string>>();
            for (const Card &card : deck.cards)
                own->push_back(card.info.dump());
            texts = own.get();
            // The shared pointer keeps the vector behind the raw pointer alive, also in a copy of
            // the Match.
            m_ownCardTexts[static_cast<std::size_t>(seat)] = std::move(own);
        }
    }
    return (*texts)[static_cast<std::size_t>(index)];
}

namespace {

void appendInteger(std::string &out, std::int64_t value)
{
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room and error needs no test.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

void appendBool(std::string &out, bool value)
{
    out += value ? "true" : "false";
}

} // namespace

void appendJsonString(std::string &out, std::string_view text)
{
    // Quotes, backslashes, control characters and non-ASCII bytes need the JSON writer; ids,
    // codes and times (nearly every string here) are copied as they stand.
    static constexpr auto needsWriter = [] {
        std::array<unsigned char, 256> table{};
        for (int c = 0; c < 0x20; ++c)
            table[static_cast<std::size_t>(c)] = 1;
        for (int c = 0x80; c < 0x100; ++c)
            table[static_cast<std::size_t>(c)] = 1;
        table['"'] = 1;
        table['\\'] = 1;
        return table;
    }();
    unsigned char special = 0;
    // The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
    // index.
    for (const char c : text)
        special |= needsWriter[static_cast<unsigned char>(c)];
    if (special != 0) {
        out += Json(std::string(text)).dump();
        return;
    }
    const std::size_t at = out.size();
    // Grows once for the text and its two quotes, then writes in place. The resize may move the
    // buffer, so text must not point into out.
    out.resize(at + text.size() + 2);
    char *write = out.data() + at;
    *write++ = '"';
    text.copy(write, text.size());
    write[text.size()] = '"';
}

void Match::appendSeat(std::string &out, int seat, bool self) const
{
    const SeatState &state = m_seats[seat];
    if (!state.deck) {
        out += "{}";
        return;
    }
    out += R"({"account_id":)"sv;
    appendJsonString(out, state.setup.accountId);
    if (self) {
        out += R"(,"hand":[)"sv;
        // Outside play the hand slots hold -1, which is no card index, so the array stays empty.
        if (m_status == Status::Playing) {
            for (std::size_t i = 0; i < state.hand.size(); ++i) {
                if (i > 0)
                    out += ',';
                out += cardText(seat, state.hand[i]);
            }
        }
        out += ']';
    }
    out += R"(,"selected":)"sv;
    // Tells either viewer that the seat has chosen, but not which card.
    appendBool(out, m_status == Status::Playing && state.chosen >= 0);
    out += R"(,"hp":)"sv;
    appendInteger(out, state.hp);
    out += R"(,"deck_id":)"sv;
    appendJsonString(out, state.deck->id);
    out += R"(,"character_id":)"sv;
    appendJsonString(out, state.setup.characterId);
    out += R"(,"discard_count":)"sv;
    appendInteger(out, state.discardCount);
    out += R"(,"deck_remaining":)"sv;
    // Cards in hand count as drawn: a deck of 20 shows 18 in round 1.
    appendInteger(out, state.remaining());
    out += '}';
}

void Match::renderText(std::string &out, int viewer, const RenderContext &context) const
{
    const int self = validSeat(viewer);
    const int other = 1 - self;
    out += R"({"match_id":)"sv;
    appendJsonString(out, m_matchId);
    out += R"(,"epoch":)"sv;
    if (context.epoch.is_string())
        appendJsonString(out, context.epoch.get_ref<const std::string &>());
    else
        out += context.epoch.dump();
    out += R"(,"round":)"sv;
    appendInteger(out, m_round);
    out += R"(,"cursor":)"sv;
    appendInteger(out, context.cursor);
    out += R"(,"status":)"sv;
    out += m_status == Status::Waiting   ? R"("waiting")"
           : m_status == Status::Playing ? R"("playing")"
                                         : R"("finished")";
    out += R"(,"saved":)"sv;
    appendBool(out, context.saved);
    if (m_status == Status::Playing) {
        out += R"(,"deadline":)"sv;
        appendJsonString(out, formatIsoUtc(m_deadline));
    }
    out += R"(,"mode":)"sv;
    appendJsonString(out, m_mode);
    out += R"(,"self":)"sv;
    appendSeat(out, self, true);
    out += R"(,"opponent":)"sv;
    appendSeat(out, other, false);
    // Absent until a round has closed, then kept through the next open round and the finished
    // state. m_last is ordered by seat, so for viewer 1 self_power is power[1] and opponent_power
    // is power[0].
    if (m_last) {
        out += R"(,"last_round":{"round":)"sv;
        appendInteger(out, m_last->round);
        out += R"(,"self_card":)"sv;
        out += cardText(self, m_last->played[self]);
        out += R"(,"opponent_card":)"sv;
        out += cardText(other, m_last->played[other]);
        out += R"(,"self_power":)"sv;
        appendInteger(out, m_last->effect.power[self]);
        out += R"(,"opponent_power":)"sv;
        appendInteger(out, m_last->effect.power[other]);
        out += R"(,"self_hp_delta":)"sv;
        appendInteger(out, m_last->effect.hpDelta[self]);
        out += R"(,"opponent_hp_delta":)"sv;
        appendInteger(out, m_last->effect.hpDelta[other]);
        out += R"(,"self_discard":)"sv;
        // The viewer's own discard is given as a whole card; of the opponent's, just the type
        // follows in "observation".
        out += cardText(self, m_last->discarded[self]);
        out += '}';
    }
    if (m_status == Status::Finished) {
        out += R"(,"result":{"outcome":)"sv;
        appendJsonString(out, outcomeFor(self));
        out += R"(,"reason":)"sv;
        appendJsonString(out, reasonCode(m_reason));
        // Present for campaign modes alone, as m_chapter is empty for other modes.
        if (m_chapter) {
            out += R"(,"chapter":)"sv;
            appendInteger(out, *m_chapter);
        }
        out += '}';
    }
    if (m_last) {
        // What the other side set aside last round: public once the round closed.
        const content::Card &setAside = m_seats[other].card(m_last->discarded[other]);
        out += R"(,"observation":{"type":)"sv;
        appendJsonString(out, content::typeName(setAside.type));
        out += '}';
    }
    out += '}';
}

Json Match::render(int viewer, const RenderContext &context) const
{
    std::string text;
    renderText(text, viewer, context);
    // Parsing the sent text keeps both forms identical, and ordered_json preserves the member
    // order.
    return Json::parse(text);
}

} // namespace keld::rules
