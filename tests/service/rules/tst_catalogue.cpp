/*
 * Checks the game content both as the service hands it out and as it is parsed. Three tests read
 * what catalogue() returns: its JSON form is held against tables written out here, and its decks,
 * chapters and decisions are looked up to see that both views agree. The last test takes a private
 * copy of the source text, damages one spot per data row and expects parseCatalogue() to throw.
 * The tests keep no state between them, so each can run alone.
 */
#include "content/catalogue.h"

#include <QTest>

#include <set>
#include <string>

using keld::content::CardType;
using keld::content::Catalogue;
using keld::content::ContentError;
using keld::content::Json;

// Json values compare by their compact text: QCOMPARE cannot take them directly.
#define COMPARE_JSON(actual, expected)                                                             \
    QCOMPARE(QString::fromStdString(Json(actual).dump()),                                          \
             QString::fromStdString(Json(expected).dump()))

class TestCatalogue final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogListsTheDecksInDisplayOrderWithChampions();
    void campaignHasTwentyFourChaptersWithScenesAndFiveDecisions();
    void everyDeckHoldsTwentyCardsOfItsSchoolsWithOneChampion();
    // Qt Test pairs this slot with the next one by the _data suffix: it fills a table, and the
    // test body then runs once for each row.
    void brokenSourceIsRefused_data();
    void brokenSourceIsRefused();
};

void TestCatalogue::catalogListsTheDecksInDisplayOrderWithChampions()
{
    const Json &catalog = keld::content::catalogue().catalogJson;
    const std::vector<std::string> order = {
        "fire-earth",  "water-dark", "water-air", "fire-mind",   "earth-dark", "dark-mind",
        "air-mind",    "water-mind", "air-dark",  "earth-light", "fire-dark",  "water-light",
        "water-earth", "air-light",  "fire-air",  "earth-mind",  "fire-light", "light-mind"};

    // Collected in a vector rather than a set, so the order of the top-level keys counts as well
    // as their presence.
    std::vector<std::string> keys;
    for (const auto &item : catalog.items())
        keys.push_back(item.key());
    QCOMPARE(keys, (std::vector<std::string>{"decks", "deck_characters", "campaign", "pair_mode"}));
    COMPARE_JSON(catalog.at("pair_mode"), Json("basic"));

    const Json &decks = catalog.at("decks");
    const Json &characters = catalog.at("deck_characters");
    // QCOMPARE leaves the function on a mismatch, so both sizes are settled before the loop
    // indexes the arrays up to order.size() - 1.
    QCOMPARE(decks.size(), order.size());
    QCOMPARE(characters.size(), order.size());
    std::set<std::string> characterIds;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string id = order[i];
        // The expected schools come from the id itself: "fire-earth" splits at the hyphen into
        // "fire" and "earth", and the deck must list them in that order.
        const std::string first = id.substr(0, id.find('-'));
        const std::string second = id.substr(id.find('-') + 1);
        COMPARE_JSON(decks[i], (Json{{"id", id}, {"schools", {first, second}}}));
        COMPARE_JSON(characters[i].at("deck_id"), Json(id));
        QVERIFY(characters[i].at("name").is_string());
        characterIds.insert(characters[i].at("character_id").get<std::string>());
    }
    // A set drops repeats, so 18 distinct ids for 18 decks means that no two decks share a
    // character.
    QCOMPARE(characterIds.size(), order.size());
    // The two champions whose portraits have their own art version must be among them.
    QVERIFY(characterIds.count("an-kul") && characterIds.count("enmalar"));
}

