/*
 * Runs two kinds of checks on the home screen and its neighbours. The table-driven tests feed
 * plain numbers into the layout functions, and the result of homeLayout goes on into heroPlacement
 * and primaryButtonLook, so a wrong size class also shows up in the tests built on it. The widget
 * tests build real screens on a shared controller, click or move the focus, and read back the
 * dialog depth and the controller's screen name. Qt Test calls init and cleanup around every test
 * function and every table row, so no test meets a controller that another one has used.
 */
#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/screens/help.h"
#include "app/screens/home.h"
#include "app/shell/app.h"
#include "app/shell/focus.h"
#include "app/shell/routes.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "tests/support/shown.h"

#include <QPainter>
#include <QPointer>
#include <QTest>

#include <cmath>

// The home screen's decisions as pure functions, and the screen offscreen before it is connected.
class TestHome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a table with its test by name: the slot ending in _data fills the rows first,
    // then the slot without the suffix runs once per row. Renaming one without the other leaves
    // the test without its columns.
    void sizeClassesAtTheirBoundaries_data();
    void sizeClassesAtTheirBoundaries();
    void heroPlacementsPerClass_data();
    void heroPlacementsPerClass();
    void primaryButtonLooks_data();
    void primaryButtonLooks();
    void tileLooks_data();
    void tileLooks();
    void gateOrder_data();
    void gateOrder();
    void deckSchoolsKeepKnownParts();
    void plateIsTallerThanItsBoxAndClipped();
    void footerLabelFitsTheHeightItAsksFor();

    void init();
    void cleanup();
    void beforeReadyEveryConnectedControlExplains();
    void homeAndHelpAreRegistered();
    void helpHeaderKeepsFocusAcrossTheTitleSize();
    void arrowsWalkTheMenuAsLaidOut();

private:
    // Set by init and emptied by cleanup. The screens a test builds are its own locals or children
    // of its local window, so they are gone before cleanup waits for the last owner of the
    // controller.
    std::shared_ptr<GameController> m_controller;
};

