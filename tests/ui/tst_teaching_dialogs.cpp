/*
 * Opens the lesson pages, the rule panels and the duel's dialogs in a real window, drives them
 * with synthetic clicks and keys, and checks what they show, store and lead to. Qt Test runs init
 * and cleanup around each test and data row, so each starts with its own preference store,
 * controller and window. Dialogs live on the DialogHost of that window: a test opens one through a
 * show function, reaches it through topContent, and waits for the returned task to become ready as
 * the sign that it has ended. The text scale is shared by the whole process, so it is overridden
 * before and released after each run.
 */
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/screens/duel_dialogs.h"
#include "app/screens/lessons.h"
#include "app/screens/rules.h"

#include "platform/memory_preferences.h"
#include "tests/support/offline_controller.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The preference that records the lessons as seen, as stored.
const QString rulesSeenKey = QStringLiteral("story_rules_seen");

} // namespace

// The lessons, the rule panels and the duel's dialogs, offscreen, over a game controller that
// talks to no service.
class TestTeachingDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row it adds.
    void pinnedActionsNeedRoomAndUnscaledText_data();
    void pinnedActionsNeedRoomAndUnscaledText();
    void rulePicturesGoBesideFrom650_data();
    void rulePicturesGoBesideFrom650();
    void rulesListTheirPanelsInOrder();
    void seenLessonsOpenNothing();
    void lessonsRefuseBackAndTapOutsideAndStoreAfterSkip();
    void lessonsWalkToTheLastPage();
    void duelDialogPinsOnlyWithRoom();
    void duelMenuOpensTheRulesAsTheOnlyDialog();
    void duelMenuButtonsGoWhereTheySay_data();
    void duelMenuButtonsGoWhereTheySay();
    void rulesDialogHomeClosesThenGoesHome();

private:
    // Expected texts come from the controller's own lookup, so rewording a text does not break a
    // test that compares it.
    QString t(const char *key) const { return m_controller->t(QLatin1String(key)); }
    // The top layer's content.
    QWidget *topContent() const;

    // The same store is given to the controller, so a test can plant a value before a dialog opens
    // and read back what the dialog wrote.
    std::shared_ptr<platform::MemoryPreferences> m_preferences;
    std::shared_ptr<GameController> m_controller;
    std::unique_ptr<QWidget> m_window;
};

void TestTeachingDialogs::init()
{
    // The store must exist before the controller, which is built on it.
    m_preferences = std::make_shared<platform::MemoryPreferences>();
    m_controller = vorn_test::offlineController(m_preferences);
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The pinning tests depend on the text scale, so it is fixed at 1.0 instead of being left to
    // the machine's settings.
    ui::displaySettings().setTextScaleOverride(1.0);
}

void TestTeachingDialogs::cleanup()
{
    ui::displaySettings().setTextScaleOverride(std::nullopt);
    // The window goes before the controller is released, because dialogs still open in it were
    // handed the same controller.
    m_window.reset();
    QVERIFY(vorn_test::releaseController(m_controller));
}

// Returns null when no dialog is open. Tests that use the result without a check do so right after
// opening one.
QWidget *TestTeachingDialogs::topContent() const
{
    ui::DialogLayer *layer = ui::DialogHost::of(m_window.get()).top();
    return layer ? layer->content() : nullptr;
}

// The rows sit on both sides of each limit: 390 high is enough and 389 is not. For the scale, a 22
// pixel text may grow to 26 at most: 26 / 22 is about 1.18 and passes, while 1.19 gives 26.18 and
// fails. The last row shows that height alone does not pin anything without a scroll body.
void TestTeachingDialogs::pinnedActionsNeedRoomAndUnscaledText_data()
{
    QTest::addColumn<bool>("scrollBody");
    QTest::addColumn<qreal>("innerHeight");
    QTest::addColumn<qreal>("textScale");
    QTest::addColumn<bool>("pinned");
    QTest::newRow("room, unscaled") << true << 390.0 << 1.0 << true;
    QTest::newRow("one short") << true << 389.0 << 1.0 << false;
    QTest::newRow("22 maps to 26") << true << 600.0 << 26.0 / 22 << true;
    QTest::newRow("22 maps above 26") << true << 600.0 << 1.19 << false;
    QTest::newRow("no scroll body") << false << 900.0 << 1.0 << false;
}

