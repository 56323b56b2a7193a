// Card art, names and faces, champion art, and the portrait's one reload after a failed load.
#include "app/core/assets.h"
#include "app/kit/ui.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using ui::Json;

// The first field is a card's schools joined in card order, followed by the champion's id and
// name. The last entry repeats fire-earth, so its name would appear if a lookup took a later match
// over the first.
const QList<ui::DeckCharacter> decks = {
    {QStringLiteral("fire-earth"), QStringLiteral("an-kul"), QStringLiteral("An-Kul")},
    {QStringLiteral("water-dark"), QStringLiteral("enmalar"), QStringLiteral("Enmalar")},
    {QStringLiteral("fire-mind"), QStringLiteral("orrin-vey"), QStringLiteral("Orrin Vey")},
    {QStringLiteral("fire-earth"), QStringLiteral("second-match"), QStringLiteral("Never shown")},
};

// Every text is its key in brackets, so a test sees which key a name came from.
QString keyText(const QString &key, const i18n::Params &params)
{
    // Parameters follow the key as name=value, so a bonus line reads "[base_power] base=4
    // bonus=+2" and shows its numbers too.
    QString text = QLatin1Char('[') + key + QLatin1Char(']');
    for (const auto &[name, value] : params)
        text += QLatin1Char(' ') + name + QLatin1Char('=') + value.toString();
    return text;
}

Json cardOf(const char *text)
{
    return Json::parse(text);
}

} // namespace

