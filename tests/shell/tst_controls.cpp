/*
 * Drives a ControlsHub with hand-made key events and a fake pad source, then checks the actions,
 * notices, haptic calls and stored preferences that come out. init builds new preferences, a
 * controller and pads for each test, and makeHub joins them to a hub whose callbacks append to the
 * lists of the test object. Stored values are set before makeHub, because a hub takes them over
 * when it is built, and pads are listed before start, which picks them up. Each hub is local to
 * its test, so it is gone before cleanup releases the controller.
 */
#include "app/shell/controls.h"

#include "app/core/controller.h"
#include "platform/memory_preferences.h"
#include "tests/shell/fake_pads.h"
#include "tests/support/keyboard_observer.h"
#include "tests/support/offline_controller.h"

#include <QCoroTask>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <limits>

using namespace std::chrono_literals;
using input::Action;
using input::Device;
using vorn_test::FakePadSource;

namespace {

// Notes each haptic call by name in a list that the test owns, so the calls can still be compared
// while the hub owns this object.
class RecordedHaptics final : public shell::Haptics
{
public:
    explicit RecordedHaptics(QStringList *calls)
        : m_calls(calls)
    {}
    void selectionClick() override { m_calls->append(QStringLiteral("click")); }
    void mediumImpact() override { m_calls->append(QStringLiteral("impact")); }

private:
    // Not owned: the list must outlive the hub that holds this object.
    QStringList *m_calls;
};

// The event carries no modifiers and no text, so the key code and the repeat flag are what the hub
// can go by. Callers keep it in a variable because key() takes a pointer.
QKeyEvent press(int key, bool repeat = false)
{
    return QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
}

QKeyEvent release(int key, bool repeat = false)
{
    return QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
}

} // namespace

// The input hub with pads the test drives: the key and pad paths, the capture and its held
// cancel key, feedback pulses, pad connections and the stored bindings.
class TestControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startsFromTheStoredBindingsAndDeadZone();
    void keysGiveTheirBoundActions();
    void keyCaptureBindsAndStores();
    void escapeHeldCancelsAndTappedBinds_data();
    void escapeHeldCancelsAndTappedBinds();
    void padCaptureCancelBelongsToItsPad();
    void padButtonsAndTheLeftStickGiveActions();
    void vibrationPulses_data();
    void vibrationPulses();
    void connectionsGiveNoticesAndKeepHandles();
    void refreshAndDisposeCloseHandles();
    void padLibraryFailureRunsWithoutPads();
    void keyboardEvidenceCountsOnlyTypedKeys();

private:
    // The hold is how long the cancel key must stay down to end a capture. Tests pass a short one
    // to let it run out or a long one to rule that out.
    std::unique_ptr<shell::ControlsHub> makeHub(std::chrono::milliseconds hold = 550ms);

    // Shared with the controller, so a test can prepare stored values and later read what the hub
    // wrote.
    std::shared_ptr<platform::MemoryPreferences> m_preferences;
    std::shared_ptr<GameController> m_controller;
    // The test keeps its share after handing the source to the hub, and through it presses
    // buttons, moves sticks and plugs pads.
    std::shared_ptr<FakePadSource> m_pads;
    QStringList m_haptics;
    QStringList m_actions;
    QStringList m_notices;
};

// One test object serves all test functions, so the lists must be emptied here or entries of an
// earlier test would be counted again.
void TestControls::init()
{
    m_preferences = std::make_shared<platform::MemoryPreferences>();
    m_controller = vorn_test::offlineController(m_preferences);
    m_pads = std::make_shared<FakePadSource>();
    m_haptics.clear();
    m_actions.clear();
    m_notices.clear();
}

void TestControls::cleanup()
{
    QVERIFY(vorn_test::releaseController(m_controller));
}

