/*
 * Attaches pads that exist in SDL's memory alone and checks two levels with them: a pad source by
 * itself, then a whole game window played by a pad. VirtualPad sets button and axis state in SDL,
 * which is picked up while the event loop runs, so arrivals are awaited with the QTRY macros;
 * rumble travels the other way and lands in the pad's list. initTestCase has to run first, as
 * makeRoot uses the links made there and the pads need SDL's controller subsystem.
 */
#include "app/core/controller.h"
#include "app/kit/support_chrome.h"
#include "app/screens/controls.h"
#include "app/shell/app.h"
#include "app/shell/banner.h"
#include "app/shell/controls.h"
#include "app/shell/focus.h"
#include "app/shell/links.h"
#include "app/shell/root.h"
#include "platform/memory_preferences.h"
#include "platform/sdl_pad_source.h"
#include "tests/support/offline_controller.h"

#include <QCoroTask>
#include <QTest>

#include <SDL.h>

#include <optional>

using input::Action;
using input::Device;

namespace {

struct Motors
{
    Uint16 low = 0;
    Uint16 high = 0;
    bool operator==(const Motors &) const = default;
};

// A pad SDL makes in memory: attached, it is a game controller like a plugged-in one; its
// buttons and stick are set by the test and its rumble requests are recorded.
class VirtualPad
{
public:
    // Leaves m_joystick null when SDL cannot attach or open the pad, so a test checks attached()
    // first. SDL keeps this object's address for the rumble callback, hence no copying.
    VirtualPad()
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With as many axes and buttons as SDL's controller enums have, an enum value serves
        // directly as the index in button() and axis().
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Vorn test pad";
        desc.userdata = this;
        // A plain C callback cannot capture, so the object comes back through userdata.
        desc.Rumble = [](void *self, Uint16 low, Uint16 high) {
            // SDL ends a timed rumble with a request of its own for silence.
            if (low || high) {
                static_cast<VirtualPad *>(self)->rumbles.append(Motors{low, high});
            }
            return 0;
        };
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0) {
            m_joystick = SDL_JoystickOpen(index);
        }
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    bool attached() const { return m_joystick != nullptr; }
    QString id() const { return QString::number(SDL_JoystickInstanceID(m_joystick)); }
    void button(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0);
    }
    void axis(SDL_GameControllerAxis axis, Sint16 value)
    {
        SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
    }
    // SDL reads a virtual pad's state when it updates its joysticks, so a press and release set
    // back to back could pass unseen. The wait holds the button for 30 ms with the event loop
    // running.
    void press(SDL_GameControllerButton pressed)
    {
        button(pressed, true);
        QTest::qWait(30);
        button(pressed, false);
    }
    void detach()
    {
        if (m_joystick) {
            // Looked up while the joystick is still open, because the lookup needs its instance
            // id. Clearing the pointer makes a second detach, such as the destructor's, do
            // nothing.
            const int index = deviceIndex();
            SDL_JoystickClose(m_joystick);
            m_joystick = nullptr;
            SDL_JoystickDetachVirtual(index);
        }
    }

    QList<Motors> rumbles;

private:
    // SDL's device indexes shift as pads come and go, so the pad is found again by its instance
    // id; -1 when no listed device has it.
    int deviceIndex() const
    {
        const SDL_JoystickID own = SDL_JoystickInstanceID(m_joystick);
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == own) {
                return index;
            }
        }
        return -1;
    }

    SDL_Joystick *m_joystick = nullptr;
};

} // namespace

// The pads through SDL's game-controller layer, with SDL's virtual pads: the adapter's names,
// stick direction, connections and rumble, then the running game driven by a pad.
class TestSdlPads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void adapterNamesInputsAndRumbles();
    void padDrivesTheRunningGame();

private:
    std::unique_ptr<shell::VornOstle> makeRoot(std::shared_ptr<GameController> controller);

    std::unique_ptr<links::AppLinks> m_links;
};

void TestSdlPads::initTestCase()
{
    // Set before the subsystem starts, since that also starts SDL's events, which would otherwise
    // handle the interrupt and terminate signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Held for the whole run, so the test's pads outlive every source.
    QVERIFY2(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0, SDL_GetError());
    m_links = std::make_unique<links::AppLinks>();
    app::registerScreens();
}