void TestTeachingDialogs::pinnedActionsNeedRoomAndUnscaledText()
{
    QFETCH(bool, scrollBody);
    QFETCH(qreal, innerHeight);
    QFETCH(qreal, textScale);
    QFETCH(bool, pinned);
    QCOMPARE(screens::pinsActions(scrollBody, innerHeight, textScale), pinned);
}

void TestTeachingDialogs::rulePicturesGoBesideFrom650_data()
{
    QTest::addColumn<int>("innerWidth");
    QTest::addColumn<bool>("beside");
    QTest::newRow("649") << 649 << false;
    QTest::newRow("650") << 650 << true;
}

// Checks the width rule twice: first as a bare function, then in the geometry of a real panel, so
// the two cannot drift apart.
void TestTeachingDialogs::rulePicturesGoBesideFrom650()
{
    QFETCH(int, innerWidth);
    QFETCH(bool, beside);
    QCOMPARE(screens::picturesBeside(innerWidth), beside);
    // A panel whose inside is that wide places its picture accordingly.
    const QMargins spacing = ui::frameSpacing(ui::dialogFrame(false));
    screens::RulePanel panel(QStringLiteral("A rule worth reading."),
                             screens::rulePicture(QStringLiteral("tutorial_types")));
    // The limit applies to the width inside the frame, so the frame's left and right spacing is
    // added to get the outer width to resize to.
    const int width = innerWidth + spacing.left() + spacing.right();
    panel.resize(width, panel.heightForWidth(width));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.pictureBeside(), beside);
    const QRect picture = panel.picture()->geometry();
    const QRect text = panel.text()->geometry();
    if (beside) {
        QCOMPARE(picture.width(), 288);
        // QRect::right() is the last pixel inside, so one is added before the gap. A picture 288
        // wide at x 0 ends at 287, and the text then starts at 287 + 1 + 24 = 312.
        QCOMPARE(text.left(), picture.right() + 1 + 24);
    } else {
        // Stacked, the picture takes the full inner width and the text follows 16 pixels below its
        // last row.
        QCOMPARE(picture.width(), innerWidth);
        QCOMPARE(text.top(), picture.bottom() + 1 + 16);
    }
    // The picture keeps a 3 to 2 shape whatever the placement: 300 wide asks for 200 high.
    QCOMPARE(panel.picture()->heightForWidth(300), 200);
}

void TestTeachingDialogs::rulesListTheirPanelsInOrder()
{
    // The first flag adds the warning panel at the front and the second turns the pictures on. The
    // order of the names is part of the check, since readers meet the rules in this order.
    screens::TutorialRules withWarning(m_controller, true, false);
    QStringList names;
    for (const screens::RulePanel *panel : withWarning.panels())
        names.append(panel->objectName());
    QCOMPARE(names, QStringList({"rule-tutorial_home_warning", "rule-tutorial_intro",
                                 "rule-tutorial_types", "rule-tutorial_full", "rule-tutorial_death",
                                 "rule-tutorial_exhaustion", "rule-tutorial_timer",
                                 "rule-input_hint", "rule-tutorial_return"}));
    QVERIFY(!withWarning.panels().first()->picture());
    QCOMPARE(withWarning.panels().at(1)->text()->text(), t("tutorial_intro"));

    screens::TutorialRules withImages(m_controller, false, true);
    // One panel fewer than the nine above, because the warning is left out. The introduction
    // therefore comes first, and it has a picture.
    QCOMPARE(withImages.panels().size(), 8);
    QCOMPARE(withImages.panels().first()->picture()->picture(),
             QStringLiteral("assets/images/tutorial/tutorial_drag_v1.webp"));
    QCOMPARE(withImages.panels().last()->picture()->picture(),
             QStringLiteral("assets/images/tutorial/tutorial_return.webp"));
    for (const screens::RulePanel *panel : withImages.panels())
        QVERIFY(QAccessible::queryAccessibleInterface(panel->picture())->state().invisible);
}

