/*
 * Runs one card drag as a small state machine: press arms it, move starts it once the pointer has
 * gone far enough, and a release, a cancel or a deactivated window finishes it. Active states are
 * left through end, which clears the picture, the hover and the target answers together. An
 * application-wide event filter is installed at the press and stays until the controller is idle,
 * or longer while an Escape release is still to be consumed.
 */
#include "app/duel/drag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace duel {

// The card under the pointer: the source's picture, scaled to 0.9 about its centre, above every
// other widget of the window and transparent to the pointer.
class DragController::Feedback final : public QWidget
{
public:
    Feedback(QWidget *window, QPixmap picture)
        : QWidget(window)
        , m_picture(std::move(picture))
    {
        setObjectName(QStringLiteral("drag-feedback"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // Sized in device-independent units, so a 200-pixel picture with pixel ratio 2 makes a
        // widget 100 wide.
        resize(m_picture.deviceIndependentSize().toSize());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the centre and back makes the card shrink evenly: at width 100 it
        // is drawn from 5 to 95. The widget keeps its full size, so the grab offset needs no
        // scaling.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(0.9, 0.9);
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

DragController::DragController(QObject *parent)
    : QObject(parent)
{}

DragController::~DragController()
{
    if (m_filtering) {
        qApp->removeEventFilter(this);
    }
    // The window owns the picture as its parent and may have deleted it already; the QPointer is
    // then null and the delete does nothing.
    delete m_feedback;
}

void DragController::press(QWidget *source, CardDragPayload payload, QPoint grabOffset,
                           QPoint globalPos, QPixmap feedback)
{
    if (m_state != State::Idle || !source) {
        return;
    }
    m_state = State::Armed;
    m_source = source;
    m_payload = std::move(payload);
    m_grabOffset = grabOffset;
    m_pressPos = globalPos;
    m_picture = std::move(feedback);
    // Installed after the window's own key filter, so it sees keys first.
    if (!m_filtering) {
        // The flag prevents a second installation when the filter is still there from a drag whose
        // Escape has not yet gone up.
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void DragController::move(QPoint globalPos)
{
    if (m_state == State::Armed) {
        if (!m_source) {
            end(State::Idle);
            return;
        }
        // With a start distance of 10, a move by (6, 3) adds up to 9 and stays armed, while (6, 4)
        // starts the drag. That same move then goes on to place the picture and test the target.
        if ((globalPos - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        m_state = State::Dragging;
        QWidget *window = m_source->window();
        m_feedback = new Feedback(window, m_picture);
        m_feedback->show();
        m_feedback->raise();
        m_overTarget = false;
        Q_EMIT draggingChanged(true);
    }
    if (m_state != State::Dragging) {
        return;
    }
    // The source is a QPointer, so it turns null if the hand deletes the card during the drag.
    if (!m_source) {
        cancel();
        return;
    }
    placeFeedback(globalPos);
    const QRect zone = m_target.rect ? m_target.rect() : QRect();
    const bool over = !zone.isEmpty() && zone.contains(globalPos);
    if (over && !m_overTarget) {
        // The card arrives: the target decides now whether it takes it.
        m_accepted = m_target.accepts && m_target.accepts(m_payload);
    }
    // The target's answer is kept until the card leaves the zone; coming back asks again.
    m_overTarget = over;
    setHovering(over && m_accepted);
}

void DragController::release(QPoint globalPos)
{
    if (m_state == State::Dragging) {
        // Brings the hover up to date with the final position, which may differ from the last
        // move. If the source has gone, this cancels and leaves hovering false, so nothing drops.
        move(globalPos);
        const bool drop = m_hovering;
        const CardDragPayload payload = m_payload;
        // end clears the hover, so the decision and the payload are copied first. Ending before
        // the drop lets the callback find the controller idle, with the picture already hidden.
        end(State::Idle);
        if (drop && m_target.drop) {
            m_target.drop(payload);
        }
        return;
    }
    end(State::Idle);
}

void DragController::cancel()
{
    if (m_state == State::Armed || m_state == State::Dragging) {
        // The button is still down: later moves of this press are ignored until it goes up.
        const bool held = QApplication::mouseButtons() != Qt::NoButton;
        end(held ? State::Cancelled : State::Idle);
    }
}

void DragController::end(State next)
{
    const bool wasDragging = m_state == State::Dragging;
    setHovering(false);
    m_overTarget = false;
    m_accepted = false;
    m_state = next;
    if (m_feedback) {
        m_feedback->hide();
        // Deleted later rather than at once, since end can run from inside the handling of an
        // event.
        m_feedback->deleteLater();
        m_feedback = nullptr;
    }
    // A cancelled press keeps its source and the filter, because the filter must still see the
    // button go up.
    if (next == State::Idle) {
        m_source = nullptr;
        m_picture = QPixmap();
        if (m_filtering && !m_swallowEscapeRelease) {
            qApp->removeEventFilter(this);
            m_filtering = false;
        }
    }
    // Signalled last, so listeners see the new state and no feedback. A press that never became a
    // drag signals nothing.
    if (wasDragging) {
        Q_EMIT draggingChanged(false);
    }
}

void DragController::setHovering(bool hovering)
{
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    if (m_target.hover) {
        m_target.hover(hovering);
    }
}

void DragController::placeFeedback(QPoint globalPos)
{
    if (!m_feedback) {
        return;
    }
    QWidget *window = m_feedback->parentWidget();
    // Subtracting the grab offset keeps the grabbed point of the card's full-size box under the
    // pointer.
    m_feedback->move(window->mapFromGlobal(globalPos) - m_grabOffset);
    m_feedback->raise();
}

bool DragController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape
            && (m_state == State::Armed || m_state == State::Dragging
                || m_state == State::Cancelled)) {
            // Only the real key press cancels; the ShortcutOverride before it is just accepted,
            // which stops Escape from triggering a shortcut. With the button still down, the
            // filter stays installed and can consume the key's release as well, whichever of key
            // and button goes up first.
            if (event->type() == QEvent::KeyPress) {
                cancel();
                m_swallowEscapeRelease = true;
            }
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && m_swallowEscapeRelease) {
            // Auto-repeat sends releases while the key is still down; these are consumed without
            // ending the wait.
            if (!key->isAutoRepeat()) {
                m_swallowEscapeRelease = false;
                if (m_state == State::Idle && m_filtering) {
                    qApp->removeEventFilter(this);
                    m_filtering = false;
                }
            }
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // Armed and dragging presses are left to release, which has to decide about the drop.
        if (m_state == State::Cancelled) {
            end(State::Idle);
        }
        break;
    case QEvent::ApplicationDeactivate:
        if (m_state != State::Idle) {
            end(State::Idle);
        }
        break;
    case QEvent::WindowDeactivate:
        // The filter sees events of the whole application, so only the window holding the source
        // counts.
        if (m_source && watched == m_source->window()) {
            end(State::Idle);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace duel
