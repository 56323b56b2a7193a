#pragma once

#include "service-client/json.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The duel screen's decisions as pure functions of what it reads from the game controller: when a
// card may be played, which hand card a drop plays, what the battlefield says, how a hand card
// looks and how the hand row is sized. The screen evaluates them on every refresh and again when
// a dragged card arrives at the battlefield and when it is dropped.
namespace duel {

using Json = keld_client::Json;

// What a hand card carries while dragged: taken when the card is shown, so a payload that
// outlives its round (or match) no longer matches the state. Each member is the state's value as
// it stands (null when the state has none).
struct CardDragPayload
{
    Json cardId;
    Json matchId;
    Json round;
    bool operator==(const CardDragPayload &other) const
    {
        return cardId == other.cardId && matchId == other.matchId && round == other.round;
    }
};
// The payload of a hand card (a card map) in a match state.
CardDragPayload payloadOf(const Json &state, const Json &card);

// Everything the play rule reads.
struct PlayState
{
    bool hasState = false;
    int handSize = 0;
    bool busy = false;
    bool stale = false;
    bool replacedRoom = false;
    bool connectionReplaced = false;
    bool selected = false; // the service holds our card for this round
    bool revealPending = false;
    bool finished = false;
    int seconds = 0;
};
// Whether a card may be played now: a state, exactly two cards in hand, nothing running, a live
// view and connection, no card held, no reveal pending, the match running and time on the clock.
bool canPlay(const PlayState &play);

// The battlefield's status text key.
QString statusKey(bool selected, bool busy, int seconds, bool choicePending);

// The hand index a dropped (or activated) payload plays, or -1: play must be open, a pending
// choice admits only its own card, and the payload must belong to the state's match and round.
int draggedCardIndex(bool playOpen, const std::optional<QString> &pendingChoice, const Json &state,
                     const Json &hand, const CardDragPayload &payload);

// How one hand card shows.
struct HandCardLook
{
    bool playable = false;    // may be dragged and activated
    bool accepted = false;    // the service confirmed this card: lock badge, announced selected
    bool highlighted = false; // the gold glow of the card the keyboard would play
    qreal opacity = 1;        // 0.72 when another card was accepted
    bool operator==(const HandCardLook &) const = default;
};
HandCardLook handCardLook(int index, const QString &cardId, bool playOpen,
                          const std::optional<QString> &pendingChoice,
                          const std::optional<QString> &acceptedCard, bool selected,
                          int selectedIndex);

// The hand row: every card the same size, side by side with gap between them, centred across
// and aligned to the top of space. The padding narrows each card's slot; it is no margin.
struct HandRowGeometry
{
    qreal cardWidth = 0;
    qreal cardHeight = 0;
    QList<QRectF> cards;
};
HandRowGeometry handRow(const QSizeF &space, int count, qreal ratio, qreal gap, qreal padding);

// The lock badge on the accepted card: the label with its icon when it fits in width, else the
// icon alone with the label as its tooltip. labelWidth is the label's one-line width.
struct LockBadgeLook
{
    bool labelled = false;
    qreal padding = 8;
    bool operator==(const LockBadgeLook &) const = default;
};
LockBadgeLook lockBadgeLook(qreal width, qreal labelWidth);

// Whether the utility buttons show their labels: a wide layout, a bar at least 860 wide and a text
// scale of at most 1.2.
bool utilityLabelled(bool narrow, qreal barWidth, qreal textScale);

} // namespace duel