// The expected hero heights follow from the window height. Narrow layouts take 0.365 of it: 700
// gives 255.5, and 1000 would give 365 but is held to 300. Wide layouts take 0.94: 700 gives 658,
// 1080 would give 1015.2 but is held to 845, and 300 would give 282 but is raised to 320. The
// compact rows expect 220 at both 600 and 679 high.
void TestHome::sizeClassesAtTheirBoundaries_data()
{
    QTest::addColumn<qreal>("w");
    QTest::addColumn<qreal>("h");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("locale");
    // wide, large, compact, bigHero, stackedFooter, uprightFooter, stackedTiles, primaryPicture
    QTest::addColumn<QString>("classes");
    QTest::addColumn<qreal>("heroHeight");
    QTest::newRow("859 is narrow") << 859.0 << 700.0 << 1.0 << "en"
                                   << "--------P" << 255.5;
    QTest::newRow("860 is wide") << 860.0 << 700.0 << 1.0 << "en"
                                 << "W-------P" << 658.0;
    QTest::newRow("narrow 679 high is compact") << 600.0 << 679.0 << 1.0 << "en"
                                                << "--C-----P" << 220.0;
    QTest::newRow("narrow 680 high is not") << 600.0 << 680.0 << 1.0 << "en"
                                            << "--------P" << 248.2;
    QTest::newRow("short narrow is compact") << 600.0 << 600.0 << 1.0 << "en"
                                             << "--C-----P" << 220.0;
    QTest::newRow("tall narrow hero held to 300") << 600.0 << 1000.0 << 1.0 << "en"
                                                  << "--------P" << 300.0;
    // Compact needs a narrow window as well as a low one. This window is far lower than the
    // compact rows above, yet its width of 900 keeps it out.
    QTest::newRow("wide short is not compact") << 900.0 << 300.0 << 1.0 << "en"
                                               << "W-------P" << 320.0;
    // Large needs both measures: 1120 by 739 misses it on height alone, and 1119 by 740 on width
    // alone.
    QTest::newRow("large needs 740 high") << 1120.0 << 739.0 << 1.0 << "en"
                                          << "W-------P" << 694.66;
    QTest::newRow("large at 1120 x 740") << 1120.0 << 740.0 << 1.0 << "en"
                                         << "WL------P" << 695.6;
    QTest::newRow("1119 wide is not large") << 1119.0 << 740.0 << 1.0 << "en"
                                            << "W-------P" << 695.6;
    // The big hero goes by the height of the hero, not by large or the window height. A window 740
    // high gives 695.6 and stays under 700, while the wide rows further down, 800 high, give 752
    // and have it.
    QTest::newRow("big hero from 700") << 1920.0 << 1080.0 << 1.0 << "en"
                                       << "WL-B----P" << 845.0;
    QTest::newRow("349 stacks the footer") << 349.0 << 800.0 << 1.0 << "en"
                                           << "----F---P" << 292.0;
    QTest::newRow("350 does not") << 350.0 << 800.0 << 1.0 << "en"
                                  << "--------P" << 292.0;
    // Larger text moves the footer's limit: at scale 1 a width of 350 already keeps it in one row,
    // at 1.2 even 620 stacks it. Tiles depend on both values too, since 349 at scale 1 leaves them
    // side by side and 619 at 1.2 does not.
    QTest::newRow("scaled text stacks footer and tiles") << 619.0 << 800.0 << 1.2 << "en"
                                                         << "----F-T-P" << 292.0;
    QTest::newRow("tiles side by side from 620") << 620.0 << 800.0 << 1.2 << "en"
                                                 << "----F---P" << 292.0;
    // The picture goes by a scaled size of 22 against a limit of 28: 22 * 1.27 is 27.94 and keeps
    // it, 22 * 1.3 is 28.6 and loses it.
    QTest::newRow("22 to 27.9 keeps the picture") << 620.0 << 800.0 << 1.27 << "en"
                                                  << "----F---P" << 292.0;
    QTest::newRow("above 28 drops it") << 620.0 << 800.0 << 1.3 << "en"
                                       << "----F---"
                                          "-"
                                       << 292.0;
    // The upright footer depends on the language and has one limit for each layout, 464 when
    // narrow and 1359 when wide. That is why 465 is not upright although the much wider 1359 is.
    QTest::newRow("ru narrow 464 upright") << 464.0 << 800.0 << 1.0 << "ru"
                                           << "-----U--P" << 292.0;
    QTest::newRow("ru 465 not upright") << 465.0 << 800.0 << 1.0 << "ru"
                                        << "--------P" << 292.0;
    QTest::newRow("ru wide 1359 upright") << 1359.0 << 800.0 << 1.0 << "ru"
                                          << "WL-B-U--P" << 752.0;
    QTest::newRow("ru wide 1360 not") << 1360.0 << 800.0 << 1.0 << "ru"
                                      << "WL-B----P" << 752.0;
    QTest::newRow("en never upright") << 464.0 << 800.0 << 1.0 << "en"
                                      << "--------P" << 292.0;
    // Stacking goes before upright: 349 lies under the narrow limit of 464, but the footer is
    // already stacked there, so only F is set.
    QTest::newRow("ru stacked is not upright") << 349.0 << 800.0 << 1.0 << "ru"
                                               << "----F---P" << 292.0;
}

void TestHome::sizeClassesAtTheirBoundaries()
{
    QFETCH(qreal, w);
    QFETCH(qreal, h);
    QFETCH(qreal, scale);
    QFETCH(QString, locale);
    QFETCH(QString, classes);
    QFETCH(qreal, heroHeight);
    const screens::HomeLayout layout = screens::homeLayout({w, h, scale, locale});
    QString got;
    got += layout.wide ? 'W' : '-';
    got += layout.large ? 'L' : '-';
    got += layout.compact ? 'C' : '-';
    got += layout.bigHero ? 'B' : '-';
    got += layout.stackedFooter ? 'F' : '-';
    got += layout.uprightFooter ? 'U' : '-';
    got += layout.stackedTiles ? 'T' : '-';
    // A fixed dash fills the eighth place of every expected string, which makes primaryPicture the
    // ninth character. A new row that leaves the place out fails even when all its flags are
    // right.
    got += '-';
    got += layout.primaryPicture ? 'P' : '-';
    QCOMPARE(got, classes);
    // The tolerance takes up rounding in products such as 0.94 * 739. The message carries the
    // actual height, because a failed QVERIFY2 prints no values of its own.
    QVERIFY2(std::abs(layout.heroHeight - heroHeight) < 0.01,
             qPrintable(QString::number(layout.heroHeight)));
    QCOMPARE(layout.contentMaxWidth, layout.wide ? 1536.0 : 670.0);
}

