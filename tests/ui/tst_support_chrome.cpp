/*
 * Checks the layout functions at their exact limits with plain numbers, and the widgets by showing
 * them, measuring them and asking them through QAccessible. Each case and each table row gets its
 * own offline controller, and cleanup() checks that it can be released. The champion panel is fed
 * by model(), whose callbacks read m_deckId and m_language when they are called, so a case changes
 * these members and then refreshes the panel or builds a new one.
 */
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/ui.h"
#include "app/kit/support_chrome.h"
#include "app/screens/support_champion.h"

#include "tests/support/offline_controller.h"
#include "tests/support/shown.h"

#include <QAccessible>
#include <QTest>

// The support pages' chrome: the header and champion rules, the buttons' shapes and tooltips,
// headings for assistive technology and the page's header in a window.
class TestSupportChrome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void headerRules_data();
    void headerRules();
    void cavePictureFollowsOrientation();
    void championLayout_data();
    void championLayout();
    void iconOnlyButtonsAndTooltips();
    void buttonStatesForAssistiveTechnology();
    void headingHasTheRuleBesideIt();
    void pageHeaderInAWindow();
    void championPanelFollowsTheDeckAndLanguage();

private:
    screens::DeckModel model();

    std::shared_ptr<GameController> m_controller;
    // The last case changes this member and m_language, and init() does not set them back. A case
    // placed after it has to set the values it needs.
    QString m_deckId = QStringLiteral("fire-earth");
    QString m_language = QStringLiteral("en");
};

void TestSupportChrome::initTestCase()
{
    // Label widths and heights depend on the font, so the fonts are in place before the first
    // widget is measured.
    ui::loadFonts(assets::root() + QStringLiteral("/fonts"));
}

void TestSupportChrome::init()
{
    m_controller = vorn_test::offlineController();
}

void TestSupportChrome::cleanup()
{
    ui::displaySettings().setTextScaleOverride(std::nullopt);
    // The widgets of a case are locals and already gone here, so a controller that cannot be
    // released points to something else still holding it.
    QVERIFY(vorn_test::releaseController(m_controller));
}

screens::DeckModel TestSupportChrome::model()
{
    screens::DeckModel model;
    // The callbacks capture this and look the members up on each call, so a panel that asks again
    // sees the new values. The model must not outlive the test object.
    model.deckId = [this] { return m_deckId; };
    // Only "fire-earth" has a champion. Any other deck gets empty strings here and from
    // championName.
    model.characterId = [](const QString &id) {
        return id == QLatin1String("fire-earth") ? QStringLiteral("an-kul") : QString();
    };
    model.championName = [](const QString &id) {
        return id == QLatin1String("fire-earth") ? QStringLiteral("An-Kul") : QString();
    };
    model.language = [this] { return m_language; };
    // The texts are loaded anew on each lookup, which makes a change of m_language take effect
    // without a new model.
    model.lookup = [this](const QString &key, const i18n::Params &params) {
        return i18n::Strings::load(m_language, assets::root()).text(key, params);
    };
    return model;
}

void TestSupportChrome::headerRules_data()
{
    QTest::addColumn<bool>("caveArt");
    QTest::addColumn<bool>("stacked");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<bool>("stackedHeader");
    // One pixel below the limit of 530 the header loses both the logo and the stacking, even
    // though stacking was asked for.
    QTest::newRow("cave, 529") << true << true << 529.0 << false << false;
    QTest::newRow("cave, 530") << true << true << 530.0 << true << true;
    QTest::newRow("cave, 530, not stacked") << true << false << 530.0 << true << false;
    // Height alone is not enough: without cave art there is neither a logo nor a stacked header.
    QTest::newRow("no cave, 900") << false << true << 900.0 << false << false;
}

void TestSupportChrome::headerRules()
{
    QFETCH(bool, caveArt);
    QFETCH(bool, stacked);
    QFETCH(qreal, height);
    const ui::SupportHeaderLook look = ui::supportHeaderLook(caveArt, stacked, height);
    // QTEST compares with the column of that name in the current row, which is why the two
    // expected values are not fetched above.
    QTEST(look.logo, "logo");
    QTEST(look.stacked, "stackedHeader");
}

void TestSupportChrome::cavePictureFollowsOrientation()
{
    // One pixel more in height than in width is enough for portrait. The second size shows that
    // the proportion decides, not the size.
    QVERIFY(ui::supportCavePicture({300, 301}).contains(QLatin1String("portrait")));
    QVERIFY(ui::supportCavePicture({2000, 2001}).contains(QLatin1String("portrait")));
    QVERIFY(ui::supportCavePicture({1280, 720}).contains(QLatin1String("desktop")));
}

