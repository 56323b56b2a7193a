/*
 * Moves the keyboard focus between a window's controls by direction and draws a ring around the
 * one that has it. A move gathers the reachable controls of a scope in focus-chain order, measures
 * each in window coordinates and lets a purely geometric scoring pick one, so the choice depends
 * on no widget. The ring does not take part in the move: it hears of it through the application's
 * focus signal, then watches the control and its parents to stay in place. Helpers press a
 * control, recognise text fields and scroll a control into view.
 */
#include "app/shell/focus.h"

#include "app/kit/dialogs.h"
#include "app/kit/theme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <limits>

namespace shell {

// Matching is exact and case-sensitive, so "Left" gives no direction.
std::optional<Direction> directionOf(const QString &action)
{
    if (action == QLatin1String("left"))
        return Direction::Left;
    if (action == QLatin1String("right"))
        return Direction::Right;
    if (action == QLatin1String("up"))
        return Direction::Up;
    if (action == QLatin1String("down"))
        return Direction::Down;
    return std::nullopt;
}

// One pass keeps the best score so far. The result is an index into candidates, so the caller must
// keep its own list in the same order.
int pickInDirection(const QRect &from, const QList<QRect> &candidates, Direction direction)
{
    const bool horizontal = direction == Direction::Left || direction == Direction::Right;
    // As QRectF the right edge is x + width, where QRect::right() is one less, so boxes that touch
    // have a gap of exactly 0.
    const QRectF source(from);
    const QPointF origin = source.center();
    // A candidate's distance: how far its near edge lies ahead of from's edge on the axis of the
    // move (major, none when they overlap) and how far its centre line lies aside (minor).
    // Candidates in the beam (overlapping from on the other axis) come first, the nearest row or
    // column first, then the one sharing most of from's span, then the one most in line; the
    // others by a weighted distance that favours the axis of the move.
    struct Score
    {
        bool beam = false;
        qreal major = 0;
        qreal overlap = 0;
        qreal minor = 0;
    };
    // Differences up to half a pixel count as equal and pass the decision to the next criterion.
    // Outside the beam, a box 10 ahead and 100 aside scores 13 * 100 + 10000 = 11300 and beats one
    // 30 ahead and 0 aside with 13 * 900 = 11700.
    const auto better = [](const Score &a, const Score &b) {
        if (a.beam != b.beam)
            return a.beam;
        if (a.beam) {
            if (std::abs(a.major - b.major) > 0.5)
                return a.major < b.major;
            if (std::abs(a.overlap - b.overlap) > 0.5)
                return a.overlap > b.overlap;
            return a.minor < b.minor;
        }
        return 13 * a.major * a.major + a.minor * a.minor
               < 13 * b.major * b.major + b.minor * b.minor;
    };
    int best = -1;
    Score bestScore;
    for (int index = 0; index < candidates.size(); ++index) {
        const QRectF box(candidates[index]);
        const QPointF centre = box.center();
        // Ahead: the candidate's centre line lies past from's edge in the direction of the move,
        // so a control beside or under from (overlapping it on the axis of the move) is never a
        // step to the side.
        qreal gap = 0;
        bool ahead = false;
        switch (direction) {
        case Direction::Left:
            ahead = centre.x() < source.left();
            gap = source.left() - box.right();
            break;
        case Direction::Right:
            ahead = centre.x() > source.right();
            gap = box.left() - source.right();
            break;
        case Direction::Up:
            ahead = centre.y() < source.top();
            gap = source.top() - box.bottom();
            break;
        case Direction::Down:
            ahead = centre.y() > source.bottom();
            gap = box.top() - source.bottom();
            break;
        }
        if (!ahead)
            continue;
        Score score;
        // Negative when the spans lie apart. Moving right from y 0 to 40, a box from 30 to 70
        // overlaps by 10 and is in the beam; one from 50 to 90 gives -10 and is not.
        score.overlap =
            horizontal
                ? std::min(box.bottom(), source.bottom()) - std::max(box.top(), source.top())
                : std::min(box.right(), source.right()) - std::max(box.left(), source.left());
        score.beam = score.overlap > 0;
        // The gap is negative when the boxes overlap although the centre is past the edge: from a
        // right edge of 100, a box from 90 to 150 has its centre at 120 and a gap of -10, which
        // counts as 0.
        score.major = std::max<qreal>(0, gap);
        score.minor =
            horizontal ? std::abs(centre.y() - origin.y()) : std::abs(centre.x() - origin.x());
        // The comparison is strict, so of equal candidates the earlier one stays. bestScore means
        // nothing until best is set.
        if (best < 0 || better(score, bestScore)) {
            best = index;
            bestScore = score;
        }
    }
    return best;
}

namespace {

// The walk starts at widget itself and stops before scope, so a scope that is a dialog layer does
// not shut out its own controls.
bool insideOtherLayer(const QWidget *widget, const QWidget *scope)
{
    for (const QWidget *walk = widget; walk && walk != scope; walk = walk->parentWidget()) {
        if (qobject_cast<const ui::DialogLayer *>(walk))
            return true;
    }
    return false;
}

// Window coordinates make controls with different parents comparable.
QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The area of widget its parents show (a control scrolled half out of a list counts only as
// what is still in the list), in window coordinates; the whole control when none of it shows, so a
// control scrolled out of view is still reached (and then scrolled into view).
QRect shownInWindow(const QWidget *widget)
{
    QRect shown = inWindow(widget);
    // Each parent below the window cuts the area further: a tile from y 80 to 180 in a list that
    // ends at 100 counts as 80 to 100.
    for (const QWidget *walk = widget->parentWidget(); walk && !walk->isWindow();
         walk = walk->parentWidget())
        shown &= inWindow(walk);
    return shown.isEmpty() ? inWindow(widget) : shown;
}

} // namespace

QList<QWidget *> focusCandidates(QWidget *scope)
{
    QList<QWidget *> found;
    if (!scope)
        return found;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to scope
    // and must filter out the controls that lie outside it.
    for (QWidget *walk = scope->nextInFocusChain(); walk && walk != scope;
         walk = walk->nextInFocusChain()) {
        if (scope->isAncestorOf(walk) && walk->isVisible() && walk->isEnabled()
            && (walk->focusPolicy() & Qt::TabFocus) && !insideOtherLayer(walk, scope)
            && !found.contains(walk))
            found.append(walk);
    }
    // A container that takes focus (a scroll area) is no stop of its own when controls inside
    // it take the focus.
    QList<QWidget *> controls;
    for (QWidget *candidate : std::as_const(found)) {
        // Tested against found, not against the controls kept so far, so nested containers all
        // drop out: of an outer area, an inner area and a button, just the button stays. A scroll
        // area with no such control inside remains a stop and can still be scrolled by keys.
        const bool container =
            std::any_of(found.cbegin(), found.cend(), [candidate](QWidget *other) {
                return other != candidate && candidate->isAncestorOf(other);
            });
        if (!container)
            controls.append(candidate);
    }
    return controls;
}

QWidget *moveFocus(QWidget *scope, Direction direction)
{
    const QList<QWidget *> candidates = focusCandidates(scope);
    if (candidates.isEmpty())
        return nullptr;
    QWidget *focused = QApplication::focusWidget();
    // -1 when nothing has the focus or it lies outside the candidates; the move then enters scope
    // at its first control.
    const qsizetype current = candidates.indexOf(focused);
    QWidget *target = nullptr;
    if (current >= 0) {
        // boxes and others grow together, so an index picked in one is valid in the other. The
        // focused control is left out of both.
        QList<QRect> boxes;
        QList<QWidget *> others;
        for (QWidget *candidate : candidates) {
            if (candidate != focused) {
                boxes.append(shownInWindow(candidate));
                others.append(candidate);
            }
        }
        const int picked = pickInDirection(shownInWindow(focused), boxes, direction);
        // With nothing in that direction the step goes forward in focus order and wraps: from the
        // last of three, (2 + 1) % 3 = 0. A lone control gets itself back.
        target = picked >= 0 ? others[picked] : candidates[(current + 1) % candidates.size()];
    } else {
        target = candidates.first();
    }
    // The reason matters to the receiver: a QLineEdit, for one, selects its text when reached by
    // Tab or Backtab.
    const Qt::FocusReason reason = direction == Direction::Left || direction == Direction::Up
                                       ? Qt::BacktabFocusReason
                                       : Qt::TabFocusReason;
    target->setFocus(reason);
    return target;
}

void activate(QWidget *control)
{
    if (!control)
        return;
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->click();
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        combo->showPopup();
        return;
    }
    // sendEvent delivers at once and takes no ownership, so the events can live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(control, &release);
}

bool insideTextField(const QWidget *widget)
{
    // Parents are checked too because the focus may sit on a child of the field. The window itself
    // is still tested before the walk stops.
    for (const QWidget *walk = widget; walk; walk = walk->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(walk) || qobject_cast<const QTextEdit *>(walk)
            || qobject_cast<const QPlainTextEdit *>(walk)
            || qobject_cast<const QAbstractSpinBox *>(walk))
            return true;
        if (walk->isWindow())
            break;
    }
    return false;
}