void TestHome::heroPlacementsPerClass_data()
{
    QTest::addColumn<qreal>("w");
    QTest::addColumn<qreal>("h");
    QTest::addColumn<qreal>("heroWidth");
    QTest::addColumn<QList<qreal>>("expected"); // side, left, bottom, logo h, box w, top, right
    // The side is 1.37 times the hero width in both big hero rows, 822 for 600 and 685 for 500,
    // and the logo box is 0.57 of that width, 342 and 285. The logo's height follows the hero
    // height of 845 instead, so it stays the same when the hero gets narrower.
    QTest::newRow("big hero") << 1920.0 << 1080.0 << 600.0
                              << QList<qreal>{822, -65, 8, 0.33 * 845, 342, -10, -115};
    QTest::newRow("big hero, side capped")
        << 1920.0 << 1080.0 << 500.0 << QList<qreal>{685, -65, 8, 0.33 * 845, 285, -10, -115};
    QTest::newRow("wide") << 1000.0 << 600.0 << 400.0
                          << QList<qreal>{516, -46, 8, 0.31 * 564, 228, -10, -87};
    // When narrow, the side is the smaller of 1.24 times the hero height and 0.85 times its width.
    // Here 362.08 is below 482.8, so the height decides; in the next row 0.85 * 268 gives 227.8
    // and the width decides.
    QTest::newRow("narrow") << 600.0 << 800.0 << 568.0
                            << QList<qreal>{1.24 * 292, -31, -37, 0.75 * 292, 0.57 * 568, 4, 0};
    QTest::newRow("narrow, side capped")
        << 300.0 << 800.0 << 268.0
        << QList<qreal>{0.85 * 268, -31, -37, 0.75 * 292, 0.57 * 268, 4, 0};
}

void TestHome::heroPlacementsPerClass()
{
    QFETCH(qreal, w);
    QFETCH(qreal, h);
    QFETCH(qreal, heroWidth);
    QFETCH(QList<qreal>, expected);
    // The layout comes from homeLayout itself, so the heights in the expected products are its
    // results: 845 for a window 1080 high, 564 for 600 and 292 for 800 when narrow. Changing those
    // rules breaks this table as well.
    const screens::HeroPlacement p =
        screens::heroPlacement(screens::homeLayout({w, h, 1, QStringLiteral("en")}), heroWidth);
    // The order has to match the list in the expected column, because values are compared by
    // position. The number in a failure message counts from 0, so "value 4" is the width of the
    // logo box.
    const QList<qreal> got{p.figureSide,   p.figureLeft, p.figureBottom, p.logoHeight,
                           p.logoBoxWidth, p.logoTop,    p.logoRight};
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(std::abs(got[i] - expected[i]) < 0.01,
                 qPrintable(QStringLiteral("value %1: %2").arg(i).arg(got[i])));
}

void TestHome::primaryButtonLooks_data()
{
    QTest::addColumn<qreal>("w");
    QTest::addColumn<qreal>("h");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("hasMatch");
    QTest::addColumn<QList<qreal>>("expected"); // min height, font, icon, padding
    // A running match changes the text, not the height of the button: the wide layout keeps 135
    // and the icon of 57 in both cases, while the font drops from 58 to 32 to make room for the
    // resume label.
    QTest::newRow("large duel") << 1920.0 << 1080.0 << 1.0 << false
                                << QList<qreal>{198, 92, 89, 28};
    QTest::newRow("wide duel") << 1000.0 << 600.0 << 1.0 << false << QList<qreal>{135, 58, 57, 28};
    QTest::newRow("narrow duel") << 600.0 << 800.0 << 1.0 << false << QList<qreal>{105, 48, 43, 28};
    QTest::newRow("wide resume") << 1000.0 << 600.0 << 1.0 << true << QList<qreal>{135, 32, 57, 28};
    // With the picture, the narrow padding grows with the width up to a cap. A window of 300 gives
    // 0.16 * 280, or 44.8, and one of 600 has reached the cap of 58.
    QTest::newRow("narrow resume with the picture")
        << 300.0 << 800.0 << 1.0 << true << QList<qreal>{105, 26, 36, 0.16 * 280};
    QTest::newRow("padding held to 58")
        << 600.0 << 800.0 << 1.0 << true << QList<qreal>{105, 26, 36, 58};
    // Scale 1.3 turns the picture off, as 22 * 1.3 is above 28. Without it the font and icon go
    // back up to 32 and 43, and the padding returns to the plain 28.
    QTest::newRow("narrow resume without the picture")
        << 400.0 << 800.0 << 1.3 << true << QList<qreal>{105, 32, 43, 28};
}