// The functions ending in _data fill a table, and Qt Test runs the function of the same name once
// for each row. Those tests check plain functions from card to path, name or class; the later ones
// build widgets and read them through their state, pixels or accessibility interface.
class TestUiCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows pin down how the picture number is chosen: 1 for a heal, 2 for a cancel, 3 or 5 for
    // a creature, 4 or 5 for a spell. Between the last two, the school and the power decide.
    void cardArtFollowsSchoolTypeAndPower_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("art");
        // An empty art stays an empty path, meaning no picture; anything else is put under the
        // asset directory, as cardArt() returns it.
        const auto row = [](const char *tag, const char *card, const QString &art) {
            QTest::newRow(tag) << QString::fromUtf8(card)
                               << (art.isEmpty() ? QString() : ui::pictures::inAssets(art));
        };
        const auto art = [](const char *school, int index) {
            return ui::pictures::cardArt(QLatin1String(school), index);
        };
        const auto champion = [](const char *id) {
            return ui::pictures::championPortrait(QLatin1String(id));
        };
        row("heal of any school", R"({"type":"heal","schools":["dark"],"power":4})",
            art("dark", 1));
        row("cancel", R"({"type":"cancel","schools":["air"]})", art("air", 2));
        // For fire creatures the change lies between 3 and 4: power 3 gives picture 3, power 4
        // gives picture 5.
        row("fire creature 3", R"({"type":"creature","schools":["fire"],"power":3})",
            art("fire", 3));
        row("fire creature 4", R"({"type":"creature","schools":["fire"],"power":4})",
            art("fire", 5));
        row("mind creature without power", R"({"type":"creature","schools":["mind"]})",
            art("mind", 3));
        // Earth runs the other way round from fire: the weak creature, power 2, has picture 5 and
        // the stronger one picture 3.
        row("earth creature 2", R"({"type":"creature","schools":["earth"],"power":2})",
            art("earth", 5));
        row("earth creature 3", R"({"type":"creature","schools":["earth"],"power":3})",
            art("earth", 3));
        row("light creature 2", R"({"type":"creature","schools":["light"],"power":2})",
            art("light", 5));
        // Even power 9 leaves a water creature on picture 3.
        row("water creature 9", R"({"type":"creature","schools":["water"],"power":9})",
            art("water", 3));
        // Water spells move up to picture 5 at power 4, while the air spells below have picture 5
        // at power 2 and picture 4 from 3 on.
        row("water spell 3", R"({"type":"spell","schools":["water"],"power":3})", art("water", 4));
        row("water spell 4", R"({"type":"spell","schools":["water"],"power":4})", art("water", 5));
        row("air spell 2", R"({"type":"spell","schools":["air"],"power":2})", art("air", 5));
        row("air spell 3", R"({"type":"spell","schools":["air"],"power":3})", art("air", 4));
        row("unknown type counts as a spell", R"({"type":"relic","schools":["water"],"power":5})",
            art("water", 5));
        // 3.5 is not cut down to 3, which would give picture 3 as two rows above for earth. It
        // counts as 0 and so falls on the weak side, picture 5.
        row("float power counts as 0", R"({"type":"creature","schools":["earth"],"power":3.5})",
            art("earth", 5));
        // The two schools join to "fire-earth", which matches the first deck, so the portrait
        // replaces the school picture.
        row("champion creature", R"({"type":"creature","schools":["fire","earth"],"power":6})",
            champion("an-kul"));
        row("champion of another deck",
            R"({"type":"creature","schools":["fire","mind"],"power":6})", champion("orrin-vey"));
        // "earth-fire" matches no deck because the order counts. The card falls back to its first
        // school, and earth at power 6 gives picture 3.
        row("schools in the other order",
            R"({"type":"creature","schools":["earth","fire"],"power":6})", art("earth", 3));
        // The pair does match a deck, but only a creature can be its champion; the spell takes the
        // picture of its first school.
        row("two-school spell is no champion",
            R"({"type":"spell","schools":["fire","earth"],"power":4})", art("fire", 4));
        // Mind takes over the picture when it stands second; other pairs use the first school.
        row("mind as second school", R"({"type":"spell","schools":["earth","mind"],"power":4})",
            art("mind", 4));
        // A well-formed but unknown school still gets a path, without a check that such a picture
        // exists.
        row("unknown school builds its path", R"({"type":"heal","schools":["shadow"]})",
            art("shadow", 1));
        // Dots and slashes are not accepted in a school's name, so no path is built from it and
        // the result is empty.
        row("school outside the safe names", R"({"type":"heal","schools":["../../etc"]})", {});
        // A card without schools gives an empty path too, not an error.
        row("no schools", R"({"type":"heal"})", {});
    }

    void cardArtFollowsSchoolTypeAndPower()
    {
        QFETCH(QString, card);
        QFETCH(QString, art);
        QCOMPARE(ui::cardArt(Json::parse(card.toStdString()), decks), art);
    }

    void cardNameComesFromChampionPairOrSchool_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("name");
        // The expected name is either a champion's name or a key in brackets, which shows that the
        // name was looked up as a text.
        const auto row = [](const char *tag, const char *card, const char *name) {
            QTest::newRow(tag) << QString::fromUtf8(card) << QString::fromUtf8(name);
        };
        row("champion with a display name",
            R"({"type":"creature","schools":["fire","earth"],"power":6})", "An-Kul of the game");
        // The context returns an empty display name for this champion, so the name stored with the
        // deck is used.
        row("champion without a display name",
            R"({"type":"creature","schools":["water","dark"],"power":6})", "Enmalar");
        // The pair key keeps the order of the card, so earth-fire and fire-earth are two different
        // texts.
        row("schools in the other order",
            R"({"type":"creature","schools":["earth","fire"],"power":6})", "[pair.earth-fire]");
        // Names differ from art here: a mind in second place takes over the picture, but the name
        // still lists both schools as they stand. The pair belongs to a deck, yet a spell does not
        // take the champion's name.
        row("mind second keeps card order",
            R"({"type":"spell","schools":["fire","mind"],"power":4})", "[pair.fire-mind]");
        // The strong name starts at power 4: 4 gives the strong key and 3 the plain one. Among the
        // spells in these rows water and air have one, while fire does not even at 9.
        row("water spell 4 is strong", R"({"type":"spell","schools":["water"],"power":4})",
            "[water.spell.strong]");
        row("water spell 3 is not", R"({"type":"spell","schools":["water"],"power":3})",
            "[water.spell]");
        row("air spell 4 is strong", R"({"type":"spell","schools":["air"],"power":4})",
            "[air.spell.strong]");
        row("fire spell 9 never is", R"({"type":"spell","schools":["fire"],"power":9})",
            "[fire.spell]");
        row("heal 5 never is", R"({"type":"heal","schools":["water"],"power":5})", "[water.heal]");
        row("creature 4 of any school", R"({"type":"creature","schools":["fire"],"power":4})",
            "[fire.creature.strong]");
        // A missing power counts as not strong.
        row("creature without power", R"({"type":"creature","schools":["light"]})",
            "[light.creature]");
        row("cancel", R"({"type":"cancel","schools":["dark"]})", "[dark.cancel]");
    }

    void cardNameComesFromChampionPairOrSchool()
    {
        QFETCH(QString, card);
        QFETCH(QString, name);
        // Text lookup, champion display name and decks come in as functions, so the naming can be
        // tested without a game. The second one knows an-kul alone and answers an empty string for
        // other ids.
        const ui::CardContext context{keyText,
                                      [](const QString &id) {
                                          return id == QLatin1String("an-kul")
                                                     ? QStringLiteral("An-Kul of the game")
                                                     : QString();
                                      },
                                      ui::fixedDecks(decks)};
        QCOMPARE(ui::cardName(context, Json::parse(card.toStdString())), name);
    }

    void cardEffectDefaultsToNone()
    {
        QCOMPARE(ui::cardEffect(cardOf(R"({"effect":"drain"})")), QStringLiteral("drain"));
        // An empty text, a value of another type and a missing field all end as "none", so callers
        // need no special case for them.
        QCOMPARE(ui::cardEffect(cardOf(R"({"effect":""})")), QStringLiteral("none"));
        QCOMPARE(ui::cardEffect(cardOf(R"({"effect":7})")), QStringLiteral("none"));
        QCOMPARE(ui::cardEffect(cardOf(R"({})")), QStringLiteral("none"));
    }

    void championArtPicksPose_data()
    {
        using namespace ui::pictures;
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("defeated");
        QTest::addColumn<QString>("art");
        QTest::newRow("standing") << "selwe" << false
                                  << inAssets(championPortrait(QStringLiteral("selwe")));
        QTest::newRow("defeated") << "an-kul" << true
                                  << inAssets(defeatedPortrait(QStringLiteral("an-kul")));
        // An id with a slash or a capital letter, or an empty one, gives an empty path. "An-Kul"
        // is the shown name; the id is "an-kul".
        QTest::newRow("path separator refused") << "a/b" << false << "";
        QTest::newRow("upper case refused") << "An-Kul" << true << "";
        QTest::newRow("empty refused") << "" << false << "";
    }

    void championArtPicksPose()
    {
        QFETCH(QString, id);
        QFETCH(bool, defeated);
        QFETCH(QString, art);
        QCOMPARE(
            ui::championArt(id, defeated ? ui::ChampionPose::Defeated : ui::ChampionPose::Normal),
            art);
    }

    // Every name a card of the catalogue can ask for has a text in both tables, and every art
    // picture exists among the pictures the build paints.
    void tablesHaveEveryCardText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en";
        QTest::newRow("Russian") << "ru";
    }

    void tablesHaveEveryCardText()
    {
        QFETCH(QString, locale);
        const i18n::Strings strings = i18n::Strings::load(locale, assets::root());
        // These keys are listed by hand; those that depend on effect, school, type or power are
        // gathered by the loops below.
        QStringList keys = {QStringLiteral("back"),
                            QStringLiteral("close"),
                            QStringLiteral("cancel_type"),
                            QStringLiteral("creature"),
                            QStringLiteral("spell"),
                            QStringLiteral("heal"),
                            QStringLiteral("card_power"),
                            QStringLiteral("base_power"),
                            QStringLiteral("home_action_pending")};
        for (const char *effect : {"none", "drain", "shield", "pierce"})
            keys << QStringLiteral("effect.") + QLatin1String(effect);
        for (const QString &school : ui::knownSchools()) {
            keys << school;
            for (const char *type : {"creature", "spell", "heal", "cancel"}) {
                // 0 and 9 lie on either side of the strong limit of 4, so both the plain and the
                // strong key are collected where a school and type have both.
                for (const int power : {0, 9}) {
                    const Json card = {
                        {"type", type}, {"schools", {school.toStdString()}}, {"power", power}};
                    keys << ui::cardNameKey(card);
                }
            }
            // Both orders of a pair are needed, because a card's name keeps the order of its
            // schools: pair.fire-earth as well as pair.earth-fire.
            for (const QString &other : ui::knownSchools()) {
                if (other != school)
                    keys << QStringLiteral("pair.") + school + QLatin1Char('-') + other;
            }
        }
        // Where a type has no strong name, both powers give the same key, which would otherwise be
        // checked twice.
        keys.removeDuplicates();
        for (const QString &key : std::as_const(keys)) {
            // The English text is required in both rows; the Russian row also asks for a text of
            // its own under the same key.
            QVERIFY2(strings.hasEnglish(key), qPrintable(key));
            if (locale != QLatin1String("en"))
                QVERIFY2(strings.hasLocalized(key), qPrintable(key));
        }
    }

    void everyArtPictureIsPainted()
    {
        QStringList paths;
        for (const QString &school : ui::knownSchools()) {
            for (int index = 1; index <= ui::pictures::cardArtCount; ++index)
                paths << ui::pictures::inAssets(ui::pictures::cardArt(school, index));
            // Emblem and champion functions already return full asset paths, whereas cardArt() and
            // glyph() give paths that need inAssets().
            paths << ui::schoolEmblem(school);
        }
        for (const QString &glyph : ui::pictures::glyphs())
            paths << ui::pictures::inAssets(ui::pictures::glyph(glyph));
        // The test environment has to set this variable. Without it the path starts at /content,
        // and the open check below is there to stop the test.
        QFile file(qEnvironmentVariable("VORN_SOURCE_DIR")
                   + QStringLiteral("/content/catalogue.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json catalogue = Json::parse(file.readAll().toStdString());
        for (const Json &deck : catalogue.at("decks")) {
            const QString id = QString::fromStdString(deck.at("character_id").get<std::string>());
            // Both poses are asked for, so a champion with only a standing picture fails.
            paths << ui::championArt(id) << ui::championArt(id, ui::ChampionPose::Defeated);
        }
        // The paths are gathered first and loaded here, and the failure message names the first
        // one that gives no picture.
        for (const QString &path : std::as_const(paths))
            QVERIFY2(!ui::images().pixmap(path).isNull(), qPrintable(path));
    }

    // The rows sit on the edges of the classes. Large needs at least 245 by 360; compact starts at
    // a height of 214 or less, or when the text scale goes beyond 1.25; a narrow card loses its
    // parchment title.
    void cardClassesFollowTheBox_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("large");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("parchment");
        QTest::newRow("245x360 is large") << QSizeF(245, 360) << 1.0 << true << false << true;
        QTest::newRow("245x359 is not") << QSizeF(245, 359) << 1.0 << false << false << true;
        QTest::newRow("244x400 is not") << QSizeF(244, 400) << 1.0 << false << false << true;
        QTest::newRow("300x214 is compact") << QSizeF(300, 214) << 1.0 << false << true << true;
        QTest::newRow("300x215 is not") << QSizeF(300, 215) << 1.0 << false << false << true;
        // The classes do not exclude each other: a big box with enlarged text is large and compact
        // at once.
        QTest::newRow("text scale 1.3 is compact")
            << QSizeF(300, 400) << 1.3 << true << true << true;
        QTest::newRow("text scale 1.25 is not")
            << QSizeF(300, 400) << 1.25 << true << false << true;
        // At 300 high this card is not compact, so the plain title comes from the width alone.
        QTest::newRow("89 wide has a plain title")
            << QSizeF(89, 300) << 1.0 << false << false << false;
    }

    void cardClassesFollowTheBox()
    {
        QFETCH(QSizeF, box);
        QFETCH(double, scale);
        QFETCH(bool, large);
        QFETCH(bool, compact);
        QFETCH(bool, parchment);
        const ui::CardClasses classes = ui::cardClasses(box, scale);
        QCOMPARE(classes.large, large);
        QCOMPARE(classes.compact, compact);
        QCOMPARE(classes.parchmentTitle, parchment);
    }

    void faceShowsPowerBonusAndCancelMark()
    {
        // This context has no display-name function, which has to be accepted.
        const ui::CardContext context{keyText, nullptr, ui::fixedDecks(decks)};
        const Json creature = cardOf(R"({"type":"creature","schools":["earth","mind"],"power":4})");
        ui::CardOptions raised;
        // The options carry the power as it stands in play, while the card keeps its printed 4.
        // The face shows 6 and explains the difference as base 4 and bonus +2.
        raised.power = 6;
        ui::CardFace face = ui::cardFace(context, creature, raised);
        QCOMPARE(face.shownPower, QStringLiteral("6"));
        QCOMPARE(face.bonusLine, QStringLiteral("[base_power] base=4 bonus=+2"));
        // Badge and picture can show different schools: the badge keeps the first, earth, while
        // the picture goes to mind in second place.
        QCOMPARE(face.badgeSchool, QStringLiteral("earth"));
        QCOMPARE(face.art,
                 ui::pictures::inAssets(ui::pictures::cardArt(QStringLiteral("mind"), 5)));
        // The spoken name gives the power shown, 6, and not the printed 4.
        QCOMPARE(face.accessibleName, QStringLiteral("[pair.earth-mind], [creature], 6"));
        ui::CardOptions lowered;
        lowered.power = 3;
        // 3 against a base of 4 gives −1, written with a true minus sign; a plain hyphen in the
        // expected text would not match.
        QCOMPARE(ui::cardFace(context, creature, lowered).bonusLine,
                 QStringLiteral("[base_power] base=4 bonus=−1"));
        // With no power given there is nothing to compare with the base, so the line stays empty.
        QVERIFY(ui::cardFace(context, creature, {}).bonusLine.isEmpty());
        // A float power is no int: the given power shows without a bonus.
        QVERIFY(ui::cardFace(context, cardOf(R"({"type":"spell","schools":["air"],"power":2.5})"),
                             raised)
                    .bonusLine.isEmpty());

        face = ui::cardFace(context, cardOf(R"({"type":"cancel","schools":["light"]})"), {});
        QVERIFY(face.cancel);
        // A cancel has no power: the type line carries a × and the spoken name ends with an empty
        // last part after its comma.
        QCOMPARE(face.typeLine, QStringLiteral("[cancel_type] ×"));
        QCOMPARE(face.accessibleName, QStringLiteral("[light.cancel], [cancel_type], "));
    }

    void highlightedCardGlowsInsideItsBorder()
    {
        const ui::CardContext context{keyText, nullptr, ui::fixedDecks(decks)};
        const Json card = cardOf(R"({"type":"heal","schools":["water"],"power":3})");
        // Both cards have the same data and size, so any difference between their pictures comes
        // from the highlight.
        ui::PlayingCard plain(context, card);
        plain.resize(180, 266);
        ui::CardOptions options;
        options.highlighted = true;
        ui::PlayingCard glowing(context, card, options);
        glowing.resize(180, 266);
        const QImage a = plain.grab().toImage();
        const QImage b = glowing.grab().toImage();
        // Along the left edge, beside the frame's band, the glow warms the card.
        int warmest = 0;
        // Looks at 24 pixels from the left edge in one row and keeps the largest gain in red plus
        // green. A pixel gaining 20 in red and 15 in green counts 35 and passes. Starting from 0,
        // pixels that got darker are ignored.
        for (int x = 0; x < 24; ++x) {
            const QRgb before = a.pixel(x, 200);
            const QRgb after = b.pixel(x, 200);
            warmest =
                std::max(warmest, qRed(after) + qGreen(after) - qRed(before) - qGreen(before));
        }
        QVERIFY2(warmest > 30, qPrintable(QString::number(warmest)));
        // The highlight is not part of the spoken name; the next test finds it in the accessible
        // state.
        QCOMPARE(glowing.accessibleName(), plain.accessibleName());
    }

    void cardWithATapActionIsAnAccessibleButton()
    {
        const ui::CardContext context{keyText, nullptr, ui::fixedDecks(decks)};
        const Json json = cardOf(R"({"type":"spell","schools":["fire"],"power":3})");
        // Declared before the card, whose tap action refers to it, so it outlives the card.
        int taps = 0;
        ui::CardOptions options;
        options.onTap = [&] { ++taps; };
        ui::PlayingCard card(context, json, options);
        // Qt owns this interface, and it reads the widget live: the same pointer reports the new
        // state after setHighlighted() below.
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(&card);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("[fire.spell], [spell], 3"));
        QVERIFY(!button->state().selected);
        card.setHighlighted(true);
        QVERIFY(button->state().selected);
        // The press runs the tap action before it returns, so the count can be compared at once.
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps, 1);
        // Without a tap action the card is a named picture with nothing to press.
        ui::PlayingCard still(context, json);
        QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(&still);
        QVERIFY(picture->role() != QAccessible::Button);
        // The action interface still exists here but offers no names, so assistive tools find
        // nothing to press.
        QVERIFY(picture->actionInterface()->actionNames().isEmpty());
    }

    // A card made before the catalogue arrived, and before a language change, shows the champion
    // and the new texts once refreshed; so does a portrait's label.
    void cardAndPortraitShowTheGameAsItIsAtRefresh()
    {
        // Both locals are read through references when the context is asked, so assigning to them
        // later changes what the game says. The card keeps its old face until refresh() asks
        // again.
        QList<ui::DeckCharacter> known;
        QString language = QStringLiteral("en");
        const ui::TextLookup lookup = [&language](const QString &key, const i18n::Params &) {
            return language + QLatin1Char(':') + key;
        };
        const ui::CardContext context{lookup, nullptr, [&known] { return known; }};
        ui::CardOptions options;
        options.highlighted = true;
        ui::PlayingCard card(context,
                             cardOf(R"({"type":"creature","schools":["fire","earth"],"power":6})"),
                             options);
        QAccessibleInterface *named = QAccessible::queryAccessibleInterface(&card);
        // No deck is known yet, so the fire-earth creature goes by its pair name.
        QCOMPARE(card.face().name, QStringLiteral("en:pair.fire-earth"));
        QCOMPARE(named->text(QAccessible::Name),
                 QStringLiteral("en:pair.fire-earth, en:creature, 6"));

        known = decks;
        language = QStringLiteral("ru");
        card.refresh();
        // With no display-name function in the context, the name comes from the deck entry.
        QCOMPARE(card.face().name, QStringLiteral("An-Kul"));
        QCOMPARE(card.face().art, ui::championArt(QStringLiteral("an-kul")));
        QCOMPARE(card.face().typeLine, QStringLiteral("ru:creature"));
        // The interface obtained before the change gives the new name, so a screen reader holding
        // it needs no new one.
        QCOMPARE(named->text(QAccessible::Name), QStringLiteral("An-Kul, ru:creature, 6"));
        // The refresh renews texts and art and must not drop the options the card was made with.
        QVERIFY(card.isHighlighted());

        // The label is a function and not a fixed text, so that refresh() can ask for it in the
        // language of that moment.
        ui::Portrait portrait(
            QStringLiteral("an-kul"), 64,
            {false, ui::ChampionPose::Normal, [&] { return lookup(QStringLiteral("hero"), {}); }});
        QCOMPARE(QAccessible::queryAccessibleInterface(&portrait)->text(QAccessible::Name),
                 QStringLiteral("ru:hero"));
        language = QStringLiteral("en");
        portrait.refresh();
        QCOMPARE(QAccessible::queryAccessibleInterface(&portrait)->text(QAccessible::Name),
                 QStringLiteral("en:hero"));
    }
};

