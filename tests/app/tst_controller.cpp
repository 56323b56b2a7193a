/*
 * Drives a GameController through run(), resume(), its settings and initialize() while its facade
 * points at a local port, and checks the state it shows afterwards. Most test slots hand a
 * coroutine to CO_RUN, and the controller comes from makeController(), which also keeps it in
 * m_controller so that cleanup() can dispose of it and wait until it is destroyed. The preferences
 * and the asset folder are made anew in init() and have to exist before makeController() passes
 * them on. Tests that need an action to be still in progress share a Gate with it and open it
 * themselves, so the overlap does not depend on timing.
 */
#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"

#include "platform/memory_preferences.h"
#include "platform/memory_secure_store.h"
#include "service-client/async.h"
#include "tests/support/coro_test.h"
#include "tests/support/eventually.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using keld_client::Json;

namespace {

// An action that waits until the test opens its gate, counting how often it started.
struct Gate
{
    // Polled by the action, so a change takes effect when the current 5 ms sleep ends, not at
    // once.
    bool open = false;
    // Raised before the gate is first looked at, so an action stuck at a shut gate counts as
    // started.
    int started = 0;
};

// The gate is shared, so the test and a suspended action see the same flags. The captured pointer
// belongs to the closure and not to the coroutine frame, so the Action must live until its
// coroutine ends; the tests keep each one in a named local for that.
GameController::Action gatedAction(std::shared_ptr<Gate> gate)
{
    return [gate]() -> QCoro::Task<> {
        ++gate->started;
        while (!gate->open) {
            co_await keld_client::sleepFor(5ms);
        }
    };
}

// Takes an exception_ptr so that one helper can raise different exception types unchanged. The
// sleep comes first, so the failure arises in a resumed coroutine and not inside the call that
// started it.
GameController::Action failingWith(std::exception_ptr failure)
{
    return [failure]() -> QCoro::Task<> {
        co_await keld_client::sleepFor(1ms);
        std::rethrow_exception(failure);
    };
}

} // namespace

// The controller's own rules, without a service: the busy rule of run(), the deferred resume,
// settings and the start-up that survives a broken installation. The facade points at an origin
// nothing listens on; calls that reach it fail at once.
class TestController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Qt Test calls slots that return void, so a coroutine test has a slot here that passes it to
    // CO_RUN.
    void secondRunWhileBusyIsDropped() { CO_RUN(doSecondRunWhileBusyIsDropped()); }
    // Qt Test fills the rows from the _data slot, then runs the test once per row with init() and
    // cleanup() around each.
    void runFailuresEndAsErrorCodes_data();
    void runFailuresEndAsErrorCodes() { CO_RUN(doRunFailuresEndAsErrorCodes()); }
    void resumeAskedTwiceDuringRunIsReplayedOnce() { CO_RUN(doResumeAskedTwiceIsReplayedOnce()); }
    void settingsLoadWithDefaultsAndClamping_data();
    void settingsLoadWithDefaultsAndClamping() { CO_RUN(doSettingsLoad()); }
    void musicVolumeIgnoresValuesThatAreNotNumbers();
    void analyticsSettingIgnoredBeforeReady() { CO_RUN(doAnalyticsIgnoredBeforeReady()); }
    void initializeWithoutNarrativeStillStarts() { CO_RUN(doInitializeWithoutNarrative()); }
    void initializeLoadsTheNarrative() { CO_RUN(doInitializeLoadsTheNarrative()); }
    void detachedFailureIsLoggedNotLost();

private:
    QCoro::Task<> doSecondRunWhileBusyIsDropped();
    QCoro::Task<> doRunFailuresEndAsErrorCodes();
    QCoro::Task<> doResumeAskedTwiceIsReplayedOnce();
    QCoro::Task<> doSettingsLoad();
    QCoro::Task<> doAnalyticsIgnoredBeforeReady();
    QCoro::Task<> doInitializeWithoutNarrative();
    QCoro::Task<> doInitializeLoadsTheNarrative();

    std::shared_ptr<GameController> makeController(QString assetRoot = {});

    // Shared with the controller, so a test can fill the store beforehand and look at what was
    // written.
    std::shared_ptr<platform::MemoryPreferences> m_preferences;
    // Holds the controller made last; stays empty in a test that makes none.
    std::shared_ptr<GameController> m_controller;
    // Resetting this deletes the folder, so it goes after the controller in cleanup().
    std::unique_ptr<QTemporaryDir> m_assets;
};