void TestTeachingDialogs::seenLessonsOpenNothing()
{
    // The flag is planted before the call, so the task must come back ready at once, without the
    // event loop running and without a dialog having been opened.
    m_preferences->setBoolean(rulesSeenKey, true);
    auto task = screens::showFirstStoryRules(m_window.get(), m_controller);
    QVERIFY(task.isReady());
    QCOMPARE(ui::DialogHost::of(m_window.get()).depth(), 0);
}

void TestTeachingDialogs::lessonsRefuseBackAndTapOutsideAndStoreAfterSkip()
{
    const QString seen = rulesSeenKey;
    auto task = screens::showFirstStoryRules(m_window.get(), m_controller);
    ui::DialogHost &host = ui::DialogHost::of(m_window.get());
    QCOMPARE(host.depth(), 1);
    auto *dialog = qobject_cast<screens::LessonDialog *>(topContent());
    QVERIFY(dialog);
    QCOMPARE(dialog->page(), 0);

    // Back (the action and Escape) and a tap on the barrier leave it open.
    QVERIFY(host.back());
    QTest::keyClick(host.top(), Qt::Key_Escape);
    // A point two pixels from the layer's corner lies on the barrier, outside the dialog in the
    // middle.
    QTest::mouseClick(host.top(), Qt::LeftButton, {}, QPoint(2, 2));
    // A close that was only queued gets its chance to happen here. Without this the depth check
    // could pass too early.
    QCoreApplication::processEvents();
    QCOMPARE(host.depth(), 1);
    QVERIFY(!task.isReady());
    // Nothing is stored while the lessons are open: an end now shows them again next time.
    QVERIFY(!m_preferences->contains(seen));

    QTest::mouseClick(dialog->skipButton(), Qt::LeftButton);
    // Closing takes a few turns of the event loop, so the test keeps it running until the task is
    // ready, for five seconds at most.
    QVERIFY(QTest::qWaitFor([&] { return task.isReady(); }, 5000));
    QCOMPARE(host.depth(), 0);
    // The stored value is compared as an optional, so a missing key fails just as a stored false
    // does.
    QCOMPARE(m_preferences->boolean(seen), std::optional<bool>(true));

    // Never again.
    auto again = screens::showFirstStoryRules(m_window.get(), m_controller);
    QVERIFY(again.isReady());
    QCOMPARE(host.depth(), 0);
}

void TestTeachingDialogs::lessonsWalkToTheLastPage()
{
    auto task = screens::showFirstStoryRules(m_window.get(), m_controller);
    auto *dialog = qobject_cast<screens::LessonDialog *>(topContent());
    QVERIFY(dialog);
    auto *text = dialog->findChild<QLabel *>(QStringLiteral("lesson-text"));
    auto *heading = dialog->findChild<QWidget *>(QStringLiteral("lesson-heading"));
    auto *picture = dialog->findChild<screens::TutorialPicture *>(QStringLiteral("lesson-picture"));
    QVERIFY(text && heading && picture);
    QCOMPARE(text->text(), t("lesson.choose"));
    QVERIFY(heading->isVisible());
    QCOMPARE(dialog->nextButton()->objectName(), QStringLiteral("lesson-next"));
    // The picture only decorates: assistive technology reads the text and skips the picture.
    QAccessibleInterface *const pictureFace = QAccessible::queryAccessibleInterface(picture);
    QVERIFY(pictureFace && pictureFace->state().invisible);
    QVERIFY(!QAccessible::queryAccessibleInterface(text)->state().invisible);
    // Next has the focus, so confirm reads on.
    QCOMPARE(m_window->focusWidget(), dialog->nextButton());

    // The two lists run in parallel and the index is the page number. Lesson and picture names
    // differ, so page 2 pairs "creatures" with "tutorial_full".
    const QStringList lessons{"choose", "types", "creatures", "healing", "exhaustion", "timer"};
    const QStringList pictures{"tutorial_drag_v1", "tutorial_types",      "tutorial_full",
                               "tutorial_death",   "tutorial_exhaustion", "tutorial_timer"};
    // Covers pages 0 to 4, which share the same button label. Page 5 is checked after the loop,
    // because it hides the heading and has its own label.
    for (int page = 0; page < 5; ++page) {
        QCOMPARE(dialog->page(), page);
        // The buffer behind qPrintable lives until the end of the full expression, which is long
        // enough for the lookup inside it.
        QCOMPARE(text->text(), t(qPrintable(QStringLiteral("lesson.") + lessons[page])));
        QCOMPARE(picture->picture(), screens::tutorialPicture(pictures[page]));
        QCOMPARE(dialog->nextButton()->label(), t("next"));
        // Scrolled down, the next page starts at the top again.
        dialog->column()->bodyScroll()->verticalScrollBar()->setValue(40);
        QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
        QCOMPARE(dialog->column()->bodyScroll()->verticalScrollBar()->value(), 0);
    }
    QCOMPARE(dialog->page(), 5);
    QVERIFY(!heading->isVisible());
    QCOMPARE(dialog->nextButton()->label(), t("lesson_continue"));
    // Reaching the last page does not end the lessons. Only the press that follows completes the
    // task and stores the flag, the same one that skipping stores.
    QVERIFY(!task.isReady());
    QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return task.isReady(); }, 5000));
    QCOMPARE(m_preferences->boolean(rulesSeenKey), std::optional<bool>(true));
}

