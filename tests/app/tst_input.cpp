/*
 * Checks the input model from stored settings to the events that trigger actions. Binding tests
 * change labels, write them out as text and restore them, with one helper preparing a non-default
 * state so that keeping a value and resetting it give different results. Edge tests feed a
 * sequence of readings into one InputEdges object, whose memory of earlier readings decides
 * whether a new reading counts as a press. The remaining tests turn key events into labels and
 * kinds, and labels into the text shown to the player. No pad or window is needed, as readings and
 * events are made by hand.
 */
#include "app/core/input.h"

#include <QKeyEvent>
#include <QTest>

#include <limits>

using input::Action;
using input::Device;
using input::InputBindings;
using input::InputEdges;

// Lets optional actions travel through the QVariant-based test columns. The macro belongs at
// global scope, ahead of the first column that uses the type.
Q_DECLARE_METATYPE(std::optional<Action>)

namespace {

// The stored form of the defaults, devices and actions in their fixed order.
const QString defaultText = QStringLiteral(
    R"({"keyboard":{"left":"Arrow Left","right":"Arrow Right","up":"Arrow Up","down":"Arrow Down",)"
    R"("confirm":"Enter","back":"Escape"},"gamepad":{"left":"dpadLeft","right":"dpadRight",)"
    R"("up":"dpadUp","down":"dpadDown","confirm":"a","back":"b"}})");

// Restores a stored text over bindings that already differ from the defaults. Gamepad "up" is "y"
// beforehand, so the outcome shows which path was taken: "y" means the held bindings were kept,
// "dpadUp" means they were reset, and another label came from the text. Starting from the
// defaults, the first two would look alike.
InputBindings restored(const std::optional<QString> &text)
{
    InputBindings bindings;
    bindings.remap(Device::Gamepad, Action::Up, QStringLiteral("y"));
    bindings.restore(text);
    return bindings;
}

} // namespace

// The input model: the bindings' stored form, remapping and lookup, the pads' edges and the
// key labels.
class TestInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedTextKeepsTheFixedOrder();
    void restoreTakesWhatItCanRead_data();
    void restoreTakesWhatItCanRead();
    void remapSwapsAndLookupTakesTheFirstAction();
    void buttonsGiveOneActionPerPress_data();
    void buttonsGiveOneActionPerPress();
    void stickGivesOneActionPerDirection_data();
    void stickGivesOneActionPerDirection();
    void clearForgetsOnePad();
    void keyLabels_data();
    void keyLabels();
    void autoRepeatIsNeverADownOrUp();
    void displayLabels();
};

// Pins the exact stored text of the defaults, then sends changed bindings through text() and
// restore() and expects an equal object back.
void TestInput::storedTextKeepsTheFixedOrder()
{
    QCOMPARE(InputBindings().text(), defaultText);
    InputBindings bindings;
    // A Cyrillic label shows that text outside ASCII survives the round trip.
    bindings.remap(Device::Keyboard, Action::Back, QStringLiteral("Стрелка"));
    bindings.remap(Device::Gamepad, Action::Confirm, QStringLiteral("x"));
    // This object starts with the defaults, so equality can only come from what the text carried
    // over.
    InputBindings again;
    again.restore(bindings.text());
    QCOMPARE(again, bindings);
    // Checked again after remapping: the keyboard stays first. An object sorted by key would put
    // "gamepad" before it.
    QVERIFY(bindings.text().indexOf(QStringLiteral("\"keyboard\""))
            < bindings.text().indexOf(QStringLiteral("\"gamepad\"")));
}