// The callbacks and the haptics point into this test object, so the hub must not outlive it.
std::unique_ptr<shell::ControlsHub> TestControls::makeHub(std::chrono::milliseconds hold)
{
    shell::ControlsTiming timing;
    timing.cancelHold = hold;
    auto hub = std::make_unique<shell::ControlsHub>(
        m_controller, m_pads, std::make_unique<RecordedHaptics>(&m_haptics), timing);
    hub->setOnAction([this](const QString &name) { m_actions.append(name); });
    hub->setOnNotice([this](const QString &key) { m_notices.append(key); });
    return hub;
}

void TestControls::startsFromTheStoredBindingsAndDeadZone()
{
    // Valid JSON that names a single binding.
    m_preferences->setString(QStringLiteral("controls"),
                             QStringLiteral(R"({"keyboard":{"confirm":"Space"}})"));
    // A dead zone outside the page's range is used as stored.
    m_preferences->setNumber(QStringLiteral("deadzone"), 0.9);
    auto hub = makeHub();
    QCOMPARE(hub->bindings().label(Device::Keyboard, Action::Confirm), QStringLiteral("Space"));
    QCOMPARE(hub->deadzone(), 0.9);

    // Broken texts give the defaults, with nothing lost or thrown.
    m_preferences->setString(QStringLiteral("controls"), QStringLiteral(R"({"keyboard":"x"})"));
    m_preferences->setString(QStringLiteral("deadzone"), QStringLiteral("wide"));
    auto fresh = makeHub();
    QCOMPARE(fresh->bindings(), input::InputBindings::defaults());
    QCOMPARE(fresh->deadzone(), shell::defaultDeadzone);

    QSignalSpy changed(fresh.get(), &Controls::changed);
    fresh->setDeadzone(0.4);
    QCOMPARE(m_preferences->number(QStringLiteral("deadzone")), 0.4);
    // Reset writes the defaults to the preferences: 0.4 becomes 0.25 and the full default bindings
    // are stored as text.
    fresh->reset();
    QCOMPARE(m_preferences->number(QStringLiteral("deadzone")), 0.25);
    QCOMPARE(m_preferences->string(QStringLiteral("controls")),
             input::InputBindings::defaults().text());
    // One signal for setDeadzone and one for reset, although reset changes both the bindings and
    // the dead zone.
    QCOMPARE(changed.count(), 2);
}

void TestControls::keysGiveTheirBoundActions()
{
    auto hub = makeHub();
    auto left = press(Qt::Key_Left);
    // True means the hub used the key up, false that the window may handle it.
    QVERIFY(hub->key(&left));
    auto enter = press(Qt::Key_Return);
    QVERIFY(hub->key(&enter));
    // Unbound keys, releases and repeats are left to the window.
    auto letter = press(Qt::Key_Q);
    QVERIFY(!hub->key(&letter));
    auto up = release(Qt::Key_Left);
    QVERIFY(!hub->key(&up));
    auto repeat = press(Qt::Key_Left, true);
    QVERIFY(!hub->key(&repeat));
    // Five events give two actions: the release and the repeat of Left add nothing to its first
    // press.
    QCOMPARE(m_actions, (QStringList{"left", "confirm"}));
}

