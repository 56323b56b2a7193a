/*
 * Opens game controllers through SDL and turns SDL's queued events into PadEvent and connection
 * callbacks. While someone is subscribed, a timer calls poll(), which drains the queue; SDL
 * reports buttons and axes only for controllers that are open, so a handle from connected() must
 * be held for inputs to arrive. The source and its handles share one SdlSession. A failed start is
 * remembered there: connected() then throws, and the timer never runs.
 */
#include "platform/sdl_pad_source.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {

namespace {

// The game's names of SDL's buttons, by SDL_GameControllerButton. They are stored in the
// player's bindings: never change one.
constexpr std::array<const char *, SDL_CONTROLLER_BUTTON_MAX> buttonNames = [] {
    // Indexing by enumerator keeps each name with its SDL value whatever the order of these lines.
    // An entry left out would stay null and reach the subscriber as an empty name.
    std::array<const char *, SDL_CONTROLLER_BUTTON_MAX> names{};
    names[SDL_CONTROLLER_BUTTON_A] = "a";
    names[SDL_CONTROLLER_BUTTON_B] = "b";
    names[SDL_CONTROLLER_BUTTON_X] = "x";
    names[SDL_CONTROLLER_BUTTON_Y] = "y";
    names[SDL_CONTROLLER_BUTTON_BACK] = "back";
    names[SDL_CONTROLLER_BUTTON_GUIDE] = "guide";
    names[SDL_CONTROLLER_BUTTON_START] = "start";
    names[SDL_CONTROLLER_BUTTON_LEFTSTICK] = "leftStick";
    names[SDL_CONTROLLER_BUTTON_RIGHTSTICK] = "rightStick";
    names[SDL_CONTROLLER_BUTTON_LEFTSHOULDER] = "leftShoulder";
    names[SDL_CONTROLLER_BUTTON_RIGHTSHOULDER] = "rightShoulder";
    names[SDL_CONTROLLER_BUTTON_DPAD_UP] = "dpadUp";
    names[SDL_CONTROLLER_BUTTON_DPAD_DOWN] = "dpadDown";
    names[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = "dpadLeft";
    names[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] = "dpadRight";
    names[SDL_CONTROLLER_BUTTON_MISC1] = "misc1";
    names[SDL_CONTROLLER_BUTTON_PADDLE1] = "paddle1";
    names[SDL_CONTROLLER_BUTTON_PADDLE2] = "paddle2";
    names[SDL_CONTROLLER_BUTTON_PADDLE3] = "paddle3";
    names[SDL_CONTROLLER_BUTTON_PADDLE4] = "paddle4";
    names[SDL_CONTROLLER_BUTTON_TOUCHPAD] = "touchpad";
    return names;
}();

// Listed by position: the order must follow SDL_GameControllerAxis, because poll() uses the
// event's axis number as the index.
constexpr std::array<const char *, SDL_CONTROLLER_AXIS_MAX> axisNames{
    "leftX", "leftY", "rightX", "rightY", "leftTrigger", "rightTrigger"};

// SDL's game-controller layer while a source or a pad handle needs it.
class SdlSession final
{
public:
    // The hints are set ahead of SDL_InitSubSystem so that they are in force when SDL reads them
    // during its start.
    SdlSession()
    {
        // The program handles SIGINT and SIGTERM itself; SDL must not take them over.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // SDL has no window to be focused: pads count whatever window has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // "a" is always the bottom face button, whatever the pad's maker prints on it.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!started) {
            // Copied at once, since a later SDL failure overwrites the text.
            failure = QString::fromUtf8(SDL_GetError());
        }
    }
    ~SdlSession()
    {
        // SDL counts starts per subsystem, so only a start that succeeded may be paired with a
        // quit.
        if (started) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }
    SdlSession(const SdlSession &) = delete;
    SdlSession &operator=(const SdlSession &) = delete;

    bool started = false;
    QString failure;
};

// Returns the live session or starts a new one. The weak pointer does not keep SDL running by
// itself, so once the last holder has gone the next call starts it afresh.
std::shared_ptr<SdlSession> session()
{
    // Shared by the source and its pad handles, so SDL stops only after the last of them.
    static std::weak_ptr<SdlSession> current;
    auto held = current.lock();
    if (!held) {
        held = std::make_shared<SdlSession>();
        current = held;
    }
    return held;
}

std::uint16_t motor(double intensity)
{
    // Clamping comes first because a value outside 0 to 1 would not fit 16 bits. An intensity of
    // 0.5 gives 32767.5, rounded to 32768; 1.0 gives 65535.
    return static_cast<std::uint16_t>(std::lround(std::clamp(intensity, 0.0, 1.0) * 0xFFFF));
}

class SdlPad final : public Pad
{
public:
    // Takes over one open reference to the controller. The instance id is read once and kept as
    // text in the same form poll() gives PadEvent::pad, so the two can be compared.
    SdlPad(std::shared_ptr<SdlSession> session, SDL_GameController *controller)
        : m_session(std::move(session))
        , m_controller(controller)
        , m_id(QString::number(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))))
    {}
    // Runs before the members are released, so the controller closes while m_session still keeps
    // SDL up. SDL counts opens per device, so other handles of the same pad stay open.
    ~SdlPad() override { SDL_GameControllerClose(m_controller); }
    SdlPad(const SdlPad &) = delete;
    SdlPad &operator=(const SdlPad &) = delete;

    QString id() const override { return m_id; }
    bool canRumble() override { return SDL_GameControllerHasRumble(m_controller) == SDL_TRUE; }
    void rumble(std::chrono::milliseconds duration, double low, double high) override
    {
        // A negative duration becomes 0 instead of wrapping to a huge unsigned one.
        const auto ms = static_cast<Uint32>(std::max<std::int64_t>(0, duration.count()));
        if (SDL_GameControllerRumble(m_controller, motor(low), motor(high), ms) != 0) {
            throw PadError(std::string("rumble: ") + SDL_GetError());
        }
    }
    void stopRumble() override
    {
        // A new rumble replaces the one in progress, so zero intensity ends it.
        if (SDL_GameControllerRumble(m_controller, 0, 0, 0) != 0) {
            throw PadError(std::string("stop rumble: ") + SDL_GetError());
        }
    }