// The rows fall into three outcomes. Without a stored text nothing changes; with a readable one,
// valid labels are taken over the defaults; with a text of the wrong shape, all bindings go back
// to the defaults.
void TestInput::restoreTakesWhatItCanRead_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    // The expected keyboard "left" and gamepad "up" after the restore; the rest stays default
    // unless noted. Before the restore gamepad "up" is "y".
    QTest::addColumn<QString>("keyboardLeft");
    QTest::addColumn<QString>("gamepadUp");

    // These lengths sit on both sides of the limit: 59 characters are accepted and 60 are not.
    const QString label59(59, QLatin1Char('k'));
    const QString label60(60, QLatin1Char('k'));
    // An absent text differs from an unreadable one: here "y" survives, while the rows with broken
    // text expect "dpadUp".
    QTest::newRow("nothing stored keeps what is held") << std::optional<QString>() << "Arrow Left"
                                                       << "y";
    QTest::newRow("keyboard only keeps the pad's defaults")
        << std::optional<QString>(R"({"keyboard":{"left":"A"}})") << "A"
        << "dpadUp";
    QTest::newRow("59 characters are taken")
        << std::optional<QString>(QStringLiteral(R"({"keyboard":{"left":"%1"}})").arg(label59))
        << label59 << "dpadUp";
    QTest::newRow("60 characters keep that default")
        << std::optional<QString>(QStringLiteral(R"({"keyboard":{"left":"%1"}})").arg(label60))
        << "Arrow Left"
        << "dpadUp";
    // Each of these letters takes two bytes in UTF-8, 118 in all, so a limit counted in bytes
    // would wrongly refuse the label.
    QTest::newRow("59 Cyrillic letters count as 59") << std::optional<QString>(
        QStringLiteral(R"({"keyboard":{"left":"%1"}})").arg(QString(59, QChar(0x0416))))
                                                     << QString(59, QChar(0x0416)) << "dpadUp";
    // One bad label costs just that label: the 7 is dropped, but the gamepad's "x" in the same
    // text is still taken.
    QTest::newRow("a label that is not a text keeps its default")
        << std::optional<QString>(R"({"keyboard":{"left":7},"gamepad":{"up":"x"}})") << "Arrow Left"
        << "x";
    // Null is treated as if the device were not mentioned, unlike a text or a list in the same
    // place, which rejects the whole stored value.
    QTest::newRow("a null device keeps its defaults")
        << std::optional<QString>(R"({"keyboard":null,"gamepad":{"up":"x"}})") << "Arrow Left"
        << "x";
    QTest::newRow("unknown members are ignored")
        << std::optional<QString>(R"({"mouse":{"left":"b1"},"gamepad":{"jump":"a","up":"x"}})")
        << "Arrow Left"
        << "x";
    QTest::newRow("not JSON gives the defaults")
        << std::optional<QString>("{keyboard") << "Arrow Left"
        << "dpadUp";
    QTest::newRow("a list gives the defaults")
        << std::optional<QString>(R"([{"keyboard":{"left":"A"}}])") << "Arrow Left"
        << "dpadUp";
    // The gamepad part is valid and comes first, yet its "x" must not remain. A device of the
    // wrong type discards everything, so a half-applied text cannot result.
    QTest::newRow("a device that is a text gives the defaults")
        << std::optional<QString>(R"({"gamepad":{"up":"x"},"keyboard":"x"})") << "Arrow Left"
        << "dpadUp";
    // The same rule the other way round: the keyboard's valid "A" is given up because the gamepad
    // is a list.
    QTest::newRow("a device that is a list gives the defaults")
        << std::optional<QString>(R"({"keyboard":{"left":"A"},"gamepad":[1]})") << "Arrow Left"
        << "dpadUp";
    // 500 nested lists stand where a label belongs. Restoring must come back normally and leave
    // the defaults.
    QTest::newRow("deep nesting gives the defaults")
        << std::optional<QString>(QStringLiteral(R"({"keyboard":{"left":%1}})")
                                      .arg(QString(500, QLatin1Char('[')) + QString(500, ']')))
        << "Arrow Left"
        << "dpadUp";
}

