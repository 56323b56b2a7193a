/*
 * Drives the home screen by mouse and keyboard against a running service process. Before each test
 * init starts a new service and signs in a new guest through startPlayer, and cleanup takes
 * everything down again, so a duel or deck left by one test does not reach the next. showHome
 * builds the screen in an active window, which pressByKeyboard depends on, because Tab moves the
 * focus only there. Where a press leads is read from the controller's screen name; the screens
 * behind it are not built here.
 */
#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/core/json_fields.h"
#include "app/kit/dialogs.h"
#include "app/screens/champion.h"
#include "app/screens/home.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "service-client/transport.h"
#include "tests/support/keld_service_process.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

using namespace std::chrono_literals;

// The home screen over a game controller connected to the real keld-service: every mode is one
// click or one key press away, and the bot duel turns into resume while the match runs.
class TestE2eHome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void everyModeByClickAndByKeyboard();
    void runningDuelIsResumedAndHidesTheCampaign();
    void championLookupsReadTheCatalogue();

private:
    // Starts a controller signed in as a new guest and waits until it is ready.
    bool startPlayer();
    QString t(const char *key) const { return m_controller->t(QLatin1String(key)); }
    void showHome(QSize size);
    // Presses control with the keyboard: Tab from the first control of the menu, then Space.
    bool pressByKeyboard(QAbstractButton *control);

    // The members are destroyed from the last to the first: window, controller and facade go
    // before the service they talk to. cleanup keeps the same order by hand, so a new member has
    // to find its place in both.
    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    std::shared_ptr<api::VornApi> m_api;
    std::shared_ptr<GameController> m_controller;
    std::unique_ptr<QWidget> m_window;
    // The window owns the screen. The QPointer becomes null when the window is deleted, so it does
    // not dangle between two tests.
    QPointer<screens::HomeScreen> m_home;
};

// Asked once before the tests, so a service that was not built is reported with this message and
// not as a failed start in init.
void TestE2eHome::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

void TestE2eHome::init()
{
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    QVERIFY2(m_service->start(), m_service->standardError().constData());
    QVERIFY(startPlayer());
}

// Returns false when the connection is not done within 20 seconds or the controller is not ready
// after it. The credentials and preferences live in memory and start empty, so no earlier sign-in
// is found and the service sees a new guest.
bool TestE2eHome::startPlayer()
{
    keld_client::KeldTiming timing;
    // A short pause between attempts keeps a retried connection from slowing the test down.
    timing.backoffBase = 20ms;
    QUrl origin = m_service->apiBase();
    // The facade is given the service's root, so the path that apiBase carries is replaced.
    origin.setPath(QStringLiteral("/"));
    m_api = api::VornApi::create(
        origin, api::transport::makeClient(), QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()),
        timing);
    ControllerTiming controllerTiming;
    // runningDuelIsResumedAndHidesTheCampaign counts on this value: its wait of 350 ms must cover
    // several ticks.
    controllerTiming.tick = 100ms;
    m_controller = GameController::create(m_api, std::make_shared<platform::MemoryPreferences>(),
                                          i18n::Strings::load(QStringLiteral("en"), assets::root()),
                                          assets::root(), controllerTiming);
    const auto controller = m_controller;
    const auto facade = m_api;
    // The captures live in the lambda object and not in the coroutine's frame. It therefore has a
    // name here; called as a temporary it would be gone when the coroutine goes on after its first
    // suspension.
    auto connect = [controller, facade]() -> QCoro::Task<> {
        co_await controller->initialize();
        co_await facade->connect(true);
        co_await controller->reconnect();
    };
    auto task = connect();
    return QTest::qWaitFor([&] { return task.isReady(); }, 20000) && m_controller->ready();
}