private:
    // Lets a handle outlive the source that listed it.
    std::shared_ptr<SdlSession> m_session;
    SDL_GameController *m_controller;
    QString m_id;
};

} // namespace

SdlPadSource::SdlPadSource(std::chrono::milliseconds pollInterval)
{
    const auto held = session();
    m_started = held->started;
    m_failure = held->failure;
    // Stored as shared_ptr<void>, which still destroys it as an SdlSession; connected() casts it
    // back to that type.
    m_session = held;
    m_timer.setInterval(pollInterval);
    // With the timer as context, the connection ends with it, and the timer is a member, so the
    // captured pointer stays valid for every tick.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
}

SdlPadSource::~SdlPadSource()
{
    m_timer.stop();
}

std::vector<std::unique_ptr<Pad>> SdlPadSource::connected()
{
    if (!m_started) {
        throw PadError("the game-controller layer did not start: " + m_failure.toStdString());
    }
    const auto held = std::static_pointer_cast<SdlSession>(m_session);
    // Devices that arrived since the last poll are listed too.
    SDL_GameControllerUpdate();
    std::vector<std::unique_ptr<Pad>> pads;
    const int count = SDL_NumJoysticks();
    if (count < 0) {
        throw PadError(std::string("list: ") + SDL_GetError());
    }
    for (int index = 0; index < count; ++index) {
        // SDL counts all joysticks; those without a game-controller mapping are left out.
        if (!SDL_IsGameController(index)) {
            continue;
        }
        // A pad that fails to open, for instance because it was just unplugged, is skipped and the
        // rest are still listed.
        if (SDL_GameController *controller = SDL_GameControllerOpen(index)) {
            pads.push_back(std::make_unique<SdlPad>(held, controller));
        }
    }
    return pads;
}

void SdlPadSource::subscribe(std::function<void(const PadEvent &)> onEvent,
                             std::function<void(const QString &, bool)> onConnection)
{
    // A second subscription replaces the first one's callbacks.
    m_onEvent = std::move(onEvent);
    m_onConnection = std::move(onConnection);
    if (m_started) {
        m_timer.start();
    }
}

void SdlPadSource::unsubscribe()
{
    m_timer.stop();
    m_onEvent = nullptr;
    m_onConnection = nullptr;
}

void SdlPadSource::poll()
{
    // Needed because poll() is public and can be called without the timer.
    if (!m_started) {
        return;
    }
    SDL_Event event;
    // A callback may unsubscribe: the loop ends with the subscription.
    while (m_onEvent && SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const auto button = event.cbutton.button;
            // Keeps a button number beyond the table from indexing past its end; such an event is
            // dropped.
            if (button < buttonNames.size()) {
                m_onEvent(PadEvent{QString::number(event.cbutton.which), PadEvent::Kind::Button,
                                   QString::fromLatin1(buttonNames[button]),
                                   event.type == SDL_CONTROLLERBUTTONDOWN ? 1.0 : 0.0});
            }
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const auto axis = event.caxis.axis;
            if (axis < axisNames.size()) {
                // SDL's axis values run from -32768 to 32767. Dividing gives exactly 1 at the top
                // but about -1.00003 at the bottom, which the clamp brings to -1.
                double value = std::clamp(event.caxis.value / 32767.0, -1.0, 1.0);
                // SDL's sticks point up with negative values.
                if (axis == SDL_CONTROLLER_AXIS_LEFTY || axis == SDL_CONTROLLER_AXIS_RIGHTY) {
                    // A stick pushed fully up arrives as -1 and leaves as 1.
                    value = -value;
                }
                m_onEvent(PadEvent{QString::number(event.caxis.which), PadEvent::Kind::Axis,
                                   QString::fromLatin1(axisNames[axis]), value});
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (m_onConnection) {
                // For an arrival, "which" is a device index that shifts as pads come and go, so it
                // is turned into the lasting instance id.
                m_onConnection(
                    QString::number(SDL_JoystickGetDeviceInstanceID(event.cdevice.which)), true);
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (m_onConnection) {
                // For a removal, "which" already is the instance id, so it matches the id given on
                // arrival.
                m_onConnection(QString::number(event.cdevice.which), false);
            }
            break;
        default:
            break;
        }
    }
}

} // namespace platform