void TestCatalogue::campaignHasTwentyFourChaptersWithScenesAndFiveDecisions()
{
    const Catalogue &catalogue = keld::content::catalogue();
    const Json &campaign = catalogue.catalogJson.at("campaign");
    QCOMPARE(campaign.size(), std::size_t(24));

    // Maps a chapter number to its decision id and its option ids in their listed order. A chapter
    // that is not a key here must have no decision, so adding one to the content means a row here
    // and another in flags.
    const std::map<int, std::pair<std::string, std::vector<std::string>>> decisions = {
        {6, {"flow-plan", {"spillway", "evacuated_release"}}},
        {10, {"taren-disposition", {"supervised_restitution", "full_hearing"}}},
        {19, {"admission-record", {"public_now", "witnessed_first"}}},
        {20, {"restitution-priority", {"restore_names", "repair_transport"}}},
        {23, {"opening-schedule", {"early_small", "later_joint"}}}};
    // A flag is not spelled like its decision id: "flow-plan" goes with "flow_plan".
    const std::map<std::string, std::string> flags = {
        {"flow-plan", "flow_plan"},
        {"taren-disposition", "taren_disposition"},
        {"admission-record", "admission_record"},
        {"restitution-priority", "restitution_priority"},
        {"opening-schedule", "opening_schedule"}};

    // Chapters count from 1 and the array from 0. Chapter 6 is at index 5, its stage is
    // "witness-6" and its scenes are "witness-6.intro", "witness-6.victory" and
    // "witness-6.defeat".
    for (int n = 1; n <= 24; ++n) {
        const Json &chapter = campaign[static_cast<std::size_t>(n - 1)];
        const std::string stage = "witness-" + std::to_string(n);
        COMPARE_JSON(chapter.at("chapter"), Json(n));
        QVERIFY(chapter.at("title").is_string());
        COMPARE_JSON(chapter.at("stage_id"), Json(stage));
        QVERIFY(catalogue.deck(chapter.at("player_deck_id").get<std::string>()));
        COMPARE_JSON(chapter.at("intro_scene_id"), Json(stage + ".intro"));
        COMPARE_JSON(chapter.at("victory_scene_id"), Json(stage + ".victory"));
        COMPARE_JSON(chapter.at("defeat_scene_id"), Json(stage + ".defeat"));
        // The same three scene ids appear a second time under scene_refs, and the two places must
        // not drift apart.
        COMPARE_JSON(chapter.at("scene_refs"), (Json{{"intro", stage + ".intro"},
                                                     {"victory", stage + ".victory"},
                                                     {"defeat", stage + ".defeat"}}));

        const auto expected = decisions.find(n);
        const Json &decision = chapter.at("decision");
        // at() above throws for a missing key, so a chapter without a decision still has to carry
        // "decision" with the value null.
        if (expected == decisions.end()) {
            QVERIFY2(decision.is_null(), stage.c_str());
            continue;
        }
        const std::string &decisionId = expected->second.first;
        COMPARE_JSON(decision.at("decision_id"), Json(decisionId));
        COMPARE_JSON(decision.at("chapter"), Json(n));
        const Json &options = decision.at("options");
        QCOMPARE(options.size(), expected->second.second.size());
        for (std::size_t i = 0; i < options.size(); ++i) {
            const std::string &optionId = expected->second.second[i];
            COMPARE_JSON(options[i].at("option_id"), Json(optionId));
            QVERIFY(options[i].at("label").is_string());
            QVERIFY(options[i].at("consequence").is_string());
            // For chapter 6 and its first option this is "decision.flow-plan.spillway".
            COMPARE_JSON(options[i].at("outcome_scene_id"),
                         Json("decision." + decisionId + "." + optionId));
        }
        COMPARE_JSON(catalogue.decision(decisionId)->flag, flags.at(decisionId));
        // The decision reached through its chapter and the one looked up by id must be the same.
        QCOMPARE(catalogue.chapter(n)->decision, catalogue.decision(decisionId));
    }
}

