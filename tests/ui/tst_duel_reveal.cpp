// The revealed pair: the round's explanation, the signed health changes, the owner labels and the
// pair's sizes, the entering slides, and a reveal with a card missing.
#include "app/core/assets.h"
#include "app/duel/reveal.h"
#include "app/kit/ui.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

using duel::Json;

// Every text is its key in brackets with its parameters, so a test sees which key was used.
QString keyText(const QString &key, const i18n::Params &params)
{
    // The result has the form "[hp_change] self=+3 other=0": the key first, then a space and
    // name=value for each parameter, in the order Params yields them. Expected strings in the
    // tests must follow that order and spacing exactly.
    QString text = QLatin1Char('[') + key + QLatin1Char(']');
    for (const auto &[name, value] : params)
        text += QLatin1Char(' ') + name + QLatin1Char('=') + value.toString();
    return text;
}

// Gives the widgets keyText as their text lookup, so accessible names can be compared with keys
// such as "[self_played]". The deck list is empty, as no test here needs a deck.
ui::CardContext context()
{
    return {keyText, nullptr, ui::fixedDecks({})};
}

// The id is built from the type, so two cards of one type share it: two creatures are both
// "c-creature". A test that has to tell its cards apart by id needs different types.
Json card(const char *type, int power)
{
    return Json{
        {"id", std::string("c-") + type}, {"type", type}, {"schools", {"fire"}}, {"power", power}};
}

// Builds the round's reveal map. A null card leaves its key out altogether instead of storing a
// null, which is how the tests describe a card that was not played.
Json pending(int round, const Json &self, const Json &opponent, Json extra = Json::object())
{
    Json value{{"round", round}};
    if (!self.is_null())
        value["self_card"] = self;
    if (!opponent.is_null())
        value["opponent_card"] = opponent;
    // The extra fields are copied last, so a name already set above, such as "round", would be
    // replaced by the one in extra.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        value[it.key()] = it.value();
    return value;
}

} // namespace

