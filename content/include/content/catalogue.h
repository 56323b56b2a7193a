#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace keld::content {

using Json = nlohmann::ordered_json;

enum class School : std::uint8_t { Fire, Water, Earth, Air, Light, Dark, Mind };
enum class CardType : std::uint8_t { Creature, Spell, Heal, Cancel };
enum class Effect : std::uint8_t { None, Drain, Shield, Pierce };

inline constexpr int kSchoolCount = 7;
inline constexpr int kDeckCount = 18;
inline constexpr int kChapterCount = 24;

std::string_view schoolName(School school);
std::string_view typeName(CardType type);
std::string_view effectName(Effect effect);
std::optional<School> parseSchool(std::string_view name);

// One card of a deck. `info` is the card as the service sends it ("id", "type", "schools",
// "power", "effect"), built once so that rendering a hand only copies it.
struct Card
{
    std::string id;
    CardType type = CardType::Creature;
    std::array<School, 2> schools{};
    int schoolCount = 1;
    int power = 0;
    Effect effect = Effect::None;
    Json info;

    bool hasSchool(School school) const
    {
        return schools[0] == school || (schoolCount == 2 && schools[1] == school);
    }
};

struct Deck
{
    std::string id; // "fire-earth": the two schools joined by "-"
    std::array<School, 2> schools{};
    std::string characterId; // the deck's champion
    std::string characterName;
    std::vector<Card> cards; // in list order; matches shuffle their own copy of the order
};

struct DecisionOption
{
    std::string optionId;
    std::string label;
    std::string consequence;
};

struct Decision
{
    std::string decisionId;
    int chapter = 0;
    std::string flag; // the profile flag a choice sets; its value is the option id
    std::vector<DecisionOption> options;

    const DecisionOption *option(std::string_view optionId) const;
};

struct Chapter
{
    int number = 0;
    std::string title;
    std::string stageId; // "witness-N"
    std::string playerDeckId;
    std::string opponentDeckId; // the deck the bot plays in this chapter
    const Decision *decision = nullptr;
};

// The parsed catalogue. Built once from the embedded source; immutable afterwards, so any number
// of matches may point into it.
struct Catalogue
{
    Catalogue() = default;
    Catalogue(Catalogue &&) = default;
    Catalogue &operator=(Catalogue &&) = default;
    Catalogue(const Catalogue &) = delete; // chapters point into `decisions`
    Catalogue &operator=(const Catalogue &) = delete;

    std::array<School, kSchoolCount> beats{}; // beats[a] is the school a is strong against
    std::vector<Deck> decks;                  // in display order
    std::vector<Decision> decisions;
    std::vector<Chapter> chapters; // chapters 1..24 in order
    std::string pairMode;
    Json catalogJson; // the reply of GET "catalog"

    const Deck *deck(std::string_view id) const;
    const Chapter *chapter(int number) const;
    const Decision *decision(std::string_view decisionId) const;
    bool strongAgainst(School attacker, School defender) const
    {
        return beats[static_cast<int>(attacker)] == defender;
    }
};

// A catalogue source that cannot be read: what is wrong and where.
class ContentError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The embedded text of content/catalogue.json.
std::string_view catalogueSource();

// Parses and checks a catalogue source; throws ContentError on anything malformed.
Catalogue parseCatalogue(std::string_view source);

// The built-in catalogue, parsed on first use (thread-safe) and kept for the process.
const Catalogue &catalogue();

} // namespace keld::content