void TestController::init()
{
    m_preferences = std::make_shared<platform::MemoryPreferences>();
    m_assets = std::make_unique<QTemporaryDir>();
    // A failed check here keeps Qt Test from running the test function, so no test starts without
    // its folder.
    QVERIFY(m_assets->isValid());
}

// The weak pointers are taken first because, after the reset, they are the only way left to see
// whether the objects are gone. With no controller both are empty and count as expired, so the
// wait ends at once.
void TestController::cleanup()
{
    std::weak_ptr<GameController> controller = m_controller;
    std::weak_ptr<api::VornApi> facade =
        m_controller ? m_controller->apiPointer() : std::shared_ptr<api::VornApi>();
    if (m_controller) {
        // Dropping the reference alone would not end steps that hold the controller, so it is told
        // to stop while it can still be reached.
        m_controller->dispose();
    }
    m_controller.reset();
    // Steps still running hold the controller; let them end before the next test.
    QVERIFY(QTest::qWaitFor([&] { return controller.expired() && facade.expired(); }, 5000));
    m_preferences.reset();
    m_assets.reset();
}

void TestController::detachedFailureIsLoggedNotLost()
{
    auto gate = std::make_shared<Gate>();
    // The message is expected, not just tolerated: Qt Test fails the test if no warning matches
    // the pattern.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^probe failed: .*boom")));
    // The gate is a parameter and not a capture, because parameters are copied into the coroutine
    // frame, while this closure is a temporary that dies at the end of the statement.
    detached::start(
        [](std::shared_ptr<Gate> gate) -> QCoro::Task<> {
            ++gate->started;
            co_await keld_client::sleepFor(1ms);
            gate->open = true;
            throw std::runtime_error("boom");
        }(gate),
        "probe");
    // The coroutine has already run as far as its sleep when start() returns.
    QCOMPARE(gate->started, 1);
    QVERIFY(QTest::qWaitFor([&] { return gate->open; }, 5000));
    // The gate opens before the throw, so seeing it open does not prove that the warning was
    // written; one more turn of the event loop leaves room for that.
    QTest::qWait(1);
}

// A null assetRoot selects the temporary folder of the test, while an empty string that is not
// null is passed on as it is. Only the latest controller stays in m_controller, so a test that
// makes two must dispose of the first itself.
std::shared_ptr<GameController> TestController::makeController(QString assetRoot)
{
    keld_client::KeldTiming keldTiming;
    keldTiming.backoffBase = 10ms;
    keldTiming.startupRetryBase = 5ms;
    auto facade = api::VornApi::create(
        QUrl(QStringLiteral("http://127.0.0.1:1/")), api::transport::makeClient(),
        QStringLiteral("linux"),
        std::make_shared<api::SecureCredentials>(std::make_shared<platform::MemorySecureStore>()),
        keldTiming);
    ControllerTiming timing;
    timing.tick = 20ms;
    timing.matchmakingPoll = 50ms;
    m_controller = GameController::create(
        std::move(facade), m_preferences, i18n::Strings::fromJson(QStringLiteral("en"), "{}", "{}"),
        assetRoot.isNull() ? m_assets->path() : assetRoot, timing);
    return m_controller;
}

QCoro::Task<> TestController::doSecondRunWhileBusyIsDropped()
{
    const auto controller = makeController();
    auto first = std::make_shared<Gate>();
    auto second = std::make_shared<Gate>();
    // Open from the start, so a second action that wrongly ran would finish and show in the count
    // instead of hanging the test.
    second->open = true;
    controller->go(QStringLiteral("story"));

    const GameController::Action firstAction = gatedAction(first);
    const GameController::Action secondAction = gatedAction(second);
    // Not awaited yet. The call itself runs the action up to its first sleep, so busy() and the
    // count can be checked straight away.
    auto running = controller->run(firstAction);
    CO_VERIFY(controller->busy());
    CO_COMPARE(first->started, 1);
    // A second tap while the first action runs is dropped without an error.
    co_await controller->run(secondAction);
    CO_COMPARE(second->started, 0);
    CO_VERIFY(controller->busy());
    CO_VERIFY(!controller->error());

    first->open = true;
    // Opening the gate only lets the action end; awaiting the task also waits until run() has
    // cleared the busy flag.
    co_await std::move(running);
    CO_VERIFY(!controller->busy());
    CO_VERIFY(!controller->error());
    CO_COMPARE(controller->screen(), QStringLiteral("story"));

    // The busy flag is free again: the next action runs.
    co_await controller->run(secondAction);
    CO_COMPARE(second->started, 1);
}