void TestInput::restoreTakesWhatItCanRead()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, keyboardLeft);
    QFETCH(QString, gamepadUp);
    const InputBindings bindings = restored(stored);
    QCOMPARE(bindings.label(Device::Keyboard, Action::Left), keyboardLeft);
    QCOMPARE(bindings.label(Device::Gamepad, Action::Up), gamepadUp);
    // No row mentions this action, so its default has to come through each kind of restore.
    QCOMPARE(bindings.label(Device::Keyboard, Action::Confirm), QStringLiteral("Enter"));
    // What was not understood is gone from the next stored text.
    QVERIFY(!bindings.text().contains(QStringLiteral("mouse")));
    QVERIFY(!bindings.text().contains(QStringLiteral("jump")));
}

// Covers the rule that remapping keeps labels distinct, and how lookup behaves when a stored text
// has broken that rule.
void TestInput::remapSwapsAndLookupTakesTheFirstAction()
{
    InputBindings bindings;
    // "Enter" belonged to Confirm, so Confirm receives the label Left had before, "Arrow Left".
    // Without the swap two actions would share "Enter" and none would answer to "Arrow Left".
    bindings.remap(Device::Keyboard, Action::Left, QStringLiteral("Enter"));
    QCOMPARE(bindings.label(Device::Keyboard, Action::Left), QStringLiteral("Enter"));
    QCOMPARE(bindings.label(Device::Keyboard, Action::Confirm), QStringLiteral("Arrow Left"));
    const InputBindings once = bindings;
    // Giving an action the label it already holds must change nothing; the swap has to cope with
    // both sides being the same action.
    bindings.remap(Device::Keyboard, Action::Left, QStringLiteral("Enter"));
    QCOMPARE(bindings, once);
    // The pad's bindings are apart from the keyboard's.
    QCOMPARE(bindings.label(Device::Gamepad, Action::Left), QStringLiteral("dpadLeft"));
    QCOMPARE(bindings.action(Device::Keyboard, QStringLiteral("Enter")), Action::Left);
    // Lookup is limited to the named device, and a label bound to nothing there gives an empty
    // result.
    QCOMPARE(bindings.action(Device::Gamepad, QStringLiteral("Enter")), std::nullopt);
    // A stored text may give two actions one label: the first in order wins.
    InputBindings shared;
    // Confirm keeps its default "a", so Down and Confirm now share it. Restoring does not swap as
    // remapping does, and Down comes before Confirm in the fixed order.
    shared.restore(QStringLiteral(R"({"gamepad":{"down":"a"}})"));
    QCOMPARE(shared.action(Device::Gamepad, QStringLiteral("a")), Action::Down);
    // A reset also clears the shared label, since the result equals a fresh set of defaults.
    bindings.reset();
    QCOMPARE(bindings, InputBindings::defaults());
}

// Each row is a run of readings from one button, with a flag per reading telling whether it must
// count as a new press.
void TestInput::buttonsGiveOneActionPerPress_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<bool>>("rising");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit belongs to the pressed side: 0.5 presses, 0.49 releases, and the next 0.5 is a new
    // press.
    QTest::newRow(".5 holds, .49 releases")
        << QList<double>{0.5, 0.49, 0.5} << QList<bool>{true, false, true};
    // A drop to 0.8 is still above the limit, so the return to 1 is the same press going on.
    QTest::newRow("held at .8 gives nothing more")
        << QList<double>{1, 0.8, 1} << QList<bool>{true, false, false};
    // Comparisons with NaN are false, so whether it counts as held depends on how the test is
    // written: "not below 0.5" holds, "at least 0.5" does not. This row fixes the first reading.
    QTest::newRow("not a number holds")
        << QList<double>{nan, 0, nan} << QList<bool>{true, false, true};
    QTest::newRow("a release alone gives nothing")
        << QList<double>{0, 0} << QList<bool>{false, false};
}

void TestInput::buttonsGiveOneActionPerPress()
{
    QFETCH(QList<double>, values);
    QFETCH(QList<bool>, rising);
    // One object serves the whole row, because a press is found by comparing with the reading
    // before. A new one per step would report each held reading as a press.
    InputEdges edges;
    for (int step = 0; step < values.size(); ++step) {
        const auto edge = edges.button(QStringLiteral("3"), QStringLiteral("a"), values[step]);
        // The step number is the failure message, since the row name alone does not say which
        // reading went wrong.
        QVERIFY2(edge.has_value() == rising[step], qPrintable(QString::number(step)));
        if (edge) {
            QCOMPARE(*edge, QStringLiteral("a"));
        }
    }
}

