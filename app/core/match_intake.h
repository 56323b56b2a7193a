#pragma once

#include "app/core/presentation.h"
#include "service-client/json.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// The last choice the service confirmed.
struct AcceptedChoice
{
    QString cardId;
    keld_client::Json epoch;
    keld_client::Json matchId;
    keld_client::Json round;
};

// The match part of the game controller: the intake of match states, the reveal of closed
// rounds, the highlighted card, the confirmed choice and which result was reported. It holds no
// service and does not notify; the controller decides what a state means for its flows.
class MatchIntake final
{
public:
    using Json = keld_client::Json;

    // Takes a state of the match on screen (see Presentation::accept); a reconnect forgets the
    // confirmed choice. now is the local UTC clock, for the service clock's offset, which only a
    // state not held yet (another match, epoch or cursor) sets. Returns whether the state was
    // taken.
    bool accept(const Json &state, bool reconnect, const QDateTime &now);
    // Forgets the match (the screen shows none).
    void clear();
    // Ends the reveal of the last closed round; true when one was running.
    bool endReveal();

    bool finished() const;
    Json hand() const;
    bool selected() const;
    // The id of the match on screen when its result is stored (finished and saved).
    std::optional<QString> storedResult() const;
    // A stored result that is due to be reported: stored, no reveal left to show and not
    // reported yet.
    std::optional<QString> dueReport() const;
    // The card of the confirmed choice while it is the held round's choice; none when stale.
    std::optional<QString> acceptedChoiceCardId(bool stale) const;

    Presentation presentation;
    std::optional<QString> viewedResult;
    std::optional<AcceptedChoice> acceptedChoice;
    int selectedIndex = 0;
    std::chrono::milliseconds clockOffset{0};
};