void TestController::runFailuresEndAsErrorCodes_data()
{
    QTest::addColumn<QString>("raised"); // an ApiError code, or empty for a plain exception
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("unauthorized");
    QTest::newRow("api code is shown") << "NICKNAME_TAKEN"
                                       << "NICKNAME_TAKEN"
                                       << "story" << false;
    // An exception without a code is reported under a general one: the runtime_error "disk on
    // fire" ends as SERVICE_UNAVAILABLE and leaves the screen alone.
    QTest::newRow("other failure") << ""
                                   << "SERVICE_UNAVAILABLE"
                                   << "story" << false;
    // Here the code shown differs from the ApiError raised: MATCH_NOT_FOUND becomes
    // MATCH_INTERRUPTED, the same result as in the next row.
    QTest::newRow("match not found goes home") << "MATCH_NOT_FOUND"
                                               << "MATCH_INTERRUPTED"
                                               << "home" << false;
    QTest::newRow("match interrupted goes home") << "MATCH_INTERRUPTED"
                                                 << "MATCH_INTERRUPTED"
                                                 << "home" << false;
    QTest::newRow("unauthorized marks the sign-in") << "UNAUTHORIZED"
                                                    << "UNAUTHORIZED"
                                                    << "story" << true;
}

QCoro::Task<> TestController::doRunFailuresEndAsErrorCodes()
{
    QFETCH(QString, raised);
    QFETCH(QString, error);
    QFETCH(QString, screen);
    QFETCH(bool, unauthorized);
    const auto controller = makeController();
    // Starting away from "home" makes a move to it visible.
    controller->go(QStringLiteral("story"));
    // The status is 400 in all ApiError rows, so the different outcomes, unauthorized() included,
    // must come from the code.
    const std::exception_ptr failure =
        raised.isEmpty() ? std::make_exception_ptr(std::runtime_error("disk on fire"))
                         : std::make_exception_ptr(api::ApiError(raised, 400));
    const GameController::Action action = failingWith(failure);
    // There is no try around this: run() has to keep the failure inside and turn it into state.
    co_await controller->run(action);
    CO_COMPARE(controller->error().value_or(QString()), error);
    CO_COMPARE(controller->screen(), screen);
    CO_COMPARE(controller->unauthorized(), unauthorized);
    CO_VERIFY(!controller->busy());
    CO_VERIFY(!controller->waiting());
}

QCoro::Task<> TestController::doResumeAskedTwiceIsReplayedOnce()
{
    const auto controller = makeController();
    // Each run shows as busy turning on.
    int runs = 0;
    // The value of busy() at the last signal, so several updates within one run count as one run.
    bool wasBusy = false;
    // The lambda uses a raw pointer because a shared one, stored in the controller's own
    // connection, would keep the controller alive and cleanup() would wait in vain.
    QObject::connect(controller.get(), &GameController::updated, controller.get(),
                     [&runs, &wasBusy, raw = controller.get()] {
                         if (raw->busy() && !wasBusy) {
                             ++runs;
                         }
                         wasBusy = raw->busy();
                     });
    auto gate = std::make_shared<Gate>();
    const GameController::Action action = gatedAction(gate);
    auto running = controller->run(action);
    CO_COMPARE(runs, 1);
    controller->background();
    // Both resumes return while the gate is still shut, so resume() does not wait for the run in
    // progress.
    co_await controller->resume(false);
    co_await controller->resume(true);
    // Remembered, not started: the first action still holds the busy flag.
    CO_COMPARE(runs, 1);
    CO_VERIFY(controller->foreground());
    gate->open = true;
    co_await std::move(running);
    // The replayed resume runs right after (against a service that is not there, so it fails).
    CO_EVENTUALLY(runs == 2 && !controller->busy());
    // A further replay would start as the replayed run ends, before busy is seen clear.
    CO_COMPARE(runs, 2);

    // A resume asked before a background is forgotten.
    gate->open = false;
    running = controller->run(action);
    co_await controller->resume(true);
    controller->background();
    gate->open = true;
    co_await std::move(running);
    CO_VERIFY(!controller->busy());
    // The three runs are the first action, the replayed resume and this second start of the
    // action; a remembered resume would have started a fourth.
    CO_COMPARE(runs, 3);
}

