/*
 * Checks the bindings that give kit widgets their text lookup, busy gate, card context and reduced
 * motion flag from a live game controller. A test takes a binding from a fresh controller over
 * in-memory storage, changes the controller and reads the same binding again, so one that had
 * copied its value when made would fail. Teardown disposes the controller and waits until its last
 * owner lets go, which also catches a binding that keeps it alive.
 */
#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/kit/bindings.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"

#include <QTest>

// The kit reads its texts, champions, busy gate and reduced motion from the game controller.
class TestControllerKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void textsFollowTheLanguage();
    void reducedMotionFollowsTheSetting();
    void busyGateRefusesDuringARun();
    void readsNothingOnceTheControllerIsGone();

private:
    std::shared_ptr<GameController> m_controller;
};

void TestControllerKit::init()
{
    // The facade points at a port where nothing listens; nothing here talks to the service.
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()));
    m_controller = GameController::create(
        std::move(facade), std::make_shared<platform::MemoryPreferences>(),
        i18n::Strings::load(QStringLiteral("en"), assets::root()), assets::root());
}

void TestControllerKit::cleanup()
{
    // Empty on the second pass after readsNothingOnceTheControllerIsGone, which calls cleanup()
    // itself; the wait below then succeeds at once.
    if (m_controller) {
        m_controller->dispose();
    }
    const std::weak_ptr<GameController> controller = m_controller;
    m_controller.reset();
    QVERIFY(QTest::qWaitFor([&] { return controller.expired(); }, 5000));
}

void TestControllerKit::textsFollowTheLanguage()
{
    const ui::TextLookup lookup = ui::lookupOf(m_controller);
    const QString english = lookup(QStringLiteral("back"), {});
    QCOMPARE(english, m_controller->t(QStringLiteral("back")));
    m_controller->locale(QStringLiteral("ru"));
    const QString russian = lookup(QStringLiteral("back"), {});
    QVERIFY(!russian.isEmpty());
    QVERIFY(russian != english);
    QCOMPARE(ui::cardContextOf(m_controller).lookup(QStringLiteral("back"), {}), russian);
}

void TestControllerKit::reducedMotionFollowsTheSetting()
{
    ui::DisplaySettings settings;
    settings.setPlatformReducedMotionOverride(false);
    ui::followReducedMotion(m_controller, settings);
    QVERIFY(!settings.reducedMotion());
    m_controller->setting(QStringLiteral("reduced_motion"), true);
    QVERIFY(settings.reducedMotion());
    m_controller->setting(QStringLiteral("reduced_motion"), false);
    QVERIFY(!settings.reducedMotion());
}

void TestControllerKit::busyGateRefusesDuringARun()
{
    const ui::Gate gate = ui::busyGateOf(m_controller);
    QCOMPARE(gate(), std::nullopt);
    bool release = false;
    // A named local, because a coroutine lambda reads its captures through the closure object,
    // which has to outlive the suspended body.
    GameController::Action action = [&release]() -> QCoro::Task<> {
        while (!release) {
            co_await keld_client::sleepFor(std::chrono::milliseconds(5));
        }
    };
    auto running = m_controller->run(action);
    // A refusal carries a text key, not a translated sentence; nullopt means the way is free.
    QCOMPARE(gate(), std::optional<QString>(QStringLiteral("home_action_pending")));
    release = true;
    QVERIFY(QTest::qWaitFor([this] { return !m_controller->busy(); }, 5000));
    QCOMPARE(gate(), std::nullopt);
}

void TestControllerKit::readsNothingOnceTheControllerIsGone()
{
    const ui::TextLookup lookup = ui::lookupOf(m_controller);
    const ui::Gate gate = ui::busyGateOf(m_controller);
    // Drops the controller while the lookup and the gate are still held. The wait inside fails if
    // either of them shares ownership.
    cleanup();
    QCOMPARE(lookup(QStringLiteral("back"), {}), QString());
    QCOMPARE(gate(), std::nullopt);
}

QTEST_MAIN(TestControllerKit)
#include "tst_controller_kit.moc"
