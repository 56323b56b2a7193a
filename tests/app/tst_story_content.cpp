// Lint of the shipped campaign text: assets/narrative.json, assets/narrative.ru.json and the
// campaign the service's catalogue serves must agree with each other and with the story artwork
// table (which scene line shows which picture), so that no scene, line, picture, speaker or ending
// goes missing in the game. A second test proves each check fires by breaking a copy of the data.

#include "app/core/assets.h"
#include "app/kit/pictures.h"
#include "app/screens/story_art.h"
#include "content/catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

// The number of campaign entries, and the chapter that may carry no decision. The message about a
// wrong chapter count spells out 24 itself, so change both together.
constexpr int kChapters = 24;

// One row of the story artwork table: the picture a scene shows from its trigger line on, only
// while the profile flag holds the value when a flag is named.
struct ArtRow
{
    // The path below the images folder, such as story/chapter-03.webp, or the full asset path when
    // the picture lies elsewhere.
    std::string image;
    std::string scene;
    std::string line;
    // Empty when the picture depends on no flag; value is then empty too.
    std::string flag;
    std::string value;
};

// Puts one zero before numbers below 10, so 7 gives 07 and 12 stays 12. Line ids end in this form.
std::string twoDigits(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// The game's artwork table, its pictures relative to the images folder.
std::vector<ArtRow> artworkTable()
{
    // An empty name gives the bare folder prefix, which is cut from the front of each asset below.
    const QString images = ui::pictures::inAssets(QString());
    std::vector<ArtRow> rows;
    for (const auto &[name, rule] : story_art::artworkTable()) {
        ArtRow row{rule.asset.startsWith(images) ? rule.asset.mid(images.size()).toStdString()
                                                 : rule.asset.toStdString(),
                   rule.scene.toStdString(),
                   rule.line.toStdString(),
                   {},
                   {}};
        // A rule without flags leaves both fields empty, which the lint takes to mean that the
        // picture always shows.
        if (!rule.flags.empty()) {
            row.flag = rule.flags.front().first.toStdString();
            row.value = rule.flags.front().second.toStdString();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Everything the lint reads, as the game reads it.
struct Content
{
    // The JSON type keeps keys in file order, so the problems come out in the order in which the
    // text is written.
    Json narrative;
    Json russian;
    Json catalog;                             // the service's GET "catalog" data
    std::map<std::string, std::string> flags; // decision id -> the profile flag it sets
    // A function and not a direct look at the disk, so a test can deny one character's portrait
    // without removing a picture.
    std::function<bool(const std::string &)> portraitExists;
};

// A missing key, a value of another type and a parent that is no object all give an empty object.
// The lint can then go on and report what is absent instead of stopping at an exception. arrayAt
// and textAt follow the same rule.
Json objectAt(const Json &parent, const char *key)
{
    if (!parent.is_object() || !parent.contains(key) || !parent.at(key).is_object())
        return Json::object();
    return parent.at(key);
}

Json arrayAt(const Json &parent, const char *key)
{
    if (!parent.is_object() || !parent.contains(key) || !parent.at(key).is_array())
        return Json::array();
    return parent.at(key);
}

// Absent and empty text look alike to the caller, so a line without a speaker_id is treated like
// one whose speaker is "".
std::string textAt(const Json &parent, const char *key)
{
    if (!parent.is_object() || !parent.contains(key) || !parent.at(key).is_string())
        return {};
    return parent.at(key).get<std::string>();
}

// Callers pass value(key, Json()), so a missing key arrives here as null and counts as no text.
bool nonEmptyText(const Json &value)
{
    return value.is_string() && !value.get<std::string>().empty();
}

// Every fault found, one sentence each; empty when the content is consistent.
std::vector<std::string> lint(const Content &content)
{
    // The sections depend on their order: sceneLines, options and expectedVariants are filled by
    // earlier ones and read by later ones, and needScene collects the scenes that the check for
    // unused ones needs.
    std::vector<std::string> problems;
    const auto problem = [&problems](std::string text) { problems.push_back(std::move(text)); };

    const Json scenes = objectAt(content.narrative, "scenes");
    const Json lines = objectAt(content.narrative, "lines");
    const Json characters = objectAt(content.narrative, "characters");

    // Scenes and their lines: ids in reading order, each line in one scene, English text.
    std::map<std::string, std::vector<std::string>> sceneLines;
    std::set<std::string> placedLines;
    for (const auto &[sceneId, scene] : scenes.items()) {
        const Json ids = arrayAt(scene, "line_ids");
        // A scene without lines never enters sceneLines, so whatever names it is reported as well.
        if (ids.empty())
            problem("scene " + sceneId + " has no lines");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Numbers start at 1, so the first line of witness-7.intro must be
            // vo.witness-7.intro.01.
            const std::string expected = "vo." + sceneId + "." + twoDigits(int(i) + 1);
            // An entry that is no string becomes an empty id, which cannot match the expected one
            // and is reported there.
            const std::string id = ids[i].is_string() ? ids[i].get<std::string>() : "";
            if (id != expected)
                problem("scene " + sceneId + " line " + std::to_string(i + 1) + " is \"" + id
                        + "\", expected \"" + expected + "\" (line ids out of order)");
            if (!lines.contains(id))
                problem("scene " + sceneId + " names the missing line " + id);
            // The insert fails for an id seen before, which catches a repeat within one scene as
            // well as a line shared by two.
            if (!placedLines.insert(id).second)
                problem("line " + id + " is in two places");
            // A faulty id is kept too, so the scene still counts as present and is not reported
            // again as lacking.
            sceneLines[sceneId].push_back(id);
        }
    }
    for (const auto &[lineId, line] : lines.items()) {
        // The opposite direction: text that is written but that no scene would ever play.
        if (!placedLines.count(lineId))
            problem("line " + lineId + " belongs to no scene");
        if (!nonEmptyText(line.value("text_en", Json())))
            problem("line " + lineId + " has no English text");
        // A line may have no speaker; only a named one has to be a character.
        const std::string speaker = textAt(line, "speaker_id");
        if (!speaker.empty() && !characters.contains(speaker))
            problem("line " + lineId + " is spoken by " + speaker + ", who is no character");
    }

    // Characters: the deck champions under the same ids and names, each with its portraits.
    std::set<std::string> champions;
    // This loop goes from the catalogue to the narrative and the next one goes back, so together
    // they require the same set of ids on both sides.
    for (const Json &entry : arrayAt(content.catalog, "deck_characters")) {
        const std::string id = textAt(entry, "character_id");
        champions.insert(id);
        // The name is compared only after the character is known to exist, because at() throws for
        // an unknown id.
        if (!characters.contains(id))
            problem("champion " + id + " is no narrative character");
        else if (textAt(characters.at(id), "name") != textAt(entry, "name"))
            problem("champion " + id + " is named differently in the narrative");
    }
    for (const auto &[id, character] : characters.items()) {
        if (!nonEmptyText(character.value("name", Json())))
            problem("character " + id + " has no name");
        if (!champions.count(id))
            problem("character " + id + " is no deck champion");
        if (!content.portraitExists(id))
            problem("character " + id + " has no portrait");
    }

    // Every scene the game can open, and where it is named.
    std::set<std::string> referenced;
    // Marks the scene as named even when it is missing, and reports a missing one together with
    // the place that names it. Each part of the game that opens a scene has to go through here, or
    // its scenes will be reported as never shown.
    const auto needScene = [&](const std::string &id, const std::string &where) {
        referenced.insert(id);
        if (!sceneLines.count(id))
            problem(where + " names the scene " + id + ", which the narrative lacks");
    };
    // An absent field reads as an empty id and is reported like any other scene the narrative
    // lacks.
    needScene(textAt(content.narrative, "prologue_scene_id"), "prologue_scene_id");
    needScene(textAt(content.narrative, "ending_scene_id"), "ending_scene_id");

    const Json campaign = arrayAt(content.catalog, "campaign");
    // A wrong count does not end the check; the entries that are there are still looked at one by
    // one.
    if (int(campaign.size()) != kChapters)
        problem("the campaign has " + std::to_string(campaign.size()) + " chapters, not 24");
    std::map<std::string, std::set<std::string>> options; // decision id -> option ids
    for (std::size_t i = 0; i < campaign.size(); ++i) {
        const Json &entry = campaign[i];
        // An entry without a number counts as chapter 0, which matches no position and is
        // therefore reported below.
        const int number = entry.value("chapter", 0);
        const std::string where = "chapter " + std::to_string(number);
        // The position in the array has to agree with the number: entry 0 is chapter 1.
        if (number != int(i) + 1)
            problem("campaign entry " + std::to_string(i + 1) + " is chapter "
                    + std::to_string(number));
        const std::string stage = "witness-" + std::to_string(number);
        // The catalogue gives each scene twice, and both must agree: for chapter 7, intro_scene_id
        // and the intro in scene_refs are both witness-7.intro.
        for (const char *part : {"intro", "victory", "defeat"}) {
            const std::string id = stage + "." + part;
            const std::string field = std::string(part) + "_scene_id";
            if (textAt(entry, field.c_str()) != id
                || textAt(objectAt(entry, "scene_refs"), part) != id)
                problem(where + " does not name " + id + " as its " + part);
            // The expected id is registered, not the one the entry gives, so a wrong field does
            // not also make the proper scene look unused.
            needScene(id, where);
        }
        // A chapter without the key and a chapter holding null are treated alike: neither has a
        // decision.
        const Json decision = entry.value("decision", Json());
        if (decision.is_null())
            continue;
        const std::string decisionId = textAt(decision, "decision_id");
        // The decision repeats its chapter number, so moving it to another chapter means changing
        // both.
        if (decision.value("chapter", 0) != number)
            problem("decision " + decisionId + " sits in chapter " + std::to_string(number)
                    + " but names another");
        if (number == kChapters)
            problem("decision " + decisionId
                    + " is on the last chapter: its flag would not exist when the ending plays");
        if (!content.flags.count(decisionId))
            problem("decision " + decisionId + " sets no flag");
        for (const Json &option : arrayAt(decision, "options")) {
            const std::string optionId = textAt(option, "option_id");
            // The decision enters the map with its first option; from here on the map serves as
            // the list of known decisions and their options.
            options[decisionId].insert(optionId);
            // The id is put together from both parts, as in decision.flow-plan.spillway.
            const std::string outcome = "decision." + decisionId + "." + optionId;
            if (textAt(option, "outcome_scene_id") != outcome)
                problem("option " + optionId + " of " + decisionId + " does not play " + outcome);
            needScene(outcome, "decision " + decisionId);
            if (!nonEmptyText(option.value("label", Json()))
                || !nonEmptyText(option.value("consequence", Json())))
                problem("option " + optionId + " of " + decisionId
                        + " lacks a label or consequence");
        }
    }

    // Ending variants: one per option, under the flag its decision sets.
    std::set<std::pair<std::string, std::string>> expectedVariants;
    // Turns each decision and option into the flag and value the ending looks at: flow-plan with
    // spillway becomes flow_plan = spillway. A decision without a flag was reported above and is
    // skipped, since at() would throw for it.
    for (const auto &[decisionId, ids] : options)
        for (const std::string &optionId : ids)
            if (content.flags.count(decisionId))
                expectedVariants.insert({content.flags.at(decisionId), optionId});
    std::set<std::pair<std::string, std::string>> variants;
    for (const Json &variant : arrayAt(content.narrative, "ending_variants")) {
        // Flag and value together identify a variant. The pair must be one that a decision can set
        // and must be used once; the loop afterwards looks for pairs that no variant covers.
        const std::pair key{textAt(variant, "flag"), textAt(variant, "value")};
        const std::string sceneId = textAt(variant, "scene_id");
        if (!expectedVariants.count(key))
            problem("ending variant " + sceneId + " waits for " + key.first + " = " + key.second
                    + ", which no decision sets");
        if (!variants.insert(key).second)
            problem("two ending variants wait for " + key.first + " = " + key.second);
        needScene(sceneId, "ending_variants");
    }
    for (const auto &[flag, value] : expectedVariants)
        if (!variants.count({flag, value}))
            problem("no ending variant for " + flag + " = " + value);

    // The artwork table: its scenes and trigger lines exist, and its flags are decision flags.
    std::set<std::string> decisionFlags;
    for (const auto &[id, flag] : content.flags)
        decisionFlags.insert(flag);
    // The table comes from the game's code and not from the content passed in, so altered content
    // is still compared with the real pictures.
    for (const ArtRow &row : artworkTable()) {
        needScene(row.scene, "the picture " + row.image);
        // When the scene is missing, needScene has reported it already, so its trigger line is not
        // looked for.
        const auto found = sceneLines.find(row.scene);
        if (found != sceneLines.end()
            && std::find(found->second.begin(), found->second.end(), row.line)
                   == found->second.end())
            problem("the picture " + row.image + " waits for the missing line " + row.line);
        // The pair is compared and not the flag alone, so a value that no option gives is caught
        // under a real flag too.
        if (!row.flag.empty() && !expectedVariants.count({row.flag, row.value}))
            problem("the picture " + row.image + " waits for " + row.flag + " = " + row.value
                    + ", which no decision sets");
    }

    // Has to come after the last needScene call, because a scene counts as unused until something
    // has named it.
    for (const auto &[sceneId, ids] : sceneLines)
        if (!referenced.count(sceneId))
            problem("scene " + sceneId + " is never shown: nothing names it");

    // Russian: a translation for everything shown, and nothing for an unknown id.
    const Json russianLines = objectAt(content.russian, "lines");
    // For each kind of text one loop looks for translations of unknown ids and another for ids
    // without a translation, so renaming an id in one file alone is reported from both sides.
    for (const auto &[id, text] : russianLines.items())
        if (!lines.contains(id))
            problem("Russian line " + id + " translates no line");
    for (const auto &[id, line] : lines.items())
        if (!nonEmptyText(russianLines.value(id, Json())))
            problem("line " + id + " has no Russian text");
    const Json russianNames = objectAt(content.russian, "characters");
    for (const auto &[id, name] : russianNames.items())
        if (!characters.contains(id))
            problem("Russian name for " + id + ", who is no character");
    for (const auto &[id, character] : characters.items())
        if (!nonEmptyText(russianNames.value(id, Json())))
            problem("character " + id + " has no Russian name");
    const Json russianTitles = objectAt(content.russian, "chapters");
    // Titles are filed under the stage name, such as witness-7, so each chapter number is turned
    // into that form before it is compared.
    for (const auto &[stage, title] : russianTitles.items()) {
        bool known = false;
        for (const Json &entry : campaign)
            known = known || "witness-" + std::to_string(entry.value("chapter", 0)) == stage;
        if (!known)
            problem("Russian title for " + stage + ", which is no chapter");
    }
    for (const Json &entry : campaign) {
        const std::string stage = "witness-" + std::to_string(entry.value("chapter", 0));
        if (!nonEmptyText(russianTitles.value(stage, Json())))
            problem(stage + " has no Russian title");
    }
    const Json russianDecisions = objectAt(content.russian, "decisions");
    for (const auto &[decisionId, decision] : russianDecisions.items()) {
        // Leaving here protects the lookup below, where at() would throw for a decision that is
        // not in the map.
        if (!options.count(decisionId)) {
            problem("Russian text for the decision " + decisionId + ", which is no decision");
            continue;
        }
        const Json translated = objectAt(decision, "options");
        for (const auto &[optionId, option] : translated.items())
            if (!options.at(decisionId).count(optionId))
                problem("Russian text for the option " + optionId + " of " + decisionId
                        + ", which is no option");
    }
    for (const auto &[decisionId, ids] : options)
        for (const std::string &optionId : ids) {
            // Each lookup falls back to an empty object, so a missing decision, a missing options
            // object and a missing option all end in the same problem.
            const Json option =
                objectAt(objectAt(objectAt(russianDecisions, decisionId.c_str()), "options"),
                         optionId.c_str());
            if (!nonEmptyText(option.value("label", Json()))
                || !nonEmptyText(option.value("consequence", Json())))
                problem("option " + optionId + " of " + decisionId
                        + " lacks a Russian label or consequence");
        }
    return problems;
}

// The folder the build paints pictures into: assets/images beside the test's bin folder.
QString builtImages()
{
    // Starts from the test program's own folder and not the working folder, so the test can be run
    // from anywhere.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../assets/images");
}

Json readJson(const QString &relativePath)
{
    // Malformed JSON throws here, so a caller never goes on with half-read text.
    return Json::parse(assets::read(assets::root(), relativePath).toStdString());
}

Content shippedContent()
{
    Content content;
    content.narrative = readJson(QStringLiteral("narrative.json"));
    content.russian = readJson(QStringLiteral("narrative.ru.json"));
    // The campaign JSON and the list of decisions come from the same catalogue, but the flag names
    // are taken from the list.
    const keld::content::Catalogue &catalogue = keld::content::catalogue();
    content.catalog = catalogue.catalogJson;
    for (const keld::content::Decision &decision : catalogue.decisions)
        content.flags[decision.decisionId] = decision.flag;
    // A character needs both pictures, the usual portrait and the defeated one; either missing
    // makes the answer false.
    content.portraitExists = [](const std::string &id) {
        const QDir images(builtImages());
        const QString name = QString::fromStdString(id);
        return QFileInfo::exists(images.filePath(ui::pictures::championPortrait(name)))
               && QFileInfo::exists(images.filePath(ui::pictures::defeatedPortrait(name)));
    };
    return content;
}

QString joined(const std::vector<std::string> &problems)
{
    QStringList list;
    for (const std::string &problem : problems)
        list << QString::fromStdString(problem);
    return list.join(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(std::function<void(Content &)>)

class TestStoryContent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedStoryIsConsistent()
    {
        // All problems are printed together, one to a line, so a single run shows everything that
        // has to be mended.
        const std::vector<std::string> problems = lint(shippedContent());
        QVERIFY2(problems.empty(), qPrintable(joined(problems)));
    }

    void shippedStoryHasItsShape()
    {
        // Fixed counts catch what the lint cannot: a decision removed together with its outcomes,
        // variants and translations leaves the content consistent but smaller.
        const Content content = shippedContent();
        const Json &scenes = content.narrative.at("scenes");
        // 72 chapter scenes, the prologue, the ending, ten outcomes and ten ending variants.
        QCOMPARE(int(scenes.size()), 94);
        QCOMPARE(int(content.narrative.at("ending_variants").size()), 10);
        QCOMPARE(int(content.narrative.at("characters").size()), 18);
        for (int n = 1; n <= kChapters; ++n)
            QVERIFY2(
                scenes.at("witness-" + std::to_string(n) + ".intro").at("line_ids").size() >= 4,
                qPrintable(QStringLiteral("chapter %1's intro is shorter than 4 lines").arg(n)));
        int decisions = 0;
        // Here at() insists on the key, so a chapter without a decision has to say so with an
        // explicit null.
        for (const Json &entry : content.catalog.at("campaign"))
            decisions += entry.at("decision").is_null() ? 0 : 1;
        QCOMPARE(decisions, 5);
    }

    void storyPicturesArePainted()
    {
        const QDir images(builtImages());
        QStringList missing;
        std::vector<ArtRow> rows = artworkTable();
        // The arena picture is looked for along with the rows; only its path is used, so the other
        // fields stay empty.
        rows.push_back({ui::pictures::arenaReference.toStdString(), {}, {}, {}, {}});
        for (const ArtRow &row : rows)
            if (!QFileInfo::exists(images.filePath(QString::fromStdString(row.image))))
                missing << QString::fromStdString(row.image);
        QVERIFY2(
            missing.isEmpty(),
            qPrintable(
                QStringLiteral("not painted in %1: %2").arg(images.path(), missing.join(u", "))));
    }

    // Each check fires: a copy of the shipped content broken one way yields a problem that names
    // the fault.
    void lintFindsEachFault_data()
    {
        QTest::addColumn<std::function<void(Content &)>>("breakIt");
        // Part of one message and not the full report, because breaking one thing often causes
        // further problems.
        QTest::addColumn<QString>("expected");
        using Break = std::function<void(Content &)>;
        const auto row = [](const char *name, Break breakIt, const char *expected) {
            // The expected text is read as Latin-1, so it has to stay within those characters,
            // unlike the Russian text inside the rows.
            QTest::newRow(name) << breakIt << QString::fromLatin1(expected);
        };
        row(
            "a chapter scene missing",
            [](Content &c) {
                // The scene's two lines go in both languages as well, so they are not reported as
                // lines without a scene or as translations of nothing.
                c.narrative["scenes"].erase("witness-7.defeat");
                c.narrative["lines"].erase("vo.witness-7.defeat.01");
                c.narrative["lines"].erase("vo.witness-7.defeat.02");
                c.russian["lines"].erase("vo.witness-7.defeat.01");
                c.russian["lines"].erase("vo.witness-7.defeat.02");
            },
            "names the scene witness-7.defeat, which the narrative lacks");
        row(
            "an outcome scene missing",
            [](Content &c) {
                // The scene itself stays and only its list is emptied. Its former lines then
                // belong to no scene, which adds problems beside the one expected.
                c.narrative["scenes"]["decision.flow-plan.spillway"]["line_ids"] = Json::array();
            },
            "scene decision.flow-plan.spillway has no lines");
        row(
            "a scene nothing names",
            [](Content &c) {
                // The new line has text in both languages and no speaker, which leaves the scene
                // complete except that nothing opens it.
                c.narrative["scenes"]["witness-25.intro"]["line_ids"] = {"vo.witness-25.intro.01"};
                c.narrative["lines"]["vo.witness-25.intro.01"] = {{"speaker_id", ""},
                                                                  {"text_en", "x"}};
                c.russian["lines"]["vo.witness-25.intro.01"] = "x";
            },
            "scene witness-25.intro is never shown");
        row(
            "an option the narrative lacks",
            [](Content &c) {
                // Index 9 is chapter 10, which holds this decision. The option has its label and
                // consequence, so what it lacks in the narrative is its outcome scene.
                c.catalog["campaign"][9]["decision"]["options"].push_back(
                    {{"option_id", "exile"},
                     {"label", "Exile"},
                     {"consequence", "Gone."},
                     {"outcome_scene_id", "decision.taren-disposition.exile"}});
            },
            "decision taren-disposition names the scene decision.taren-disposition.exile");
        row(
            "a trigger line missing",
            [](Content &c) {
                Json &ids = c.narrative["scenes"]["witness-19.intro"]["line_ids"];
                ids.erase(ids.size() - 1);
                c.narrative["lines"].erase("vo.witness-19.intro.07");
                c.russian["lines"].erase("vo.witness-19.intro.07");
            },
            "story/scene-19-priority.webp waits for the missing line vo.witness-19.intro.07");
        row(
            "a short intro",
            [](Content &c) {
                Json &ids = c.narrative["scenes"]["witness-3.intro"]["line_ids"];
                while (ids.size() > 3) {
                    const std::string last = ids.back().get<std::string>();
                    ids.erase(ids.size() - 1);
                    c.narrative["lines"].erase(last);
                    c.russian["lines"].erase(last);
                }
            },
            "story/chapter-03.webp waits for the missing line vo.witness-3.intro.04");
        row(
            "lines out of order",
            [](Content &c) {
                // After the swap the first place holds the id ending in 02, and the message names
                // the id found there.
                Json &ids = c.narrative["scenes"]["witness-2.victory"]["line_ids"];
                std::swap(ids[0], ids[1]);
            },
            "scene witness-2.victory line 1 is \"vo.witness-2.victory.02\"");
        row(
            "a speaker who is no character",
            [](Content &c) {
                c.narrative["lines"]["vo.prologue.01"]["speaker_id"] = "the-old-witness";
            },
            "line vo.prologue.01 is spoken by the-old-witness, who is no character");
        row(
            "a character without a portrait",
            [](Content &c) {
                c.portraitExists = [](const std::string &id) { return id != "maro"; };
            },
            "character maro has no portrait");
        row(
            "a champion who is no character",
            [](Content &c) {
                // The catalogue still lists this champion and lines are still spoken under the
                // name, so the fault shows in several places; the row looks for the one about a
                // speaker.
                c.narrative["characters"].erase("grendt");
                c.russian["characters"].erase("grendt");
            },
            "line vo.witness-8.intro.02 is spoken by grendt, who is no character");
        row(
            "a Russian line for an unknown id",
            [](Content &c) { c.russian["lines"]["vo.witness-4.intro.99"] = "лишняя"; },
            "Russian line vo.witness-4.intro.99 translates no line");
        row(
            "a Russian option for an unknown id",
            [](Content &c) {
                c.russian["decisions"]["flow-plan"]["options"]["dynamite"] = {
                    {"label", "Взорвать"}, {"consequence", "Бум."}};
            },
            "Russian text for the option dynamite of flow-plan, which is no option");
        row(
            "a Russian title for an unknown chapter",
            [](Content &c) { c.russian["chapters"]["witness-25"] = "Лишняя глава"; },
            "Russian title for witness-25, which is no chapter");
        row(
            "a line without Russian", [](Content &c) { c.russian["lines"].erase("vo.ending.02"); },
            "line vo.ending.02 has no Russian text");
        row(
            "a decision on the last chapter",
            [](Content &c) {
                // Index 22 is chapter 23 and index 23 is chapter 24. The decision's own chapter
                // number is changed with it, so the break is its place on the last chapter and not
                // a number that disagrees.
                Json moved = c.catalog["campaign"][22]["decision"];
                moved["chapter"] = 24;
                c.catalog["campaign"][22]["decision"] = nullptr;
                c.catalog["campaign"][23]["decision"] = moved;
            },
            "decision opening-schedule is on the last chapter");
        // The variant at index 4 has the value public_now. Changing its flag also leaves the real
        // pair without a variant, so a second problem appears beside the expected one.
        row(
            "a variant whose flag no decision sets",
            [](Content &c) { c.narrative["ending_variants"][4]["flag"] = "admission"; },
            "waits for admission = public_now, which no decision sets");
        // Index 9 is the last of the ten variants, so the others keep their places.
        row(
            "a decision without a variant",
            [](Content &c) { c.narrative["ending_variants"].erase(9); },
            "no ending variant for opening_schedule = later_joint");
        // The decision now sets water_plan, while the artwork table in the code still waits for
        // flow_plan.
        row(
            "a picture flag no decision sets",
            [](Content &c) { c.flags["flow-plan"] = "water_plan"; },
            "story/scene-06-spillway.webp waits for flow_plan = spillway, which no decision sets");
    }
    void lintFindsEachFault()
    {
        QFETCH(std::function<void(Content &)>, breakIt);
        QFETCH(QString, expected);
        Content content = shippedContent();
        // The unaltered content has to pass first, or the expected text might come from a fault
        // that was there before the break.
        QVERIFY(lint(content).empty());
        breakIt(content);
        const QString found = joined(lint(content));
        QVERIFY2(found.contains(expected),
                 qPrintable(QStringLiteral("expected \"%1\" among:\n%2").arg(expected, found)));
    }
};

QTEST_GUILESS_MAIN(TestStoryContent)
#include "tst_story_content.moc"
