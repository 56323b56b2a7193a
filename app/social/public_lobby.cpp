/*
 * Turns a lobby reply into typed rooms and decides, from plain values alone, whether a control may
 * run and how the rows are laid out. The functions keep no state, so they can be asked again at
 * each click or resize.
 */
#include "app/social/public_lobby.h"

#include "app/core/json_fields.h"
#include "service-client/errors.h"

#include <QSet>

namespace social {

namespace {

// Text scale comparisons allow for the rounding of the factor itself.
constexpr qreal textEpsilon = 1e-9;

} // namespace

QList<LobbyRoom> readLobbyRooms(const Json &reply)
{
    const Json *rooms = fields::member(reply, "rooms");
    if (!rooms || !rooms->is_array()) {
        throw keld_client::JsonTypeError(QStringLiteral("\"rooms\" must be a list"));
    }
    QList<LobbyRoom> listed;
    QSet<QString> seen;
    for (const Json &entry : *rooms) {
        if (!entry.is_object()) {
            // One entry that is no object fails the whole reply, whereas a missing id drops just
            // that room.
            throw keld_client::JsonTypeError(QStringLiteral("a lobby room must be an object"));
        }
        const std::optional<QString> id = fields::text(entry, "lobby_id");
        if (!id || id->isEmpty() || seen.contains(*id)) {
            continue;
        }
        seen.insert(*id);
        LobbyRoom room;
        room.id = *id;
        room.own = fields::isTrue(entry, "own");
        room.players = fields::wholeNumber(entry, "players").value_or(1);
        room.capacity = fields::wholeNumber(entry, "capacity").value_or(2);
        listed.append(room);
    }
    return listed;
}

std::optional<QString> lobbyRefusal(const LobbyGateState &state, LobbyGateRule rule)
{
    if (state.busy || (rule.blockWhileLoading && state.loading)) {
        return QStringLiteral("home_action_pending");
    }
    if (state.waiting && !rule.allowWhileWaiting) {
        return QStringLiteral("leave_queue");
    }
    return std::nullopt;
}

LobbyActionLook lobbyActionLook(qreal panelWidth, qreal textScale)
{
    LobbyActionLook look;
    // As 20 * 1.35 is 27, the buttons may share a row up to a text scale of 1.35; the epsilon
    // keeps 1.35 itself inside.
    look.sideBySide = panelWidth >= 240 && 20 * textScale <= 27 + textEpsilon;
    look.createIcon = panelWidth >= 300;
    look.refreshNatural = panelWidth < 300;
    return look;
}

LobbyRowLook lobbyRowLook(qreal rowWidth, qreal textScale)
{
    // Here the limit is a scale of about 1.277, as 18 * 1.277 is just under 23.
    return {rowWidth >= 340 && 18 * textScale <= 23 + textEpsilon};
}

} // namespace social
