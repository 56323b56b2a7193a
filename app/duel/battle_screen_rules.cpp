/*
 * Turns values already read by the duel screen into decisions, using free functions that keep no
 * state, so equal inputs give equal answers. A payload is built from the match state first, and
 * draggedCardIndex later compares it with the state and hand of that later moment, with playOpen
 * passed in rather than worked out here. The look, geometry and label functions work from plain
 * values alone.
 */
#include "app/duel/battle_screen_rules.h"

#include "app/core/json_fields.h"

#include <algorithm>

namespace duel {

CardDragPayload payloadOf(const Json &state, const Json &card)
{
    return {fields::value(card, "id"), fields::value(state, "match_id"),
            fields::value(state, "round")};
}

bool canPlay(const PlayState &play)
{
    return play.hasState && play.handSize == 2 && !play.busy && !play.stale && !play.replacedRoom
           && !play.connectionReplaced && !play.selected && !play.revealPending && !play.finished
           && play.seconds > 0;
}

// The first test that holds wins: a selected card gives "waiting" even at 0 seconds, and busy
// hides the clock. choicePending matters only while time is left.
QString statusKey(bool selected, bool busy, int seconds, bool choicePending)
{
    if (selected) {
        return QStringLiteral("waiting");
    }
    if (busy) {
        return QStringLiteral("choice_pending");
    }
    if (seconds > 0) {
        return choicePending ? QStringLiteral("choice_retry_drop") : QStringLiteral("drop_to_play");
    }
    return QStringLiteral("choice_time_up");
}

int draggedCardIndex(bool playOpen, const std::optional<QString> &pendingChoice, const Json &state,
                     const Json &hand, const CardDragPayload &payload)
{
    if (!playOpen) {
        return -1;
    }
    // Compared as text because the pending choice is a QString, while the hand search below
    // compares the JSON values themselves.
    if (pendingChoice
        && fields::textOrNumber(payload.cardId).value_or(QString()) != *pendingChoice) {
        return -1;
    }
    if (payload.matchId != fields::value(state, "match_id")
        || payload.round != fields::value(state, "round")) {
        return -1;
    }
    if (!hand.is_array()) {
        return -1;
    }
    // The index comes from the hand as it is now, and the first card wins if an id occurs twice.
    for (std::size_t i = 0; i < hand.size(); ++i) {
        if (fields::value(hand[i], "id") == payload.cardId) {
            return int(i);
        }
    }
    return -1;
}

HandCardLook handCardLook(int index, const QString &cardId, bool playOpen,
                          const std::optional<QString> &pendingChoice,
                          const std::optional<QString> &acceptedCard, bool selected,
                          int selectedIndex)
{
    HandCardLook look;
    look.playable = playOpen && (!pendingChoice || *pendingChoice == cardId);
    look.accepted = acceptedCard && *acceptedCard == cardId;
    // A pending choice outranks the keyboard's index: with card "b" pending at index 1 and
    // selectedIndex 0, "b" glows.
    look.highlighted =
        !selected && (pendingChoice ? *pendingChoice == cardId : index == selectedIndex);
    look.opacity = look.accepted || !acceptedCard ? 1.0 : 0.72;
    return look;
}

HandRowGeometry handRow(const QSizeF &space, int count, qreal ratio, qreal gap, qreal padding)
{
    HandRowGeometry row;
    // The slot is half the row whatever count is. In a 300 by 204 space with ratio 0.5, gap 10 and
    // padding 15, the slot is 130 but the height allows only 100, so two cards of 100 by 200 start
    // at 45 and 155.
    const qreal slot = std::max(0.0, (space.width() - 2 * padding - gap) / 2);
    row.cardWidth = std::min(slot, std::max(0.0, space.height() - 4) * ratio);
    row.cardHeight = ratio > 0 ? std::max(0.0, row.cardWidth / ratio) : 0;
    if (count <= 0) {
        return row;
    }
    const qreal total = count * row.cardWidth + (count - 1) * gap;
    qreal left = (space.width() - total) / 2;
    for (int i = 0; i < count; ++i) {
        row.cards.append(QRectF(left, 0, row.cardWidth, row.cardHeight));
        left += row.cardWidth + gap;
    }
    return row;
}

LockBadgeLook lockBadgeLook(qreal width, qreal labelWidth)
{
    LockBadgeLook look;
    const qreal padding = width >= 164 ? 22 : 8;
    // At width 164 a label of 100.3 needs 101 + 14 + 5 + 44 = 164 and just fits.
    const qreal needed = std::ceil(labelWidth) + 14 + 5 + 2 * padding;
    look.labelled = needed <= width;
    look.padding = look.labelled ? padding : 8;
    return look;
}

// The 1e-9 keeps a scale of 1.2 within the limit despite floating-point rounding.
bool utilityLabelled(bool narrow, qreal barWidth, qreal textScale)
{
    // A 20-point label may scale to at most 24.
    return !narrow && barWidth >= 860 && 20 * textScale <= 24 + 1e-9;
}

} // namespace duel