void TestControls::keyCaptureBindsAndStores()
{
    auto hub = makeHub();
    QSignalSpy changed(hub.get(), &Controls::changed);
    hub->beginCapture(Device::Keyboard, Action::Confirm);
    QCOMPARE(hub->capturing(), (input::Capture{Device::Keyboard, Action::Confirm}));
    // A key without a label is used up and binds nothing.
    auto unknown = press(Qt::Key_unknown);
    // The key counts as used although nothing was bound, and the capture stays open for the next
    // one.
    QVERIFY(hub->key(&unknown));
    QVERIFY(hub->capturing());
    // The next key binds, even one bound to another action (they swap), and is not acted on.
    auto left = press(Qt::Key_Left);
    QVERIFY(hub->key(&left));
    QCOMPARE(hub->capturing(), std::nullopt);
    QVERIFY(m_actions.isEmpty());
    QCOMPARE(hub->bindings().label(Device::Keyboard, Action::Confirm),
             QStringLiteral("Arrow Left"));
    // The swap in numbers: Confirm had Enter and Left had Arrow Left. Confirm takes Arrow Left, so
    // Left receives Enter and neither action is left without a key.
    QCOMPARE(hub->bindings().label(Device::Keyboard, Action::Left), QStringLiteral("Enter"));
    QCOMPARE(m_preferences->string(QStringLiteral("controls")), hub->bindings().text());
    // One signal for the start of the capture and one for the binding; the key without a label
    // gives none.
    QCOMPARE(changed.count(), 2);
    // A later capture without a key is only ended.
    hub->beginCapture(Device::Gamepad, Action::Back);
    hub->cancelCapture();
    // No capture is open any more, so this input is dropped and Back keeps its default "b".
    hub->capture(QStringLiteral("x"));
    QCOMPARE(hub->bindings().label(Device::Gamepad, Action::Back), QStringLiteral("b"));
}

void TestControls::escapeHeldCancelsAndTappedBinds_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<bool>("bound");
    QTest::newRow("tapped binds Escape") << false << 0 << true;
    QTest::newRow("held cancels") << true << 0 << false;
    // X11 repeats a held key as release and press pairs: they must not bind it.
    QTest::newRow("held with auto-repeat cancels") << true << 5 << false;
}

// Escape is both the cancel key and a key one may want to bind, so the press decides nothing.
// Released before the hold runs out it is bound; kept down until then it cancels the capture and
// leaves the binding alone.
void TestControls::escapeHeldCancelsAndTappedBinds()
{
    QFETCH(bool, held);
    QFETCH(int, repeats);
    QFETCH(bool, bound);
    // With 60ms the hold runs out quickly while the test waits; with 5000ms the release comes long
    // before the end.
    auto hub = makeHub(held ? 60ms : 5000ms);
    hub->beginCapture(Device::Keyboard, Action::Left);
    auto down = press(Qt::Key_Escape);
    QVERIFY(hub->key(&down));
    QCOMPARE(hub->cancelHoldSource(), QStringLiteral("keyboard"));
    for (int step = 0; step < repeats; ++step) {
        auto repeatUp = release(Qt::Key_Escape, true);
        auto repeatDown = press(Qt::Key_Escape, true);
        // Both halves of a repeat are used up by the capture. If the repeated release were taken
        // for a real one, Escape would be bound here and the capture would end.
        QVERIFY(hub->key(&repeatUp));
        QVERIFY(hub->key(&repeatDown));
        QVERIFY(hub->capturing());
    }
    if (held) {
        // Keeps the event loop running while it waits, so the hold can run out.
        QTRY_COMPARE(hub->capturing(), std::nullopt);
    }
    // After the hold ran out the release is no longer the capture's.
    auto up = release(Qt::Key_Escape);
    // A tapped Escape's release completes the capture and returns true. In the held rows the
    // capture is already over, so the release returns false.
    QCOMPARE(hub->key(&up), !held);
    QCOMPARE(hub->capturing(), std::nullopt);
    QCOMPARE(hub->bindings().label(Device::Keyboard, Action::Left),
             bound ? QStringLiteral("Escape") : QStringLiteral("Arrow Left"));
    QVERIFY(m_actions.isEmpty());
}

