#include "app/core/controller.h"
#include "app/duel/battle_screen.h"
#include "app/kit/dialogs.h"
#include "app/screens/reader.h"
#include "app/screens/result.h"
#include "app/screens/story.h"
#include "app/shell/root.h"
#include "tests/support/service_controller.h"
#include "tests/support/x_game.h"
#include "tests/support/xdotool.h"

#include <QPushButton>
#include <QTest>

namespace {

using Json = keld_client::Json;

using vorn_test::x11::clickOn;
using vorn_test::x11::key;

} // namespace

// The story in the game's real window on the test command's X display, driven from outside with
// xdotool as a player would: the campaign opened from the home screen, a locked chapter's note
// closed with Escape, the prologue reread by keys and left by its back button, the first chapter
// begun (the rules paged by pointer, the prologue read with Enter, the intro skipped), the duel
// played with the arrow keys and Enter until it is won, the victory narrated and read, and the
// next chapter opened from the result screen.
class TestE2eStoryXvfb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void campaignByPointerAndKeys();

private:
    template<typename T>
    T *find(const QString &name) const
    {
        T *found = m_game.root()->findChild<T *>(name);
        return found && found->isVisible() ? found : nullptr;
    }
    screens::SceneReader *topReader() const;
    // Reads the reader on top to its end with Enter.
    void readWithKeys(const QString &sceneId);
    void playWithKeys();

    vorn_test::XGame m_game;
    std::shared_ptr<GameController> &m_controller = m_game.controller;
};

void TestE2eStoryXvfb::initTestCase()
{
    VORN_REQUIRE_X_GAME();
}

void TestE2eStoryXvfb::cleanup()
{
    QVERIFY(m_game.stop());
}

screens::SceneReader *TestE2eStoryXvfb::topReader() const
{
    ui::DialogLayer *layer = ui::DialogHost::of(m_game.root()).top();
    return layer && !layer->isClosed() ? qobject_cast<screens::SceneReader *>(layer->content())
                                       : nullptr;
}

void TestE2eStoryXvfb::readWithKeys(const QString &sceneId)
{
    QVERIFY(
        QTest::qWaitFor([&] { return topReader() && topReader()->sceneId() == sceneId; }, 15000));
    screens::SceneReader *reader = topReader();
    const QString counter = reader->counterText();
    const int lines = int(counter.section(QLatin1Char('/'), 1).trimmed().toInt());
    QVERIFY(lines > 0);
    for (int line = 1; line <= lines; ++line) {
        QVERIFY2(topReader() == reader, "the reader closed before its last line");
        QCOMPARE(reader->index(), line - 1);
        QVERIFY(key(QStringLiteral("Return")));
        QVERIFY(QTest::qWaitFor([&] { return topReader() != reader || reader->index() == line; },
                                5000));
    }
    QVERIFY(QTest::qWaitFor([&] { return topReader() != reader; }, 5000));
}

void TestE2eStoryXvfb::playWithKeys()
{
    const auto battle = [this] {
        return qobject_cast<duel::BattleScreen *>(m_game.root()->screenView());
    };
    const auto over = [this] {
        return m_controller->finished() && !m_controller->presentation().lastRound;
    };
    QVERIFY(QTest::qWaitFor([&] { return battle() && battle()->canPlay(); }, 20000));
    for (int rounds = 0; !over(); ++rounds) {
        QVERIFY2(rounds < 30, "the match did not end within its rounds");
        QVERIFY(
            QTest::qWaitFor([&] { return over() || (battle() && battle()->canPlay()); }, 30000));
        if (over())
            break;
        // The stronger card: Left picks the first, Right the second.
        const Json hand = m_controller->hand();
        const bool second =
            hand.size() == 2 && hand[1].value("power", 0) > hand[0].value("power", 0);
        QVERIFY(key(second ? QStringLiteral("Right") : QStringLiteral("Left")));
        QVERIFY(QTest::qWaitFor([&] { return m_controller->selectedIndex() == (second ? 1 : 0); },
                                3000));
        const Json round = m_controller->presentation().snapshot->value("round", Json());
        QVERIFY(key(QStringLiteral("Return")));
        QVERIFY(QTest::qWaitFor([&] { return vorn_test::choiceAnswered(*m_controller, round); },
                                10000));
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return battle() && battle()->page() == duel::BattleScreen::Page::Result; }, 10000));
}