void TestHome::primaryButtonLooks()
{
    QFETCH(qreal, w);
    QFETCH(qreal, h);
    QFETCH(qreal, scale);
    QFETCH(bool, hasMatch);
    QFETCH(QList<qreal>, expected);
    const screens::HomeLayout layout = screens::homeLayout({w, h, scale, QStringLiteral("en")});
    const screens::PrimaryButtonLook look = screens::primaryButtonLook(layout, hasMatch, w);
    const QList<qreal> got{look.minHeight, look.fontSize, look.iconSize, look.hPadding};
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(std::abs(got[i] - expected[i]) < 0.01,
                 qPrintable(QStringLiteral("value %1: %2").arg(i).arg(got[i])));
    QCOMPARE(look.picture, layout.primaryPicture);
}

// The title size climbs with the class: 17 tiny, 21 plain, 34 roomy, 39 roomy and tall, 43 wide,
// 52 wide and tall. Tall needs both 110 of height and 370 of width, so 400 by 109 and 369 by 119
// each miss it by one.
void TestHome::tileLooks_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("minHeight");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("limit");       // 0 none, 1 finite 135, 2 unlimited
    QTest::addColumn<QString>("classes"); // roomy, wide tile, tiny, tall, chevron
    QTest::addColumn<qreal>("titleSize");
    QTest::addColumn<qreal>("titleWidth"); // -1 when not held
    QTest::addColumn<qreal>("scaledMinHeight");
    QTest::newRow("334 not roomy") << 334.0 << 65.0 << 1.0 << 0 << "----C" << 21.0 << -1.0 << 65.0;
    QTest::newRow("335 roomy") << 335.0 << 65.0 << 1.0 << 0 << "R---C" << 34.0 << -1.0 << 65.0;
    QTest::newRow("500 not wide") << 500.0 << 65.0 << 1.0 << 0 << "R---C" << 34.0 << -1.0 << 65.0;
    QTest::newRow("501 wide") << 501.0 << 65.0 << 1.0 << 0 << "RW--C" << 43.0 << -1.0 << 65.0;
    QTest::newRow("wide and tall")
        << 501.0 << 119.0 << 1.0 << 0 << "RW-LC" << 52.0 << -1.0 << 119.0;
    QTest::newRow("tall needs 110")
        << 400.0 << 109.0 << 1.0 << 0 << "R---C" << 34.0 << -1.0 << 109.0;
    QTest::newRow("tall needs 370 wide")
        << 369.0 << 119.0 << 1.0 << 0 << "R---C" << 34.0 << -1.0 << 119.0;
    QTest::newRow("tall, no limit asked")
        << 400.0 << 119.0 << 1.0 << 0 << "R--LC" << 39.0 << -1.0 << 119.0;
    // The limit matters to tall tiles alone. A finite one keeps the size of 39 and holds the title
    // to that width, while an unlimited one drops the size to 34 and holds nothing. Asking for no
    // limit gives 39 without a held width.
    QTest::newRow("tall, English limit")
        << 400.0 << 119.0 << 1.0 << 1 << "R--LC" << 39.0 << 135.0 << 119.0;
    QTest::newRow("tall, unlimited")
        << 400.0 << 119.0 << 1.0 << 2 << "R--LC" << 34.0 << -1.0 << 119.0;
    QTest::newRow("limit ignored when short")
        << 400.0 << 92.0 << 1.0 << 1 << "R---C" << 34.0 << -1.0 << 92.0;
    QTest::newRow("179 tiny, no chevron")
        << 179.0 << 65.0 << 1.0 << 0 << "--T--" << 17.0 << -1.0 << 65.0;
    QTest::newRow("180 not tiny") << 180.0 << 65.0 << 1.0 << 0 << "----C" << 21.0 << -1.0 << 65.0;
    // Dividing 600 by 1.5 would still leave 400, well over the 335 that roomy needs, so it is the
    // scale itself that rules roomy out. The minimum height grows with the text: 92 * 1.5 is 138.
    QTest::newRow("scaled text: never roomy, taller")
        << 600.0 << 92.0 << 1.5 << 0 << "----C" << 21.0 << -1.0 << 138.0;
    // The growth factor stops at 3, so a scale of 4 gives 65 * 3, or 195, and not 260.
    QTest::newRow("growth held to 3")
        << 600.0 << 65.0 << 4.0 << 0 << "----C" << 21.0 << -1.0 << 195.0;
}

