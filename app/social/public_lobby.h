#pragma once

#include "service-client/json.h"

#include <QList>
#include <QString>

#include <optional>

// What the public lobby screen decides without widgets: the rooms it reads from the service's
// list, the gate in front of its controls and its two size rules.
namespace social {

using Json = keld_client::Json;

// One public room as the screen shows it.
struct LobbyRoom
{
    QString id;
    // The player's own room (listed, but never joined from the list).
    bool own = false;
    int players = 1;
    int capacity = 2;
    bool operator==(const LobbyRoom &) const = default;
};

// The rooms of a "lobby/list" reply, in the order received: "rooms" must be a list of objects,
// else a format error (keld_client::JsonTypeError) is raised. A room without a text "lobby_id"
// can be neither told apart nor joined and is left out, as is a second room with the same id;
// "players" and "capacity" that are no whole numbers read as 1 and 2.
QList<LobbyRoom> readLobbyRooms(const Json &reply);

// What the gate reads when a control is used.
struct LobbyGateState
{
    bool busy = false;
    bool waiting = false;
    bool loading = false;
};

// How a control goes through the gate.
struct LobbyGateRule
{
    // Runs while the player waits in a room (leaving it, refreshing).
    bool allowWhileWaiting = false;
    // Refused while the list loads (refresh).
    bool blockWhileLoading = false;
};

// The text key of the reason a control may not run now, none when it may: busy (or loading, for
// a control blocked while loading) first, then waiting. Readiness is not asked: the list and the
// service's own answers show whether the game is connected.
std::optional<QString> lobbyRefusal(const LobbyGateState &state, LobbyGateRule rule);

// The action row (create or close, and refresh) in a panel this wide.
struct LobbyActionLook
{
    // The two buttons side by side, the first twice as wide; else one above the other.
    bool sideBySide = true;
    // The create button shows its group icon.
    bool createIcon = true;
    // The refresh button keeps its natural width instead of filling its place.
    bool refreshNatural = false;
    bool operator==(const LobbyActionLook &) const = default;
};
LobbyActionLook lobbyActionLook(qreal panelWidth, qreal textScale);

// A room row this wide: the join button beside the texts, else below them.
struct LobbyRowLook
{
    bool buttonBeside = true;
    bool operator==(const LobbyRowLook &) const = default;
};
LobbyRowLook lobbyRowLook(qreal rowWidth, qreal textScale);
// The join button's narrowest width beside the texts.
inline constexpr int lobbyJoinMinWidth = 103;

} // namespace social
