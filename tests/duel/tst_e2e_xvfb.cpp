#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/duel/battle_screen.h"
#include "app/duel/drag.h"
#include "app/duel/hand.h"
#include "app/duel/status.h"
#include "app/kit/theme.h"
#include "app/shell/app.h"
#include "app/shell/root.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "tests/support/keld_service_process.h"
#include "tests/support/required.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// Runs xdotool with arguments and waits for it, the event loop running meanwhile.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(5000)) {
        return false;
    }
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList at(QPoint point)
{
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
            QString::number(point.y())};
}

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

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    std::unique_ptr<app::Started> m_started;
    std::shared_ptr<GameController> m_controller;
};

void TestE2eXvfb::initTestCase()
{
    VORN_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "no X display (run under xvfb-run)");
    VORN_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is not installed");
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
    ui::installGameTheme(*qApp);
    ui::loadFonts(QDir(assets::root()).filePath(QStringLiteral("fonts")));
}

void TestE2eXvfb::init()
{
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    QVERIFY(m_service->start());
    QUrl origin = m_service->apiBase();
    origin.setPath(QStringLiteral("/"));
    qputenv("VORN_OSTLE_ORIGIN", origin.toString().toUtf8());
    app::StartOptions options;
    options.openPreferences = [] { return std::make_shared<platform::MemoryPreferences>(); };
    options.secureStore = [] { return std::make_shared<platform::MemorySecureStore>(); };
    options.platformLocale = [] { return QStringLiteral("en"); };
    m_started = std::make_unique<app::Started>(app::startApp(std::move(options)));
    QVERIFY(m_started->root);
    m_controller = m_started->root->controller();
    QWidget *window = m_started->window();
    window->resize(1280, 720);
    window->move(0, 0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return m_controller->ready(); }, 20000));
}

void TestE2eXvfb::cleanup()
{
    if (m_started) {
        std::weak_ptr<GameController> controller = m_controller;
        m_controller.reset();
        m_started->root->dispose();
        m_started.reset();
        QVERIFY(QTest::qWaitFor([&] { return controller.expired(); }, 10000));
    }
    m_service.reset();
}

duel::BattleScreen *TestE2eXvfb::screen() const
{
    return qobject_cast<duel::BattleScreen *>(m_started->root->screenView());
}

void TestE2eXvfb::startMatch()
{
    // The home screen's bot duel button, clicked.
    QWidget *button = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            button = m_started->root->findChild<QWidget *>(QStringLiteral("home-bot"));
            return button && button->isVisible();
        },
        10000));
    QVERIFY(xdotool(at(globalCentre(button))));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QVERIFY(QTest::qWaitFor([&] { return screen() && screen()->canPlay(); }, 20000));
    QCOMPARE(m_started->root->routedScreen(), QStringLiteral("battle"));
}

void TestE2eXvfb::dragCard(duel::HandCard *card, QPoint to, bool escapeMidway)
{
    const QPoint from = globalCentre(card);
    QVERIFY(xdotool(at(from)));
    QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    constexpr int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        QVERIFY(xdotool(at(from + (to - from) * i / steps)));
        if (escapeMidway && i == steps) {
            QVERIFY(QTest::qWaitFor([&] { return screen()->battlefield()->hovering(); }, 3000));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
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
            QVERIFY(xdotool({QStringLiteral("key"),
                             rounds % 2 ? QStringLiteral("Right") : QStringLiteral("Left")}));
            QVERIFY(
                QTest::qWaitFor([&] { return m_controller->selectedIndex() == rounds % 2; }, 3000));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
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
