/*
 * Translates raw key and pad input into labels and actions, and keeps the player's bindings. A key
 * event becomes a label through keyLabel; a pad value becomes a button name or a direction through
 * InputEdges, which remembers what is held so that one press counts once. InputBindings then maps
 * a label to an action, and is saved and read back as JSON through text() and restore(). Labels
 * are compared exactly, so their spelling must agree between these steps.
 */
#include "app/core/input.h"

#include "service-client/json.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <cmath>

namespace input {

namespace {

using keld_client::Json;

// A stored label this long or longer is not taken.
constexpr qsizetype labelLimit = 60;

// The enumerator's number is the position in m_labels, so the enums and the default table must
// keep the same order.
std::size_t index(Action action)
{
    return static_cast<std::size_t>(action);
}

std::size_t index(Device device)
{
    return static_cast<std::size_t>(device);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

// These names are also the member names of the stored bindings; changing one makes restore() miss
// what was saved under it.
QString actionName(Action action)
{
    switch (action) {
    case Action::Left:
        return QStringLiteral("left");
    case Action::Right:
        return QStringLiteral("right");
    case Action::Up:
        return QStringLiteral("up");
    case Action::Down:
        return QStringLiteral("down");
    case Action::Confirm:
        return QStringLiteral("confirm");
    case Action::Back:
        return QStringLiteral("back");
    }
    return {};
}

QString deviceName(Device device)
{
    return device == Device::Keyboard ? QStringLiteral("keyboard") : QStringLiteral("gamepad");
}

QString cancelLabel(Device device)
{
    return device == Device::Keyboard ? QStringLiteral("Escape") : QStringLiteral("b");
}

InputBindings::InputBindings()
    : m_labels{
        {{QStringLiteral("Arrow Left"), QStringLiteral("Arrow Right"), QStringLiteral("Arrow Up"),
          QStringLiteral("Arrow Down"), QStringLiteral("Enter"), QStringLiteral("Escape")},
         {QStringLiteral("dpadLeft"), QStringLiteral("dpadRight"), QStringLiteral("dpadUp"),
          QStringLiteral("dpadDown"), QStringLiteral("a"), QStringLiteral("b")}}}
{}

const InputBindings &InputBindings::defaults()
{
    static const InputBindings fresh;
    return fresh;
}

const QString &InputBindings::label(Device device, Action action) const
{
    return m_labels[index(device)][index(action)];
}

std::optional<Action> InputBindings::action(Device device, const QString &label) const
{
    for (const Action action : actions) {
        if (m_labels[index(device)][index(action)] == label) {
            return action;
        }
    }
    return std::nullopt;
}

void InputBindings::reset()
{
    *this = defaults();
}

void InputBindings::restore(const std::optional<QString> &stored)
{
    if (!stored) {
        return;
    }
    // Built in a copy and taken only when every step could be read, so a broken text never
    // leaves half of its bindings behind.
    InputBindings restored;
    try {
        const Json document = keld_client::parseJson(*stored);
        if (!document.is_object()) {
            *this = defaults();
            return;
        }
        for (const Device device : devices) {
            const auto found = document.find(utf8(deviceName(device)));
            // A missing device and null are the same: nothing stored for it.
            if (found == document.end() || found->is_null()) {
                continue;
            }
            if (!found->is_object()) {
                *this = defaults();
                return;
            }
            for (const Action action : actions) {
                const auto value = found->find(utf8(actionName(action)));
                // A skipped action keeps the default that restored was built with, not the label
                // now held.
                if (value == found->end() || !value->is_string()) {
                    continue;
                }
                // Counted in UTF-16 units, as the stored text's own language counts them.
                const QString label = QString::fromStdString(value->get<std::string>());
                if (label.size() < labelLimit) {
                    restored.m_labels[index(device)][index(action)] = label;
                }
            }
        }
    } catch (const std::exception &) {
        *this = defaults();
        return;
    }
    *this = restored;
}

void InputBindings::remap(Device device, Action action, const QString &label)
{
    auto &labels = m_labels[index(device)];
    // Copied before the loop, which gives this label away. With Left on "Arrow Left" and Right on
    // "Arrow Right", binding Left to "Arrow Right" first hands "Arrow Left" to Right, then sets
    // Left: the two swap and neither action is left unbound.
    const QString old = labels[index(action)];
    // Looks at every action of the device, since a restored text may hold one label twice.
    for (QString &held : labels) {
        if (held == label) {
            held = old;
        }
    }
    labels[index(action)] = label;
}

QString InputBindings::text() const
{
    Json document = Json::object();
    for (const Device device : devices) {
        Json labels = Json::object();
        for (const Action action : actions) {
            labels[utf8(actionName(action))] = utf8(label(device, action));
        }
        document[utf8(deviceName(device))] = std::move(labels);
    }
    return keld_client::compactJsonText(document);
}

// Values 0.2, 0.5, 0.9, 0.4, 0.6 in turn give none, the name, none, none, the name: the hold
// starts at 0.5 and must drop below it before the button counts again.
std::optional<QString> InputEdges::button(const QString &pad, const QString &name, double value)
{
    const QString key = pad + QLatin1Char(':') + name;
    // NaN counts as held: only a value known to be below the threshold releases.
    if (!(value < 0.5)) {
        if (m_pressed.contains(key)) {
            return std::nullopt;
        }
        m_pressed.insert(key);
        return name;
    }
    m_pressed.remove(key);
    return std::nullopt;
}

std::optional<Action> InputEdges::axis(const QString &key, bool vertical, double value,
                                       double deadzone)
{
    // With a dead zone of 0.3, horizontal values 0.1, 0.6, 0.8, -0.5 give directions 0, 1, 1, -1
    // and actions none, Right, none, Left: a swing straight across needs no stop in the middle.
    // NaN compares false and counts as centred.
    const int direction = std::abs(value) > deadzone ? (value > 0 ? 1 : -1) : 0;
    const int before = m_directions.value(key, 0);
    // Stored before the early return, so that a return to the centre is remembered and the next
    // push the same way gives an action again.
    m_directions.insert(key, direction);
    if (direction == 0 || direction == before) {
        return std::nullopt;
    }
    if (vertical) {
        return direction > 0 ? Action::Up : Action::Down;
    }
    return direction > 0 ? Action::Right : Action::Left;
}

void InputEdges::clear(const QString &pad)
{
    // The colon ends the pad id: clearing pad "1" removes "1:a" but leaves "10:a". Axis keys reach
    // axis() already in this form, while button() builds its own.
    const QString prefix = pad + QLatin1Char(':');
    m_pressed.removeIf([&prefix](const QString &key) { return key.startsWith(prefix); });
    m_directions.removeIf(
        [&prefix](const QHash<QString, int>::iterator it) { return it.key().startsWith(prefix); });
}

void InputEdges::clearAll()
{
    m_pressed.clear();
    m_directions.clear();
}

KeyKind keyKind(const QKeyEvent &event)
{
    if (event.isAutoRepeat()) {
        return KeyKind::Repeat;
    }
    // Any type but KeyRelease counts as Down.
    return event.type() == QEvent::KeyRelease ? KeyKind::Up : KeyKind::Down;
}

// Tries the fixed names first, then function keys, keypad digits, the key's character and last
// Qt's portable name; an earlier step decides. Arrow keys on the keypad therefore share the labels
// of the main ones.
QString keyLabel(int key, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    switch (key) {
    case 0:
    case Qt::Key_unknown:
        return {};
    case Qt::Key_Left:
        return QStringLiteral("Arrow Left");
    case Qt::Key_Right:
        return QStringLiteral("Arrow Right");
    case Qt::Key_Up:
        return QStringLiteral("Arrow Up");
    case Qt::Key_Down:
        return QStringLiteral("Arrow Down");
    case Qt::Key_Return:
        return QStringLiteral("Enter");
    case Qt::Key_Enter:
        return keypad ? QStringLiteral("Numpad Enter") : QStringLiteral("Enter");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Space:
        return QStringLiteral("Space");
    case Qt::Key_Tab:
    // Shift+Tab arrives from Qt as Backtab; one label keeps the binding independent of Shift.
    case Qt::Key_Backtab:
        return QStringLiteral("Tab");
    case Qt::Key_Backspace:
        return QStringLiteral("Backspace");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    case Qt::Key_PageUp:
        return QStringLiteral("Page Up");
    case Qt::Key_PageDown:
        return QStringLiteral("Page Down");
    case Qt::Key_Shift:
        return QStringLiteral("Shift");
    case Qt::Key_Control:
        return QStringLiteral("Control");
    case Qt::Key_Alt:
        return QStringLiteral("Alt");
    case Qt::Key_AltGr:
        return QStringLiteral("Alt Graph");
    case Qt::Key_Meta:
        return QStringLiteral("Meta");
    case Qt::Key_CapsLock:
        return QStringLiteral("Caps Lock");
    case Qt::Key_NumLock:
        return QStringLiteral("Num Lock");
    case Qt::Key_ScrollLock:
        return QStringLiteral("Scroll Lock");
    case Qt::Key_Pause:
        return QStringLiteral("Pause");
    case Qt::Key_Print:
        return QStringLiteral("Print Screen");
    case Qt::Key_Menu:
        return QStringLiteral("Context Menu");
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        // Function key codes are consecutive: Key_F5 is Key_F1 + 4, which gives "F5".
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    }
    // Must come before the character step, which would name a keypad 7 plain "7" and merge it with
    // the digit row.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
        return QStringLiteral("Numpad %1").arg(key - Qt::Key_0);
    }
    // Letters, digits and punctuation by the key's own character: the portable form is the same
    // in every language, where the native one is translated.
    if (key >= 0x20 && key < 0x110000) {
        // In this range Qt's key code is the Unicode code point; its special keys begin at
        // 0x01000000, above the limit.
        const char32_t code = char32_t(key);
        const QString text = QString::fromUcs4(&code, 1).toUpper();
        if (!text.isEmpty() && text.at(0).isPrint()) {
            return text;
        }
    }
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

QString keyLabel(const QKeyEvent &event)
{
    return keyLabel(event.key(), event.modifiers());
}

QString displayLabel(Device device, const QString &label)
{
    if (device == Device::Keyboard) {
        return label;
    }
    if (label == QLatin1String("dpadLeft")) {
        return QStringLiteral("D-pad \u2190");
    }
    if (label == QLatin1String("dpadRight")) {
        return QStringLiteral("D-pad \u2192");
    }
    if (label == QLatin1String("dpadUp")) {
        return QStringLiteral("D-pad \u2191");
    }
    if (label == QLatin1String("dpadDown")) {
        return QStringLiteral("D-pad \u2193");
    }
    // For showing only: action() compares exactly, so "A" would not find a binding stored as "a".
    return label.size() == 1 ? label.toUpper() : label;
}

} // namespace input