void TestControls::padCaptureCancelBelongsToItsPad()
{
    m_pads->pads_ = {QStringLiteral("1"), QStringLiteral("2")};
    // The hold is long enough that the capture can end just by a release in this test.
    auto hub = makeHub(5000ms);
    QCoro::waitFor(hub->start());
    hub->beginCapture(Device::Gamepad, Action::Confirm);
    m_pads->button(QStringLiteral("1"), QStringLiteral("b"), 1);
    m_pads->button(QStringLiteral("2"), QStringLiteral("b"), 1);
    // Pad 1 pressed first and owns the hold; the same button on pad 2 does not take it over.
    QCOMPARE(hub->cancelHoldSource(), QStringLiteral("pad:1"));
    // The other pad's release binds nothing.
    m_pads->button(QStringLiteral("2"), QStringLiteral("b"), 0);
    QVERIFY(hub->capturing());
    // A button value need not fall to 0 to count as released: 0.2 is enough to bind it.
    m_pads->button(QStringLiteral("1"), QStringLiteral("b"), 0.2);
    QCOMPARE(hub->capturing(), std::nullopt);
    QCOMPARE(hub->bindings().label(Device::Gamepad, Action::Confirm), QStringLiteral("b"));
    // Back owned "b" and Confirm owned "a", so binding "b" to Confirm gives "a" to Back.
    QCOMPARE(hub->bindings().label(Device::Gamepad, Action::Back), QStringLiteral("a"));
    // A key does not end a pad's capture; the next button does.
    hub->beginCapture(Device::Gamepad, Action::Up);
    auto key = press(Qt::Key_Y);
    // The capture waits for a pad, so it does not use up the key, unlike a keyboard capture.
    QVERIFY(!hub->key(&key));
    QVERIFY(hub->capturing());
    m_pads->button(QStringLiteral("2"), QStringLiteral("y"), 1);
    QCOMPARE(hub->bindings().label(Device::Gamepad, Action::Up), QStringLiteral("y"));
    QVERIFY(m_actions.isEmpty());
}

void TestControls::padButtonsAndTheLeftStickGiveActions()
{
    m_pads->pads_ = {QStringLiteral("4")};
    // Stored before the hub is built, so the stick values below are measured against 0.5.
    m_preferences->setNumber(QStringLiteral("deadzone"), 0.5);
    auto hub = makeHub();
    QCoro::waitFor(hub->start());
    const QString pad = QStringLiteral("4");
    m_pads->button(pad, QStringLiteral("a"), 1);
    // A second press without a release between is still the same press, so "confirm" appears once.
    m_pads->button(pad, QStringLiteral("a"), 1);
    m_pads->button(pad, QStringLiteral("a"), 0);
    m_pads->button(pad, QStringLiteral("x"), 1);
    // 0.45 lies inside the dead zone of 0.5 and gives nothing; -0.8 lies outside it and gives
    // "left".
    m_pads->axis(pad, QStringLiteral("leftX"), 0.45);
    m_pads->axis(pad, QStringLiteral("leftX"), -0.8);
    // A positive leftY means up.
    m_pads->axis(pad, QStringLiteral("leftY"), 0.9);
    m_pads->axis(pad, QStringLiteral("rightX"), 1);
    m_pads->axis(pad, QStringLiteral("leftTrigger"), 1);
    QCOMPARE(m_actions, (QStringList{"confirm", "left", "up"}));
    // Stopping forgets held inputs: the same stick position fires again.
    QCoro::waitFor(hub->stop());
    m_pads->axis(pad, QStringLiteral("leftY"), 0.9);
    QCOMPARE(m_actions.last(), QStringLiteral("up"));
    // The three actions from before the stop and one new "up". Without forgetting the held stick
    // the count would stay at three.
    QCOMPARE(m_actions.size(), 4);
}

void TestControls::vibrationPulses_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("haptics");
    QTest::addColumn<bool>("rumble");
    QTest::addColumn<QStringList>("hapticCalls");
    QTest::addColumn<int>("duration");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("strong") << true << true << true << QStringList{"impact"} << 140 << 0.175
                            << 0.06;
    QTest::newRow("light") << false << true << true << QStringList{"click"} << 45 << 0.06 << 0.06;
    // With rumble off the test returns before it compares the last three columns, so their zeros
    // are never used.
    QTest::newRow("rumble off") << true << true << false << QStringList{"impact"} << 0 << 0.0
                                << 0.0;
    QTest::newRow("haptics off") << false << false << true << QStringList{} << 45 << 0.06 << 0.06;
}