void TestE2eStoryXvfb::campaignByPointerAndKeys()
{
    // A fixed seed: the same deals and bot every run.
    QVERIFY2(m_game.start({QStringLiteral("--seed"), QStringLiteral("5")}),
             m_game.service ? m_game.service->standardError().constData() : "no service");
    ui::DialogHost &host = ui::DialogHost::of(m_game.root());

    // The campaign from the home screen.
    QWidget *storyTile = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (storyTile = find<QWidget>(QStringLiteral("home-story"))); }, 10000));
    QVERIFY(clickOn(storyTile));
    screens::StoryScreen *story = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (story = qobject_cast<screens::StoryScreen *>(m_game.root()->screenView())); },
        10000));
    QVERIFY(QTest::qWaitFor([&] { return story->tile(3) && story->tile(3)->isVisible(); }, 5000));

    // A locked chapter explains itself; Escape closes the note and keeps the selection.
    QVERIFY(clickOn(story->tile(3)));
    QVERIFY(QTest::qWaitFor([&] { return host.depth() == 1; }, 5000));
    QVERIFY(key(QStringLiteral("Escape")));
    QVERIFY(QTest::qWaitFor([&] { return host.depth() == 0; }, 5000));
    QCOMPARE(story->selectedChapter(), 1);
    QCOMPARE(m_game.root()->routedScreen(), QStringLiteral("story"));

    // The prologue reread: Enter and the continue button move on; its back button leaves.
    QVERIFY(clickOn(story->prologueButton()));
    QVERIFY(QTest::qWaitFor([&] { return topReader(); }, 5000));
    screens::SceneReader *reader = topReader();
    QCOMPARE(reader->sceneId(), QStringLiteral("prologue"));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY(QTest::qWaitFor([&] { return reader->index() == 1; }, 5000));
    QVERIFY(clickOn(reader->continueButton()));
    QVERIFY(QTest::qWaitFor([&] { return reader->index() == 2; }, 5000));
    QVERIFY(clickOn(reader->skipButton()));
    QVERIFY(QTest::qWaitFor([&] { return host.depth() == 0; }, 5000));
    QCOMPARE(m_game.root()->routedScreen(), QStringLiteral("story"));

    // The first chapter: the rules paged with the pointer, the prologue read with Enter, the
    // intro skipped with the pointer, then the duel.
    QVERIFY(clickOn(story->primaryButton()));
    QVERIFY(QTest::qWaitFor([&] { return find<QWidget>(QStringLiteral("lesson-next")); }, 5000));
    for (int page = 0; page < 10 && find<QWidget>(QStringLiteral("lesson-next")); ++page) {
        QVERIFY(clickOn(find<QWidget>(QStringLiteral("lesson-next"))));
        QTest::qWait(150);
    }
    readWithKeys(QStringLiteral("prologue"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QTest::qWaitFor(
        [&] { return topReader() && topReader()->sceneId() == QStringLiteral("witness-1.intro"); },
        10000));
    QVERIFY(clickOn(topReader()->skipButton()));

    for (int attempt = 0;; ++attempt) {
        QVERIFY2(attempt < 6, "no win against the bot in six matches");
        playWithKeys();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([&] { return screens::resultFacts(*m_controller).saved; }, 10000));
        const bool won = screens::resultFacts(*m_controller).outcome == screens::Outcome::Win;
        // The chapter's closing scene plays over the result, read with Enter.
        readWithKeys(won ? QStringLiteral("witness-1.victory")
                         : QStringLiteral("witness-1.defeat"));
        if (QTest::currentTestFailed() || won)
            break;
        QVERIFY(clickOn(find<QWidget>(QStringLiteral("result-replay"))));
    }
    if (QTest::currentTestFailed())
        return;

    // The result's next chapter: the campaign with chapter 2 open and selected.
    QVERIFY(QTest::qWaitFor([&] { return !m_controller->busy() && host.depth() == 0; }, 10000));
    QWidget *next = find<QWidget>(QStringLiteral("result-next-chapter"));
    QVERIFY(next);
    auto *scroll = m_game.root()->findChild<QWidget *>(QStringLiteral("result-scroll"));
    // The button may lie below the fold: scrolled into view as a player would.
    for (int turn = 0; scroll && turn < 20
                       && next->mapTo(scroll, next->rect().bottomLeft()).y() > scroll->height();
         ++turn) {
        QVERIFY(clickOn(scroll, 5));
        QTest::qWait(100);
    }
    QVERIFY(clickOn(next));
    QVERIFY(QTest::qWaitFor(
        [&] { return (story = qobject_cast<screens::StoryScreen *>(m_game.root()->screenView())); },
        10000));
    QCOMPARE(story->selectedChapter(), 2);
    QCOMPARE(story->tile(2)->state(), screens::ChapterState::Available);
    QCOMPARE(story->tile(1)->state(), screens::ChapterState::Completed);
}

QTEST_MAIN(TestE2eStoryXvfb)
#include "tst_e2e_story_xvfb.moc"
