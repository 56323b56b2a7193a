#pragma once

#include "content/catalogue.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keld::rules {

using Json = nlohmann::ordered_json;

// Fixed numbers of the rules of play (RULES.md explains them).
inline constexpr int startHealth = 14;
inline constexpr int maxHealth = 14;
inline constexpr int handSize = 2;
inline constexpr int schoolEdgeBonus = 1; // power bonus against the school a card is strong against
inline constexpr std::int64_t maxTurnMilliseconds = 15000;

// Durations of a match; tests shorten them. The turn never exceeds 15 s, so a deadline is never
// more than 15 s ahead.
struct Timing
{
    std::int64_t turnMilliseconds = maxTurnMilliseconds;
};

enum class Status : std::uint8_t { Waiting, Playing, Finished };

// Why a match ended; the text form is the "reason" of the result and the app shows
// t(reason + "_end").
enum class Reason : std::uint8_t { None, Death, Exhaustion };

// Why a choice was refused. Each has its own code and HTTP status for the reply.
enum class ChoiceError : std::uint8_t {
    None,
    WrongRound,    // not the open round: closed, not yet open, deadline passed, match not running
    CardNotInHand, // the card is not one of the seat's two cards
    ChoiceLocked,  // the seat already holds another card for this round
    NotAPlayer,    // the seat index names no seat
};

std::string_view reasonCode(Reason reason);    // "death", "exhaustion"
std::string_view errorCode(ChoiceError error); // "revision_conflict", "invalid_card", ...
int httpStatus(ChoiceError error);             // 409, 400, 409, 403

// "2025-01-02T03:04:05.678Z" for milliseconds since 1970.
std::string formatIsoUtc(std::int64_t milliseconds);

// Appends text as a JSON string, quoted and escaped as nlohmann::json writes it.
void appendJsonString(std::string &out, std::string_view text);

// The chapter number of a "campaign-N" mode (N from 1 to 999, without leading zeros); none for
// any other text. Whether the chapter exists is the catalogue's to say.
std::optional<int> campaignChapter(std::string_view mode);

struct SeatSetup
{
    std::string accountId;
    std::string deckId;
    std::string characterId; // empty: the deck's champion
    bool bot = false;        // the engine chooses for a bot seat as soon as a round opens
};

struct MatchSetup
{
    std::string matchId;
    std::string mode; // "bot", "duel", "public", "quick", "campaign-N"
    std::uint64_t seed = 0;
    Timing timing;
    SeatSetup host;
    std::optional<SeatSetup> guest; // empty while a friend or public room waits for its guest
};

struct ChoiceOutcome
{
    ChoiceError error = ChoiceError::None;
    bool changed = false;     // false for a repeated identical choice
    bool roundClosed = false; // both sides had chosen, the round was resolved
};

// What the room passes in that the engine does not own.
struct RenderContext
{
    Json epoch;              // the room's epoch, copied into the state as is
    std::int64_t cursor = 0; // the room's revision
    bool saved = false;      // the result is stored
};

// The effect of one revealed pair on both sides: the powers the cards had in the round and the
// health changes (already limited by 0..maxHealth from the given health).
struct RoundEffect
{
    std::array<int, 2> power{};
    std::array<int, 2> hpDelta{};
};

// Resolves card a (side 0) against card b (side 1) at the given health. Pure; the bot uses it to
// weigh its cards.
RoundEffect resolveCards(const content::Card &a, const content::Card &b, std::array<int, 2> health,
                         const content::Catalogue &catalogue);

// One duel between two seats, driven by the room: choices, deadlines and rendering per viewer.
// Holds no clock and does no I/O: every time is an input in milliseconds since 1970. Points into
// the catalogue, which must outlive it (the built-in one lives for the process).
class Match final
{
public:
    // Throws std::invalid_argument for an unknown deck, an empty account id or a bad turn length.
    explicit Match(MatchSetup setup, const content::Catalogue &catalogue = content::catalogue());

    // Fills the empty second seat of a waiting match; false when it is taken or the match runs.
    // Throws std::invalid_argument for an unknown deck, an empty account id or the host's account.
    bool seatGuest(SeatSetup guest);

