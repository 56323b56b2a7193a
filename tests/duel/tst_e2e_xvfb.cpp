#include "app/core/controller.h"
#include "app/duel/battle_screen.h"
#include "app/duel/drag.h"
#include "app/duel/hand.h"
#include "app/duel/status.h"
#include "app/shell/root.h"

#include "tests/support/x_game.h"
#include "tests/support/xdotool.h"

#include <QTest>

namespace {

using vorn_test::x11::key;
using vorn_test::x11::pointTo;
using vorn_test::x11::xdotool;

QPoint globalCentre(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

// The game on a real X display (the test command's virtual one), driven from outside through
// the X server with xdotool as a player would: a whole bot match against keld-service played by
// dragging cards with the pointer, with an Escape during one drag that returns the card and keeps
// the duel on screen; then a second match played with the keyboard alone (arrows and Enter).
class TestE2eXvfb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void wholeMatchByPointer();
    void wholeMatchByKeyboard();

private:
    duel::BattleScreen *screen() const;
    // Starts a bot match and waits for the duel on screen.
    void startMatch();
    // Plays the match to its plain result page; each round by dragging (pointer) or by keys.
    void playOut(bool pointer);
    void dragCard(duel::HandCard *card, QPoint to, bool escapeMidway);

    std::unique_ptr<vorn_test::XGame> m_game;
    std::shared_ptr<GameController> m_controller;
};

void TestE2eXvfb::initTestCase()
{
    VORN_REQUIRE_X_GAME();
}

void TestE2eXvfb::init()
{
    m_game = std::make_unique<vorn_test::XGame>();
    QVERIFY(m_game->start());
    m_controller = m_game->controller;
}

void TestE2eXvfb::cleanup()
{
    m_controller.reset();
    if (m_game) {
        QVERIFY(m_game->stop());
        m_game.reset();
    }
}

duel::BattleScreen *TestE2eXvfb::screen() const
{
    return qobject_cast<duel::BattleScreen *>(m_game->root()->screenView());
}

void TestE2eXvfb::startMatch()
{
    // The home screen's bot duel button, clicked.
    QWidget *button = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            button = m_game->root()->findChild<QWidget *>(QStringLiteral("home-bot"));
            return button && button->isVisible();
        },
        10000));
    QVERIFY(vorn_test::x11::clickOn(button));
    QVERIFY(QTest::qWaitFor([&] { return screen() && screen()->canPlay(); }, 20000));
    QCOMPARE(m_game->root()->routedScreen(), QStringLiteral("battle"));
}

void TestE2eXvfb::dragCard(duel::HandCard *card, QPoint to, bool escapeMidway)
{
    const QPoint from = globalCentre(card);
    QVERIFY(pointTo(from));
    QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    constexpr int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        QVERIFY(pointTo(from + (to - from) * i / steps));
        if (escapeMidway && i == steps) {
            QVERIFY(QTest::qWaitFor([&] { return screen()->battlefield()->hovering(); }, 3000));
            QVERIFY(key(QStringLiteral("Escape")));
            QVERIFY(QTest::qWaitFor([&] { return !screen()->drag().dragging(); }, 3000));
        }
    }
    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
}

void TestE2eXvfb::playOut(bool pointer)
{
    int rounds = 0;
    bool escaped = false;
    while (!m_controller->finished() || m_controller->presentation().lastRound) {
        QVERIFY2(rounds < 14, "the match did not end within its rounds");
        // The next round opens (after the reveal hold), or the match ends.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return screen()->canPlay()
                       || (m_controller->finished() && !m_controller->presentation().lastRound);
            },
            30000));
        if (!screen()->canPlay()) {
            break;
        }
        const QString round = QString::fromStdString(
            m_controller->presentation().snapshot->value("round", keld_client::Json()).dump());
        if (pointer) {
            QVERIFY(screen()->handCards().size() == 2);
            const QPoint field = globalCentre(screen()->battlefield());
            if (!escaped) {
                // Escape during the drag returns the card; the duel stays on screen.
                dragCard(screen()->handCards().at(0), field, true);
                QCOMPARE(m_controller->screen(), QStringLiteral("battle"));
                QVERIFY(!m_controller->selected());
                escaped = true;
            }
            dragCard(screen()->handCards().at(rounds % 2), field, false);
        } else {
            QVERIFY(key(rounds % 2 ? QStringLiteral("Right") : QStringLiteral("Left")));
            QVERIFY(
                QTest::qWaitFor([&] { return m_controller->selectedIndex() == rounds % 2; }, 3000));
            QVERIFY(key(QStringLiteral("Return")));
        }
        // The service takes the card: the round closes (the bot has chosen) or waits for it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto &snapshot = m_controller->presentation().snapshot;
                return m_controller->selected() || m_controller->presentation().lastRound
                       || m_controller->finished()
                       || (snapshot
                           && QString::fromStdString(
                                  snapshot->value("round", keld_client::Json()).dump())
                                  != round);
            },
            10000));
        QVERIFY(!m_controller->error());
        ++rounds;
        if (m_controller->finished()) {
            // The state that ends the match closes its last round, which is revealed first.
            const auto &last = m_controller->presentation().lastRound;
            QVERIFY2(last, "the match ended without revealing its last round");
            const qint64 lastRound = last->value("round", qint64(0));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return screen()->page() == duel::BattleScreen::Page::Arena
                           && screen()->phase() == duel::Phase::Reveal && screen()->revealedKey()
                           && screen()->revealedKey()->round == lastRound;
                },
                2000));
        }
    }
    QVERIFY(QTest::qWaitFor([&] { return screen()->page() == duel::BattleScreen::Page::Result; },
                            10000));
    QVERIFY(rounds >= 1);
}

void TestE2eXvfb::wholeMatchByPointer()
{
    startMatch();
    if (QTest::currentTestFailed())
        return;
    playOut(true);
}

void TestE2eXvfb::wholeMatchByKeyboard()
{
    startMatch();
    if (QTest::currentTestFailed())
        return;
    playOut(false);
}

QTEST_MAIN(TestE2eXvfb)
#include "tst_e2e_xvfb.moc"
