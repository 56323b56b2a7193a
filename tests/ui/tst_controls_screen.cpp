/*
 * Drives the controls page over a ControlsHub with fake pads and reads the result from the widgets
 * the page exposes. Pad events and key presses reach the hub, and the page answers by showing or
 * hiding columns, sliders and the capture panel; clicks on the page go back to the hub as
 * captures, cancels and resets. Slider moves are followed through to the preference store that the
 * test shares with the controller. The pinning rule and the slider's handling of a refusal are
 * also tested without a page.
 */
#include "app/core/controller.h"
#include "app/kit/fraction_slider.h"
#include "app/kit/support_chrome.h"
#include "app/screens/controls.h"
#include "app/shell/controls.h"

#include "platform/memory_preferences.h"
#include "tests/shell/fake_pads.h"
#include "tests/support/keyboard_observer.h"
#include "tests/support/offline_controller.h"

#include <QCoroTask>
#include <QKeyEvent>
#include <QTest>

#include <limits>

using input::Action;
using input::Device;

// The controls page over the real input hub with pads the test plugs in: what shows by the
// evidence of a keyboard and a pad, the capture panel, the sliders and its layout rules.
class TestControlsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void captureIsPinnedWithRoomAndSmallText_data();
    void captureIsPinnedWithRoomAndSmallText();
    void columnsFollowTheEvidence();
    void captureShowsWhatIsBeingBound();
    void slidersShowAndStoreThePadSettings();
    void refusedSliderGoesBackAndExplainsOncePerDrag();

private:
    // Shared with the controller, so a test can seed a value before start-up and read back what
    // was written.
    std::shared_ptr<platform::MemoryPreferences> m_preferences;
    std::shared_ptr<GameController> m_controller;
    std::shared_ptr<vorn_test::FakePadSource> m_pads;
    std::unique_ptr<shell::ControlsHub> m_hub;
};

void TestControlsScreen::init()
{
    m_preferences = std::make_shared<platform::MemoryPreferences>();
    // Seeded before the controller and the hub exist, so both start from it. 0.9 lies past the end
    // of the dead zone slider, which slidersShowAndStoreThePadSettings depends on.
    m_preferences->setNumber(QStringLiteral("deadzone"), 0.9);
    m_controller = vorn_test::offlineController(m_preferences);
    m_pads = std::make_shared<vorn_test::FakePadSource>();
    m_hub = std::make_unique<shell::ControlsHub>(m_controller, m_pads);
    // start() is a coroutine; waitFor runs the event loop until it has finished, so the tests
    // begin with a started hub.
    QCoro::waitFor(m_hub->start());
}

void TestControlsScreen::cleanup()
{
    // The hub was built on the controller, so it goes first; a hub still holding it could keep the
    // release from succeeding.
    m_hub.reset();
    QVERIFY(vorn_test::releaseController(m_controller));
}

void TestControlsScreen::captureIsPinnedWithRoomAndSmallText_data()
{
    QTest::addColumn<qreal>("height");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("pinned");
    // The height limit is inclusive: at plain text size 220 pins the panel and 219 does not.
    QTest::newRow("220 high") << 220.0 << 1.0 << true;
    QTest::newRow("219 high") << 219.0 << 1.0 << false;
    // A height of 400 is well past the limit, so text size decides these two rows: 22 x 27/22 = 27
    // still pins, 22 x 1.25 = 27.5 does not.
    QTest::newRow("22 points make 27") << 400.0 << 27.0 / 22 << true;
    QTest::newRow("22 points make 27.5") << 400.0 << 1.25 << false;
}

void TestControlsScreen::captureIsPinnedWithRoomAndSmallText()
{
    QFETCH(qreal, height);
    QFETCH(double, scale);
    QFETCH(bool, pinned);
    QCOMPARE(screens::controlsCaptureOnTop(height, scale), pinned);
}

