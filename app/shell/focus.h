#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

namespace shell {

enum class Direction { Left, Right, Up, Down };
// The direction of a focus action ("left", "right", "up", "down"), none for any other.
std::optional<Direction> directionOf(const QString &action);

// Which candidate the focus moves to from the rectangle from: among the candidates that lie in
// the direction (their centre line past from's edge on that side), the ones overlapping from on
// the other axis come first: the nearest row (or column) of them, then the one sharing most of
// from's span, then the one most in line with from; without those, the nearest by a distance
// that weighs the axis of the move most. -1 when none lies in that direction.
int pickInDirection(const QRect &from, const QList<QRect> &candidates, Direction direction);

// The controls directional focus may reach in scope: visible, enabled, taking focus by Tab,
// outside any dialog layer that is not scope itself and holding no such control themselves, in
// focus-chain order.
QList<QWidget *> focusCandidates(QWidget *scope);
// Moves the focus from the focused control to the nearest control of scope in direction, each
// control measured by the area its parents show (a tile taller than its list counts as what
// the list shows of it); with no focused control in scope or none in that direction, to the next
// control in focus order. Returns the control that has the focus afterwards (null when scope has
// none).
QWidget *moveFocus(QWidget *scope, Direction direction);
// Activates a control as a press would: a button is clicked, a combo box opens, anything else
// gets a Space press and release.
void activate(QWidget *control);
// Whether widget is, or lies inside, a text field (line and text edits, spin boxes).
bool insideTextField(const QWidget *widget);
// Scrolls every scroll area around widget so that it shows, over duration (at once when zero).
void scrollIntoView(QWidget *widget, std::chrono::milliseconds duration);

// The visible focus ring: a gold outline over the focused control of window while the player
// moves with keys or a pad; hidden after a pointer press. It draws above every layer and takes
// no input.
class FocusRing final : public QWidget
{
    Q_OBJECT

public:
    explicit FocusRing(QWidget *window);
    // Keys or a pad moved the focus: show the ring from now on.
    void setKeyboardMode(bool on);
    bool keyboardMode() const { return m_keyboardMode; }
    QWidget *target() const { return m_target; }
    // Follows the focused control again (after it moved or scrolled).
    void follow();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void track(QWidget *focused);

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    bool m_keyboardMode = false;
};

} // namespace shell