// Each row is a run of axis positions with the action expected after each one, or none.
void TestInput::stickGivesOneActionPerDirection_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<std::optional<Action>>>("actions");
    using Actions = QList<std::optional<Action>>;
    const std::optional<Action> none;
    // The dead zone of 0.25 includes its edge: 0.25 gives nothing, 0.26 gives Right, and 0.9 adds
    // nothing because the direction is unchanged.
    QTest::newRow("at the dead zone nothing, past it one")
        << false << QList<double>{0.25, 0.26, 0.9} << Actions{none, Action::Right, none};
    QTest::newRow("back to the centre, then again")
        << false << QList<double>{0.9, 0, 0.9} << Actions{Action::Right, none, Action::Right};
    // A jump from 0.9 to -0.9 has no reading at the centre between them, yet it must give Left
    // without waiting for one.
    QTest::newRow("swinging over gives the other side at once")
        << false << QList<double>{0.9, -0.9} << Actions{Action::Right, Action::Left};
    // On a vertical axis positive values mean Up. -0.3 is past the dead zone on the other side, so
    // Down follows at once.
    QTest::newRow("vertical: positive is up")
        << true << QList<double>{0.9, -0.3} << Actions{Action::Up, Action::Down};
}

void TestInput::stickGivesOneActionPerDirection()
{
    QFETCH(bool, vertical);
    QFETCH(QList<double>, values);
    QFETCH(QList<std::optional<Action>>, actions);
    InputEdges edges;
    for (int step = 0; step < values.size(); ++step) {
        // The flag chooses between Left/Right and Up/Down, not the axis name: the vertical row
        // uses the same "3:leftX" key.
        QCOMPARE(edges.axis(QStringLiteral("3:leftX"), vertical, values[step], 0.25),
                 actions[step]);
    }
}

// The pad names are chosen so that "1" is the beginning of "12". Clearing by a bare prefix would
// wipe both pads; the match has to include the colon that ends the pad's name.
void TestInput::clearForgetsOnePad()
{
    InputEdges edges;
    // Both pads hold a button and a stick direction before the clear, so each kind of state is
    // tested for the right pad.
    QVERIFY(edges.button(QStringLiteral("1"), QStringLiteral("a"), 1));
    QVERIFY(edges.button(QStringLiteral("12"), QStringLiteral("a"), 1));
    QVERIFY(edges.axis(QStringLiteral("1:leftX"), false, 1, 0.25));
    QVERIFY(edges.axis(QStringLiteral("12:leftX"), false, 1, 0.25));
    edges.clear(QStringLiteral("1"));
    // What remains is compared in full, which also fixes the "pad:button" form of the stored
    // names.
    QCOMPARE(edges.pressed(), QSet<QString>{QStringLiteral("12:a")});
    QCOMPARE(edges.directions().keys(), QList<QString>{QStringLiteral("12:leftX")});
    // The cleared pad's held inputs fire again; the other pad's do not.
    QVERIFY(edges.button(QStringLiteral("1"), QStringLiteral("a"), 1));
    QVERIFY(!edges.button(QStringLiteral("12"), QStringLiteral("a"), 1));
    // Pad 1 was pressed again just above and pad 12 is still held, so there is state from both
    // pads to remove.
    edges.clearAll();
    QVERIFY(edges.pressed().isEmpty() && edges.directions().isEmpty());
}

