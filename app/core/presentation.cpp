/*
 * Decides which match states replace the held one and which closed round is still to be revealed.
 * A state of the same match and epoch must not go back in cursor order, while any other state
 * starts the reveal count afresh. revealRound remembers the highest round already offered, and
 * lastRound holds the one that waits.
 */
#include "app/core/presentation.h"

#include "app/core/json_fields.h"

#include "service-client/session.h"

#include <cmath>

using keld_client::Json;

namespace {

using fields::member;

std::int64_t cursorOf(const Json &state)
{
    // A missing or unreadable cursor counts as 0, so such a state is refused once a positive
    // cursor is held.
    const Json *cursor = member(state, "cursor");
    return cursor ? keld_client::integerValue(*cursor).value_or(0) : 0;
}

} // namespace

QDateTime parseStateTime(const Json &value)
{
    if (!value.is_string()) {
        return {};
    }
    return keld_client::parseServerTime(
        keld_client::toQString(value.get_ref<const std::string &>()));
}

bool Presentation::accept(const Json &state, bool reconnect)
{
    const bool continues =
        snapshot && fields::value(*snapshot, "match_id") == fields::value(state, "match_id")
        && fields::value(*snapshot, "epoch") == fields::value(state, "epoch");
    if (continues) {
        // Equal cursors pass: with 7 held, 6 is refused but 7 and 8 are taken.
        if (cursorOf(state) < cursorOf(*snapshot)) {
            return false;
        }
    } else {
        revealRound = 0;
        lastRound.reset();
    }
    snapshot = state;
    const Json *last = member(state, "last_round");
    const Json *lastNumber = last ? member(*last, "round") : nullptr;
    const auto round = lastNumber ? keld_client::integerValue(*lastNumber) : std::nullopt;
    if (reconnect) {
        revealRound = round.value_or(0);
        lastRound.reset();
    } else if (round && *round > revealRound) {
        // With 3 offered before, round 4 is kept for the reveal; the same state again fails 4 > 4
        // and does not restart it.
        revealRound = *round;
        lastRound = *last;
    }
    return true;
}

int Presentation::remainingAt(const QDateTime &time) const
{
    if (!snapshot) {
        return 0;
    }
    const QDateTime deadline = parseStateTime(fields::value(*snapshot, "deadline"));
    if (!deadline.isValid()) {
        return 0;
    }
    const qint64 milliseconds = time.msecsTo(deadline);
    if (milliseconds <= 0) {
        return 0;
    }
    // Adding 999 rounds up: 4001 ms gives 5 seconds, 4000 ms gives 4.
    const qint64 seconds = (milliseconds + 999) / 1000;
    return static_cast<int>(std::min<qint64>(seconds, 15));
}
