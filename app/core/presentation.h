#pragma once

#include "service-client/json.h"

#include <QDateTime>

#include <optional>

// The match on screen: the last accepted match state and the one closed round that waits to be
// revealed. States of one match and epoch are taken in cursor order; each closed round is
// revealed at most once.
class Presentation final
{
public:
    using Json = keld_client::Json;

    // Takes the state unless it continues the held match with a lower cursor. A reconnect counts
    // the state's last round as seen (nothing to reveal). Returns whether the state was taken.
    bool accept(const Json &state, bool reconnect);
    // Whole seconds (rounded up) left on the turn clock at time, 0 to 15; 0 without a snapshot or
    // a readable deadline.
    int remainingAt(const QDateTime &time) const;

    std::optional<Json> snapshot;
    std::optional<Json> lastRound;
    std::int64_t revealRound = 0;
};

// An ISO-8601 date-time of a match state ("…Z", an offset, or no zone for UTC); invalid for any
// other text.
QDateTime parseStateTime(const keld_client::Json &value);