void TestHome::tileLooks()
{
    QFETCH(qreal, width);
    QFETCH(qreal, minHeight);
    QFETCH(qreal, scale);
    QFETCH(int, limit);
    QFETCH(QString, classes);
    QFETCH(qreal, titleSize);
    QFETCH(qreal, titleWidth);
    QFETCH(qreal, scaledMinHeight);
    // Staying empty is a case of its own: limit 0 passes no maximum at all, which menuTileLook
    // treats differently from unlimitedTitle.
    std::optional<qreal> maximum;
    if (limit == 1)
        maximum = 135;
    else if (limit == 2)
        maximum = screens::unlimitedTitle;
    const screens::MenuTileLook look = screens::menuTileLook(width, minHeight, scale, maximum);
    QString got;
    got += look.roomy ? 'R' : '-';
    got += look.wideTile ? 'W' : '-';
    got += look.tiny ? 'T' : '-';
    got += look.tall ? 'L' : '-';
    got += look.chevron ? 'C' : '-';
    QCOMPARE(got, classes);
    QCOMPARE(look.titleSize, titleSize);
    // A title width is not negative, so -1 can stand for an empty optional without being mistaken
    // for a real value.
    QCOMPARE(look.titleWidth.value_or(-1), titleWidth);
    QCOMPARE(look.minHeight, scaledMinHeight);
}

// The rows fix the order of the reasons. Waiting in the queue comes first, but only for actions it
// blocks; then busy; then a missing connection, which gives service_error if there is an error and
// home_connect_first if not. An error alone refuses nothing once the state is ready, and an action
// that needs no connection skips the last step.
void TestHome::gateOrder_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("blockedWhenQueued");
    QTest::addColumn<bool>("needsConnection");
    QTest::addColumn<QString>("reason"); // empty: the action runs
    // The bot duel (blocked when queued, needs the connection).
    QTest::newRow("bot: queued beats busy")
        << true << true << true << false << true << true << "home_leave_queue_first";
    QTest::newRow("bot: queued") << true << false << true << false << true << true
                                 << "home_leave_queue_first";
    QTest::newRow("bot: runs") << false << false << true << false << true << true << "";
    QTest::newRow("bot: busy") << false << true << true << false << true << true
                               << "home_action_pending";
    QTest::newRow("bot: not ready")
        << false << false << false << false << true << true << "home_connect_first";
    QTest::newRow("bot: not ready, error")
        << false << false << false << true << true << true << "service_error";
    QTest::newRow("bot: ready with an error runs")
        << false << false << true << true << true << true << "";
    // Resume and the tiles (not blocked when queued).
    QTest::newRow("resume: queued and busy")
        << true << true << true << false << false << true << "home_action_pending";
    QTest::newRow("resume: queued, idle") << true << false << true << false << false << true << "";
    QTest::newRow("tile: busy before not ready")
        << false << true << false << true << false << true << "home_action_pending";
    // Settings (no connection needed).
    QTest::newRow("settings: not ready opens")
        << false << false << false << true << false << false << "";
    QTest::newRow("settings: busy")
        << false << true << false << false << false << false << "home_action_pending";
}

void TestHome::gateOrder()
{
    QFETCH(bool, waiting);
    QFETCH(bool, busy);
    QFETCH(bool, ready);
    QFETCH(bool, error);
    QFETCH(bool, blockedWhenQueued);
    QFETCH(bool, needsConnection);
    QFETCH(QString, reason);
    const auto refusal =
        screens::arenaRefusal({waiting, busy, ready, error}, blockedWhenQueued, needsConnection);
    // An empty optional means the action may run. It becomes an empty string here so that the
    // table can hold both outcomes in one column.
    QCOMPARE(refusal.value_or(QString()), reason);
}