void scrollIntoView(QWidget *widget, std::chrono::milliseconds duration)
{
    if (!widget)
        return;
    // From the innermost area outwards, since an inner area may itself be scrolled out of an outer
    // one.
    for (QWidget *walk = widget->parentWidget(); walk; walk = walk->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(walk);
        // Controls that belong to the area but not to its content, such as its scroll bars, cannot
        // be scrolled into view by it.
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
            continue;
        QScrollBar *bars[] = {area->horizontalScrollBar(), area->verticalScrollBar()};
        const int before[] = {bars[0]->value(), bars[1]->value()};
        // Jumps at once, with a margin of 24 pixels; this is how the end values for the animation
        // are found.
        area->ensureWidgetVisible(widget, 24, 24);
        if (duration.count() <= 0)
            continue;
        for (int axis = 0; axis < 2; ++axis) {
            const int after = bars[axis]->value();
            if (after == before[axis])
                continue;
            // Put back before control returns to the event loop, so the animation runs from the
            // old position to the one just measured.
            bars[axis]->setValue(before[axis]);
            // The bar owns the animation, so one still running goes with the bar; otherwise it
            // deletes itself when it stops.
            auto *animation = new QPropertyAnimation(bars[axis], "value", bars[axis]);
            animation->setDuration(int(duration.count()));
            animation->setStartValue(before[axis]);
            animation->setEndValue(after);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
}

// window must be a top-level widget: the ring is placed in its parent's coordinates with a box
// measured in window coordinates.
FocusRing::FocusRing(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("focus-ring"));
    // The ring lies on top of the control it marks and would otherwise take its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Hidden explicitly, or showing the window would show the ring with it.
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { track(now); });
}