void TestController::settingsLoadWithDefaultsAndClamping_data()
{
    // What the store holds (absent keys stay absent) and what the controller reads from it.
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<double>("musicVolume");
    QTest::addColumn<double>("rumbleStrength");
    QTest::addColumn<bool>("music");
    QTest::addColumn<bool>("reducedMotion");
    QTest::addColumn<bool>("analytics");
    QTest::addColumn<QString>("deck");
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("nothing stored gives the defaults")
        << QVariantMap() << 0.3 << 0.5 << true << false << true << "fire-earth";
    QTest::newRow("stored values are read")
        << QVariantMap{{"music_volume", 0.7},    {"rumble_strength", 0.25}, {"music", false},
                       {"reduced_motion", true}, {"analytics", false},      {"deck", "water-dark"}}
        << 0.7 << 0.25 << false << true << false << "water-dark";
    // Finite values are brought into the range 0 to 1, so 5.0 and 3.0 both read as 1.0.
    QTest::newRow("volume above one is clamped")
        << QVariantMap{{"music_volume", 5.0}, {"rumble_strength", 3.0}} << 1.0 << 1.0 << true
        << false << true << "fire-earth";
    QTest::newRow("negative values are clamped")
        << QVariantMap{{"music_volume", -1.0}, {"rumble_strength", -0.5}} << 0.0 << 0.0 << true
        << false << true << "fire-earth";
    // Infinity is not treated as a very large volume: it gives the default 0.3, not the upper
    // bound 1.0.
    QTest::newRow("infinite volume gives the default")
        << QVariantMap{{"music_volume", infinity}} << 0.3 << 0.5 << true << false << true
        << "fire-earth";
    // NaN compares false with both bounds, so a plain range check would let it through.
    QTest::newRow("volume that is not a number gives the default")
        << QVariantMap{{"music_volume", nan}} << 0.3 << 0.5 << true << false << true
        << "fire-earth";
    QTest::newRow("unreadable values give the defaults")
        << QVariantMap{{"music_volume", "loud"}, {"music", "maybe"}} << 0.3 << 0.5 << true << false
        << true << "fire-earth";
}

QCoro::Task<> TestController::doSettingsLoad()
{
    QFETCH(QVariantMap, stored);
    QFETCH(double, musicVolume);
    QFETCH(double, rumbleStrength);
    QFETCH(bool, music);
    QFETCH(bool, reducedMotion);
    QFETCH(bool, analytics);
    QFETCH(QString, deck);
    // The type in the row picks the setter, so "loud" reaches the store as text under a key that
    // is read as a number.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        switch (it.value().typeId()) {
        case QMetaType::Double:
            m_preferences->setNumber(it.key(), it.value().toDouble());
            break;
        case QMetaType::Bool:
            m_preferences->setBoolean(it.key(), it.value().toBool());
            break;
        default:
            m_preferences->setString(it.key(), it.value().toString());
        }
    }
    const auto controller = makeController();
    // The service cannot be reached, so this also shows that the settings load when the start
    // fails.
    co_await controller->initialize();
    CO_COMPARE(controller->musicVolume(), musicVolume);
    CO_COMPARE(controller->rumbleStrength(), rumbleStrength);
    CO_COMPARE(controller->music(), music);
    CO_COMPARE(controller->reducedMotion(), reducedMotion);
    CO_COMPARE(controller->analytics(), analytics);
    CO_COMPARE(controller->deckId(), deck);
    // No row stores these three, so they show their default, true, each time.
    CO_VERIFY(controller->sound());
    CO_VERIFY(controller->haptics());
    CO_VERIFY(controller->rumble());
}