void TestControls::vibrationPulses()
{
    QFETCH(bool, strong);
    QFETCH(bool, haptics);
    QFETCH(bool, rumble);
    QFETCH(QStringList, hapticCalls);
    QFETCH(int, duration);
    QFETCH(double, low);
    QFETCH(double, high);
    // Three pads: one rumbles, one cannot, one fails; the failure stops no other pad.
    m_pads->pads_ = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    m_pads->log->withoutRumble = {QStringLiteral("8")};
    // The failing pad comes first in the list, so its failure happens before the working pad has
    // its turn.
    m_pads->log->failing = {QStringLiteral("7")};
    // Haptics and rumble are separate settings: either can be off while the other still pulses.
    QCoro::waitFor(m_controller->setting(QStringLiteral("haptics"), haptics));
    QCoro::waitFor(m_controller->setting(QStringLiteral("rumble"), rumble));
    auto hub = makeHub();
    QCoro::waitFor(hub->start());
    QCoro::waitFor(hub->vibration(strong));
    QCOMPARE(m_haptics, hapticCalls);
    if (!rumble) {
        QVERIFY(m_pads->log->rumbles.isEmpty());
        return;
    }
    // One recorded call, from pad 9. Pads 7 and 8 must leave no entry.
    QCOMPARE(m_pads->log->rumbles.size(), 1);
    const vorn_test::RumbleCall call = m_pads->log->rumbles.first();
    QCOMPARE(call.pad, QStringLiteral("9"));
    QCOMPARE(call.duration, std::chrono::milliseconds(duration));
    QVERIFY(qFuzzyCompare(call.low, low));
    QVERIFY(qFuzzyCompare(call.high, high));
}

void TestControls::connectionsGiveNoticesAndKeepHandles()
{
    m_pads->pads_ = {QStringLiteral("1")};
    auto hub = makeHub();
    // The spy is set up before start, so the signal for the first listing is counted as well.
    QSignalSpy changed(hub.get(), &Controls::changed);
    QVERIFY(!hub->hasGamepad() && !hub->canRemap());
    QCoro::waitFor(hub->start());
    QVERIFY(hub->hasGamepad() && hub->canRemap());
    QCOMPARE(changed.count(), 1);
    // Held on purpose and never released, so that unplugging the pad has a pressed button to
    // clear.
    m_pads->button(QStringLiteral("1"), QStringLiteral("dpadUp"), 1);
    m_pads->plug(QStringLiteral("2"));
    QCOMPARE(hub->gamepads(), (QStringList{"1", "2"}));
    // The listing's second handle of pad 1 is closed at once; the first is kept.
    QCOMPARE(m_pads->log->calls, QStringList{"close 1"});
    // Pad 1 was there at the start and gives no notice; just the pad plugged in later does.
    QCOMPARE(m_notices, QStringList{"controller_connected"});
    QCOMPARE(changed.count(), 2);
    m_pads->unplug(QStringLiteral("1"));
    QCOMPARE(hub->gamepads(), QStringList{"2"});
    // Unplugging stops the pad before closing its kept handle. The first "close 1" is the spare
    // handle from the listing above.
    QCOMPARE(m_pads->log->calls, (QStringList{"close 1", "stop 1", "close 1"}));
    QCOMPARE(m_notices, (QStringList{"controller_connected", "controller_disconnected"}));
    // The pad's held button is forgotten with it.
    QVERIFY(hub->edges().pressed().isEmpty());
    m_pads->unplug(QStringLiteral("2"));
    QVERIFY(!hub->hasGamepad());
    // One signal each for the start, the plug and the two unplugs.
    QCOMPARE(changed.count(), 4);
}