void FocusRing::setKeyboardMode(bool on)
{
    if (m_keyboardMode == on)
        return;
    m_keyboardMode = on;
    // Needed when switching on, because moves of the target were ignored while the mode was off.
    follow();
}

void FocusRing::track(QWidget *focused)
{
    // The pointers are guarded, so widgets destroyed since the last focus change read as null
    // here.
    for (const QPointer<QWidget> &watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
    QWidget *window = parentWidget();
    // No target when the focus is nowhere, on the window itself or in another window.
    m_target = focused && focused != window && window->isAncestorOf(focused) ? focused : nullptr;
    // The parents are watched as well: when one of them moves, as a scroll area's content does,
    // the target shifts in the window without getting a Move event itself.
    for (QWidget *walk = m_target; walk && walk != window; walk = walk->parentWidget()) {
        walk->installEventFilter(this);
        m_watched.append(walk);
    }
    follow();
}

void FocusRing::follow()
{
    if (!m_keyboardMode || !m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    // Leaves 4 pixels around the control for the outline: a control of 80 by 30 gets a ring of 88
    // by 38.
    const QRect box = inWindow(m_target).adjusted(-4, -4, 4, 4);
    setGeometry(box);
    // Siblings raised or created since the last call would otherwise cover the ring.
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // follow() moves and shows just the ring, which is not among the watched widgets, so this
        // does not call itself again.
        if (m_keyboardMode)
            follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the gold pen's width of 3, so its outer edge meets the widget's edge without being cut.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setBrush(Qt::NoBrush);
    // The wider dark line goes first, so 1 pixel of it remains visible inside the gold and sets it
    // off from bright backgrounds.
    painter.setPen(QPen(QColor(0, 0, 0, 150), 5));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(QPen(ui::palette::gold, 3));
    painter.drawRoundedRect(box, 8, 8);
}

} // namespace shell
