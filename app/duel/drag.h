#pragma once

#include "app/duel/battle_screen_rules.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace duel {

// The duel's own drag of a hand card to the battlefield (no platform drag): a press on a
// playable card arms it, moving past the start distance starts it, and from then on the card
// rides under the pointer, drawn above everything, while the source stays dimmed in the hand.
// Each move asks the target whether it accepts the payload when the card arrives over it; a
// release over an accepting target drops it there. Escape, the window losing focus, the source
// going away or the screen cancelling (a new round) return the card; the Escape is used up by
// the drag, so it never reaches the window's key handling as "back". One drag at a time.
class DragController final : public QObject
{
    Q_OBJECT

public:
    struct Target
    {
        // The drop zone in global coordinates; empty while there is no drop target.
        std::function<QRect()> rect;
        // Whether the zone takes the payload (asked when the card arrives over it).
        std::function<bool(const CardDragPayload &)> accepts;
        std::function<void(const CardDragPayload &)> drop;
        // The zone shows (or stops showing) an accepted card over it.
        std::function<void(bool)> hover;
    };

    explicit DragController(QObject *parent = nullptr);
    ~DragController() override;

    void setTarget(Target target) { m_target = std::move(target); }

    // A press on source (a playable hand card) at a point inside it: the drag is armed.
    void press(QWidget *source, CardDragPayload payload, QPoint grabOffset, QPoint globalPos,
               QPixmap feedback);
    void move(QPoint globalPos);
    // The button went up: drops when over an accepting target, else returns the card.
    void release(QPoint globalPos);
    // Returns the card without a drop.
    void cancel();

    bool armed() const { return m_state == State::Armed; }
    bool dragging() const { return m_state == State::Dragging; }
    bool hovering() const { return m_hovering; }
    QWidget *source() const { return m_source; }
    const CardDragPayload &payload() const { return m_payload; }
    // The picture that rides under the pointer while dragging (null otherwise).
    QWidget *feedback() const { return m_feedback; }

Q_SIGNALS:
    // The drag started or ended (the source shows dimmed while it runs).
    void draggingChanged(bool dragging);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { Idle, Armed, Dragging, Cancelled };
    class Feedback;

    void setHovering(bool hovering);
    void end(State next);
    void placeFeedback(QPoint globalPos);

    Target m_target;
    State m_state = State::Idle;
    QPointer<QWidget> m_source;
    CardDragPayload m_payload;
    QPoint m_grabOffset;
    QPoint m_pressPos;
    QPixmap m_picture;
    QPointer<QWidget> m_feedback;
    bool m_hovering = false;
    bool m_accepted = false;
    bool m_overTarget = false;
    bool m_filtering = false;
    bool m_swallowEscapeRelease = false;
};

} // namespace duel