void TestTeachingDialogs::duelDialogPinsOnlyWithRoom()
{
    // Rules in a tall window: the buttons stay in view below the scrolling rules.
    m_window->resize(900, 700);
    auto rules = screens::showBattleRulesDialog(m_window.get(), m_controller);
    auto *dialog = qobject_cast<screens::DuelDialog *>(topContent());
    QVERIFY(dialog);
    QCOMPARE(dialog->title()->text(), t("tutorial"));
    QVERIFY(dialog->title()->isHeading());
    QVERIFY(dialog->width() <= screens::duelDialogMaxWidth + 24);
    QVERIFY(dialog->pinned());
    auto *proceed = dialog->findChild<QWidget *>(QStringLiteral("rules-continue"));
    QVERIFY(proceed);
    // The button's lower edge is mapped into the dialog's coordinates. If it is no lower than the
    // dialog's height, the button is in view.
    const QPoint bottom = proceed->mapTo(dialog, QPoint(0, proceed->height()));
    QVERIFY2(bottom.y() <= dialog->height(), "the pinned button shows without scrolling");

    // 389 high inside the frame: one column scrolls, buttons included.
    const QMargins spacing = ui::frameSpacing(ui::dialogFrame(true));
    // The window height is built outwards from the height wanted inside: 389, plus the inset above
    // and below the dialog, plus the frame's own spacing. The result lands one pixel under the
    // limit that pinsActions uses.
    m_window->resize(900,
                     389 + 2 * screens::duelDialogVerticalInset + spacing.top() + spacing.bottom());
    QVERIFY(QTest::qWaitFor([&] { return !dialog->pinned(); }, 2000));
    // One pixel more must pin the buttons again, which shows that an open dialog switches in both
    // directions.
    m_window->resize(900,
                     390 + 2 * screens::duelDialogVerticalInset + spacing.top() + spacing.bottom());
    QVERIFY(QTest::qWaitFor([&] { return dialog->pinned(); }, 2000));

    // Larger text scrolls everything too.
    ui::displaySettings().setTextScaleOverride(1.3);
    // The window is tall again, so only the scale can unpin the buttons now: 22 × 1.3 is 28.6,
    // above the 26 allowed.
    m_window->resize(900, 700);
    QVERIFY(QTest::qWaitFor([&] { return !dialog->pinned(); }, 2000));
    // Closing from the host instead of a button must still complete the task, or code waiting on
    // it would hang.
    ui::DialogHost::of(m_window.get()).closeAll();
    QVERIFY(QTest::qWaitFor([&] { return rules.isReady(); }, 5000));

    // The menu has no scroll body: never pinned, and a tap outside closes it.
    ui::displaySettings().setTextScaleOverride(1.0);
    auto menu = screens::showDuelMenu(m_window.get(), m_controller);
    auto *menuDialog = qobject_cast<screens::DuelDialog *>(topContent());
    QVERIFY(menuDialog);
    QVERIFY(!menuDialog->pinned());
    QTest::mouseClick(ui::DialogHost::of(m_window.get()).top(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(QTest::qWaitFor([&] { return menu.isReady(); }, 5000));
}

void TestTeachingDialogs::duelMenuOpensTheRulesAsTheOnlyDialog()
{
    auto menu = screens::showDuelMenu(m_window.get(), m_controller);
    ui::DialogHost &host = ui::DialogHost::of(m_window.get());
    QCOMPARE(topContent()->objectName(), QStringLiteral("duel-menu"));
    QCOMPARE(m_window->focusWidget()->objectName(), QStringLiteral("menu-resume"));
    int most = 0;
    // The connection ends with this test (it writes into a local), not when the window goes.
    QObject listening;
    // Records the greatest depth seen at each change of the host. If the rules opened on top of
    // the menu, the depth would reach 2 for a moment, which a check at the end alone would miss.
    connect(&host, &ui::DialogHost::changed, &listening,
            [&] { most = std::max(most, host.depth()); });
    auto *rules = topContent()->findChild<QAbstractButton *>(QStringLiteral("menu-rules"));
    QVERIFY(rules);
    QCOMPARE(qobject_cast<ui::OstleButton *>(rules)->label(), t("tutorial"));
    QTest::mouseClick(rules, Qt::LeftButton);
    // The menu's task completes while the rules stay open, so a depth of 1 here counts the rules
    // and not the menu.
    QVERIFY(QTest::qWaitFor([&] { return menu.isReady(); }, 5000));
    QCOMPARE(host.depth(), 1);
    QCOMPARE(most, 1);
    QCOMPARE(topContent()->objectName(), QStringLiteral("battle-rules-dialog"));
    // The rules show the warning first and no pictures.
    auto *first =
        topContent()->findChild<screens::RulePanel *>(QStringLiteral("rule-tutorial_home_warning"));
    QVERIFY(first);
    QVERIFY(!first->picture());
}

void TestTeachingDialogs::duelMenuButtonsGoWhereTheySay_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("screen");
    QTest::newRow("resume") << "menu-resume"
                            << "battle";
    QTest::newRow("settings") << "menu-settings"
                              << "settings";
    QTest::newRow("home") << "menu-home"
                          << "home";
}

void TestTeachingDialogs::duelMenuButtonsGoWhereTheySay()
{
    QFETCH(QString, button);
    QFETCH(QString, screen);
    // Starts from a known screen, so the "resume" row proves that the screen was left alone, while
    // the other rows prove a change.
    m_controller->go(QStringLiteral("battle"));
    auto menu = screens::showDuelMenu(m_window.get(), m_controller);
    QVERIFY(!menu.isReady());
    auto *pressed = topContent()->findChild<QAbstractButton *>(button);
    QVERIFY(pressed);
    QTest::mouseClick(pressed, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return menu.isReady(); }, 5000));
    QCOMPARE(ui::DialogHost::of(m_window.get()).depth(), 0);
    QCOMPARE(m_controller->screen(), screen);
}

void TestTeachingDialogs::rulesDialogHomeClosesThenGoesHome()
{
    // The first half is the counterpart: continuing closes the same dialog but stays in the
    // battle. Only then is it opened again to press home.
    m_controller->go(QStringLiteral("battle"));
    auto rules = screens::showBattleRulesDialog(m_window.get(), m_controller);
    auto *proceed = topContent()->findChild<QAbstractButton *>(QStringLiteral("rules-continue"));
    QTest::mouseClick(proceed, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return rules.isReady(); }, 5000));
    QCOMPARE(m_controller->screen(), QStringLiteral("battle"));

    auto again = screens::showBattleRulesDialog(m_window.get(), m_controller);
    auto *home = topContent()->findChild<QAbstractButton *>(QStringLiteral("rules-home"));
    QTest::mouseClick(home, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return again.isReady(); }, 5000));
    QCOMPARE(ui::DialogHost::of(m_window.get()).depth(), 0);
    QCOMPARE(m_controller->screen(), QStringLiteral("home"));
}

// Supplies a main with the application object that widgets need. The class has Q_OBJECT inside a
// .cpp, so the moc output has to be included below it.
QTEST_MAIN(TestTeachingDialogs)
#include "tst_teaching_dialogs.moc"