void TestSupportChrome::championLayout_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("language");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<qreal>("figure");
    QTest::addColumn<bool>("inlineButton");
    // With a change button the figure takes 0.27 of the width, here 480 * 0.27 = 129.6. Without
    // one it takes 0.54, so 200 gives 108.
    QTest::newRow("480, change, en") << 480.0 << true << "en" << 1.0 << 129.6 << true;
    QTest::newRow("480, change, ru") << 480.0 << true << "ru" << 1.0 << 129.6 << false;
    QTest::newRow("480, change, en, 19 maps to 22.8")
        << 480.0 << true << "en" << 1.2 << 129.6 << false;
    // 19 * 21 / 19 is exactly 21, which still leaves the button inline, while the scale of 1.2 in
    // the row above gives 22.8 and moves it out.
    QTest::newRow("480, change, en, 19 maps to 21")
        << 480.0 << true << "en" << 21.0 / 19 << 129.6 << true;
    // 336 - 90.72 leaves 245.28 and the button stays inline; in the next row 335 - 90.45 leaves
    // 244.55 and it does not.
    QTest::newRow("336: rest just short of 245") << 336.0 << true << "en" << 1.0 << 90.72 << true;
    QTest::newRow("335: rest under 245") << 335.0 << true << "en" << 1.0 << 90.45 << false;
    QTest::newRow("200, no change") << 200.0 << false << "en" << 1.0 << 108.0 << false;
    // 400 * 0.54 = 216 is cut to 195, and in the next row 54 is raised to 66. With a button the
    // upper limit is lower: 800 * 0.27 = 216 becomes 138.
    QTest::newRow("400, no change: upper clamp") << 400.0 << false << "en" << 1.0 << 195.0 << false;
    QTest::newRow("100, no change: lower clamp") << 100.0 << false << "en" << 1.0 << 66.0 << false;
    QTest::newRow("800, change: upper clamp") << 800.0 << true << "en" << 1.0 << 138.0 << true;
}

void TestSupportChrome::championLayout()
{
    QFETCH(qreal, width);
    QFETCH(bool, change);
    QFETCH(QString, language);
    QFETCH(qreal, scale);
    const screens::SupportChampionLook look =
        screens::supportChampionLook(width, change, language, scale);
    QFETCH(qreal, figure);
    // A product of floating-point numbers need not equal the decimal literal bit for bit, so a
    // tiny difference is allowed.
    QVERIFY2(qAbs(look.figure - figure) < 1e-9, qPrintable(QString::number(look.figure)));
    QTEST(look.inlineButton, "inlineButton");
}

void TestSupportChrome::iconOnlyButtonsAndTooltips()
{
    ui::SupportButtonOptions plain;
    plain.icon = QStringLiteral("arrow_back");
    plain.iconOnly = true;
    plain.height = 50;
    ui::SupportButton back(
        QStringLiteral("Back"), [] {}, plain);
    // An icon-only button is square, its width following the height asked for. The label is not
    // lost: it serves as tooltip and accessible name.
    QCOMPARE(back.sizeHint(), QSize(50, 50));
    QCOMPARE(back.toolTip(), QStringLiteral("Back"));
    QCOMPARE(back.accessibleName(), QStringLiteral("Back"));

    ui::SupportButtonOptions framed = plain;
    framed.framed = true;
    ui::SupportButton framedBack(
        QStringLiteral("Back"), [] {}, framed);
    // The frame takes the tooltip away and adds 4 to the height, so 50 becomes 54.
    QVERIFY(framedBack.toolTip().isEmpty());
    QCOMPARE(framedBack.sizeHint().height(), 54);

    // A labelled button is at least 44 wide and as high as asked; no action disables it.
    ui::SupportButton tiny(QStringLiteral("A"), {}, {});
    QVERIFY(tiny.sizeHint().width() >= 44);
    QCOMPARE(tiny.sizeHint().height(), 44);
    QVERIFY(!tiny.isEnabled());
    QVERIFY(tiny.toolTip().isEmpty());
}

void TestSupportChrome::buttonStatesForAssistiveTechnology()
{
    int pressed = 0;
    ui::SupportButtonOptions options;
    options.selected = true;
    ui::SupportButton button(
        QStringLiteral("Ratings"), [&pressed] { ++pressed; }, options);
    button.show();
    // The same interface is kept across setSelected(), so the second check shows that the state is
    // read from the button each time.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Button);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Ratings"));
    QVERIFY(face->state().selected);
    button.setSelected(false);
    QVERIFY(!face->state().selected);
    // A press through the accessibility interface has to run the same action as the mouse click
    // below, so the count goes to 1 and then 2.
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(pressed, 1);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(pressed, 2);
}

void TestSupportChrome::headingHasTheRuleBesideIt()
{
    ui::SupportHeading heading(QStringLiteral("Sound"));
    QVERIFY(vorn_test::showAt(heading, {400, heading.heightForWidth(400)}));
    QCOMPARE(QAccessible::queryAccessibleInterface(heading.label())->role(), QAccessible::Heading);
    QCOMPARE(heading.rule()->height(), 1);
    // The rule starts 9 after the label and runs to the end of the row, so its width is whatever
    // the label leaves of the 400.
    QCOMPARE(heading.rule()->x(), heading.label()->width() + 9);
    QCOMPARE(heading.rule()->x() + heading.rule()->width(), 400);
    // A long text takes at most three quarters of the row.
    heading.setText(QStringLiteral("A very long heading that goes on and on past the row"));
    // Three quarters of 400. No event loop runs in between, so setText() has to lay the row out
    // again at once.
    QVERIFY(heading.label()->width() <= 300);
}