// The tests go from plain functions (explain, signedNumber, pairSizing, entering) to the widgets
// built on them. The widget tests set WA_DontShowOnScreen, which gives them a real show and layout
// without a window appearing on the desktop. Qt Test calls a function ending in _data first and
// then runs its partner once per row.
class TestDuelReveal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives both card types, both powers in one string, and the text expected from
    // explain. The rows come in groups: cancel cards, creatures against creatures, creature
    // against spell in both orders, powers left out, and the pairs that end in the general text.
    void explanation_data()
    {
        QTest::addColumn<QString>("self");
        QTest::addColumn<QString>("opponent");
        QTest::addColumn<QString>("powers"); // "a b", a field left out when "-"
        QTest::addColumn<QString>("text");
        // The number shown is the survivor's own power, not the difference: 2 against 5 expects
        // n=5, and 4 against 3 expects n=4.
        const QString survivor = QStringLiteral("[survivor] n=%1");
        QTest::newRow("double cancel") << "cancel"
                                       << "cancel"
                                       << "1 9"
                                       << "[double_cancel]";
        // The powers 9 and 0 would favour the creature by far, so this row fails if powers are
        // compared before the cancel card is looked at.
        QTest::newRow("cancel against a creature, whatever the powers") << "creature"
                                                                        << "cancel"
                                                                        << "9 0"
                                                                        << "[cancelled]";
        QTest::newRow("cancel against a heal") << "cancel"
                                               << "heal"
                                               << "0 0"
                                               << "[cancelled]";
        QTest::newRow("equal creatures") << "creature"
                                         << "creature"
                                         << "4 4"
                                         << "[creatures_equal]";
        QTest::newRow("unequal creatures") << "creature"
                                           << "creature"
                                           << "2 5" << survivor.arg(5);
        // An equal power goes to the spell: 3 against 3 stops the creature, and it takes 4 against
        // 3 to survive. Two equal creatures have a text of their own, so the tie has to be judged
        // together with the types.
        QTest::newRow("creature 3 against spell 3") << "creature"
                                                    << "spell"
                                                    << "3 3"
                                                    << "[spell_stopped]";
        QTest::newRow("creature 4 against spell 3") << "creature"
                                                    << "spell"
                                                    << "4 3" << survivor.arg(4);
        QTest::newRow("spell 3 against creature 5") << "spell"
                                                    << "creature"
                                                    << "3 5" << survivor.arg(5);
        QTest::newRow("spell 3 against creature 3") << "spell"
                                                    << "creature"
                                                    << "3 3"
                                                    << "[spell_stopped]";
        // Both powers read as 0, which is a tie between creature and spell and so counts as
        // stopped. The next row leaves out one power: 2 against 0 lets the creature with 2
        // survive.
        QTest::newRow("missing powers count as 0") << "creature"
                                                   << "spell"
                                                   << "- -"
                                                   << "[spell_stopped]";
        QTest::newRow("missing opponent power") << "creature"
                                                << "creature"
                                                << "2 -" << survivor.arg(2);
        // From here on the rows expect the general text, which stands in for pairs without a rule
        // of their own: a heal against a creature, two spells, an unknown type and a card that is
        // not there.
        QTest::newRow("heal") << "heal"
                              << "creature"
                              << "3 1"
                              << "[tutorial_death]";
        QTest::newRow("two spells") << "spell"
                                    << "spell"
                                    << "3 1"
                                    << "[tutorial_death]";
        QTest::newRow("unknown type") << "dragon"
                                      << "creature"
                                      << "3 1"
                                      << "[tutorial_death]";
        QTest::newRow("missing card") << ""
                                      << "creature"
                                      << "3 1"
                                      << "[tutorial_death]";
    }
    // Turns the row into a reveal map. An empty self type leaves out the whole card and a "-"
    // leaves out the power field, so explain meets absent keys and not empty values.
    void explanation()
    {
        QFETCH(QString, self);
        QFETCH(QString, opponent);
        QFETCH(QString, powers);
        Json reveal{{"round", 1}};
        if (!self.isEmpty())
            reveal["self_card"] = Json{{"type", self.toStdString()}};
        reveal["opponent_card"] = Json{{"type", opponent.toStdString()}};
        // The string must hold two parts with one space between them, since parts[0] and parts[1]
        // are read without a check. "2 -" gives self_power 2 and no opponent_power.
        const QStringList parts = powers.split(u' ');
        if (parts[0] != QLatin1String("-"))
            reveal["self_power"] = parts[0].toInt();
        if (parts[1] != QLatin1String("-"))
            reveal["opponent_power"] = parts[1].toInt();
        // QTEST compares the result with the "text" column of the current row.
        QTEST(battle::explain(keyText, reveal), "text");
    }

    // Zero has no sign, and a plus is added to positive numbers. signedField reads a field by name
    // and falls back to "0" for a value that is not a number ("x") as well as for a name that is
    // not in the map, so a malformed reveal still gives a readable line.
    void signedNumbers()
    {
        QCOMPARE(battle::signedNumber(-2), QStringLiteral("-2"));
        QCOMPARE(battle::signedNumber(0), QStringLiteral("0"));
        QCOMPARE(battle::signedNumber(3), QStringLiteral("+3"));
        const Json reveal{{"self_hp_delta", -2}, {"opponent_hp_delta", "x"}};
        QCOMPARE(battle::signedField(reveal, "self_hp_delta"), QStringLiteral("-2"));
        QCOMPARE(battle::signedField(reveal, "opponent_hp_delta"), QStringLiteral("0"));
        QCOMPARE(battle::signedField(reveal, "missing"), QStringLiteral("0"));
    }

    // Shows that the summary joins the two parts tested above: explain for the sentence and signed
    // numbers for the health line. Both fields are read from the same map as the cards, so +3 and
    // 0 arrive as text parameters of hp_change.
    void healthLineAndExplanation()
    {
        duel::RevealSummary summary(keyText);
        summary.setReveal(pending(2, card("creature", 4), card("creature", 4),
                                  Json{{"self_hp_delta", 3}, {"opponent_hp_delta", 0}}),
                          false, false);
        QCOMPARE(summary.explanation(), QStringLiteral("[creatures_equal]"));
        QCOMPARE(summary.healthLine(), QStringLiteral("[hp_change] self=+3 other=0"));
    }

    // Either narrow or rail alone is enough for short labels. On a wide layout the text scale
    // decides, and the limit itself still has the long ones: 1.2 is long, 1.21 is short.
    void ownerLabels_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("shortLabels");
        QTest::newRow("wide at scale 1") << false << false << 1.0 << false;
        QTest::newRow("wide at scale 1.2") << false << false << 1.2 << false;
        QTest::newRow("wide at scale 1.21") << false << false << 1.21 << true;
        QTest::newRow("narrow") << true << false << 1.0 << true;
        QTest::newRow("rail") << false << true << 1.0 << true;
    }
    void ownerLabels()
    {
        QFETCH(bool, narrow);
        QFETCH(bool, rail);
        QFETCH(double, scale);
        QTEST(duel::shortOwnerLabels(narrow, rail, scale), "shortLabels");
        // pairSizing has to come to the same answer as the plain rule, as the slots are measured
        // for the label that is really shown. The function passed in stands for the text measuring
        // and returns a fixed width, so the result does not depend on fonts.
        const duel::PairSizing sizing = duel::pairSizing(QSizeF(1000, 500), narrow, rail, scale,
                                                         [](bool, qreal) { return 40.0; });
        QTEST(sizing.shortLabels, "shortLabels");
    }

    // The expected sizes are worked out here from the constants, with a fixed label width in place
    // of measured text. Products with fractions are compared within 1e-9, because the order of the
    // multiplications may change the last bits.
    void pairSizes()
    {
        // Wide: plate 33, gap 26, ratio 0.81; the card is limited by the height.
        duel::PairSizing z = duel::pairSizing(QSizeF(1000, 500), false, false, 1.0,
                                              [](bool, qreal) { return 100.0; });
        QCOMPARE(z.plateHeight, 33.0);
        QCOMPARE(z.gap, 26.0);
        // 500 - 33 - 8 leaves 459 for the card's height, and 459 * 0.81 = 371.79 for its width.
        // The label of 100 is narrower than that, so the slot is as wide as the card.
        QVERIFY(std::abs(z.cardWidth - (500 - 33 - 8) * 0.81) < 1e-9);
        QVERIFY(std::abs(z.cardHeight - (500 - 33 - 8)) < 1e-9);
        QCOMPARE(z.slotWidth, z.cardWidth);
        // Limited by the width; a long label widens the slot up to half the row.
        z = duel::pairSizing(QSizeF(300, 900), true, false, 1.0, [](bool, qreal) { return 400.0; });
        // Half the row is (300 - 7 - 18) / 2 = 137.5. The label asks for 400 but the slot stops at
        // 137.5, or the two slots would no longer fit side by side.
        const qreal half = (300 - 7 - 18) / 2.0;
        QCOMPARE(z.cardWidth, half);
        QCOMPARE(z.slotWidth, half);
        // Large text makes the plate taller (1.45 x the scaled label size).
        z = duel::pairSizing(QSizeF(1000, 500), false, false, 1.5,
                             [](bool, qreal) { return 10.0; });
        // That is 47.85. The 33 here is the label size at scale 1.5 and not the plate height of 33
        // expected above, although the numbers are the same.
        QVERIFY(std::abs(z.plateHeight - 1.45 * 33) < 1e-9);
        // Rail without large text: the plate takes 0.65 of the slot.
        z = duel::pairSizing(QSizeF(1000, 300), false, true, 1.0,
                             [](bool, qreal) { return 120.0; });
        QCOMPARE(z.ratio, 0.84);
        // The label of 120 needs a plate of 130, so the slot is at least 130 / 0.65 = 200 wide; a
        // wider card wins over that. At exactly 200 the plate would get back its 130.
        QVERIFY(std::abs(z.slotWidth - std::max(z.cardWidth, 130 / 0.65)) < 1e-9);
        QVERIFY(std::abs(z.plateWidth - 0.65 * z.slotWidth) < 1e-9);
        // No room at all: everything is 0, nothing negative.
        z = duel::pairSizing(QSizeF(10, 10), false, false, 1.0, [](bool, qreal) { return 0.0; });
        // 10 - 33 - 8 is -31, so without a lower limit the card would get a negative size.
        QCOMPARE(z.cardWidth, 0.0);
        QCOMPARE(z.slotWidth, 0.0);
    }

    // The first argument is the progress from 0 to 1, the second tells our side from the
    // opponent's. Our card comes from the left (-140) and the other from the right (+140).
    // Halfway, 70 of the 140 are left, and at 1 the card is in its place and fully opaque.
    void enteringSlide()
    {
        QCOMPARE(duel::entering(0, true).dx, -140.0);
        QCOMPARE(duel::entering(0, false).dx, 140.0);
        QCOMPARE(duel::entering(0, true).opacity, 0.0);
        QCOMPARE(duel::entering(0.5, false).dx, 70.0);
        QCOMPARE(duel::entering(1, true).dx, 0.0);
        QCOMPARE(duel::entering(1, false).opacity, 1.0);
    }

    // A slide belongs to the reveal's key, made of match, epoch, round and side. As long as the
    // key stays the same, another setReveal leaves the slide where it is; a new key starts it
    // over. freezeAt sets a known moment, so the test need not race the clock.
    void pairSlidesInOncePerReveal()
    {
        duel::RevealPair pair(context());
        pair.setAttribute(Qt::WA_DontShowOnScreen);
        pair.resize(900, 500);
        pair.show();
        const Json match = {{"match_id", "m-1"}, {"epoch", 2}, {"round", 4}};
        const Json first = pending(3, card("creature", 4), card("spell", 2));
        pair.setReveal(match, first, false, false, false);
        // The round in the key is the reveal's own 3 and not the match's 4, since the match has
        // already moved on while the pair is shown.
        QCOMPARE(pair.slideKey(true), QStringLiteral("m-1-2-3:true"));
        QCOMPARE(pair.slideKey(false), QStringLiteral("m-1-2-3:false"));
        // The slide has been running since setReveal, so its exact value depends on the time
        // passed; below one half is enough to show that it began.
        QVERIFY(pair.enteringValue(true) < 0.5);
        pair.freezeAt(225);
        QCOMPARE(pair.enteringValue(true), 0.5);
        QCOMPARE(pair.enteringValue(false), 0.5);
        // The same reveal again (the 250 ms tick) does not start over.
        pair.setReveal(match, first, false, false, false);
        QCOMPARE(pair.enteringValue(true), 0.5);
        // A rematch, or a new epoch, revealing the same round number does: it is another reveal.
        for (const Json &other :
             {Json{{"match_id", "m-2"}, {"epoch", 2}}, Json{{"match_id", "m-1"}, {"epoch", 3}}}) {
            // Both slides are put back to one half before each new reveal, so a value below 0.5
            // can come only from a restart.
            pair.freezeAt(225);
            pair.setReveal(other, first, false, false, false);
            QVERIFY2(pair.enteringValue(true) < 0.5, other.dump().c_str());
            QVERIFY2(pair.enteringValue(false) < 0.5, other.dump().c_str());
        }
        // So does a new round.
        pair.freezeAt(225);
        pair.setReveal(match, pending(4, card("creature", 4), card("spell", 2)), false, false,
                       false);
        QVERIFY(pair.enteringValue(false) < 0.5);
        // Under reduced motion the cards are in place at once.
        pair.setReveal(match, pending(5, card("creature", 4), card("spell", 2)), false, false,
                       true);
        // The last argument switches the motion off. The values are checked right after the call,
        // with no wait, so they must be 1 from the start.
        QCOMPARE(pair.enteringValue(true), 1.0);
        QCOMPARE(pair.enteringValue(false), 1.0);
        // The named stand-ins sit where the plates and cards are, ours on the left.
        auto *selfPlate = pair.findChild<QWidget *>(QStringLiteral("reveal-owner-self"));
        auto *otherCard = pair.findChild<QWidget *>(QStringLiteral("reveal-card-opponent"));
        // The geometry and names below are read through these pointers, so a renamed object has to
        // stop the test here.
        QVERIFY(selfPlate && otherCard);
        QCOMPARE(selfPlate->accessibleName(), QStringLiteral("[self_played]"));
        QVERIFY(selfPlate->geometry().right() < otherCard->geometry().left());
        QVERIFY(otherCard->accessibleName().contains(QStringLiteral("[spell]")));
        // The widget has whole pixels while the sizing is fractional, hence the rounding.
        QCOMPARE(otherCard->height(), qRound(pair.sizing().cardHeight));
    }

    void aRevealWithoutACardLeavesItsSlotEmpty()
    {
        duel::RevealPair pair(context());
        pair.setAttribute(Qt::WA_DontShowOnScreen);
        pair.resize(900, 500);
        pair.show();
        // Motion is off, so our card stands at its final place when the picture is taken below. In
        // the middle of a slide it would be shifted and partly transparent.
        pair.setReveal(pending(2, card("creature", 4), Json()), false, false, true);
        QVERIFY(pair.hasCard(true));
        QVERIFY(!pair.hasCard(false));
        auto *otherCard = pair.findChild<QWidget *>(QStringLiteral("reveal-card-opponent"));
        // The widget of the empty slot exists but is hidden. Its geometry still tells where the
        // card would be, and the pixel check below uses that.
        QVERIFY(otherCard && otherCard->isHidden());
        // Our card is drawn; the opponent's slot shows nothing but its owner plate.
        const QImage image = pair.grab().toImage();
        auto *selfCard = pair.findChild<QWidget *>(QStringLiteral("reveal-card-self"));
        // The picture keeps its transparency, so an alpha of 0 means that nothing was painted at
        // that point, and a value above 200 that the card was.
        QVERIFY(qAlpha(image.pixel(selfCard->geometry().center())) > 200);
        QCOMPARE(qAlpha(image.pixel(otherCard->geometry().center())), 0);
        // Nothing at all, or not even a map: no crash, nothing drawn.
        pair.setReveal(Json(), false, false, true);
        // An array in place of a map, this time with motion allowed. hasCard must then be false,
        // although the pair held a creature two calls earlier.
        pair.setReveal(Json::array(), true, true, false);
        QVERIFY(!pair.hasCard(true));
        QVERIFY(!pair.grab().isNull());
        duel::RevealSummary summary(keyText);
        summary.setReveal(Json("broken"), false, false);
        QCOMPARE(summary.explanation(), QStringLiteral("[tutorial_death]"));
        QCOMPARE(summary.healthLine(), QStringLiteral("[hp_change] self=0 other=0"));
    }

    // A scale above 1 is enough by itself. At scale 1 the summary is tight only with the rail on a
    // screen narrower than 760 or lower than 360; exactly 760 x 360 is not tight. The first row
    // has a smaller screen but no rail, so the size alone does not count.
    void summaryTightRule_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("tight");
        QTest::newRow("scale 1, no rail") << 1.0 << false << QSize(500, 300) << false;
        QTest::newRow("any scale above 1") << 1.01 << false << QSize(1920, 1080) << true;
        QTest::newRow("rail on a wide screen") << 1.0 << true << QSize(760, 360) << false;
        QTest::newRow("rail narrower than 760") << 1.0 << true << QSize(759, 600) << true;
        QTest::newRow("rail lower than 360") << 1.0 << true << QSize(1200, 359) << true;
    }
    void summaryTightRule()
    {
        QFETCH(double, scale);
        QFETCH(bool, rail);
        QFETCH(QSize, screen);
        QTEST(duel::RevealSummary::tight(scale, rail, screen), "tight");
    }

    void columnPlacesPairSummaryAndRow()
    {
        auto *deck = new QWidget;
        deck->setFixedSize(44, 44);
        duel::RevealColumn column(context(), nullptr, deck);
        column.setAttribute(Qt::WA_DontShowOnScreen);
        column.resize(1200, 700);
        column.show();
        column.setReveal(pending(1, card("creature", 4), card("heal", 2)), false, true);
        // The pair's widget reaches past its box so the slides and auras are not clipped.
        const QRect pair = column.pair()->pairBox().translated(column.pair()->pos()).toRect();
        QVERIFY(column.pair()->geometry().contains(pair));
        QCOMPARE(pair.width(), 1200);
        const QRect summary = column.summary()->geometry();
        const QRect row = column.resolving()->geometry();
        QVERIFY(pair.bottom() < summary.top());
        QVERIFY(summary.bottom() < row.top());
        QVERIFY(summary.width() <= 760 && summary.height() <= 146);
        // QRect::bottom() is the last pixel inside, so 699 is the lower edge of a column 700 high.
        // The same applies to right() below: 5 pixels of margin, and 1 for the inclusive edge,
        // give 1194.
        QCOMPARE(row.bottom(), 699);
        QCOMPARE(column.resolving()->accessibleName(), QStringLiteral("[resolving]"));
        // The deck button stands at the row's right end.
        QCOMPARE(deck->geometry().right(), 1200 - 5 - 1);
    }
};

// A main of its own is needed to prepare the application before the tests run. The fonts are
// loaded after QApplication exists, as Qt's font database needs it, and the text scale is fixed at
// 1.0 so that the setting of the machine does not change the measured sizes.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ui::loadFonts(assets::root() + QStringLiteral("/fonts"));
    ui::displaySettings().setTextScaleOverride(1.0);
    TestDuelReveal reveal;
    return QTest::qExec(&reveal, argc, argv);
}

#include "tst_duel_reveal.moc"