// The name is split at its dashes and the parts that are not known schools are dropped, while the
// rest keep their order: "fire-lava-mind" gives fire and mind. A name without a known part, or an
// empty one, gives an empty list.
void TestHome::deckSchoolsKeepKnownParts()
{
    QCOMPARE(ui::deckSchools(QStringLiteral("fire-earth")), QStringList({"fire", "earth"}));
    QCOMPARE(ui::deckSchools(QStringLiteral("mind-fire")), QStringList({"mind", "fire"}));
    QCOMPARE(ui::deckSchools(QStringLiteral("fire-lava-mind")), QStringList({"fire", "mind"}));
    QCOMPARE(ui::deckSchools(QStringLiteral("../x")), QStringList());
    QCOMPARE(ui::deckSchools(QString()), QStringList());
}

// At every width, wrap boundaries included, the label is painted in as many lines as the height
// the button asked for holds, inside the button.
void TestHome::footerLabelFitsTheHeightItAsksFor()
{
    screens::HomeFooterButton button(QStringLiteral("Ratings of the season's duellists"),
                                     QStringLiteral("leaderboard"), ui::palette::gold, [] {});
    for (const bool upright : {false, true}) {
        button.setLook(21, 18, upright);
        int wraps = 0;
        int previous = 0;
        for (int width = 60; width <= 420; ++width) {
            // The placement is asked for with exactly the height the button wants at this width,
            // as a layout would do. Any mismatch between the two calculations then shows as a
            // label that leaves the button or needs more lines than it has.
            const int height = button.heightForWidth(width);
            // Counts the widths at which the height changes. The first pass has no earlier height,
            // so previous is still 0 and nothing is counted.
            wraps += previous && height != previous;
            previous = height;
            const screens::HomeFooterButton::Placement place =
                button.placement(QSizeF(width, height));
            const QString row = QStringLiteral("%1 at %2").arg(upright).arg(width);
            QVERIFY2(QRectF(0, 0, width, height).contains(place.label), qPrintable(row));
            const QSizeF painted =
                ui::measureText(button.labelStyle(), button.label(), place.label.width());
            QVERIFY2(painted.height() <= place.label.height() + 0.01, qPrintable(row));
        }
        // The widths pass at least one wrap boundary of the label.
        QVERIFY(wraps > 0);
    }
}