// The portrait's reload after a failed load, driven through a reader that counts and fails.
class TestPortraitRecovery : public QObject
{
    Q_OBJECT

private:
    // Puts the shared image store on an empty directory and a reader controlled by the test. It
    // has to be created before the portrait, so that the portrait's first read is counted and the
    // portrait is gone before the store is restored.
    struct Fixture
    {
        QTemporaryDir dir;
        int reads = 0;
        // Bare file names, without directories, for which the reader succeeds; while it is empty,
        // every read fails.
        QSet<QString> available;
        Fixture()
        {
            ui::images().setAssetDir(dir.path());
            ui::images().setReader([this](const QString &file) {
                // Counted before the lookup, so failed reads count too.
                ++reads;
                QImage image;
                if (available.contains(QFileInfo(file).fileName())) {
                    image = QImage(8, 8, QImage::Format_RGB32);
                    // The solid colour lets a test recognise this picture by a single pixel.
                    image.fill(QColor(10, 200, 30));
                }
                // A null image is how the reader reports a failed load.
                return image;
            });
        }
        ~Fixture()
        {
            // The reader captured this fixture, so it must be removed from the shared store before
            // the fixture goes away.
            ui::images().setReader({});
            ui::images().setAssetDir(ui::defaultAssetDir());
        }
    };

private Q_SLOTS:
    void failingPictureReloadsOncePerGeneration()
    {
        Fixture fixture;
        ui::Portrait portrait(QStringLiteral("kael-dun"), 64, {});
        portrait.show();
        // The generation rises with each new character; the portrait starts in its first.
        QCOMPARE(portrait.state().generation, 1);
        QVERIFY(portrait.showsFallback());
        // One read comes from the constructor and one from the single reload, which runs from the
        // event loop. QTRY_COMPARE keeps that loop going until the count is reached.
        QTRY_COMPARE(fixture.reads, 2);
        // Attempts count reloads, not the first read: two reads, one attempt.
        QCOMPARE(portrait.state().attempts, 1);
        // Give any further reload a chance to run: none may.
        QCoreApplication::processEvents();
        QCOMPARE(fixture.reads, 2);
        QVERIFY(portrait.state().recovering);
        QVERIFY(portrait.showsFallback());

        // A new character earns a first read and one reload of its own, so the total goes from 2
        // to 4 and stays there.
        portrait.setCharacter(QStringLiteral("brask"), ui::ChampionPose::Normal);
        QCOMPARE(portrait.state().generation, 2);
        QTRY_COMPARE(fixture.reads, 4);
        QCoreApplication::processEvents();
        QCOMPARE(fixture.reads, 4);
    }