void TestControlsScreen::columnsFollowTheEvidence()
{
    QCOMPARE(screens::controlsColumns(false, false), QList<Device>{});
    QCOMPARE(screens::controlsColumns(true, true),
             (QList<Device>{Device::Keyboard, Device::Gamepad}));
    screens::ControlsScreen page(m_controller, m_hub.get());
    page.resize(900, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // No keyboard used and no pad: nothing to remap.
    QVERIFY(!page.bindingPanel()->isVisibleTo(&page));
    // isVisibleTo() asks whether the widget would show whenever the page does, so a hidden
    // ancestor inside the page counts too.
    QVERIFY(page.resetButton()->isVisibleTo(&page));

    m_pads->plug(QStringLiteral("1"));
    // Checked with no wait in between: the pad's arrival has to reach the page before plug()
    // returns.
    QVERIFY(page.bindingPanel()->isVisibleTo(&page));
    QVERIFY(page.bindingButton(Device::Gamepad, Action::Left)->isVisibleTo(&page));
    QVERIFY(!page.bindingButton(Device::Keyboard, Action::Left)->isVisibleTo(&page));
    QCOMPARE(page.bindingButton(Device::Gamepad, Action::Left)->label(),
             QStringLiteral("D-pad \u2190"));
    QCOMPARE(page.bindingButton(Device::Gamepad, Action::Confirm)->label(), QStringLiteral("A"));
    QVERIFY(page.deadzoneSlider()->isVisibleTo(&page));

    // Installed before the key press, since the press is the evidence that brings the keyboard
    // column. The key itself does not matter: A is pressed, and the Left binding still reads Arrow
    // Left.
    vorn_test::KeyboardObserver observer(m_hub.get());
    page.installEventFilter(&observer);
    QTest::keyClick(&page, Qt::Key_A);
    QVERIFY(page.bindingButton(Device::Keyboard, Action::Left)->isVisibleTo(&page));
    QCOMPARE(page.bindingButton(Device::Keyboard, Action::Left)->label(),
             QStringLiteral("Arrow Left"));

    // The pad goes: its column and the sliders with it.
    m_pads->unplug(QStringLiteral("1"));
    QVERIFY(!page.bindingButton(Device::Gamepad, Action::Left)->isVisibleTo(&page));
    QVERIFY(!page.deadzoneSlider()->isVisibleTo(&page));
}

void TestControlsScreen::captureShowsWhatIsBeingBound()
{
    // Plugged in before the page exists, so the page has to take up the hub's present state and
    // not just later changes.
    m_pads->plug(QStringLiteral("1"));
    screens::ControlsScreen page(m_controller, m_hub.get());
    page.resize(900, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.capturePanel()->isVisibleTo(&page));
    page.bindingButton(Device::Gamepad, Action::Confirm)->click();
    QCOMPARE(m_hub->capturing(), (input::Capture{Device::Gamepad, Action::Confirm}));
    QVERIFY(page.capturePanel()->isVisibleTo(&page));
    QVERIFY(page.captureOnTop());
    QCOMPARE(page.captureHeading()->text(), m_controller->t(QStringLiteral("confirm_action"))
                                                + QStringLiteral(" \u00b7 ")
                                                + m_controller->t(QStringLiteral("controller")));
    QVERIFY(page.bindingButton(Device::Gamepad, Action::Confirm)->options().accent);
    QVERIFY(!page.bindingButton(Device::Gamepad, Action::Back)->options().accent);

    // In a short window the panel scrolls with the list.
    page.resize(900, 260);
    QTRY_VERIFY(!page.captureOnTop());
    // Ancestry tells the two places apart: unpinned, the panel sits inside the scrolled content.
    QVERIFY(page.scroll()->widget()->isAncestorOf(page.capturePanel()));
    page.resize(900, 700);
    QTRY_VERIFY(page.captureOnTop());

    // The press completes the capture: the new label, the hidden panel and the cleared accent are
    // all due before button() returns.
    m_pads->button(QStringLiteral("1"), QStringLiteral("x"), 1);
    QCOMPARE(page.bindingButton(Device::Gamepad, Action::Confirm)->label(), QStringLiteral("X"));
    QVERIFY(!page.capturePanel()->isVisibleTo(&page));
    QVERIFY(!page.bindingButton(Device::Gamepad, Action::Confirm)->options().accent);

    page.bindingButton(Device::Gamepad, Action::Left)->click();
    page.cancelButton()->click();
    QCOMPARE(m_hub->capturing(), std::nullopt);
    // Undoes the change to X made above; the cancelled capture for Left left nothing to undo.
    page.resetButton()->click();
    QCOMPARE(page.bindingButton(Device::Gamepad, Action::Confirm)->label(), QStringLiteral("A"));
}

void TestControlsScreen::slidersShowAndStoreThePadSettings()
{
    m_pads->plug(QStringLiteral("1"));
    screens::ControlsScreen page(m_controller, m_hub.get());
    page.show();
    // A stored dead zone past the slider's end shows at the end and stays as stored.
    QCOMPARE(page.deadzoneSlider()->value(), page.deadzoneSlider()->maximum());
    // The text follows the stored 0.9 while the handle stops at its maximum. Clamping the handle
    // must not count as a change by the user, or the stored value would be overwritten.
    QCOMPARE(page.deadzoneValue()->text(), QStringLiteral("90%"));
    QCOMPARE(m_hub->deadzone(), 0.9);
    QCOMPARE(page.rumbleValue()->text(), QStringLiteral("50%"));
    QCOMPARE(page.deadzoneSlider()->accessibleName(), m_controller->t(QStringLiteral("deadzone")));

    // Positions are whole tenths, so 2 stands for 0.2; the fuzzy comparisons allow for tenths
    // having no exact binary form.
    page.deadzoneSlider()->setValue(2);
    QVERIFY(qFuzzyCompare(m_hub->deadzone(), 0.2));
    QVERIFY(qFuzzyCompare(*m_preferences->number(QStringLiteral("deadzone")), 0.2));
    QCOMPARE(page.deadzoneValue()->text(), QStringLiteral("20%"));
    page.rumbleSlider()->setValue(3);
    QVERIFY(qFuzzyCompare(m_controller->rumbleStrength(), 0.3));
    QVERIFY(qFuzzyCompare(*m_preferences->number(QStringLiteral("rumble_strength")), 0.3));
    QCOMPARE(page.rumbleValue()->text(), QStringLiteral("30%"));

    // 25.6 is rounded to 26, not cut to 25; a value that is not a number shows a dash.
    QCOMPARE(screens::percentText(0.256), QStringLiteral("26%"));
    QCOMPARE(screens::percentText(std::numeric_limits<double>::quiet_NaN()),
             QStringLiteral("\u2013"));
}

void TestControlsScreen::refusedSliderGoesBackAndExplainsOncePerDrag()
{
    bool accept = false;
    double taken = -1;
    int explanations = 0;
    // Ten steps from 0 to 1, so position n stands for n / 10. The callback's answer decides
    // whether the handle may stay.
    ui::FractionSlider slider(0, 1, 10, [&](double value) {
        if (accept) {
            taken = value;
        }
        return accept;
    });
    slider.setOnRefused([&] { ++explanations; });
    // Puts the handle at 5 without asking the callback: it would refuse here, and the count of
    // explanations below would be one too high.
    slider.showValue(0.5);
    slider.setSliderDown(true);
    // Three refused steps in one drag: the handle returns to 5 after each, but the explanation is
    // given once.
    for (const int step : {6, 7, 8}) {
        slider.setValue(step);
        QCOMPARE(slider.value(), 5);
    }
    slider.setSliderDown(false);
    QCOMPARE(explanations, 1);
    // A key step is a change of its own.
    slider.setValue(4);
    slider.setValue(6);
    // One from the drag and one from each of the two steps made with the handle up.
    QCOMPARE(explanations, 3);
    QCOMPARE(slider.value(), 5);
    accept = true;
    slider.setValue(7);
    QVERIFY(qFuzzyCompare(taken, 0.7));
    QCOMPARE(slider.value(), 7);
}

QTEST_MAIN(TestControlsScreen)
#include "tst_controls_screen.moc"