void TestSdlPads::cleanupTestCase()
{
    m_links.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void TestSdlPads::adapterNamesInputsAndRumbles()
{
    platform::SdlPadSource source(std::chrono::milliseconds(1));
    QList<platform::PadEvent> events;
    QList<std::pair<QString, bool>> connections;
    source.subscribe([&](const platform::PadEvent &event) { events.append(event); },
                     [&](const QString &pad, bool connected) {
                         connections.append({pad, connected});
                     });
    auto pad = std::make_unique<VirtualPad>();
    QVERIFY2(pad->attached(), SDL_GetError());
    const QString id = pad->id();
    QTRY_COMPARE(connections, (QList<std::pair<QString, bool>>{{id, true}}));

    auto listed = source.connected();
    QCOMPARE(listed.size(), std::size_t(1));
    QCOMPARE(listed.front()->id(), id);
    QVERIFY(listed.front()->canRumble());
    listed.front()->rumble(std::chrono::milliseconds(140), 0.175, 0.06);
    // Strengths from 0 to 1 become 16-bit numbers, rounded to the nearest: 0.175 * 65535 = 11468.6
    // gives 11469, and 0.06 * 65535 = 3932.1 gives 3932.
    QCOMPARE(pad->rumbles, (QList<Motors>{{11469, 3932}}));

    events.clear();
    pad->button(SDL_CONTROLLER_BUTTON_A, true);
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pad->axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    QTRY_COMPARE(events.size(), 3);
    const auto named = [&](const QString &name) {
        for (const platform::PadEvent &event : events) {
            if (event.name == name) {
                return std::optional<platform::PadEvent>(event);
            }
        }
        return std::optional<platform::PadEvent>();
    };
    QVERIFY(named(QStringLiteral("a")) && named(QStringLiteral("dpadLeft")));
    QCOMPARE(named(QStringLiteral("a"))->pad, id);
    QCOMPARE(named(QStringLiteral("a"))->value, 1.0);
    // SDL's stick points up with negative values; the game's with positive ones.
    QCOMPARE(named(QStringLiteral("leftY"))->kind, platform::PadEvent::Kind::Axis);
    // The negative side of the axis is one step longer than the positive one, yet full deflection
    // has to be exactly 1.0: 32768 / 32767, about 1.00003, would fail here.
    QCOMPARE(named(QStringLiteral("leftY"))->value, 1.0);

    listed.clear();
    pad->detach();
    QTRY_COMPARE(connections.size(), 2);
    QCOMPARE(connections.last(), std::make_pair(id, false));
    // The callbacks hold references to the local lists, which are destroyed before the source, so
    // they are taken off while the lists still exist.
    source.unsubscribe();
}

// Gives null when the window does not become active in time. The callers verify the result, since
// QVERIFY is meant for functions that return nothing.
std::unique_ptr<shell::VornOstle> TestSdlPads::makeRoot(std::shared_ptr<GameController> controller)
{
    shell::RootOptions options;
    options.controls = shell::makeControls;
    auto root = std::make_unique<shell::VornOstle>(std::move(controller), m_links.get(), options);
    root->resize(900, 700);
    root->show();
    root->activateWindow();
    if (!QTest::qWaitForWindowActive(root.get())) {
        return nullptr;
    }
    return root;
}

void TestSdlPads::padDrivesTheRunningGame()
{
    auto preferences = std::make_shared<platform::MemoryPreferences>();
    auto controller = vorn_test::offlineController(preferences);
    auto root = makeRoot(controller);
    QVERIFY(root);
    const QString connected = controller->t(QStringLiteral("controller_connected"));
    const QString disconnected = controller->t(QStringLiteral("controller_disconnected"));

    auto pad = std::make_unique<VirtualPad>();
    QVERIFY2(pad->attached(), SDL_GetError());
    QTRY_VERIFY(root->controls().hasGamepad());
    QTRY_COMPARE(root->snackBar()->text(), connected);

    // A d-pad press is an action of the window: the focus moves with the ring on.
    QVERIFY(!root->focusRing()->keyboardMode());
    pad->press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    QTRY_VERIFY(root->focusRing()->keyboardMode());

    // Rumble reaches the pad, at the default strength of .5.
    QCoro::waitFor(root->controls().vibration(true));
    // The list holds everything since the pad was attached, so this also shows that connecting and
    // the d-pad press caused no rumble.
    QCOMPARE(pad->rumbles, (QList<Motors>{{11469, 3932}}));

    // Remapped on the controls page.
    controller->go(QStringLiteral("controls"));
    auto *page = qobject_cast<screens::ControlsScreen *>(root->screenView());
    QVERIFY(page);
    page->bindingButton(Device::Gamepad, Action::Confirm)->click();
    // While capturing, the next pad button becomes the new binding for Confirm.
    QVERIFY(root->controls().capturing());
    pad->press(SDL_CONTROLLER_BUTTON_X);
    QTRY_COMPARE(root->controls().bindings().label(Device::Gamepad, Action::Confirm),
                 QStringLiteral("x"));

    // Plugged out and in again in a duel.
    controller->go(QStringLiteral("battle"));
    pad->detach();
    QTRY_COMPARE(root->snackBar()->text(), disconnected);
    QTRY_VERIFY(!root->controls().hasGamepad());
    // A new pad has a new instance id, so the game has to accept it as another device. The old
    // object goes here, already detached.
    pad = std::make_unique<VirtualPad>();
    QTRY_COMPARE(root->snackBar()->text(), connected);
    QTRY_VERIFY(root->controls().hasGamepad());

    // The game starts again on the same device: the remap is there.
    root.reset();
    // The root shares the controller, so it goes first. The preferences object alone carries the
    // remap over to the second start.
    QVERIFY(vorn_test::releaseController(controller));
    controller = vorn_test::offlineController(preferences);
    root = makeRoot(controller);
    QVERIFY(root);
    QCOMPARE(root->controls().bindings().label(Device::Gamepad, Action::Confirm),
             QStringLiteral("x"));
    controller->go(QStringLiteral("controls"));
    page = qobject_cast<screens::ControlsScreen *>(root->screenView());
    QVERIFY(page);
    QTRY_COMPARE(page->bindingButton(Device::Gamepad, Action::Confirm)->label(),
                 QStringLiteral("X"));
    // The pad is destroyed within the test, before cleanupTestCase shuts SDL's controller
    // subsystem down.
    root.reset();
    pad.reset();
    QVERIFY(vorn_test::releaseController(controller));
}

QTEST_MAIN(TestSdlPads)
#include "tst_sdl_pads.moc"
