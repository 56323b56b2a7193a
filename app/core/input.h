#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QKeyEvent;

// The game's input model: six abstract actions on two devices, the bindings the player can
// remap, the edge detection of pad buttons and the left stick, and the labels keys and pad
// buttons are bound by. Pure values, no devices: the input hub (app/shell/controls.h) feeds
// them.
namespace input {

// The six actions, always in this order: an action lookup takes the first one holding a label,
// and the stored bindings keep the order.
enum class Action { Left, Right, Up, Down, Confirm, Back };
enum class Device { Keyboard, Gamepad };

inline constexpr std::array<Action, 6> actions{Action::Left, Action::Right,   Action::Up,
                                               Action::Down, Action::Confirm, Action::Back};
inline constexpr std::array<Device, 2> devices{Device::Keyboard, Device::Gamepad};

// "left", "right", "up", "down", "confirm", "back".
QString actionName(Action action);
// "keyboard", "gamepad".
QString deviceName(Device device);

// A running capture: the binding of one action on one device waits for the next key or button.
struct Capture
{
    Device device = Device::Keyboard;
    Action action = Action::Left;
    bool operator==(const Capture &) const = default;
};

// The label of the key or button that cancels a capture when held: "Escape" on the keyboard,
// "b" on a pad.
QString cancelLabel(Device device);

// The binding of every action on every device. A keyboard label is the key's label as
// keyLabel() gives it ("Arrow Left", "Enter"); a pad label is the pad's button name ("a",
// "dpadLeft"). Labels are data: they are stored and compared as they are, never translated.
class InputBindings
{
public:
    // The defaults.
    InputBindings();

    static const InputBindings &defaults();

    const QString &label(Device device, Action action) const;
    // The first action, in the fixed order, whose label on device is label.
    std::optional<Action> action(Device device, const QString &label) const;

    void reset();
    // Takes the bindings of a stored text (the form text() writes). Each stored label that is a
    // text shorter than 60 characters replaces its binding; a missing device or action, a label
    // that is not a text or is too long keep theirs, and members the defaults do not have are
    // ignored. A text that is not JSON, not an object, or has a device that is neither an object
    // nor null gives the defaults, all of them. None keeps what is held.
    void restore(const std::optional<QString> &stored);
    // Binds action to label on device. Every action of that device holding label takes the
    // action's old label, so two actions never share one; binding the label the action already
    // has changes nothing.
    void remap(Device device, Action action, const QString &label);

    // The stored form: {"keyboard":{"left":...,...},"gamepad":{...}}, devices and actions in
    // their fixed order.
    QString text() const;

    bool operator==(const InputBindings &) const = default;

private:
    std::array<std::array<QString, actions.size()>, devices.size()> m_labels;
};

// Edge detection of pad input: a held button or a stick held in one direction gives one action,
// not a stream. Buttons are keyed "<pad id>:<button name>", stick axes "<pad id>:<axis name>";
// pad ids hold no colon.
class InputEdges
{
public:
    // A value of .5 or more (or not a number) holds the button: the button name on the press
    // that starts the hold, else none. A value below .5 releases it.
    std::optional<QString> button(const QString &pad, const QString &name, double value);
    // The stick's direction on this axis: 1 for a value above the dead zone, -1 below its
    // negative, else 0 (a value exactly at the dead zone is inside it). A change to a new
    // direction other than 0 gives its action: "up" or "down" on the vertical axis (positive is
    // up), "right" or "left" on the horizontal one (positive is right).
    std::optional<Action> axis(const QString &key, bool vertical, double value, double deadzone);
    // Forgets the held buttons and stick directions of one pad.
    void clear(const QString &pad);
    void clearAll();

    const QSet<QString> &pressed() const noexcept { return m_pressed; }
    const QHash<QString, int> &directions() const noexcept { return m_directions; }

private:
    QSet<QString> m_pressed;
    QHash<QString, int> m_directions;
};

// What a key event is to the bindings. On X11 a held key repeats as release and press pairs,
// both marked auto-repeat: both are repeats, never an up and a down.
enum class KeyKind { Down, Up, Repeat };
KeyKind keyKind(const QKeyEvent &event);

// The label of a logical key as keyboard bindings name it, in English whatever the language
// ("Arrow Left", "Enter", "Numpad Enter", "Escape", "Space", "F5", letters upper-cased); empty
// for a key without one (a key the toolkit does not know), which is never bound.
QString keyLabel(int key, Qt::KeyboardModifiers modifiers = {});
QString keyLabel(const QKeyEvent &event);

// How a binding shows on the controls page: a keyboard label as bound; the pad's d-pad as
// "D-pad" and an arrow, another one-letter button upper-cased ("a" as "A"), longer names as
// they are.
QString displayLabel(Device device, const QString &label);

} // namespace input

// The input hub: keyboard and gamepad bindings, pads, haptic and rumble feedback. The root window
// creates one with the game controller, drives it from its listener, its key filter and the app's
// lifecycle, and disposes it before the controller; the controls and settings pages read it and
// follow changed(). Asynchronous members are started through detached::start; none may raise.
class Controls : public QObject
{
    Q_OBJECT

public:
    // The root window's action handler ("left", "right", "up", "down", "confirm", "back").
    virtual void setOnAction(std::function<void(QString)> onAction) = 0;
    // Shows the text of a localisation key in the snack bar.
    virtual void setOnNotice(std::function<void(QString)> onNotice) = 0;

    virtual QCoro::Task<> start() = 0;
    // Forgets held inputs and stops rumble.
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> refreshConnections() = 0;
    virtual void dispose() = 0;

    // Every key event the window sees; true when the hub used it.
    virtual bool key(QKeyEvent *event) = 0;
    // Every key event, before anything else looks at it (also in text fields).
    virtual void observeKeyboard(QKeyEvent *event) = 0;
    virtual void clearKeyboardEvidence() = 0;

    // One haptic and rumble pulse, light or strong.
    virtual QCoro::Task<> vibration(bool strong) = 0;

    // What the pages read and do.
    // A physical keyboard was used since the app last came to the foreground.
    virtual bool keyboardSeen() const = 0;
    // At least one pad is connected.
    virtual bool hasGamepad() const = 0;
    bool canRemap() const { return keyboardSeen() || hasGamepad(); }
    virtual const input::InputBindings &bindings() const = 0;
    virtual double deadzone() const = 0;
    // The capture that runs, none when none does.
    virtual std::optional<input::Capture> capturing() const = 0;
    virtual void beginCapture(input::Device device, input::Action action) = 0;
    // Binds the capture's action to label and ends the capture; nothing without a capture.
    virtual void capture(const QString &label) = 0;
    virtual void cancelCapture() = 0;
    virtual void setDeadzone(double value) = 0;
    // The default bindings and dead zone.
    virtual void reset() = 0;

Q_SIGNALS:
    void changed();
};
