/*
 * Turns the catalogue's JSON source into checked, typed game content: the school wheel, decks with
 * their cards, decisions and chapters. parseCatalogue() reads the sections in order of dependence:
 * decks come before the chapters that name them, and decisions are tied to chapters once both
 * lists are complete. Small readers fetch each field and throw ContentError with the place of the
 * fault, so a caller gets a whole catalogue or none. At the end a JSON summary is built from the
 * typed data, and catalogue() keeps one parsed instance for the process.
 */
#include "content/catalogue.h"

#include <algorithm>
#include <cstdio>

namespace keld::content {
namespace {

// The position of a name is the numeric value of its enumerator: indexOf() results are cast to the
// enum and the enum is cast back to an index. Reordering a table or its enum alone would silently
// swap meanings; the same holds for the two tables below.
constexpr std::array<std::string_view, kSchoolCount> kSchoolNames = {
    "fire", "water", "earth", "air", "light", "dark", "mind"};
constexpr std::array<std::string_view, 4> kTypeNames = {"creature", "spell", "heal", "cancel"};
constexpr std::array<std::string_view, 4> kEffectNames = {"none", "drain", "shield", "pierce"};

// Since this never returns, callers can use a value straight after their check without an else
// branch.
[[noreturn]] void fail(const std::string &where, const std::string &what)
{
    throw ContentError("catalogue: " + where + ": " + what);
}

// The result refers into the given object, so it is valid only while that JSON document lives. A
// key that is present with a null value passes here and is left to the typed readers to reject.
const Json &member(const Json &object, const char *key, const std::string &where)
{
    if (!object.is_object())
        fail(where, "not an object");
    const auto found = object.find(key);
    if (found == object.end())
        fail(where, std::string("missing \"") + key + "\"");
    return *found;
}

std::string text(const Json &object, const char *key, const std::string &where)
{
    const Json &value = member(object, key, where);
    if (!value.is_string() || value.get_ref<const std::string &>().empty())
        fail(where, std::string("\"") + key + "\" is not a non-empty text");
    return value.get<std::string>();
}

// Accepts 0 to 1000 only, which makes the narrowing to int lossless. A number written as 6.0 is
// refused because JSON parsing makes it a float. An unsigned value too big for int64 turns
// negative in the conversion and fails the range check too.
int integer(const Json &object, const char *key, const std::string &where)
{
    const Json &value = member(object, key, where);
    if (!value.is_number_integer())
        fail(where, std::string("\"") + key + "\" is not an integer");
    const auto number = value.get<std::int64_t>();
    if (number < 0 || number > 1000)
        fail(where, std::string("\"") + key + "\" is out of range");
    return static_cast<int>(number);
}

const Json &array(const Json &object, const char *key, const std::string &where)
{
    const Json &value = member(object, key, where);
    if (!value.is_array())
        fail(where, std::string("\"") + key + "\" is not a list");
    return value;
}

School school(const Json &value, const std::string &where)
{
    if (!value.is_string())
        fail(where, "a school is not a text");
    const auto parsed = parseSchool(value.get_ref<const std::string &>());
    if (!parsed)
        fail(where, "unknown school \"" + value.get<std::string>() + "\"");
    return *parsed;
}

// Returns the position of the first exact, case-sensitive match, or -1, which callers must test
// before casting to an enum.
template<std::size_t N>
int indexOf(const std::array<std::string_view, N> &names, std::string_view name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

Json cardInfo(const Card &card)
{
    Json schools = Json::array();
    // Only the first schoolCount entries count: a single-school card stores its school in both
    // places but lists it once here.
    for (int i = 0; i < card.schoolCount; ++i)
        schools.push_back(schoolName(card.schools[i]));
    return Json{{"id", card.id},
                {"type", typeName(card.type)},
                {"schools", std::move(schools)},
                {"power", card.power},
                {"effect", effectName(card.effect)}};
}

// The school wheel: every school is strong against exactly one other, and no two share a target.
std::array<School, kSchoolCount> parseWheel(const Json &root)
{
    const Json &wheel = member(root, "strong_against", "strong_against");
    std::array<School, kSchoolCount> beats{};
    std::array<bool, kSchoolCount> targeted{};
    // Parsed object keys are unique, so seven entries that all name known schools must cover every
    // school, and no element of beats is left at its default.
    if (!wheel.is_object() || wheel.size() != kSchoolCount)
        fail("strong_against", "must name each of the seven schools once");
    for (const auto &[name, target] : wheel.items()) {
        const School from = school(Json(name), "strong_against");
        const School to = school(target, "strong_against." + name);
        // With seven sources and no repeated target, every school is also beaten by exactly one
        // other. If fire and water both named earth, the second one read would fail here.
        if (from == to || targeted[static_cast<int>(to)])
            fail("strong_against." + name, "a school must beat another school no one else beats");
        targeted[static_cast<int>(to)] = true;
        beats[static_cast<int>(from)] = to;
    }
    return beats;
}

// Every deck is dealt from the same template: a slot says which of the deck's two schools it takes
// and may ask for that school's signature effect. Decks therefore differ in ids, schools and
// signature effects, but not in size, card types or powers.
std::vector<Card> buildDeckCards(const std::string &deckId, const std::array<School, 2> &schools,
                                 const Json &root)
{
    const Json &signatures = member(root, "signature_effects", "signature_effects");
    // Looked up only when a slot asks for it, so an entry is checked at the first card that uses
    // it.
    auto signature = [&](School s) {
        const std::string key(schoolName(s));
        const std::string where = "signature_effects." + key;
        const std::string name = text(signatures, key.c_str(), where);
        const int index = indexOf(kEffectNames, name);
        if (index < 0)
            fail(where, "unknown effect \"" + name + "\"");
        return static_cast<Effect>(index);
    };

    const Json &slots = array(root, "deck_template", "deck_template");
    if (slots.size() < 4 || slots.size() > 40 || slots.size() % 2 != 0)
        fail("deck_template", "a deck holds an even number of cards from 4 to 40");

    std::vector<Card> cards;
    cards.reserve(slots.size());
    int index = 0;
    for (const Json &slot : slots) {
        // Card numbers start at 1 while error places count from 0: the first slot of fire-earth
        // makes card "fire-earth-01" and is reported as deck_template[0]. With at most 40 slots,
        // two digits are enough and the ids keep one length.
        ++index;
        const std::string where = "deck_template[" + std::to_string(index - 1) + "]";
        Card card;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%02d", index);
        card.id = deckId + suffix;

        const int type = indexOf(kTypeNames, text(slot, "type", where));
        if (type < 0)
            fail(where, "unknown card type");
        card.type = static_cast<CardType>(type);

        const std::string which = text(slot, "school", where);
        if (which == "first") {
            // Both places are filled, so schools[0] and schools[1] are valid for a one-school card
            // as well.
            card.schools = {schools[0], schools[0]};
        } else if (which == "second") {
            card.schools = {schools[1], schools[1]};
        } else if (which == "both") {
            card.schools = schools;
            card.schoolCount = 2;
        } else {
            fail(where, "\"school\" must be first, second or both");
        }

        card.power = integer(slot, "power", where);
        // The rule depends on the type, so the type must be read first. A heal of power 0 fails,
        // and so does a cancel card of power 1.
        if (card.type == CardType::Cancel ? card.power != 0 : (card.power < 1 || card.power > 9))
            fail(where, "power must be 1..9, and 0 for a cancel card");

        const std::string effect = text(slot, "effect", where);
        // The signature follows the card's own schools, not the deck's. In fire-earth, a "second"
        // slot with "signature" gets earth's effect; a "both" slot gets fire's with "signature"
        // and earth's with "signature_second".
        if (effect == "signature")
            card.effect = signature(card.schools[0]);
        else if (effect == "signature_second")
            card.effect = signature(card.schools[card.schoolCount - 1]);
        else if (const int named = indexOf(kEffectNames, effect); named >= 0)
            card.effect = static_cast<Effect>(named);
        else
            fail(where, "unknown effect \"" + effect + "\"");

        // A snapshot of the card, taken once all its fields are set; a later change to the card
        // would not show in it.
        card.info = cardInfo(card);
        cards.push_back(std::move(card));
    }
    return cards;
}

// Each outcome scene id is derived, not read: option "b" of decision "a" leads to "decision.a.b".
// The decision's flag is not part of this JSON.
Json decisionJson(const Decision &decision)
{
    Json options = Json::array();
    for (const DecisionOption &option : decision.options) {
        options.push_back(
            {{"option_id", option.optionId},
             {"label", option.label},
             {"consequence", option.consequence},
             {"outcome_scene_id", "decision." + decision.decisionId + "." + option.optionId}});
    }
    return Json{{"decision_id", decision.decisionId},
                {"chapter", decision.chapter},
                {"options", std::move(options)}};
}

} // namespace

std::string_view schoolName(School school)
{
    return kSchoolNames[static_cast<int>(school)];
}
std::string_view typeName(CardType type)
{
    return kTypeNames[static_cast<int>(type)];
}
std::string_view effectName(Effect effect)
{
    return kEffectNames[static_cast<int>(effect)];
}

std::optional<School> parseSchool(std::string_view name)
{
    const int index = indexOf(kSchoolNames, name);
    if (index < 0)
        return std::nullopt;
    return static_cast<School>(index);
}

// Gives null for an unknown id. The pointer refers into options, so it must not be kept across a
// change to that list.
const DecisionOption *Decision::option(std::string_view optionId) const
{
    for (const DecisionOption &candidate : options) {
        if (candidate.optionId == optionId)
            return &candidate;
    }
    return nullptr;
}

const Deck *Catalogue::deck(std::string_view id) const
{
    for (const Deck &candidate : decks) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

// Chapter numbers start at 1, so number 1 is element 0. This relies on parseCatalogue() accepting
// chapters only in unbroken order; 0, negative and too large numbers give null.
const Chapter *Catalogue::chapter(int number) const
{
    if (number < 1 || number > static_cast<int>(chapters.size()))
        return nullptr;
    return &chapters[static_cast<std::size_t>(number - 1)];
}

const Decision *Catalogue::decision(std::string_view decisionId) const
{
    for (const Decision &candidate : decisions) {
        if (candidate.decisionId == decisionId)
            return &candidate;
    }
    return nullptr;
}

// Throws ContentError for text that is not JSON and for content that breaks a rule. The first
// fault found ends the parse.
Catalogue parseCatalogue(std::string_view source)
{
    Json root;
    try {
        root = Json::parse(source.begin(), source.end());
    } catch (const Json::parse_error &error) {
        throw ContentError(std::string("catalogue: not JSON: ") + error.what());
    }
    if (!root.is_object())
        fail("top level", "not an object");

    Catalogue catalogue;
    catalogue.beats = parseWheel(root);

    const Json &decks = array(root, "decks", "decks");
    if (decks.size() != kDeckCount)
        fail("decks", "there must be exactly 18 decks");
    for (std::size_t i = 0; i < decks.size(); ++i) {
        const std::string where = "decks[" + std::to_string(i) + "]";
        Deck deck;
        deck.id = text(decks[i], "id", where);
        const auto dash = deck.id.find('-');
        const auto first = parseSchool(std::string_view(deck.id).substr(0, dash));
        // For "fire-earth" the dash is at 4, giving "fire" and "earth". Without a dash the second
        // school is empty, and with a third part the remainder "earth-x" is no known school, so
        // both are refused below.
        const auto second = dash == std::string::npos
                                ? std::nullopt
                                : parseSchool(std::string_view(deck.id).substr(dash + 1));
        if (!first || !second || *first == *second)
            fail(where, "a deck id is two different schools joined by \"-\"");
        // The deck is not in the list yet, so a match can only be an earlier one.
        if (catalogue.deck(deck.id))
            fail(where, "deck \"" + deck.id + "\" is listed twice");
        deck.schools = {*first, *second};
        deck.characterId = text(decks[i], "character_id", where);
        if (deck.characterId.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-")
            != std::string::npos)
            fail(where, "a character id admits only a-z, 0-9 and \"-\"");
        deck.characterName = text(decks[i], "name", where);
        deck.cards = buildDeckCards(deck.id, deck.schools, root);
        catalogue.decks.push_back(std::move(deck));
    }

    const Json &decisions = array(root, "decisions", "decisions");
    catalogue.decisions.reserve(decisions.size());
    for (std::size_t i = 0; i < decisions.size(); ++i) {
        const std::string where = "decisions[" + std::to_string(i) + "]";
        Decision decision;
        decision.decisionId = text(decisions[i], "decision_id", where);
        decision.chapter = integer(decisions[i], "chapter", where);
        decision.flag = text(decisions[i], "flag", where);
        if (catalogue.decision(decision.decisionId))
            fail(where, "decision listed twice");
        for (const Json &option : array(decisions[i], "options", where)) {
            DecisionOption parsed{text(option, "option_id", where), text(option, "label", where),
                                  text(option, "consequence", where)};
            // Option ids need to be unique only within their decision, because the outcome scene
            // id also carries the decision id.
            if (decision.option(parsed.optionId))
                fail(where, "option \"" + parsed.optionId + "\" listed twice");
            decision.options.push_back(std::move(parsed));
        }
        if (decision.options.size() < 2)
            fail(where, "a decision offers at least two options");
        catalogue.decisions.push_back(std::move(decision));
    }

    const Json &chapters = array(root, "chapters", "chapters");
    if (chapters.size() != kChapterCount)
        fail("chapters", "there must be exactly 24 chapters");
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const std::string where = "chapters[" + std::to_string(i) + "]";
        Chapter chapter;
        chapter.number = integer(chapters[i], "chapter", where);
        // Element i must carry number i + 1, which Catalogue::chapter() and the linking of
        // decisions below depend on when they index by number.
        if (chapter.number != static_cast<int>(i) + 1)
            fail(where, "chapters are numbered 1..24 in order");
        chapter.title = text(chapters[i], "title", where);
        chapter.stageId = "witness-" + std::to_string(chapter.number);
        chapter.playerDeckId = text(chapters[i], "player_deck_id", where);
        chapter.opponentDeckId = text(chapters[i], "opponent_deck_id", where);
        if (!catalogue.deck(chapter.playerDeckId) || !catalogue.deck(chapter.opponentDeckId))
            fail(where, "names a deck that is not in the catalogue");
        catalogue.chapters.push_back(std::move(chapter));
    }
    // Chapters point into catalogue.decisions, so this runs only after that list has stopped
    // growing; adding a decision later could move the elements and leave the pointers dangling.
    // Moving the vector as a whole keeps its elements in place.
    for (const Decision &decision : catalogue.decisions) {
        // integer() lets 0 and numbers past the end through, so this check also guards the index
        // below. The last chapter cannot hold a decision.
        if (decision.chapter < 1 || decision.chapter >= kChapterCount)
            fail("decision " + decision.decisionId, "belongs to a chapter from 1 to 23");
        Chapter &owner = catalogue.chapters[static_cast<std::size_t>(decision.chapter - 1)];
        if (owner.decision)
            fail("decision " + decision.decisionId, "a chapter holds at most one decision");
        owner.decision = &decision;
    }

    catalogue.pairMode = text(root, "pair_mode", "pair_mode");

    // Starting from explicit arrays makes an empty list come out as [] rather than null. The
    // summary leaves out the cards, the school wheel and each chapter's opponent deck.
    Json deckList = Json::array();
    Json characters = Json::array();
    for (const Deck &deck : catalogue.decks) {
        // The JSON library reads a braced list of pairs that each start with a text as an object,
        // while the inner list of two school names becomes an array.
        deckList.push_back(
            {{"id", deck.id},
             {"schools", {schoolName(deck.schools[0]), schoolName(deck.schools[1])}}});
        characters.push_back({{"deck_id", deck.id},
                              {"character_id", deck.characterId},
                              {"name", deck.characterName}});
    }
    Json campaign = Json::array();
    for (const Chapter &chapter : catalogue.chapters) {
        const std::string intro = chapter.stageId + ".intro";
        const std::string victory = chapter.stageId + ".victory";
        const std::string defeat = chapter.stageId + ".defeat";
        // Scene ids come from the stage id, so chapter 1 has "witness-1.intro". They appear both
        // as separate fields and under scene_refs, built from the same strings so the two cannot
        // differ. A chapter without a decision carries null.
        campaign.push_back(
            {{"chapter", chapter.number},
             {"title", chapter.title},
             {"stage_id", chapter.stageId},
             {"player_deck_id", chapter.playerDeckId},
             {"intro_scene_id", intro},
             {"victory_scene_id", victory},
             {"defeat_scene_id", defeat},
             {"scene_refs", {{"intro", intro}, {"victory", victory}, {"defeat", defeat}}},
             {"decision", chapter.decision ? decisionJson(*chapter.decision) : Json(nullptr)}});
    }
    catalogue.catalogJson = Json{{"decks", std::move(deckList)},
                                 {"deck_characters", std::move(characters)},
                                 {"campaign", std::move(campaign)},
                                 {"pair_mode", catalogue.pairMode}};
    return catalogue;
}

// Parsed on the first call, and concurrent first callers wait for that one parse. If it throws,
// nothing is stored and the next call tries again; otherwise the reference stays valid until the
// program's statics are destroyed.
const Catalogue &catalogue()
{
    static const Catalogue built = parseCatalogue(catalogueSource());
    return built;
}

} // namespace keld::content