void TestSupportChrome::pageHeaderInAWindow()
{
    ui::SupportScreenOptions options;
    options.caveArt = true;
    options.stackedHeader = true;
    options.logoHeight = 122;
    auto *child = new QWidget;
    ui::SupportScreen page(m_controller, QStringLiteral("Queue"), child, options);
    // One pixel below the limit of 530 from headerRules_data(), so the page starts with the
    // compact header despite the options.
    QVERIFY(vorn_test::showAt(page, {800, 529}));
    QVERIFY(!page.logo()->isVisible());
    QVERIFY(!page.headerLook().stacked);
    QCOMPARE(page.backButton()->toolTip(), m_controller->t(QStringLiteral("back")));
    QCOMPARE(QAccessible::queryAccessibleInterface(page.title())->role(), QAccessible::Heading);
    QVERIFY(child->geometry().top() >= page.backButton()->geometry().bottom());
    QVERIFY(page.title()->isCompact());

    // The title crosses into the stacked header as the same widget: what assistive technology
    // holds of it stays valid, and only its spacing grows.
    ui::ParchmentTitle *const title = page.title();
    QAccessibleInterface *const face = QAccessible::queryAccessibleInterface(title);
    const int compactHeight = title->height();
    // A single pixel more crosses the limit and switches the header.
    page.resize(800, 530);
    QCOMPARE(page.title(), title);
    // The interface would turn invalid if the page had replaced the title with a new widget.
    QVERIFY(face->isValid());
    QCOMPARE(face->role(), QAccessible::Heading);
    QVERIFY(!title->isCompact());
    QVERIFY(title->height() > compactHeight);
    QVERIFY(page.logo()->isVisible());
    QVERIFY(page.headerLook().stacked);
    // Stacked: the back button over the logo's line at its start, the title below it.
    QCOMPARE(page.backButton()->x(), (800 - 560) / 2 + 10);
    QVERIFY(page.title()->geometry().top() >= page.logo()->geometry().bottom());
    QVERIFY(page.title()->width() <= 460);
    QCOMPARE(page.child(), child);
    QVERIFY(child->geometry().top() >= page.title()->geometry().bottom());
    // The content column is 560 wide and centred: in 800 it starts at 120, and the back button
    // sits 10 further in, at 130.
    QCOMPARE(child->width(), 560);

    page.setTitle(QStringLiteral("Lobbies"));
    QCOMPARE(page.title(), title);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Lobbies"));

    // Back without an action of its own goes home.
    m_controller->go(QStringLiteral("queue"));
    // The controller was sent to another screen first, so finding it on "home" afterwards is the
    // work of this click.
    QTest::mouseClick(page.backButton(), Qt::LeftButton);
    QCOMPARE(m_controller->screen(), QStringLiteral("home"));
}

void TestSupportChrome::championPanelFollowsTheDeckAndLanguage()
{
    int changes = 0;
    screens::SupportChampion panel(model(), [&changes] { ++changes; });
    // The layout table's width of 480 plus 30. At 480 the table has the button inline in English
    // but not in Russian, and the language switch below relies on that.
    QVERIFY(vorn_test::showAt(panel, {480 + 30, panel.heightForWidth(510)}));
    QCOMPARE(panel.name(), QStringLiteral("An-Kul"));
    QCOMPARE(panel.characterId(), QStringLiteral("an-kul"));
    QCOMPARE(panel.schoolsLine(), QStringLiteral("Fire / Earth"));
    QVERIFY(panel.look().inlineButton);
    QVERIFY(!panel.figure()); // the lobby variant shows the schools' cards
    QTest::mouseClick(panel.changeButton(), Qt::LeftButton);
    QCOMPARE(changes, 1);

    m_language = QStringLiteral("ru");
    // Changing the member does not reach the panel by itself; refresh() makes it ask the model
    // again.
    panel.refresh();
    QVERIFY(!panel.look().inlineButton);
    QCOMPARE(panel.changeButton()->label(),
             i18n::Strings::load(QStringLiteral("ru"), assets::root())
                 .text(QStringLiteral("social.change_deck")));
    // Being lower than a third of the parent's height shows that the button has left the row
    // beside the text.
    QVERIFY(panel.changeButton()->geometry().top()
            > panel.changeButton()->parentWidget()->height() / 3);

    // A deck without a champion: no name and a portrait with no character (its fallback shows).
    m_deckId = QStringLiteral("water-dark");
    // Built without a change action, the panel has no change button and shows a portrait as its
    // figure, where the panel above had none.
    screens::SupportChampion queue(model());
    QVERIFY(vorn_test::showAt(queue, {400, queue.heightForWidth(400)}));
    QCOMPARE(queue.name(), QString());
    QCOMPARE(queue.characterId(), QString());
    auto *portrait = qobject_cast<ui::Portrait *>(queue.figure());
    QVERIFY(portrait);
    QVERIFY(portrait->showsFallback());
    QVERIFY(!queue.changeButton());
}

QTEST_MAIN(TestSupportChrome)
#include "tst_support_chrome.moc"