// The window goes first, since its widgets use the controller. dispose and close then end the work
// under way while the service is still running, and the service is stopped last.
void TestE2eHome::cleanup()
{
    m_window.reset();
    // The pointers are null if init stopped before startPlayer had made them.
    if (m_controller)
        m_controller->dispose();
    if (m_api)
        m_api->close();
    // Weak references are taken before the reset and then watched. Coroutines that still hold a
    // shared pointer get up to 10 seconds of event loop to finish; if an object is alive after
    // that, something keeps it and the test fails.
    const std::weak_ptr<GameController> controller = m_controller;
    const std::weak_ptr<api::VornApi> facade = m_api;
    const std::weak_ptr<keld_client::KeldClient> client = m_api ? m_api->keld() : nullptr;
    m_controller.reset();
    m_api.reset();
    QVERIFY(QTest::qWaitFor(
        [&] { return controller.expired() && facade.expired() && client.expired(); }, 10000));
    m_service.reset();
}

// No layout manages the window, so the screen's geometry is set by hand and does not follow a
// later resize.
void TestE2eHome::showHome(QSize size)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(size);
    m_home = new screens::HomeScreen(m_controller, m_window.get());
    m_home->setGeometry(m_window->rect());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// Starts at the deck strip and sends Tab to whatever has the focus, at most 12 times, until the
// control is reached. The limit ends the loop when the control is not in the Tab chain; the result
// is then false and Space is not sent.
bool TestE2eHome::pressByKeyboard(QAbstractButton *control)
{
    auto *first = m_home->findChild<QWidget *>(QStringLiteral("home-deck"));
    first->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 12 && QApplication::focusWidget() != control; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (QApplication::focusWidget() != control)
        return false;
    QTest::keyClick(control, Qt::Key_Space);
    return true;
}

void TestE2eHome::everyModeByClickAndByKeyboard()
{
    showHome({1280, 720});
    QVERIFY(QTest::qWaitFor(
        [&] { return m_home->findChild<QWidget *>(QStringLiteral("home-deck"))->isVisible(); },
        5000));
    QVERIFY(!m_home->findChild<QWidget *>(QStringLiteral("home-loading"))->isVisible());
    // The bot duel is not in this list, because it starts a match and has to wait for the service.
    // It comes last, after both rounds over the other modes.
    const QList<QPair<QString, QString>> modes{
        {"home-deck", "decks"},        {"home-story", "story"},     {"home-friend", "friend"},
        {"home-lobbies", "lobbies"},   {"home-ratings", "ratings"}, {"home-guide", "help"},
        {"home-settings", "settings"},
    };
    for (const bool keyboard : {false, true}) {
        for (const auto &[name, screen] : modes) {
            auto *control = m_home->findChild<QAbstractButton *>(name);
            QVERIFY2(control, qPrintable(name));
            if (keyboard)
                QVERIFY2(pressByKeyboard(control), qPrintable(name + " is not reached by Tab"));
            else
                QTest::mouseClick(control, Qt::LeftButton);
            QVERIFY2(QTest::qWaitFor([&] { return m_controller->screen() == screen; }, 3000),
                     qPrintable(name + " -> " + m_controller->screen()));
            // The mode opens at once, with no dialog asking first. Going back home afterwards
            // gives the next press the same starting point, with the same widgets.
            QCOMPARE(ui::DialogHost::of(m_window.get()).depth(), 0);
            m_controller->go(QStringLiteral("home"));
        }
    }
    // The bot duel, by keyboard.
    auto *primary = m_home->findChild<ui::OstleButton *>(QStringLiteral("home-bot"));
    QCOMPARE(primary->label(), t("fight_bot"));
    QVERIFY(pressByKeyboard(primary));
    QVERIFY(
        QTest::qWaitFor([&] { return m_controller->screen() == QLatin1String("battle"); }, 15000));
    QVERIFY(m_controller->presentation().snapshot.has_value());
}