// Keys and modifiers are stored as plain integers, which lets a row use a bare code point or zero
// as the key.
void TestInput::keyLabels_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("label");
    const int none = Qt::NoModifier;
    QTest::newRow("left") << int(Qt::Key_Left) << none << "Arrow Left";
    QTest::newRow("right") << int(Qt::Key_Right) << none << "Arrow Right";
    QTest::newRow("up") << int(Qt::Key_Up) << none << "Arrow Up";
    QTest::newRow("down") << int(Qt::Key_Down) << none << "Arrow Down";
    // The main Enter key and the keypad's have different labels, so they can be bound to different
    // actions.
    QTest::newRow("return") << int(Qt::Key_Return) << none << "Enter";
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                  << "Numpad Enter";
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << "Escape";
    QTest::newRow("space") << int(Qt::Key_Space) << none << "Space";
    QTest::newRow("tab") << int(Qt::Key_Tab) << none << "Tab";
    QTest::newRow("page down") << int(Qt::Key_PageDown) << none << "Page Down";
    // Shift must not alter the label, or a binding would stop matching while Shift is held.
    QTest::newRow("letter, shifted or not") << int(Qt::Key_W) << int(Qt::ShiftModifier) << "W";
    QTest::newRow("digit") << int(Qt::Key_7) << none << "7";
    // The key code equals that of the digit row; the keypad modifier alone makes it "Numpad 7".
    QTest::newRow("keypad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << "Numpad 7";
    QTest::newRow("F12") << int(Qt::Key_F12) << none << "F12";
    QTest::newRow("punctuation") << int(Qt::Key_Comma) << none << ",";
    // For a letter outside Latin the key code is its Unicode value. The small letter 0x0444
    // becomes the capital 0x0424, in line with the upper-case Latin labels.
    QTest::newRow("a Cyrillic layout's letter") << 0x0444 << none << QString(QChar(0x0424));
    // A key that cannot be named gives an empty label, and so does key code zero.
    QTest::newRow("a key the toolkit does not know") << int(Qt::Key_unknown) << none << "";
    QTest::newRow("no key") << 0 << none << "";
}

void TestInput::keyLabels()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, label);
    // The event is built without text, so the label has to come from the key code and the
    // modifiers.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(input::keyLabel(event), label);
}

void TestInput::autoRepeatIsNeverADownOrUp()
{
    // On X11 a held key repeats as release and press pairs, both marked auto-repeat.
    const QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The last argument marks the event as auto-repeat; the plain events above and below leave it
    // at false.
    const QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(),
                                  true);
    const QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    const QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCOMPARE(input::keyKind(down), input::KeyKind::Down);
    // The repeat mark outranks the event type. Otherwise a held Escape would look like a string of
    // separate presses, and code acting on Down would run again for each of them.
    QCOMPARE(input::keyKind(repeatRelease), input::KeyKind::Repeat);
    QCOMPARE(input::keyKind(repeatPress), input::KeyKind::Repeat);
    QCOMPARE(input::keyKind(up), input::KeyKind::Up);
}

// Display text is made for the screen and is separate from the stored label, which lookup
// compares.
void TestInput::displayLabels()
{
    // The device matters as well as the label: "dpadLeft" becomes an arrow for the gamepad but
    // stays as it is for the keyboard. A gamepad label without a special form, such as
    // "leftShoulder", is shown unchanged.
    const QList<std::tuple<Device, QString, QString>> rows{
        {Device::Gamepad, "dpadLeft", QStringLiteral("D-pad \u2190")},
        {Device::Gamepad, "dpadRight", QStringLiteral("D-pad \u2192")},
        {Device::Gamepad, "dpadUp", QStringLiteral("D-pad \u2191")},
        {Device::Gamepad, "dpadDown", QStringLiteral("D-pad \u2193")},
        {Device::Gamepad, "a", "A"},
        {Device::Gamepad, "leftShoulder", "leftShoulder"},
        {Device::Keyboard, "Arrow Left", "Arrow Left"},
        {Device::Keyboard, "dpadLeft", "dpadLeft"},
    };
    for (const auto &[device, label, shown] : rows) {
        QCOMPARE(input::displayLabel(device, label), shown);
    }
}

// A core application is enough, because the key events are constructed directly and passed to
// functions, not delivered through a window.
QTEST_GUILESS_MAIN(TestInput)
#include "tst_input.moc"