void TestHome::plateIsTallerThanItsBoxAndClipped()
{
    // A picture with a red top quarter, green middle and blue bottom quarter.
    QImage source(100, 100, QImage::Format_ARGB32);
    source.fill(Qt::green);
    QPainter fill(&source);
    fill.fillRect(0, 0, 100, 25, Qt::red);
    fill.fillRect(0, 75, 100, 25, Qt::blue);
    fill.end();
    QImage target(200, 138, QImage::Format_ARGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    // Drawn into the middle 100 rows: 138 tall, so 19 rows of the picture fall off each side.
    screens::HomePlate::paint(painter, QRectF(0, 19, 200, 100), QPixmap::fromImage(source));
    painter.end();
    // The picture is stretched to 200 by 138 and starts at row 0 of the target, with each quarter
    // 34.5 rows high. The box covers rows 19 to 118, so red shows from 19 to about 34 and blue
    // from about 104 on. Rows 5 and 132 would be red and blue if the clip were missing.
    QCOMPARE(QColor(target.pixel(100, 5)), QColor(Qt::black));   // outside the box
    QCOMPARE(QColor(target.pixel(100, 132)), QColor(Qt::black)); // outside the box
    QCOMPARE(QColor(target.pixel(100, 21)), QColor(Qt::red));    // the top quarter shows
    QCOMPARE(QColor(target.pixel(100, 69)), QColor(Qt::green));  // the centre is the centre
    QCOMPARE(QColor(target.pixel(100, 116)), QColor(Qt::blue));  // the bottom quarter shows
}

// Gives each test a fresh controller with English texts. The credentials and preferences live in
// memory, so nothing carries over from one test to the next or touches the user's own settings.
void TestHome::init()
{
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    m_controller = GameController::create(
        std::move(facade), std::make_shared<platform::MemoryPreferences>(),
        i18n::Strings::load(QStringLiteral("en"), assets::root()), assets::root());
}

void TestHome::cleanup()
{
    // Qt Test runs cleanup even when init has failed, and then there may be no controller to
    // dispose of.
    if (!m_controller)
        return;
    m_controller->dispose();
    // The weak pointer watches the controller without keeping it alive. After the reset, the wait
    // runs the event loop so that pending work can finish and release its share; if something
    // still owns the controller after five seconds, the test fails here and the leak does not
    // reach the next one.
    const std::weak_ptr<GameController> controller = m_controller;
    m_controller.reset();
    QVERIFY(QTest::qWaitFor([&] { return controller.expired(); }, 5000));
}

void TestHome::beforeReadyEveryConnectedControlExplains()
{
    QWidget window;
    window.resize(1280, 720);
    auto *home = new screens::HomeScreen(m_controller, &window);
    home->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // QLatin1String only points at the characters it is given, so they have to live until the call
    // is over. The qPrintable temporary used further down does, as it lasts to the end of its full
    // expression.
    const auto t = [this](const char *key) { return m_controller->t(QLatin1String(key)); };

    // Not ready: no deck strip, the loading text, the bot duel offered.
    QVERIFY(!home->findChild<QWidget *>(QStringLiteral("home-deck"))->isVisible());
    auto *loading = home->findChild<ui::TextLabel *>(QStringLiteral("home-loading"));
    QVERIFY(loading->isVisible());
    QCOMPARE(loading->text(), t("loading"));
    auto *primary = home->findChild<ui::OstleButton *>(QStringLiteral("home-bot"));
    QCOMPARE(primary->label(), t("fight_bot"));
    QVERIFY(home->findChild<QWidget *>(QStringLiteral("home-story"))->isVisible());
    QVERIFY(home->layout().wide);

    ui::DialogHost &host = ui::DialogHost::of(&window);
    const QList<QPair<QString, QString>> gated{
        {"home-bot", "fight_bot"},        {"home-story", "start_story"}, {"home-friend", "invite"},
        {"home-lobbies", "public_lobby"}, {"home-ratings", "ratings"},
    };
    for (const auto &[name, label] : gated) {
        auto *control = home->findChild<QAbstractButton *>(name);
        QVERIFY2(control, qPrintable(name));
        // The control has to stay enabled, because a disabled one would swallow the click and the
        // player would get no explanation.
        QVERIFY(control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(host.depth(), 1);
        auto *title = host.top()->findChild<ui::TextLabel *>(QStringLiteral("explanation-title"));
        auto *message =
            host.top()->findChild<ui::TextLabel *>(QStringLiteral("explanation-message"));
        QCOMPARE(title->text(), t(qPrintable(label)));
        QCOMPARE(message->text(), t("home_connect_first"));
        // A refused action must not navigate either. The dialog is then closed so that the next
        // control starts again from a depth of 0.
        QCOMPARE(m_controller->screen(), QStringLiteral("home"));
        host.closeAll();
    }
    // Settings and the guide open at once.
    QTest::mouseClick(home->findChild<QAbstractButton *>(QStringLiteral("home-settings")),
                      Qt::LeftButton);
    // No shell is involved here, so the home screen stays in the window after the controller has
    // moved on to the settings. That is what lets the guide be clicked right afterwards.
    QCOMPARE(host.depth(), 0);
    QCOMPARE(m_controller->screen(), QStringLiteral("settings"));
    QTest::mouseClick(home->findChild<QAbstractButton *>(QStringLiteral("home-guide")),
                      Qt::LeftButton);
    QCOMPARE(m_controller->screen(), QStringLiteral("help"));

    // A tick with nothing new changes nothing; a language switch retitles in place.
    const int changes = home->changes();
    // Both counters are taken after the clicks, so what is compared is the effect of this one
    // refresh and not the work done while the screen was being set up.
    const int layouts = home->layouts();
    home->refresh();
    QCOMPARE(home->changes(), changes);
    QCOMPARE(home->layouts(), layouts);
    auto *story = home->findChild<screens::HomeMenuTile *>(QStringLiteral("home-story"));
    m_controller->locale(QStringLiteral("ru"));
    QVERIFY(QTest::qWaitFor([&] { return story->title() == t("home_campaign"); }, 2000));
    // The wait above compares the tile with the controller's current text, which would also match
    // if both were still English. This check makes sure the language really changed, and the next
    // one that the tile was updated and not replaced.
    QVERIFY(story->title() != QStringLiteral("Campaign"));
    QCOMPARE(home->findChild<screens::HomeMenuTile *>(QStringLiteral("home-story")), story);
}

void TestHome::homeAndHelpAreRegistered()
{
    app::registerScreens();
    const shell::ScreenContext context{m_controller, nullptr};
    std::unique_ptr<QWidget> home(shell::makeScreen(QStringLiteral("home"), context));
    QVERIFY(qobject_cast<screens::HomeScreen *>(home.get()));
    // An unregistered key gives the home screen and not a null pointer, so a caller of makeScreen
    // ends up with a usable page for a key such as this.
    std::unique_ptr<QWidget> unknown(shell::makeScreen(QStringLiteral("nowhere"), context));
    QVERIFY(qobject_cast<screens::HomeScreen *>(unknown.get()));
    std::unique_ptr<QWidget> help(shell::makeScreen(QStringLiteral("help"), context));
    QCOMPARE(help->objectName(), QStringLiteral("help-screen"));
}

void TestHome::helpHeaderKeepsFocusAcrossTheTitleSize()
{
    // The title is 33 under 900 wide and 51 from there; the header changes in place, so the back
    // button keeps the keyboard when the window crosses the width.
    screens::HelpScreen help(m_controller);
    QVERIFY(vorn_test::showAt(help, {899, 700}));
    help.activateWindow();
    QCOMPARE(help.titleSize(), 33.0);
    // QPointer turns null when its widget is destroyed. The second check of it after the resize
    // therefore tells whether this very button is still there, which a fresh findChild could not.
    const QPointer<QAbstractButton> back =
        help.findChild<QAbstractButton *>(QStringLiteral("page-back"));
    QVERIFY(back);
    back->setFocus(Qt::TabFocusReason);
    QVERIFY(back->hasFocus());
    help.resize(900, 700);
    // A replaced header might be removed with deleteLater, which would leave the old button alive
    // until the event loop gets to it. Delivering those deletions now makes a rebuild show up in
    // the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(help.titleSize(), 51.0);
    auto *title = help.findChild<ui::TextLabel *>(QStringLiteral("page-title"));
    QVERIFY(title);
    QCOMPARE(title->style().size, 51.0);
    QVERIFY(back);
    QVERIFY(back->hasFocus());
    QCOMPARE(help.findChildren<ui::PageShell *>().size(), 1);
}

void TestHome::arrowsWalkTheMenuAsLaidOut()
{
    QWidget window;
    window.resize(1280, 720);
    auto *home = new screens::HomeScreen(m_controller, &window);
    home->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto named = [home](const char *name) {
        return home->findChild<QWidget *>(QLatin1String(name));
    };
    named("home-story")->setFocus(Qt::TabFocusReason);
    // From the campaign tile along the rows, down to the footer and back up; then from the friend
    // tile up to the primary button.
    const QList<QPair<shell::Direction, const char *>> walk{
        {shell::Direction::Right, "home-friend"}, {shell::Direction::Down, "home-lobbies"},
        {shell::Direction::Down, "home-guide"},   {shell::Direction::Right, "home-settings"},
        {shell::Direction::Left, "home-guide"},   {shell::Direction::Left, "home-ratings"},
        {shell::Direction::Up, "home-lobbies"},
    };
    // Each move starts from where the last one ended. The way back is not the mirror of the way
    // down: Down from the lobbies lands on the guide, and Up from the ratings, one stop to its
    // left, leads to the lobbies again.
    for (const auto &[direction, name] : walk) {
        QWidget *reached = shell::moveFocus(home, direction);
        QVERIFY2(reached == named(name),
                 qPrintable(QStringLiteral("%1 instead of %2")
                                .arg(reached ? reached->objectName() : QStringLiteral("nothing"),
                                     QLatin1String(name))));
    }
    named("home-friend")->setFocus(Qt::TabFocusReason);
    QCOMPARE(shell::moveFocus(home, shell::Direction::Up), named("home-bot"));
}

// Expands to a main that creates the QApplication and runs the slots. The generated moc file is
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestHome)
#include "tst_home.moc"