void TestE2eHome::runningDuelIsResumedAndHidesTheCampaign()
{
    showHome({1280, 720});
    auto *primary = m_home->findChild<ui::OstleButton *>(QStringLiteral("home-bot"));
    auto *story = m_home->findChild<screens::HomeMenuTile *>(QStringLiteral("home-story"));
    auto *friendTile = m_home->findChild<screens::HomeMenuTile *>(QStringLiteral("home-friend"));
    auto *lobby = m_home->findChild<screens::HomeMenuTile *>(QStringLiteral("home-lobbies"));
    QVERIFY(story->isVisible());
    // While the campaign tile is shown, the friend tile is narrower than the lobby tile. With the
    // campaign hidden it must take up the freed width and match the lobby tile, which is checked
    // below.
    QVERIFY(friendTile->width() < lobby->width());
    // The counter is read before the duel starts, so that the later comparison shows the screen
    // did update itself.
    const int changes = m_home->changes();
    QTest::mouseClick(primary, Qt::LeftButton);
    QVERIFY(
        QTest::qWaitFor([&] { return m_controller->screen() == QLatin1String("battle"); }, 15000));
    m_controller->go(QStringLiteral("home"));
    // The same widgets, changed in place.
    QVERIFY(QTest::qWaitFor([&] { return primary->label() == t("resume_match"); }, 3000));
    QVERIFY(m_home->changes() > changes);
    QVERIFY(!story->isVisible());
    QCOMPARE(friendTile->width(), lobby->width());
    QCOMPARE(primary->options().subtitle, QString());
    QCOMPARE(primary->options().icon, QStringLiteral("play_circle_outline"));
    // Ticks while nothing changes leave the screen alone.
    const int settled = m_home->changes();
    // 350 ms is at least three ticks of 100 ms. A screen that rebuilt itself on each tick would
    // raise the counter here, and could lose the keyboard focus that the next step needs.
    QTest::qWait(350);
    QCOMPARE(m_home->changes(), settled);
    QVERIFY(pressByKeyboard(primary));
    QVERIFY(
        QTest::qWaitFor([&] { return m_controller->screen() == QLatin1String("battle"); }, 15000));
}

// Checks the lookups without a screen first, then the home screen that uses them. An unknown deck
// gives an empty optional from champion and an empty string from championName, so callers have to
// allow for both.
void TestE2eHome::championLookupsReadTheCatalogue()
{
    const QString deckId = QStringLiteral("fire-earth");
    const auto entry = screens::champion(*m_controller, deckId);
    QVERIFY(entry.has_value());
    QCOMPARE(fields::text(*entry, "deck_id").value_or(QString()), deckId);
    const QString characterId = fields::text(*entry, "character_id").value_or(QString());
    QVERIFY(!characterId.isEmpty());
    // A copy: changing it leaves the catalogue as it was.
    auto copy = *entry;
    copy["name"] = "changed";
    QVERIFY(screens::champion(*m_controller, deckId)->value("name", screens::Json())
            == entry->value("name", screens::Json()));
    QVERIFY(!screens::champion(*m_controller, QStringLiteral("no-such-deck")));
    QCOMPARE(screens::championName(*m_controller, QStringLiteral("no-such-deck")), QString());

    const QString english = screens::championName(*m_controller, deckId);
    QCOMPARE(english, m_controller->characterName(characterId));
    // The lookup follows the controller's language from the next call on. Russian stays set for
    // the rest of the test, which is why the strip is compared with the Russian name.
    m_controller->locale(QStringLiteral("ru"));
    const QString russian = screens::championName(*m_controller, deckId);
    QVERIFY(!russian.isEmpty());
    QVERIFY(russian != english);

    // The home strip shows the chosen deck's champion in the current language.
    m_controller->chooseDeck(deckId);
    showHome({800, 900});
    auto *strip = m_home->findChild<screens::HomeDeckStrip *>(QStringLiteral("home-deck"));
    QCOMPARE(strip->content().champion, russian);
    QCOMPARE(strip->content().schools, QStringList({"fire", "earth"}));
    QVERIFY(m_home->heroFigure());
    QCOMPARE(m_home->heroFigure()->objectName(), QStringLiteral("home-hero-fire-earth"));
    QCOMPARE(m_home->heroFigure()->accessibleName(), russian);
    // Another deck: a new figure.
    QPointer<ui::ChampionFigure> old = m_home->heroFigure();
    m_controller->chooseDeck(QStringLiteral("water-air"));
    QVERIFY(QTest::qWaitFor([&] { return old.isNull(); }, 3000));
    QCOMPARE(m_home->heroFigure()->objectName(), QStringLiteral("home-hero-water-air"));
}

QTEST_MAIN(TestE2eHome)
#include "tst_e2e_home.moc"