    // Shuffles both decks, deals and opens round 1 with its deadline. False unless waiting with
    // both seats filled.
    bool start(std::int64_t now);

    // A seat's card for a round. Resolves the round when both sides have chosen.
    ChoiceOutcome choose(int seat, int round, std::string_view cardId, std::int64_t now);

    // When the open round's deadline has passed at `now`, chooses for every idle seat and
    // resolves the round. Returns whether anything changed. Call it from the room's timer at
    // deadline() and before applying a command.
    bool advance(std::int64_t now);

    // The card the service would play for a seat in the open round (the bot's choice and the
    // choice made for an idle seat); empty when the seat has no open choice.
    std::string suggestedCard(int seat) const;

    // The state as one seat's player sees it: the other hand is never included. renderText
    // appends it as compact JSON text (what the service sends); render parses that text.
    void renderText(std::string &out, int viewer, const RenderContext &context) const;
    Json render(int viewer, const RenderContext &context) const;

    int seatOf(std::string_view accountId) const; // -1 when the account holds no seat
    bool hasGuest() const { return m_seats[1].deck != nullptr; }
    Status status() const { return m_status; }
    int round() const { return m_round; }
    std::optional<std::int64_t> deadline() const;
    bool hasChosen(int seat) const;
    int health(int seat) const { return m_seats[validSeat(seat)].hp; }
    Reason reason() const { return m_reason; }
    int winner() const { return m_winner; }      // -1 while running or for a draw
    std::string_view outcomeFor(int seat) const; // "win", "loss", "draw"; empty while running
    std::optional<int> chapter() const { return m_chapter; }
    const std::string &matchId() const { return m_matchId; }
    const std::string &mode() const { return m_mode; }
    const SeatSetup &seat(int seat) const { return m_seats[validSeat(seat)].setup; }

private:
    struct SeatState
    {
        SeatSetup setup;
        const content::Deck *deck = nullptr;
        std::array<std::uint8_t, 64> order{}; // shuffled indices into deck->cards
        int drawn = 0;
        std::array<int, handSize> hand{-1, -1};
        int chosen = -1;  // hand slot, -1 while idle
        int tieBreak = 0; // the slot the bot takes when both cards weigh the same
        int hp = startHealth;
        int discardCount = 0;
        std::uint64_t played = 0; // bit per deck card the seat has revealed

        int remaining() const { return static_cast<int>(deck->cards.size()) - drawn; }
        const content::Card &card(int index) const
        {
            return deck->cards[static_cast<std::size_t>(index)];
        }
    };

    struct LastRound
    {
        int round = 0;
        std::array<int, 2> played{-1, -1}; // deck card index per seat
        std::array<int, 2> discarded{-1, -1};
        RoundEffect effect;
    };

    static int validSeat(int seat);
    std::uint64_t nextRandom();
    std::uint64_t randomBelow(std::uint64_t bound);
    void openRound(std::int64_t now);
    void closeRound(std::int64_t now);
    void finish(Reason reason);
    int pickSlot(int seat) const;
    int scoreSlot(int seat, int slot) const;
    void appendSeat(std::string &out, int seat, bool self) const;
    const std::string &cardText(int seat, int index) const;

    const content::Catalogue *m_catalogue;
    std::string m_matchId;
    std::string m_mode;
    std::optional<int> m_chapter;
    Timing m_timing;
    std::uint64_t m_random;
    std::array<SeatState, 2> m_seats;
    Status m_status = Status::Waiting;
    int m_round = 0;
    std::int64_t m_deadline = 0;
    std::optional<LastRound> m_last;
    Reason m_reason = Reason::None;
    int m_winner = -1;
    // Each seat's cards as JSON text in deck order, found on first use: those of the built-in
    // catalogue are written once for the process, others once per match (kept in
    // m_ownCardTexts). Rendering copies text instead of building and writing a tree per card.
    mutable std::array<const std::vector<std::string> *, 2> m_cardTexts{};
    mutable std::array<std::shared_ptr<const std::vector<std::string>>, 2> m_ownCardTexts;
};

} // namespace keld::rules