void TestCatalogue::everyDeckHoldsTwentyCardsOfItsSchoolsWithOneChampion()
{
    for (const keld::content::Deck &deck : keld::content::catalogue().decks) {
        QCOMPARE(deck.cards.size(), std::size_t(20));
        std::set<std::string> ids;
        // operator[] adds a zero entry for a type it has not met, so a deck lacking a type fails
        // the counts below with 0.
        std::map<CardType, int> types;
        int champions = 0;
        for (const keld::content::Card &card : deck.cards) {
            ids.insert(card.id);
            ++types[card.type];
            // Only the first schoolCount entries of card.schools are checked here.
            for (int i = 0; i < card.schoolCount; ++i)
                QVERIFY(card.schools[i] == deck.schools[0] || card.schools[i] == deck.schools[1]);
            // The champion card: a two-school creature whose schools, in order, are the deck id.
            if (card.type == CardType::Creature && card.schoolCount == 2
                && card.schools == deck.schools)
                ++champions;
            COMPARE_JSON(card.info.at("id"), Json(card.id));
            COMPARE_JSON(card.info.at("power"), Json(card.power));
        }
        // Fewer ids than cards would mean an id used twice within the deck.
        QCOMPARE(ids.size(), deck.cards.size());
        QCOMPARE(champions, 1);
        // The four counts add up to the whole deck, 8 + 6 + 4 + 2 = 20, which leaves no room for a
        // card of another type.
        QCOMPARE(types[CardType::Creature], 8);
        QCOMPARE(types[CardType::Spell], 6);
        QCOMPARE(types[CardType::Heal], 4);
        QCOMPARE(types[CardType::Cancel], 2);
    }
    // Card numbers start at 01, so index 7 holds the card with suffix 08. Comparing the dumped
    // text also fixes the order of its keys.
    const keld::content::Card &champion = keld::content::catalogue().deck("fire-earth")->cards[7];
    QCOMPARE(champion.info.dump(),
             std::string(R"({"id":"fire-earth-08","type":"creature","schools":["fire","earth"],)"
                         R"("power":6,"effect":"shield"})"));
}

void TestCatalogue::brokenSourceIsRefused_data()
{
    // "from" has to match the source byte for byte, spaces included, so reformatting the content
    // source means updating these rows.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    // Leaves a key without a value. The other rows stay well-formed JSON and break a rule of the
    // content instead.
    QTest::newRow("not-json") << R"("pair_mode": "basic")"
                              << R"("pair_mode": )";
    QTest::newRow("unknown-school-in-deck-id") << R"({"id": "fire-earth")"
                                               << R"({"id": "fire-stone")";
    QTest::newRow("deck-of-one-school") << R"({"id": "fire-earth")"
                                        << R"({"id": "fire-fire")";
    // The first deck keeps its id, so "fire-earth" is then listed twice.
    QTest::newRow("deck-listed-twice") << R"({"id": "water-dark")"
                                       << R"({"id": "fire-earth")";
    // The chapters then run 1, 3, 3.
    QTest::newRow("chapters-out-of-order") << R"({"chapter": 2,)"
                                           << R"({"chapter": 3,)";
    // A real deck id with its schools swapped is still unknown: order is part of the id.
    QTest::newRow("chapter-with-unknown-deck") << R"("opponent_deck_id": "water-air"})"
                                               << R"("opponent_deck_id": "air-water"})";
    QTest::newRow("decision-on-the-last-chapter") << R"("chapter": 23, "flag")"
                                                  << R"("chapter": 24, "flag")";
    // Chapter 6 already has the "flow-plan" decision.
    QTest::newRow("two-decisions-in-one-chapter") << R"("chapter": 10, "flag")"
                                                  << R"("chapter": 6, "flag")";
    QTest::newRow("unknown-effect") << R"("effect": "signature"})"
                                    << R"("effect": "explode"})";
    QTest::newRow("cancel-with-power") << R"("type": "cancel", "school": "first", "power": 0)"
                                       << R"("type": "cancel", "school": "first", "power": 2)";
    // A number in quotes must be refused, not converted.
    QTest::newRow("power-as-text") << R"("power": 2, "effect")"
                                   << R"("power": "2", "effect")";
    QTest::newRow("school-beaten-twice") << R"("fire": "air")"
                                         << R"("fire": "fire")";
}

void TestCatalogue::brokenSourceIsRefused()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    std::string source(keld::content::catalogueSource());
    // find() gives the first occurrence and only that one is replaced, so a text that occurs on
    // several cards damages a single card.
    const auto at = source.find(from.toStdString());
    QVERIFY2(at != std::string::npos, "the row's text must occur in the source");
    source.replace(at, from.toStdString().size(), to.toStdString());
    // Another exception type fails the row just as no exception does.
    QVERIFY_THROWS_EXCEPTION(ContentError, keld::content::parseCatalogue(source));
}

// The guiless main needs no display. The moc output is included after it because the Q_OBJECT
// class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