    void reloadFindsAPictureThatAppeared()
    {
        Fixture fixture;
        ui::Portrait portrait(QStringLiteral("liora"), 64, {});
        portrait.show();
        const QString picture = ui::pictures::championPortrait(QStringLiteral("liora"));
        // The picture appears after the first read has failed but before the event loop runs, so
        // the pending reload is what finds it.
        fixture.available.insert(QFileInfo(picture).fileName());
        QTRY_VERIFY(!portrait.showsFallback());
        QCOMPARE(portrait.shownPicture(), ui::pictures::inAssets(picture));
    }

    void hiddenPortraitDoesNotReload()
    {
        Fixture fixture;
        ui::Portrait portrait(QStringLiteral("taren"), 64, {});
        // Construction reads once even though the portrait is not shown.
        QCOMPARE(fixture.reads, 1);
        QCoreApplication::processEvents();
        // The second pass would run a reload that had been queued during the first.
        QCoreApplication::processEvents();
        QCOMPARE(fixture.reads, 1);
        QCOMPARE(portrait.state().attempts, 0);
    }

    void defeatedPortraitFallsBackToTheNormalArt()
    {
        Fixture fixture;
        fixture.available.insert(
            QFileInfo(ui::pictures::championPortrait(QStringLiteral("selwe"))).fileName());
        ui::Portrait portrait(QStringLiteral("selwe"), 40, {false, ui::ChampionPose::Defeated, {}});
        portrait.show();
        // Standing in for the defeated art counts as a fallback, although a real picture is shown.
        QVERIFY(portrait.showsFallback());
        const QImage shown = portrait.grab().toImage();
        // The middle of the 40-pixel portrait has the reader's fill colour, which proves that the
        // normal art was painted.
        QCOMPARE(QColor(shown.pixel(20, 20)), QColor(10, 200, 30));

        // Neither pose can be read for this id, so the plain placeholder colour is what remains.
        ui::Portrait missing(QStringLiteral("nobody"), 40, {false, ui::ChampionPose::Defeated, {}});
        QCOMPARE(QColor(missing.grab().toImage().pixel(20, 20)), ui::palette::placeholder);
    }
};

// Written by hand because QTEST_MAIN runs a single test class, while two share one application
// here. The fonts are loaded after the application exists, since Qt's font database needs it.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ui::loadFonts(assets::root() + QStringLiteral("/fonts"));
    TestUiCards cards;
    TestPortraitRecovery portraits;
    int status = QTest::qExec(&cards, argc, argv);
    // qExec() returns the number of failures. Combining with |= runs the second class whatever the
    // first gave and keeps the status non-zero if either failed: 2 and 0 give 2.
    status |= QTest::qExec(&portraits, argc, argv);
    return status;
}

#include "tst_cards.moc"