void TestController::musicVolumeIgnoresValuesThatAreNotNumbers()
{
    const auto controller = makeController();
    QSignalSpy updates(controller.get(), &GameController::updated);
    // Neither value is clamped. Both are dropped before anything is stored or signalled, so the
    // volume stays at its default of 0.3.
    controller->setMusicVolume(std::numeric_limits<double>::quiet_NaN());
    controller->setMusicVolume(-std::numeric_limits<double>::infinity());
    QCOMPARE(controller->musicVolume(), 0.3);
    QVERIFY(!m_preferences->contains(QStringLiteral("music_volume")));
    QCOMPARE(updates.count(), 0);

    // A finite value out of range is accepted after clamping, and the clamped 1.0 is also what
    // gets stored.
    controller->setMusicVolume(1.5);
    QCOMPARE(controller->musicVolume(), 1.0);
    QVERIFY(m_preferences->number(QStringLiteral("music_volume")) == 1.0);
    QCOMPARE(updates.count(), 1);
}

QCoro::Task<> TestController::doAnalyticsIgnoredBeforeReady()
{
    const auto controller = makeController();
    QSignalSpy updates(controller.get(), &GameController::updated);
    // initialize() was not called, so the controller is not ready and the change is dropped whole:
    // no new value, no pending mark, no stored key and no signal.
    co_await controller->setting(QStringLiteral("analytics"), false);
    CO_VERIFY(controller->analytics());
    CO_VERIFY(!controller->analyticsPending());
    CO_COMPARE(m_preferences->keys(), QStringList());
    CO_COMPARE(updates.count(), 0);

    // Other settings do not wait for the service.
    co_await controller->setting(QStringLiteral("reduced_motion"), true);
    CO_VERIFY(controller->reducedMotion());
    CO_VERIFY(m_preferences->boolean(QStringLiteral("reduced_motion")) == true);
}

QCoro::Task<> TestController::doInitializeWithoutNarrative()
{
    // The asset root has no narrative files at all.
    const auto controller = makeController();
    co_await controller->initialize();
    CO_VERIFY(!controller->busy());
    CO_VERIFY(!controller->ready());
    // The service is not there either; whichever failed, the banner has a code to show.
    CO_COMPARE(controller->error().value_or(QString()), QStringLiteral("SERVICE_UNAVAILABLE"));
    // A missing narrative reads as an empty object and not as null, and a name looked up in it is
    // an empty string.
    CO_VERIFY(controller->narrative() == Json::object());
    CO_VERIFY(controller->narrativeRu() == Json::object());
    CO_COMPARE(controller->characterName(QStringLiteral("kael")), QString());
    // The ticker runs.
    QSignalSpy ticks(controller.get(), &GameController::updated);
    // The spy was attached after initialize() ended, so updates made during the start do not
    // count. At a 20 ms tick, three take about 60 ms.
    CO_EVENTUALLY(ticks.count() >= 3);
}

QCoro::Task<> TestController::doInitializeLoadsTheNarrative()
{
    const QString root = m_assets->path();
    // A short write counts as failure. The file closes when the lambda returns, so its text is on
    // disk before a controller reads it.
    const auto write = [&root](const char *name, const QByteArray &text) {
        QFile file(root + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    CO_VERIFY(
        write("narrative.json",
              R"({"characters": {"kael": {"name": "Kael"}}, "lines": {"l1": {"text_en": "Hi"}}})"));
    CO_VERIFY(write("narrative.ru.json", R"([])"));
    // A Russian narrative that is not an object leaves both empty.
    auto controller = makeController();
    co_await controller->initialize();
    CO_VERIFY(controller->narrative() == Json::object());
    CO_VERIFY(controller->error().has_value());
    // The next makeController() replaces m_controller, after which cleanup() can no longer reach
    // this controller.
    controller->dispose();

    CO_VERIFY(write("narrative.ru.json", R"({"characters": {"kael": "Каэль"}})"));
    controller = makeController();
    co_await controller->initialize();
    // The strings are made for "en", so the English name is expected although the Russian file has
    // one too.
    CO_COMPARE(controller->characterName(QStringLiteral("kael")), QStringLiteral("Kael"));
    CO_COMPARE(controller->lineText(QStringLiteral("l1")), QStringLiteral("Hi"));
    CO_COMPARE(controller->lineText(QStringLiteral("l2")), QString());
}

QTEST_GUILESS_MAIN(TestController)
#include "tst_controller.moc"
