/*
 * Routes keyboard and pad input to named actions, and sends feedback pulses back to the pads. A
 * key or button press goes to a running capture first, which binds it, and otherwise through the
 * bindings to the action callback; the left stick goes through the edge detector straight to an
 * action. Captures, holds, pads and settings are shared state, and changes to what observers can
 * read end in notify(). start() lists the pads before it subscribes to their events. After
 * dispose() input is ignored and no change is signalled.
 */
#include "app/shell/controls.h"

#include "app/core/controller.h"
#include "platform/sdl_pad_source.h"

#include <QInputDevice>
#include <QKeyEvent>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcControls, "vorn.controls")

namespace shell {

using input::Action;
using input::Device;

namespace {

const QString keyboardSource = QStringLiteral("keyboard");

// The prefix keeps a pad's hold source distinct from the keyboard's, whatever the pad's id is.
QString padSource(const QString &pad)
{
    return QStringLiteral("pad:") + pad;
}

// A pulse intensity the motors take; NaN is refused too.
bool intensityInRange(double value)
{
    return value >= 0 && value <= 1;
}

} // namespace

ControlsHub::ControlsHub(std::weak_ptr<GameController> controller,
                         std::shared_ptr<platform::PadSource> pads,
                         std::unique_ptr<Haptics> haptics, ControlsTiming timing)
    : m_controller(std::move(controller))
    , m_source(std::move(pads))
    , m_haptics(std::move(haptics))
    , m_timing(timing)
{
    // With the controller already gone, the bindings stay as constructed and the dead zone stays
    // at 0.25.
    if (const auto game = m_controller.lock()) {
        m_bindings.restore(game->storedControls());
        // A stored dead zone is taken as it is, in range or not.
        m_deadzone = game->storedDeadzone().value_or(defaultDeadzone);
    }
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(m_timing.cancelHold);
    // The hold running out is what cancels a capture; releasing the key sooner stops this timer
    // through capture().
    connect(&m_holdTimer, &QTimer::timeout, this, [this] { cancelCapture(); });
}

ControlsHub::~ControlsHub()
{
    dispose();
}

void ControlsHub::setOnAction(std::function<void(QString)> onAction)
{
    m_onAction = std::move(onAction);
}

void ControlsHub::setOnNotice(std::function<void(QString)> onNotice)
{
    m_onNotice = std::move(onNotice);
}

void ControlsHub::notify()
{
    if (!m_disposed) {
        Q_EMIT changed();
    }
}

QCoro::Task<> ControlsHub::start()
{
    // A failed listing below leaves m_subscribed false, so a later start() can try again; once
    // subscribed, further calls do nothing.
    if (m_disposed || !m_source || m_subscribed) {
        co_return;
    }
    std::vector<std::unique_ptr<platform::Pad>> listed;
    try {
        listed = m_source->connected();
    } catch (const std::exception &error) {
        // The game runs without pads.
        qCInfo(lcControls).noquote() << "no pads:" << error.what();
        co_return;
    }
    adopt(std::move(listed));
    notify();
    m_subscribed = true;
    // Both callbacks capture this, so dispose() has to unsubscribe before the hub is destroyed.
    m_source->subscribe([this](const platform::PadEvent &event) { padEvent(event); },
                        [this](const QString &pad, bool connected) { connection(pad, connected); });
}

QCoro::Task<> ControlsHub::stop()
{
    // Clears the input edges and halts the motors, but keeps the pads and the subscription, so
    // events are still handled afterwards.
    m_edges.clearAll();
    for (const auto &pad : m_pads) {
        stopQuietly(*pad);
    }
    co_return;
}

QCoro::Task<> ControlsHub::refreshConnections()
{
    if (m_disposed || !m_source) {
        co_return;
    }
    std::vector<std::unique_ptr<platform::Pad>> listed;
    try {
        listed = m_source->connected();
    } catch (const std::exception &error) {
        qCInfo(lcControls).noquote() << "pads not listed:" << error.what();
        co_return;
    }
    // The ids are collected first because adopt() later moves the handles out of the listing. A
    // listing that failed has already returned, leaving the known pads in place.
    QStringList ids;
    for (const auto &pad : listed) {
        ids.append(pad->id());
    }
    // gamepads() returns a separate list, so take() can erase from m_pads during this loop.
    for (const QString &known : gamepads()) {
        if (!ids.contains(known)) {
            auto gone = take(known);
            stopQuietly(*gone);
        }
    }
    adopt(std::move(listed));
    notify();
}

void ControlsHub::dispose()
{
    if (m_disposed) {
        return;
    }
    // The flag is set first, so anything called during the teardown finds the hub disposed and
    // notify() stays silent. It also makes the destructor's second call harmless.
    m_disposed = true;
    clearHold();
    if (m_source && m_subscribed) {
        m_source->unsubscribe();
        m_subscribed = false;
    }
    m_edges.clearAll();
    for (const auto &pad : m_pads) {
        stopQuietly(*pad);
    }
    m_pads.clear();
    m_onAction = nullptr;
    m_onNotice = nullptr;
}

void ControlsHub::act(Action action)
{
    if (m_onAction) {
        m_onAction(input::actionName(action));
    }
}

// Returns true when the key was used up, and false to let it travel on. The order matters:
// evidence of a keyboard is noted first, then the capture's cancel key, then other captured keys,
// then the bindings.
bool ControlsHub::key(QKeyEvent *event)
{
    if (m_disposed) {
        return false;
    }
    observeKeyboard(event);
    const input::KeyKind kind = input::keyKind(*event);
    const QString label = input::keyLabel(*event);
    const bool capturingKeys = m_capture && m_capture->device == Device::Keyboard;
    // Handled before the Down filter below, because the release matters too: it binds the cancel
    // key itself if the hold has not run out.
    if (capturingKeys && label == input::cancelLabel(Device::Keyboard)) {
        // A held Escape repeats; the repeats neither bind it nor end its hold.
        if (kind == input::KeyKind::Down) {
            startHold(keyboardSource);
        } else if (kind == input::KeyKind::Up) {
            releaseHold(keyboardSource, label);
        }
        return true;
    }
    if (kind != input::KeyKind::Down) {
        return false;
    }
    if (capturingKeys) {
        // A key without a label is used up but never bound.
        if (!label.isEmpty()) {
            capture(label);
        }
        return true;
    }
    const auto action = label.isEmpty() ? std::nullopt : m_bindings.action(Device::Keyboard, label);
    if (!action) {
        return false;
    }
    act(*action);
    return true;
}

void ControlsHub::observeKeyboard(QKeyEvent *event)
{
    // Only a key the player typed on a keyboard: the toolkit's own key events (a control
    // activated by a pad gets a Space press) and on-screen keyboards do not count.
    const QInputDevice *device = event->device();
    if (m_disposed || m_keyboardSeen || !event->spontaneous() || !device
        || device->type() != QInputDevice::DeviceType::Keyboard) {
        return;
    }
    // Latched until clearKeyboardEvidence(), so typing signals a change once and not at each key.
    m_keyboardSeen = true;
    notify();
}

void ControlsHub::clearKeyboardEvidence()
{
    if (m_keyboardSeen) {
        m_keyboardSeen = false;
        notify();
    }
}

void ControlsHub::padEvent(const platform::PadEvent &event)
{
    if (m_disposed) {
        return;
    }
    if (event.kind == platform::PadEvent::Kind::Button) {
        gamepadButton(event.pad, event.name, event.value);
        return;
    }
    // Only the left stick moves; the other stick and the triggers are not used.
    const bool vertical = event.name == QLatin1String("leftY");
    if (!vertical && event.name != QLatin1String("leftX")) {
        return;
    }
    // The key joins pad and axis, as in "pad1:leftY", so two pads, or the two axes of one stick,
    // do not share edge state. The result skips both the bindings and any capture, and a changed
    // dead zone applies from the next event.
    const auto action =
        m_edges.axis(event.pad + QLatin1Char(':') + event.name, vertical, event.value, m_deadzone);
    if (action) {
        act(*action);
    }
}

void ControlsHub::gamepadButton(const QString &pad, const QString &button, double value)
{
    if (m_disposed) {
        return;
    }
    // Fed to the edge detector before the capture is looked at, so its state stays current even
    // for presses a capture uses up.
    const auto rising = m_edges.button(pad, button, value);
    const bool capturingPads = m_capture && m_capture->device == Device::Gamepad;
    if (capturingPads && button == input::cancelLabel(Device::Gamepad)) {
        if (rising) {
            // A report of 0.5 or more without a rising edge is a button still held, and neither
            // starts nor ends the hold.
            startHold(padSource(pad));
        } else if (value < 0.5) {
            releaseHold(padSource(pad), button);
        }
        return;
    }
    if (!rising) {
        return;
    }
    if (capturingPads) {
        capture(button);
        return;
    }
    if (const auto action = m_bindings.action(Device::Gamepad, button)) {
        act(*action);
    }
}

void ControlsHub::startHold(const QString &source)
{
    // The first source to press keeps the hold; a second one neither takes it over nor restarts
    // the timer.
    if (m_holdSource) {
        return;
    }
    m_holdSource = source;
    m_holdTimer.start();
}

// With the default 550 ms, a cancel key let go after 200 ms is bound like any other, while one
// still down at 550 ms cancels the capture.
void ControlsHub::releaseHold(const QString &source, const QString &label)
{
    // A release after the hold ran out, or by another key or pad, finds no hold of its own.
    if (m_holdSource == source) {
        capture(label);
    }
}

void ControlsHub::clearHold()
{
    m_holdTimer.stop();
    m_holdSource.reset();
}

void ControlsHub::beginCapture(Device device, Action action)
{
    if (m_disposed) {
        return;
    }
    // Drops a hold left from an earlier capture, whose release would otherwise bind the cancel key
    // to the new action.
    clearHold();
    m_capture = input::Capture{device, action};
    notify();
}

void ControlsHub::capture(const QString &label)
{
    if (!m_capture || m_disposed) {
        return;
    }
    // remap() reads m_capture, so the capture is cleared after it; save() comes last, so observers
    // see the new binding with the capture over.
    clearHold();
    m_bindings.remap(m_capture->device, m_capture->action, label);
    m_capture.reset();
    save();
}

void ControlsHub::cancelCapture()
{
    clearHold();
    // Without a running capture there is nothing to announce, so no change is signalled.
    if (m_capture) {
        m_capture.reset();
        notify();
    }
}

void ControlsHub::setDeadzone(double value)
{
    if (m_disposed) {
        return;
    }
    m_deadzone = value;
    if (const auto game = m_controller.lock()) {
        game->storeDeadzone(value);
    }
    notify();
}

void ControlsHub::reset()
{
    if (m_disposed) {
        return;
    }
    m_bindings.reset();
    m_deadzone = defaultDeadzone;
    if (const auto game = m_controller.lock()) {
        game->storeDeadzone(defaultDeadzone);
    }
    // Stores the bindings and signals once for both resets. A running capture is left as it is.
    save();
}

void ControlsHub::save()
{
    if (const auto game = m_controller.lock()) {
        game->storeControls(m_bindings.text());
    }
    notify();
}

// Device haptics and pad rumble have separate settings, so either can run without the other.
QCoro::Task<> ControlsHub::vibration(bool strong)
{
    const auto game = m_controller.lock();
    if (m_disposed || !game) {
        co_return;
    }
    if (game->haptics() && m_haptics) {
        try {
            if (strong) {
                m_haptics->mediumImpact();
            } else {
                m_haptics->selectionClick();
            }
        } catch (const std::exception &) {
            // Feedback never disturbs the game.
        }
    }
    if (!game->rumble()) {
        co_return;
    }
    const Pulse pulse = strong ? strongPulse : lightPulse;
    const double strength = game->rumbleStrength();
    const double low = pulse.low * strength;
    const double high = pulse.high * strength;
    // Out-of-range values are dropped, not clamped. A strong pulse at strength 0.5 gives 0.175 and
    // 0.06 and is sent; at strength 3 the low motor would get 1.05, so no pad rumbles.
    if (!intensityInRange(low) || !intensityInRange(high)) {
        co_return;
    }
    // One pad after another; a pad that leaves meanwhile is skipped.
    for (const QString &id : gamepads()) {
        const auto found = std::find_if(m_pads.begin(), m_pads.end(),
                                        [&id](const auto &pad) { return pad->id() == id; });
        if (m_disposed || found == m_pads.end()) {
            continue;
        }
        // Caught per pad, so one that fails does not keep the rest from rumbling.
        try {
            if ((*found)->canRumble()) {
                (*found)->rumble(pulse.duration, low, high);
            }
        } catch (const std::exception &error) {
            qCDebug(lcControls).noquote() << "pad" << id << "did not rumble:" << error.what();
        }
    }
}

QStringList ControlsHub::gamepads() const
{
    QStringList ids;
    for (const auto &pad : m_pads) {
        ids.append(pad->id());
    }
    return ids;
}

void ControlsHub::adopt(std::vector<std::unique_ptr<platform::Pad>> listed)
{
    for (auto &pad : listed) {
        // Checked against m_pads anew for each handle, so an id listed twice joins once, and a
        // known pad keeps the handle it has.
        if (!gamepads().contains(pad->id())) {
            m_pads.push_back(std::move(pad));
        }
        // A second handle of a known pad closes here.
    }
}

// Hands ownership to the caller, whose pointer closes the pad when it goes; null for an unknown
// id.
std::unique_ptr<platform::Pad> ControlsHub::take(const QString &pad)
{
    const auto found = std::find_if(m_pads.begin(), m_pads.end(),
                                    [&pad](const auto &held) { return held->id() == pad; });
    if (found == m_pads.end()) {
        return {};
    }
    auto taken = std::move(*found);
    m_pads.erase(found);
    return taken;
}

void ControlsHub::stopQuietly(platform::Pad &pad)
{
    // dispose() runs this from the destructor, where an escaping exception would end the program.
    try {
        pad.stopRumble();
    } catch (const std::exception &) {
        // A pad that cannot stop is going away anyway.
    }
}

void ControlsHub::connection(const QString &pad, bool connected)
{
    if (m_disposed) {
        return;
    }
    // Cleared on arrival as well as on leaving, so a returning pad does not inherit edges from
    // before.
    m_edges.clear(pad);
    if (!connected) {
        if (auto gone = take(pad)) {
            stopQuietly(*gone);
        }
        if (m_onNotice) {
            m_onNotice(QStringLiteral("controller_disconnected"));
        }
    } else {
        try {
            // The event carries an id without a handle, so the pads are listed again to get one.
            // If that fails, the notice and the change signal still go out.
            adopt(m_source->connected());
        } catch (const std::exception &error) {
            qCInfo(lcControls).noquote() << "pads not listed:" << error.what();
        }
        if (m_onNotice) {
            m_onNotice(QStringLiteral("controller_connected"));
        }
    }
    notify();
}

std::unique_ptr<Controls> makeControls(const std::shared_ptr<GameController> &controller)
{
    // The defaults apply to the rest: no haptics and a cancel hold of 550 ms.
    return std::make_unique<ControlsHub>(controller, std::make_shared<platform::SdlPadSource>());
}

} // namespace shell