void TestControls::refreshAndDisposeCloseHandles()
{
    m_pads->pads_ = {QStringLiteral("1"), QStringLiteral("2")};
    auto hub = makeHub();
    QCoro::waitFor(hub->start());
    // A pad that went while the app was away is dropped, a new one taken.
    m_pads->pads_ = {QStringLiteral("2"), QStringLiteral("3")};
    QCoro::waitFor(hub->refreshConnections());
    QCOMPARE(hub->gamepads(), (QStringList{"2", "3"}));
    // Pad 1 went and is stopped and closed. Pad 2 stayed, so just its second handle from the new
    // listing is closed. Pad 3 is new and its handle is kept.
    QCOMPARE(m_pads->log->calls, (QStringList{"stop 1", "close 1", "close 2"}));
    m_pads->log->calls.clear();
    QSignalSpy changed(hub.get(), &Controls::changed);
    // A capture is left open so that dispose has to deal with one in progress.
    hub->beginCapture(Device::Keyboard, Action::Left);
    hub->dispose();
    QVERIFY(!m_pads->subscribed());
    // All pads are stopped before the first handle is closed.
    QCOMPARE(m_pads->log->calls, (QStringList{"stop 2", "stop 3", "close 2", "close 3"}));
    // Nothing is said or done after the end.
    changed.clear();
    m_pads->plug(QStringLiteral("4"));
    hub->setDeadzone(0.5);
    auto left = press(Qt::Key_Left);
    QVERIFY(!hub->key(&left));
    QCoro::waitFor(hub->vibration(true));
    QCOMPARE(changed.count(), 0);
    // The notices were never cleared in this test, so this also shows that refreshConnections
    // swapped pads without a notice.
    QVERIFY(m_notices.isEmpty() && m_actions.isEmpty() && m_pads->log->rumbles.isEmpty());
}

// A failure to list the pads must not escape from start or refreshConnections. The hub then stays
// unsubscribed from the pads, and keys keep working.
void TestControls::padLibraryFailureRunsWithoutPads()
{
    m_pads->failListing = true;
    auto hub = makeHub();
    QCoro::waitFor(hub->start());
    QCoro::waitFor(hub->refreshConnections());
    QVERIFY(!hub->hasGamepad());
    QVERIFY(!m_pads->subscribed());
    auto left = press(Qt::Key_Left);
    QVERIFY(hub->key(&left));
    QCOMPARE(m_actions, QStringList{"left"});
}

void TestControls::keyboardEvidenceCountsOnlyTypedKeys()
{
    auto hub = makeHub();
    QSignalSpy changed(hub.get(), &Controls::changed);
    QWidget target;
    // Created after the hub and the widget, so it is destroyed before both of them.
    vorn_test::KeyboardObserver observer(hub.get());
    target.installEventFilter(&observer);
    // A key the program sends itself (a pad activating a control) is no keyboard.
    auto sent = press(Qt::Key_Space);
    // sendEvent delivers the event directly and does not mark it as coming from the window system,
    // which is how the two kinds of key can be told apart.
    QCoreApplication::sendEvent(&target, &sent);
    QVERIFY(!hub->keyboardSeen() && !hub->canRemap());
    // A key from the keyboard, as the window system hands it over.
    QTest::keyClick(&target, Qt::Key_A);
    QVERIFY(hub->keyboardSeen() && hub->canRemap());
    QTest::keyClick(&target, Qt::Key_B);
    // Just the first typed key signals a change; the second finds the keyboard already seen.
    QCOMPARE(changed.count(), 1);
    hub->clearKeyboardEvidence();
    // Clearing again changes nothing and must not signal, so the total below is two: one for
    // seeing the keyboard, one for forgetting it.
    hub->clearKeyboardEvidence();
    QVERIFY(!hub->keyboardSeen());
    QCOMPARE(changed.count(), 2);
}

// This main creates a QApplication, which the QWidget in the last test needs.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
